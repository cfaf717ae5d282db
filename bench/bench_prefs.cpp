// Preferences store: a durable set (committed and synced before it returns) and a get, on a file
// under /tmp. The figures are items per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Log.h"
#include "prefs/Prefs.h"

namespace {

class PrefsFile {
public:
    PrefsFile() {
        std::string pattern = "/tmp/fistwave-bench-prefs-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        _dir = pattern;
        if (!platform::Prefs::Open(_dir + "/prefs.db")) std::abort();
    }
    ~PrefsFile() {
        platform::Prefs::Close();
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }
    PrefsFile(const PrefsFile&) = delete;
    PrefsFile& operator=(const PrefsFile&) = delete;

private:
    std::string _dir;
};

std::vector<std::string> Keys(int n) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back("key" + std::to_string(i));
    return keys;
}

void BM_PrefsSetIntDurable(benchmark::State& state) {
    PrefsFile file;
    const auto keys = Keys(64);
    int i = 0;
    for (auto _ : state) {
        bool ok = platform::Prefs::SetInt(keys[static_cast<std::size_t>(i & 63)], i);
        benchmark::DoNotOptimize(ok);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time: most of a durable set is waiting for the disk, not CPU.
BENCHMARK(BM_PrefsSetIntDurable)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PrefsGetInt(benchmark::State& state) {
    PrefsFile file;
    const auto keys = Keys(64);
    for (int i = 0; i < 64; ++i) platform::Prefs::SetInt(keys[static_cast<std::size_t>(i)], i);
    int i = 0;
    for (auto _ : state) {
        int v = platform::Prefs::GetInt(keys[static_cast<std::size_t>(i & 63)], -1);
        benchmark::DoNotOptimize(v);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsGetInt)->Unit(benchmark::kNanosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
