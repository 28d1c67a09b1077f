// The component controller on a small catalogue of its own: the order of a
// change (handler, configuration, listeners), what a handler's result does,
// values kept within the catalogue, states, the first application of stored
// values, listeners that leave while they are told, and the dump of the
// model that another thread asks for while the main thread changes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/features/fmap.h"
#include "features_fixture.h"

namespace
{

constexpr comp_range_t kLevelRange = {-7, 109};
constexpr comp_range_t kDialRange = {0, 100};
constexpr comp_select_option_t kModes[] = {{"a", "A", 0}, {"b", "B", 0}};
constexpr comp_select_t kModeSelect = {0, kModes, 2};
constexpr comp_location_option_t kCard[] = {{"sdcard", "On SD Card", "/media/sdcard", 1, nullptr}};
constexpr comp_location_t kWhere = {kCard, 1, 1, nullptr};

constexpr comp_prop_t p_global = {"global", COMP_PROP_RANGE, "Global", &kDialRange, "t.global", nullptr};
constexpr comp_prop_t p_level = {"level", COMP_PROP_RANGE, "Level", &kLevelRange, "t.lamp.level", nullptr};
constexpr comp_prop_t p_flag = {"flag", COMP_PROP_BOOL, "Flag", nullptr, "t.lamp.flag", nullptr};
constexpr comp_prop_t p_mode = {"mode", COMP_PROP_SELECT, "Mode", &kModeSelect, "t.lamp.mode", nullptr};
constexpr comp_prop_t p_where = {"where", COMP_PROP_LOCATION, "Where", &kWhere, "t.lamp.where", nullptr};
constexpr comp_prop_t p_dial = {"dial", COMP_PROP_RANGE, "", &kDialRange, "t.dial", nullptr};

comp_func_item_t prop_item(const comp_prop_t *p)
{
    comp_func_item_t item{};
    item.kind = COMP_ITEM_PROP;
    item.prop = p;
    return item;
}

const comp_func_item_t kLampItems[] = {prop_item(&p_level), prop_item(&p_flag), prop_item(&p_mode),
                                       prop_item(&p_where)};
const comp_func_item_t kDialItems[] = {prop_item(&p_dial)};

const comp_func_t f_lamp = {"lamp", "Lamp", nullptr, nullptr, 0, 0, 1, "t.lamp.on", kLampItems, 4, nullptr};
const comp_func_t f_dial = {"dial", "Dial", nullptr, nullptr, 0, 0, 0, nullptr, kDialItems, 1, nullptr};
const comp_func_t f_solo = {"solo", "Solo",      nullptr, nullptr, FMAP_CAT_ASSIST, FMAP_SOLO,
                            1,      "t.solo.on", nullptr, 0,       nullptr};

const comp_prop_t *const kGlobals[] = {&p_global};
const comp_func_t *const kFuncs[] = {&f_lamp, &f_dial, &f_solo};
const compctrl_def_t kDef = {kGlobals, 1, nullptr, 0, nullptr, 0, kFuncs, 3};

const config_default_t kDefaults[] = {
    {"t.global", "5"},      {"t.lamp.on", "0"},     {"t.lamp.level", "95"}, {"t.lamp.flag", "0"},
    {"t.lamp.mode", "'a'"}, {"t.lamp.where", "''"}, {"t.dial", "50"},       {"t.solo.on", "0"},
};

// A listener that writes what it is told, and may remove listeners while it
// is told.
struct probe {
    explicit probe(const char *n) : name(n) {}
    std::string name;
    std::vector<std::string> *trace = nullptr;
    std::vector<compctrl_listener_t *> remove_on_call;
    compctrl_listener_t listener{};
};

void probe_prop(const comp_prop_t *prop, const comp_prop_val_t *value, void *user)
{
    auto *p = static_cast<probe *>(user);
    const std::string v = value->is_string ? value->string : std::to_string(value->integer);
    const std::string in_config = value->is_string ? config_ctrl_get_string(prop->config_key).value_or("(none)")
                                                   : std::to_string(config_ctrl_get_int(prop->config_key));
    p->trace->push_back(p->name + ": " + prop->name + " " + v + " (config " + in_config + ")");
    for (auto *l : p->remove_on_call)
        compctrl_remove_listener(l);
}

void probe_func(const comp_func_t *func, void *user)
{
    auto *p = static_cast<probe *>(user);
    p->trace->push_back(p->name + ": " + func->name);
    for (auto *l : p->remove_on_call)
        compctrl_remove_listener(l);
}

class compctrl_test : public features_test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(config_ctrl_init("/media/flash/kt9.cnf"), 0);
        ASSERT_EQ(config_ctrl_add_defaults(kDefaults, static_cast<int>(std::size(kDefaults))), 0);
        ASSERT_EQ(config_ctrl_restore_defaults(0), 0);
        ASSERT_EQ(compctrl_init(&kDef, rec_.table()), 0);
    }
    void add(probe &p)
    {
        p.trace = &trace_;
        p.listener = {probe_prop, probe_func, &p};
        compctrl_add_listener(&p.listener);
    }
    int set_int(const comp_prop_t *p, int v)
    {
        comp_prop_val_t val{};
        val.integer = v;
        return compctrl_set_prop_val(p, &val);
    }
    int set_str(const comp_prop_t *p, const char *s)
    {
        comp_prop_val_t val{};
        val.is_string = 1;
        val.string = s;
        return compctrl_set_prop_val(p, &val);
    }
    int get_int(const comp_prop_t *p)
    {
        comp_prop_val_t v{};
        EXPECT_EQ(compctrl_get_prop_val(p, &v), 0) << p->name;
        return v.integer;
    }
    std::string get_str(const comp_prop_t *p)
    {
        comp_prop_val_t v{};
        if (compctrl_get_prop_val(p, &v) != 0)
            return "(none)";
        return v.string;
    }

    handler_recorder rec_;
    std::vector<std::string> trace_;
};

TEST_F(compctrl_test, AChangeGoesToTheHandlerThenTheConfigurationThenTheListeners)
{
    struct {
        const char *what;
        int handler_result;
        int rc;
        int stored;     // value afterwards, in the controller and the configuration
        bool listeners; // told
    } cases[] = {
        {"applied", 0, 0, 40, true},
        {"handler dealt with it", 1, 0, 95, false},
        {"handler failed", -1, -1, 95, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(set_int(&p_level, 95), 0);
        rec_.calls.clear();
        trace_.clear();
        probe listener{"listener"};
        add(listener);
        rec_.results["level"] = c.handler_result;
        EXPECT_EQ(set_int(&p_level, 40), c.rc);
        rec_.results.clear();
        EXPECT_EQ(rec_.calls, std::vector<std::string>{"prop level 40"});
        EXPECT_EQ(get_int(&p_level), c.stored);
        EXPECT_EQ(config_ctrl_get_int("t.lamp.level"), c.stored);
        // The listener runs after the configuration holds the new value.
        EXPECT_EQ(trace_, c.listeners ? std::vector<std::string>{"listener: level 40 (config 40)"}
                                      : std::vector<std::string>{});
        compctrl_remove_listener(&listener.listener);
    }
}

TEST_F(compctrl_test, ValuesStayWithinTheCatalogue)
{
    struct {
        const comp_prop_t *prop;
        int given;
        int kept;
    } cases[] = {
        {&p_level, 200, 109}, {&p_level, -50, -7}, {&p_level, -7, -7},  {&p_level, -1, -1},
        {&p_flag, 5, 1},      {&p_flag, -3, 1},    {&p_dial, 101, 100},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.prop->name) + " " + std::to_string(c.given));
        // Set by a caller: the handler, the controller and the file see the
        // same kept value.
        rec_.calls.clear();
        ASSERT_EQ(set_int(c.prop, c.given), 0);
        EXPECT_EQ(rec_.calls.at(0), "prop " + std::string(c.prop->name) + " " + std::to_string(c.kept));
        EXPECT_EQ(get_int(c.prop), c.kept);
        EXPECT_EQ(config_ctrl_get_int(c.prop->config_key), c.kept);
        // Loaded from a file (a profile): kept the same way.
        ASSERT_EQ(config_ctrl_set_int(c.prop->config_key, c.given), 0);
        compctrl_init_components();
        EXPECT_EQ(get_int(c.prop), c.kept);
    }
}

TEST_F(compctrl_test, LocationsStayInsideTheirStorage)
{
    struct {
        const char *value;
        bool accepted;
    } cases[] = {
        {"", true},
        {"sdcard", true},
        {"sdcard/captures", true},
        {"sdcard/a/b.jpg", true},
        {"sdcard/..", false},
        {"sdcard/../etc", false},
        {"sdcard/a/../../x", false},
        {"sdcard/./a", false},
        {"sdcard//a", false},
        {"sdcard/a/", false},
        {"sdcardx/a", false},
        {"/media/sdcard/a", false},
        {"/etc/passwd", false},
        {"flash/a", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(set_str(&p_where, "sdcard/before"), 0);
        rec_.calls.clear();
        EXPECT_EQ(set_str(&p_where, c.value), c.accepted ? 0 : -1);
        EXPECT_EQ(rec_.calls.empty(), !c.accepted) << "a refused value never reaches the handler";
        EXPECT_EQ(get_str(&p_where), c.accepted ? c.value : "sdcard/before");
        EXPECT_EQ(config_ctrl_get_string("t.lamp.where"), get_str(&p_where));

        // From a profile, a value outside the card becomes the default.
        ASSERT_EQ(config_ctrl_set_str("t.lamp.where", c.value), 0);
        compctrl_init_components();
        EXPECT_EQ(get_str(&p_where), c.accepted ? c.value : "");
    }

    // A default that names a place is what a refused value becomes, in the
    // file too, so that an action on that place still does what it says.
    const config_default_t stills[] = {{"t.lamp.where", "'sdcard/Stills'"}};
    ASSERT_EQ(config_ctrl_add_defaults(stills, 1), 0);
    ASSERT_EQ(config_ctrl_set_str("t.lamp.where", "/etc"), 0);
    log_capture log;
    compctrl_init_components();
    EXPECT_EQ(get_str(&p_where), "sdcard/Stills");
    EXPECT_EQ(config_ctrl_get_string("t.lamp.where"), "sdcard/Stills");
    EXPECT_TRUE(log.has("comp: stored location '/etc' of 'where' is outside its storage, using 'sdcard/Stills'\n"));
}

TEST_F(compctrl_test, TheStoredStringMayBeHandedBack)
{
    ASSERT_EQ(set_str(&p_mode, "b"), 0);
    comp_prop_val_t v{};
    ASSERT_EQ(compctrl_get_prop_val(&p_mode, &v), 0);
    EXPECT_EQ(compctrl_set_prop_val(&p_mode, &v), 0);
    EXPECT_EQ(get_str(&p_mode), "b");
    EXPECT_EQ(config_ctrl_get_string("t.lamp.mode"), "b");
    // An unknown key is kept as it stands; the handler chooses its fallback.
    ASSERT_EQ(set_str(&p_mode, "sepia"), 0);
    EXPECT_EQ(get_str(&p_mode), "sepia");
}

TEST_F(compctrl_test, ARefusedSwitchIsUndoneAndStillTold)
{
    probe listener{"listener"};
    add(listener);
    rec_.results["lamp"] = -1;
    EXPECT_EQ(compctrl_set_func_onoff(&f_lamp, 1), 0);
    int on = -1;
    ASSERT_EQ(compctrl_get_func_onoff_value(&f_lamp, &on), 0);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(config_ctrl_get_int("t.lamp.on"), 0);
    comp_func_state s = COMP_FUNC_ON;
    ASSERT_EQ(compctrl_get_func_onoff_state(&f_lamp, &s), 0);
    EXPECT_EQ(s, COMP_FUNC_OFF);
    EXPECT_EQ(trace_, std::vector<std::string>{"listener: lamp"});
    EXPECT_TRUE(log_.has("comp: handler failed to set function on/off\n"));
}

TEST_F(compctrl_test, TheHandlerHearsOfAStateOnceAndGetsTheSettingsFirst)
{
    compctrl_init_components();
    // Changed while off: stored and in the file at once, and sent again
    // when the function comes on.
    rec_.calls.clear();
    ASSERT_EQ(set_int(&p_level, 30), 0);
    ASSERT_EQ(set_str(&p_mode, "b"), 0);
    EXPECT_EQ(config_ctrl_get_int("t.lamp.level"), 30);
    rec_.calls.clear();
    ASSERT_EQ(compctrl_set_func_onoff(&f_lamp, 1), 0);
    EXPECT_EQ(config_ctrl_get_int("t.lamp.on"), 1);
    const std::vector<std::string> on = {"prop level 30", "prop flag 0", "prop mode b", "prop where ", "func lamp 1"};
    EXPECT_EQ(rec_.calls, on);
    rec_.calls.clear();
    EXPECT_EQ(compctrl_update_for_func_onoff_state(&f_lamp, 0), 0);
    EXPECT_TRUE(rec_.calls.empty());
    EXPECT_EQ(compctrl_update_for_func_onoff_state(&f_lamp, 1), 0);
    EXPECT_EQ(rec_.calls, on);
}

TEST_F(compctrl_test, TheFirstApplicationOfStoredValues)
{
    ASSERT_EQ(config_ctrl_set_int("t.lamp.level", -7), 0);
    probe listener{"listener"};
    add(listener);
    compctrl_init_components();
    // The global and the single-range function's property are applied and
    // told; the switchable function's properties are only told; the
    // function outside the map is forced off through its handler; the
    // mapped one that is off hears nothing.
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"prop global 5", "func lamp 0", "prop dial 50"}));
    EXPECT_EQ(get_int(&p_level), -7);
    EXPECT_EQ(trace_, (std::vector<std::string>{"listener: global 5 (config 5)", "listener: level -7 (config -7)",
                                                "listener: flag 0 (config 0)", "listener: mode a (config a)",
                                                "listener: where  (config )", "listener: lamp",
                                                "listener: dial 50 (config 50)"}));
}

TEST_F(compctrl_test, MissingKeysAreSkippedAndLogged)
{
    ASSERT_EQ(config_ctrl_remove("t.lamp.level"), 0);
    ASSERT_EQ(config_ctrl_remove("t.lamp.mode"), 0);
    ASSERT_EQ(config_ctrl_remove("t.lamp.on"), 0);
    compctrl_init_components();
    EXPECT_TRUE(log_.has("comp: failed to get value for range property\n"));
    EXPECT_TRUE(log_.has("comp: failed to get value for select property\n"));
    EXPECT_TRUE(log_.has("comp: failed to get function 'lamp' on/off config durning initialization\n"));
    comp_prop_val_t v{};
    EXPECT_EQ(compctrl_get_prop_val(&p_mode, &v), -1) << "no value to hand out";
    // Turned on, the property without a value goes out as none (the real
    // handler table refuses it), and the switch still happens.
    ASSERT_EQ(compctrl_set_func_onoff(&f_lamp, 1), 0);
    EXPECT_NE(std::find(rec_.calls.begin(), rec_.calls.end(), "prop mode (null)"), rec_.calls.end());
    EXPECT_EQ(rec_.calls.back(), "func lamp 1");
}

TEST_F(compctrl_test, ListenersMayLeaveWhileTheyAreTold)
{
    probe first{"first"}, second{"second"}, third{"third"};
    add(first);
    add(second);
    add(third);
    // The first removes itself and the second; the third is still told.
    first.remove_on_call = {&first.listener, &second.listener};
    ASSERT_EQ(set_int(&p_level, 10), 0);
    EXPECT_EQ(trace_, (std::vector<std::string>{"first: level 10 (config 10)", "third: level 10 (config 10)"}));
    trace_.clear();
    third.remove_on_call = {&third.listener};
    ASSERT_EQ(compctrl_set_func_onoff(&f_lamp, 1), 0);
    EXPECT_EQ(trace_, std::vector<std::string>{"third: lamp"});
    trace_.clear();
    ASSERT_EQ(set_int(&p_level, 11), 0);
    EXPECT_TRUE(trace_.empty());
}

TEST_F(compctrl_test, LifecycleAndCallsOutsideIt)
{
    EXPECT_EQ(compctrl_init(&kDef, rec_.table()), -1);
    EXPECT_TRUE(log_.has("comp: already initialized\n"));
    ASSERT_EQ(compctrl_set_func_onoff(&f_solo, 1), 0);
    ASSERT_EQ(set_int(&p_level, 12), 0);
    compctrl_uninit();
    compctrl_uninit();
    log_.clear();
    EXPECT_EQ(compctrl_find_func("lamp"), nullptr);
    EXPECT_EQ(set_int(&p_level, 1), -1);
    EXPECT_EQ(compctrl_set_func_onoff(&f_lamp, 1), -1);
    EXPECT_EQ(log_.count("comp: not initialized\n"), 3);
    EXPECT_EQ(fmap_get_enabled(&f_solo), -1) << "the map went with the controller";
    EXPECT_EQ(compctrl_debug_text(), "");

    // A new controller starts from nothing: values 0 until loaded, the map
    // unapplied.
    ASSERT_EQ(compctrl_init(&kDef, rec_.table()), 0);
    EXPECT_EQ(get_int(&p_level), 0);
    EXPECT_EQ(fmap_get_enabled(&f_solo), 0);
    compctrl_init_components();
    EXPECT_EQ(get_int(&p_level), 12);
    int on = 0;
    ASSERT_EQ(compctrl_get_func_onoff_value(&f_solo, &on), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(fmap_get_enabled(&f_solo), 1);
}

TEST_F(compctrl_test, AnyPropertyIsFoundByName)
{
    EXPECT_EQ(compctrl_find_any_prop("global"), &p_global);
    EXPECT_EQ(compctrl_find_any_prop("mode"), &p_mode) << "a property of the first function";
    EXPECT_EQ(compctrl_find_any_prop("dial"), &p_dial) << "a property of a later function";
    EXPECT_EQ(compctrl_find_any_prop("lamp"), nullptr) << "a function is no property";
    EXPECT_EQ(compctrl_find_any_prop(nullptr), nullptr);
    compctrl_uninit();
    EXPECT_EQ(compctrl_find_any_prop("level"), nullptr);
}

TEST_F(compctrl_test, WrongCallsAreRefused)
{
    EXPECT_EQ(compctrl_set_func_onoff(&f_dial, 1), -1);
    EXPECT_TRUE(log_.has("comp: requesting to set on/off of non-toggleable function\n"));
    int on = 0;
    EXPECT_EQ(compctrl_get_func_onoff_value(&f_dial, &on), -1);
    comp_prop_val_t v{};
    v.is_string = 1;
    v.string = "7";
    EXPECT_EQ(compctrl_set_prop_val(&p_level, &v), -1) << "a string for a range";
    const comp_prop_t stranger = {"stranger", COMP_PROP_RANGE, "", &kDialRange, "t.x", nullptr};
    EXPECT_EQ(set_int(&stranger, 1), -1);
    EXPECT_TRUE(log_.has("comp: no state for property\n"));
    EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(compctrl_test, TheDebugTextShowsValuesAndStates)
{
    compctrl_init_components();
    ASSERT_EQ(compctrl_set_func_onoff(&f_solo, 1), 0);
    ASSERT_EQ(set_int(&p_level, -7), 0);
    EXPECT_EQ(compctrl_debug_text(), "property global 5\n"
                                     "function lamp value 0 state off\n"
                                     "property level -7\n"
                                     "property flag 0\n"
                                     "property mode 'a'\n"
                                     "property where ''\n"
                                     "function dial -\n"
                                     "property dial 50\n"
                                     "function solo value 1 state on\n");
}

} // namespace

namespace
{

// A listener that runs code of a test while it is told.
struct hook {
    std::function<void(const comp_prop_t *, const comp_prop_val_t *)> prop;
    std::function<void(const comp_func_t *)> func;
    compctrl_listener_t listener{};

    hook()
    {
        listener.prop_changed = [](const comp_prop_t *p, const comp_prop_val_t *v, void *user) {
            auto *h = static_cast<hook *>(user);
            if (h->prop)
                h->prop(p, v);
        };
        listener.func_changed = [](const comp_func_t *f, void *user) {
            auto *h = static_cast<hook *>(user);
            if (h->func)
                h->func(f);
        };
        listener.user = this;
    }
};

// The dump as another thread gets it, while this one waits for it (as the
// main thread may wait inside a change for what only the asking thread
// lets happen).
std::string asked_elsewhere()
{
    std::string text;
    std::thread asker([&] { text = compctrl_debug_text(); });
    asker.join();
    return text;
}

// The value of "property <name> " in a dump; INT_MIN when it is not there.
int dumped_int(const std::string &text, const std::string &name)
{
    const std::string key = "property " + name + " ";
    const size_t at = text.rfind(key, 0) == 0 ? 0 : text.find("\n" + key);
    if (at == std::string::npos)
        return INT_MIN;
    return std::stoi(text.substr(at + (at == 0 ? 0 : 1) + key.size()));
}

} // namespace

TEST_F(compctrl_test, TheDumpFollowsChangesThatNobodyAskedAbout)
{
    compctrl_init_components();
    ASSERT_NE(compctrl_debug_text().find("function solo value 0 state off\n"), std::string::npos);
    struct {
        const char *what;
        std::function<int()> change;
        const char *line;
    } steps[] = {
        {"a range", [&] { return set_int(&p_level, 33); }, "property level 33\n"},
        {"a select", [&] { return set_str(&p_mode, "b"); }, "property mode 'b'\n"},
        {"a mapped function on", [&] { return compctrl_set_func_onoff(&f_solo, 1); },
         "function solo value 1 state on\n"},
        {"a function on", [&] { return compctrl_set_func_onoff(&f_lamp, 1); }, "function lamp value 1 state on\n"},
        {"the range again", [&] { return set_int(&p_level, -7); }, "property level -7\n"},
        {"the mapped function off", [&] { return compctrl_set_func_onoff(&f_solo, 0); },
         "function solo value 0 state off\n"},
    };
    // Every change is made before the dump is asked for again.
    for (auto &step : steps)
        ASSERT_EQ(step.change(), 0) << step.what;
    const std::string text = compctrl_debug_text();
    for (const char *line : {"property level -7\n", "property mode 'b'\n", "function lamp value 1 state on\n",
                             "function solo value 0 state off\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // Each change on its own, the dump asked for right after it.
    for (auto &step : steps) {
        ASSERT_EQ(step.change(), 0) << step.what;
        EXPECT_NE(compctrl_debug_text().find(step.line), std::string::npos) << step.what;
    }
}

// A change shows whole once it has ended, never half, and the thread that
// asks gets its answer while the main thread waits inside a change: the
// value a change set (and what its listeners set in turn) first shows when
// it has ended, also when the function map takes a function out of its
// state and back during a change.
TEST_F(compctrl_test, AChangeShowsOnceItHasEnded)
{
    compctrl_init_components();
    hook h;
    compctrl_add_listener(&h.listener);

    // A listener of the level sets the mode and switches the mapped
    // function on, then waits for a thread that asks.
    const std::string before = compctrl_debug_text();
    std::string during;
    bool fired = false;
    h.prop = [&](const comp_prop_t *p, const comp_prop_val_t *) {
        if (p != &p_level || fired)
            return;
        fired = true;
        ASSERT_EQ(set_str(&p_mode, "b"), 0);
        ASSERT_EQ(compctrl_set_func_onoff(&f_solo, 1), 0);
        during = asked_elsewhere();
    };
    ASSERT_EQ(set_int(&p_level, 30), 0);
    EXPECT_EQ(during, before);
    const std::string after = compctrl_debug_text();
    for (const char *line : {"property level 30\n", "property mode 'b'\n", "function solo value 1 state on\n"})
        EXPECT_NE(after.find(line), std::string::npos) << line << after;

    // Applying the stored values again (a profile load) first drives the
    // mapped function off through the map: it is suppressed meanwhile,
    // which nobody outside sees.
    std::vector<std::string> seen;
    h.func = [&](const comp_func_t *f) {
        if (f == &f_solo)
            seen.push_back(asked_elsewhere());
    };
    compctrl_init_components();
    ASSERT_FALSE(seen.empty());
    for (const std::string &text : seen)
        EXPECT_EQ(text, after);
    EXPECT_EQ(compctrl_debug_text(), after);
    comp_func_state s = COMP_FUNC_OFF;
    ASSERT_EQ(compctrl_get_func_onoff_state(&f_solo, &s), 0);
    EXPECT_EQ(s, COMP_FUNC_ON);
    compctrl_remove_listener(&h.listener);
}

// Another thread asks over and over while this one changes the level,
// whose listener sets the dial to the same value and switches the mapped
// function on for an odd level, off for an even one: every answer shows
// the three agree, and the last one the last change.
TEST_F(compctrl_test, AThreadAskingWhileValuesChangeSeesWholeChanges)
{
    compctrl_init_components();
    hook h;
    h.prop = [&](const comp_prop_t *p, const comp_prop_val_t *v) {
        if (p != &p_level)
            return;
        EXPECT_EQ(set_int(&p_dial, v->integer), 0);
        EXPECT_EQ(compctrl_set_func_onoff(&f_solo, v->integer & 1), 0);
    };
    compctrl_add_listener(&h.listener);
    ASSERT_EQ(set_int(&p_level, 100), 0);
    auto whole = [](const std::string &text) {
        const int level = dumped_int(text, "level");
        const char *solo = level & 1 ? "function solo value 1 state on\n" : "function solo value 0 state off\n";
        return level == dumped_int(text, "dial") && text.find(solo) != std::string::npos;
    };
    ASSERT_TRUE(whole(compctrl_debug_text())) << compctrl_debug_text();

    std::atomic<bool> done{false};
    std::atomic<int> answers{0};
    std::string torn;
    std::thread asker([&] {
        while (!done) {
            const std::string text = compctrl_debug_text();
            if (!whole(text) && torn.empty())
                torn = text;
            ++answers;
        }
    });
    // Until the other thread has answered a few times while this one
    // changes, however the two are scheduled.
    int failed = 0;
    for (int i = 0; failed == 0 && (i < 3000 || answers < 20); ++i)
        failed = set_int(&p_level, i % 101) != 0 ? i + 1 : 0;
    done = true;
    asker.join();
    EXPECT_EQ(failed, 0) << "the change of step " << failed - 1 << " failed";
    EXPECT_EQ(torn, "") << "a change seen half";
    const std::string last = compctrl_debug_text();
    EXPECT_TRUE(whole(last)) << last;
    EXPECT_EQ(dumped_int(last, "level"), get_int(&p_level));
    compctrl_remove_listener(&h.listener);
}
