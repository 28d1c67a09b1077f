// The save dialog driven with the wheel through the menu framework: its
// layout with one and with several formats, when Save can be reached, the
// exact path it hands on, the name typed on the keyboard, the location
// picked in the browser and a card that goes away.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/looks/look.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/nodebrowser_provider_lookstore.h"
#include "menu_screens_fixture.h"

namespace
{

const save_format_t kCube[] = {{"Davinci Resolve (33)", "davinci_resolve_33", "cube", 1}};
const save_format_t kThree[] = {{"Davinci Resolve (33)", "davinci_resolve_33", "cube", 1},
                                {"Autodesk Lustre (33)", "autodesk_lustre_33", "3dl", 3},
                                {"LUTher (33)", "luther_33", "txt", 8}};

std::string default_name_text, default_location_text;
int preselected = 0;
bool card_in = true;
std::vector<nodebrowser_provider_t *> save_providers;
std::vector<std::string> save_said; // "save PATH KEY", "cancel"

void default_name(char *buffer, int size) { snprintf(buffer, size, "%s", default_name_text.c_str()); }
void default_location(char *buffer, int size) { snprintf(buffer, size, "%s", default_location_text.c_str()); }
int save_format_index() { return preselected; }
int location_check(const char *location) { return card_in || strncmp(location, "sdcard", 6) != 0; }
int save_count()
{
    return card_in ? static_cast<int>(save_providers.size()) : static_cast<int>(save_providers.size()) - 1;
}
nodebrowser_provider_t *save_get(int i) { return i >= 0 && i < save_count() ? save_providers[i] : nullptr; }
int save_depth(int i) { return i == 0 ? 0 : 1; }
void save_label(const char *location, char *buffer, int size)
{
    lookstore_ctrl_get_display_path(location, 0, buffer, static_cast<size_t>(size));
}
void save_cancel() { save_said.push_back("cancel"); }
void save(const char *path, const save_format_t *format)
{
    save_said.push_back(std::string("save ") + path + " " + (format ? format->key : "(none)"));
}

save_menu_request request(const save_format_t *formats, int n)
{
    return {nullptr,          "Export",          formats,        n,          default_name,
            default_location, save_format_index, location_check, save_count, save_get,
            save_depth,       save_label,        save_cancel,    save,       "caller"};
}

// The main panel's corner on 1280 x 800: (W - 514) / 2 across; down
// (H + 56 - 306) / 2 with one format, (H - 306) / 2 with a choice.
constexpr int kX0 = 383, kY0One = 275, kY0Choice = 247;

class save_menu_test : public menu_screens_fixture
{
protected:
    save_menu_test()
    {
        save_said.clear();
        default_name_text = "Look1.cube";
        default_location_text = "internal_created";
        preselected = 0;
        card_in = true;
        write_unit_file("/media/sdcard/Reel/a.cube", "x");
        save_providers = {nodebrowser_provider_lookstore_new("internal_created"),
                          nodebrowser_provider_lookstore_new("sdcard")};
    }
    ~save_menu_test() override
    {
        for (nodebrowser_provider_t *p : save_providers)
            nodebrowser_provider_lookstore_free(p);
        save_providers.clear();
    }
    void start(const save_menu_request *r)
    {
        menu_controller_set_defaults("save_menu");
        save_menu_open(r);
        open("save_menu");
    }
    static widget_t *focused() { return focused_of(shown(0, 0)); }
    // Turns right until nothing moves; the focused row then.
    widget_t *last_reachable()
    {
        widget_t *before = nullptr;
        for (int i = 0; i < 10 && focused() != before; ++i) {
            before = focused();
            scroll(EVENT_SCROLL_RIGHT, 1);
        }
        return focused();
    }
    void save_now()
    {
        widget_t *w = last_reachable();
        ASSERT_EQ(x_of(w), kX0 + 262) << "Save cannot be reached";
        press();
    }
    // Types `text` on the keyboard (letters, digits and the signs), key by
    // key in focus order from "a", then presses Done.
    void type(const std::string &text)
    {
        const std::string order = "abcdefghijklmnopqrstuvwxyz1234567890.()_-";
        int at = 0;
        for (char c : text) {
            const int key = static_cast<int>(order.find(c));
            ASSERT_GE(key, 0) << c;
            scroll(key >= at ? EVENT_SCROLL_RIGHT : EVENT_SCROLL_LEFT, key >= at ? key - at : at - key);
            press();
            at = key;
        }
        scroll(EVENT_SCROLL_LEFT, at + 1); // round the end to Done
        press();
    }
};

TEST_F(save_menu_test, OneFormatLeavesTheFormatRowOutAndTheButtonsHigher)
{
    log_capture log;
    const save_menu_request r = request(kCube, 1);
    start(&r);
    ASSERT_EQ(shown(514, 250).size(), 1u);
    EXPECT_EQ(x_of(shown(514, 250)[0]), kX0);
    EXPECT_EQ(y_of(shown(514, 250)[0]), kY0One);
    const std::vector<widget_t *> values = shown(376, 36);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(x_of(values[0]), kX0 + 118);
    EXPECT_EQ(y_of(values[0]), kY0One + 64);
    EXPECT_EQ(y_of(values[1]), kY0One + 120);
    EXPECT_TRUE(shown(374, 36).empty());
    const std::vector<widget_t *> buttons = shown(232, 36);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(x_of(buttons[0]), kX0 + 20);
    EXPECT_EQ(x_of(buttons[1]), kX0 + 262);
    EXPECT_EQ(y_of(buttons[0]), kY0One + 194);
    EXPECT_EQ(focused(), values[0]);
    save_now();
    // With no format page, opening and closing touch only what exists.
    EXPECT_FALSE(log.has("attempted to access null widget\n"));
}

TEST_F(save_menu_test, SeveralFormatsAreChosenOnTheirOwnPage)
{
    const save_menu_request r = request(kThree, 3);
    start(&r);
    ASSERT_EQ(shown(514, 306).size(), 1u);
    EXPECT_EQ(y_of(shown(514, 306)[0]), kY0Choice);
    ASSERT_EQ(shown(374, 36).size(), 1u);
    widget_t *format = shown(374, 36)[0];
    EXPECT_EQ(x_of(format), kX0 + 120);
    EXPECT_EQ(y_of(format), kY0Choice + 176);
    EXPECT_EQ(y_of(shown(232, 36)[0]), kY0Choice + 250);
    scroll(EVENT_SCROLL_RIGHT, 2);
    ASSERT_EQ(focused(), format);
    press();
    // The page: the back button and a row per format from y 96.
    EXPECT_TRUE(shown(514, 306).empty());
    ASSERT_EQ(shown(50, 36).size(), 1u);
    EXPECT_EQ(focused(), shown(50, 36)[0]);
    EXPECT_EQ(x_of(shown(50, 36)[0]), (1280 - 252) / 2 + 10);
    const std::vector<widget_t *> rows = shown(232, 36);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(y_of(rows[0]), 50 + 46);
    EXPECT_EQ(y_of(rows[2]), 50 + 3 * 46);
    scroll(EVENT_SCROLL_RIGHT, 2);
    press(); // Autodesk Lustre: chosen, the page stays
    EXPECT_EQ(shown(232, 36).size(), 3u);
    scroll(EVENT_SCROLL_LEFT, 2);
    press(); // back
    EXPECT_EQ(focused(), format);
    save_now();
    EXPECT_EQ(save_said, std::vector<std::string>{"save internal_created/Look1.3dl autodesk_lustre_33"});
}

TEST_F(save_menu_test, TheExtensionIsAddedOnceToWhateverTheNameIs)
{
    struct {
        const char *name;
        int preselect;
        const char *saved; // nullptr: Save cannot be reached
    } cases[] = {
        {"Look1.cube", 0, "save internal_created/Look1.cube davinci_resolve_33"},
        {"Look1", 0, "save internal_created/Look1.cube davinci_resolve_33"},
        {"Look1.cube.cube", 0, "save internal_created/Look1.cube davinci_resolve_33"},
        {"Look1.3dl", 1, "save internal_created/Look1.3dl autodesk_lustre_33"},
        {"Look1.3dl", 0, "save internal_created/Look1.3dl.cube davinci_resolve_33"},
        {"Look1.txt", 5, "save internal_created/Look1.txt.cube davinci_resolve_33"},
        // Names that break the rule are not offered.
        {".cube", 0, nullptr},
        {"../Look1", 0, nullptr},
        {"a/b", 0, nullptr},
        {"   ", 0, nullptr},
        {"", 0, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        save_said.clear();
        default_name_text = c.name;
        preselected = c.preselect;
        const save_menu_request r = request(kThree, 3);
        start(&r);
        if (c.saved) {
            save_now();
            EXPECT_EQ(save_said, std::vector<std::string>{c.saved});
        } else {
            EXPECT_EQ(x_of(last_reachable()), kX0 + 20); // Cancel
        }
        offer(EVENT_TOUCH_1);
    }
}

TEST_F(save_menu_test, ATypedNameIsTrimmedAndNotExtendedTwice)
{
    default_name_text = "";
    const save_menu_request r = request(kCube, 1);
    start(&r);
    press(); // the name row: the keyboard over it
    ASSERT_EQ(shown(376, 36).size(), 1u);
    EXPECT_EQ(x_of(shown(376, 36)[0]), kX0 + 118);
    EXPECT_EQ(y_of(shown(376, 36)[0]), kY0One + 64);
    type("x.cube");
    save_now();
    EXPECT_EQ(save_said, std::vector<std::string>{"save internal_created/x.cube davinci_resolve_33"});
}

TEST_F(save_menu_test, LocationsWithEmptyOrDottedElementsAreRefused)
{
    for (const char *location : {"sdcard/../x", "sdcard//Reel", "sdcard/.", "./x", "/sdcard", "sdcard/", ""}) {
        SCOPED_TRACE(location);
        default_location_text = location;
        const save_menu_request r = request(kCube, 1);
        start(&r);
        EXPECT_EQ(x_of(last_reachable()), kX0 + 20);
        offer(EVENT_TOUCH_1);
    }
    save_said.clear();
    default_location_text = "sdcard/Reel";
    const save_menu_request r = request(kCube, 1);
    start(&r);
    save_now();
    EXPECT_EQ(save_said, std::vector<std::string>{"save sdcard/Reel/Look1.cube davinci_resolve_33"});
}

TEST_F(save_menu_test, TheLocationIsPickedInTheBrowserAndFollowsTheCard)
{
    default_location_text = "sdcard/Reel";
    const save_menu_request r = request(kCube, 1);
    start(&r);
    scroll(EVENT_SCROLL_RIGHT, 1);
    press(); // the location row: the browser, on the card with Reel marked
    ASSERT_EQ(shown(252, 720).size(), 1u);
    // The card goes while the browser is open: it shows the flash's root.
    card_in = false;
    save_menu_refresh();
    ASSERT_FALSE(shown(232, 36).empty());
    widget_t *select = shown(232, 36).back();
    EXPECT_EQ(y_of(select), 714);
    for (int i = 0; i < 10 && focused() != select; ++i)
        scroll(EVENT_SCROLL_RIGHT, 1);
    press();
    save_now();
    EXPECT_EQ(save_said, std::vector<std::string>{"save internal_created/Look1.cube davinci_resolve_33"});

    // A location on the card is dropped when the card goes, and with no
    // provider left the dialog ends.
    save_said.clear();
    card_in = true;
    start(&r);
    card_in = false;
    save_menu_refresh();
    EXPECT_EQ(x_of(last_reachable()), kX0 + 20);
    nodebrowser_provider_lookstore_free(save_providers[1]);
    save_providers.resize(1);
    caller_calls();
    save_menu_refresh();
    EXPECT_EQ(save_said, std::vector<std::string>{"cancel"});
    EXPECT_EQ(caller_calls(), std::vector<std::string>{"caller.show"});
}

// The menus closed while the dialog's browser is open: the dialog's
// request has ended with them, so the card pulled afterwards brings back
// neither the browser, nor the dialog, nor its caller.
TEST_F(save_menu_test, ClosingTheMenusEndsTheDialogAndItsBrowser)
{
    default_location_text = "sdcard/Reel";
    const save_menu_request r = request(kCube, 1);
    start(&r);
    scroll(EVENT_SCROLL_RIGHT, 1);
    press(); // the location row: the browser
    ASSERT_EQ(shown(252, 720).size(), 1u);
    offer(EVENT_TOUCH_1);
    ASSERT_TRUE(log_.has("menu: moved to state: off\n"));
    caller_calls();

    card_in = false;
    save_menu_refresh();
    nodebrowser_provider_lookstore_free(save_providers[1]);
    nodebrowser_provider_lookstore_free(save_providers[0]);
    save_providers.clear();
    save_menu_refresh();
    EXPECT_EQ(caller_calls(), std::vector<std::string>{});
    EXPECT_EQ(save_said, std::vector<std::string>{});
    EXPECT_TRUE(shown(0, 0).empty()) << "nothing on the screen";
}

} // namespace
