// Smart-key settings against the product's catalogue and defaults: a
// function key's own values (created on first read, kept when negative,
// compared, stored, applied), look keys in the current and the older LUT
// form, the refusals of unsafe details, and link equality.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/bindings/sk_look.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "features_fixture.h"

namespace
{

// Starts the configuration and the controller with the recorder's handlers, then clears the
// recorded calls so that each test sees only its own.
class sk_look_test : public features_test
{
protected:
    void SetUp() override
    {
        start_config();
        start_controller(rec_.table());
        compctrl_init_components();
        rec_.calls.clear();
    }
    // Gives "(none)" for a missing key so that absence can be compared like a value.
    static std::string str(const std::string &key) { return config_ctrl_get_string(key.c_str()).value_or("(none)"); }
    static int num(const std::string &key)
    {
        int v = 0;
        // A missing integer reads as -1000, a value no test expects.
        return config_ctrl_find_int(key.c_str(), &v) == 0 ? v : -1000;
    }
    // Splits the parent at its last dot: for "sk.5.details" it adds map "details" under "sk.5",
    // then a string member named name, then sets its value.
    static void put(const std::string &parent, const char *name, const char *value)
    {
        config_ctrl_add_map(parent.substr(0, parent.rfind('.')).c_str(), parent.substr(parent.rfind('.') + 1).c_str());
        config_ctrl_add_str(parent.c_str(), name);
        config_ctrl_set_str((parent + "." + name).c_str(), value);
    }
    handler_recorder rec_;
};

TEST_F(sk_look_test, missing_values_are_taken_from_the_current_ones_and_stored_ones_survive)
{
    const comp_func_t *wf = func("waveform");
    set("waveform", "waveform_intensity", 80);
    comp_prop_val_t v{};
    // The key index is zero-based and the configuration is one-based: index 4 is stored under
    // "sk.5", 7 under "sk.8", 2 under "sk.3" and 16 under "sk.17".
    ASSERT_EQ(sk_details_prop_get(4, wf, prop("waveform", "waveform_intensity"), &v), 0);
    EXPECT_EQ(v.integer, 80);
    // The first read creates the member from the function's current value.
    EXPECT_EQ(num("sk.5.details.waveform_intensity"), 80);

    // Once stored, the key's value no longer follows the current one.
    set("waveform", "waveform_intensity", 30);
    ASSERT_EQ(sk_details_prop_get(4, wf, prop("waveform", "waveform_intensity"), &v), 0);
    EXPECT_EQ(v.integer, 80);

    // A zebra limit below zero is a value of the key, not a missing one.
    const comp_prop_t *lower = prop("zebra1", "zebra1_lower_limit");
    const comp_prop_val_t minus5{0, {-5}};
    ASSERT_EQ(sk_details_prop_set(7, lower, &minus5), 0);
    set("zebra1", "zebra1_lower_limit", 40);
    ASSERT_EQ(sk_details_prop_get(7, func("zebra1"), lower, &v), 0);
    EXPECT_EQ(v.integer, -5);
    EXPECT_EQ(num("sk.8.details.zebra1_lower_limit"), -5);

    // Strings: created from the current option, then kept.
    ASSERT_EQ(sk_details_prop_get(4, wf, prop("waveform", "waveform_style"), &v), 0);
    ASSERT_TRUE(v.is_string);
    // The string is copied now, before the current option is changed.
    const std::string first = v.string;
    EXPECT_EQ(str("sk.5.details.waveform_style"), first);
    set("waveform", "waveform_style", first == "blue_chrominance" ? "luma" : "blue_chrominance");
    ASSERT_EQ(sk_details_prop_get(4, wf, prop("waveform", "waveform_style"), &v), 0);
    EXPECT_EQ(std::string(v.string), first);

    // The string read stays readable while the key's value is replaced (by a
    // longer text, so the configuration's own copy moves); the next read
    // gives the new one.
    const comp_prop_t *style = prop("waveform", "waveform_style");
    const std::string longer(4096, 'x');
    // A 4096-character value is used so that the replacement is much longer than the old one.
    config_ctrl_set_str("sk.5.details.waveform_style", longer.c_str());
    EXPECT_EQ(std::string(v.string), first);
    comp_prop_val_t again{};
    ASSERT_EQ(sk_details_prop_get(4, wf, style, &again), 0);
    EXPECT_EQ(std::string(again.string), longer);

    // Outside 0..23 nothing is read or written.
    EXPECT_EQ(sk_details_prop_get(24, wf, prop("waveform", "waveform_style"), &v), -1);
    EXPECT_EQ(sk_details_prop_set(-1, lower, &minus5), -1);
}

TEST_F(sk_look_test, match_store_and_apply)
{
    const comp_func_t *wf = func("waveform");
    // With no stored values, matching first stores the current ones and then reports a match.
    EXPECT_EQ(sk_details_match(4, wf), 1) << "first read stores the current values";
    set("waveform", "waveform_intensity", 12);
    EXPECT_EQ(sk_details_match(4, wf), 0) << "an integer differs";
    set("waveform", "waveform_intensity", num("sk.5.details.waveform_intensity"));
    EXPECT_EQ(sk_details_match(4, wf), 1);
    set("waveform", "waveform_style", "blue_chrominance");
    // The stored style is "luminance", so changing the current style to blue_chrominance must end
    // the match.
    ASSERT_EQ(str("sk.5.details.waveform_style"), "luminance");
    EXPECT_EQ(sk_details_match(4, wf), 0) << "a string differs";
    set("waveform", "waveform_style", "luminance");
    // help_tips has no properties, so there is nothing that can differ.
    EXPECT_EQ(sk_details_match(0, func("help_tips")), 1) << "no properties";

    // Storing replaces the whole map: a stray member goes.
    put("sk.5.details", "stale", "x");
    set("waveform", "waveform_intensity", 44);
    ASSERT_EQ(sk_details_store_func(4, wf), 1);
    EXPECT_EQ(str("sk.5.details.stale"), "(none)");
    EXPECT_EQ(num("sk.5.details.waveform_intensity"), 44);
    EXPECT_EQ(sk_details_match(4, wf), 1);

    // Applying sets every property to the key's value through the handlers.
    set("waveform", "waveform_intensity", 90);
    rec_.calls.clear();
    // Applying goes through the handlers, which the recorder logs as "prop <name> <value>".
    ASSERT_EQ(sk_details_apply(4, wf), 0);
    EXPECT_EQ(value("waveform", "waveform_intensity"), "44");
    EXPECT_NE(std::find(rec_.calls.begin(), rec_.calls.end(), "prop waveform_intensity 44"), rec_.calls.end());
    EXPECT_EQ(sk_details_match(4, wf), 1);

    // Clearing removes the key's details, and the style reads as missing afterwards.
    sk_details_clear(4);
    EXPECT_EQ(str("sk.5.details.waveform_style"), "(none)");
}

// A profile from another unit may give a key values its function does not
// allow: the function takes them clamped, so the key must read them so too,
// or a second tap would never find its own values to switch the function off.
TEST_F(sk_look_test, values_out_of_range_are_read_as_the_function_takes_them)
{
    const comp_func_t *zebra = func("zebra1");
    const comp_prop_val_t below{0, {-50}}, above{0, {500}};
    ASSERT_EQ(sk_details_prop_set(7, prop("zebra1", "zebra1_lower_limit"), &below), 0);
    ASSERT_EQ(sk_details_prop_set(7, prop("zebra1", "zebra1_upper_limit"), &above), 0);
    comp_prop_val_t v{};
    ASSERT_EQ(sk_details_prop_get(7, zebra, prop("zebra1", "zebra1_lower_limit"), &v), 0);
    // Stored limits of -50 and 500 read as -7 and 109, the values the function takes them as.
    // apply sets the same numbers, so the key then matches the function.
    EXPECT_EQ(v.integer, -7);
    ASSERT_EQ(sk_details_prop_get(7, zebra, prop("zebra1", "zebra1_upper_limit"), &v), 0);
    EXPECT_EQ(v.integer, 109);
    ASSERT_EQ(sk_details_apply(7, zebra), 0);
    EXPECT_EQ(value("zebra1", "zebra1_lower_limit"), "-7");
    EXPECT_EQ(value("zebra1", "zebra1_upper_limit"), "109");
    EXPECT_EQ(sk_details_match(7, zebra), 1);
}

// The same profile may give a member the wrong type: the key's next value
// replaces it rather than being refused by it.
TEST_F(sk_look_test, a_member_of_the_wrong_type_takes_the_keys_next_value)
{
    // sk.5 gets a string where waveform_opacity needs an integer, and sk.6 gets an integer where
    // vectorscope_size needs a string.
    put("sk.5.details", "waveform_opacity", "high");
    config_ctrl_add_map("sk.6", "details");
    config_ctrl_add_int("sk.6.details", "vectorscope_size");
    config_ctrl_set_int("sk.6.details.vectorscope_size", 7);
    const comp_prop_val_t seventy_five{0, {75}};
    ASSERT_EQ(sk_details_prop_set(4, prop("waveform", "waveform_opacity"), &seventy_five), 0);
    EXPECT_EQ(num("sk.5.details.waveform_opacity"), 75);
    comp_prop_val_t small{};
    small.is_string = 1;
    small.string = "small";
    ASSERT_EQ(sk_details_prop_set(5, prop("vectorscope", "vectorscope_size"), &small), 0);
    EXPECT_EQ(str("sk.6.details.vectorscope_size"), "small");
}

TEST_F(sk_look_test, look_details_round_trip_and_refusals)
{
    // Stored at index 2, so under "sk.3"; type and target are written as the strings "lut" and
    // "output".
    sk_look_info_t *in = sk_look_info_new("sdcard/Day/Warm.cube", LOOK_TYPE_LUT, LOOK_TARGET_OUTPUT, "Warm", "SD Card");
    ASSERT_EQ(sk_look_info_set(2, in), 0);
    sk_look_info_free(in);
    EXPECT_EQ(str("sk.3.details.type"), "lut");
    EXPECT_EQ(str("sk.3.details.target"), "output");
    // sk_look_info_get checks the key id before it reads the details, so the id is set here.
    config_ctrl_set_str("sk.3.id", "look");
    sk_look_info_t *out = sk_look_info_get(2);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->path, "sdcard/Day/Warm.cube");
    EXPECT_EQ(out->type, LOOK_TYPE_LUT);
    EXPECT_EQ(out->target, LOOK_TARGET_OUTPUT);
    EXPECT_STREQ(out->name, "Warm");
    EXPECT_STREQ(out->location_name, "SD Card");
    sk_look_info_free(out);

    config_ctrl_set_str("sk.3.details.target", "sideways");
    out = sk_look_info_get(2);
    ASSERT_NE(out, nullptr);
    // An unknown target string reads as 2, which no slot accepts, instead of making the read fail.
    EXPECT_EQ(out->target, 2) << "a target no slot accepts";
    sk_look_info_free(out);

    struct refused {
        const char *id;
        const char *message;
    };
    for (const refused &r :
         {refused{"lutx", "sk-look: non-look key id config\n"}, refused{"looks", "sk-look: non-look key id config\n"},
          refused{"", "sk-look: failed to get key id config\n"}}) {
        SCOPED_TRACE(r.id);
        config_ctrl_set_str("sk.3.id", r.id);
        log_.clear();
        EXPECT_EQ(sk_look_info_get(2), nullptr);
        EXPECT_TRUE(log_.has(r.message));
    }

    // A path the stores refuse, from a hand-edited file, is never bound.
    config_ctrl_set_str("sk.3.id", "look");
    // A path that climbs out of the store with ".." is refused.
    config_ctrl_set_str("sk.3.details.path", "sdcard/../../etc/passwd");
    EXPECT_EQ(sk_look_info_get(2), nullptr);

    config_ctrl_set_str("sk.3.details.path", "sdcard/Warm.cube");
    // Without location_name the details are incomplete and the read fails with a log line.
    config_ctrl_remove("sk.3.details.location_name");
    log_.clear();
    EXPECT_EQ(sk_look_info_get(2), nullptr);
    EXPECT_TRUE(log_.has("sk-look: look details missing\n"));

    // Line ends would be stored as blanks and name another file.
    for (const char *bad : {"sdcard/a\nb.cube", "sdcard/a\rb.cube"}) {
        sk_look_info_t *info = sk_look_info_new(bad, LOOK_TYPE_LUT, LOOK_TARGET_SCREEN, "n", "l");
        EXPECT_EQ(sk_look_info_set(2, info), -1);
        sk_look_info_free(info);
    }
    sk_look_info_t *info = sk_look_info_new("sdcard/a.cube", LOOK_TYPE_LUT, LOOK_TARGET_SCREEN, "n\n", "l");
    EXPECT_EQ(sk_look_info_set(2, info), -1);
    // Index 24 is out of range as well; the check on the path below shows that the earlier stored
    // path survived every refused set.
    EXPECT_EQ(sk_look_info_set(24, info), -1);
    sk_look_info_free(info);
    EXPECT_EQ(str("sk.3.details.path"), "sdcard/Warm.cube");
}

TEST_F(sk_look_test, older_lut_keys_are_converted_when_read_and_never_rewritten)
{
    // The rows show how the older lut form becomes a path. "local" maps to
    // "default_<collection_uid>/" plus the file name of lut_uid. "local_stored" maps to
    // "internal_<collection_uid>/" plus the part after ':'. "external" maps to "sdcard/" plus
    // lut_uid. Cloud collections and ".." are refused. The name is the short name when there is
    // one and lut_name otherwise; primary targets the screen and secondary the output.
    struct row {
        const char *collection_type, *collection_uid, *lut_uid, *shortname, *target;
        const char *path; // nullptr: refused
        const char *name; // expected display name
        int target_slot;
    };
    const row rows[] = {
        {"local", "log_correction", "luts/SLog3.cube", nullptr, "primary", "default_log_correction/SLog3.cube",
         "Long Name", LOOK_TARGET_SCREEN},
        {"local_stored", "copied", "a:Day.cube", "Day", "secondary", "internal_copied/Day.cube", "Day",
         LOOK_TARGET_OUTPUT},
        {"external", "sd", "Warm.cube", "Warm", "primary", "sdcard/Warm.cube", "Warm", LOOK_TARGET_SCREEN},
        {"cloud", "x", "Warm.cube", nullptr, "primary", nullptr, nullptr, 0},
        {"external", "sd", "../Warm.cube", nullptr, "primary", nullptr, nullptr, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.collection_type) + " " + r.lut_uid);
        // Removes the previous row's details so that no old member, such as lut_shortname, carries
        // over.
        config_ctrl_remove("sk.17.details");
        config_ctrl_set_str("sk.17.id", "lut");
        put("sk.17.details", "lut_uid", r.lut_uid);
        put("sk.17.details", "lut_name", "Long Name");
        if (r.shortname)
            put("sk.17.details", "lut_shortname", r.shortname);
        put("sk.17.details", "collection_type", r.collection_type);
        put("sk.17.details", "collection_uid", r.collection_uid);
        put("sk.17.details", "collection_name", "SD");
        put("sk.17.details", "target", r.target);
        log_.clear();
        sk_look_info_t *info = sk_look_info_get(16);
        if (!r.path) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->path, r.path);
        EXPECT_STREQ(info->name, r.name);
        EXPECT_STREQ(info->location_name, "SD");
        EXPECT_EQ(info->type, LOOK_TYPE_LUT);
        EXPECT_EQ(info->target, r.target_slot);
        EXPECT_TRUE(log_.has(std::string("sk-look: converted lut details to look path '") + r.path + "'\n"));
        // The conversion happens only on read: the id stays "lut" and no path member is written
        // back.
        EXPECT_EQ(str("sk.17.id"), "lut");
        EXPECT_EQ(str("sk.17.details.path"), "(none)");
        sk_look_info_free(info);
    }
    // Without collection_name the older form is incomplete, which gives its own missing-details
    // message.
    config_ctrl_remove("sk.17.details.collection_name");
    log_.clear();
    EXPECT_EQ(sk_look_info_get(16), nullptr);
    EXPECT_TRUE(log_.has("sk-look: look (lut) details missing\n"));
}

TEST_F(sk_look_test, link_equality)
{
    const menu_point_t tips = {"activefunc", "Active Features"};
    // The same menu point with a different title: the rows below treat these two as equal.
    const menu_point_t tips_again = {"activefunc", "Other Title"};
    const menu_point_t look = {"lookedit_menu", "Edit Look"};
    // day and day2 are separate arrays with the same text, so look links are compared by folder
    // text and not by pointer.
    char day[] = "sdcard/Day", day2[] = "sdcard/Day", night[] = "sdcard/Night";
    const smart_link_t empty{};
    const smart_link_t m1 = {SMART_LINK_MENUPOINT, &tips, nullptr, 0, nullptr};
    const smart_link_t m2 = {SMART_LINK_MENUPOINT, &tips_again, nullptr, 0, nullptr};
    const smart_link_t m3 = {SMART_LINK_MENUPOINT, &look, nullptr, 0, nullptr};
    const smart_link_t f1 = {SMART_LINK_FUNC, nullptr, func("waveform"), 0, nullptr};
    const smart_link_t f2 = {SMART_LINK_FUNC, nullptr, func("vectorscope"), 0, nullptr};
    const smart_link_t l1 = {SMART_LINK_LOOK, nullptr, nullptr, LOOK_TARGET_SCREEN, day};
    const smart_link_t l2 = {SMART_LINK_LOOK, nullptr, nullptr, LOOK_TARGET_SCREEN, day2};
    const smart_link_t l3 = {SMART_LINK_LOOK, nullptr, nullptr, LOOK_TARGET_OUTPUT, day};
    const smart_link_t l4 = {SMART_LINK_LOOK, nullptr, nullptr, LOOK_TARGET_SCREEN, night};
    struct pair {
        const smart_link_t *a, *b;
        int equal;
    };
    // Two empty links are not equal, links of different types are not equal, and a null link is
    // not equal to anything. For look links, target and folder must both agree.
    const pair pairs[] = {
        {&empty, &empty, 0}, {&m1, &m2, 1}, {&m1, &m3, 0}, {&f1, &f1, 1}, {&f1, &f2, 0},
        {&l1, &l2, 1},       {&l1, &l3, 0}, {&l1, &l4, 0}, {&m1, &f1, 0}, {&l1, nullptr, 0},
    };
    for (const pair &p : pairs)
        EXPECT_EQ(smart_link_equal(p.a, p.b), p.equal) << (&p - pairs);

    smart_link_t held{};
    smart_link_set(&held, &l1);
    // Setting copies the look folder into the link's own storage; setting a function link
    // afterwards clears that folder to null.
    EXPECT_NE(held.look_folder, l1.look_folder) << "a look folder is copied";
    EXPECT_EQ(smart_link_equal(&held, &l2), 1);
    smart_link_set(&held, &f1);
    EXPECT_EQ(held.look_folder, nullptr);
    smart_link_clear(&held);
    EXPECT_EQ(held.type, SMART_LINK_EMPTY);
}

} // namespace
