// The smart keys inside kt9_app on the simulator, driven by the simulated
// buttons and wheel: a function key tapped with its own values, held into
// its editor, edited and deleted; a key of the older LUT form and an output
// look key behind its dialog; the sunhood layout; the keys' settings
// holding from the start; and a hand-edited configuration with bad key
// entries; the look-key editor drawn with its own graphics. Results are
// read from the feature model, the FPGA, the log and the configuration file
// the program leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driven_app.h"
#include "look_files.h"

namespace
{

const char kHeader[] = "!config.format_version: v2\n!config.user_tag: kt9-config-v3\n";

class smart_keys_process_test : public ::testing::Test, protected driven_app
{
protected:
    // Starts the program over a configuration file holding `config`.
    void start_with(const std::string &config)
    {
        session().write_unit_file("/media/flash/kt9.cnf", kHeader + config);
        start();
    }
    void card_look(const std::string &name) { card_file(name, cube_text(9, 0.5)); }
    std::string ask(const std::string &command, const std::string &wanted = "")
    {
        return session().ask(command, wanted, wait_ms());
    }
    int log_count(const std::string &text) { return session().log_count(text); }
    std::string log() { return session().log(); }
    // Ends the program; its configuration file as it left it.
    std::string finish()
    {
        EXPECT_EQ(stop(), 0) << log();
        return session().read_unit_file("/media/flash/kt9.cnf");
    }
    void click(int button)
    {
        input("button-" + std::to_string(button) + "-press");
        input("button-" + std::to_string(button) + "-release");
    }
    // Until the FPGA's LUT `sel` is `line` (or, with `equal` false, is not).
    std::string lut_becomes(int sel, const std::string &line, bool equal)
    {
        return poll([&] { return lut(sel); }, line, equal, "the FPGA's LUT " + std::to_string(sel));
    }
    static bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
};

// The lock switch flipped while input is under way: nothing the lock would
// have swallowed may take effect, and nothing may be left waiting.
TEST_F(smart_keys_process_test, LockingWhileAHandIsNearOrAKeyIsHeld)
{
    // With the menus' fading, which the other tests leave out: it is what
    // a hand that never leaves would hold up.
    ASSERT_TRUE(session().start({"--console", "--debug"})) << log();
    // A hand opens the keys; it leaves after the lock: the keys still close.
    ask("prox 1 in");
    ASSERT_TRUE(session().wait_for_log("menu: set active controller: smart")) << log();
    ask("lock 1");
    ASSERT_TRUE(session().wait_for_log("lock-ctrl: locked\n")) << log();
    ask("prox 1 out");
    ASSERT_TRUE(session().wait_for_log("event: user-input: prox-1-out\n")) << log();
    ASSERT_TRUE(session().advance_ms(5000));
    EXPECT_EQ(log_count("menu: moved to state: off\n"), 1) << log();

    // A key held as the unit locks: its hold neither switches the function
    // on nor opens the editor.
    const int unlocked = log_count("lock-ctrl: unlocked\n");
    ask("lock 0");
    ASSERT_TRUE(session().wait_for_log("lock-ctrl: unlocked\n", unlocked + 1)) << log();
    ask("touch 2");
    ASSERT_TRUE(session().wait_for_log("menu: set active controller: smart", 2)) << log();
    ask("press 5");
    ASSERT_TRUE(session().wait_for_log("event: user-input: button-5-press\n")) << log();
    ASSERT_TRUE(session().advance_ms(300));
    ask("lock 1");
    ASSERT_TRUE(session().wait_for_log("lock-ctrl: locked\n", 2)) << log();
    ASSERT_TRUE(session().advance_ms(2000));
    ask("release 5");
    ASSERT_TRUE(session().wait_for_log("event: user-input: button-5-release\n")) << log();
    ASSERT_TRUE(session().advance_ms(200));
    feature("function waveform value 0 state off");
    EXPECT_EQ(log_count("menu: set active controller: skedit"), 0) << log();
    EXPECT_FALSE(has(finish(), "opt.scope.waveform.on: 1"));
}

TEST_F(smart_keys_process_test, FunctionKeyTapEditAndDelete)
{
    start_with("opt.scope.waveform.on: 1\n"
               "opt.scope.waveform.intensity: 80\n"
               "sk.5.details.waveform_intensity: 30\n");
    // The first press opens the menu; its release taps the key: the
    // waveform comes back with the key's own intensity.
    click(5);
    feature("property waveform_intensity 30");
    feature("function waveform value 1 state on");
    ask("screenshot /tmp/smart-normal.png", "ok");
    click(5);
    feature("function waveform value 0 state off");

    // A hold switches the waveform on with the key's values and opens the
    // editor on the style row.
    ask("press 5");
    feature("function waveform value 1 state on");
    ask("release 5");
    ask("screenshot /tmp/smart-edit.png", "ok");
    input("release");
    input("scroll-right");
    input("release");
    feature("property waveform_style 'blue_chrominance'");
    // "Delete" is the last row.
    for (int i = 0; i < 10; ++i)
        input("scroll-right");
    input("release");
    feature("function waveform value 0 state off");
    ask("screenshot /tmp/smart-deleted.png", "ok");

    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.5.id: ''\n")) << cnf;
    EXPECT_FALSE(has(cnf, "sk.5.details")) << cnf;
    EXPECT_TRUE(has(cnf, "opt.scope.waveform.style: 'blue_chrominance'\n")) << cnf;
    // Every toggleable default key keeps its own values from the start.
    EXPECT_TRUE(has(cnf, "sk.6.details.vectorscope_size: ")) << cnf;
}

TEST_F(smart_keys_process_test, SingleRangeKeyStepsWithTheWheel)
{
    start_with("");
    const std::string matrix = ask("fpga", "fpga: matrix 0:");
    click(3);
    wait_log("menu-smart: active key set to '3'");
    for (int i = 0; i < 3; ++i)
        input("scroll-right");
    feature("property image_brightness 53");
    const std::string after = ask("fpga", "fpga: matrix 0:");
    EXPECT_NE(after.substr(after.find("fpga: matrix 0:"), 50), matrix.substr(matrix.find("fpga: matrix 0:"), 50))
        << "the picture matrix follows";
    // The wheel's release ends the adjustment: the next turn is a page.
    input("release");
    input("scroll-right");
    wait_log("menu-smart: advanced to page: 2");
    feature("property image_brightness 53");
    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "opt.image.brightness: 53\n")) << cnf;
}

TEST_F(smart_keys_process_test, OlderLutKeyAndOutputLookKey)
{
    card_look("Warm.cube");
    start_with("sk.17.id: 'lut'\n"
               "sk.17.details.lut_uid: 'Warm.cube'\n"
               "sk.17.details.lut_name: 'Warm'\n"
               "sk.17.details.collection_type: 'external'\n"
               "sk.17.details.collection_uid: 'sd'\n"
               "sk.17.details.collection_name: 'SD'\n"
               "sk.17.details.target: 'primary'\n"
               "sk.18.id: 'look'\n"
               "sk.18.details.path: 'sdcard/Warm.cube'\n"
               "sk.18.details.type: 'lut'\n"
               "sk.18.details.target: 'output'\n"
               "sk.18.details.name: 'Warm'\n"
               "sk.18.details.location_name: 'SD Card'\n");
    insert_card();
    const std::string screen_plain = lut(0), output_plain = lut(2);

    // Open, turn to the third page, tap key 17.
    click(1);
    input("scroll-right");
    input("scroll-right");
    wait_log("menu-smart: advanced to page: 3");
    ask("screenshot /tmp/smart-looks.png", "ok");
    click(1);
    wait_log("sk-look: converted lut details to look path 'sdcard/Warm.cube'");
    lut_becomes(0, screen_plain, false);
    message_gone();

    // Key 18 changes the output look only through its dialog.
    click(2);
    input("scroll-left");
    input("push");
    input("release");
    message_gone(); // a load Cancel started would be over now
    EXPECT_EQ(lut(2), output_plain) << "Cancel left the output as it was";
    click(2);
    input("push");
    input("release");
    lut_becomes(2, output_plain, false);

    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.17.id: 'lut'\n")) << "never rewritten\n" << cnf;
    EXPECT_TRUE(has(cnf, "look.screen.path: 'sdcard/Warm.cube'\n")) << cnf;
    EXPECT_TRUE(has(cnf, "look.output.path: 'sdcard/Warm.cube'\n")) << cnf;
}

// The look-key editor over a folder of twelve looks: the rows, the pager
// and "Delete" come with their generated graphics, read back from the panel.
TEST_F(smart_keys_process_test, LookKeyEditorDrawsItsGraphics)
{
    for (int i = 1; i <= 12; ++i)
        card_look("Look" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".cube");
    start_with("sk.6.id: 'look'\n"
               "sk.6.details.path: 'sdcard/Look01.cube'\n"
               "sk.6.details.type: 'lut'\n"
               "sk.6.details.target: 'screen'\n"
               "sk.6.details.name: 'Look01'\n"
               "sk.6.details.location_name: 'SD Card'\n");
    insert_card();
    // The first tap opens the menu and loads the key's look; a hold opens
    // the editor.
    const std::string screen_plain = lut(0);
    click(6);
    lut_becomes(0, screen_plain, false);
    message_gone();
    ask("press 6");
    controller("look_skedit_menu");

    // "Delete" sits at (524, 700), 232 x 50, white with a grey border; the
    // bin beside its text is dark. The panel is read until the editor is
    // drawn.
    panel_shot shot;
    // Each channel of the panel's pixel within [lo, hi].
    auto within = [&](int x, int y, uint32_t lo, uint32_t hi) {
        for (int shift : {0, 8, 16})
            if (((shot.at(x, y) >> shift) & 0xff) < lo || ((shot.at(x, y) >> shift) & 0xff) > hi)
                return false;
        return true;
    };
    const bool drawn = session().screenshot_until(
        [&](const panel_shot &s) {
            return s.w == 1280 && s.h == 800 && within(524 + 1, 700 + 1, 0x20, 0x48) &&
                   within(524 + 150, 700 + 25, 0xf0, 0xff) && within(524 + 230, 700 + 48, 0x20, 0x48);
        },
        &shot);
    keep_picture("skedit-look.png", KT9_GALLERY_DIR);
    ASSERT_TRUE(drawn) << "the white face of \"Delete\"\n" << log();
    EXPECT_TRUE(within(524 + 23, 700 + 30, 0, 0x40)) << std::hex << shot.at(524 + 23, 700 + 30);
    // The first look row (524, 141) ends in the red, green and blue swatch.
    const uint32_t red = shot.at(524 + 207, 141 + 18), blue = shot.at(524 + 217, 141 + 18);
    EXPECT_GT((red >> 16) & 0xff, 0xc0u) << std::hex << red;
    EXPECT_LT((red >> 8) & 0xff, 0x60u) << std::hex << red;
    EXPECT_GT(blue & 0xff, 0xc0u) << std::hex << blue;
    EXPECT_LT((blue >> 16) & 0xff, 0x60u) << std::hex << blue;
    EXPECT_EQ(log_count("failed to load image"), 0) << log();
    ask("release 6");
    finish();
}

TEST_F(smart_keys_process_test, SunhoodLayout)
{
    // Sunhood mode is the OLED unit's; another model's start leaves it off.
    session().write_unit_file("/.sim/msp430.conf", "panel oled\n");
    start_with("opt.sunhood_mode.on: 1\n");
    // The MSP430 was told too (bit 5 of its LED2 register).
    const std::string msp = ask("msp430", "led2: ");
    ASSERT_NE(msp.find("led2: "), std::string::npos);
    EXPECT_EQ(std::stoi(msp.substr(msp.find("led2: ") + 6, 2), nullptr, 16) & 0x20, 0x20) << msp;
    // Button 2 holds key 1: help tips flip; button 1 has no key.
    click(2);
    feature("function help_tips value 0 state off");
    click(1);
    feature("function help_tips value 0 state off");
    ask("screenshot /tmp/smart-sunhood.png", "ok");
    for (int i = 0; i < 6; ++i)
        input("scroll-right");
    wait_log("menu-smart: advanced to page: 6");
    wait_log("menu-smart: advanced to page: 1");
    finish();
}

// The keys' settings from the configuration hold from the start, whether
// or not the keys' screen was there when start-up applied them, and no line
// claims otherwise: a display time of 1 s closes the keys a second after
// the last input, not after the 3 s of the defaults.
TEST_F(smart_keys_process_test, SettingsHoldFromTheStart)
{
    session().write_unit_file("/media/flash/kt9.cnf", std::string(kHeader) + "opt.smartkeys.timeout: '1'\n");
    // With the menus' fade-out, which closes them once the keys allow it.
    require(session().start({"--console", "--debug"}), "the program starts");
    EXPECT_EQ(log_count("not in this build yet"), 0) << log();
    input("scroll-right");
    controller("smart");
    const std::string closing = "menu: moved to state: transition-off";
    idle(800);
    EXPECT_EQ(log_count(closing), 0) << "closed before its time";
    idle(400);
    // Well before the default's 3 s.
    EXPECT_TRUE(session().wait_for_log(closing, 1, 200)) << log();
    finish();
}

TEST_F(smart_keys_process_test, BadKeyEntriesBindNothing)
{
    start_with("sk.17.id: 'func_no_such_function'\n"
               "sk.18.id: 'menu_gradeedit_menu'\n"
               "sk.19.id: 'look'\n"
               "sk.19.details.path: 'sdcard/../../etc/passwd'\n"
               "sk.19.details.type: 'lut'\n"
               "sk.19.details.target: 'screen'\n"
               "sk.19.details.name: 'x'\n"
               "sk.19.details.location_name: 'y'\n"
               "sk.25.id: 'func_waveform'\n"
               "sk.20.id: 'look'\n"
               "sk.8.details.zebra1_lower_limit: -5\n");
    click(1);
    input("scroll-right");
    input("scroll-right");
    for (int b = 1; b <= 8; ++b)
        click(b);
    ask("screenshot /tmp/smart-bad.png", "ok");
    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.8.details.zebra1_lower_limit: -5\n")) << cnf;
    EXPECT_TRUE(has(cnf, "sk.18.id: 'menu_gradeedit_menu'\n")) << "kept, not bound\n" << cnf;
    EXPECT_FALSE(has(cnf, "look.screen.path: 'sdcard/..")) << cnf;
    EXPECT_EQ(log_count("menu: no controller for uid"), 0) << log();
    EXPECT_EQ(log_count("ERROR: AddressSanitizer"), 0) << log();
}

// Keys of a profile saved on an OLED unit: key 2 bound to sunhood mode,
// key 6 to the fan.
const char kOledKeys[] = "sk.2.id: 'func_sunhood_mode'\n"
                         "sk.6.id: 'func_fan'\n"
                         "sk.6.details.fan_level: 'low'\n";

// An SB unit starting with them has neither function: both keys are empty
// and switch nothing, and every other button keeps its key (sunhood's
// layout would leave buttons 1, 4, 5 and 8 without one). The file keeps
// the bindings for the OLED unit.
TEST_F(smart_keys_process_test, AnSbUnitLeavesTheKeysOfOledFunctionsEmpty)
{
    session().write_unit_file("/.sim/msp430.conf", "panel sb\n");
    start_with(kOledKeys);
    click(2);
    click(6);
    // Waveform, help tips and zebra 1 on buttons 5, 1 and 8; contrast, a
    // single range, on button 4.
    click(5);
    feature("function waveform value 1 state on");
    click(1);
    feature("function help_tips value 0 state off");
    click(8);
    feature("function zebra1 value 1 state on");
    click(4);
    wait_log("menu-smart: active key set to '4'\n");
    feature("function sunhood_mode value 0 state off");
    const std::string msp = ask("msp430", "led2: ");
    EXPECT_NE(msp.find("fan: 00, led2: 00"), std::string::npos) << msp;
    EXPECT_EQ(log_count("setting function 'fan'"), 1) << "only at start\n" << log();
    ask("screenshot /tmp/smart-oled-keys-on-sb.png", "ok");
    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.2.id: 'func_sunhood_mode'\n")) << cnf;
    EXPECT_TRUE(has(cnf, "sk.6.id: 'func_fan'\n")) << cnf;
}

// An HB unit loading that profile from the card through the menus
// (Settings, Profiles, Load) has the fan but not sunhood mode: key 6
// switches the fan, key 2 is empty and switches nothing, and the buttons
// around it keep their keys.
TEST_F(smart_keys_process_test, AnHbUnitLoadingAnOledProfileKeepsOnlyTheFanKey)
{
    session().write_unit_file("/.sim/msp430.conf", "panel hb\n");
    card_file("kt9.cnf", std::string(kHeader) + "opt.fan.on: 0\n" + kOledKeys);
    start();
    insert_card();
    // Main menu, Settings (the seventh section), Profiles (its eighth row
    // on this model), Load, Execute.
    input("release");
    input("scroll-right", 6);
    input("release");
    input("scroll-right", 7);
    input("release");
    input("scroll-right");
    input("release");
    input("release");
    wait_log("config-ctrl: configuration loaded\n");
    feature("function fan value 0 state off");
    // A touch closes the menus; the first button opens the keys again.
    input("touch-1");
    wait_log("menu: moved to state: off\n");
    click(2);
    click(6);
    feature("function fan value 1 state on");
    click(1);
    feature("function help_tips value 0 state off");
    feature("function sunhood_mode value 0 state off");
    ask("screenshot /tmp/smart-oled-profile-on-hb.png", "ok");
    const std::string msp = ask("msp430", "led2: ");
    EXPECT_NE(msp.find("led2: 00"), std::string::npos) << msp;
    finish();
}

// A factory reset rebinds the keys from the configuration it leaves:
// "Previous" brings the user's key 1 (the waveform) back, "Factory" the
// default one (help tips).
TEST_F(smart_keys_process_test, FactoryResetRebindsTheKeys)
{
    start_with("sk.1.id: 'func_waveform'\n"
               "opt.scope.waveform.intensity: 80\n");
    ask("factory-reset");
    feature("property waveform_intensity 50");
    input("push"); // "Previous"
    input("release");
    feature("property waveform_intensity 80");
    // Key 1's tap switches one of the two; which one is the question.
    auto tap_key_1 = [&] {
        const std::string before = ask("features");
        click(1);
        return poll([&] { return ask("features"); }, before, false, "the feature model");
    };
    std::string model = tap_key_1();
    EXPECT_TRUE(has(model, "function waveform value 1 state on")) << model;
    EXPECT_TRUE(has(model, "function help_tips value 1 state on")) << model;

    ask("factory-reset");
    feature("property waveform_intensity 50");
    input("scroll-left"); // "Factory"
    input("push");
    input("release");
    // The store runs again once answered and writes the defaults.
    cnf_with({"sk.1.id: 'func_help_tips'"});
    model = tap_key_1();
    EXPECT_TRUE(has(model, "function help_tips value 0 state off")) << model;
    EXPECT_TRUE(has(model, "function waveform value 0 state off")) << model;
    ask("screenshot /tmp/smart-after-reset.png", "ok");
    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.1.id: 'func_help_tips'\n")) << cnf;
    EXPECT_TRUE(has(cnf, "opt.help_tips.on: 0\n")) << cnf;
}

// The look load menu's "New Smart Key" on the card's root folder holding
// Warm.cube: the keys wait in their assignment mode for a button.
class look_key_assign_test : public smart_keys_process_test
{
protected:
    // `section`: 0 Browse (the screen), 2 Send Out (the output).
    void to_new_smart_key(const std::string &config, int section = 0)
    {
        card_look("Warm.cube");
        start_with(config);
        insert_card();
        screen_plain_ = lut(0);
        // Main menu, Look, the section, the card's Root: the look load menu
        // on Warm.
        input("release");
        for (int i = 0; i < 3; ++i)
            input("scroll-right");
        input("release");
        for (int i = 0; i < section; ++i)
            input("scroll-right");
        input("release");
        for (int i = 0; i < 3; ++i)
            input("scroll-right");
        input("release");
        input("scroll-right"); // "New Smart Key"
        input("release");
    }
    std::string screen_plain_;
};

// Button 8 takes the look; the key then loads and removes it.
TEST_F(look_key_assign_test, KeyEightTakesTheLookAndLoadsIt)
{
    to_new_smart_key("");
    click(8);
    wait_log("menu-smart: key '8' assigned with look 'Warm'\n");
    ask("screenshot /tmp/smart-new-look-key.png", "ok");
    EXPECT_EQ(lut(0), screen_plain_) << "binding loads nothing";

    click(8);
    message_gone();
    lut_becomes(0, screen_plain_, false);
    click(8);
    lut_becomes(0, screen_plain_, true);

    const std::string cnf = finish();
    for (const char *line :
         {"sk.8.id: 'look'\n", "sk.8.details.path: 'sdcard/Warm.cube'\n", "sk.8.details.type: 'lut'\n",
          "sk.8.details.target: 'screen'\n", "sk.8.details.name: 'Warm'\n", "sk.8.details.location_name: 'SD Card'\n",
          "look.screen.path: ''\n"})
        EXPECT_TRUE(has(cnf, line)) << line << cnf;
}

// Sunhood leaves button 1 without a key: its release binds nothing, and
// button 2 (key 1 there) still takes the look.
TEST_F(look_key_assign_test, SunhoodButtonOneBindsNothing)
{
    to_new_smart_key("opt.sunhood_mode.on: 1\n");
    click(1);
    click(2);
    wait_log("menu-smart: key '1' assigned with look 'Warm'\n");
    EXPECT_EQ(log_count("assigned with look"), 1) << log();
    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.1.id: 'look'\n")) << cnf;
}

// A key bound from Send Out changes the output look only through its
// dialog: Cancel leaves LUT 2 as it was, Change loads the look.
TEST_F(look_key_assign_test, SendOutKeyAsksFirst)
{
    to_new_smart_key("", 2);
    const std::string output_plain = lut(2);
    click(8);
    wait_log("menu-smart: key '8' assigned with look 'Warm'\n");
    click(8);
    input("scroll-left"); // "Cancel"
    input("push");
    input("release");
    message_gone(); // a load Cancel started would be over now
    EXPECT_EQ(lut(2), output_plain);
    click(8);
    input("push"); // "Change", the default
    input("release");
    message_gone();
    lut_becomes(2, output_plain, false);
    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.8.details.target: 'output'\n")) << cnf;
    EXPECT_TRUE(has(cnf, "look.output.path: 'sdcard/Warm.cube'\n")) << cnf;
}

} // namespace
