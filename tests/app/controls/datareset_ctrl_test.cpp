// Factory resets and profile loads against a configuration file on the
// simulated flash with its store thread running: what the file holds
// after "Previous" and "Factory", a "Previous" that cannot read the file,
// the action's erasing, and the listeners.
#include "app/controls/datareset_ctrl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/bindings/smart_keys.h"
#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "app/controls/imagecapture_ctrl.h"
#include "app/features/compctrl.h"
#include "app/menus/menus.h"
#include "app/ui/confirm_ctrl.h"
#include "brenmar/base/platform.h"
#include "controls_fixture.h"
#include "flash_fixture.h"

namespace
{

constexpr char kConfig[] = "/media/flash/kt9.cnf";
constexpr char kLevelKey[] = "opt.tally.active_level";

int notified = 0;

void count_reset(void *, void *data, listener_t *) { notified += data == nullptr ? 1 : 100; }

class datareset_ctrl_test : public controls_fixture
{
protected:
    datareset_ctrl_test()
    {
        notified = 0;
        mount_flash(sim());
        // The user's file: one setting away from the defaults.
        EXPECT_EQ(config_ctrl_set_str(kLevelKey, "reversed"), 0);
        EXPECT_EQ(config_ctrl_save(kConfig), 0);
        before_ = read_unit_file(kConfig);
        EXPECT_EQ(config_ctrl_start(), 0);
        EXPECT_EQ(datareset_ctrl_init(), 0);
        EXPECT_EQ(datareset_ctrl_init(), -1);
        datareset_ctrl_add_listener(&listener_);
        start_features();
        compctrl_init_components();
    }
    ~datareset_ctrl_test() override
    {
        datareset_ctrl_remove_listener(&listener_);
        datareset_ctrl_uninit();
    }
    // The store thread's interval and then some.
    void let_store_run() { plat_sleep_ms(4000); }
    // Waits, on the simulated clock, until the file holds `text` or not.
    bool file_holds(const std::string &text, bool holds = true)
    {
        return eventually([&] {
            plat_sleep_ms(500);
            return (read_unit_file(kConfig).find(text) != std::string::npos) == holds;
        });
    }
    // Waits, on the simulated clock, for the store thread's last result.
    bool store_error_becomes(int err)
    {
        return eventually([err] {
            plat_sleep_ms(100);
            return config_ctrl_store_error() == err;
        });
    }
    std::string level() { return config_ctrl_get_string(kLevelKey).value_or("(none)"); }
    void answer(bool previous)
    {
        // "Previous" is the default; a turn to the left selects "Factory".
        if (!previous)
            offer(EVENT_SCROLL_LEFT);
        offer(EVENT_PUSH);
        offer(EVENT_RELEASE);
    }

    listener_t listener_ = {count_reset, nullptr, nullptr};
    std::string before_;
};

TEST_F(datareset_ctrl_test, PreviousKeepsTheFileAndRestoresTheSettings)
{
    ASSERT_EQ(offer(EVENT_FACTORY_RESET), 0);
    EXPECT_EQ(level(), "default");
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    // A second reset while asking changes nothing.
    struct event again = {EVENT_CATEGORY_USER_INPUT, EVENT_FACTORY_RESET, 0, 0};
    EXPECT_EQ(datareset_ctrl_handle_event(&again), 1);
    EXPECT_EQ(notified, 1);
    let_store_run();
    EXPECT_EQ(read_unit_file(kConfig), before_) << "nothing written while the user decides";

    answer(true);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    EXPECT_EQ(level(), "reversed");
    EXPECT_EQ(notified, 2);
    let_store_run();
    EXPECT_EQ(read_unit_file(kConfig), before_);

    // The store runs again: a change reaches the file.
    ASSERT_EQ(set("tally", "tally_active_level", "default"), 0);
    EXPECT_TRUE(file_holds("reversed", false));
}

TEST_F(datareset_ctrl_test, FactoryWritesTheDefaults)
{
    ASSERT_EQ(offer(EVENT_FACTORY_RESET), 0);
    answer(false);
    EXPECT_EQ(level(), "default");
    EXPECT_TRUE(file_holds("reversed", false));
}

TEST_F(datareset_ctrl_test, FailedPreviousKeepsTheUsersFileAndSaysSo)
{
    log_capture log;
    ASSERT_EQ(offer(EVENT_FACTORY_RESET), 0);
    // The file can no longer be read (over the size a configuration may
    // have) when the user answers.
    const std::string damaged = before_ + std::string(1100000, '#');
    write_unit_file(kConfig, damaged);
    answer(true);
    EXPECT_TRUE(log.has("datareset-ctrl: failed to reload the previous settings\n"));
    EXPECT_TRUE(confirm_ctrl_is_presenting());
    EXPECT_EQ(notified, 1);
    let_store_run();
    EXPECT_EQ(read_unit_file(kConfig), damaged) << "the defaults never replace the user's file";
}

TEST_F(datareset_ctrl_test, ResetAllErasesCapturesAndRestoresDefaults)
{
    ASSERT_EQ(imagecapture_ctrl_init(), 0);
    write_unit_file("/media/flash/images-captured/Image-1.jpg", "x");
    write_unit_file("/media/flash/images-captured/keep.txt", "x");
    datareset_ctrl_reset_all();
    EXPECT_FALSE(std::filesystem::exists(host("/media/flash/images-captured/Image-1.jpg")));
    EXPECT_TRUE(std::filesystem::exists(host("/media/flash/images-captured/keep.txt")));
    EXPECT_EQ(level(), "default");
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    EXPECT_TRUE(file_holds("reversed", false));
    imagecapture_ctrl_uninit();
}

TEST_F(datareset_ctrl_test, ProfileLoad)
{
    log_capture log;
    EXPECT_EQ(datareset_ctrl_load_config("/media/sdcard/missing.cnf"), -1);
    EXPECT_TRUE(log.has("datareset-ctrl: failed to load config from '/media/sdcard/missing.cnf'\n"));
    EXPECT_EQ(level(), "reversed");
    EXPECT_EQ(notified, 0);

    ASSERT_EQ(set("tally", "tally_active_level", "default"), 0);
    write_unit_file("/media/flash/profile.cnf", before_);
    EXPECT_EQ(datareset_ctrl_load_config("/media/flash/profile.cnf"), 0);
    EXPECT_EQ(level(), "reversed");
    EXPECT_EQ(notified, 1);
}

// A kt9.cnf this firmware cannot read is kept, and the user is told at
// start that the settings were reset and where the old file went.
TEST_F(datareset_ctrl_test, UnreadableSettingsAreKeptAndTheUserTold)
{
    after(600);
    EXPECT_FALSE(confirm_ctrl_is_presenting()) << "nothing to tell";
    datareset_ctrl_uninit();
    config_ctrl_uninit();
    const std::string damaged = "\x01\x02 not settings";
    write_unit_file(kConfig, damaged);
    ASSERT_EQ(config_ctrl_init(kConfig), 0);
    config_def_init_for_model(HW_MODEL_HB);
    config_ctrl_restore_defaults(0);
    ASSERT_EQ(config_ctrl_start(), 0);
    ASSERT_EQ(datareset_ctrl_init(), 0);
    after(600);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    EXPECT_STREQ(confirm_ctrl_presented()->title, "Settings Reset");
    EXPECT_STREQ(confirm_ctrl_presented()->message,
                 "The settings stored on the unit could not be read, so the factory defaults are in use. The old "
                 "settings file was kept as kt9.cnf.bad.");
    EXPECT_EQ(read_unit_file(std::string(kConfig) + ".bad"), damaged);
    EXPECT_TRUE(file_holds("opt.tally.active_level: 'default'"));
    answer(true);
    after(600);
    EXPECT_FALSE(confirm_ctrl_is_presenting()) << "told once";
}

// A full flash is told once, the tries go on quietly, and the user hears
// when the settings are stored again.
TEST_F(datareset_ctrl_test, FullFlashIsToldOnceAndSoIsItsEnd)
{
    sim().set_free_space("/media/flash", 0);
    ASSERT_EQ(set("tally", "tally_active_level", "default"), 0);
    ASSERT_TRUE(store_error_becomes(ENOSPC));
    after(600);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    EXPECT_STREQ(confirm_ctrl_presented()->title, "Settings Not Saved");
    EXPECT_STREQ(confirm_ctrl_presented()->message,
                 "The internal flash is full. Changes to the settings are not saved until there is space again, and "
                 "are lost when the power is switched off.");
    answer(true);
    let_store_run();
    after(600);
    EXPECT_FALSE(confirm_ctrl_is_presenting()) << "told once";
    EXPECT_EQ(read_unit_file(kConfig), before_);

    sim().set_free_space("/media/flash", -1);
    EXPECT_TRUE(file_holds("opt.tally.active_level: 'default'"));
    ASSERT_TRUE(store_error_becomes(0));
    after(600);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    EXPECT_STREQ(confirm_ctrl_presented()->title, "Settings Saved");
    answer(true);
    after(600);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
}

// A profile saved on one model and loaded on another sets only what the
// unit offers: the rest keeps this unit's default, or stays absent when the
// unit has no such setting at all. A smart key bound to a function the unit
// does not have is empty, while the file's binding stays for a unit that
// has it. The OLED profile binds key 2 to sunhood mode and key 6 to the
// fan, the HB profile key 2 to the backlight and key 6 to the fan.
const char kOledProfile[] = "!config.format_version: v2\n!config.user_tag: kt9-config-v3\n"
                            "opt.zebra1.on: 1\nopt.input.sdi2_on: 1\nopt.sunhood_mode.on: 1\n"
                            "opt.display_brightness: 80\nopt.backlight: 100\nopt.fan.on: 1\n"
                            "opt.fan.level: 'low'\nopt.colorspace.selection: 'dci_p3'\n"
                            "sk.2.id: 'func_sunhood_mode'\nsk.6.id: 'func_fan'\n";
const char kHbProfile[] = "!config.format_version: v2\n!config.user_tag: kt9-config-v3\n"
                          "opt.zebra1.on: 1\nopt.input.sdi2_on: 1\nopt.backlight: 30\nopt.fan.on: 1\n"
                          "opt.fan.level: 'high'\nopt.colorspace.selection: 'native'\n"
                          "sk.2.id: 'func_backlight'\nsk.6.id: 'func_fan'\n";

struct crossing {
    const char *name;
    hw_model model;
    const char *profile;
    // Expected after the load; -2: the key is absent.
    int zebra, sdi2, sunhood, brightness, backlight, fan_on;
    const char *fan_level; // NULL: absent
    const char *colorspace;
    // The links of keys 2 and 6.
    smart_link_type key2, key6;
};

void PrintTo(const crossing &c, std::ostream *os) { *os << c.name; }

class profile_models_test : public controls_fixture, public testing::WithParamInterface<crossing>
{
protected:
    profile_models_test() : controls_fixture(GetParam().model) {}
};

int int_or_absent(const char *key)
{
    int v = 0;
    return config_ctrl_find_int(key, &v) == 0 ? v : -2;
}

TEST_P(profile_models_test, SetsOnlyWhatTheModelOffers)
{
    const crossing &c = GetParam();
    start_features();
    ASSERT_EQ(menus_register_unoffered_settings(c.model), 0);
    ASSERT_EQ(datareset_ctrl_init(), 0);
    compctrl_init_components();
    ASSERT_EQ(smart_keys_init(), 0);
    write_unit_file("/media/sdcard/kt9.cnf", c.profile);
    ASSERT_EQ(datareset_ctrl_load_config("/media/sdcard/kt9.cnf"), 0);
    EXPECT_EQ(smart_key_link(1)->type, c.key2);
    EXPECT_EQ(smart_key_link(5)->type, c.key6);
    const std::string profile = c.profile;
    for (int key : {2, 6}) {
        const std::string entry = "sk." + std::to_string(key) + ".id: '";
        const size_t at = profile.find(entry) + entry.size();
        EXPECT_EQ(smart_key_entry(key - 1), profile.substr(at, profile.find('\'', at) - at))
            << "kept as the file has it";
    }
    smart_keys_uninit();
    EXPECT_EQ(int_or_absent("opt.zebra1.on"), c.zebra) << "a setting every model has";
    EXPECT_EQ(int_or_absent("opt.input.sdi2_on"), c.sdi2);
    EXPECT_EQ(int_or_absent("opt.sunhood_mode.on"), c.sunhood);
    EXPECT_EQ(int_or_absent("opt.display_brightness"), c.brightness);
    EXPECT_EQ(int_or_absent("opt.backlight"), c.backlight);
    EXPECT_EQ(int_or_absent("opt.fan.on"), c.fan_on);
    const auto or_absent = [](const char *s) { return s ? std::optional<std::string>(s) : std::nullopt; };
    EXPECT_EQ(config_ctrl_get_string("opt.fan.level"), or_absent(c.fan_level));
    EXPECT_EQ(config_ctrl_get_string("opt.colorspace.selection"), or_absent(c.colorspace));
    datareset_ctrl_uninit();
}

INSTANTIATE_TEST_SUITE_P(Crossings, profile_models_test,
                         testing::Values(crossing{"oled_on_sb", HW_MODEL_SB, kOledProfile, 1, 0, 0, 50, 100, -2,
                                                  nullptr, "native", SMART_LINK_EMPTY, SMART_LINK_EMPTY},
                                         crossing{"oled_on_hb", HW_MODEL_HB, kOledProfile, 1, 1, 0, 50, 100, 1, "low",
                                                  "native", SMART_LINK_EMPTY, SMART_LINK_FUNC},
                                         crossing{"hb_on_sb", HW_MODEL_SB, kHbProfile, 1, 0, 0, 50, 30, -2, nullptr,
                                                  "native", SMART_LINK_FUNC, SMART_LINK_EMPTY},
                                         crossing{"hb_on_oled", HW_MODEL_OLED, kHbProfile, 1, 1, 0, 50, 100, 1, "high",
                                                  "native", SMART_LINK_EMPTY, SMART_LINK_FUNC}),
                         [](const testing::TestParamInfo<crossing> &info) { return std::string(info.param.name); });

} // namespace
