// The product's defaults and the migration of settings stored by older
// firmware, checked against files built here from the defaults table, and
// kt9_app keeping its configuration file on the simulator.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "app_session.h"
#include "brenmar/base/log.h"
#include "brenmar/devices/msp430.h"
#include "sim/models/sim_msp430.h"
#include "sim_fixture.h"

namespace
{

// Unit path of the configuration file that config_ctrl_init and config_ctrl_load_local work on;
// the app test maps it to a host file through app.host.
const char kPath[] = "/media/flash/kt9.cnf";

// One expected default. is_string makes expected_file wrap the value in single quotes the way the
// saved file writes strings, so "luminance" becomes 'luminance' and an empty string becomes ''.
struct default_row {
    const char *key;
    const char *value;
    bool is_string;
};

// The 158 common defaults in registration order.
const default_row kCommon[] = {
    {"opt.input.sdi_on", "0", false},
    {"opt.input.sdi2_on", "0", false},
    {"opt.input.hdmi_on", "1", false},
    {"opt.input.composite_on", "0", false},
    {"opt.input.wireless_on", "0", false},
    {"opt.input.sdi_wireless_on", "0", false},
    {"opt.output.sdi_on", "0", false},
    {"opt.output.wireless_on", "0", false},
    {"opt.output.hdmi_on", "0", false},
    {"opt.scope.waveform.on", "0", false},
    {"opt.scope.waveform.style", "luminance", true},
    {"opt.scope.waveform.size", "full_width", true},
    {"opt.scope.waveform.location", "lower_right", true},
    {"opt.scope.waveform.opacity", "100", false},
    {"opt.scope.waveform.intensity", "50", false},
    {"opt.scope.waveform.resolution", "highest", true},
    {"opt.scope.waveform.scale", "0_100_ire", true},
    {"opt.scope.vectorscope.on", "0", false},
    {"opt.scope.vectorscope.size", "small", true},
    {"opt.scope.vectorscope.location", "lower_right", true},
    {"opt.scope.vectorscope.intensity", "50", false},
    {"opt.scope.vectorscope.zoom", "100", true},
    {"opt.scope.ycbcr_parade.on", "0", false},
    {"opt.scope.ycbcr_parade.size", "full_width", true},
    {"opt.scope.ycbcr_parade.intensity", "50", false},
    {"opt.scope.rgb_parade.on", "0", false},
    {"opt.scope.rgb_parade.size", "full_width", true},
    {"opt.scope.rgb_parade.opacity", "100", false},
    {"opt.scope.histogram.on", "0", false},
    {"opt.scope.histogram.size", "full_width", true},
    {"opt.scope.histogram.location", "lower_right", true},
    {"opt.focus_assist.on", "0", false},
    {"opt.focus_assist.color", "red", true},
    {"opt.focus_assist.threshold", "10", false},
    {"opt.focus_assist.color2", "red", true},
    {"opt.focus_assist.threshold2", "10", false},
    {"opt.focus_assist.background", "color", true},
    {"opt.peaking.on", "0", false},
    {"opt.peaking.scaling_factor", "8", false},
    {"opt.pixel_zoom.on", "0", false},
    {"opt.pixel_zoom.level", "1_1", true},
    {"opt.pixel_zoom.location", "center", true},
    {"opt.false_color.on", "0", false},
    {"opt.false_color.ire_guide", "on", true},
    {"opt.false_color.style", "arri", true},
    {"opt.zebra1.on", "0", false},
    {"opt.zebra1.lower_limit", "95", false},
    {"opt.zebra1.upper_limit", "100", false},
    {"opt.zebra2.on", "0", false},
    {"opt.zebra2.lower_limit", "0", false},
    {"opt.zebra2.upper_limit", "10", false},
    {"opt.anamorphic.on", "0", false},
    {"opt.anamorphic.selection", "2_0x", true},
    {"opt.dslrscale.on", "0", false},
    {"opt.dslrscale.camera", "canon_5d_mark_ii", true},
    {"opt.image_overlay.on", "0", false},
    {"opt.image_overlay.blink", "always_on", true},
    {"opt.image_overlay.opacity", "50", false},
    {"opt.image_overlay.last_path", "", true},
    {"opt.image_overlay.selection", "recent", true},
    {"opt.image_overlay.specified", "", true},
    {"opt.guide.aspect.on", "0", false},
    {"opt.guide.aspect.ratio", "2_35_1", true},
    {"opt.guide.aspect.style", "matte", true},
    {"opt.guide.aspect.color", "0x808080", true},
    {"opt.guide.aspect.opacity", "50", false},
    {"opt.guide.custom.on", "0", false},
    {"opt.guide.custom.x_margin", "10", false},
    {"opt.guide.custom.y_margin", "10", false},
    {"opt.guide.custom.style", "matte", true},
    {"opt.guide.custom.color", "0x808080", true},
    {"opt.guide.custom.opacity", "50", false},
    {"opt.guide.custom.ratio_display", "on", true},
    {"opt.guide.safe.on", "0", false},
    {"opt.guide.safe.setting", "90", true},
    {"opt.guide.safe.color", "0x808080", true},
    {"opt.guide.safe.opacity", "100", false},
    {"opt.guide.crosshair.on", "0", false},
    {"opt.guide.crosshair.setting", "small", true},
    {"opt.guide.crosshair.color", "0x808080", true},
    {"opt.guide.crosshair.opacity", "100", false},
    {"opt.guide.crosshatch.on", "0", false},
    {"opt.guide.crosshatch.style", "fine", true},
    {"opt.guide.crosshatch.color", "0x808080", true},
    {"opt.guide.crosshatch.opacity", "100", false},
    {"opt.guide.horizon.on", "0", false},
    {"opt.guide.horizon.location", "top", true},
    {"opt.guide.horizon.direction", "normal", true},
    {"opt.guide.horizon.dampening", "1", false},
    {"opt.image.brightness", "50", false},
    {"opt.image.contrast", "50", false},
    {"opt.image.hue", "50", false},
    {"opt.image.saturation", "50", false},
    {"opt.image.rgb_balance.red", "128", false},
    {"opt.image.rgb_balance.green", "128", false},
    {"opt.image.rgb_balance.blue", "128", false},
    {"opt.image.blue_only.on", "0", false},
    {"opt.image.monochrome.on", "0", false},
    {"opt.image.image_flip.on", "0", false},
    {"opt.image.image_flip.activation", "auto", true},
    {"opt.image.image_flip.selection", "both", true},
    {"opt.image.image_flip.menu", "off", true},
    {"opt.image_capture.hide_scopes", "1", false},
    {"opt.image_capture.location", "sdcard", true},
    {"opt.color_bars.on", "0", false},
    {"opt.battery_meter.on", "0", false},
    {"opt.sunhood_mode.on", "0", false},
    {"opt.help_tips.on", "1", false},
    {"opt.prox_sensor.on", "1", false},
    {"opt.prox_sensor.selection", "high", true},
    {"opt.smartkeys.timeout", "3", true},
    {"opt.smartkeys.detail", "simple", true},
    {"opt.tally.active_level", "default", true},
    {"opt.tally.indicators", "frame", true},
    {"opt.display_brightness", "50", false},
    {"opt.backlight", "100", false},
    {"opt.horizon_sensitivity", "0", false},
    {"opt.scope_bg", "enabled", true},
    {"opt.grayscale_gradient_on", "disabled", true},
    {"sk.1.id", "func_help_tips", true},
    {"sk.2.id", "menu_activefunc", true},
    {"sk.3.id", "func_image_brightness", true},
    {"sk.4.id", "func_image_contrast", true},
    {"sk.5.id", "func_waveform", true},
    {"sk.6.id", "func_vectorscope", true},
    {"sk.7.id", "func_focus_assist", true},
    {"sk.8.id", "func_zebra1", true},
    {"sk.9.id", "func_zebra2", true},
    {"sk.10.id", "func_luma_histogram", true},
    {"sk.11.id", "func_ycbcr_parade", true},
    {"sk.12.id", "func_pixel_zoom", true},
    {"sk.13.id", "func_image_capture", true},
    {"sk.14.id", "func_aspect", true},
    {"sk.15.id", "func_image_overlay", true},
    {"sk.16.id", "func_rgb_parade", true},
    {"sk.17.id", "", true},
    {"sk.18.id", "", true},
    {"sk.19.id", "", true},
    {"sk.20.id", "", true},
    {"sk.21.id", "", true},
    {"sk.22.id", "", true},
    {"sk.23.id", "", true},
    {"sk.24.id", "", true},
    {"look.link.on", "0", false},
    {"look.export_fmt", "davinci_resolve_33", true},
    {"look.save_location", "internal_created", true},
    {"look.screen.enabled", "1", false},
    {"look.screen.set", "0", false},
    {"look.screen.type", "", true},
    {"look.screen.unsaved", "0", false},
    {"look.screen.path", "", true},
    {"look.output.set", "0", false},
    {"look.output.type", "", true},
    {"look.output.path", "", true},
    {"opt.luts_info_display.on", "1", false},
    {"opt.luts_info_display.output", "1", false},
    {"opt.luts_info_display.screen", "1", false},
    {"opt.luts_output_safety.on", "1", false},
};

// Indexed directly by the hw_model value in expected_file, so the rows must stay in enum order
// UNKNOWN, SB, HB, OLED. A vector is used because each model adds a different number of keys, and
// UNKNOWN adds none.
const std::vector<default_row> kModelRows[] = {
    /* HW_MODEL_UNKNOWN */ {},
    /* HW_MODEL_SB */ {{"opt.colorspace.selection", "native", true}},
    /* HW_MODEL_HB */
    {{"opt.fan.on", "1", false}, {"opt.fan.level", "high", true}, {"opt.colorspace.selection", "native", true}},
    /* HW_MODEL_OLED */
    {{"opt.fan.on", "1", false}, {"opt.fan.level", "low", true}, {"opt.colorspace.selection", "rec_709", true}},
};

// Keys in the file follow the tree: a key joins the map of its first
// segments where that map first appeared, so later rows under "opt." are
// written with the other "opt." keys, before "sk.".
// A named child rather than a std::pair: clang with GCC 12's library
// refuses a pair holding the tree within the tree's own definition.
struct key_tree {
    // Declared here and defined after key_tree is complete, so that a node can hold a whole
    // key_tree by value.
    struct node;
    // Kept in first-insertion order; write walks them in that order, which reproduces the
    // registration order of the defaults table.
    std::vector<node> children;
    std::string value; // the leaf's value text

    // Finds the named child or appends an empty one. The returned reference points into children,
    // so it holds only until another child is added to this same node; add always moves on to the
    // returned tree before calling child again.
    key_tree &child(const std::string &name);

    // Each dot-separated segment but the last selects or creates an inner tree, and the last
    // segment becomes the leaf. For "opt.scope.waveform.on" it visits opt, scope and waveform and
    // sets the leaf "on". Adding a key a second time only replaces its value and keeps its first
    // position.
    void add(const std::string &key, const std::string &value_text)
    {
        key_tree *t = this;
        size_t start = 0, dot;
        // A key without dots skips the loop and becomes a leaf directly under this tree.
        while ((dot = key.find('.', start)) != std::string::npos) {
            t = &t->child(key.substr(start, dot - start));
            start = dot + 1;
        }
        t->child(key.substr(start)).value = value_text;
    }

    // Appends one "path: value" line per leaf, depth first, in insertion order.
    void write(std::string &out, const std::string &prefix) const;
};

struct key_tree::node {
    std::string name;
    key_tree tree;
};

// Linear search. With a few hundred keys this is cheap, and it keeps names unique per level
// because a repeat always finds the first match.
key_tree &key_tree::child(const std::string &name)
{
    for (node &n : children)
        if (n.name == name)
            return n.tree;
    // Appending, rather than inserting sorted, is what lets a later key such as
    // opt.luts_info_display.on land after the earlier opt.* keys instead of among them.
    children.push_back({name, key_tree{}});
    return children.back().tree;
}

// An empty prefix is the root, so top-level names are written without a leading dot.
void key_tree::write(std::string &out, const std::string &prefix) const
{
    for (const node &n : children) {
        // Rebuilds the full dotted key, e.g. "opt" + "." + "fan" gives "opt.fan" on the way down
        // to "opt.fan.level".
        std::string path = prefix.empty() ? n.name : prefix + "." + n.name;
        // A node counts as a leaf only when it has no children; a node that has children is
        // written only through them, and its own value text is not written.
        if (n.tree.children.empty())
            out += path + ": " + n.tree.value + "\n";
        else
            n.tree.write(out, path);
    }
}

// The file a fresh configuration of `model` is written as; `changed` gives
// other value texts for some keys.
std::string expected_file(hw_model model, const std::map<std::string, std::string> &changed = {})
{
    // Worked order for HB: its fan and colorspace keys are added after every common row. They join
    // the existing "opt" node, so they are written right after opt.luts_output_safety.on and
    // before all sk.* and look.* keys.
    key_tree tree;
    // A text from `changed` is used verbatim, so callers must quote strings themselves, as in
    // {"opt.fan.level", "'high'"}. Defaults get quotes only when is_string is set, so "50" stays
    // 50.
    auto add = [&](const default_row &r) {
        auto it = changed.find(r.key);
        tree.add(r.key, it != changed.end() ? it->second
                        : r.is_string       ? std::string("'") + r.value + "'"
                                            : std::string(r.value));
    };
    // Common rows first, then the model's rows. A key in `changed` that is in neither table is
    // ignored, because only table keys are looked up.
    for (const default_row &r : kCommon)
        add(r);
    for (const default_row &r : kModelRows[model])
        add(r);
    // Both header lines come before the tree. kt9-config-v3 is the tag the tests expect
    // config_ctrl_get_user_tag to report, while files tagged v1, v2 or v9 are treated as older or
    // unknown schemas.
    std::string out = "!config.format_version: v2\n!config.user_tag: kt9-config-v3\n";
    tree.write(out, "");
    return out;
}

// Each test runs on the simulator fixture, using its log_ capture and its
// write_unit_file/read_unit_file helpers on unit paths.
class config_def_test : public sim_test
{
protected:
    config_def_test() { log_level_enable(LOG_dbg); }
    // Uninitialising at teardown means a test that stops early on a failed ASSERT still leaves no
    // controller state for the next one.
    ~config_def_test() override { config_ctrl_uninit(); }

    // Resets the controller to the fresh defaults of `model`. The steps must go in this order: the
    // controller is bound to kPath, then the model's defaults are registered, then they are
    // applied.
    void start(hw_model model)
    {
        // Calling uninit first lets start run several times inside one test, as the per-model
        // loops do.
        config_ctrl_uninit();
        ASSERT_EQ(config_ctrl_init(kPath), 0);
        ASSERT_EQ(config_def_init_for_model(model), 0);
        ASSERT_EQ(config_ctrl_restore_defaults(0), 0);
    }

    // Loads `file` over the defaults of `model` and gives the file the
    // result is saved as.
    std::string migrate(hw_model model, const std::string &file)
    {
        start(model);
        write_unit_file(kPath, file);
        EXPECT_EQ(config_ctrl_load_local(), 0);
        EXPECT_EQ(config_ctrl_save("/media/flash/out.cnf"), 0);
        return read_unit_file("/media/flash/out.cnf");
    }
};

// Each model's freshly restored defaults must save byte for byte as expected_file builds them,
// header and key order included.
TEST_F(config_def_test, FreshFileIsExactForEachModel)
{
    for (hw_model model : {HW_MODEL_UNKNOWN, HW_MODEL_SB, HW_MODEL_HB, HW_MODEL_OLED}) {
        SCOPED_TRACE(model);
        start(model);
        ASSERT_EQ(config_ctrl_save(kPath), 0);
        EXPECT_EQ(read_unit_file(kPath), expected_file(model));
    }
}

// Instead of being passed a model, config_def_init takes it from the panel that the simulated chip
// reports.
TEST_F(config_def_test, InitTakesTheModelOfThePanel)
{
    // Panel status byte and the model it must select; 0x00 must give the model-less defaults.
    struct {
        uint8_t recstatus;
        hw_model model;
    } panels[] = {{0x20, HW_MODEL_SB}, {0x40, HW_MODEL_HB}, {0x80, HW_MODEL_OLED}, {0x00, HW_MODEL_UNKNOWN}};
    auto chip = sim_msp430_get(sim());
    ASSERT_TRUE(chip);
    for (auto &p : panels) {
        SCOPED_TRACE(p.model);
        // The panel is set before msp430_init so that the driver reads the new value during init.
        chip->set_panel(p.recstatus);
        ASSERT_EQ(msp430_init(), 0);
        ASSERT_EQ(config_ctrl_init(kPath), 0);
        ASSERT_EQ(config_def_init(), 0);
        // Its result is not checked here; the comparison of the saved file covers it.
        config_ctrl_restore_defaults(0);
        ASSERT_EQ(config_ctrl_save(kPath), 0);
        EXPECT_EQ(read_unit_file(kPath), expected_file(p.model));
        EXPECT_EQ(config_ctrl_get_user_tag(), "kt9-config-v3");
        // Torn down in the reverse order of setup on each pass, so the next panel starts from an
        // uninitialised controller and driver.
        config_ctrl_uninit();
        msp430_uninit();
    }
}

// In the kt9-config-v1 schema a single opt.fan_level becomes opt.fan.on plus opt.fan.level. "off"
// turns the fan off and leaves the level at the model default ('high' on HB); any other level
// turns it on and is kept.
TEST_F(config_def_test, FirstSchemaFanLevel)
{
    struct {
        hw_model model;
        const char *fan_level;
        const char *fan_on;
        const char *level;
    } cases[] = {
        {HW_MODEL_HB, "off", "0", "'high'"},
        {HW_MODEL_HB, "low", "1", "'low'"},
        {HW_MODEL_OLED, "high", "1", "'high'"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.fan_level);
        // The backlight line checks that keys the migration does not touch are still applied: 70
        // replaces the default 100.
        std::string out = migrate(c.model, std::string("!config.format_version: v2\n!config.user_tag: kt9-config-v1\n"
                                                       "opt.fan_level: '") +
                                               c.fan_level + "'\nopt.backlight: 70\n");
        // The old opt.fan_level key is absent from the expected file, so the migration removes it
        // after moving its value.
        EXPECT_EQ(out, expected_file(c.model,
                                     {{"opt.fan.on", c.fan_on}, {"opt.fan.level", c.level}, {"opt.backlight", "70"}}));
        EXPECT_TRUE(log_.has("config-ctrl: user tag mismatch handled\n"));
    }
    // Without the model's fan keys the old level has nowhere to go.
    std::string out = migrate(HW_MODEL_UNKNOWN, "!config.format_version: v2\n!config.user_tag: kt9-config-v1\n"
                                                "opt.fan_level: 'off'\n");
    EXPECT_EQ(out, expected_file(HW_MODEL_UNKNOWN));
}

// Under kt9-config-v2, the LUT selections under loadlut.primary and loadlut.output become look
// paths for look.screen and look.output.
TEST_F(config_def_test, SecondSchemaLutSelectionsBecomeLooks)
{
    const std::string head = "!config.format_version: v2\n!config.user_tag: kt9-config-v2\n";
    // Worked mapping: primary local_stored with lut_uid 'stored:Day/Warm.cube' becomes
    // 'internal_copied/Day/Warm.cube', and output external with 'luts/Night.cube' becomes
    // 'sdcard/luts/Night.cube'. Each look gets set 1 and type 'lut'.
    const std::string loadlut = "loadlut.primary.collection_type: 'local_stored'\n"
                                "loadlut.primary.collection_uid: 'stored'\n"
                                "loadlut.primary.collection_name: 'Stored'\n"
                                "loadlut.primary.lut_uid: 'stored:Day/Warm.cube'\n"
                                "loadlut.primary.lut_name: 'Warm'\n"
                                "loadlut.output.collection_type: 'external'\n"
                                "loadlut.output.collection_uid: 'sd'\n"
                                "loadlut.output.collection_name: 'SD Card'\n"
                                "loadlut.output.lut_uid: 'luts/Night.cube'\n"
                                "loadlut.output.lut_name: 'Night'\n";
    // The input's look.screen.unsaved 1 comes out as 0 once a selection is converted.
    EXPECT_EQ(migrate(HW_MODEL_SB, head + loadlut + "look.screen.unsaved: 1\n"),
              expected_file(HW_MODEL_SB, {{"look.screen.set", "1"},
                                          {"look.screen.unsaved", "0"},
                                          {"look.screen.type", "'lut'"},
                                          {"look.screen.path", "'internal_copied/Day/Warm.cube'"},
                                          {"look.output.set", "1"},
                                          {"look.output.type", "'lut'"},
                                          {"look.output.path", "'sdcard/luts/Night.cube'"}}));

    // An incomplete or unknown selection leaves the looks alone; the old
    // keys go all the same.
    EXPECT_EQ(migrate(HW_MODEL_SB, head + "loadlut.primary.collection_type: 'local'\n"
                                          "loadlut.primary.collection_uid: 'factory'\n"
                                          "loadlut.primary.lut_uid: 'x.lut'\n"
                                          "loadlut.output.collection_type: 'external'\n"
                                          "loadlut.output.lut_uid: 'a.cube'\n"),
              expected_file(HW_MODEL_SB));
    EXPECT_TRUE(log_.has("lookstore-ctrl: couldn't convert lut details to look path\n"));
}

// An unrecognised tag still loads the values it knows, such as backlight 10. The unregistered
// loadlut key is kept and saved after all registered keys, outside the tree order.
TEST_F(config_def_test, UnknownSchemaIsAppliedButNotMigrated)
{
    std::string out = migrate(HW_MODEL_UNKNOWN, "!config.format_version: v2\n!config.user_tag: kt9-config-v9\n"
                                                "opt.backlight: 10\nloadlut.primary.lut_uid: 'x'\n");
    EXPECT_EQ(out, expected_file(HW_MODEL_UNKNOWN, {{"opt.backlight", "10"}}) + "loadlut.primary.lut_uid: 'x'\n");
    EXPECT_TRUE(log_.has("config-ctrl: user tag mismatch not handled\n"));
}

// A file without the "!config" header and with double-quoted values is read as the old flat
// format, in which each old key maps to a current dotted key.
TEST_F(config_def_test, OldFormatFileSetsEveryMappedKey)
{
    // The file names only the backlight: every other mapped key takes its
    // old-format default, which differs from the current one for these.
    const std::map<std::string, std::string> old_defaults = {
        {"opt.backlight", "40"},
        {"opt.scope.waveform.size", "'small'"},
        {"opt.scope.waveform.resolution", "'low'"},
        {"opt.peaking.scaling_factor", "1"},
    };
    // Only backlight "40" comes from the file; the other three keys in old_defaults differ only
    // because the old format's defaults differ.
    EXPECT_EQ(migrate(HW_MODEL_UNKNOWN, "backlight: \"40\"\n"), expected_file(HW_MODEL_UNKNOWN, old_defaults));

    // Counts every captured log line containing " --> ", which is one per moved item in the
    // config-v1-v2 format. Any other log line with that text would change the count.
    int moved = 0;
    for (const std::string &l : log_.lines())
        moved += l.find(" --> ") != std::string::npos;
    EXPECT_EQ(moved, 124) << "129 mapped items less the five guide colours, whose old 'white' is no colour here";
    // Smart keys map as eight per page: smartkey_pP_K_link goes to sk.(8*(P-1)+K).id, so p3_8 is
    // sk.24, p2_1 is sk.9 and p2_8 is sk.16.
    for (const char *expected : {
             "config-v1-v2: input_sdi_wireless_on --> opt.input.sdi_wireless_on: 0\n",
             "config-v1-v2: scope_luma_histogram_location --> opt.scope.histogram.location: 'lower_right'\n",
             "config-v1-v2: focus_assist_threshold_2 --> opt.focus_assist.threshold2: 10\n",
             "config-v1-v2: guide_horizon_dampening_level --> opt.guide.horizon.dampening: 1\n",
             "config-v1-v2: image_image_flip_menu --> opt.image.image_flip.menu: 'off'\n",
             "config-v1-v2: grayscale_gradient_on --> opt.grayscale_gradient_on: 'disabled'\n",
             "config-v1-v2: smartkey_p3_8_link --> sk.24.id: ''\n",
         }) {
        EXPECT_TRUE(log_.has(expected)) << expected;
    }
}

TEST_F(config_def_test, OldFormatFileWithModelKeysLinksAndColours)
{
    // Colour names become hex: "green" gives 0x00b200, "GRAY" gives 0x808080 whatever its case,
    // "Black" gives 0x000000, and a hex value stays. The aspect colour's "white" is not a guide
    // colour, so it keeps its default and is missing here.
    std::map<std::string, std::string> changed = {
        {"opt.backlight", "55"},
        {"opt.output.hdmi_on", "1"},
        {"opt.output.sdi_on", "0"},
        {"opt.scope.waveform.size", "'full_width'"},
        {"opt.scope.waveform.resolution", "'low'"},
        {"opt.peaking.scaling_factor", "1"},
        {"opt.guide.safe.color", "'0xff0000'"},
        {"opt.guide.custom.color", "'0x00b200'"},
        {"opt.guide.crosshair.color", "'0x808080'"},
        {"opt.guide.crosshatch.color", "'0x000000'"},
        {"opt.fan.level", "'high'"},
        {"opt.colorspace.selection", "'rec_709'"},
        {"sk.1.id", "'menu_main'"},
        {"sk.9.id", "'func_zebra1'"},
        {"sk.16.id", "''"},
    };
    // The '#' line is skipped and loadlut_lut leaves no key behind. For HB,
    // opt.colorspace.selection ends as 'rec_709', though the file never names it.
    // scope_waveform_size "full_width" overrides the old default 'small'.
    EXPECT_EQ(migrate(HW_MODEL_HB, "# written by earlier firmware\n"
                                   "backlight: \"55\"\n"
                                   "output_hdmi_on: \"1\"\n"
                                   "output_sdi_on: \"0\"\n"
                                   "scope_waveform_size: \"full_width\"\n"
                                   "guide_safe_color: \"0xff0000\"\n"
                                   "guide_custom_color: \"green\"\n"
                                   "guide_crosshair_color: \"GRAY\"\n"
                                   "guide_crosshatch_color: \"Black\"\n"
                                   "guide_aspect_color: \"white\"\n"
                                   "fan_level: \"high\"\n"
                                   "smartkey_p1_1_link: \"menu_main\"\n"
                                   "smartkey_p2_1_link: \"func_zebra1\"\n"
                                   "smartkey_p2_8_link: \"\"\n"
                                   "loadlut_lut: \"old.lut\"\n"),
              expected_file(HW_MODEL_HB, changed));
}

// A profile goes over the unit's own settings, so a colour the old file
// leaves out, or names as no guide colour, must still end as the default.
TEST_F(config_def_test, OldFormatProfileSetsTheGuideColoursItLeavesOut)
{
    // The three colours are set to red first so that a reset to 0x808080 can be told apart from
    // values that were simply never changed.
    start(HW_MODEL_SB);
    for (const char *key : {"opt.guide.safe.color", "opt.guide.aspect.color", "opt.guide.crosshatch.color"})
        ASSERT_EQ(config_ctrl_set_str(key, "0xff0000"), 0);
    // The profile names one colour, as the non-colour "white", and does not mention the others.
    write_unit_file("/media/sdcard/kt9.cnf", "guide_safe_on: \"1\"\nguide_aspect_color: \"white\"\n");
    // config_ctrl_load on the SD card path, unlike config_ctrl_load_local, lays the file over the
    // current settings rather than over fresh defaults.
    ASSERT_EQ(config_ctrl_load("/media/sdcard/kt9.cnf"), 0);
    EXPECT_EQ(config_ctrl_get_int("opt.guide.safe.on"), 1);
    for (const char *key : {"opt.guide.safe.color", "opt.guide.aspect.color", "opt.guide.crosshatch.color"}) {
        EXPECT_EQ(config_ctrl_get_string(key), "0x808080") << key;
    }
    EXPECT_TRUE(log_.has("config-v1-v2: guide_aspect_color: 'white' is no guide colour, "
                         "opt.guide.aspect.color takes its default\n"));
}

// In the old format "off" means fan.on 0 with the model's default level (HB high, OLED low). A
// real level such as "medium" sets fan.on 1 and is kept as given.
TEST_F(config_def_test, OldFormatFanOffKeepsTheFanOff)
{
    struct {
        hw_model model;
        const char *fan_level;
        int fan_on;
        const char *level;
    } cases[] = {
        {HW_MODEL_HB, "off", 0, "high"},
        {HW_MODEL_OLED, "off", 0, "low"},
        {HW_MODEL_HB, "medium", 1, "medium"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.fan_level);
        // The saved text is ignored here. The controller is still initialised after migrate, so
        // its live values can be read directly.
        migrate(c.model, std::string("fan_level: \"") + c.fan_level + "\"\n");
        EXPECT_EQ(config_ctrl_get_int("opt.fan.on"), c.fan_on);
        EXPECT_EQ(config_ctrl_get_string("opt.fan.level"), c.level);
    }
}

// kt9_app on the simulator, from start to exit through the event pipe.
process_result run_app(app_session &app)
{
    // EXPECT rather than ASSERT, because a function returning a value cannot use ASSERT; stop
    // still runs after a failed start, and the caller checks its status.
    EXPECT_TRUE(app.start()) << app.log();
    return app.stop();
}

// The file without the smart keys' own values, which the smart-key menu
// adds at the first start.
std::string without_key_values(const std::string &text)
{
    // A line starting with "sk." and containing ".details." is dropped, so
    // "sk.5.details.waveform_style: ..." goes and "sk.5.id: ..." stays. Every kept line ends with
    // "\n", even a last line that had none.
    std::stringstream in(text);
    std::string out, line;
    while (std::getline(in, line))
        if (!(line.rfind("sk.", 0) == 0 && line.find(".details.") != std::string::npos))
            out += line + "\n";
    return out;
}

TEST(config_app_test, ProgramKeepsItsConfigurationFile)
{
    // One session is reused for all three starts, so the host file carries over from one run to
    // the next.
    app_session app;
    const std::string file = app.host(kPath);
    // Reads the whole host file again on every call, so each check sees what the latest run wrote.
    auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };

    // A monitor with the HB panel.
    app.write_unit_file("/.sim/msp430.conf", "panel hb\n");
    process_result first = run_app(app);
    ASSERT_EQ(first.status, 0) << first.err;
    // With the detail lines removed, the first run's file must equal the HB defaults exactly.
    EXPECT_EQ(without_key_values(read()), expected_file(HW_MODEL_HB)) << "written at the first start";
    // The detail line must come right after the key's id line, not merely appear somewhere in the
    // file.
    EXPECT_NE(read().find("sk.5.id: 'func_waveform'\nsk.5.details.waveform_style: 'luminance'\n"), std::string::npos)
        << "the waveform key keeps its own values";

    // A file of the previous schema with a changed value is migrated and
    // written with the current tag.
    std::ofstream(file, std::ios::binary) << "!config.format_version: v2\n!config.user_tag: kt9-config-v2\n"
                                             "opt.backlight: 40\n"
                                             "loadlut.primary.collection_type: 'external'\n"
                                             "loadlut.primary.collection_uid: 'sd'\n"
                                             "loadlut.primary.lut_uid: 'luts/a.cube'\n";
    // The v2 file was written over the host file just before this run; only a primary selection is
    // present, so only look.screen changes.
    process_result second = run_app(app);
    ASSERT_EQ(second.status, 0) << second.err;
    // The external collection with 'luts/a.cube' becomes 'sdcard/luts/a.cube', by the same mapping
    // as in the v2 migration test.
    const std::string migrated = expected_file(HW_MODEL_HB, {{"opt.backlight", "40"},
                                                             {"look.screen.set", "1"},
                                                             {"look.screen.unsaved", "0"},
                                                             {"look.screen.type", "'lut'"},
                                                             {"look.screen.path", "'sdcard/luts/a.cube'"}});
    EXPECT_EQ(without_key_values(read()), migrated);

    // A third run on an already current file must change nothing, which shows that migration does
    // not run twice.
    process_result third = run_app(app);
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(without_key_values(read()), migrated) << "the changed value survives another start";
    // The program's standard output must report that the configuration subsystem was started.
    EXPECT_NE(third.out.find("subsystem init: configuration...\n"), std::string::npos);
}

} // namespace
