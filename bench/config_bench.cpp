// Writing and reading the whole default configuration: the store thread
// serialises it for every save, and start-up parses it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/catalog/config_def.h"
#include "app/config/config.h"

namespace
{

config_t *default_tree()
{
    config_t *c = config_create();
    int count = 0;
    const config_default_t *rows = config_def_common_defaults(&count);
    config_add_defaults(c, rows, count);
    config_restore_defaults(c);
    return c;
}

void BM_ConfigWriteDefaults(benchmark::State &state)
{
    config_t *c = default_tree();
    size_t bytes = 0;
    for (auto _ : state) {
        char *text = config_to_str(c);
        bytes = strlen(text);
        benchmark::DoNotOptimize(text);
        free(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    config_destroy(c);
}
BENCHMARK(BM_ConfigWriteDefaults)->Unit(benchmark::kMicrosecond);

void BM_ConfigParseDefaults(benchmark::State &state)
{
    config_t *c = default_tree();
    char *text = config_to_str(c);
    config_destroy(c);
    for (auto _ : state) {
        config_t *parsed = config_create();
        config_apply_str(parsed, text);
        benchmark::DoNotOptimize(parsed->root->head);
        config_destroy(parsed);
    }
    free(text);
}
BENCHMARK(BM_ConfigParseDefaults)->Unit(benchmark::kMicrosecond);

} // namespace

namespace
{

// A profile of `keys` settings under "p": all in that one map, or in maps
// of 50 ("p.m001.k01"), strings and ints taking turns; 50,000 keys stay
// under the 1 MiB a profile may have.
std::string big_profile(int keys, bool in_maps)
{
    std::string text;
    char line[96];
    for (int i = 0; i < keys; ++i) {
        int n;
        if (in_maps)
            n = i % 2 ? snprintf(line, sizeof line, "p.m%03d.k%02d: %d\n", i / 50, i % 50, i)
                      : snprintf(line, sizeof line, "p.m%03d.k%02d: 'v%d'\n", i / 50, i % 50, i);
        else
            n = i % 2 ? snprintf(line, sizeof line, "p.k%05d: %d\n", i, i)
                      : snprintf(line, sizeof line, "p.k%05d: 'v%d'\n", i, i);
        text.append(line, static_cast<size_t>(n));
    }
    return text;
}

// Loading a big profile into an empty tree: arg 0 the keys, arg 1 whether
// they come in maps of 50.
void BM_ConfigLoadBig(benchmark::State &state)
{
    const std::string text = big_profile(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        config_t *parsed = config_create();
        config_apply_str(parsed, text.c_str());
        benchmark::DoNotOptimize(parsed->root->head);
        config_destroy(parsed);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConfigLoadBig)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->ArgNames({"keys", "maps"})
    ->Unit(benchmark::kMillisecond);

// The same 50,000 keys in one map with classic Mac line ends ("\r" only),
// which a profile edited on an old machine may have.
void BM_ConfigLoadBigClassicMac(benchmark::State &state)
{
    std::string text = big_profile(50000, false);
    std::replace(text.begin(), text.end(), '\n', '\r');
    for (auto _ : state) {
        config_t *parsed = config_create();
        config_apply_str(parsed, text.c_str());
        benchmark::DoNotOptimize(parsed->root->head);
        config_destroy(parsed);
    }
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_ConfigLoadBigClassicMac)->Unit(benchmark::kMillisecond);

} // namespace
