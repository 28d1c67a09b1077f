// The node browser driven with the wheel through the menu framework over
// directory trees of the unit and a look store: the top level and its
// pages, entering and leaving folders, the delayed choice, the held back
// button, folder-only mode with "New Folder" and "Select", the depth limit,
// opening at a given folder and providers that go away.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/looks/lookstore_ctrl.h"
#include "app/menu/nodebrowser_provider_fs.h"
#include "app/menu/nodebrowser_provider_lookstore.h"
#include "app/ui/confirm_ctrl.h"
#include "menu_screens_fixture.h"

namespace
{

std::vector<nodebrowser_provider_t *> providers;
int provider_limit = -1; // how many of them the request admits, -1 all
std::vector<int> depths;
std::vector<std::string> said; // "select PATH", "cancel"
std::string initial_container, initial_node;

int count() { return provider_limit >= 0 ? provider_limit : static_cast<int>(providers.size()); }
nodebrowser_provider_t *get(int i) { return i >= 0 && i < static_cast<int>(providers.size()) ? providers[i] : nullptr; }
int depth(int i) { return i >= 0 && i < static_cast<int>(depths.size()) ? depths[i] : -1; }
void container(char *buffer, int size) { snprintf(buffer, size, "%s", initial_container.c_str()); }
void node(char *buffer, int size) { snprintf(buffer, size, "%s", initial_node.c_str()); }
void cancel() { said.push_back("cancel"); }
void select(const char *path) { said.push_back(std::string("select ") + path); }

nodebrowse_menu_request files = {"Overlay image", "Selection", 0,      get,    depth,   count,
                                 container,       node,        cancel, select, "caller"};
nodebrowse_menu_request folders = {"Location", "Folder", 1,      get,    depth,   count,
                                   container,  node,     cancel, select, "caller"};

constexpr int kTop = 144, kStep = 46;

class nodebrowse_menu_test : public menu_screens_fixture
{
protected:
    nodebrowse_menu_test()
    {
        said.clear();
        depths.clear();
        provider_limit = -1;
        initial_container.clear();
        initial_node.clear();
    }
    ~nodebrowse_menu_test() override
    {
        for (nodebrowser_provider_t *p : providers) {
            nodebrowser_provider_fs_free(p);
            nodebrowser_provider_lookstore_free(p);
        }
        providers.clear();
    }
    // A file-system provider over a folder of the card holding `files`.
    void tree(const char *name, const std::vector<std::string> &files)
    {
        const std::string root = std::string("/media/sdcard/") + name;
        std::filesystem::create_directories(host(root));
        for (const std::string &f : files) {
            if (f.back() == '/')
                std::filesystem::create_directories(host(root + "/" + f));
            else
                write_unit_file(root + "/" + f, "x");
        }
        static const char *const kCube[] = {"cube", nullptr};
        providers.push_back(nodebrowser_provider_fs_new(name, name, root.c_str(), kCube));
    }
    static std::vector<std::string> numbered(const char *prefix, int n, const char *suffix)
    {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i)
            out.push_back(prefix + std::to_string(i) + suffix);
        return out;
    }
    void start(nodebrowse_menu_request *request)
    {
        nodebrowse_menu_open(request);
        open("nodebrowse_menu");
    }
    // The rows of the list (232 wide) and the page row (292 wide).
    static std::vector<widget_t *> rows() { return shown(232, 36); }
    static std::vector<int> row_ys()
    {
        std::vector<int> out;
        for (widget_t *w : rows())
            out.push_back(w->y);
        return out;
    }
    static widget_t *pager() { return shown(292, 36).empty() ? nullptr : shown(292, 36)[0]; }
    static widget_t *back() { return shown(50, 36).empty() ? nullptr : shown(50, 36)[0]; }
    static widget_t *focused() { return focused_of(shown(0, 0)); }
    void go_to(widget_t *target)
    {
        ASSERT_NE(target, nullptr);
        const enum event_type way = y_of(target) < y_of(focused()) ? EVENT_SCROLL_LEFT : EVENT_SCROLL_RIGHT;
        for (int i = 0; i < 40 && focused() != target; ++i)
            scroll(way, 1);
        ASSERT_EQ(focused(), target);
    }
    static std::vector<int> ys(int first, int n, int step = kStep)
    {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            out.push_back(first + i * step);
        return out;
    }
};

TEST_F(nodebrowse_menu_test, TheTopLevelPagesItsRowsBelowTheProviders)
{
    // Two providers leave 9 rows a page: 9 nodes fit, 10 take a page row
    // and 8 a page.
    for (int n : {9, 10}) {
        SCOPED_TRACE(n);
        tree(("card" + std::to_string(n)).c_str(), numbered("Look", n, ".cube"));
        tree("flash", {"a.cube"});
        start(&files);
        std::vector<int> expected = {kTop, kTop + kStep};
        const int first = kTop + 2 * kStep + 50;
        for (int y : ys(first, n == 9 ? 9 : 8))
            expected.push_back(y);
        EXPECT_EQ(row_ys(), expected);
        if (n == 9) {
            EXPECT_EQ(pager(), nullptr);
        } else {
            ASSERT_NE(pager(), nullptr);
            EXPECT_EQ(x_of(pager()), 524 - 30);
            EXPECT_EQ(y_of(pager()), first + 8 * kStep);
            // The first provider has the focus; on to the page row, edit it
            // and turn to page 2: Look9 and Look10.
            EXPECT_EQ(focused(), rows()[0]);
            go_to(pager());
            press();
            scroll(EVENT_SCROLL_RIGHT, 1);
            EXPECT_EQ(row_ys(), (std::vector<int>{kTop, kTop + kStep, first, first + kStep}));
            EXPECT_EQ(y_of(pager()), first + 2 * kStep);
            scroll(EVENT_SCROLL_RIGHT, 1); // no page 3
            EXPECT_EQ(rows().size(), 4u);
        }
        // Back at the top level the back button closes the browser.
        offer(EVENT_TOUCH_1);
        for (nodebrowser_provider_t *p : providers)
            nodebrowser_provider_fs_free(p);
        providers.clear();
    }
}

TEST_F(nodebrowse_menu_test, FoldersAreEnteredAndLeftWithTheFocusOnWhereTheUserCameFrom)
{
    std::vector<std::string> big = numbered("Clip", 14, ".cube");
    big.push_back("Sub/");
    tree("card", {"Big/", "Small/", "top.cube"});
    for (const std::string &f : big)
        write_unit_file("/media/sdcard/card/Big/" + f, "x");
    start(&files);
    // Folders first: Big, Small, then top.cube.
    ASSERT_EQ(rows().size(), 4u);
    go_to(rows()[1]);
    press();
    // Inside: no providers, rows from y 96; 15 nodes do not fit 13, so 12
    // rows and the page row.
    EXPECT_EQ(row_ys(), ys(96, 12));
    ASSERT_NE(pager(), nullptr);
    EXPECT_EQ(y_of(pager()), 96 + 12 * kStep);
    EXPECT_EQ(focused(), rows()[0]); // Sub, the first node
    go_to(back());
    press();
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(focused(), rows()[1]); // Big again
    EXPECT_EQ(said, std::vector<std::string>{});
}

// A folder of hundreds of looks makes widgets for the page shown only, and
// the rows made as the page turns are the page's looks: the last row of
// page 3 (Clip25 to Clip36) chooses Clip36.
TEST_F(nodebrowse_menu_test, ABigFolderMakesRowsForThePageShownOnly)
{
    tree("card", {"Big/"});
    for (const std::string &f : numbered("Clip", 300, ".cube"))
        write_unit_file("/media/sdcard/card/Big/" + f, "x");
    auto row_widgets = [] {
        int n = 0;
        for (widget_t *w : zorder())
            n += w->w == 232 && w->h == 36 ? 1 : 0;
        return n;
    };
    start(&files);
    // The provider's row and Big's, and the other screens' widgets of that
    // size.
    const int others = row_widgets() - 2;
    go_to(rows()[1]);
    press();
    EXPECT_EQ(row_ys(), ys(96, 12));
    EXPECT_EQ(row_widgets(), others + 12);
    go_to(pager());
    press();
    scroll(EVENT_SCROLL_RIGHT, 2);
    EXPECT_EQ(row_ys(), ys(96, 12));
    EXPECT_EQ(row_widgets(), others + 12);
    press(); // done with the page row
    scroll(EVENT_SCROLL_LEFT, 1);
    EXPECT_EQ(focused(), rows()[11]);
    press();
    wait_ms(505);
    EXPECT_EQ(said, std::vector<std::string>{"select card/Big/Clip36.cube"});
}

TEST_F(nodebrowse_menu_test, AChosenFileIsHandedOnHalfASecondLaterUnlessTheMenuCloses)
{
    tree("card", {"Day/", "Day/Warm.cube", "Day/Cold.cube"});
    start(&files);
    go_to(rows()[1]); // Day
    press();
    ASSERT_EQ(rows().size(), 2u); // Cold, Warm
    go_to(rows()[1]);
    press();
    // Marked now; nothing is chosen yet and input waits.
    offer(EVENT_SCROLL_LEFT);
    EXPECT_EQ(focused(), rows()[1]);
    wait_ms(495);
    EXPECT_EQ(said, std::vector<std::string>{});
    wait_ms(10);
    EXPECT_EQ(said, std::vector<std::string>{"select card/Day/Warm.cube"});
    EXPECT_EQ(caller_calls(), std::vector<std::string>{"caller.show"});

    // Chosen again, but the menus are closed before the half second.
    said.clear();
    start(&files);
    go_to(rows()[1]);
    press();
    go_to(rows()[0]);
    press();
    offer(EVENT_TOUCH_1);
    wait_ms(600);
    EXPECT_EQ(said, std::vector<std::string>{});
    EXPECT_EQ(caller_calls(), std::vector<std::string>{});
}

TEST_F(nodebrowse_menu_test, HoldingBackForHalfASecondDoesNothingAndLongerClosesTheMenus)
{
    tree("card", {"Day/", "Day/Warm.cube"});
    start(&files);
    go_to(rows()[1]);
    press();
    go_to(back());
    offer(EVENT_PUSH);
    wait_ms(500);
    offer(EVENT_RELEASE);
    // Still inside Day, the menus on.
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_FALSE(log_.has("menu: moved to state: off\n"));
    offer(EVENT_PUSH);
    wait_ms(900);
    EXPECT_TRUE(log_.has("menu: moved to state: off\n"));
    EXPECT_TRUE(rows().empty());
    // The release that ends the hold opens nothing.
    log_.clear();
    offer(EVENT_RELEASE);
    EXPECT_FALSE(log_.has("menu: moved to state: on\n"));
    EXPECT_EQ(said, std::vector<std::string>{});
}

TEST_F(nodebrowse_menu_test, FolderOnlyListsFoldersAndSelectsTheMarkedOneOrTheFolderShown)
{
    tree("card", {"Day/", "Night/", "a.cube"});
    start(&folders);
    // Day, Night, then "New Folder" and "Select".
    EXPECT_EQ(row_ys(), (std::vector<int>{kTop, kTop + kStep + 50, kTop + 2 * kStep + 50, 704 - 36, 714}));
    // Nothing marked: Select takes the provider's root.
    go_to(rows()[4]);
    press();
    EXPECT_EQ(said, std::vector<std::string>{"select card"});
    said.clear();
    start(&folders);
    go_to(rows()[2]); // Night
    press();
    EXPECT_EQ(said, std::vector<std::string>{}); // only marked
    go_to(rows()[4]);
    press();
    EXPECT_EQ(said, std::vector<std::string>{"select card/Night"});
}

TEST_F(nodebrowse_menu_test, TheDepthLimitHidesFoldersAndNewFolder)
{
    tree("card", {"Day/", "Day/Sub/", "Day/Warm.cube"});
    depths = {1};
    start(&files);
    go_to(rows()[1]);
    press();
    EXPECT_EQ(rows().size(), 1u); // Warm; Sub is one folder too deep
    initial_container = "card/Day";
    start(&folders);
    // Inside Day in folder-only mode: no folders, no "New Folder".
    EXPECT_EQ(row_ys(), std::vector<int>{714});
}

TEST_F(nodebrowse_menu_test, NewFolderIsTypedOnTheKeyboardAndAFailureIsShown)
{
    tree("card", {"Day/"});
    start(&folders);
    go_to(rows()[2]); // New Folder
    press();
    // The keyboard; type "a" and press Done (left of "a").
    ASSERT_EQ(shown(36, 36).size(), 44u);
    press();
    scroll(EVENT_SCROLL_LEFT, 1);
    press();
    EXPECT_TRUE(std::filesystem::is_directory(host("/media/sdcard/card/a")));
    // Back in the browser, the new folder listed and focused.
    ASSERT_EQ(rows().size(), 5u); // provider, Day, a, New Folder, Select
    EXPECT_EQ(focused(), rows()[2]);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    go_to(rows()[3]);
    press();
    press();
    scroll(EVENT_SCROLL_LEFT, 1);
    press();
    EXPECT_TRUE(confirm_ctrl_is_presenting());
    EXPECT_TRUE(log_.has("failed to create directory '/media/sdcard/card/a': [17] File exists\n"));
    EXPECT_EQ(rows().size(), 5u);
}

TEST_F(nodebrowse_menu_test, OpensAtTheGivenFolderWithTheGivenNodeFocused)
{
    std::vector<std::string> clips = numbered("Clip", 14, ".cube");
    clips.insert(clips.begin(), "Reel/");
    tree("flash", {"x.cube"});
    tree("card", clips);
    // Inside Reel 14 clips take 12 rows a page: Clip14 is on page 2.
    for (const std::string &f : numbered("Clip", 14, ".cube"))
        write_unit_file("/media/sdcard/card/Reel/" + f, "x");
    initial_container = "card/Reel/";
    initial_node = "Clip14.cube";
    start(&files);
    ASSERT_NE(pager(), nullptr);
    EXPECT_EQ(row_ys(), ys(96, 2)); // Clip13, Clip14 on page 2
    EXPECT_EQ(focused(), rows()[1]);
    // The page row is on page 2 as well: turning it back shows page 1.
    go_to(pager());
    press();
    scroll(EVENT_SCROLL_LEFT, 1);
    EXPECT_EQ(row_ys(), ys(96, 12));
    press();
    // A folder that is not there: the provider's root, nothing focused but
    // the first provider.
    initial_container = "card/Gone";
    start(&files);
    EXPECT_EQ(focused(), rows()[0]);
    EXPECT_EQ(y_of(rows()[2]), kTop + 2 * kStep + 50); // card's Reel
}

TEST_F(nodebrowse_menu_test, ProvidersThatGoAwayBringTheBrowserToTheFirstOneOrEndIt)
{
    ASSERT_EQ(lookstore_ctrl_init(), 0); // already up: kept
    write_unit_file("/media/flash/looks/created/Day/Warm.cube", "x");
    providers.push_back(nodebrowser_provider_lookstore_new("internal_created"));
    tree("card", {"Reel/", "Reel/a.cube"});
    start(&files);
    go_to(rows()[1]); // card
    press();
    go_to(rows()[2]); // Reel
    press();
    ASSERT_EQ(rows().size(), 1u);
    // The card goes: the first provider's root.
    provider_limit = 1;
    nodebrowse_menu_refresh();
    EXPECT_EQ(row_ys(), (std::vector<int>{kTop, kTop + kStep + 50}));
    EXPECT_EQ(focused(), rows()[0]);
    // A folder made in the store shows at once.
    int error = 0;
    ASSERT_EQ(lookstore_ctrl_create_container("internal_created/Dusk", &error), 0);
    nodebrowse_menu_refresh();
    EXPECT_EQ(rows().size(), 3u);
    // None left: cancelled.
    provider_limit = 0;
    nodebrowse_menu_refresh();
    EXPECT_EQ(said, std::vector<std::string>{"cancel"});
    EXPECT_EQ(caller_calls(), std::vector<std::string>{"caller.show"});
    // The browser has ended: later storage changes are not the caller's.
    nodebrowse_menu_refresh();
    provider_limit = -1;
    nodebrowse_menu_refresh();
    EXPECT_EQ(said, std::vector<std::string>{"cancel"});
    EXPECT_EQ(caller_calls(), std::vector<std::string>{});
}

// The menus closed while the keyboard types a new folder's name: the
// request has ended with them, so a provider that goes afterwards (the
// card pulled) brings back neither the browser nor its caller.
TEST_F(nodebrowse_menu_test, ClosingTheMenusEndsTheRequestAndItsKeyboard)
{
    tree("flash", {});
    tree("card", {"Day/"});
    start(&folders);
    go_to(rows()[1]); // card
    press();
    ASSERT_EQ(rows().size(), 5u); // flash, card, Day, New Folder, Select
    go_to(rows()[3]);
    press();
    ASSERT_EQ(shown(36, 36).size(), 44u) << "the keyboard";
    offer(EVENT_TOUCH_1);
    ASSERT_TRUE(log_.has("menu: moved to state: off\n"));
    caller_calls();

    provider_limit = 1; // the card goes
    nodebrowse_menu_refresh();
    EXPECT_TRUE(shown(0, 0).empty()) << "nothing on the screen";
    provider_limit = 0; // and every other
    nodebrowse_menu_refresh();
    EXPECT_EQ(caller_calls(), std::vector<std::string>{});
    EXPECT_EQ(said, std::vector<std::string>{});
    EXPECT_TRUE(shown(0, 0).empty()) << "nothing on the screen";
}

TEST_F(nodebrowse_menu_test, ManyProvidersStillLeaveARowAPage)
{
    for (int i = 0; i < 12; ++i)
        tree(("p" + std::to_string(i)).c_str(), {"a.cube", "b.cube", "c.cube"});
    start(&files);
    // 11 - 12 rows would be none: one row a page, three pages.
    EXPECT_EQ(rows().size(), 13u);
    ASSERT_NE(pager(), nullptr);
}

} // namespace
