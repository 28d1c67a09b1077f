// The component controller on the product's catalogue with handlers that
// do nothing: what a change of a setting or a switch costs the controller
// itself (the configuration write included), and what the text dump of
// the whole model costs whoever asks for it.
#include <benchmark/benchmark.h>

#include <string>

#include "app/catalog/comp_catalog.h"
#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "bench_support.h"

namespace
{

int set_prop(const comp_prop_t *, const comp_prop_val_t *) { return 0; }
int set_func(const comp_func_t *, int) { return 0; }
int exec_action(const comp_action_t *) { return 0; }

// The controller for one benchmark, taken down at its end so that the
// menus' set-up of a later benchmark can make its own.
class controller
{
public:
    explicit controller(benchmark::State &state)
    {
        static const compctrl_handlers_t kHandlers = {set_prop, set_func, exec_action, nullptr};
        root();
        if (config_ctrl_init("/media/flash/kt9.cnf") != 0) {
            state.SkipWithError("the configuration is held by another benchmark's set-up");
            return;
        }
        config_def_init_for_model(HW_MODEL_HB);
        config_ctrl_restore_defaults(0);
        if (compctrl_init(&compctrl_catalog, &kHandlers) != 0) {
            state.SkipWithError("the controller is held by another benchmark's set-up");
            return;
        }
        compctrl_init_components();
        ok_ = true;
    }
    ~controller()
    {
        if (!ok_)
            return;
        compctrl_uninit();
        config_ctrl_uninit();
    }
    controller(const controller &) = delete;
    controller &operator=(const controller &) = delete;
    bool ok() const { return ok_; }
    // A record of the catalogue by name, NULL (the benchmark skipped) when
    // there is none.
    template <typename T> const T *find(benchmark::State &state, const T *(*look_up)(const char *), const char *name)
    {
        const T *found = ok_ ? look_up(name) : nullptr;
        if (ok_ && !found)
            state.SkipWithError((std::string("no ") + name + " in the catalogue").c_str());
        return found;
    }

private:
    bool ok_ = false;
};

// One setting changed back and forth (the backlight, as the wheel
// sets it).
void BM_FeaturePropertyChange(benchmark::State &state)
{
    controller c(state);
    const comp_prop_t *prop = c.find(state, compctrl_find_any_prop, "backlight");
    if (!prop)
        return;
    comp_prop_val_t v{};
    int n = 0;
    for (auto _ : state) {
        v.integer = 40 + (n++ & 1);
        benchmark::DoNotOptimize(compctrl_set_prop_val(prop, &v));
    }
}
BENCHMARK(BM_FeaturePropertyChange)->Unit(benchmark::kMicrosecond);

// A scope switched on and off: the function map pushes the other scopes
// aside and every member of its category is brought in line.
void BM_FeatureFunctionSwitch(benchmark::State &state)
{
    controller c(state);
    const comp_func_t *func = c.find(state, compctrl_find_func, "waveform");
    if (!func)
        return;
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(compctrl_set_func_onoff(func, ++n & 1));
}
BENCHMARK(BM_FeatureFunctionSwitch)->Unit(benchmark::kMicrosecond);

// The "features" answer of the simulator's control channel.
void BM_FeatureDump(benchmark::State &state)
{
    controller c(state);
    if (!c.ok())
        return;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = compctrl_debug_text();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FeatureDump)->Unit(benchmark::kMicrosecond);

} // namespace
