// Panel pictures of the node browser, the on-screen keyboard and the save
// dialog as a user meets them, drawn with the skins the menus give them
// (the product's fonts and pictures), driven with the wheel, for review
// ($KT9_GALLERY_DIR, else the build's "gallery" folder). The checks only
// make sure each screen was drawn where it belongs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/looks/lookstore_ctrl.h"
#include "app/menu/keyboard_menu.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/menu/nodebrowser_provider_lookstore.h"
#include "app/menu/save_menu.h"
#include "flash_fixture.h"
#include "menus_fixture.h"

namespace
{

std::vector<nodebrowser_provider_t *> providers;
int count() { return static_cast<int>(providers.size()); }
nodebrowser_provider_t *get(int i) { return i >= 0 && i < count() ? providers[i] : nullptr; }
int any_depth(int) { return -1; }
int save_depth(int i) { return i == 0 ? 0 : 1; }
void no_text(char *buffer, int) { buffer[0] = '\0'; }
void reel_name(char *buffer, int size) { snprintf(buffer, size, "Reel 2 day grade.3dl"); }
void reel_location(char *buffer, int size) { snprintf(buffer, size, "sdcard/Reel_02"); }
void label(const char *location, char *buffer, int size)
{
    lookstore_ctrl_get_display_path(location, 0, buffer, static_cast<size_t>(size));
}
int format_index() { return 1; }

nodebrowse_menu_request looks = {
    "Edit Look - Select Existing Look", "Look", 0, get, any_depth, count, no_text, no_text, nullptr, nullptr, "caller"};

const save_format_t kFormats[] = {{"Davinci Resolve (33)", "davinci_resolve_33", "cube", 1},
                                  {"Autodesk Lustre (33)", "autodesk_lustre_33", "3dl", 3},
                                  {"Iridas (32)", "iridas_32", "cube", 6},
                                  {"LUTher (33)", "luther_33", "txt", 8}};
const save_menu_request export_request = {"Export Look", "Export",     kFormats, 4,       reel_name,
                                          reel_location, format_index, nullptr,  count,   get,
                                          save_depth,    label,        nullptr,  nullptr, "caller"};

// The screen that opens them, made active again when they end.
int caller_init() { return 0; }
void caller_nothing() {}
int caller_handle(const struct event *) { return 1; }
menu_controller_t caller = {"caller",       "Caller",       caller_init, caller_nothing, caller_nothing,
                            caller_nothing, caller_nothing, nullptr,     nullptr,        nullptr,
                            caller_handle,  nullptr,        nullptr,     nullptr};

class menu_screens_gallery_test : public menus_fixture
{
protected:
    menu_screens_gallery_test()
    {
        mount_flash(sim());
        for (const char *f : {"Day/Warm.brm", "Day/Cold.brm", "Night/Blue hour.brm", "Rec709 lift.cube"})
            write_unit_file(std::string("/media/flash/looks/created/") + f, "x");
        for (int i = 1; i <= 16; ++i)
            write_unit_file("/media/sdcard/Reel_02/Shot " + std::to_string(i) + " grade.cube", "x");
        write_unit_file("/media/sdcard/Reel_01/a.cube", "x");
        write_unit_file("/media/sdcard/Reel_02/Takes/a.cube", "x");
        write_unit_file("/media/sdcard/Festival teaser.cube", "x");
        EXPECT_EQ(lookstore_ctrl_init(), 0);
        start();
        menu_register_controller(&caller);
        providers = {nodebrowser_provider_lookstore_new("internal_created"),
                     nodebrowser_provider_lookstore_new("sdcard")};
    }
    ~menu_screens_gallery_test() override
    {
        for (nodebrowser_provider_t *p : providers)
            nodebrowser_provider_lookstore_free(p);
        providers.clear();
        stop();
        lookstore_ctrl_uninit();
    }
    // The screen as its caller makes it active, prepared as it was.
    void open(const char *uid)
    {
        menu_controller_set_active(uid);
        menu_move_to_state(MENU_STATE_ON);
    }
    void scroll(enum event_type type, int times) { menus_fixture::scroll(type == EVENT_SCROLL_LEFT ? -times : times); }
    static bool lit(const std::vector<uint32_t> &panel, int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((panel[y * 1280 + x] & 0xffffff) > 0x404040)
                    return true;
        return false;
    }
};

TEST_F(menu_screens_gallery_test, Browser)
{
    nodebrowse_menu_open(&looks);
    open("nodebrowse_menu");
    scroll(EVENT_SCROLL_RIGHT, 1);
    press(); // the card
    scroll(EVENT_SCROLL_RIGHT, 1);
    std::vector<uint32_t> top = gallery_dump("browser-top", KT9_GALLERY_DIR);
    EXPECT_TRUE(lit(top, 524, 144, 756, 236));
    EXPECT_FALSE(lit(top, 0, 100, 500, 700));
    // Into Reel_02: a folder of 17 entries over two pages, a file focused
    // with its path in the footer.
    scroll(EVENT_SCROLL_RIGHT, 1);
    press();
    scroll(EVENT_SCROLL_RIGHT, 3);
    std::vector<uint32_t> inside = gallery_dump("browser-folder", KT9_GALLERY_DIR);
    EXPECT_TRUE(lit(inside, 494, 648, 786, 684)); // the page row
    EXPECT_TRUE(lit(inside, 300, 760, 980, 800)); // the footer
}

TEST_F(menu_screens_gallery_test, KeyboardAndSaveDialog)
{
    menu_controller_set_defaults("save_menu");
    save_menu_open(&export_request);
    open("save_menu");
    scroll(EVENT_SCROLL_RIGHT, 2);
    std::vector<uint32_t> dialog = gallery_dump("save-dialog", KT9_GALLERY_DIR);
    EXPECT_TRUE(lit(dialog, 383, 247, 897, 553));
    press(); // the format page
    scroll(EVENT_SCROLL_RIGHT, 3);
    gallery_dump("save-formats", KT9_GALLERY_DIR);
    scroll(EVENT_SCROLL_LEFT, 3);
    press();
    scroll(EVENT_SCROLL_LEFT, 2);
    press();                         // the name: the keyboard over its row
    for (int key : {17, 4, 4, 11}) { // r e e l
        scroll(EVENT_SCROLL_RIGHT, key);
        press();
        scroll(EVENT_SCROLL_LEFT, key);
    }
    scroll(EVENT_SCROLL_RIGHT, 41); // space
    press();
    // "n" held: the capital shows on the key and the key fills.
    scroll(EVENT_SCROLL_LEFT, 28);
    offer(EVENT_PUSH);
    wait_ms(500);
    std::vector<uint32_t> keys = gallery_dump("keyboard", KT9_GALLERY_DIR);
    // The text field over the name row, the keys below it.
    EXPECT_TRUE(lit(keys, 501, 311, 877, 347));
    EXPECT_TRUE(lit(keys, 211, 367, 1069, 403));
    // The cursor keys and delete show their pictures: the second row's
    // three keys left of "clear" (first at 211 + 9 x 33 + 66 + 5 x 33 + 99).
    for (int x : {838, 871, 904})
        EXPECT_TRUE(lit(keys, x + 8, 409 + 8, x + 28, 409 + 28)) << x;
    offer(EVENT_RELEASE);
}

} // namespace
