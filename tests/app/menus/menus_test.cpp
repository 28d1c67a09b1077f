// The menus' tables: which rows of the main-menu tree exist on which model
// and in development mode, which select options a model offers, the
// property rows, and the predicates the tables point to, read against the
// real catalogue.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "app/catalog/comp_catalog.h"
#include "app/features/compctrl.h"
#include "app/menus/menus.h"
#include "features_fixture.h"

namespace
{

// Searches the entries depth first and returns the first tree-provided source whose uid matches,
// or nullptr. Groups are searched before the entries after them, so a uid that occurs in an
// earlier group hides a later top-level one with the same uid.
const tree_source_def_t *tree_source(const char *uid, const main_menu_entry_t *entries, int count)
{
    for (int i = 0; i < count; ++i) {
        const main_menu_entry_t &e = entries[i];
        if (e.kind == MAIN_MENU_ENTRY_GROUP) {
            auto *group = static_cast<const main_menu_group_t *>(e.entry);
            // A match inside a group is returned at once. A miss there lets the loop go on with
            // the group's later siblings.
            if (auto *found = tree_source(uid, group->entries, group->count))
                return found;
        } else if (e.kind == MAIN_MENU_ENTRY_SOURCE) {
            auto *source = static_cast<const main_menu_source_def_t *>(e.entry);
            auto *def = static_cast<const tree_source_def_t *>(source->data);
            // The provider check comes first and && stops short, so def->uid is read only for
            // sources whose provider is "tree".
            if (std::strcmp(source->provider_uid, "tree") == 0 && std::strcmp(def->uid, uid) == 0)
                return def;
        }
    }
    // No entry at any depth matched, including an empty list with count 0.
    return nullptr;
}

// The names of the rows of a top-level section that exist.
std::set<std::string> offered(const char *uid, hw_model model, int dev)
{
    // The top-level "settings" is the last entry; the Look group has one too.
    const tree_source_def_t *def = std::strcmp(uid, "settings") == 0
                                       ? tree_source(uid, &main_menu_tree[main_menu_tree_count - 1], 1)
                                       : tree_source(uid, main_menu_tree, main_menu_tree_count);
    // A set, so two rows giving the same name count once and count() in the tests returns only 0
    // or 1.
    std::set<std::string> names;
    // When the section is not found, def is null, so the condition fails before the first pass and
    // the set stays empty. Every row of that section then reads as absent.
    for (int i = def ? 0 : -1; def && i < def->count; ++i) {
        const tree_row_t *row = &def->rows[i];
        // Rows that tree_row_offered rejects for this model and development flag are left out of
        // the names.
        if (!tree_row_offered(row, model, dev))
            continue;
        // A row's name is its component's name, else its container's label, else its menu point.
        // This is why the cases below mix keys like "input_sdi" with labels like "Firmware" and
        // "SD Card LUTs".
        if (auto *c = tree_row_component(row))
            names.insert(c->name);
        else if (auto *k = tree_row_container(row))
            names.insert(k->label);
        else
            names.insert(tree_row_menu_point(row));
    }
    return names;
}

TEST(menus_tables, TheTreeHasTheSevenSectionsInOrder)
{
    // ASSERT ends the test on a wrong count, so the loop below never indexes past the tree.
    ASSERT_EQ(main_menu_tree_count, 7);
    const char *expected[] = {"input", "scopes", "tools", "look", "guides", "color", "settings"};
    for (int i = 0; i < 7; ++i) {
        const main_menu_entry_t &e = main_menu_tree[i];
        // A group holds its uid directly. Any other entry is read as a source, whose uid is two
        // casts away in its tree_source_def_t data.
        const char *uid =
            e.kind == MAIN_MENU_ENTRY_GROUP
                ? static_cast<const main_menu_group_t *>(e.entry)->uid
                : static_cast<const tree_source_def_t *>(static_cast<const main_menu_source_def_t *>(e.entry)->data)
                      ->uid;
        // Streaming the index tells which of the seven positions differs.
        EXPECT_STREQ(uid, expected[i]) << i;
    }
}

TEST(menus_tables, RowsExistByModelAndDevelopmentMode)
{
    // Each case names a row by the key offered() returns and gives the five expected presences.
    // For example, input_sdi2 (true, false, true, true, true) is missing only on SB.
    struct row_case {
        const char *section;
        const char *name;
        // present on UNKNOWN, SB, HB, OLED without development mode, then
        // with it on OLED
        bool unknown, sb, hb, oled, oled_dev;
    };
    // Only development mode adds rows on OLED here: input_sdi_wireless, Development and SD Card
    // LUTs are present in the last column alone.
    const row_case cases[] = {
        {"input", "input_sdi", true, true, true, true, true},
        {"input", "input_sdi2", true, false, true, true, true},
        {"input", "input_sdi_wireless", false, false, false, false, true},
        {"input", "output_wireless", true, true, true, true, true},
        {"settings", "activefunc", true, true, true, true, true},
        {"settings", "sunhood_mode", true, false, false, true, true},
        {"settings", "display_brightness", true, false, false, true, true},
        {"settings", "backlight", true, true, true, false, false},
        {"settings", "fan", true, false, true, true, true},
        {"settings", "prox_sensor", true, true, true, true, true},
        {"settings", "Firmware", true, true, true, true, true},
        {"settings", "Development", false, false, false, false, true},
        {"color", "SD Card LUTs", false, false, false, false, true},
        {"color", "monochrome", true, true, true, true, true},
    };
    for (const row_case &c : cases) {
        // count() yields 0 or 1 and is compared with the bool, so a row expected absent must give
        // an empty count.
        EXPECT_EQ(offered(c.section, HW_MODEL_UNKNOWN, 0).count(c.name), c.unknown) << c.name;
        EXPECT_EQ(offered(c.section, HW_MODEL_SB, 0).count(c.name), c.sb) << c.name;
        EXPECT_EQ(offered(c.section, HW_MODEL_HB, 0).count(c.name), c.hb) << c.name;
        EXPECT_EQ(offered(c.section, HW_MODEL_OLED, 0).count(c.name), c.oled) << c.name;
        EXPECT_EQ(offered(c.section, HW_MODEL_OLED, 1).count(c.name), c.oled_dev) << c.name;
    }
    // On an unknown model in development mode every row exists.
    EXPECT_EQ(offered("input", HW_MODEL_UNKNOWN, 1).size(), 9u);
    // These totals cover every row of the section, so adding or removing any row changes them even
    // when no case above names it.
    EXPECT_EQ(offered("settings", HW_MODEL_UNKNOWN, 1).size(), 12u);
}

TEST(menus_tables, SelectOptionsByModelAndDevelopmentMode)
{
    // Option flags: bit 0 development only, bit 1 OLED, bit 2 SB, bit 3 HB.
    struct option_case {
        // Five expectations: unknown, SB, HB and OLED without development mode, then unknown with
        // it.
        int flags;
        bool unknown, sb, hb, oled, unknown_dev;
    };
    // For example, flags 4 | 8 are offered on SB and HB but not on OLED, while flags 1 | 2 are
    // offered on no model without development mode. An unknown model offers every option unless
    // bit 0 hides it.
    const option_case cases[] = {
        {0, true, true, true, true, true},         {1, false, false, false, false, true},
        {2, true, false, false, true, true},       {4, true, true, false, false, true},
        {8, true, false, true, false, true},       {4 | 8, true, true, true, false, true},
        {1 | 2, false, false, false, false, true},
    };
    for (const option_case &c : cases) {
        // Key and label are placeholders; only the flags are read by comp_select_option_offered in
        // these cases.
        const comp_select_option_t option = {"k", "K", c.flags};
        // The predicate returns an int; != 0 turns it into the bool the table holds.
        EXPECT_EQ(comp_select_option_offered(&option, HW_MODEL_UNKNOWN, 0) != 0, c.unknown) << c.flags;
        EXPECT_EQ(comp_select_option_offered(&option, HW_MODEL_SB, 0) != 0, c.sb) << c.flags;
        EXPECT_EQ(comp_select_option_offered(&option, HW_MODEL_HB, 0) != 0, c.hb) << c.flags;
        EXPECT_EQ(comp_select_option_offered(&option, HW_MODEL_OLED, 0) != 0, c.oled) << c.flags;
        EXPECT_EQ(comp_select_option_offered(&option, HW_MODEL_UNKNOWN, 1) != 0, c.unknown_dev) << c.flags;
    }
}

TEST(menus_tables, EveryShownRangeHasAPropertyRow)
{
    // The edit menus refuse a range property without a row: every range of
    // the catalogue's functions in the tree must have one.
    for (int i = 0; i < compctrl_catalog.func_count; ++i) {
        const comp_func_t *f = compctrl_catalog.funcs[i];
        for (int j = 0; j < f->item_count; ++j)
            if (f->items[j].kind == COMP_ITEM_PROP && f->items[j].prop->type == COMP_PROP_RANGE) {
                bool found = false;
                // A linear search over all property rows by name; |= keeps found true once any row
                // matches.
                for (int k = 0; k < menus_config.prop_count; ++k)
                    found |= std::strcmp(menus_config.props[k].name, f->items[j].prop->name) == 0;
                // Streaming the property's name tells which range lacks a row.
                EXPECT_TRUE(found) << f->items[j].prop->name;
            }
    }
}

TEST(menus_tables, PropertyRowsGiveStepPercentHookAndWatchedProperty)
{
    struct row {
        const char *name;
        int step;
        int percent;
        bool set_hook; // one that always lets the value be set
        // Compared by function-pointer identity, so each row must point at the same predicate, not
        // one that merely behaves alike.
        int (*shown_if)(const menu_config_prop_t *);
        const char *watch;
    };
    const row rows[] = {
        {"input_selection", 0, 0, true, nullptr, nullptr},
        {"focus_assist_threshold", 1, 0, false, nullptr, nullptr},
        {"focus_assist_threshold_2", 1, 0, false, nullptr, nullptr},
        {"peaking_scaling_factor", 1, 0, false, nullptr, nullptr},
        {"waveform_intensity", 10, 1, false, waveform_full_screen_shown, "waveform_size"},
        {"waveform_opacity", 25, 1, false, waveform_opacity_shown, "waveform_size"},
        {"rgb_parade_opacity", 25, 1, false, nullptr, nullptr},
        {"vectorscope_intensity", 10, 1, false, nullptr, nullptr},
        {"ycbcr_parade_intensity", 10, 1, false, nullptr, nullptr},
        {"zebra1_lower_limit", 1, 0, false, nullptr, nullptr},
        {"zebra1_upper_limit", 1, 0, false, nullptr, nullptr},
        {"zebra2_lower_limit", 1, 0, false, nullptr, nullptr},
        {"zebra2_upper_limit", 1, 0, false, nullptr, nullptr},
        {"aspect_opacity", 25, 1, false, nullptr, nullptr},
        {"custom_guide_opacity", 25, 1, false, nullptr, nullptr},
        {"custom_guide_x_margin", 1, 0, false, nullptr, nullptr},
        {"custom_guide_y_margin", 1, 0, false, nullptr, nullptr},
        {"safe_opacity", 25, 1, false, nullptr, nullptr},
        {"crosshair_opacity", 25, 1, false, nullptr, nullptr},
        {"crosshatch_opacity", 25, 1, false, nullptr, nullptr},
        {"horizon_indicator_dampening", 1, 0, false, nullptr, nullptr},
        {"image_brightness", 1, 0, false, nullptr, nullptr},
        {"image_contrast", 1, 0, false, nullptr, nullptr},
        {"image_hue", 1, 0, false, nullptr, nullptr},
        {"image_saturation", 1, 0, false, nullptr, nullptr},
        {"image_color_balance_red", 1, 0, false, nullptr, nullptr},
        {"image_color_balance_green", 1, 0, false, nullptr, nullptr},
        {"image_color_balance_blue", 1, 0, false, nullptr, nullptr},
        {"image_overlay_opacity", 25, 1, false, nullptr, nullptr},
        {"display_brightness", 1, 0, false, nullptr, nullptr},
        {"backlight", 1, 0, false, nullptr, nullptr},
        {"horizon_sensitivity", 1, 0, false, nullptr, nullptr},
        {"audio_volume", 10, 1, false, nullptr, nullptr},
        {"waveform_resolution", 0, 0, false, waveform_full_screen_shown, "waveform_size"},
        {"waveform_scale", 0, 0, false, waveform_full_screen_shown, "waveform_size"},
        {"waveform_location", 0, 0, false, waveform_location_shown, "waveform_size"},
        {"vectorscope_location", 0, 0, false, vectorscope_location_shown, "vectorscope_size"},
        {"luma_histogram_location", 0, 0, false, histogram_location_shown, "luma_histogram_size"},
        {"image_overlay_specified_location", 0, 0, false, overlay_location_shown, "image_overlay_selection"},
    };
    // Rows are compared by index, so the table must list them in menus_config's order. The ASSERT
    // keeps rows[i] within the table.
    ASSERT_EQ(menus_config.prop_count, int(std::size(rows)));
    for (int i = 0; i < menus_config.prop_count; ++i) {
        const menu_config_prop_t &got = menus_config.props[i];
        const row &want = rows[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(got.name, want.name);
        EXPECT_EQ(got.scroll_step, want.step);
        // Only whether percent is set is checked, not its value.
        EXPECT_EQ(got.percent != 0, want.percent != 0);
        // A zero-initialised value is handed to the set hook; the hook must still return 1 for it.
        const comp_prop_val_t value{};
        EXPECT_EQ(got.set != nullptr, want.set_hook);
        if (got.set) {
            EXPECT_EQ(got.set(&value), 1);
        }
        EXPECT_EQ(got.shown_if, want.shown_if);
        // A row without a watched property must have a null shown_watch, not merely an empty one.
        if (want.watch) {
            EXPECT_STREQ(got.shown_watch, want.watch);
        } else {
            EXPECT_EQ(got.shown_watch, nullptr);
        }
    }
}

// Runs the predicates against a live configuration and controller whose handlers are replaced by a
// recorder.
class menus_predicates : public features_test
{
protected:
    void SetUp() override
    {
        // The configuration is started for OLED before the controller, which is then built on the
        // recorder's handler table.
        start_config(HW_MODEL_OLED);
        start_controller(recorder.table());
    }
    handler_recorder recorder;
};

TEST_F(menus_predicates, OutputsFollowTheInput)
{
    // The recorder stands in for the handlers, so each case sets every
    // input itself.
    struct input_case {
        const char *input;
        int sdi, others;
    };
    // For example, input_sdi2 leaves the SDI output off but needs no composite, and
    // input_composite gives 0 for both.
    const input_case cases[] = {
        {"input_sdi", 1, 1}, {"input_composite", 0, 0}, {"input_sdi2", 0, 1}, {"input_hdmi", 1, 1}};
    for (const input_case &c : cases) {
        // Each case turns on exactly its own input and turns off the other three, so no earlier
        // case's input stays on.
        for (const char *input : {"input_sdi", "input_sdi2", "input_hdmi", "input_composite"})
            ASSERT_EQ(switch_func(input, std::strcmp(input, c.input) == 0), 0) << input;
        // The predicates are given a null row, so their results come from the current settings
        // alone.
        EXPECT_EQ(output_sdi_enabled(nullptr), c.sdi) << c.input;
        EXPECT_EQ(output_needs_no_composite(nullptr), c.others) << c.input;
    }
}

TEST_F(menus_predicates, WaveformRowsFollowItsSize)
{
    struct size_case {
        const char *size;
        int full_screen, opacity, location;
    };
    // Full screen shows only the rows that take waveform_full_screen_shown. Small shows opacity
    // and location. Full width shows opacity only.
    const size_case cases[] = {{"full_screen", 1, 0, 0}, {"small", 0, 1, 1}, {"full_width", 0, 1, 0}};
    for (const size_case &c : cases) {
        ASSERT_EQ(set("waveform", "waveform_size", c.size), 0) << c.size;
        EXPECT_EQ(waveform_full_screen_shown(nullptr), c.full_screen) << c.size;
        EXPECT_EQ(waveform_opacity_shown(nullptr), c.opacity) << c.size;
        EXPECT_EQ(waveform_location_shown(nullptr), c.location) << c.size;
    }
    // The histogram's location row shows at small size but not at full width.
    ASSERT_EQ(set("luma_histogram", "luma_histogram_size", "full_width"), 0);
    EXPECT_EQ(histogram_location_shown(nullptr), 0);
    ASSERT_EQ(set("luma_histogram", "luma_histogram_size", "small"), 0);
    EXPECT_EQ(histogram_location_shown(nullptr), 1);
}

TEST_F(menus_predicates, CustomGuideRatioFromItsMargins)
{
    ASSERT_EQ(set("custom_guide", "custom_guide_x_margin", 1), 0);
    ASSERT_EQ(set("custom_guide", "custom_guide_y_margin", 1), 0);
    // The expected text is exact, so any change in rounding or format of the ratio breaks this
    // check.
    EXPECT_STREQ(custom_guide_ratio_text(), "1.78:1");
}

} // namespace
