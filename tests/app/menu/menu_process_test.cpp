// The menu framework inside kt9_app on the simulator: input from the
// simulated buttons and wheel reaches its responder, which opens a menu
// and lets the idle close take it down again once the menu allows it; with
// --nofadeout the menu stays until it is closed.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim_fixture.h"

namespace
{

class menu_process_test : public ::testing::Test
{
protected:
    std::string root() const { return dir_.path() + "/root"; }
    std::string out() const { return dir_.path() + "/out.txt"; }

    // Line-buffered output in a file, so that the test can follow the log
    // while the program runs (stdbuf preloads a library, which a sanitizer
    // build must be told to accept).
    void start(const std::string &options)
    {
        app_ = std::make_unique<child_process>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec stdbuf -oL " + program_command(KT9_APP_PATH) + " --console " + options +
                                         " > " + out()},
            std::vector<std::string>{"KT9_SIM_ROOT=" + root(), "ASAN_OPTIONS=verify_asan_link_order=0"});
        ASSERT_TRUE(wait_for(out(), "KT9 app ready", 1)) << read_host_file(out());
    }
    void send(const std::string &path, const std::string &line)
    {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << path;
        const std::string l = line + "\n";
        ASSERT_EQ(write(fd, l.data(), l.size()), ssize_t(l.size()));
        close(fd);
    }
    void control(const std::string &line) { send(root() + "/.sim/control", line); }
    // Waits until `text` occurs `count` times in the file at `path`.
    static bool wait_for(const std::string &path, const std::string &text, int count)
    {
        for (int i = 0; i < 4000; ++i) {
            const std::string content = read_host_file(path);
            int n = 0;
            for (size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
                ++n;
            if (n >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The vertical syncs the program has waited for: one per pass of its
    // main loop.
    int vsyncs()
    {
        control("panel");
        EXPECT_TRUE(wait_for(root() + "/.sim/control.out", "vsyncs: ", ++panels_));
        const std::string text = read_host_file(root() + "/.sim/control.out");
        return std::stoi(text.substr(text.rfind("vsyncs: ") + 8));
    }
    // The menu's state moves in the program's output, in order.
    std::vector<std::string> moves()
    {
        const std::string text = read_host_file(out());
        std::vector<std::string> found;
        const std::string key = "menu: moved to state: ";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            found.push_back(text.substr(at + key.size(), text.find('\n', at) - at - key.size()));
        return found;
    }
    void finish()
    {
        send(root() + "/tmp/kt9-event", "exit");
        process_result r = app_->finish();
        EXPECT_EQ(r.status, 0) << r.err;
        err_ = r.err;
    }

    temp_dir dir_;
    std::unique_ptr<child_process> app_;
    int panels_ = 0;
    std::string err_;
};

TEST_F(menu_process_test, InputOpensTheMenuAndTheIdleCloseTakesItDown)
{
    start("");
    control("press 1");
    ASSERT_TRUE(wait_for(out(), "menu: moved to state: off", 1)) << read_host_file(out());
    finish();
    EXPECT_EQ(moves(), (std::vector<std::string>{"on", "transition-off", "off"}));
    // The press opened the smart keys, whose display time then ran out.
    EXPECT_EQ(err_.find("menu: no controller for uid 'smart'\n"), std::string::npos) << err_;
}

TEST_F(menu_process_test, NoFadeOutKeepsTheMenuUntilClosed)
{
    start("--nofadeout");
    control("wheel release");
    ASSERT_TRUE(wait_for(out(), "menu: moved to state: on", 1)) << read_host_file(out());
    // Twenty passes of the main loop: the idle close, left to itself, acts
    // in two.
    const int from = vsyncs();
    while (vsyncs() < from + 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    control("touch 1");
    ASSERT_TRUE(wait_for(out(), "menu: moved to state: off", 1)) << read_host_file(out());
    finish();
    EXPECT_EQ(moves(), (std::vector<std::string>{"on", "off"})) << "touch 1 closed it, not the idle close";
    // The wheel's release opened the main menu, which is registered.
    EXPECT_EQ(err_.find("menu: no controller for uid"), std::string::npos) << err_;
}

} // namespace
