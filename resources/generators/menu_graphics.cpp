// Writes the graphics of the menus' widgets into a directory: the row
// overlays and marks of the menu lists, the switch, pager and option
// marks, the HOLD icons and group-label pieces, the smart-key layers,
// indicators and page marks, the smart-key editors' rows and buttons, the
// grade editor's wheel pieces and icons, and the battery. Flat shapes in
// the monitor's look (dark panels, grey borders, the green accent
// 0xff20a200); 32-bit TGA with straight alpha.

#include "resgen.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace resgen;

constexpr uint32_t kOnGreen = 0xff17e600; // the "ON" indicator
constexpr uint32_t kMidGrey = 0xff808080;
constexpr uint32_t kDark = 0xff141414;
constexpr uint32_t kBlack = 0xff000000;

// A filled triangle.
void triangle(canvas &c, double ax, double ay, double bx, double by, double cx, double cy, uint32_t color)
{
    auto side = [](double px, double py, double x0, double y0, double x1, double y1) {
        return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    c.paint(color, [=](double x, double y) {
        const double d0 = side(x, y, ax, ay, bx, by), d1 = side(x, y, bx, by, cx, cy), d2 = side(x, y, cx, cy, ax, ay);
        return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
    });
}

void disc(canvas &c, double cx, double cy, double r, uint32_t color)
{
    c.paint(color, [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
}

void ring(canvas &c, double cx, double cy, double r0, double r1, uint32_t color)
{
    c.paint(color, [=](double x, double y) {
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d >= r0 * r0 && d <= r1 * r1;
    });
}

void rounded(canvas &c, double x0, double y0, double x1, double y1, double r, uint32_t color)
{
    c.paint(color, [=](double x, double y) {
        const double cx = std::min(std::max(x, x0 + r), x1 - r), cy = std::min(std::max(y, y0 + r), y1 - r);
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    });
}

void outline(canvas &c, double x0, double y0, double x1, double y1, double b, uint32_t color)
{
    c.rect(x0, y0, x1, y0 + b, color);
    c.rect(x0, y1 - b, x1, y1, color);
    c.rect(x0, y0 + b, x0 + b, y1 - b, color);
    c.rect(x1 - b, y0 + b, x1, y1 - b, color);
}

// A chevron ">" (or "<" when `left`) of stroke s centred at (cx, cy).
void chevron(canvas &c, double cx, double cy, double h, double s, bool left, uint32_t color)
{
    const double w = h / 2, dir = left ? -1 : 1;
    c.paint(color, [=](double x, double y) {
        const double dx = (cx - x) * dir + w / 2, dy = std::fabs(y - cy);
        return dy <= h / 2 && dx >= dy * w / (h / 2) - s && dx <= dy * w / (h / 2) + s - s * 0.3 && dx <= w + s;
    });
}

double text_width(const std::string &s, double cell) { return (6 * static_cast<double>(s.size()) - 1) * cell; }

// ---- rows of the menu lists ----

// The rows' marks stand in the margin right of the frame (x 257 to 282),
// clear of texts that run to the frame's edge.
canvas focus_overlay(int h)
{
    canvas c(282, h);
    chevron(c, 270, 18, 14, 2.5, false, kWhite);
    return c;
}

canvas edit_overlay()
{
    canvas c(282, 69);
    triangle(c, 268, 45, 268, 59, 260, 52, kWhite);
    triangle(c, 272, 45, 272, 59, 280, 52, kWhite);
    return c;
}

canvas location_go()
{
    canvas c(282, 69);
    chevron(c, 270, 52, 14, 2.5, false, kWhite);
    return c;
}

canvas range_scale()
{
    canvas c(140, 7);
    c.rect(0, 2, 140, 5, kMidGrey);
    for (int i = 0; i <= 10; ++i) {
        const double x = 5 + i * 13.0;
        c.rect(x - 0.5, 0, x + 0.5, 7, i % 5 == 0 ? kWhite : kMidGrey);
    }
    return c;
}

canvas range_pointer()
{
    canvas c(10, 21);
    c.rect(4, 0, 6, 13, kWhite);
    triangle(c, 0, 12, 10, 12, 5, 21, kWhite);
    return c;
}

canvas color_pointer()
{
    canvas c(12, 9);
    triangle(c, 0, 0, 12, 0, 6, 9, kWhite);
    return c;
}

canvas onoff(int which) // 0 on, 1 off, 2 suppressed
{
    canvas c(112, 36);
    if (which == 0)
        rounded(c, 7, 7, 56, 29, 6, kOnGreen);
    else if (which == 1)
        rounded(c, 56, 7, 105, 29, 6, 0xff4a4a4a);
    else
        c.paint(0xb0000000, [](double x, double y) {
            return x >= 7 && x <= 56 && y >= 7 && y <= 29 && static_cast<int>(x + y) % 8 < 3;
        });
    return c;
}

// The tick inside an option box at the right end of a 232-wide row.
void tick(canvas &c, uint32_t color)
{
    c.paint(color, [](double x, double y) {
        const double d1 = std::fabs((y - 18) - (x - 205)), d2 = std::fabs((y - 23) + (x - 209));
        return (x >= 204 && x <= 209 && d1 <= 1.6) || (x >= 209 && x <= 218 && d2 <= 1.6);
    });
}

canvas option_mark(int which) // 0 box, 1 box ticked, 2 radio on
{
    canvas c(232, 36);
    if (which == 2) {
        ring(c, 211, 18, 9, 11, kWhite);
        disc(c, 211, 18, 5.5, kWhite);
        return c;
    }
    outline(c, 200, 7, 222, 29, 2, kWhite);
    if (which == 1) {
        c.rect(202, 9, 220, 27, kAccent);
        tick(c, kWhite);
    }
    return c;
}

// The margin marks beside a pager's frame.
canvas pager_bg(uint32_t ink)
{
    canvas c(292, 36);
    triangle(c, 20, 12, 20, 24, 12, 18, ink);
    triangle(c, 272, 12, 272, 24, 280, 18, ink);
    return c;
}

canvas pager_arrow(bool forward)
{
    canvas c(30, 36);
    if (forward)
        triangle(c, 9, 8, 9, 28, 23, 18, kWhite);
    else
        triangle(c, 21, 8, 21, 28, 7, 18, kWhite);
    return c;
}

// ---- menu buttons, group labels, HOLD icons ----

// The back button's "<": white on dark faces, black on the smart-key
// editors' white ones.
canvas back_clear(uint32_t ink)
{
    canvas c(50, 36);
    chevron(c, 24, 18, 16, 2.5, true, ink);
    return c;
}

canvas section_label(bool top)
{
    canvas c(110, top ? 40 : 20, kDark);
    c.rect(0, 0, 4, top ? 40 : 17, kAccent);
    if (!top)
        c.rect(0, 17, 110, 20, kGrey);
    return c;
}

canvas input_label()
{
    canvas c(110, 40);
    c.text("INPUT", 14, 13, 2, kWhite);
    return c;
}

// The cross of the exit and delete icons.
void cross(canvas &c)
{
    c.paint(kWhite, [](double x, double y) {
        return x >= 11 && x <= 25 && y >= 11 && y <= 25 &&
               (std::fabs((x - 18) - (y - 18)) <= 1.7 || std::fabs((x - 18) + (y - 18)) <= 1.7);
    });
}

canvas hold_icon(bool exit)
{
    canvas c(36, 36);
    if (exit) {
        ring(c, 18, 18, 14, 16.5, kWhite);
        cross(c);
    } else {
        rounded(c, 4, 9, 32, 27, 4, kAccent);
        outline(c, 4, 9, 32, 27, 2, kWhite);
        c.text("SK", 12.5, 14.5, 1, kWhite);
    }
    return c;
}

// ---- smart keys ----

canvas key_assign_bg()
{
    canvas c(260, 50, 0xff101010);
    c.paint(kAccent, [](double x, double y) {
        const bool edge = x < 2 || x >= 258 || y < 2 || y >= 48;
        return edge && static_cast<int>(x + y) % 14 < 8;
    });
    return c;
}

canvas key_arrow(bool left)
{
    canvas c(20, 36);
    if (left)
        triangle(c, 16, 6, 16, 30, 3, 18, kAccent);
    else
        triangle(c, 4, 6, 4, 30, 17, 18, kAccent);
    return c;
}

canvas on_suppressed()
{
    canvas c(62, 36, 0xff0d2a0d);
    c.paint(0xff1f6b1f, [](double x, double y) { return static_cast<int>(x + y) % 10 < 4; });
    outline(c, 0, 0, 62, 36, 2, kOnGreen);
    c.text("ON", 31 - text_width("ON", 2) / 2, 11, 2, kOnGreen);
    return c;
}

canvas key_lut(int which) // 0 on, 1 off, 2 off on a selected key
{
    canvas c(44, 30);
    const std::string t = "LUT";
    const double x = 22 - text_width(t, 2) / 2;
    if (which == 0) {
        rounded(c, 0, 0, 44, 30, 5, kOnGreen);
        c.text(t, x, 8, 2, kBlack);
    } else {
        const uint32_t ink = which == 1 ? kMidGrey : kBlack;
        outline(c, 0, 0, 44, 30, 2, ink);
        c.text(t, x, 8, 2, ink);
    }
    return c;
}

canvas key_lut_output()
{
    canvas c(22, 11, kWhite);
    c.text("OUT", 11 - text_width("OUT", 1) / 2, 2, 1, kBlack);
    return c;
}

// Page cells at a 45-pixel pitch, as the page marker steps.
canvas pages_strip(int count)
{
    const int w = count == 3 ? 137 : 266;
    canvas c(w, 19);
    for (int i = 0; i < count; ++i)
        rounded(c, 1 + 45.0 * i, 0, 1 + 45.0 * i + 41, 19, 3, 0xff2a2a2a);
    return c;
}

canvas pages_arrows(int count)
{
    canvas c(281, 19);
    const double inner = count == 3 ? 64 : 6;
    triangle(c, inner, 3, inner, 16, inner - (count == 3 ? 12 : 6), 9.5, kMidGrey);
    triangle(c, 281 - inner, 3, 281 - inner, 16, 281 - inner + (count == 3 ? 12 : 6), 9.5, kMidGrey);
    return c;
}

canvas pages_marker()
{
    canvas c(17, 10);
    rounded(c, 0, 0, 17, 10, 3, kAccent);
    return c;
}

canvas pospages_dot(bool fg)
{
    canvas c(22, 22);
    if (fg) {
        disc(c, 11, 11, 10, kAccent);
        disc(c, 11, 11, 6, kWhite);
    } else {
        disc(c, 11, 11, 8, kMidGrey);
    }
    return c;
}

// ---- smart-key editors ----

// The editors' back, look and "Delete" buttons have a white face that turns
// green when focused, so their marks are drawn dark on the plain face and
// white on the focused one.

// A waste bin in the 53-pixel margin left of the "Delete" text; dark, so it
// reads on the white face and on the green one alike.
canvas sk_delete()
{
    canvas c(232, 50);
    const uint32_t ink = 0xff202020;
    c.rect(20, 11, 32, 14, ink);
    c.rect(14, 14, 38, 17, ink);
    c.paint(ink, [](double x, double y) {
        const double inset = (y - 19) * 0.12;
        return y >= 19 && y <= 39 && x >= 16 + inset && x <= 36 - inset;
    });
    for (int k = 0; k < 3; ++k)
        c.rect(20.5 + 4.5 * k, 22, 22 + 4.5 * k, 36, kWhite);
    return c;
}

// On/off rows: a box at the right end, ticked when on. The focused row is
// green, so a ticked box turns white with a dark tick there.
canvas sk_multi_option(bool on, bool focused)
{
    canvas c(232, 36);
    if (on)
        c.rect(202, 9, 220, 27, focused ? kWhite : kAccent);
    else if (focused)
        c.rect(202, 9, 220, 27, 0x60000000);
    outline(c, 200, 7, 222, 29, 2, kWhite);
    if (on)
        tick(c, focused ? kBlack : kWhite);
    return c;
}

// The chosen option of an option list on the plain row: a white ring round
// a green dot (the focused row has its own white dot).
canvas sk_single_option_on()
{
    canvas c(232, 36);
    ring(c, 211, 18, 9, 11, kWhite);
    disc(c, 211, 18, 5.5, kAccent);
    return c;
}

// ---- grade editor ----

canvas wheel_bg()
{
    canvas c(140, 140, kDark);
    c.rect(20, 69.5, 120, 70.5, 0xff3a3a3a);
    c.rect(69.5, 20, 70.5, 120, 0xff3a3a3a);
    ring(c, 70, 70, 43, 44, 0xff3a3a3a);
    return c;
}

canvas hue_guide(bool active)
{
    canvas c(140, 140);
    ring(c, 70, 70, 61.5, 63.5, active ? kWhite : kMidGrey);
    triangle(c, 70, 0.5, 64, 5, 76, 5, active ? kWhite : kMidGrey);
    return c;
}

canvas strength_guide(bool active)
{
    canvas c(140, 140);
    c.rect(8, 68.5, 132, 71.5, active ? kWhite : kMidGrey);
    return c;
}

canvas wheel_point()
{
    canvas c(12, 12);
    disc(c, 6, 6, 6, kBlack);
    disc(c, 6, 6, 4.5, kWhite);
    return c;
}

canvas grade_icon(int which) // shadows, midtones, highlights, overall, saturation
{
    canvas c(30, 30);
    switch (which) {
    case 0: disc(c, 15, 15, 13, 0xff303030); break;
    case 1:
        disc(c, 15, 15, 13, 0xff303030);
        c.paint(0xffb0b0b0,
                [](double x, double y) { return x >= 15 && (x - 15) * (x - 15) + (y - 15) * (y - 15) <= 169; });
        break;
    case 2: disc(c, 15, 15, 13, 0xfff0f0f0); break;
    case 3: disc(c, 15, 15, 5, kWhite); break;
    default:
        for (int k = 0; k < 3; ++k) {
            const uint32_t col[3] = {0xffe03030, 0xff30c030, 0xff3060f0};
            c.paint(col[k], [k](double x, double y) {
                const double a = std::atan2(y - 15, x - 15) + M_PI;
                return (x - 15) * (x - 15) + (y - 15) * (y - 15) <= 169 && static_cast<int>(a / (2 * M_PI) * 3) == k;
            });
        }
        break;
    }
    ring(c, 15, 15, 13, 14.5, kWhite);
    return c;
}

// ---- look and grade editors ----

// The curve preview's ground: a dark square with a quarter grid and the
// neutral diagonal, so a grade reads as its distance from it.
canvas gradeedit_curves()
{
    canvas c(190, 190, 0xc0101010);
    for (int k = 1; k < 4; ++k) {
        const double p = k * 189.0 / 4;
        c.rect(p - 0.5, 0, p + 0.5, 190, 0xff303030);
        c.rect(0, p - 0.5, 190, p + 0.5, 0xff303030);
    }
    c.paint(0xff404040, [](double x, double y) { return std::fabs((189 - y) - x) <= 0.7; });
    outline(c, 0, 0, 190, 190, 1, kMidGrey);
    return c;
}

// The range selector's mark: a cycle arrow at the right end of its button.
canvas gradeedit_adjust()
{
    canvas c(200, 40);
    ring(c, 180, 20, 7, 9, kWhite);
    c.rect(180, 8, 192, 20, 0);
    triangle(c, 186, 6, 194, 13, 186, 17, kWhite);
    return c;
}

// A check box at the right end of a 190-wide "Enable" row.
canvas enable_box(int w, bool on)
{
    canvas c(w, 36);
    outline(c, w - 30, 9, w - 12, 27, 2, kWhite);
    if (on)
        c.rect(w - 26, 13, w - 16, 23, kOnGreen);
    return c;
}

// The current range's sign beside the selector.
canvas range_indicator(int which)
{
    canvas c(40, 40);
    const uint32_t fill[4] = {0xff303030, 0xff808080, 0xfff0f0f0, kAccent};
    rounded(c, 4, 4, 36, 36, 6, fill[which]);
    outline(c, 4, 4, 36, 36, 1.5, kWhite);
    return c;
}

// A node row's kind at the right end of its 232-wide button: a grade's
// three bars, a look's film frame, the plus of "Add Correction".
canvas node_kind(int which) // 0 grade, 1 look, 2 add
{
    canvas c(232, 36);
    if (which == 0) {
        const uint32_t bars[3] = {0xffe03030, 0xff30c030, 0xff3060f0};
        for (int k = 0; k < 3; ++k)
            c.rect(200 + 7 * k, 24 - 4 * k, 205 + 7 * k, 28, bars[k]);
    } else if (which == 1) {
        outline(c, 198, 9, 222, 27, 2, kWhite);
        c.rect(204, 14, 216, 22, kMidGrey);
    } else {
        c.rect(200, 17, 220, 19, kWhite);
        c.rect(209, 8, 211, 28, kWhite);
    }
    return c;
}

canvas node_arrow(bool up)
{
    canvas c(16, 14);
    if (up)
        triangle(c, 8, 0, 16, 14, 0, 14, kWhite);
    else
        triangle(c, 0, 0, 16, 0, 8, 14, kWhite);
    return c;
}

// Split screen: a frame with its left half open (off) or filled (on).
canvas split_icon(bool on)
{
    canvas c(50, 36);
    outline(c, 11, 8, 39, 28, 1.5, kWhite);
    c.rect(24.5, 8, 25.5, 28, kWhite);
    if (on)
        c.rect(13, 10, 24.5, 26, kAccent);
    return c;
}

// ---- look load menu ----

// A look row's mark at the right end of its 232-wide button: a small
// three-colour swatch in a frame (green for stored looks, dark on the
// smart-key editor's white buttons).
canvas lut_mark(uint32_t frame)
{
    canvas c(232, 36);
    const uint32_t cols[3] = {0xffe03030, 0xff30c030, 0xff3060f0};
    for (int k = 0; k < 3; ++k)
        c.rect(205 + 5 * k, 12, 210 + 5 * k, 24, cols[k]);
    outline(c, 203, 10, 222, 26, 1.5, frame);
    return c;
}

// The preview marker: an eye above the row.
canvas preview_mark()
{
    canvas c(30, 30);
    c.paint(kWhite, [](double x, double y) {
        const double dx = (x - 15) / 13, dy = (y - 15) / 7;
        return dx * dx + dy * dy <= 1;
    });
    disc(c, 15, 15, 5, kBlack);
    disc(c, 15, 15, 2.5, kAccent);
    return c;
}

// HOLD icons of the look rows: store (an arrow into a tray), delete (a
// cross in a ring).
canvas hold_look(bool store)
{
    canvas c(36, 36);
    if (store) {
        c.rect(16.5, 5, 19.5, 20, kWhite);
        triangle(c, 10, 18, 26, 18, 18, 26, kWhite);
        outline(c, 6, 24, 30, 32, 2, kWhite);
        c.rect(8, 24, 28, 26, 0);
    } else {
        ring(c, 18, 18, 14, 16.5, 0xffe03030);
        cross(c);
    }
    return c;
}

// ---- battery ----

canvas battery_bg(bool available)
{
    canvas c(106, 36);
    const uint32_t ink = available ? kWhite : kMidGrey;
    outline(c, 0, 0, 102, 36, 1, ink);
    c.rect(102, 12, 106, 24, ink);
    if (!available)
        c.text("N/A", 51 - text_width("N/A", 3) / 2, 7.5, 3, ink);
    return c;
}

canvas battery_bar(uint32_t color) { return canvas(8, 32, color); }

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv, [](const std::string &dir) {
        const std::vector<std::pair<std::string, canvas>> files = {
            {"s2_val_std_focus", focus_overlay(69)},
            {"s2_range_hl", focus_overlay(36)},
            {"s2_sel_single_val_edit", edit_overlay()},
            {"location_go", location_go()},
            {"range_scale", range_scale()},
            {"range_pointer", range_pointer()},
            {"s2_color_pointer", color_pointer()},
            {"s2_onoff_on", onoff(0)},
            {"s2_onoff_off", onoff(1)},
            {"s2_onoff_suppressed", onoff(2)},
            {"s2_sel_multi_option_bg", option_mark(0)},
            {"s2_sel_multi_option_bg_on", option_mark(1)},
            {"s2_sel_single_option_bg_on", option_mark(2)},
            {"main_menu_pager_bg", pager_bg(kMidGrey)},
            {"main_menu_pager_forward", pager_arrow(true)},
            {"main_menu_pager_back", pager_arrow(false)},
            {"back-clear", back_clear(kWhite)},
            {"main_menu_section_label_std_top", section_label(true)},
            {"main_menu_section_label_std_bottom", section_label(false)},
            {"main_menu_input_label_top", input_label()},
            {"hold_skassign", hold_icon(false)},
            {"hold_exit", hold_icon(true)},
            {"key_bg_assignmode", key_assign_bg()},
            {"key_assignmode_arrow_l", key_arrow(true)},
            {"key_assignmode_arrow_r", key_arrow(false)},
            {"on_suppressed", on_suppressed()},
            {"key_lut_on", key_lut(0)},
            {"key_lut_off", key_lut(1)},
            {"key_lut_off_edit", key_lut(2)},
            {"key_lut_output", key_lut_output()},
            {"pages", pages_strip(3)},
            {"pages6", pages_strip(6)},
            {"pages_arrows", pages_arrows(3)},
            {"pages_arrows6", pages_arrows(6)},
            {"pages_marker", pages_marker()},
            {"pospages_bg", pospages_dot(false)},
            {"pospages_fg", pospages_dot(true)},
            {"back-black-clear", back_clear(kBlack)},
            {"sk_delete", sk_delete()},
            {"skedit_val_std_hl", focus_overlay(69)},
            {"skedit_sel_single_edit", edit_overlay()},
            {"skedit_sel_single_option_bg_on", sk_single_option_on()},
            {"skedit_sel_multi_option_bg", sk_multi_option(false, false)},
            {"skedit_sel_multi_option_bg_focus", sk_multi_option(false, true)},
            {"skedit_sel_multi_option_bg_on", sk_multi_option(true, false)},
            {"skedit_sel_multi_option_bg_focus_on", sk_multi_option(true, true)},
            {"skedit_lut", lut_mark(kBlack)},
            {"skedit_lut_hl", lut_mark(kWhite)},
            {"skedit_pager_bg", pager_bg(kMidGrey)},
            {"skedit_pager_bg_hl", pager_bg(kWhite)},
            {"skedit_pager_forward", pager_arrow(true)},
            {"skedit_pager_back", pager_arrow(false)},
            {"gradeedit_colorwheel_bg", wheel_bg()},
            {"gradeedit_colorwheel_hue_guide", hue_guide(false)},
            {"gradeedit_colorwheel_hue_guide_active", hue_guide(true)},
            {"gradeedit_colorwheel_strength_guide", strength_guide(false)},
            {"gradeedit_colorwheel_strength_guide_active", strength_guide(true)},
            {"gradeedit_colorwheel_point", wheel_point()},
            {"lookedit_grade_shadows", grade_icon(0)},
            {"lookedit_grade_midtones", grade_icon(1)},
            {"lookedit_grade_highlights", grade_icon(2)},
            {"lookedit_grade_overall", grade_icon(3)},
            {"lookedit_grade_saturation", grade_icon(4)},
            {"gradeedit_curves", gradeedit_curves()},
            {"gradeedit_adjust", gradeedit_adjust()},
            {"gradeedit_range_pointer", range_pointer()},
            {"gradeedit_enable_on", enable_box(190, true)},
            {"gradeedit_enable_off", enable_box(190, false)},
            {"gradeedit_shadows", range_indicator(0)},
            {"gradeedit_midtones", range_indicator(1)},
            {"gradeedit_highlights", range_indicator(2)},
            {"gradeedit_overall", range_indicator(3)},
            {"lookedit_gradenode", node_kind(0)},
            {"lookedit_looknode", node_kind(1)},
            {"lookedit_addnode", node_kind(2)},
            {"lookedit_nodearrow", node_arrow(false)},
            {"lookedit_nodearrow_up", node_arrow(true)},
            {"lookedit_nodeenable_on", enable_box(232, true)},
            {"lookedit_nodeenable_off", enable_box(232, false)},
            {"lookedit_split_on", split_icon(true)},
            {"lookedit_split_off", split_icon(false)},
            {"lut", lut_mark(kWhite)},
            {"lut_stored", lut_mark(kAccent)},
            {"loadlut_menu_preview", preview_mark()},
            {"hold_store", hold_look(true)},
            {"hold_delete", hold_look(false)},
            {"battery-bg", battery_bg(true)},
            {"battery-na-bg", battery_bg(false)},
            {"battery-bar-green", battery_bar(kOnGreen)},
            {"battery-bar-yellow", battery_bar(0xffe6d200)},
            {"battery-bar-organe", battery_bar(0xffff8c00)},
            {"battery-bar-red", battery_bar(0xffe01010)},
        };
        for (const auto &[name, picture] : files)
            if (!write_tga(dir + "/" + name + ".tga", picture))
                return false;
        return true;
    });
}
