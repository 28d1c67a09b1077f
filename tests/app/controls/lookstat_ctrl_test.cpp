// The look status badge over look control on a 1280 x 800 screen: which
// side shows what, the highlight's fade on the simulated clock, the 3 s
// display, names cut to fit, and the panel as the user sees it.
#include "app/controls/lookstat_ctrl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/color/look_ctrl.h"
#include "app/looks/look_file.h"
#include "look_files.h"
#include "looks_fixture.h"
#include "panel_png.h"
#include "sim/sim_control.h"

namespace
{

constexpr uint32_t kScreenIconColour = 0xff20a200;
constexpr uint32_t kOutputIconColour = 0xff2060c0;
constexpr uint32_t kLinkedIconColour = 0xffc06020;

class lookstat_ctrl_test : public looks_fixture
{
protected:
    lookstat_ctrl_test()
    {
        write_unit_file("/media/sdcard/Night.cube", cube_text(9, 0.5));
        look_t *warm = grade_look("Warm");
        EXPECT_EQ(look_write(warm, "/media/flash/looks/created/Warm.brm"), 0);
        look_destroy(warm);
    }
    ~lookstat_ctrl_test() override
    {
        lookstat_ctrl_uninit();
        for (image_t *i : {screen_, output_, linked_})
            image_delete(i);
    }
    // Starts look control and the badge; the badge's five widgets are the
    // top ones then: screen icon, linked icon, output icon, screen name,
    // output name.
    void start(lookstat_ctrl_resources *res = nullptr)
    {
        ASSERT_EQ(look_ctrl_init(), 0);
        ASSERT_EQ(lookstat_ctrl_init(res ? res : &res_), 0);
        const std::vector<widget_t *> all = zorder();
        ASSERT_GE(all.size(), 5u);
        badge_.assign(all.end() - 5, all.end());
    }
    void load(int slot, const char *path)
    {
        ASSERT_EQ(look_ctrl_load_look(slot, path), 0);
        after(1);
        ASSERT_EQ(slot_path(slot), path);
    }
    widget_t *screen_icon() const { return badge_[0]; }
    widget_t *linked_icon() const { return badge_[1]; }
    widget_t *output_icon() const { return badge_[2]; }
    widget_t *screen_name() const { return badge_[3]; }
    widget_t *output_name() const { return badge_[4]; }
    static bool shown(widget_t *w) { return widget_get_enable(w) != 0; }
    // The width of the name shown in a box, 0 when the box is hidden or
    // empty.
    static int name_width(widget_t *box)
    {
        if (!shown(box) || widget_nelements(box) == 0)
            return 0;
        return widget_element(box, 0)->w;
    }
    static int text_width(const std::string &text) { return static_cast<int>(text.size()) * mono_advance(20); }
    static int x_of(widget_t *w)
    {
        int x, y, wd, h;
        widget_get_location(w, &x, &y, &wd, &h);
        return x;
    }

    image_t *screen_ = solid_image(34, 28, kScreenIconColour);
    image_t *output_ = solid_image(36, 28, kOutputIconColour);
    image_t *linked_ = solid_image(76, 28, kLinkedIconColour);
    lookstat_ctrl_resources res_ = {mono(20), screen_, output_, linked_};
    std::vector<widget_t *> badge_;
};

TEST_F(lookstat_ctrl_test, EachSideShowsItsLookWhenItApplies)
{
    start();
    lookstat_ctrl_set_screen_display(1);
    lookstat_ctrl_set_output_display(1);
    EXPECT_FALSE(shown(screen_icon()) || shown(linked_icon()) || shown(output_icon())) << "no looks, nothing";

    int x, y, w, h;
    widget_get_location(screen_icon(), &x, &y, &w, &h);
    EXPECT_EQ(x, 14);
    EXPECT_EQ(y, 6) << "centred in the 40-pixel strip";
    EXPECT_EQ(x_of(output_icon()), 1280 - 36 - 14);

    load(0, "internal_created/Warm.brm");
    EXPECT_TRUE(shown(screen_icon()));
    EXPECT_FALSE(shown(linked_icon()));
    EXPECT_EQ(name_width(screen_name()), text_width("KT9 / Warm"));
    EXPECT_EQ(x_of(screen_name()), 14 + 34 + 10);

    load(1, "sdcard/Night.cube");
    EXPECT_TRUE(shown(output_icon()));
    EXPECT_EQ(name_width(output_name()), text_width("SD Card / Night"));
    EXPECT_EQ(x_of(output_name()), 1280 - 36 - 14 - 10 - text_width("SD Card / Night")) << "ends beside its icon";

    struct {
        const char *what;
        std::function<void()> change;
        bool screen_icon, linked_icon, output_icon;
        std::string screen_name, output_name;
    } cases[] = {
        {"linked: the linked icon and the screen name only", [] { look_ctrl_set_looks_linked(1); }, false, true, false,
         "KT9 / Warm", ""},
        {"unlinked again", [] { look_ctrl_set_looks_linked(0); }, true, false, true, "KT9 / Warm", "SD Card / Night"},
        {"an edited look is unsaved",
         [] {
             look_t *edit = grade_look("Edit");
             look_ctrl_set_look(0, edit);
             look_destroy(edit);
         },
         true, false, true, "Unsaved Look", "SD Card / Night"},
        {"a disabled screen look hides the left side", [] { look_ctrl_set_screen_look_enabled(0); }, false, false, true,
         "", "SD Card / Night"},
        {"enabled again", [] { look_ctrl_set_screen_look_enabled(1); }, true, false, true, "Unsaved Look",
         "SD Card / Night"},
        {"an unsaved look without nodes shows nothing",
         [] {
             look_t *empty = look_new();
             look_ctrl_set_look(0, empty);
             look_destroy(empty);
         },
         false, false, true, "", "SD Card / Night"},
        {"the output look goes", [] { look_ctrl_set_look(1, nullptr); }, false, false, false, "", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(shown(screen_icon()), c.screen_icon);
        EXPECT_EQ(shown(linked_icon()), c.linked_icon);
        EXPECT_EQ(shown(output_icon()), c.output_icon);
        EXPECT_EQ(name_width(screen_name()), c.screen_name.empty() ? 0 : text_width(c.screen_name));
        EXPECT_EQ(name_width(output_name()), c.output_name.empty() ? 0 : text_width(c.output_name));
    }
}

TEST_F(lookstat_ctrl_test, ChangedNameFlashesWhiteAndShowsForThreeSeconds)
{
    start();
    sim().clock().set_mode(sim_clock::mode::manual);
    look_t *edit = grade_look("Edit");
    look_ctrl_set_look(0, edit);
    look_destroy(edit);
    EXPECT_EQ(name_width(screen_name()), text_width("Unsaved Look"));

    struct {
        uint32_t at;     // ms after the change
        int white_alpha; // -1: no white copy
        bool name_shown;
    } steps[] = {
        {185, 0, true},    {200, 0, true},   {350, 127, true}, {500, 255, true},
        {1000, 127, true}, {1500, -1, true}, {2985, -1, true}, {3001, -1, false},
    };
    uint32_t now = 0;
    for (auto &s : steps) {
        SCOPED_TRACE(s.at);
        after(s.at - now);
        now = s.at;
        EXPECT_EQ(shown(screen_name()), s.name_shown);
        EXPECT_EQ(shown(screen_icon()), s.name_shown);
        if (!s.name_shown)
            continue;
        ASSERT_EQ(widget_nelements(screen_name()), s.white_alpha < 0 ? 1 : 2);
        EXPECT_EQ(widget_element(screen_name(), 0)->alpha, 255) << "the grey name";
        if (s.white_alpha >= 0) {
            EXPECT_EQ(widget_element(screen_name(), 1)->alpha, s.white_alpha);
        }
    }

    // With the display on the name stays.
    lookstat_ctrl_set_screen_display(1);
    EXPECT_TRUE(shown(screen_name()));
    after(10000);
    EXPECT_TRUE(shown(screen_name()));
}

TEST_F(lookstat_ctrl_test, LongNamesAreCutSoThatTheSidesNeverMeet)
{
    const std::string long_name(80, 'W');
    write_unit_file("/media/sdcard/" + long_name + ".cube", cube_text());
    look_t *look = grade_look("L");
    ASSERT_EQ(look_write(look, ("/media/flash/looks/created/" + long_name + ".brm").c_str()), 0);
    look_destroy(look);
    start();
    lookstat_ctrl_set_screen_display(1);
    lookstat_ctrl_set_output_display(1);
    load(0, ("internal_created/" + long_name + ".brm").c_str());
    load(1, ("sdcard/" + long_name + ".cube").c_str());

    const int left_room = 440 - 34 - 14, right_room = (1280 - 36 - 14) + 440 - 1280;
    int left = name_width(screen_name()), right = name_width(output_name());
    EXPECT_LE(left, left_room);
    EXPECT_GT(left, left_room - 4 * mono_advance(20)) << "cut, not dropped";
    EXPECT_LE(right, right_room);
    EXPECT_GT(right, right_room - 4 * mono_advance(20));
    EXPECT_LT(x_of(screen_name()) + left, x_of(output_name()));
    EXPECT_EQ(x_of(output_name()) + right, 1280 - 36 - 14 - 10);

    // Smart keys in both top corners (260 pixels each): the icons stand
    // inside them and each name keeps to its half of what is left.
    const int left_before = left;
    lookstat_ctrl_set_margins(260, 260);
    EXPECT_EQ(x_of(screen_icon()), 260 + 14);
    EXPECT_EQ(x_of(output_icon()), 1280 - 260 - 14 - 36);
    left = name_width(screen_name());
    right = name_width(output_name());
    EXPECT_EQ(x_of(screen_name()), 260 + 14 + 34 + 10);
    EXPECT_LE(x_of(screen_name()) + left, 640 - 10);
    EXPECT_GT(left, 640 - 10 - x_of(screen_name()) - 4 * mono_advance(20)) << "cut, not dropped";
    EXPECT_GE(x_of(output_name()), 640 + 10);
    EXPECT_EQ(x_of(output_name()) + right, 1280 - 260 - 14 - 36 - 10);
    lookstat_ctrl_set_margins(0, 0);
    EXPECT_EQ(x_of(screen_icon()), 14);
    EXPECT_EQ(name_width(screen_name()), left_before);
}

// A name as long as the card allows (255 bytes with its extension, made
// of two-byte characters) is cut with "..." to fill the room of its side,
// between characters, instead of being left out.
TEST_F(lookstat_ctrl_test, ANameOfTheLongestFileNameIsCutBetweenCharacters)
{
    std::string stem = "KT";
    while (stem.size() + 2 + 5 <= 255)
        stem += "\xc3\xa9"; // é
    const std::string file = stem + ".cube";
    ASSERT_EQ(file.size(), 255u);
    write_unit_file("/media/sdcard/" + file, cube_text());
    start();
    lookstat_ctrl_set_screen_display(1);
    load(0, ("sdcard/" + file).c_str());

    // Whole characters of "SD Card / KTéé", as many as fit with the dots
    // in 440 - 34 - 14 pixels (one advance each in this font).
    const int room = 440 - 34 - 14, chars = room / mono_advance(20) - 3;
    const std::string full = "SD Card / " + stem;
    size_t cut = 0;
    for (int n = 0; n < chars; ++n)
        cut += static_cast<unsigned char>(full[cut]) >= 0xc0 ? 2 : 1;
    widget_t *expected = widget_create(0, 0, 450, 40);
    element_t *text = widget_add_text(expected, 0, 0, mono(20), 0xFF666666, (full.substr(0, cut) + "...").c_str());
    ASSERT_TRUE(text);
    ASSERT_TRUE(shown(screen_name()));
    ASSERT_GE(widget_nelements(screen_name()), 1);
    element_t *grey = widget_element(screen_name(), 0);
    EXPECT_EQ(grey->w, text->w);
    EXPECT_EQ(grey->w, (chars + 3) * mono_advance(20));
    EXPECT_EQ(surface_pixels(grey->surface), surface_pixels(text->surface)) << "the same text";
    widget_delete(expected);
}

// The badge on the panel with the product's icons and font: a screen look
// at the left, a separate output look at the right.
TEST_F(lookstat_ctrl_test, PanelShowsBothLooks)
{
    image_t *screen = image_load("/kt9/graphics/lutstat_primary_on.tga");
    image_t *output = image_load("/kt9/graphics/lutstat_output_on.tga");
    image_t *linked = image_load("/kt9/graphics/lutstat_linked.tga");
    // Fonts are never freed: kept reachable for the process, as the program
    // keeps its own.
    static font_t *font = font_load("/kt9/graphics/futura-medium-bt.ttf", 20);
    ASSERT_TRUE(screen && output && linked && font);
    lookstat_ctrl_resources res = {font, screen, output, linked};
    start(&res);
    lookstat_ctrl_set_screen_display(1);
    lookstat_ctrl_set_output_display(1);
    load(0, "internal_created/Warm.brm");
    load(1, "sdcard/Night.cube");
    redraw();

    // As composed: no start-up turned the display for the SB panel's mount.
    ASSERT_EQ(sim_control_execute(sim(), "screenshot-raster /tmp/badge.png"), "ok /tmp/badge.png\n");
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(read_png(host("/tmp/badge.png"), &w, &h, &px));
    ASSERT_EQ(w, 1280);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
    auto count = [&](int x0, int x1, const std::function<bool(uint32_t)> &is) {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = x0; x < x1; ++x)
                n += is(at(x, y));
        return n;
    };
    auto green = [](uint32_t p) { return ((p >> 8) & 0xff) > 120 && ((p >> 16) & 0xff) < 80; };
    // The name's grey after the OSD's blending: neutral within a code or
    // two.
    auto grey = [](uint32_t p) {
        int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        return r > 40 && std::abs(r - g) <= 4 && std::abs(g - b) <= 4;
    };
    EXPECT_GT(count(14, 48, green), 200) << "the screen icon's green panel";
    EXPECT_GT(count(58, 200, grey), 50) << "the screen look's name in grey";
    EXPECT_GT(count(1280 - 50, 1280 - 14, green), 50) << "the output icon's arrow";
    EXPECT_GT(count(1000, 1280 - 60, grey), 50) << "the output look's name";
    EXPECT_EQ(count(400, 800, grey) + count(400, 800, green), 0) << "nothing in between";
    lookstat_ctrl_uninit();
    for (image_t *i : {screen, output, linked})
        image_delete(i);
}

} // namespace
