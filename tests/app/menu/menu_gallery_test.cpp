// The widget gallery: every widget kind of the menus, the smart keys, the
// grade editor and the battery, in each of its states, laid out on the
// 1280 x 800 OSD with the generated graphics and the display font, and
// dumped as panel pictures for review ($KT9_GALLERY_DIR, else the build's
// "gallery" folder). The checks here only make sure each page was drawn
// where it belongs; the pictures are for the eye.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/menu/widget_color.h"
#include "app/menu/widget_colorbalance.h"
#include "app/menu/widget_grade_summary.h"
#include "app/menu/widget_group_label.h"
#include "app/menu/widget_hold_hint.h"
#include "app/menu/widget_imagelevel.h"
#include "app/menu/widget_imagescroll.h"
#include "app/menu/widget_location.h"
#include "app/menu/widget_menubutton.h"
#include "app/menu/widget_onoff.h"
#include "app/menu/widget_pager.h"
#include "app/menu/widget_range.h"
#include "app/menu/widget_select.h"
#include "app/menu/widget_selectsingle.h"
#include "app/ui/widgets/widget_battery.h"
#include "app/ui/widgets/widget_keydetail.h"
#include "app/ui/widgets/widget_pospages.h"
#include "app/ui/widgets/widget_smart_pages.h"
#include "app/ui/widgets/widget_smartkey.h"
#include "brenmar/gui/widget_label.h"
#include "widgets_fixture.h"

namespace
{

using namespace skin_colours;

// Each page is built on a 1280 x 800 fixture with the task loop started, which the smart keys'
// animations below need in order to advance.
class menu_gallery_test : public widgets_fixture
{
protected:
    menu_gallery_test() : widgets_fixture(1280, 800) { tasks_init(); }
    // Widgets go first, then the task loop, and only then the cached images, so the images outlive
    // every widget built from them.
    ~menu_gallery_test() override
    {
        clear();
        tasks_uninit();
        for (auto &[name, image] : loaded_)
            image_delete(image);
    }

    // The display font, kept for the process as the programs keep theirs.
    font_t *font(int size)
    {
        // The map is allocated once and never freed, so each size is loaded on first use and kept
        // for the process. A failed load stays null and is tried again on the next call for that
        // size.
        static auto *fonts = new std::map<int, font_t *>;
        font_t *&f = (*fonts)[size];
        if (!f)
            f = font_load("/kt9/graphics/futura-medium-bt.ttf", size);
        return f;
    }
    // A generated picture of the graphics folder.
    image_t *img(const std::string &name)
    {
        // Images are cached by name for one test and freed in the destructor. A failed load
        // records a test failure, leaves its slot null and is retried the next time that name is
        // asked for.
        image_t *&i = loaded_[name];
        if (!i)
            i = image_load(("/kt9/graphics/" + name + ".tga").c_str());
        EXPECT_NE(i, nullptr) << name;
        return i;
    }
    widget_t *place(widget_t *w, int x, int y)
    {
        EXPECT_NE(w, nullptr);
        widget_move(w, x, y);
        widget_enable(w, 1);
        shown_.push_back(w);
        return w;
    }
    void caption(const std::string &text, int x, int y, int w = 300)
    {
        // Each caption is a 22-high label with a zero background colour and grey 16-point text,
        // placed like any widget and so deleted with the page.
        widget_t *l = label_widget_create(w, 22);
        label_widget_set_bg_color(l, 0);
        label_widget_set_label(l, font(16), WIDGET_H_ALIGN_LEFT, widget_insets_zero, 0xffb0b0b0, "%s", text.c_str());
        place(l, x, y);
    }
    void clear()
    {
        for (widget_t *w : shown_)
            widget_delete(w);
        shown_.clear();
    }
    // Draws the page, dumps the panel and keeps the picture for review.
    std::vector<uint32_t> dump(const std::string &name)
    {
        // The panel is drawn and written under the given name. The page's widgets are then deleted
        // so the next page starts empty, and only the returned pixels remain for the checks.
        std::vector<uint32_t> panel = gallery_dump(name, KT9_GALLERY_DIR);
        clear();
        return panel;
    }
    // The panel is row-major, with the fixture's 1280-pixel width as its stride.
    static uint32_t at(const std::vector<uint32_t> &panel, int x, int y) { return panel[y * 1280 + x]; }
    static bool greenish(uint32_t rgb)
    {
        // Alpha is masked off. For example, 0xff20c020 gives r = 32, g = 192 and b = 32, so it
        // counts as green, while white fails on r and b.
        const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
        return g > 120 && r < 80 && b < 80;
    }

    std::map<std::string, image_t *> loaded_;
    std::vector<widget_t *> shown_;
};

// Four columns 310 pixels apart, one for each entry of kStates.
const int kCol[4] = {40, 350, 660, 970};
const char *const kStates[4] = {"normal", "focused", "editing", "editing, other value"};

TEST_F(menu_gallery_test, Rows)
{
    font_t *f = font(20);
    // y is the running top of the next band. Each block adds its caption's 22 and then its own row
    // height.
    int y = 8;
    for (int c = 0; c < 4; ++c)
        caption(kStates[c], kCol[c], y);
    y += 26;
    // Choice rows, dark and light skins.
    for (int style : {0, 1}) {
        caption(style ? "Choice row, light skin" : "Choice row, dark skin", kCol[0], y);
        y += 22;
        for (int c = 0; c < 3; ++c) {
            widget_t *w = selectsingle_widget_create(style, f, img("s2_val_std_focus"), img("s2_sel_single_val_edit"),
                                                     "Waveform size");
            selectsingle_widget_set_value(w, "%s", "Full screen");
            // Column 1 is focused and column 2 is editing. Column 0 is neither.
            widget_focus(w, c == 1);
            selectsingle_widget_set_editing(w, c == 2);
            place(w, kCol[c], y);
        }
        // Full-height rows take 75 pixels each.
        y += 75;
    }
    // Colour row.
    caption("Colour row", kCol[0], y);
    y += 22;
    const uint32_t colors[8] = {0xffffffff, 0xff000000, 0xffff0000, 0xff00ff00,
                                0xff0000ff, 0xffffff00, 0xff00ffff, 0xffff00ff};
    // Columns 2 and 3 are both editing. Column 3 shows index 2 of the eight colours, the red one,
    // with text to match.
    for (int c = 0; c < 4; ++c) {
        widget_t *w =
            color_widget_create(0, f, img("s2_val_std_focus"), img("s2_color_pointer"), colors, 8, W, "Guide colour");
        color_widget_set_value_text(w, c == 3 ? "Red" : "White");
        color_widget_set_index(w, c == 3 ? 2 : 0);
        widget_focus(w, c == 1);
        color_widget_set_editing(w, c >= 2);
        place(w, kCol[c], y);
    }
    y += 75;
    // Labelled range rows.
    caption("Range row", kCol[0], y);
    y += 22;
    for (int c = 0; c < 4; ++c) {
        widget_t *w = range_widget_create(0, f, img("s2_val_std_focus"), img("range_scale"), img("range_pointer"), 0,
                                          100, 1, W, "Opacity");
        // Column 3 sits at the range's top, 100, against 40 in the others. Focus and editing
        // follow the colour rows.
        range_widget_set_value(w, c == 3 ? 100 : 40);
        widget_focus(w, c == 1);
        range_widget_set_editing(w, c >= 2);
        place(w, kCol[c], y);
    }
    y += 75;
    // One-line range rows.
    caption("One-line range row (-50..50)", kCol[0], y);
    y += 22;
    for (int c = 0; c < 4; ++c) {
        // One-line rows span -50 to 50 and take only 42 pixels. Column 3 sits at the bottom end.
        widget_t *w =
            range_row_widget_create(0, f, img("s2_range_hl"), img("range_scale"), img("range_pointer"), -50, 50, 0);
        range_row_widget_set_value(w, c == 3 ? -50 : 25);
        widget_focus(w, c == 1);
        range_row_widget_set_editing(w, c >= 2);
        place(w, kCol[c], y);
    }
    y += 42;
    // Location rows: no editing look.
    caption("Location row (normal, focused, no path, light skin)", kCol[0], y, 600);
    y += 22;
    for (int c = 0; c < 4; ++c) {
        // Column 3 is the light skin with black text, column 2 gets no value at all, and only
        // column 1 is focused. This kind has no editing call.
        widget_t *w = location_widget_create(c == 3 ? 1 : 0, f, img("location_go"), c == 3 ? 0xff000000 : W,
                                             "Overlay image location");
        if (c != 2)
            location_widget_set_value(w, "/media/sdcard/overlays/storyboard-scene-12-take-3.jpg");
        widget_focus(w, c == 1);
        place(w, kCol[c], y);
    }
    y += 75;
    // Option rows: unselected, unselected focused, selected, selected focused.
    caption("Option row (off, off focused, on, on focused)", kCol[0], y, 600);
    y += 22;
    for (int c = 0; c < 4; ++c) {
        widget_t *w = select_widget_create(0, f, img("s2_sel_multi_option_bg_on"), nullptr,
                                           img("s2_sel_multi_option_bg"), nullptr, "%s", "Show safe areas");
        // The state follows c >= 2 and the focus follows c % 2, which gives off, off focused, on,
        // on focused.
        select_widget_set_state(w, c >= 2);
        widget_focus(w, c % 2);
        place(w, kCol[c], y);
    }
    y += 42;
    // Switches: on, suppressed, off, off focused.
    caption("Switch (on, suppressed, off, on focused)", kCol[0], y, 600);
    y += 22;
    const int states[4] = {ONOFF_WIDGET_ON, ONOFF_WIDGET_SUPPRESSED, ONOFF_WIDGET_OFF, ONOFF_WIDGET_ON};
    for (int c = 0; c < 4; ++c) {
        widget_t *w = onoff_widget_create(f, img("s2_onoff_on"), img("s2_onoff_off"), img("s2_onoff_suppressed"));
        onoff_widget_set_state(w, states[c]);
        // The fourth switch shares the on state with the first, so the pair differ by focus alone.
        widget_focus(w, c == 3);
        place(w, kCol[c], y);
    }
    std::vector<uint32_t> panel = dump("gallery-rows");
    // The focused choice row's label band is green, the normal one's is not.
    EXPECT_TRUE(greenish(at(panel, kCol[1] + 150, 34 + 22 + 10)));
    EXPECT_FALSE(greenish(at(panel, kCol[0] + 150, 34 + 22 + 10)));
}

TEST_F(menu_gallery_test, ButtonsLabelsHintsAndPagers)
{
    font_t *f = font(20);
    // Built like the menus' buttons, but with a darker border and a chosen state-0 background.
    auto styled = [&](int w, int h, uint32_t bg0) {
        widget_t *b = menubutton_widget_create(w, h);
        menubutton_widget_set_bg_color(b, 0, bg0);
        menubutton_widget_set_border_width(b, 0, 3);
        menubutton_widget_set_border_color(b, 0, 0xff333333);
        menubutton_widget_set_bg_color(b, 1, G);
        menubutton_widget_set_border_color(b, 1, W);
        return b;
    };
    caption("Menu buttons: normal, focused, held 30%, held 70%, held 100%, light, outline focused", 40, 8, 1000);
    // -1 leaves a button unfocused, 0 focuses it without a hold, and a positive value focuses it
    // and sets that progress. Buttons 5 and 6 are the light and outline variants, and of those
    // only 6 is focused.
    const int hold[7] = {-1, 0, 30, 70, 100, -1, -1};
    for (int i = 0; i < 7; ++i) {
        // Button 5 gets a white background and black text. Button 6 then takes a transparent
        // background and a white border.
        widget_t *b = styled(160, 46, i == 5 ? W : 0xff000000);
        if (i == 6) {
            menubutton_widget_set_bg_color(b, 0, 0x00000000);
            menubutton_widget_set_border_color(b, 0, W);
        }
        menubutton_widget_set_label(b, 0, f, WIDGET_H_ALIGN_CENTER, 10, 10, 0, 0, i == 5 ? 0xff000000 : W, "%s",
                                    "Scopes");
        if (hold[i] >= 0 || i == 6)
            widget_focus(b, 1);
        if (hold[i] > 0)
            menubutton_widget_set_hold_progress(b, hold[i]);
        // 160-wide buttons on a 175-pixel pitch leave 15 pixels between them, and the seventh ends
        // at 40 + 175 * 6 + 160 = 1250.
        place(b, 40 + 175 * i, 34);
    }
    caption("Back buttons", 40, 92, 190);
    // The back buttons carry only an image. The first stays unfocused and the second is focused.
    for (int i = 0; i < 2; ++i) {
        widget_t *b = styled(50, 36, 0xff000000);
        menubutton_widget_set_image(b, 0, img("back-clear"));
        widget_focus(b, i);
        place(b, 40 + 70 * i, 118);
    }
    caption("Option menu button with a long label (cut)", 240, 92, 600);
    widget_t *opt = styled(232, 36, 0xff000000);
    // Left-aligned in a 232-wide button, the long text is cut at the insets.
    menubutton_widget_set_label(opt, 0, f, WIDGET_H_ALIGN_LEFT, 10, 10, 0, 0, W, "%s",
                                "Anamorphic de-squeeze factor for the monitor output");
    place(opt, 240, 118);

    caption("Group labels: 60 high, 150 high with its label, 5 asked (30)", 40, 170, 800);
    widget_t *g1 =
        group_label_widget_create(img("main_menu_section_label_std_top"), img("main_menu_section_label_std_bottom"));
    place(g1, 40, 196);
    widget_t *g2 =
        group_label_widget_create(img("main_menu_section_label_std_top"), img("main_menu_section_label_std_bottom"));
    // g2 gets its height before its label image. g3 asks for 5 and is raised to the floor, which
    // the caption gives as 30.
    group_label_widget_set_height(g2, 150);
    group_label_widget_set_label_image(g2, img("main_menu_input_label_top"));
    place(g2, 200, 196);
    widget_t *g3 =
        group_label_widget_create(img("main_menu_section_label_std_top"), img("main_menu_section_label_std_bottom"));
    group_label_widget_set_height(g3, 5);
    place(g3, 360, 196);

    caption("HOLD hints: text left (assign), text right (exit)", 560, 170, 600);
    // The last argument 1 puts the text left of the image, and 0 puts it right.
    widget_t *h1 = hold_hint_widget_create(font(24), font(18), 1);
    hold_hint_widget_set_image(h1, img("hold_skassign"));
    place(h1, 560, 196);
    widget_t *h2 = hold_hint_widget_create(font(24), font(18), 0);
    hold_hint_widget_set_image(h2, img("hold_exit"));
    place(h2, 700, 196);

    caption("Page rows: normal, focused, editing on pages 1, 2 and 3 of 3", 40, 370, 800);
    // Five pagers, three to a row on a 320 pitch with rows 50 apart. The first two show page 1,
    // and the last three show pages 1, 2 and 3 in editing.
    for (int i = 0; i < 5; ++i) {
        widget_t *p = pager_widget_create(0, f, img("main_menu_pager_bg"), nullptr, img("main_menu_pager_forward"),
                                          img("main_menu_pager_back"), W);
        pager_widget_set_page_count(p, 3);
        // i - 1 turns i = 2, 3 and 4 into pages 1, 2 and 3.
        pager_widget_set_page(p, i < 2 ? 1 : i - 1);
        widget_focus(p, i == 1);
        pager_widget_set_editing(p, i >= 2);
        place(p, 40 + (i % 3) * 320, 396 + (i / 3) * 50);
    }
    caption("Page row, light skin", 40, 500, 600);
    // Twelve pages on page 10 gives a two-digit count, in the light skin with its colour set to
    // black.
    widget_t *light = pager_widget_create(1, f, img("main_menu_pager_bg"), nullptr, img("main_menu_pager_forward"),
                                          img("main_menu_pager_back"), 0xff000000);
    pager_widget_set_page_count(light, 12);
    pager_widget_set_page(light, 10);
    place(light, 40, 526);
    std::vector<uint32_t> panel = dump("gallery-buttons");
    // Held 70%: the focus fill covers only the right 30% of the inner width.
    EXPECT_FALSE(greenish(at(panel, 40 + 175 * 3 + 20, 34 + 6)));
    EXPECT_TRUE(greenish(at(panel, 40 + 175 * 3 + 150, 34 + 6)));
}

TEST_F(menu_gallery_test, SmartKeys)
{
    // Key names are drawn at 20 points and their states at 24.
    font_t *label = font(20), *state = font(24);
    struct key_state {
        const char *caption;
        std::function<void(widget_t *)> set;
    };
    // Each entry gives a key's label and the calls that put the key in its state. The first entry
    // leaves the key with only its label.
    const std::vector<key_state> keys = {
        {"Empty", [](widget_t *) {}},
        {"Peaking", [](widget_t *k) { smartkey_widget_set_onoff_state(k, SMARTKEY_ONOFF_ON); }},
        {"Zebra 1", [](widget_t *k) { smartkey_widget_set_onoff_state(k, SMARTKEY_ONOFF_SUPPRESSED); }},
        {"False Color", [](widget_t *k) { smartkey_widget_set_onoff_state(k, SMARTKEY_ONOFF_OFF); }},
        {"Brightness", [](widget_t *k) { smartkey_widget_set_value(k, "%d", 55); }},
        {"Rec709 to Log", [](widget_t *k) { smartkey_widget_set_look_state(k, SMARTKEY_LOOK_SCREEN_ON); }},
        {"Day for night", [](widget_t *k) { smartkey_widget_set_look_state(k, SMARTKEY_LOOK_SCREEN_OFF); }},
        {"Output LUT", [](widget_t *k) { smartkey_widget_set_look_state(k, SMARTKEY_LOOK_OUTPUT_ON); }},
        {"Output off",
         [](widget_t *k) {
             smartkey_widget_set_look_state(k, SMARTKEY_LOOK_OUTPUT_OFF);
             smartkey_widget_set_highlight(k, 1);
         }},
        {"Focused",
         [](widget_t *k) {
             smartkey_widget_set_onoff_state(k, SMARTKEY_ONOFF_ON);
             widget_focus(k, 1);
         }},
        {"Selected",
         [](widget_t *k) {
             smartkey_widget_set_value(k, "%s", "2.39");
             smartkey_widget_set_highlight(k, 1);
         }},
        {"Disabled", [](widget_t *k) { smartkey_widget_set_disabled(k, 1); }},
        {"Assign, blink on",
         [](widget_t *k) {
             smartkey_widget_set_onoff_state(k, SMARTKEY_ONOFF_ON);
             smartkey_widget_set_assign_mode(k, 1);
             smartkey_widget_set_blink(k, 1);
         }},
        {"Assign, blink off", [](widget_t *k) { smartkey_widget_set_assign_mode(k, 1); }},
    };
    // Each side gets every entry in a column 56 pixels apart from y 10, the left side at x 0 and
    // the right at x 1020.
    for (int side : {SMARTKEY_SIDE_LEFT, SMARTKEY_SIDE_RIGHT}) {
        for (size_t i = 0; i < keys.size(); ++i) {
            widget_t *k = smartkey_widget_create(
                label, state, img("key_bg_assignmode"),
                img(side == SMARTKEY_SIDE_LEFT ? "key_assignmode_arrow_l" : "key_assignmode_arrow_r"),
                img("on_suppressed"), img("key_lut_on"), img("key_lut_off"), img("key_lut_off_edit"),
                img("key_lut_output"), side);
            smartkey_widget_set_label(k, keys[i].caption);
            keys[i].set(k);
            place(k, side == SMARTKEY_SIDE_LEFT ? 0 : 1020, 10 + 56 * static_cast<int>(i));
        }
    }
    // The animations caught halfway: a press flash at 850 ms, a hold at 750.
    widget_t *pressed = smartkey_widget_create(label, state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, SMARTKEY_SIDE_LEFT);
    // These two keys get no images. The held one also gets a value and focus.
    smartkey_widget_set_label(pressed, "Press, 850 ms");
    place(pressed, 300, 10);
    widget_t *held = smartkey_widget_create(label, state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            SMARTKEY_SIDE_RIGHT);
    smartkey_widget_set_label(held, "Hold, 750 ms");
    smartkey_widget_set_value(held, "%s", "40%");
    place(held, 720, 10);
    widget_focus(held, 1);
    // Both animations start at the same clock time, so each time below is both animations' age.
    smartkey_widget_start_press_animation(pressed);
    smartkey_widget_start_hold_animation(held);
    // The tasks run once here, at 750 ms, which is where the hold's frame is taken.
    sim().clock().advance_ms(750);
    tasks_run();
    sim().clock().advance_ms(100);
    tasks_run(); // the press at 850; the hold's run at 850 is its next tick

    caption("Page indicator: 3 pages on page 2; 6 pages with the number", 300, 80, 700);
    // Page index 1 is the second of three, as the caption puts it.
    widget_t *p3 = smart_pages_widget_create(font(50), img("pages"), img("pages6"), img("pages_arrows"),
                                             img("pages_arrows6"), img("pages_marker"));
    smart_pages_widget_set_page(p3, 1);
    place(p3, 300, 106);
    widget_t *p6 = smart_pages_widget_create(font(50), img("pages"), img("pages6"), img("pages_arrows"),
                                             img("pages_arrows6"), img("pages_marker"));
    // This one differs from p3 by the sunhood flag, page 4 and the shown number. The caption calls
    // it the six-page look.
    smart_pages_widget_set_sunhood(p6, 1);
    smart_pages_widget_set_page(p6, 4);
    smart_pages_widget_show_number(p6, 1);
    place(p6, 700, 106);

    caption("Page dots: 3 pages (2nd used), 6 pages (1st, 4th, 6th used)", 300, 230, 700);
    widget_t *d3 = pospages_create(img("pospages_bg"), img("pospages_fg"));
    // The caption gives three dots by default, and enabling index 1 marks the second. The six-dot
    // widget marks indices 0, 3 and 5.
    pospages_enable_page(d3, 1, 1);
    place(d3, 300, 256);
    widget_t *d6 = pospages_create(img("pospages_bg"), img("pospages_fg"));
    pospages_set_page_count(d6, 6);
    for (int i : {0, 3, 5})
        pospages_enable_page(d6, i, 1);
    place(d6, 700, 256);

    caption("Detail lines beside a left key and beside a right key", 300, 300, 700);
    widget_t *lk = smartkey_widget_create(label, state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          SMARTKEY_SIDE_LEFT);
    smartkey_widget_set_label(lk, "Custom guide");
    smartkey_widget_set_highlight(lk, 1);
    place(lk, 300, 330);
    widget_t *lt = keydetail_text_widget_create(font(18), SMARTKEY_SIDE_LEFT);
    keydetail_text_widget_set_text(lt, "%s", "Ratio 2.39:1");
    place(lt, 560, 330);
    widget_t *lr =
        keydetail_range_widget_create(font(18), img("range_scale"), img("range_pointer"), SMARTKEY_SIDE_LEFT);
    keydetail_range_widget_set_range(lr, 0, 100);
    keydetail_range_widget_set_value(lr, 70);
    place(lr, 560, 364);
    widget_t *rk = smartkey_widget_create(label, state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          SMARTKEY_SIDE_RIGHT);
    smartkey_widget_set_label(rk, "Brightness");
    smartkey_widget_set_value(rk, "%d", 30);
    smartkey_widget_set_highlight(rk, 1);
    place(rk, 720, 420);
    widget_t *rt = keydetail_text_widget_create(font(18), SMARTKEY_SIDE_RIGHT);
    // This text is longer than its line, to show how the line cuts it.
    keydetail_text_widget_set_text(rt, "%s", "A very long detail line that does not fit");
    place(rt, 494, 420);
    widget_t *rr =
        keydetail_range_widget_create(font(18), img("range_scale"), img("range_pointer"), SMARTKEY_SIDE_RIGHT);
    // 30 on -100 to 100 sits right of centre, while the left side shows 70 on 0 to 100.
    keydetail_range_widget_set_range(rr, -100, 100);
    keydetail_range_widget_set_value(rr, 30);
    place(rr, 494, 454);
    std::vector<uint32_t> panel = dump("gallery-smartkeys");
    // The focused key (row 9) is green on both sides, towards the middle.
    EXPECT_TRUE(greenish(at(panel, 130, 10 + 56 * 9 + 25)));
    EXPECT_TRUE(greenish(at(panel, 1020 + 130, 10 + 56 * 9 + 25)));
}

TEST_F(menu_gallery_test, GradeAndBattery)
{
    font_t *f10 = font(10), *f = font(16);
    // Every wheel uses the same six images, which img() loads only once.
    auto wheel = [&]() {
        return colorbalance_widget_create(
            f10, img("gradeedit_colorwheel_bg"), img("gradeedit_colorwheel_hue_guide"),
            img("gradeedit_colorwheel_hue_guide_active"), img("gradeedit_colorwheel_strength_guide"),
            img("gradeedit_colorwheel_strength_guide_active"), img("gradeedit_colorwheel_point"));
    };
    caption("Colour wheel: idle at hue 0; hue 60 selected; hue 120 adjusting; strength -60 adjusting at hue 240", 40, 8,
            1000);
    for (int i = 0; i < 4; ++i) {
        widget_t *w = wheel();
        // The hues come out 0, 60, 120 and 240, the last being 180 + 60. The strengths are 0, 40,
        // 80 and -60. Column 0 selects nothing, columns 1 and 2 select the hue and column 3 the
        // strength, and columns 2 and 3 are adjusting.
        colorbalance_widget_set_hue(w, i * 60 + (i == 3 ? 60 : 0));
        colorbalance_widget_set_strength(w, i == 3 ? -60 : 40 * i);
        widget_focus(w, i > 0);
        colorbalance_widget_select(w, i == 3 ? COLORBALANCE_SELECT_STRENGTH : i ? COLORBALANCE_SELECT_HUE : 0);
        colorbalance_widget_set_adjusting(w, i >= 2);
        place(w, 40 + 170 * i, 34);
    }
    caption("Level bars: saturation 70, red 30, green 100 focused, blue 0 adjusting", 40, 190, 560);
    const int levels[4] = {70, 30, 100, 0};
    for (int ch = 0; ch < 4; ++ch) {
        // The first argument is the channel, in the caption's order. Channels 2 and 3 are focused,
        // and only 3 is adjusting.
        widget_t *w = imagelevel_widget_create(ch, f);
        imagelevel_widget_set_level(w, levels[ch]);
        widget_focus(w, ch >= 2);
        imagelevel_widget_set_adjusting(w, ch == 3);
        place(w, 40 + 60 * ch, 216);
    }
    caption("Scroll bars: 0, 37 focused, -55 adjusting", 640, 190, 500);
    const int values[3] = {0, 37, -55};
    for (int i = 0; i < 3; ++i) {
        // The values are 0 unfocused, 37 focused, and -55 focused and adjusting.
        widget_t *w = imagescroll_widget_create(f);
        imagescroll_widget_set_value(w, values[i]);
        widget_focus(w, i >= 1);
        imagescroll_widget_set_adjusting(w, i == 2);
        place(w, 640 + 60 * i, 216);
    }
    caption("Grade summaries: midtones only; every part", 40, 380, 600);
    auto summary = [&]() {
        return grade_summary_widget_create(f10, img("lookedit_grade_shadows"), img("lookedit_grade_midtones"),
                                           img("lookedit_grade_highlights"), img("lookedit_grade_overall"),
                                           img("lookedit_grade_saturation"));
    };
    // Value-initialised, the node stays zero everywhere except the midtones triple.
    look_gradenode_t one{};
    one.midtones = {100, 20, -5};
    widget_t *s1 = summary();
    grade_summary_widget_set_grade(s1, &one);
    place(s1, 40, 406);
    // Every part is set, with saturation as a single value.
    look_gradenode_t all{};
    all.shadows = {240, 15, 0};
    all.midtones = {60, -10, 5};
    all.highlights = {0, 0, 8};
    all.overall = {300, 4, 0};
    all.saturation = 20;
    widget_t *s2 = summary();
    grade_summary_widget_set_grade(s2, &all);
    place(s2, 140, 406);

    caption("Battery: none; full 16.8V; 55% 14.4V; 5% 9.9V", 40, 490, 600);
    // Voltages are in tenths of a volt, so 168 is the caption's 16.8V. Battery 0 is set absent,
    // the caption's "none", even though its level and voltage are still set.
    const int level[4] = {100, 100, 55, 5}, volts[4] = {0, 168, 144, 99};
    for (int i = 0; i < 4; ++i) {
        widget_t *b =
            battery_widget_create(font(30), img("battery-bg"), img("battery-na-bg"), img("battery-bar-green"),
                                  img("battery-bar-yellow"), img("battery-bar-organe"), img("battery-bar-red"));
        battery_widget_set_present(b, i > 0);
        battery_widget_set_level(b, level[i]);
        battery_widget_set_voltage(b, volts[i]);
        place(b, 40 + 230 * i, 516);
    }
    std::vector<uint32_t> panel = dump("gallery-grade");
    // The ring at hue 0, left of the centre: green-yellow (angle 179, sector 2).
    const uint32_t ring = at(panel, 40 + 70 - 55, 34 + 70);
    EXPECT_GT((ring >> 8) & 0xff, 200u);
    EXPECT_LT(ring & 0xff, 60u);
}

} // namespace
