// The menu framework inside kt9_app on the simulator: input from the
// simulated buttons and wheel reaches its responder, which opens a menu
// and lets the idle close take it down again once the menu allows it; with
// --nofadeout the menu stays until it is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_session.h"

namespace
{

class menu_process_test : public ::testing::Test
{
protected:
    void start(const std::vector<std::string> &options)
    {
        std::vector<std::string> args = {"--console"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(app_.start(args)) << app_.log();
    }
    // The vertical syncs the program has waited for: one per pass of its
    // main loop.
    int vsyncs()
    {
        const std::string panel = app_.ask("panel");
        const size_t at = panel.find("vsyncs: ");
        return at == std::string::npos ? -1 : std::stoi(panel.substr(at + 8));
    }
    // The menu's state moves in the program's output, in order.
    std::vector<std::string> moves()
    {
        const std::string &text = app_.out();
        std::vector<std::string> found;
        const std::string key = "menu: moved to state: ";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            found.push_back(text.substr(at + key.size(), text.find('\n', at) - at - key.size()));
        return found;
    }
    void finish()
    {
        process_result r = app_.stop();
        EXPECT_EQ(r.status, 0) << r.err;
        err_ = r.err;
    }

    app_session app_;
    std::string err_;
};

TEST_F(menu_process_test, InputOpensTheMenuAndTheIdleCloseTakesItDown)
{
    start({});
    app_.ask("press 1");
    ASSERT_TRUE(app_.wait_for_log("menu: moved to state: off")) << app_.log();
    finish();
    EXPECT_EQ(moves(), (std::vector<std::string>{"on", "transition-off", "off"}));
    // The press opened the smart keys, whose display time then ran out.
    EXPECT_EQ(err_.find("menu: no controller for uid 'smart'\n"), std::string::npos) << err_;
}

TEST_F(menu_process_test, NoFadeOutKeepsTheMenuUntilClosed)
{
    start({"--nofadeout"});
    app_.ask("wheel release");
    ASSERT_TRUE(app_.wait_for_log("menu: moved to state: on")) << app_.log();
    // Twenty passes of the main loop: the idle close, left to itself, acts
    // in two.
    const int from = vsyncs();
    ASSERT_TRUE(app_.until([&] { return vsyncs() >= from + 20; }));
    app_.ask("touch 1");
    ASSERT_TRUE(app_.wait_for_log("menu: moved to state: off")) << app_.log();
    finish();
    EXPECT_EQ(moves(), (std::vector<std::string>{"on", "off"})) << "touch 1 closed it, not the idle close";
    // The wheel's release opened the main menu, which is registered.
    EXPECT_EQ(err_.find("menu: no controller for uid"), std::string::npos) << err_;
}

} // namespace
