// Writes the graphics the menu screens bind besides their widgets' own:
// the help tips (a short white text on a dark panel with a green edge),
// the back and long-press layers, the option backgrounds of the main menu
// with their go / edit / stored marks, the section labels, the smart-key
// marks, the edit and active-features icons and the browser's section
// mark. Flat shapes in the monitor's look; 32-bit TGA with straight alpha.

#include "resgen.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace resgen;

constexpr uint32_t kPanel = 0xe0141414;
constexpr uint32_t kMid = 0xff808080;

double text_width(const std::string &s, double cell) { return (6 * static_cast<double>(s.size()) - 1) * cell; }

// A help tip: its lines on a plate sized to them, the plate `dx`, `dy`
// into a picture that is clear around it. The menus place each tip's
// picture at a fixed point; where the plate would lie on what a screen
// shows (rows, values, the smart keys, the look strip along the top, the
// page number of the smart keys), it is moved into the clear part, and
// long texts are broken into short lines, so that the plate stays beside
// what it describes.
canvas tip(std::initializer_list<std::string> lines, int dx = 0, int dy = 0)
{
    const double cell = 2;
    constexpr int kLine = 14, kGap = 7, kPadY = 7, kTextX = 12, kPadRight = 8;
    double text_w = 0;
    for (const std::string &line : lines)
        text_w = std::max(text_w, text_width(line, cell));
    const int n = static_cast<int>(lines.size());
    const int w = kTextX + static_cast<int>(text_w) + kPadRight;
    const int h = 2 * kPadY + n * kLine + (n - 1) * kGap;
    canvas c(dx + w, dy + h);
    c.rect(dx, dy, dx + w, dy + h, kPanel);
    c.rect(dx, dy, dx + 4, dy + h, kAccent);
    int y = dy + kPadY;
    for (const std::string &line : lines) {
        c.text(line, dx + kTextX, y, cell, kWhite);
        y += kLine + kGap;
    }
    return c;
}

// A "<" of two strokes centred at (cx, cy).
void chevron_left(canvas &c, double cx, double cy, double half, double stroke, uint32_t color)
{
    c.paint(color, [=](double x, double y) {
        const double dy = std::fabs(y - cy), dx = x - (cx - half / 2);
        return dy <= half && std::fabs(dx - dy) <= stroke;
    });
}

// A ">" at (cx, cy).
void chevron_right(canvas &c, double cx, double cy, double half, double stroke, uint32_t color)
{
    c.paint(color, [=](double x, double y) {
        const double dy = std::fabs(y - cy), dx = (cx + half / 2) - x;
        return dy <= half && std::fabs(dx - dy) <= stroke;
    });
}

canvas back(int w, int h, uint32_t bg, uint32_t ink)
{
    canvas c(w, h, bg);
    chevron_left(c, w / 2.0, h / 2.0, h / 4.5, 1.3, ink);
    return c;
}

// The held back button: the "<" over a green fill.
canvas back_held(int w, int h) { return back(w, h, kAccent, kWhite); }

// Option background of the main menu: transparent with a mark at the right.
canvas option_bg(int kind) // 0 go, 1 edit, 2 stored
{
    canvas c(232, 36);
    if (kind == 0)
        chevron_right(c, 216, 18, 6, 1.2, kWhite);
    else if (kind == 1) {
        c.rect(206, 16, 210, 20, kWhite);
        c.rect(213, 16, 217, 20, kWhite);
        c.rect(220, 16, 224, 20, kWhite);
    } else {
        c.rect(6, 10, 22, 26, kMid);
        c.rect(9, 13, 19, 17, kWhite);
        chevron_right(c, 216, 18, 6, 1.2, kWhite);
    }
    return c;
}

canvas label_text(const std::string &text, int h)
{
    canvas c(110, h);
    c.text(text, 14, h / 2.0 - 7, 2, kWhite);
    return c;
}

canvas sk_mark(bool multi)
{
    canvas c(multi ? 30 : 22, 22);
    auto key = [&](double x0) {
        c.rect(x0, 2, x0 + 18, 20, kAccent);
        c.text("SK", x0 + 3.5, 7.5, 1, kWhite);
    };
    if (multi)
        key(10);
    key(0);
    return c;
}

canvas link_icon()
{
    canvas c(232, 50);
    c.rect(10, 12, 40, 38, kAccent);
    c.text("SK", 16, 18, 2, kWhite);
    c.rect(22, 4, 28, 12, kWhite);
    return c;
}

canvas exit_icon()
{
    canvas c(36, 36);
    c.paint(kWhite, [](double x, double y) {
        return x >= 9 && x <= 27 && y >= 9 && y <= 27 &&
               (std::fabs((x - 18) - (y - 18)) <= 1.7 || std::fabs((x - 18) + (y - 18)) <= 1.7);
    });
    return c;
}

canvas container_bg()
{
    canvas c(232, 36);
    chevron_right(c, 216, 18, 6, 1.2, kWhite);
    c.rect(200, 8, 202, 28, kMid);
    return c;
}

canvas section_indicator()
{
    canvas c(10, 36);
    c.rect(2, 4, 6, 32, kAccent);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv, [](const std::string &dir) {
        const std::vector<std::pair<std::string, canvas>> files = {
            // Help tips.
            // Help tips (the offsets are where their plates stand clear of
            // the screens' contents).
            {"tips-smart-1", tip({"SMART KEYS: TAP A KEY TO USE IT"}, 0, 22)},
            {"tips-smart-2", tip({"HOLD A KEY", "TO CHANGE IT"})},
            {"tips-smart-3", tip({"SCROLL FOR", "MORE KEYS"})},
            {"tips-smart-4", tip({"RELEASE", "FOR THE", "MAIN MENU"})},
            {"tips-settings1-1", tip({"SCROLL TO MOVE,", "RELEASE TO CHOOSE"}, 0, 39)},
            {"tips-settings1-2", tip({"RELEASE HERE", "TO LEAVE"})},
            {"tips-settings1-3", tip({"HOLD TO PUT", "ON A SMART KEY"}, 0, 6)},
            {"tips-settings1-4", tip({"KEYS SHOW WHAT", "THEY HOLD"}, 0, 64)},
            {"tips-settings1-lut1", tip({"INTERNAL", "LOOKS"})},
            {"tips-settings1-lut2", tip({"HOLD A FOLDER", "FOR A SMART KEY"}, 0, 2)},
            {"tips-settings1-lut3", tip({"LOOKS ON", "THE SD CARD"})},
            {"tips-settings2-1", tip({"SCROLL TO MOVE"})},
            {"tips-settings2-2", tip({"RELEASE", "TO EDIT"})},
            {"tips-settings2-3", tip({"HOLD BACK", "TO LEAVE", "THE MENUS"})},
            {"tips-skassign-1", tip({"PRESS A KEY", "TO PUT IT THERE"}, 298, 0)},
            {"tips-skassign-2", tip({"SCROLL FOR", "MORE KEYS"})},
            {"tips-activefunc-3", tip({"CLEAR SWITCHES OFF", "ALL SELECTED"}, 11, 29)},
            {"tips-lutload-1", tip({"RELEASE", "TO LOAD", "A LOOK"})},
            {"tips-lutload-2", tip({"HOLD FOR", "MORE"})},
            {"tips-lutload-3", tip({"STORED LOOKS"})},
            {"tips-lutload-4", tip({"HOLD FOR A SMART KEY"})},
            {"tips-lutload-5", tip({"PREVIEW"})},
            {"tips-lutload-6", tip({"PREVIEW ON SCREEN"})},
            {"tips-skedit-1", tip({"CHANGE WHAT", "THE KEY DOES"}, 45, 0)},
            // Back buttons and their held looks.
            {"back_fg_longpress", back_held(50, 36)},
            {"main_menu_l1_back_fg", back(50, 42, 0, kWhite)},
            {"main_menu_l1sub_back_fg", back(50, 42, 0, kWhite)},
            {"main_menu_l1sub_back_fg_longpress", back_held(50, 42)},
            // Main menu.
            {"main_menu_option_bg_go", option_bg(0)},
            {"main_menu_option_bg_edit", option_bg(1)},
            {"main_menu_option_bg_stored", option_bg(2)},
            {"main_menu_input_label_bottom", label_text("OUTPUT", 40)},
            {"main_menu_loadlut_label_top", label_text("INTERNAL", 40)},
            {"main_menu_loadlut_label_bottom", label_text("SD CARD", 40)},
            {"sk_assign", sk_mark(false)},
            {"sk_assign_multi", sk_mark(true)},
            // Edit and active-features menus.
            {"s2_exit", exit_icon()},
            {"s2_link", link_icon()},
            {"l2_container_bg", container_bg()},
            // Node browser.
            {"filebrowser_section_indicator", section_indicator()},
        };
        for (const auto &[name, picture] : files)
            if (!write_tga(dir + "/" + name + ".tga", picture))
                return false;
        return true;
    });
}
