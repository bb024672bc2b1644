// Microbenchmarks of the store's operations on generated configurations of
// 1,000 and 100,000 entries.

#include "vok_conf.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// A configuration of n entries, the first one setting "data"; made once per
// size and removed at exit.
const std::string &config_of(long n)
{
    static std::map<long, std::string> files;
    // Indexing inserts an empty string the first time a size is seen, so empty means not made yet.
    // Map nodes never move, so references returned earlier survive a later size.
    std::string &path = files[n];
    if (path.empty()) {
        char name[] = "/tmp/vok-bench-XXXXXX";
        int fd = mkstemp(name);
        std::FILE *f = fdopen(fd, "w");
        std::fputs("data = /srv/vok\n", f);
        // Starts at 1 because the data line is the first entry: n = 1000 adds k0000001 to
        // k0000999.
        for (long i = 1; i < n; ++i)
            std::fprintf(f, "k%07ld = value %ld\n", i, i);
        std::fclose(f);
        path = name;
        // Registered after the map is constructed, so it runs before the map is destroyed. Each
        // size registers it again; repeated unlinks merely fail.
        std::atexit([] {
            for (auto &[size, file] : files)
                unlink(file.c_str());
        });
    }
    return path;
}

void load(long n)
{
    // Reading adds in front of the entries already held, so leftovers would lengthen the list
    // being measured.
    free_vok_conf();
    if (read_vok_conf(config_of(n).c_str()) != 0)
        std::abort();
}

void BM_ReadVokConf(benchmark::State &state)
{
    const std::string &path = config_of(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_vok_conf(path.c_str()));
        // Released within the timed loop, or the list would grow with each iteration; the figure
        // therefore includes the release.
        free_vok_conf();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The oldest entry: a lookup walks the whole list.
void BM_FindVokConf(benchmark::State &state)
{
    load(state.range(0));
    for (auto _ : state) {
        char *v = find_vok_conf("data", 0);
        benchmark::DoNotOptimize(v);
        std::free(v);
    }
    // Counts entries walked, not lookups.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    free_vok_conf();
}

void BM_DefVokConf(benchmark::State &state)
{
    for (auto _ : state) {
        char *v = def_vok_conf("poph");
        benchmark::DoNotOptimize(v);
        std::free(v);
    }
}

void BM_GetVokAll(benchmark::State &state)
{
    load(state.range(0));
    for (auto _ : state) {
        for (char *line = get_vok_all(0); line != nullptr; line = get_vok_all(1)) {
            benchmark::DoNotOptimize(line);
            std::free(line);
        }
    }
    // Counts the file's entries only, though the listing also returns defaults that none
    // overrides.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    free_vok_conf();
}

} // namespace

BENCHMARK(BM_ReadVokConf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindVokConf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DefVokConf);
BENCHMARK(BM_GetVokAll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
