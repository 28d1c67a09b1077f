// The function map over the real catalogue, with handlers that record what
// they are asked: who goes off and who comes on, and in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/catalog/comp_catalog.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/features/fmap.h"
#include "features_fixture.h"

namespace
{

// Finds a catalogue function by name with a linear search, or returns nullptr; callers dereference
// the result directly, so every name used in these tests must exist in compctrl_catalog.
const comp_func_t *catalog_func(const char *name)
{
    for (int i = 0; i < compctrl_catalog.func_count; ++i)
        if (std::string(compctrl_catalog.funcs[i]->name) == name)
            return compctrl_catalog.funcs[i];
    return nullptr;
}

// Each test starts on the HB model's configuration, with the controller wired to the recorder's
// handler table, so every handler call lands in rec_.calls.
class fmap_test : public features_test
{
protected:
    void SetUp() override
    {
        start_config(HW_MODEL_HB);
        start_controller(rec_.table());
    }
    // Starts again on the defaults with `stored_on` switched on in the
    // configuration.
    void restart(const std::vector<const char *> &stored_on)
    {
        // The controller is shut down before the configuration is reset, so the defaults and
        // stored flags are in place when compctrl_init reads them again.
        compctrl_uninit();
        ASSERT_EQ(config_ctrl_restore_defaults(0), 0);
        for (const char *f : stored_on)
            ASSERT_EQ(config_ctrl_set_int(catalog_func(f)->onoff_key, 1), 0);
        ASSERT_EQ(compctrl_init(&compctrl_catalog, rec_.table()), 0);
        // Clearing after compctrl_init and before compctrl_init_components leaves only the calls
        // that components make when they start from the stored values.
        rec_.calls.clear();
        compctrl_init_components();
    }
    // The handler calls of mapped functions.
    std::vector<std::string> mapped_calls() const
    {
        std::vector<std::string> out;
        for (auto &c : rec_.func_calls()) {
            // Takes the function name between the five-character prefix and the last space: for
            // "func waveform 1" the last space is at 13, so substr(5, 8) gives "waveform".
            const std::string name = c.substr(5, c.rfind(' ') - 5);
            // Functions with an fmap_category of 0 are dropped, so the result holds only the calls
            // of functions in the map.
            if (catalog_func(name.c_str())->fmap_category != 0)
                out.push_back(c);
        }
        return out;
    }
    handler_recorder rec_;
};

using calls = std::vector<std::string>;

// Each case restarts from the defaults with its own stored flags, runs its switch steps, then
// checks the last step's calls and the final state of the listed functions.
TEST_F(fmap_test, Scenarios)
{
    struct step {
        const char *func;
        int on;
    };
    struct expect {
        const char *func;
        int value;
        comp_func_state state;
    };
    struct {
        const char *what;
        std::vector<const char *> stored_on; // in the configuration at start
        std::vector<step> steps;
        calls last_step_calls; // set_func calls of the last step (of start-up without steps)
        std::vector<expect> after;
    } cases[] = {
        {"waveform then vectorscope: the waveform goes off first",
         {},
         {{"waveform", 1}, {"vectorscope", 1}},
         {"func waveform 0", "func vectorscope 1"},
         {{"waveform", 0, COMP_FUNC_OFF}, {"vectorscope", 1, COMP_FUNC_ON}}},
        {"false colour suppresses zebra 1, which keeps its value",
         {},
         {{"zebra1", 1}, {"false_color", 1}},
         {"func false_color 1", "func zebra1 0"},
         {{"zebra1", 1, COMP_FUNC_SUPPRESSED}, {"false_color", 1, COMP_FUNC_ON}}},
        {"zebra 1 comes back by itself",
         {},
         {{"zebra1", 1}, {"false_color", 1}, {"false_color", 0}},
         {"func false_color 0", "func zebra1 1"},
         {{"zebra1", 1, COMP_FUNC_ON}, {"false_color", 0, COMP_FUNC_OFF}}},
        {"switching a suppressed zebra off also switches the solo off",
         {},
         {{"zebra1", 1}, {"false_color", 1}, {"zebra1", 0}},
         {"func false_color 0", "func zebra1 0"},
         {{"zebra1", 0, COMP_FUNC_OFF}, {"false_color", 0, COMP_FUNC_OFF}}},
        {"both zebras give way to peaking, then come back in list order",
         {},
         {{"zebra1", 1}, {"zebra2", 1}, {"peaking", 1}, {"peaking", 0}},
         {"func peaking 0", "func zebra2 1", "func zebra1 1"},
         {{"zebra1", 1, COMP_FUNC_ON}, {"zebra2", 1, COMP_FUNC_ON}}},
        {"focus assist and peaking stored on: the first in the catalogue wins",
         {"focus_assist", "peaking"},
         {},
         {"func focus_assist 1"},
         {{"focus_assist", 1, COMP_FUNC_ON}, {"peaking", 1, COMP_FUNC_SUPPRESSED}}},
        {"a guide does not touch a display function",
         {"pixel_zoom"},
         {{"aspect", 1}},
         {"func aspect 1"},
         {{"aspect", 1, COMP_FUNC_ON}, {"pixel_zoom", 1, COMP_FUNC_ON}}},
        {"a display function does not touch the guides",
         {"aspect", "safe"},
         {{"color_bars", 1}, {"color_bars", 0}},
         {"func color_bars 0"},
         {{"aspect", 1, COMP_FUNC_ON}, {"safe", 1, COMP_FUNC_ON}, {"color_bars", 0, COMP_FUNC_OFF}}},
        {"guides are all multis and stay enabled",
         {},
         {{"aspect", 1}, {"crosshair", 1}, {"aspect", 0}},
         {"func aspect 0"},
         {{"crosshair", 1, COMP_FUNC_ON}, {"aspect", 0, COMP_FUNC_OFF}}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        restart(c.stored_on);
        for (auto &s : c.steps) {
            // Cleared before every step, so after the loop only the last step's calls remain; with
            // no steps, the start-up calls kept by restart are compared.
            rec_.calls.clear();
            ASSERT_EQ(switch_func(s.func, s.on), 0);
        }
        EXPECT_EQ(mapped_calls(), c.last_step_calls);
        for (auto &e : c.after) {
            // Checks three views that must agree: the value the controller holds, the value
            // written to the configuration, and the state; a suppressed function keeps value 1.
            EXPECT_EQ(onoff(e.func), e.value) << e.func;
            EXPECT_EQ(config_ctrl_get_int(func(e.func)->onoff_key), e.value) << e.func;
            EXPECT_EQ(state(e.func), e.state) << e.func;
        }
    }
}

TEST_F(fmap_test, AReplacedConfigurationDrivesMappedFunctionsOffFirst)
{
    restart({"waveform", "zebra2"});
    EXPECT_EQ(mapped_calls(), (calls{"func waveform 1", "func zebra2 1"}));
    rec_.calls.clear();
    // Writing the keys straight into the configuration and running compctrl_init_components again
    // stands for a whole configuration being replaced under a running controller.
    ASSERT_EQ(config_ctrl_set_int("opt.scope.waveform.on", 0), 0);
    ASSERT_EQ(config_ctrl_set_int("opt.scope.vectorscope.on", 1), 0);
    compctrl_init_components();
    // Every member is recomputed disabled first: the newly stored
    // vectorscope hears "off" once before it comes on.
    EXPECT_EQ(mapped_calls(),
              (calls{"func vectorscope 0", "func waveform 0", "func zebra2 0", "func vectorscope 1", "func zebra2 1"}));
    EXPECT_EQ(fmap_get_enabled(func("vectorscope")), 1);
    EXPECT_EQ(fmap_get_enabled(func("waveform")), 0);
    // fmap_get_enabled answers -1 for a function outside the map, 0 or 1 for members.
    EXPECT_EQ(fmap_get_enabled(func("input_sdi")), -1) << "not in the map";
}

} // namespace
