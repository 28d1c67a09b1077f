// The smart keys inside kt9_app on the simulator, driven by the simulated
// buttons and wheel: a function key tapped with its own values, held into
// its editor, edited and deleted; a key of the older LUT form and an output
// look key behind its dialog; the sunhood layout; and a hand-edited
// configuration with bad key entries; the look-key editor drawn with its
// own graphics. Results are read from the feature
// model, the FPGA, the log and the configuration file the program leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "look_files.h"
#include "panel_png.h"
#include "sim_fixture.h"

namespace fs = std::filesystem;

namespace
{

const char kHeader[] = "!config.format_version: v2\n!config.user_tag: kt9-config-v3\n";

class smart_keys_process_test : public ::testing::Test
{
protected:
    std::string root() const { return dir_.path() + "/root"; }
    std::string out() const { return dir_.path() + "/out.txt"; }

    void start(const std::string &config)
    {
        fs::create_directories(root() + "/.sim");
        fs::create_directories(root() + "/media/flash");
        std::ofstream(root() + "/media/flash/kt9.cnf") << kHeader << config;
        app_ = std::make_unique<child_process>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec stdbuf -oL -eL " + program_command(KT9_APP_PATH) +
                                         " --console --nofadeout > " + out() + " 2>&1"},
            std::vector<std::string>{"KT9_SIM_ROOT=" + root(), "ASAN_OPTIONS=verify_asan_link_order=0"});
        ASSERT_TRUE(wait_log("KT9 app ready")) << read_host_file(out());
    }
    static bool write_line(const std::string &fifo, const std::string &line)
    {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        const std::string l = line + "\n";
        const bool ok = write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size());
        close(fd);
        return ok;
    }
    // One line to the event pipe. The program keeps only the first line of
    // each read, so the next line waits until the pipe is empty again.
    void event(const std::string &line)
    {
        const int fd = open((root() + "/tmp/kt9-event").c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        const std::string l = line + "\n";
        ASSERT_EQ(write(fd, l.data(), l.size()), static_cast<ssize_t>(l.size()));
        EXPECT_TRUE(eventually([fd] {
            int queued = 0;
            return ioctl(fd, FIONREAD, &queued) == 0 && queued == 0;
        })) << line;
        close(fd);
    }
    // A control command's answer once it holds `wanted`, else "". The
    // command is asked again until then, a bounded number of times, so that
    // a state that never comes fails the test with its log instead of
    // running into the test runner's time limit.
    std::string ask(const std::string &command, const std::string &wanted = "")
    {
        const std::string marker = "> " + command + "\n";
        std::string answer;
        for (int attempt = 0; attempt < 200; ++attempt) {
            const size_t before = read_host_file(root() + "/.sim/control.out").size();
            if (write_line(root() + "/.sim/control", command)) {
                eventually(
                    [&] {
                        const std::string all = read_host_file(root() + "/.sim/control.out");
                        const size_t at = all.find(marker, before);
                        if (at == std::string::npos)
                            return false;
                        const size_t next = all.find("\n> ", at + marker.size());
                        answer =
                            all.substr(at + marker.size(),
                                       next == std::string::npos ? std::string::npos : next + 1 - at - marker.size());
                        return true;
                    },
                    2000);
                if (answer.find(wanted) != std::string::npos)
                    return answer;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }
    // Input given while "Loading look..." shows is dropped, and the graded
    // picture can reach the FPGA a moment before the message goes. A system
    // event through the pipe is handled only once the message has gone, so
    // the next input after it is the user's next input after the load.
    void look_loaded()
    {
        event("tally-change");
        EXPECT_TRUE(wait_log("event: expansion-detect: tally-change", ++system_events_)) << read_host_file(out());
    }
    // Waits until the feature model shows `line`.
    bool feature(const std::string &line) { return !ask("features", line + "\n").empty(); }
    int log_count(const std::string &text) const
    {
        const std::string content = read_host_file(out());
        int n = 0;
        for (size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
            ++n;
        return n;
    }
    bool wait_log(const std::string &text, int count = 1)
    {
        return eventually([&] { return log_count(text) >= count; });
    }
    // Ends the program; its configuration file as it left it.
    std::string finish()
    {
        write_line(root() + "/tmp/kt9-event", "exit");
        process_result r = app_->finish();
        EXPECT_EQ(r.status, 0) << read_host_file(out());
        return read_host_file(root() + "/media/flash/kt9.cnf");
    }
    void click(int button)
    {
        event("button-" + std::to_string(button) + "-press");
        event("button-" + std::to_string(button) + "-release");
    }
    // The FPGA's line for one LUT table: its size and checksum.
    std::string lut(int sel)
    {
        const std::string all = ask("fpga", "fpga: lut 3:");
        const std::string key = "fpga: lut " + std::to_string(sel) + ":";
        const size_t at = all.find(key);
        return at == std::string::npos ? "" : all.substr(at, all.find('\n', at) - at);
    }
    static bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

    temp_dir dir_;
    std::unique_ptr<child_process> app_;
    int system_events_ = 0;
};

TEST_F(smart_keys_process_test, FunctionKeyTapEditAndDelete)
{
    start("opt.scope.waveform.on: 1\n"
          "opt.scope.waveform.intensity: 80\n"
          "sk.5.details.waveform_intensity: 30\n");
    // The first press opens the menu; its release taps the key: the
    // waveform comes back with the key's own intensity.
    click(5);
    EXPECT_TRUE(feature("property waveform_intensity 30"));
    EXPECT_TRUE(feature("function waveform value 1 state on"));
    ask("screenshot /tmp/smart-normal.png", "ok");
    click(5);
    EXPECT_TRUE(feature("function waveform value 0 state off"));

    // A hold switches the waveform on with the key's values and opens the
    // editor on the style row.
    ask("press 5");
    EXPECT_TRUE(feature("function waveform value 1 state on"));
    ask("release 5");
    ask("screenshot /tmp/smart-edit.png", "ok");
    event("release");
    event("scroll-right");
    event("release");
    EXPECT_TRUE(feature("property waveform_style 'blue_chrominance'"));
    // "Delete" is the last row.
    for (int i = 0; i < 10; ++i)
        event("scroll-right");
    event("release");
    EXPECT_TRUE(feature("function waveform value 0 state off"));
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
    start("");
    const std::string matrix = ask("fpga", "fpga: matrix 0:");
    click(3);
    EXPECT_TRUE(wait_log("menu-smart: active key set to '3'"));
    for (int i = 0; i < 3; ++i)
        event("scroll-right");
    EXPECT_TRUE(feature("property image_brightness 53"));
    const std::string after = ask("fpga", "fpga: matrix 0:");
    EXPECT_NE(after.substr(after.find("fpga: matrix 0:"), 50), matrix.substr(matrix.find("fpga: matrix 0:"), 50))
        << "the picture matrix follows";
    // The wheel's release ends the adjustment: the next turn is a page.
    event("release");
    event("scroll-right");
    EXPECT_TRUE(wait_log("menu-smart: advanced to page: 2"));
    EXPECT_TRUE(feature("property image_brightness 53"));
    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "opt.image.brightness: 53\n")) << cnf;
}

TEST_F(smart_keys_process_test, OlderLutKeyAndOutputLookKey)
{
    fs::create_directories(root() + "/.sim/sdcard");
    std::ofstream(root() + "/.sim/sdcard/Warm.cube") << cube_text(9, 0.5);
    start("sk.17.id: 'lut'\n"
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
    ask("sdcard insert", "");
    ASSERT_FALSE(ask("state", "/media/sdcard").empty()) << "the card is mounted";
    const std::string screen_plain = lut(0), output_plain = lut(2);

    // Open, turn to the third page, tap key 17.
    click(1);
    event("scroll-right");
    event("scroll-right");
    EXPECT_TRUE(wait_log("menu-smart: advanced to page: 3"));
    ask("screenshot /tmp/smart-looks.png", "ok");
    click(1);
    EXPECT_TRUE(wait_log("sk-look: converted lut details to look path 'sdcard/Warm.cube'"));
    EXPECT_TRUE(eventually([&] { return lut(0) != screen_plain; }));
    look_loaded();

    // Key 18 changes the output look only through its dialog.
    click(2);
    event("scroll-left");
    event("push");
    event("release");
    EXPECT_EQ(lut(2), output_plain) << "Cancel left the output as it was";
    click(2);
    event("push");
    event("release");
    EXPECT_TRUE(eventually([&] { return lut(2) != output_plain; }));

    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.17.id: 'lut'\n")) << "never rewritten\n" << cnf;
    EXPECT_TRUE(has(cnf, "look.screen.path: 'sdcard/Warm.cube'\n")) << cnf;
    EXPECT_TRUE(has(cnf, "look.output.path: 'sdcard/Warm.cube'\n")) << cnf;
}

// The look-key editor over a folder of twelve looks: the rows, the pager
// and "Delete" come with their generated graphics, read back from the panel.
TEST_F(smart_keys_process_test, LookKeyEditorDrawsItsGraphics)
{
    fs::create_directories(root() + "/.sim/sdcard");
    for (int i = 1; i <= 12; ++i)
        std::ofstream(root() + "/.sim/sdcard/Look" + (i < 10 ? "0" : "") + std::to_string(i) + ".cube")
            << cube_text(9, 0.5);
    start("sk.6.id: 'look'\n"
          "sk.6.details.path: 'sdcard/Look01.cube'\n"
          "sk.6.details.type: 'lut'\n"
          "sk.6.details.target: 'screen'\n"
          "sk.6.details.name: 'Look01'\n"
          "sk.6.details.location_name: 'SD Card'\n");
    ask("sdcard insert", "");
    ASSERT_FALSE(ask("state", "/media/sdcard").empty()) << "the card is mounted";
    // The first tap opens the menu and loads the key's look; a hold opens
    // the editor.
    const std::string screen_plain = lut(0);
    click(6);
    ASSERT_TRUE(eventually([&] { return lut(0) != screen_plain; }));
    look_loaded();
    ask("press 6");

    // "Delete" sits at (524, 700), 232 x 50, white with a grey border; the
    // bin beside its text is dark. The panel is read until the editor is
    // drawn.
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
    // Each channel of the panel's pixel within [lo, hi].
    auto within = [&](int x, int y, uint32_t lo, uint32_t hi) {
        for (int shift : {0, 8, 16})
            if (((at(x, y) >> shift) & 0xff) < lo || ((at(x, y) >> shift) & 0xff) > hi)
                return false;
        return true;
    };
    bool drawn = false;
    for (int attempt = 0; attempt < 300 && !drawn; ++attempt)
        drawn = !ask("screenshot /tmp/skedit-look.png", "ok").empty() &&
                read_png(root() + "/tmp/skedit-look.png", &w, &h, &px) && w == 1280 && h == 800 &&
                within(524 + 1, 700 + 1, 0x20, 0x48) && within(524 + 150, 700 + 25, 0xf0, 0xff) &&
                within(524 + 230, 700 + 48, 0x20, 0x48);
    if (const char *gallery = getenv("KT9_GALLERY_DIR")) {
        std::error_code ignored;
        fs::copy_file(root() + "/tmp/skedit-look.png", std::string(gallery) + "/skedit-look.png",
                      fs::copy_options::overwrite_existing, ignored);
    }
    ASSERT_TRUE(drawn) << "the white face of \"Delete\"\n" << read_host_file(out());
    EXPECT_TRUE(within(524 + 23, 700 + 30, 0, 0x40)) << std::hex << at(524 + 23, 700 + 30);
    // The first look row (524, 141) ends in the red, green and blue swatch.
    const uint32_t red = at(524 + 207, 141 + 18), blue = at(524 + 217, 141 + 18);
    EXPECT_GT((red >> 16) & 0xff, 0xc0u) << std::hex << red;
    EXPECT_LT((red >> 8) & 0xff, 0x60u) << std::hex << red;
    EXPECT_GT(blue & 0xff, 0xc0u) << std::hex << blue;
    EXPECT_LT((blue >> 16) & 0xff, 0x60u) << std::hex << blue;
    EXPECT_EQ(log_count("failed to load image"), 0) << read_host_file(out());
    ask("release 6");
    finish();
}

TEST_F(smart_keys_process_test, SunhoodLayout)
{
    start("opt.sunhood_mode.on: 1\n");
    // The MSP430 was told too (bit 5 of its LED2 register).
    const std::string msp = ask("msp430", "led2: ");
    ASSERT_NE(msp.find("led2: "), std::string::npos);
    EXPECT_EQ(std::stoi(msp.substr(msp.find("led2: ") + 6, 2), nullptr, 16) & 0x20, 0x20) << msp;
    // Button 2 holds key 1: help tips flip; button 1 has no key.
    click(2);
    EXPECT_TRUE(feature("function help_tips value 0 state off"));
    click(1);
    EXPECT_TRUE(feature("function help_tips value 0 state off"));
    ask("screenshot /tmp/smart-sunhood.png", "ok");
    for (int i = 0; i < 6; ++i)
        event("scroll-right");
    EXPECT_TRUE(wait_log("menu-smart: advanced to page: 6"));
    EXPECT_TRUE(wait_log("menu-smart: advanced to page: 1"));
    finish();
}

TEST_F(smart_keys_process_test, BadKeyEntriesBindNothing)
{
    start("sk.17.id: 'func_no_such_function'\n"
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
    event("scroll-right");
    event("scroll-right");
    for (int b = 1; b <= 8; ++b)
        click(b);
    ask("screenshot /tmp/smart-bad.png", "ok");
    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.8.details.zebra1_lower_limit: -5\n")) << cnf;
    EXPECT_TRUE(has(cnf, "sk.18.id: 'menu_gradeedit_menu'\n")) << "kept, not bound\n" << cnf;
    EXPECT_FALSE(has(cnf, "look.screen.path: 'sdcard/..")) << cnf;
    EXPECT_EQ(log_count("menu: no controller for uid"), 0) << read_host_file(out());
    EXPECT_EQ(log_count("ERROR: AddressSanitizer"), 0) << read_host_file(out());
}

// A factory reset rebinds the keys from the configuration it leaves:
// "Previous" brings the user's key 1 (the waveform) back, "Factory" the
// default one (help tips).
TEST_F(smart_keys_process_test, FactoryResetRebindsTheKeys)
{
    start("sk.1.id: 'func_waveform'\n"
          "opt.scope.waveform.intensity: 80\n");
    ask("factory-reset");
    ASSERT_TRUE(feature("property waveform_intensity 50")) << "the defaults, with the dialog up";
    event("push"); // "Previous"
    event("release");
    ASSERT_TRUE(feature("property waveform_intensity 80"));
    // Key 1's tap switches one of the two; which one is the question.
    auto tap_key_1 = [&] {
        const std::string before = ask("features", "function help_tips");
        click(1);
        std::string model;
        eventually([&] { return (model = ask("features", "function help_tips")) != before; });
        return model;
    };
    std::string model = tap_key_1();
    EXPECT_TRUE(has(model, "function waveform value 1 state on")) << model;
    EXPECT_TRUE(has(model, "function help_tips value 1 state on")) << model;

    ask("factory-reset");
    ASSERT_TRUE(feature("property waveform_intensity 50"));
    event("scroll-left"); // "Factory"
    event("push");
    event("release");
    // The store runs again once answered and writes the defaults.
    ASSERT_TRUE(eventually([&] {
        return has(read_host_file(root() + "/media/flash/kt9.cnf"), "sk.1.id: 'func_help_tips'\n");
    })) << read_host_file(root() + "/media/flash/kt9.cnf");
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
        fs::create_directories(root() + "/.sim/sdcard");
        std::ofstream(root() + "/.sim/sdcard/Warm.cube") << cube_text(9, 0.5);
        start(config);
        ask("sdcard insert", "");
        ASSERT_FALSE(ask("state", "/media/sdcard").empty()) << "the card is mounted";
        screen_plain_ = lut(0);
        // Main menu, Look, the section, the card's Root: the look load menu
        // on Warm.
        event("release");
        for (int i = 0; i < 3; ++i)
            event("scroll-right");
        event("release");
        for (int i = 0; i < section; ++i)
            event("scroll-right");
        event("release");
        for (int i = 0; i < 3; ++i)
            event("scroll-right");
        event("release");
        event("scroll-right"); // "New Smart Key"
        event("release");
    }
    std::string screen_plain_;
};

// Button 8 takes the look; the key then loads and removes it.
TEST_F(look_key_assign_test, KeyEightTakesTheLookAndLoadsIt)
{
    to_new_smart_key("");
    click(8);
    ASSERT_TRUE(wait_log("menu-smart: key '8' assigned with look 'Warm'\n")) << read_host_file(out());
    ask("screenshot /tmp/smart-new-look-key.png", "ok");
    EXPECT_EQ(lut(0), screen_plain_) << "binding loads nothing";

    click(8);
    look_loaded();
    EXPECT_TRUE(eventually([&] { return lut(0) != screen_plain_; }));
    click(8);
    EXPECT_TRUE(eventually([&] { return lut(0) == screen_plain_; }));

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
    ASSERT_TRUE(wait_log("menu-smart: key '1' assigned with look 'Warm'\n")) << read_host_file(out());
    EXPECT_EQ(log_count("assigned with look"), 1) << read_host_file(out());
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
    ASSERT_TRUE(wait_log("menu-smart: key '8' assigned with look 'Warm'\n")) << read_host_file(out());
    click(8);
    event("scroll-left"); // "Cancel"
    event("push");
    event("release");
    look_loaded(); // a load Cancel started would be over now
    EXPECT_EQ(lut(2), output_plain);
    click(8);
    event("push"); // "Change", the default
    event("release");
    look_loaded();
    EXPECT_TRUE(eventually([&] { return lut(2) != output_plain; }));
    const std::string cnf = finish();
    EXPECT_TRUE(has(cnf, "sk.8.details.target: 'output'\n")) << cnf;
    EXPECT_TRUE(has(cnf, "look.output.path: 'sdcard/Warm.cube'\n")) << cnf;
}

} // namespace
