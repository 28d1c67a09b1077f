// The grade editor: value rules of the wheel, luma and saturation controls
// under real wheel input, the focus walk and the range pages, the picture
// left without the screen look under the editor (read back from the
// simulated FPGA), and the curve preview drawn into a buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/menu/menu.h"
#include "app/menus/menu_gradeedit.h"
#include "brenmar/base/log.h"
#include "look_menus_fixture.h"
#include "widget_probe.h"

namespace
{

std::vector<std::string> grade_calls;
int lookedit_init() { return 0; }
void lookedit_show() { grade_calls.push_back("lookedit.show"); }
void lookedit_hide() {}
int lookedit_handle(const struct event *) { return 1; }
menu_controller_t lookedit_stub = {"lookedit_menu", "Edit Look", lookedit_init, nullptr, lookedit_show,
                                   lookedit_hide,   nullptr,     nullptr,       nullptr, nullptr,
                                   lookedit_handle, nullptr,     nullptr,       nullptr};

int changes = 0;
look_node_t *changed_node = nullptr;
void on_change(look_node_t *node)
{
    changes++;
    changed_node = node;
}

class gradeedit_test : public look_menus_fixture
{
protected:
    gradeedit_test()
    {
        grade_calls.clear();
        changes = 0;
        changed_node = nullptr;
        // A recording look editor in place of the real one.
        lookedit_menu_unregister();
        menu_register_controller(&lookedit_stub);
        node_ = look_node_new(LOOK_NODE_GRADE);
        node_->payload = grade_ = look_gradenode_new();
        node_->enabled = 1;
        open();
    }
    ~gradeedit_test() override
    {
        gradeedit_menu_unregister();
        look_gradenode_free(grade_);
        look_node_free(node_);
    }

    // What the look editor does to open the editor on our node.
    void open()
    {
        menu_controller_set_defaults("gradeedit_menu");
        gradeedit_menu_set_node(node_);
        gradeedit_menu_set_change_callback(on_change);
        menu_controller_set_active("gradeedit_menu");
        menu_move_to_state(MENU_STATE_ON);
    }

    int send(event_type type, unsigned msec = 0)
    {
        struct event e = {EVENT_CATEGORY_USER_INPUT, type, msec ? msec : clock_ += 1000, 0};
        return menu_find_controller("gradeedit_menu")->handle_event(&e);
    }
    // A scroll of step 10: two quick scrolls before it set the pace.
    void fast(event_type type)
    {
        clock_ += 1000;
        menu_scroll_accelerate(clock_ - 40, 1, 10);
        menu_scroll_accelerate(clock_ - 20, 1, 10);
        send(type, clock_);
    }
    // The editor's widget at (x, y), the focused one when asked.
    widget_t *widget_at(int x, int y, int w = -1)
    {
        for (const linked_node_t *n = widgets_zorder()->head; n; n = n->next) {
            auto *wd = static_cast<widget_t *>(n->data);
            if (wd->x == x && wd->y == y && (w < 0 || wd->w == w))
                return wd;
        }
        return nullptr;
    }
    // Where the focus is: "selector", "saturation", "wheel", "luma",
    // "enable", "back".
    std::string focus()
    {
        const struct {
            int x, y;
            const char *name;
        } places[] = {{1080, 0, "selector"}, {1030, 50, "saturation"}, {1080, 50, "wheel"},
                      {1230, 50, "luma"},    {1080, 200, "enable"},    {1080, 246, "back"}};
        std::string found;
        for (const linked_node_t *n = widgets_zorder()->head; n; n = n->next) {
            auto *wd = static_cast<widget_t *>(n->data);
            for (const auto &p : places)
                if (wd->x == p.x && wd->y == p.y && wd->enabled && wd->focused == 1)
                    found += (found.empty() ? "" : "+") + std::string(p.name);
        }
        return found;
    }
    void to_page(int range)
    {
        while (page_ != range) {
            send(EVENT_RELEASE); // on the selector
            page_ = (page_ + 1) % 4;
        }
    }
    bool bypassed(int x, int y)
    {
        idle();
        auto screen = fpga_->screen();
        return screen && screen->bypassed_at(x, y);
    }

    look_node_t *node_ = nullptr;
    look_gradenode_t *grade_ = nullptr;
    unsigned clock_ = 100000;
    int page_ = 0;
};

TEST_F(gradeedit_test, TheWheelWalksTheOverallPageInOrder)
{
    EXPECT_EQ(focus(), "selector");
    to_page(3);
    // Right from the selector: saturation, the wheel's hue then strength,
    // luma, "Enable", back; and the same way home.
    const char *right[] = {"saturation", "wheel", "wheel", "luma", "enable", "back", "back"};
    for (const char *expected : right) {
        send(EVENT_SCROLL_RIGHT);
        EXPECT_EQ(focus(), expected);
    }
    const char *left[] = {"enable", "luma", "wheel", "wheel", "saturation", "selector", "selector"};
    for (const char *expected : left) {
        send(EVENT_SCROLL_LEFT);
        EXPECT_EQ(focus(), expected);
    }
}

TEST_F(gradeedit_test, TheSelectorCyclesTheRangesAndOnlyOverallShowsSaturation)
{
    widget_t *selector = widget_at(1080, 0);
    ASSERT_NE(selector, nullptr);
    const char *names[] = {"Midtones", "Highlights", "Overall", "Shadows"};
    for (int i = 0; i < 4; i++) {
        send(EVENT_RELEASE);
        SCOPED_TRACE(names[i]);
        auto texts = shown_texts(selector);
        ASSERT_FALSE(texts.empty());
        widget_t *sat = widget_at(1030, 50);
        ASSERT_NE(sat, nullptr);
        EXPECT_EQ(sat->enabled, i == 2);
        // Only the page's own wheel is shown.
        int wheels = 0;
        for (const linked_node_t *n = widgets_zorder()->head; n; n = n->next) {
            auto *wd = static_cast<widget_t *>(n->data);
            wheels += wd->x == 1080 && wd->y == 50 && wd->enabled;
        }
        EXPECT_EQ(wheels, 1);
    }
    // Shadows again: its wheel is the one changed by input.
    send(EVENT_SCROLL_RIGHT); // the wheel, hue selected
    send(EVENT_RELEASE);      // edit
    send(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(grade_->shadows.colorbal_hue, 1);
    EXPECT_EQ(grade_->overall.colorbal_hue, 0);
}

TEST_F(gradeedit_test, ValuesWrapOrStopAtTheirLimits)
{
    struct row {
        const char *what;
        int page;   // range page
        int rights; // scrolls right from the selector to the control
        int *value; // the node's field
        int start;
        event_type dir;
        int expected;
    } rows[] = {
        {"hue wraps up", 0, 1, &grade_->shadows.colorbal_hue, 355, EVENT_SCROLL_RIGHT, 5},
        {"hue wraps down", 1, 1, &grade_->midtones.colorbal_hue, 3, EVENT_SCROLL_LEFT, 353},
        {"hue from a file beyond 359", 2, 1, &grade_->highlights.colorbal_hue, 725, EVENT_SCROLL_RIGHT, 15},
        {"strength stops at 100", 0, 2, &grade_->shadows.colorbal_strength, 100, EVENT_SCROLL_RIGHT, 100},
        {"strength stops at -100", 2, 2, &grade_->highlights.colorbal_strength, -95, EVENT_SCROLL_LEFT, -100},
        {"luma stops at 80", 3, 4, &grade_->overall.luma, 75, EVENT_SCROLL_RIGHT, 80},
        {"luma stops at -80", 1, 3, &grade_->midtones.luma, -80, EVENT_SCROLL_LEFT, -80},
        {"saturation stops at 100", 3, 1, &grade_->saturation, 96, EVENT_SCROLL_RIGHT, 100},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        menu_controller_set_defaults("gradeedit_menu");
        page_ = 0;
        to_page(r.page);
        *r.value = r.start;
        gradeedit_menu_set_node(node_);
        for (int i = 0; i < r.rights; i++)
            send(EVENT_SCROLL_RIGHT);
        send(EVENT_RELEASE); // edit
        const int before = changes;
        fast(r.dir);
        EXPECT_EQ(*r.value, r.expected);
        EXPECT_EQ(changes, before + 1);
        EXPECT_EQ(changed_node, node_);
        send(EVENT_RELEASE); // done
    }
}

TEST_F(gradeedit_test, SaturationMovesInStepsOfTwo)
{
    grade_->saturation = -100; // shown as 0
    gradeedit_menu_set_node(node_);
    to_page(3);
    send(EVENT_SCROLL_RIGHT);
    send(EVENT_RELEASE);
    send(EVENT_SCROLL_RIGHT); // a slow step of 1 on the shown value
    EXPECT_EQ(grade_->saturation, -98);
    send(EVENT_SCROLL_LEFT);
    send(EVENT_SCROLL_LEFT); // the shown value stops at 0
    EXPECT_EQ(grade_->saturation, -100);
}

TEST_F(gradeedit_test, EnableTogglesTheNodeAndBackReturnsToTheLookEditor)
{
    for (int i = 0; i < 4; i++) // the wheel's hue and strength, luma, "Enable"
        send(EVENT_SCROLL_RIGHT);
    ASSERT_EQ(focus(), "enable");
    send(EVENT_RELEASE);
    EXPECT_EQ(node_->enabled, 0);
    EXPECT_EQ(changes, 1);
    widget_t *enable = widget_at(1080, 200);
    EXPECT_TRUE(image_shown(enable, grade_skin_.enable_off));
    send(EVENT_RELEASE);
    EXPECT_EQ(node_->enabled, 1);
    EXPECT_TRUE(image_shown(enable, grade_skin_.enable_on));

    send(EVENT_SCROLL_RIGHT);
    send(EVENT_RELEASE);
    EXPECT_EQ(grade_calls, std::vector<std::string>{"lookedit.show"});
    // Hidden, the editor has let go of the node (the look editor rebuilds
    // its copy meanwhile): shown again without one, input changes nothing
    // and calls no one.
    changes = 0;
    menu_controller_set_defaults("gradeedit_menu");
    menu_controller_set_active("gradeedit_menu");
    send(EVENT_SCROLL_RIGHT);
    send(EVENT_RELEASE);
    send(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(grade_->shadows.colorbal_hue, 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(gradeedit_test, ANodeOfAnotherTypeIsRefused)
{
    log_capture log;
    look_node_t *lut_node = look_node_new(LOOK_NODE_LOOK);
    gradeedit_menu_set_node(lut_node);
    EXPECT_EQ(log.count("gradeedit: attemped to set non grade node\n"), 1);
    look_node_free(lut_node);
    send(EVENT_SCROLL_RIGHT);
    send(EVENT_RELEASE);
    send(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(grade_->shadows.colorbal_hue, 1); // still our node
}

TEST_F(gradeedit_test, ThePictureUnderTheEditorIsLeftWithoutTheLook)
{
    EXPECT_TRUE(bypassed(100, 100));   // curve
    EXPECT_TRUE(bypassed(1150, 20));   // range selector
    EXPECT_TRUE(bypassed(1250, 150));  // luma
    EXPECT_TRUE(bypassed(1100, 270));  // back
    EXPECT_FALSE(bypassed(1050, 100)); // saturation: not on this page
    EXPECT_FALSE(bypassed(640, 400));
    to_page(3);
    EXPECT_TRUE(bypassed(1050, 100));
    menu_controller_set_active("lookedit_menu");
    for (auto [x, y] : {std::pair{100, 100}, {1150, 20}, {1050, 100}, {1100, 270}})
        EXPECT_FALSE(bypassed(x, y)) << x << "," << y;
}

// ---- the curve preview ----

struct curve_buffer {
    static constexpr int kW = 190, kH = 190, kGuard = 64;
    static constexpr uint32_t kGuardWord = 0x5a5a5a5a;
    std::vector<uint32_t> words = std::vector<uint32_t>(kW * kH + 2 * kGuard, kGuardWord);
    curve_buffer() { std::fill(words.begin() + kGuard, words.end() - kGuard, 0u); }
    uint32_t *pixels() { return words.data() + kGuard; }
    uint32_t at(int x, int y) { return pixels()[y * kW + x]; }
    bool guards_intact()
    {
        for (int i = 0; i < kGuard; i++)
            if (words[i] != kGuardWord || words[words.size() - 1 - i] != kGuardWord)
                return false;
        return true;
    }
};

TEST(gradeedit_curve, ANeutralGradeIsOneWhiteDiagonal)
{
    look_gradenode_t neutral{};
    curve_buffer b;
    gradeedit_draw_curves_into(&neutral, b.pixels(), b.kW, b.kH);
    // The sample points lie on the diagonal: all three curves cover them
    // fully, and each channel saturates on its own into white.
    for (int k = 0; k <= 32; k++) {
        const int x = k * 189 / 32, level = 189 * ((k * 522240) / 256) / 65280;
        EXPECT_EQ(b.at(x, 189 - level), 0xffffffffu) << "k " << k;
    }
    // Nothing but grey tones: no pixel took one channel without the others.
    for (int y = 0; y < b.kH; y++)
        for (int x = 0; x < b.kW; x++) {
            const uint32_t p = b.at(x, y);
            ASSERT_TRUE((p & 0xff) == ((p >> 8) & 0xff) && (p & 0xff) == ((p >> 16) & 0xff)) << x << "," << y;
        }
    EXPECT_EQ(b.at(0, 0), 0u);
    EXPECT_EQ(b.at(189, 189), 0u);
}

TEST(gradeedit_curve, ExtremeGradesStayInsideTheBuffer)
{
    look_gradenode_t lifted{}, crushed{}, tinted{};
    lifted.overall.luma = 1600; // beyond the editor's own limits, as a file may hold
    lifted.shadows.luma = 1600;
    crushed.overall.luma = -1600;
    tinted.highlights = {240, 1600, 80};
    tinted.saturation = 1600;
    for (const look_gradenode_t *g : {&lifted, &crushed, &tinted}) {
        curve_buffer b;
        gradeedit_draw_curves_into(g, b.pixels(), b.kW, b.kH);
        EXPECT_TRUE(b.guards_intact());
    }
    // A lifted grade runs along the top row, a crushed one the bottom.
    curve_buffer top, bottom;
    gradeedit_draw_curves_into(&lifted, top.pixels(), top.kW, top.kH);
    gradeedit_draw_curves_into(&crushed, bottom.pixels(), bottom.kW, bottom.kH);
    EXPECT_EQ(top.at(95, 0), 0xffffffffu);
    EXPECT_EQ(bottom.at(95, 189), 0xffffffffu);
}

TEST(gradeedit_curve, ATintSeparatesTheCurvesInTheirOwnColours)
{
    look_gradenode_t red{};
    red.overall = {240, 60, 0}; // hue 240 is red
    curve_buffer b;
    gradeedit_draw_curves_into(&red, b.pixels(), b.kW, b.kH);
    // At the middle sample (x 94) each curve covers its pixel fully: the
    // red one lies above the blue one (which may share its pixel with the
    // green one, turning it cyan, never carrying into red).
    auto top_of = [&](int shift) {
        for (int y = 0; y < b.kH; y++)
            if (b.at(94, y) >> 24 == 0xff && ((b.at(94, y) >> shift) & 0xff) == 0xff)
                return y;
        return -1;
    };
    const int red_y = top_of(16), blue_y = top_of(0);
    ASSERT_GE(red_y, 0);
    ASSERT_GE(blue_y, 0);
    EXPECT_EQ(b.at(94, red_y), 0xffff0000u);
    EXPECT_LT(red_y, blue_y);
}

} // namespace
