# What the native build finds as Debian packages, made for the wasm build: Bullet and SQLite built
# by scripts/web into build/web-deps/, stb's code compiled here, and the header-only
# libraries (nlohmann/json, glm, stb) taken from the Debian packages through a folder of links, so
# that no host header directory joins the wasm include path. Included by the top-level
# CMakeLists.txt before the layers.
set(FISTWAVE_WEB_DEPS ${PROJECT_SOURCE_DIR}/build/web-deps CACHE PATH "Folder of the wasm libraries")
set(_deps ${FISTWAVE_WEB_DEPS})
if(NOT EXISTS ${_deps}/bullet/lib/libBulletDynamics.a OR NOT EXISTS ${_deps}/sqlite/sqlite3.c)
  message(FATAL_ERROR "The wasm libraries are missing from ${_deps}: run scripts/web --build")
endif()

set(_links ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${_links})
foreach(_h nlohmann glm stb)
  if(NOT EXISTS ${_links}/${_h})
    file(CREATE_LINK /usr/include/${_h} ${_links}/${_h} SYMBOLIC)
  endif()
endforeach()
# The OpenGL declarations the desktop renderer is written against (the page's build compiles it
# for WebGL 2): the one core-profile header and the Khronos types it needs, not the host's GL folder.
foreach(_h GL/glcorearb.h KHR/khrplatform.h)
  get_filename_component(_d ${_links}/${_h} DIRECTORY)
  file(MAKE_DIRECTORY ${_d})
  if(NOT EXISTS ${_links}/${_h})
    file(CREATE_LINK /usr/include/${_h} ${_links}/${_h} SYMBOLIC)
  endif()
endforeach()

add_library(nlohmann_json_web INTERFACE)
target_include_directories(nlohmann_json_web SYSTEM INTERFACE ${_links})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_web)
# glm and stb are reached through the same folder of links.
include_directories(SYSTEM ${_links})

add_library(sqlite3_web STATIC ${_deps}/sqlite/sqlite3.c)
target_include_directories(sqlite3_web SYSTEM PUBLIC ${_deps}/sqlite)
# One thread, no extensions to load: what the browser offers.
target_compile_definitions(sqlite3_web PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(sqlite3_web PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS sqlite3_web)

file(WRITE ${CMAKE_BINARY_DIR}/stb_impl.c
  "#define STB_IMAGE_IMPLEMENTATION\n#include <stb/stb_image.h>\n"
  "#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb/stb_image_write.h>\n"
  "#define STB_RECT_PACK_IMPLEMENTATION\n#include <stb/stb_rect_pack.h>\n"
  "#define STB_TRUETYPE_IMPLEMENTATION\n#include <stb/stb_truetype.h>\n")
add_library(stb STATIC ${CMAKE_BINARY_DIR}/stb_impl.c)
target_compile_options(stb PRIVATE -w)

# FindBullet and FindCURL in the engine's CMakeLists.txt find these instead of host libraries.
# There is no libcurl for wasm: web requests go through the browser's fetch (engine/net), so
# CURL::libcurl is an empty library.
set(BULLET_INCLUDE_DIR ${_deps}/bullet/include/bullet CACHE PATH "" FORCE)
set(BULLET_DYNAMICS_LIBRARY ${_deps}/bullet/lib/libBulletDynamics.a CACHE FILEPATH "" FORCE)
set(BULLET_COLLISION_LIBRARY ${_deps}/bullet/lib/libBulletCollision.a CACHE FILEPATH "" FORCE)
set(BULLET_MATH_LIBRARY ${_deps}/bullet/lib/libLinearMath.a CACHE FILEPATH "" FORCE)
set(BULLET_SOFTBODY_LIBRARY ${_deps}/bullet/lib/libLinearMath.a CACHE FILEPATH "" FORCE)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/nocurl/include)
file(WRITE ${CMAKE_BINARY_DIR}/nocurl/none.c "typedef int fistwave_no_curl;\n")
add_library(nocurl STATIC ${CMAKE_BINARY_DIR}/nocurl/none.c)
set(CURL_INCLUDE_DIR ${CMAKE_BINARY_DIR}/nocurl/include CACHE PATH "" FORCE)
set(CURL_LIBRARY ${CMAKE_BINARY_DIR}/nocurl/libnocurl.a CACHE FILEPATH "" FORCE)
if(NOT EXISTS ${CURL_LIBRARY})
  # FindCURL wants the file to exist at configure time; the target rebuilds it.
  file(WRITE ${CURL_LIBRARY} "!<arch>\n")
endif()
set_target_properties(nocurl PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/nocurl)
