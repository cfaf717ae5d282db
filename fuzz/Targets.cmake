# The fuzz targets: each one's parser and the libraries it needs. Included by fuzz/CMakeLists.txt
# (the libFuzzer builds, fuzz_<name>) and by tests/CMakeLists.txt (the corpus replays of the test
# build, fuzz_replay_<name>); the includer defines fistwave_fuzz_target(name libraries...) and sets
# FISTWAVE_FUZZ_PREFIX to its targets' prefix.
set(_fuzz_root ${CMAKE_CURRENT_LIST_DIR}/..)
fistwave_fuzz_target(template engine)
fistwave_fuzz_target(asset_json engine)
fistwave_fuzz_target(csv_cell storage)
fistwave_fuzz_target(wav engine)
fistwave_fuzz_target(png engine)
fistwave_fuzz_target(sprite_sheet engine)
fistwave_fuzz_target(asset_bundle engine)
# The parsers of the app and the game need no more than the engine: compiled in, or header-only.
fistwave_fuzz_target(input_script engine)
target_sources(${FISTWAVE_FUZZ_PREFIX}input_script PRIVATE ${_fuzz_root}/app/InputScript.cpp
                                                          ${_fuzz_root}/app/CommandLine.cpp)
target_include_directories(${FISTWAVE_FUZZ_PREFIX}input_script PRIVATE ${_fuzz_root})
fistwave_fuzz_target(stored_record storage core engine)
target_include_directories(${FISTWAVE_FUZZ_PREFIX}stored_record PRIVATE ${_fuzz_root}/game)
fistwave_fuzz_target(http_envelope http)
