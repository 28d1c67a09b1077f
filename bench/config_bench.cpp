// Writing and reading the whole default configuration: the store thread
// serialises it for every save, and start-up parses it.
#include <benchmark/benchmark.h>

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
