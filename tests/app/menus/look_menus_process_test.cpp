// The look menus inside kt9_app on the simulator, reached through the main
// menu and driven by the event pipe as a user at the unit would: a look of
// the SD card loaded to the screen and removed, copied to the unit twice and
// deleted there, and the list left for the main menu when the card is
// pulled; then the look editor with a grade added in the Look
// Designer, saved, split and exported. Results are read from the FPGA's
// tables, the configuration file, the files on the card and the flash, and
// the log; panel pictures go to the gallery directory for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL_ttf.h>

#include "driven_app.h"
#include "look_files.h"

namespace fs = std::filesystem;

namespace
{

class look_menus_process_test : public ::testing::Test, protected driven_app
{
protected:
    std::string lut_becomes(int sel, const std::string &crc_line, bool equal)
    {
        return poll([&] { return lut(sel); }, crc_line, equal, "the FPGA's LUT " + std::to_string(sel));
    }
    // The LUT-bypass mask the FPGA applies (its size and checksum), or ""
    // while bypass is off.
    std::string applied_mask()
    {
        const std::string state = fpga();
        const size_t showing = state.find("fpga: bypass on, showing mask ");
        if (showing == std::string::npos)
            return "";
        const std::string key = "fpga: bypass mask " + state.substr(showing + 30, 1) + ": ";
        const size_t at = state.find(key);
        return at == std::string::npos ? "" : state.substr(at + key.size(), state.find('\n', at) - at - key.size());
    }
    std::string mask_becomes(const std::string &mask, bool equal)
    {
        return poll([&] { return applied_mask(); }, mask, equal, "the applied bypass mask");
    }
    // A new mask applied in place of `before`: not `before` again, nor
    // bypass off on the way.
    std::string mask_replacing(const std::string &before, const std::string &what)
    {
        return poll(
            [&] {
                const std::string now = applied_mask();
                return now == before ? std::string() : now;
            },
            "", false, what);
    }

    // From the picture to the look load menu over the card's root folder.
    void open_card_looks()
    {
        input("release");
        controller("main_menu");
        input("scroll-right", 3); // Look
        input("release");         // Browse
        input("release");         // Log Correction
        input("scroll-right", 3); // Root
        input("release");
        controller("lookload_menu");
    }

    // Host path of a file of the flash.
    std::string flash(const std::string &name) { return session().host("/media/flash/" + name); }
};

// Main menu: Input is focused when it opens; Look is three sections to the
// right; its first entry is "Browse", whose options are Log Correction,
// Created on KT9, Stored from SD, then the card's Root.
TEST_F(look_menus_process_test, CardLookLoadedRemovedCopiedAndDeleted)
{
    const std::string warm = cube_text(9, 0.5);
    card_file("Warm.cube", warm);
    start();
    insert_card();
    const std::string identity = lut(0);
    require(!identity.empty(), "the FPGA lists LUT 0");

    open_card_looks();
    input("release"); // Warm, the first look of the folder
    wait_log("sysmsg: info set: 'Loading look...'");
    const std::string loaded = lut_becomes(0, identity, false);
    message_gone();
    EXPECT_NE(loaded.find(": 3281 bytes,"), std::string::npos) << loaded;
    keep_picture("lookload-process-preview.png", KT9_GALLERY_DIR);
    cnf_with({"look.screen.path: 'sdcard/Warm.cube'", "look.screen.type: 'lut'", "look.screen.set: 1",
              "look.screen.enabled: 1", "look.screen.unsaved: 0"});

    // A second release removes it: the identity is back.
    input("release");
    lut_becomes(0, identity, true);
    cnf_with({"look.screen.path: ''", "look.screen.type: 'unknown'", "look.screen.set: 0"});

    // The preview ended with the look; held, a card look is offered for
    // copying under a free name.
    hold_until("Copy Look?");
    wait_log("with the name \"Warm.cube\"");
    press();
    file_there(flash("looks/copied/Warm.cube"), true);
    EXPECT_EQ(read_host_file(flash("looks/copied/Warm.cube")), warm);
    hold_until("Copy Look?", 2);
    wait_log("with the name \"Warm_1.cube\"");
    press();
    file_there(flash("looks/copied/Warm_1.cube"), true);
    EXPECT_EQ(read_host_file(flash("looks/copied/Warm_1.cube")), warm);

    // "Stored from SD" holds both; each is deleted after its dialog.
    input("scroll-left");
    press(); // back to the main menu, on Root
    controller("main_menu", 2);
    input("scroll-left"); // Stored from SD
    input("release");
    controller("lookload_menu", 2);
    hold_until("Delete Look?");
    input("scroll-left"); // Cancel keeps it
    press();
    hold_until("Delete Look?", 2);
    EXPECT_TRUE(fs::exists(flash("looks/copied/Warm.cube"))) << "Cancel deleted nothing";
    press();
    file_there(flash("looks/copied/Warm.cube"), false);
    hold_until("Delete Look?", 3);
    press();
    file_there(flash("looks/copied/Warm_1.cube"), false);
    keep_picture("lookload-process-empty.png", KT9_GALLERY_DIR);
    EXPECT_EQ(read_host_file(card("Warm.cube")), warm) << "the card's own file stays";

    EXPECT_EQ(stop(), 0);
}

// The width of `text`'s ink when the display font draws it at `size` points
// (the text's own, as a reference for what the panel shows).
int ink_width(const std::string &font_file, int size, const std::string &text)
{
    if (!TTF_WasInit() && TTF_Init() != 0)
        return -1;
    TTF_Font *font = TTF_OpenFont(font_file.c_str(), size);
    if (!font)
        return -1;
    SDL_Surface *s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 0});
    TTF_CloseFont(font);
    if (!s)
        return -1;
    int first = -1, last = -1;
    SDL_LockSurface(s);
    for (int x = 0; x < s->w; ++x)
        for (int y = 0; y < s->h; ++y) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(static_cast<const Uint32 *>(s->pixels)[y * s->pitch / 4 + x], s->format, &r, &g, &b, &a);
            if (a > 128) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return first < 0 ? 0 : last - first + 1;
}

// A look named in UTF-8 is listed with its own characters: the hint banner
// under the list (the folder and the focused look's file name, in full)
// is as wide as the display font draws that name.
TEST_F(look_menus_process_test, NonAsciiLookNameIsListedAsWritten)
{
    const std::string name = "My Invert \xC3\xBCn\xC3\xAF"
                             "c\xC3\xB6"
                             "d\xC3\xA9 LUT.cube";
    card_file(name, cube_text(9, 0.5));
    start();
    insert_card();
    open_card_looks();
    keep_picture("lookload-process-utf8.png", KT9_GALLERY_DIR);
    panel_shot shot;
    require(session().screenshot("/tmp/utf8.png", &shot), "a screenshot");
    int first = -1, last = -1;
    for (int y = 762; y < 798; ++y)
        for (int x = 0; x < shot.w; ++x)
            if ((shot.at(x, y) & 0xff) > 128) {
                first = first < 0 || x < first ? x : first;
                last = std::max(last, x);
            }
    const int expected = ink_width(session().host("/kt9/graphics/futura-medium-bt.ttf"), 22, "On SD Card / " + name);
    ASSERT_GT(expected, 0);
    EXPECT_NEAR(last - first + 1, expected, 2);
    EXPECT_EQ(stop(), 0);
}

// The card pulled while its looks are listed: its folder is gone, so the
// look load menu hands back to the main menu instead of an empty list.
TEST_F(look_menus_process_test, PullingTheCardWhileItsLooksAreListedReturnsToTheMainMenu)
{
    card_file("Warm.cube", cube_text(9, 0.5));
    start();
    insert_card();
    open_card_looks();
    keep_picture("lookload-process-card.png", KT9_GALLERY_DIR);
    remove_card();
    controller("main_menu", 2);
    keep_picture("lookload-process-card-pulled.png", KT9_GALLERY_DIR);
    EXPECT_EQ(stop(), 0);
}

// The nodes of a native look file ("bRML"): each node's letter and body.
std::vector<std::pair<char, std::string>> look_nodes(const std::string &file)
{
    std::vector<std::pair<char, std::string>> nodes;
    auto u16 = [&](size_t at) { return unsigned(uint8_t(file[at])) | unsigned(uint8_t(file[at + 1])) << 8; };
    if (file.size() < 10 || file.compare(0, 4, "bRML") != 0)
        return nodes;
    size_t at = 8;
    at += 2 + u16(at); // the look's name
    const unsigned count = u16(at);
    at += 2;
    for (unsigned i = 0; i < count && at + 5 <= file.size(); ++i) {
        const uint32_t size = u16(at + 1) | uint32_t(u16(at + 3)) << 16;
        if (at + 5 + size > file.size())
            break;
        nodes.emplace_back(file[at], file.substr(at + 5, size));
        at += 5 + size;
    }
    return nodes;
}

// The hue of a grade node's shadows: 16 bits after the enable byte, over
// the 360 degrees.
int shadows_hue(const std::string &grade)
{
    if (grade.size() < 3)
        return -1;
    const unsigned code = unsigned(uint8_t(grade[1])) | unsigned(uint8_t(grade[2])) << 8;
    return int((code * 360 + 32767) / 65535);
}

// The Look Designer over a card look: the grade is live on the FPGA and in
// the unsaved look, saved beside the card look, split, then exported.
TEST_F(look_menus_process_test, LookAndGradeEditSaveSplitAndExport)
{
    const std::string warm = cube_text(9, 0.5);
    card_file("Warm.cube", warm);
    start();
    insert_card();
    const std::string identity = lut(0);
    open_card_looks();
    input("release"); // Warm on screen
    std::string graded = lut_becomes(0, identity, false);
    message_gone();
    input("scroll-left"); // out of the preview, onto the back item
    input("release");
    controller("main_menu", 2);
    input("scroll-left", 6); // Browse's back item
    input("release");        // Browse
    input("scroll-right");   // Edit
    input("release");
    controller("lookedit_menu");
    keep_picture("lookedit-process.png", KT9_GALLERY_DIR);
    const std::string editor_mask = applied_mask();

    // "Add Correction", "Open Look Designer": the editor's controls keep
    // the picture ungraded under them, with a mask of their own.
    input("scroll-right");
    input("release");
    input("release");
    controller("gradeedit_menu");
    const std::string designer_mask = mask_replacing(editor_mask, "the Look Designer's bypass mask");
    EXPECT_EQ(designer_mask.rfind("4608 bytes,", 0), 0u) << designer_mask;

    // The wheel: some strength first, so that every hue step changes the
    // picture; then five slow hue steps, each sending the LUT again.
    input("scroll-right"); // the wheel, its hue chosen
    input("scroll-right"); // its strength
    input("release");
    for (int step = 0; step < 3; ++step) {
        input("scroll-right");
        graded = lut_becomes(0, graded, false);
    }
    input("release");
    input("scroll-left"); // the hue
    input("release");
    for (int step = 0; step < 5; ++step) {
        idle(600); // slow turns step by one degree
        input("scroll-right");
        graded = lut_becomes(0, graded, false);
    }
    cnf_with({"look.screen.unsaved: 1"});
    // The unsaved look is stored every 2 s or so.
    std::vector<std::pair<char, std::string>> nodes;
    session().until([&] {
        nodes = look_nodes(read_host_file(flash("looks/unsaved_look")));
        return nodes.size() == 2 && nodes[1].second.size() == 27 && shadows_hue(nodes[1].second) == 5;
    });
    require(nodes.size() == 2, "the unsaved look holds two nodes");
    EXPECT_EQ(nodes[0].first, 'L');
    EXPECT_EQ(nodes[1].first, 'G');
    // The shadows' hue: 16 bits over the 360 degrees.
    const std::string g = nodes[1].second;
    EXPECT_EQ(shadows_hue(g), 5);
    EXPECT_NE(uint8_t(g[3]) | uint8_t(g[4]), 0) << "the shadows' strength";
    keep_picture("gradeedit-process.png", KT9_GALLERY_DIR);

    // Back to the node list: the look and the grade; the Designer's mask
    // is replaced by the node list's, without its controls.
    input("release");         // the wheel stops adjusting
    input("scroll-right", 6); // strength, then luma, Enable, back
    input("release");
    controller("lookedit_menu", 2);
    mask_becomes(editor_mask, true);
    keep_picture("lookedit-process-graded.png", KT9_GALLERY_DIR);

    // Save with the dialog's defaults: beside the card look.
    input("scroll-right", 12); // Export, the last row
    input("scroll-left");      // Save
    input("release");
    controller("save_menu");
    input("scroll-right", 6); // the dialog's Save button
    input("release");
    wait_log("sysmsg: info set: 'Saving look...'");
    file_there(card("Warm.cube.brm"), true);
    message_gone();
    cnf_with({"look.screen.path: 'sdcard/Warm.cube.brm'", "look.screen.type: 'look'", "look.screen.unsaved: 0"});
    nodes = look_nodes(read_host_file(card("Warm.cube.brm")));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].second, g) << "the grade as edited";

    // Split: the left half of the picture goes without the look; split off
    // leaves the mask as it was.
    input("scroll-left", 12); // back
    input("scroll-right");    // split
    input("release");
    mask_replacing(editor_mask, "the split's bypass mask");
    keep_picture("lookedit-process-split.png", KT9_GALLERY_DIR);
    input("release");
    mask_becomes(editor_mask, true);

    // Export: onto the card, in the format of "look.export_fmt"
    // (Davinci Resolve, 33 points); the card's Warm.cube is in the way.
    input("scroll-right", 12); // Export
    input("release");
    controller("save_menu", 2);
    keep_picture("export-process.png", KT9_GALLERY_DIR);
    input("scroll-right", 6); // the dialog's Export button
    input("release");
    dialog("Replace File?");
    press(); // Cancel, the default: back to the dialog
    controller("save_menu", 3);
    EXPECT_EQ(read_host_file(card("Warm.cube")), warm);
    input("scroll-right", 6);
    input("release");
    dialog("Replace File?", 2);
    input("scroll-right"); // Replace
    press();
    wait_log("sysmsg: info set: 'Exporting look...'");
    const std::string header = "TITLE \"Generated by KT-9\"\nLUT_3D_SIZE 33\n";
    std::string cube;
    session().until([&] { return (cube = read_host_file(card("Warm.cube"))).rfind(header, 0) == 0; });
    message_gone();
    EXPECT_EQ(cube.rfind(header, 0), 0u) << cube.substr(0, 200);
    EXPECT_EQ(std::count(cube.begin(), cube.end(), '\n'), 2 + 33 * 33 * 33);

    // Without a card there is nowhere to export to.
    remove_card();
    input("scroll-right", 12); // Export
    input("release");
    dialog("SD Card Required");
    keep_picture("export-process-no-card.png", KT9_GALLERY_DIR);
    press();
    EXPECT_EQ(stop(), 0);
}

} // namespace
