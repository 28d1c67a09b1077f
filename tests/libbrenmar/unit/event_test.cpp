#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "brenmar/unit/event.h"
#include "sim_fixture.h"

namespace
{

class event_test : public sim_test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(event_init(), 0);
        writer_ = open(host("/tmp/kt9-event").c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer_, 0);
    }
    void TearDown() override
    {
        if (writer_ >= 0)
            close(writer_);
        event_uninit();
    }
    void send(const std::string &text) { ASSERT_EQ(write(writer_, text.data(), text.size()), (ssize_t)text.size()); }
    // The writer goes, as a shell's "printf ... > /tmp/kt9-event" does
    // after its write, and another opens the pipe.
    void reopen()
    {
        close(writer_);
        writer_ = -1;
        EXPECT_TRUE(drain().empty());
        writer_ = open(host("/tmp/kt9-event").c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer_, 0);
    }
    std::vector<event_type> drain()
    {
        std::vector<event_type> out;
        struct event e {
        };
        while (event_get(&e) == 1)
            out.push_back(e.type);
        return out;
    }

    stdin_pipe console_;
    int writer_ = -1;
};

TEST_F(event_test, PipeLinesBecomeEventsAndSeveralInOneWriteAreAllTaken)
{
    send("button-1-press\nscroll-left:5\nexit\n");
    EXPECT_EQ(drain(), (std::vector<event_type>{EVENT_BUTTON_1_PRESS, EVENT_SCROLL_LEFT, EVENT_EXIT}));
    EXPECT_TRUE(log_.has("event: info not currently supported (5)\n"));
}

// Text without a line end is refused once its writer has gone; while the
// writer keeps the pipe open it is the start of a line.
TEST_F(event_test, PipeRefusesUnknownNamesAndTextWithoutLineEndAtItsWritersEnd)
{
    struct {
        const char *write;
        const char *message;
        size_t events;
    } cases[] = {
        {"invalid\n", "invalid event id read from event pipe: [invalid]\n", 0},
        {"foo\n", "invalid event id read from event pipe: [foo]\n", 0},
        {"push", "invalid content read from event pipe: [push]\n", 0},
        {"push\nrel", "invalid content read from event pipe: [rel]\n", 1},
        // Binary is shown escaped, not passed on to the console.
        {"\x1b[2J\xff\n", "invalid event id read from event pipe: [\\x1b[2J\\xff]\n", 0},
        {"a\\b\x01", "invalid content read from event pipe: [a\\x5cb\\x01]\n", 0},
    };
    for (auto &c : cases) {
        log_.clear();
        send(c.write);
        EXPECT_EQ(drain().size(), c.events) << c.write;
        reopen();
        EXPECT_EQ(log_.lines(), std::vector<std::string>{c.message}) << c.write;
    }
}

// A line is what ends with a line end, however many writes carry it, each
// read on its own: its parts join, and the bound (127 bytes with the line
// end) counts the whole line.
TEST_F(event_test, PipeLineSplitAcrossWritesIsOneLine)
{
    const std::string dropped_132 =
        "event pipe: dropped a line of 132 bytes, longer than any event: [" + std::string(40, 'x') + "...]\n";
    struct {
        const char *name;
        std::vector<std::string> writes;
        std::vector<event_type> taken;
        std::vector<std::string> logged;
    } cases[] = {
        {"two parts", {"scroll-", "left\n"}, {EVENT_SCROLL_LEFT}, {}},
        {"three parts and the next line",
         {"butt", "on-1-", "press\nex", "it\n"},
         {EVENT_BUTTON_1_PRESS, EVENT_EXIT},
         {}},
        {"127 bytes in two parts",
         {"scroll-left:" + std::string(100, '9'), std::string(14, '9') + "\n"},
         {EVENT_SCROLL_LEFT},
         {"event: info not currently supported (" + std::string(114, '9') + ")\n"}},
        {"120 bytes, then an event", {std::string(120, 'x'), "scroll-left\n"}, {}, {dropped_132}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        std::vector<event_type> got;
        for (const std::string &w : c.writes) {
            send(w);
            std::vector<event_type> part = drain();
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(got, c.taken);
        EXPECT_EQ(log_.lines(), c.logged);
    }
}

TEST_F(event_test, PipeLinesLongerThanOneReadAreKeptWhole)
{
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "button-8-release\n";
    send(many);
    std::vector<event_type> got = drain();
    EXPECT_EQ(got, std::vector<event_type>(20, EVENT_BUTTON_8_RELEASE));
    EXPECT_FALSE(log_.has("invalid content read from event pipe: [button-8-rel]\n"));
}

// A line is taken only whole: one longer than the longest the pipe takes
// (127 bytes with its line end) is dropped with one message, whatever it
// ends in, and the line after it is read as usual.
TEST_F(event_test, PipeDropsLinesOverTheBoundWholeAndReadsTheNext)
{
    struct {
        std::string line;
        std::vector<event_type> taken;
        size_t dropped; // the length in the message, 0 for none
    } cases[] = {
        {std::string(635, 'A') + "button-1-press\n", {}, 650},
        {std::string(520, 'x') + "\n", {}, 521},
        {std::string(1999, 'A') + "\n", {}, 2000},
        {"scroll-left:" + std::string(114, '9') + "\n", {EVENT_SCROLL_LEFT}, 0},
        {"scroll-left:" + std::string(115, '9') + "\n", {}, 128},
    };
    for (auto &c : cases) {
        log_.clear();
        send(c.line + "button-2-press\n");
        std::vector<event_type> expected = c.taken;
        expected.push_back(EVENT_BUTTON_2_PRESS);
        EXPECT_EQ(drain(), expected) << c.line.size();
        const std::string message = "event pipe: dropped a line of " + std::to_string(c.dropped) +
                                    " bytes, longer than any event: [" + c.line.substr(0, 40) + "...]\n";
        EXPECT_EQ(log_.count(message), c.dropped ? 1 : 0) << c.line.size();
        // One message for the line: its drop, or the warning about its info.
        EXPECT_EQ(log_.lines().size(), 1u) << c.line.size();
    }
}

// Over the bound, a line stays dropped until its end comes, however many
// writes it takes and however long it grows; its writer going ends it too.
TEST_F(event_test, PipeLineOverTheBoundIsDroppedAcrossWritesAndAtItsWritersEnd)
{
    send(std::string(300, 'A'));
    EXPECT_TRUE(drain().empty());
    send(std::string(20000, 'B'));
    EXPECT_TRUE(drain().empty());
    send("button-1-press\npush\n");
    EXPECT_EQ(drain(), std::vector<event_type>{EVENT_PUSH});
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"event pipe: dropped a line of 20315 bytes, longer than any "
                                                     "event: [" +
                                                     std::string(40, 'A') + "...]\n"});

    log_.clear();
    send(std::string(200, 'C'));
    EXPECT_TRUE(drain().empty());
    close(writer_);
    writer_ = -1;
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"event pipe: dropped a line of 200 bytes, longer than any "
                                                     "event: [" +
                                                     std::string(40, 'C') + "...]\n"});
}

// Text that is no event goes in one call however much of it the pipe
// holds, so that an exit written after a flood is taken at once.
TEST_F(event_test, ExitAfterAFullPipeOfJunkIsTakenByTheNextCall)
{
    // As large as this machine lets a pipe grow (64 KiB at the least).
    fcntl(writer_, F_SETPIPE_SZ, 1 << 20);
    const int capacity = fcntl(writer_, F_GETPIPE_SZ);
    ASSERT_GE(capacity, 65536);
    std::string junk;
    for (int i = 0; i < 1000; ++i)
        junk += "foo\n";
    const size_t long_line = capacity - junk.size() - 6;
    junk += std::string(long_line - 1, 'J') + "\n";
    send(junk + "exit\n");
    struct event e {
    };
    ASSERT_EQ(event_get(&e), 1);
    EXPECT_EQ(e.type, EVENT_EXIT);
    EXPECT_EQ(log_.count("event pipe: dropped a line of " + std::to_string(long_line) +
                         " bytes, longer than any event: [" + std::string(40, 'J') + "...]\n"),
              1);
}

TEST_F(event_test, ConsoleKeysFollowTheKeyTable)
{
    struct {
        std::string bytes;
        event_type type;
    } cases[] = {
        {"\n", EVENT_RELEASE},
        {"\x1b", EVENT_EXIT},
        {"!", EVENT_BUTTON_1_PRESS},
        {"@", EVENT_BUTTON_2_PRESS},
        {"*", EVENT_BUTTON_8_PRESS},
        {"1", EVENT_BUTTON_1_RELEASE},
        {"8", EVENT_BUTTON_8_RELEASE},
        {"0", EVENT_PROX_1_IN},
        {"a", EVENT_PERIPHERAL_DETECT},
        {"d", EVENT_LOCK_CHANGE},
        {"p", EVENT_PUSH},
        {"q", EVENT_TOUCH_SWIPE_1},
        {"r", EVENT_TOUCH_SWIPE_4},
        {"u", EVENT_TOUCH_3},
        {"s", EVENT_TALLY_CHANGE},
        {"z", EVENT_FACTORY_RESET},
        {"\x1b[A", EVENT_SCROLL_LEFT},
        {"\x1b[D", EVENT_SCROLL_LEFT},
        {"\x1b[B", EVENT_SCROLL_RIGHT},
        {"\x1b[C", EVENT_SCROLL_RIGHT},
    };
    for (auto &c : cases) {
        console_.type(c.bytes);
        struct event e {
        };
        ASSERT_EQ(event_get(&e), 1) << c.bytes;
        EXPECT_EQ(e.type, c.type) << c.bytes;
    }
    for (const char *ignored : {"x", "9", "\x1b[Z"}) {
        console_.type(ignored);
        struct event e {
        };
        EXPECT_EQ(event_get(&e), 0) << ignored;
    }
}

TEST_F(event_test, SdlKeysAndQuitWhenVideoRuns)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_NE(SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE), nullptr);
    auto key = [](Uint8 type, SDLKey sym) {
        SDL_Event ev{};
        ev.type = type;
        ev.key.type = type;
        ev.key.keysym.sym = sym;
        SDL_PushEvent(&ev);
    };
    key(SDL_KEYDOWN, SDLK_RETURN);
    key(SDL_KEYUP, SDLK_RETURN);
    key(SDL_KEYDOWN, SDLK_3);
    key(SDL_KEYUP, SDLK_3);
    key(SDL_KEYDOWN, SDLK_RIGHT);
    key(SDL_KEYUP, SDLK_a); // only the key press of a letter counts
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    std::vector<event_type> got = drain();
    SDL_Quit();
    EXPECT_EQ(got, (std::vector<event_type>{EVENT_PUSH, EVENT_RELEASE, EVENT_BUTTON_3_PRESS, EVENT_BUTTON_3_RELEASE,
                                            EVENT_SCROLL_RIGHT, EVENT_EXIT}));
}

TEST_F(event_test, ButtonsAndSwipesAreRemappedByTheMappingInForceWhenQueued)
{
    struct {
        event_ui_mapping mapping;
        int button_of[9]; // index: button pressed; value: button delivered
        bool swipes_swap;
    } cases[] = {
        {EVENT_UI_MAPPING_NONE, {0, 1, 2, 3, 4, 5, 6, 7, 8}, false},
        {EVENT_UI_MAPPING_FLIP_V, {0, 4, 3, 2, 1, 8, 7, 6, 5}, false},
        {EVENT_UI_MAPPING_FLIP_H, {0, 5, 6, 7, 8, 1, 2, 3, 4}, true},
        {EVENT_UI_MAPPING_FLIP_BOTH, {0, 8, 7, 6, 5, 4, 3, 2, 1}, true},
    };
    for (auto &c : cases) {
        event_ui_mapping_set(c.mapping);
        std::string lines;
        for (int b = 1; b <= 8; ++b)
            lines += "button-" + std::to_string(b) + "-press\nbutton-" + std::to_string(b) + "-release\n";
        lines += "touch-swipe-1\ntouch-swipe-3\nscroll-left\n";
        send(lines);
        std::vector<event_type> got = drain();
        ASSERT_EQ(got.size(), 19u);
        for (int b = 1; b <= 8; ++b) {
            EXPECT_EQ(got[2 * (b - 1)], EVENT_BUTTON_1_PRESS + c.button_of[b] - 1) << c.mapping << " " << b;
            EXPECT_EQ(got[2 * (b - 1) + 1], EVENT_BUTTON_1_RELEASE + c.button_of[b] - 1) << c.mapping << " " << b;
        }
        EXPECT_EQ(got[16], c.swipes_swap ? EVENT_TOUCH_SWIPE_2 : EVENT_TOUCH_SWIPE_1) << c.mapping;
        EXPECT_EQ(got[17], EVENT_TOUCH_SWIPE_3);
        EXPECT_EQ(got[18], EVENT_SCROLL_LEFT);
    }
}

TEST_F(event_test, AReleaseGoesWhereItsPressWentWhenTheMappingChangesBetween)
{
    send("button-2-press\n");
    EXPECT_EQ(drain(), (std::vector<event_type>{EVENT_BUTTON_2_PRESS}));
    event_ui_mapping_set(EVENT_UI_MAPPING_FLIP_BOTH); // the rig turned while the key was held
    send("button-2-release\nbutton-2-press\n");
    EXPECT_EQ(drain(), (std::vector<event_type>{EVENT_BUTTON_2_RELEASE, EVENT_BUTTON_7_PRESS}));
    event_ui_mapping_set(EVENT_UI_MAPPING_NONE);
    send("button-2-release\nbutton-2-release\nbutton-3-release\n");
    // A release without a held press follows the mapping in force.
    EXPECT_EQ(drain(),
              (std::vector<event_type>{EVENT_BUTTON_7_RELEASE, EVENT_BUTTON_2_RELEASE, EVENT_BUTTON_3_RELEASE}));
}

TEST_F(event_test, IgnoredUserInputIsGoneButSystemEventsPass)
{
    event_ignore_user_input_set(1);
    send("button-1-press\nlock-change\nperipheral-detect\n");
    EXPECT_EQ(drain(), (std::vector<event_type>{EVENT_LOCK_CHANGE, EVENT_PERIPHERAL_DETECT}));
    send("button-2-press\n");
    console_.type("!");
    event_ignore_user_input_set(0);
    send("button-3-press\n");
    EXPECT_EQ(drain(), (std::vector<event_type>{EVENT_BUTTON_3_PRESS}));
}

TEST_F(event_test, EventsCarryCategoryAndTimeStamp)
{
    sim().clock().set_ms(0xFFFFFFF0ull + 0x100000000ull);
    send("tally-change\n");
    struct event e {
    };
    ASSERT_EQ(event_get(&e), 1);
    EXPECT_EQ(e.cat, EVENT_CATEGORY_EXP_DETECT);
    EXPECT_EQ(e.msec, 0xFFFFFFF0u);
    EXPECT_EQ(e.info, 0);
}

TEST(event_names_test, NamesAndCategories)
{
    EXPECT_STREQ(event_type_name(EVENT_INVALID), "invalid");
    EXPECT_STREQ(event_type_name(EVENT_BUTTON_8_RELEASE), "button-8-release");
    EXPECT_STREQ(event_type_name(EVENT_EXIT), "exit");
    EXPECT_EQ(event_type_name(static_cast<event_type>(45)), nullptr);
    EXPECT_STREQ(event_category_name(EVENT_CATEGORY_EXP_DETECT), "expansion-detect");
    EXPECT_EQ(event_category_name(static_cast<event_category>(4)), nullptr);
}

class event_lifecycle_test : public sim_test
{
};

TEST_F(event_lifecycle_test, InitTwiceUninitWithoutInitAndAPlantedFile)
{
    struct event e {
    };
    EXPECT_EQ(event_get(&e), -1);
    EXPECT_TRUE(log_.has("events: not initialized\n"));
    event_uninit();

    write_unit_file("/tmp/kt9-event", "exit\n");
    ASSERT_EQ(event_init(), 0);
    EXPECT_TRUE(log_.has("event pipe already existed\n"));
    EXPECT_EQ(event_get(&e), 0) << "a regular file in the pipe's place is not read";
    // ... but replaced by the pipe, which works.
    EXPECT_TRUE(log_.has("event pipe: replaced a stale file at /tmp/kt9-event\n"));
    EXPECT_TRUE(std::filesystem::is_fifo(host("/tmp/kt9-event")));
    EXPECT_EQ(event_init(), -1);
    EXPECT_TRUE(log_.has("event interface already initialized\n"));
    event_uninit();
    EXPECT_FALSE(std::filesystem::exists(host("/tmp/kt9-event")));

    // What is not a plain file is left alone, and no pipe is used.
    std::filesystem::create_directories(host("/tmp/kt9-event"));
    log_.clear();
    ASSERT_EQ(event_init(), 0);
    EXPECT_TRUE(log_.has("failed to create event pipe: [17] File exists\n"));
    EXPECT_TRUE(std::filesystem::is_directory(host("/tmp/kt9-event")));
    event_uninit();
}

} // namespace
