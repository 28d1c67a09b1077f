// The main menu.
#include "app/menus/main_menu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "app/bindings/smart_keys.h"
#include "app/menu/menu.h"
#include "app/menu/menu_hold.h"
#include "app/menu/menu_item.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_item_pager.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_group_label.h"
#include "app/menu/widget_hold_hint.h"
#include "app/menu/widget_menubutton.h"
#include "app/menus/skassign.h"
#include "app/ui/widgets/widget_box.h"
#include "app/ui/widgets/widget_button.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_label.h"

namespace
{

// Kinds of tree node; the value is stored in mm_item::kind and in each id_step, and a saved step
// only matches an item of the same kind.
enum item_kind { K_BACK = 0, K_SOURCE = 1, K_GROUP = 2, K_POINT = 3, K_OPTION = 4, K_PAGER = 5 };

constexpr uint32_t kOnGreen = 0xff17e600;
constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kWhiteText = 0xffffffff;
// Left x of every option, of a source's two column back items and of the state marks, which sit at
// kColumnX + 252.
constexpr int kColumnX = 524;
// Horizontal distance between neighbouring section slots in a row: a 110-wide section button plus
// a 16-pixel gap.
constexpr int kSectionStep = 126;
// Column-1 options per page once paging is on; page p holds indexes 5*(p-1) to 5*p-1.
constexpr int kPageSize = 5;
// Column 1 shows up to six options with no pager; from seven on it pages in fives, so 7 options
// give two pages (5 + 2).
constexpr int kUnpagedMax = 6;

struct mm_item;
using item_list = std::vector<std::unique_ptr<mm_item>>;

// The labels and marks beside an option.
struct option_marks {
    // on, off, suppressed, na and numeral are placed to the right of the option, and single and
    // multi to its left. off and numeral exist only when the option's ops ask for them, and any of
    // them stays null if creating its widget failed.
    widget_t *on = nullptr, *off = nullptr, *suppressed = nullptr, *na = nullptr, *numeral = nullptr;
    widget_t *single = nullptr, *multi = nullptr;
};

// One node of the menu tree. It owns its children and its menu item, and for a source the provider
// record too; the destructor frees all three. mi->user points back at the node, which is how
// callbacks find it.
struct mm_item {
    int kind = K_BACK;
    // 0 on the top row; each group's level and each source's column is one deeper than the group
    // or source that holds it.
    int depth = 0;
    // Non-owning back pointer, null on the top row; level_of() uses it to find the list that owns
    // this node.
    mm_item *parent = nullptr;
    item_list children;
    // Owned and freed in the destructor; new_item() stores the node in mi->user.
    menu_item_t *mi = nullptr;
    // Sources: the record made by its provider, and the current page.
    main_menu_source_t *source = nullptr;
    // 1-based page of column 1, kept in range by apply_page().
    int page = 1;
    // Options: the provider's record and its place.
    main_menu_option_t *option = nullptr;
    // column is 0 or 1. index is the option's position in that column as the provider numbered it,
    // so gaps remain where option_at returned null.
    int column = 0, index = 0;
    option_marks marks;
    const char *uid = nullptr; // groups and menu points
    bool paged_out = false;    // a column-1 option on another page
    bool placed = true;        // a section beyond the screen's edge is not
    // The item's own alpha, before it is scaled by the menu-wide s.alpha; kept so set_alpha can
    // reapply it.
    int alpha = 255;

    ~mm_item();
};

// One step of the path from the top row down to the focus, to find the
// same place after a rebuild; no key when the item's record lacks the text
// it is found by.
struct id_step {
    // An mm_item kind, compared first when matching.
    int kind;
    // Position in the level when saved; find_path falls back to index - 1 when no key matches.
    int index;
    std::optional<std::string> key;
};

void hold_progress(void *user, int percent);
void hold_complete(void *user);
void hold_dropped(void *user);
// Callbacks that menu_hold calls during a long press; none of them uses its user pointer, and the
// pressed item is kept in s.held instead.
const menu_hold_ops_t kHoldOps = {hold_progress, nullptr, hold_complete, hold_dropped};

// State of the single menu instance. focus and held point into the tree under top, so each is
// cleared before top is cleared or rebuilt.
struct main_menu_state {
    const main_menu_skin_t *skin = nullptr;
    // Registered providers, unique by uid; source records are created and destroyed through them.
    std::vector<const main_menu_provider_t *> providers;
    // The caller's entry array, not copied; it must stay alive until the next set_tree or
    // unregister.
    const main_menu_entry_t *tree = nullptr;
    int tree_count = 0;
    item_list top;
    mm_item *focus = nullptr;
    bool shown = false;
    // Set at init and when a rebuild is asked for while hidden; main_menu_show performs it.
    bool rebuild_pending = false;
    // True while a menu point is being bound to a smart key; redraw then shows only top_back, and
    // events go to assign.
    bool skassign = false;
    int alpha = 255;
    skassign_handler assign;
    menu_hold hold;
    // The item a long press started on, or null; kept so the hold callbacks can draw progress on
    // it and act on it.
    mm_item *held = nullptr;
    std::string hint;
    widget_t *band = nullptr, *box_left = nullptr, *box_right = nullptr;
    widget_t *hint_left = nullptr, *hint_right = nullptr, *top_back = nullptr;
    widget_t *upper_label = nullptr, *lower_label = nullptr;
    // The images the two group labels were made for; redraw_group_labels compares them to find out
    // whether to recreate the labels.
    image_t *upper_image = nullptr, *lower_image = nullptr;
} s;

int screen_w()
{
    // Starts from 1280x800, which stand unless widgets_get_screen_size writes the outputs.
    int w = 1280, h = 800;
    widgets_get_screen_size(&w, &h);
    return w;
}

int screen_h()
{
    int w = 1280, h = 800;
    widgets_get_screen_size(&w, &h);
    return h;
}

// Only these kinds take a slot in a row; back items sit at the row's ends, and pagers live in
// columns.
bool is_section(const mm_item *it) { return it->kind == K_SOURCE || it->kind == K_GROUP || it->kind == K_POINT; }

// The list that owns the item: its parent's children, or the top row.
item_list &level_of(mm_item *it) { return it->parent ? it->parent->children : s.top; }

// Linear search by pointer; -1 when the item is in no level.
int index_in_level(mm_item *it)
{
    item_list &level = level_of(it);
    for (size_t i = 0; i < level.size(); ++i)
        if (level[i].get() == it)
            return int(i);
    return -1;
}

bool source_enabled(const mm_item *it)
{
    // A missing record or a missing enabled callback counts as enabled.
    return !it->source || !it->source->enabled || it->source->enabled(it->source) != 0;
}

// Only sources can be unselectable; focus moves skip them.
bool selectable(const mm_item *it) { return it->kind != K_SOURCE || source_enabled(it); }
// Hidden both by paging and by not fitting in the row.
bool item_visible(const mm_item *it) { return !it->paged_out && it->placed; }

mm_item *item_of(menu_item_t *mi) { return mi ? static_cast<mm_item *>(mi->user) : nullptr; }

// The source item whose column holds the item, or NULL.
mm_item *owning_source(mm_item *it) { return it && it->parent && it->parent->kind == K_SOURCE ? it->parent : nullptr; }

// Pre-order walk: each item is visited before its children.
template <typename F> void for_each_item(item_list &level, F &&f)
{
    for (auto &it : level) {
        f(it.get());
        for_each_item(it->children, f);
    }
}

// ---------------------------------------------------------------------------
// Options.

int opt_has_state(const main_menu_option_t *o) { return o->ops->has_state && o->ops->has_state(o); }
// Without an enabled callback an option counts as enabled, while a missing has_state or assignable
// callback counts as false.
int opt_enabled(const main_menu_option_t *o) { return !o->ops->enabled || o->ops->enabled(o); }
int opt_assignable(const main_menu_option_t *o) { return o->ops->assignable && o->ops->assignable(o); }

// The option's link for the smart-key menu; false without one. The caller
// frees link->look_folder.
bool option_link(const main_menu_option_t *o, smart_link_t *link)
{
    *link = {};
    // The link is zeroed first, so look_folder is null whenever the call fails or there is no
    // callback; success means get_link returned 0.
    return o->ops->get_link && o->ops->get_link(o, link) == 0;
}

widget_t *state_label(int w, uint32_t bg, uint32_t text_color, const char *text)
{
    // Height 36 matches the option rows. A zero bg leaves the label without a fill, and null text
    // leaves it blank, which the numeral uses until redraw_marks writes its number.
    widget_t *label = label_widget_create(w, 36);
    if (!label)
        return nullptr;
    if (bg)
        label_widget_set_bg_color(label, bg);
    if (text)
        label_widget_set_label(label, s.skin->label_font, WIDGET_H_ALIGN_CENTER, widget_insets_zero, text_color, "%s",
                               text);
    return label;
}

widget_t *image_label(image_t *image, uint32_t bg = 0)
{
    // With a background the label keeps the fixed 62x36 size; without one it takes the image's own
    // size.
    int w = 62, h = 36;
    if (image && !bg)
        image_info(image, &w, &h);
    widget_t *label = label_widget_create(w, h);
    if (!label)
        return nullptr;
    if (bg)
        label_widget_set_bg_color(label, bg);
    label_widget_set_image(label, image);
    return label;
}

// Creates every mark hidden-agnostic; which are shown is decided by redraw_marks on each redraw.
void make_marks(mm_item *it)
{
    const main_menu_option_t *o = it->option;
    option_marks &m = it->marks;
    m.on = state_label(62, kOnGreen, kBlack, "ON");
    if (o->ops->can_be_off && o->ops->can_be_off(o))
        m.off = state_label(62, 0, kWhiteText, "OFF");
    m.suppressed = image_label(s.skin->suppressed, kOnGreen);
    m.na = state_label(62, 0, kWhiteText, "N/A");
    if (o->ops->numeral)
        m.numeral = state_label(62, 0, kWhiteText, nullptr);
    m.single = image_label(s.skin->sk_single);
    m.multi = image_label(s.skin->sk_multi);
}

void hide_marks(mm_item *it)
{
    const option_marks &m = it->marks;
    for (widget_t *w : {m.on, m.off, m.suppressed, m.na, m.numeral, m.single, m.multi})
        if (w)
            widget_enable(w, 0);
}

// ---------------------------------------------------------------------------
// Building.

void navigate(menu_item_t *mi, int step);
// Arrow events move within the item's own level; -1 goes left or up, +1 goes right or down.
void navigate_previous(menu_item_t *mi, const struct event *) { navigate(mi, -1); }
void navigate_next(menu_item_t *mi, const struct event *) { navigate(mi, 1); }
void item_pressed(menu_item_t *mi, const struct event *);

int pager_count(menu_item_t *mi);
int pager_current(menu_item_t *mi);
void pager_set(menu_item_t *mi, int page);
const menu_item_pager_ops_t kPagerOps = {pager_count, pager_current, pager_set};

// Returns null when mi is null, so a failed widget creation in any make_* yields no item and the
// caller skips it. Every item gets the same navigation callbacks.
std::unique_ptr<mm_item> new_item(int kind, mm_item *parent, int depth, menu_item_t *mi)
{
    if (!mi)
        return nullptr;
    auto it = std::make_unique<mm_item>();
    it->kind = kind;
    it->parent = parent;
    it->depth = depth;
    it->mi = mi;
    mi->user = it.get();
    mi->navigate_previous = navigate_previous;
    mi->navigate_next = navigate_next;
    return it;
}

std::unique_ptr<mm_item> make_back(mm_item *parent, int depth, bool column)
{
    // Column backs are 36 high like options; row backs are 42 and get a black fill. Image:
    // column_back in a column, top_back on the top row, group_back inside a group.
    menu_item_t *mi = menu_item_menubutton_create(50, column ? 36 : 42);
    if (!mi)
        return nullptr;
    menu_style_menubutton(mi->widget);
    image_t *image = column ? s.skin->column_back : depth == 0 ? s.skin->top_back : s.skin->group_back;
    menubutton_widget_set_image(mi->widget, 0, image);
    if (!column)
        menubutton_widget_set_bg_color(mi->widget, 0, kBlack);
    menu_item_menubutton_set_ops(mi, item_pressed);
    return new_item(K_BACK, parent, depth, mi);
}

std::unique_ptr<mm_item> make_section(int kind, mm_item *parent, int depth, const std::string &title)
{
    // Points are menubuttons; sources and groups are plain buttons, which redraw_item relies on
    // when it sets a group's border and fill.
    menu_item_t *mi = kind == K_POINT ? menu_item_menubutton_create(110, 46) : menu_item_button_create(110, 46);
    if (!mi)
        return nullptr;
    if (kind == K_POINT) {
        menu_style_menubutton(mi->widget);
        // The label is set for both widget states 0 and 1, so it does not change with focus.
        for (int state = 0; state < 2; ++state)
            menubutton_widget_set_label(mi->widget, state, s.skin->label_font, WIDGET_H_ALIGN_CENTER, 4, 4, 0, 0,
                                        kWhiteText, "%s", title.c_str());
        menu_item_menubutton_set_ops(mi, item_pressed);
    } else {
        menu_style_button(mi->widget);
        for (int state = 0; state < 2; ++state)
            button_widget_set_label(mi->widget, state, s.skin->label_font, WIDGET_H_ALIGN_CENTER, {4, 4, 0, 0},
                                    kWhiteText, "%s", title.c_str());
        menu_item_button_set_ops(mi, item_pressed);
    }
    return new_item(kind, parent, depth, mi);
}

std::unique_ptr<mm_item> make_option(mm_item *parent, main_menu_option_t *o, int column, int index)
{
    menu_item_t *mi = menu_item_menubutton_create(232, 36);
    if (!mi)
        return nullptr;
    menu_style_menubutton(mi->widget);
    // A provider's label_inset is added to the base inset of 10, e.g. an inset of 20 places the
    // text 30 pixels in.
    int inset = 10;
    if (o->ops->label_inset)
        inset = 10 + o->ops->label_inset(o, 0);
    for (int state = 0; state < 2; ++state) {
        menubutton_widget_set_label(mi->widget, state, s.skin->label_font, WIDGET_H_ALIGN_LEFT, inset, 26, 0, 0,
                                    kWhiteText, "%s", o->label.c_str());
        if (o->ops->background_image)
            menubutton_widget_set_image(mi->widget, state, o->ops->background_image(o));
    }
    menu_item_menubutton_set_ops(mi, item_pressed);
    // Options sit one level below their source, so navigation stays inside the column.
    auto it = new_item(K_OPTION, parent, parent->depth + 1, mi);
    it->option = o;
    it->column = column;
    it->index = index;
    make_marks(it.get());
    return it;
}

int column1_count(const mm_item *src)
{
    const main_menu_source_t *so = src->source;
    // A single-column source has no column 1, so it counts 0 and never pages.
    return so->column_count(so) > 1 ? so->option_count(so, 1) : 0;
}

// Pages needed for n column-1 options: 0 for none, 1 up to six, else ceil(n/5); e.g. 6 gives 1, 7
// gives 2, 11 gives 3.
int page_count_of(int n) { return n <= 0 ? 0 : n <= kUnpagedMax ? 1 : (n - 1) / kPageSize + 1; }

// Clamps src->page into 1..page count and marks column-1 options off the current page as
// paged_out. With 12 options and page 2, indexes 5 to 9 are shown; at six or fewer nothing is
// paged out.
void apply_page(mm_item *src)
{
    const int n = column1_count(src);
    src->page = std::clamp(src->page, 1, std::max(1, page_count_of(n)));
    for (auto &child : src->children)
        if (child->kind == K_OPTION && child->column == 1)
            child->paged_out = n > kUnpagedMax && child->index / kPageSize != src->page - 1;
}

// Fills a source's column in a fixed order: back, column-0 options, column-1 options, the pager if
// needed, back. layout_options takes the front and back children as the two back items, and
// item_pressed focuses children[1] as the first entry.
void add_options(mm_item *src)
{
    main_menu_source_t *so = src->source;
    const int depth = src->depth + 1;
    if (auto back = make_back(src, depth, true))
        src->children.push_back(std::move(back));
    const int columns = so->column_count ? so->column_count(so) : 0;
    // At most two columns are built whatever column_count returns.
    for (int column = 0; column < columns && column < 2; ++column)
        for (int i = 0, n = so->option_count(so, column); i < n; ++i)
            if (main_menu_option_t *o = so->option_at(so, column, i))
                if (auto item = make_option(src, o, column, i))
                    src->children.push_back(std::move(item));
    if (column1_count(src) > kUnpagedMax) {
        menu_item_t *mi = menu_item_pager_create(0, s.skin->label_font, s.skin->pager_bg, nullptr,
                                                 s.skin->pager_forward, s.skin->pager_back, kWhiteText);
        if (mi) {
            // Shifts the pager 30 pixels left of the option column when laid out.
            mi->x_offset = -30;
            menu_item_pager_set_ops(mi, &kPagerOps);
            if (auto pager = new_item(K_PAGER, src, depth, mi))
                src->children.push_back(std::move(pager));
        }
    }
    if (auto back = make_back(src, depth, true))
        src->children.push_back(std::move(back));
    // Starts on page 1; page is 1 by default in a fresh item.
    apply_page(src);
}

const main_menu_provider_t *find_provider(const char *uid)
{
    // Exact string match; a null uid matches no provider.
    for (const main_menu_provider_t *p : s.providers)
        if (uid && std::strcmp(p->uid, uid) == 0)
            return p;
    return nullptr;
}

mm_item::~mm_item()
{
    // Children go first, so descendants are freed before this node's own widgets and record.
    children.clear();
    for (widget_t *w : {marks.on, marks.off, marks.suppressed, marks.na, marks.numeral, marks.single, marks.multi})
        if (w)
            widget_delete(w);
    if (mi)
        menu_item_free(mi);
    if (!source)
        return;
    // The provider that made the record frees it; one that went away
    // cannot.
    if (const main_menu_provider_t *provider = find_provider(source->provider_uid)) {
        if (provider->destroy)
            provider->destroy(source);
    } else {
        LOGMSG(LOG_err, "menu-main: failed to find provider to destroy source\n");
    }
}

// Builds one row: a back item at each end, with the entries between them in array order. Entries
// whose provider, record or widget cannot be made are skipped, so the row may have fewer sections
// than entries.
void build_level(item_list &level, mm_item *parent, int depth, const main_menu_entry_t *entries, int count)
{
    if (auto back = make_back(parent, depth, false))
        level.push_back(std::move(back));
    for (int i = 0; i < count; ++i) {
        const main_menu_entry_t &e = entries[i];
        if (e.kind == MAIN_MENU_ENTRY_SOURCE) {
            auto *def = static_cast<const main_menu_source_def_t *>(e.entry);
            const main_menu_provider_t *provider = find_provider(def->provider_uid);
            if (!provider) {
                LOGMSG(LOG_err, "menu-main: failed to find provider to create source\n");
                continue;
            }
            // The record is created before the button, so a failed button hands the record
            // straight back to its provider.
            main_menu_source_t *so = provider->create ? provider->create(def->data) : nullptr;
            if (!so)
                continue;
            auto item = make_section(K_SOURCE, parent, depth, so->title);
            if (!item) {
                if (provider->destroy)
                    provider->destroy(so);
                continue;
            }
            item->source = so;
            add_options(item.get());
            level.push_back(std::move(item));
        } else if (e.kind == MAIN_MENU_ENTRY_GROUP) {
            auto *group = static_cast<const main_menu_group_t *>(e.entry);
            auto item = make_section(K_GROUP, parent, depth, group->title);
            if (!item)
                continue;
            item->uid = group->uid;
            // The group's own entries form the next level down, one deeper.
            build_level(item->children, item.get(), depth + 1, group->entries, group->count);
            level.push_back(std::move(item));
        } else if (e.kind == MAIN_MENU_ENTRY_POINT) {
            auto *point = static_cast<const main_menu_point_def_t *>(e.entry);
            if (auto item = make_section(K_POINT, parent, depth, point->title)) {
                item->uid = point->uid;
                level.push_back(std::move(item));
            }
        }
    }
    if (auto back = make_back(parent, depth, false))
        level.push_back(std::move(back));
}

// ---------------------------------------------------------------------------
// Layout.

struct row_extent {
    int left = 0, right = 0;
};

// Places one row's sections on y 377 and its two back items at its ends. The top row is centred:
// with W 1280 and 4 sections, width is 488 and x is 396. A group's row keeps a gap at the group's
// own x, with about half the sections to its left, and is kept between x 146 and 1134.
row_extent layout_row(item_list &level, mm_item *group)
{
    const int W = screen_w(), H = screen_h();
    int n = 0;
    for (auto &it : level)
        n += is_section(it.get());
    // left is how many sections go before the group's slot; it starts at half, e.g. 2 of 4.
    int width, x, left = n / 2;
    if (!group) {
        width = kSectionStep * n - 16;
        x = (W - width) / 2;
    } else {
        int gx = 0, gy = 0, gw = 0, gh = 0;
        widget_get_location(group->mi->widget, &gx, &gy, &gw, &gh);
        width = kSectionStep * n + 110;
        // Example: group at gx 524 with 4 sections gives left 2 and x 272, so slots land at 272,
        // 398, then the group at 524, then 650 and 776.
        x = gx - kSectionStep * left;
        if (x < 146) {
            // Too far left: fewer sections go before the group. With gx 272, x would be 20, so
            // left becomes (272 - 146) / 126 = 1 and x becomes 146.
            left = (gx - 146) / kSectionStep;
            x = gx - kSectionStep * left;
        } else if (gx + kSectionStep * (n / 2 + 1) > 1134) {
            // Too far right: more sections move to the left of the group, so the row ends near x
            // 1134.
            left = n - (1134 - gx) / kSectionStep;
            x = gx - kSectionStep * left;
        }
        width = std::min(width, 988);
        x = std::max(x, 146);
    }
    row_extent extent{x - 80, x + width + 30 + 50};
    int k = 0;
    bool first_back = true;
    for (auto &it : level) {
        if (it->kind == K_BACK) {
            // The first back sits 80 left of the row and the second 30 right of its width, both
            // vertically centred for their 42-pixel height.
            widget_move(it->mi->widget, first_back ? x - 80 : x + width + 30, (H - 42) / 2);
            first_back = false;
            continue;
        }
        if (group && k == left)
            ++k; // the group's own slot
        const int ix = x + kSectionStep * k++;
        // A slot starting past 1133 is left unplaced, and item_visible then hides it.
        it->placed = ix <= 1133;
        if (!it->placed) {
            LOGMSG(LOG_warn, "main-menu: too many items\n");
            continue;
        }
        widget_move(it->mi->widget, ix, 377);
    }
    return extent;
}

int item_height(const mm_item *it)
{
    int x, y, w, h;
    widget_get_location(it->mi->widget, &x, &y, &w, &h);
    return h;
}

// State marks go 20 right of the 232-wide option at x + 252. The key marks go left of it, 26 or 20
// pixels away, bottom-aligned to the 36-pixel row.
void place_marks(mm_item *it, int x, int y)
{
    option_marks &m = it->marks;
    for (widget_t *w : {m.on, m.off, m.suppressed, m.na, m.numeral})
        if (w)
            widget_move(w, x + 252, y);
    for (auto [w, gap] : {std::pair{m.single, 26}, std::pair{m.multi, 20}})
        if (w) {
            int wx, wy, ww, wh;
            widget_get_location(w, &wx, &wy, &ww, &wh);
            widget_move(w, x - gap - ww, y + 36 - wh);
        }
}

// Column 0 stacks upward from just above the section row and column 1 downward from just below it.
// With H 800 and 36-high options, the last column-0 option sits at y 323 and the first column-1
// option at y 441, leaving 377 to 423 for the row's section buttons.
void layout_options(mm_item *src)
{
    const int H = screen_h();
    std::vector<mm_item *> col0, col1;
    mm_item *pager = nullptr;
    for (auto &child : src->children) {
        if (child->kind == K_OPTION && child->column == 0)
            col0.push_back(child.get());
        else if (child->kind == K_OPTION && !child->paged_out)
            col1.push_back(child.get());
        else if (child->kind == K_PAGER)
            pager = child.get();
    }
    int y = H / 2 - 31;
    // Walked in reverse so the last column-0 option ends up nearest the row.
    for (auto it = col0.rbegin(); it != col0.rend(); ++it) {
        y -= item_height(*it) + 10;
        widget_move((*it)->mi->widget, kColumnX + (*it)->mi->x_offset, y);
        place_marks(*it, kColumnX, y);
    }
    // The leading back item goes 10 above the topmost column-0 option.
    if (!src->children.empty())
        widget_move(src->children.front()->mi->widget, kColumnX, y - 10 - item_height(src->children.front().get()));
    y = H / 2 + 41;
    for (mm_item *it : col1) {
        widget_move(it->mi->widget, kColumnX + it->mi->x_offset, y);
        place_marks(it, kColumnX, y);
        y += item_height(it) + 10;
    }
    if (pager) {
        widget_move(pager->mi->widget, kColumnX + pager->mi->x_offset, y);
        y += item_height(pager) + 10;
    }
    // The trailing back goes below column 1 and the pager; with a single child this would move the
    // leading back a second time.
    if (src->children.size() > 1)
        widget_move(src->children.back()->mi->widget, kColumnX, y);
}

// Rows are laid out before their groups' levels, since layout_row for a group reads the group's
// position.
void layout_level(item_list &level, mm_item *group)
{
    layout_row(level, group);
    for (auto &it : level) {
        if (it->kind == K_GROUP)
            layout_level(it->children, it.get());
        else if (it->kind == K_SOURCE)
            layout_options(it.get());
    }
}

void layout() { layout_level(s.top, nullptr); }

// ---------------------------------------------------------------------------
// Drawing.

void set_item_alpha(mm_item *it, int alpha)
{
    it->alpha = alpha;
    const int a = alpha * s.alpha / 255;
    widget_set_alpha(it->mi->widget, uint8_t(a));
    const option_marks &m = it->marks;
    for (widget_t *w : {m.on, m.off, m.suppressed, m.na, m.numeral, m.single, m.multi})
        if (w)
            widget_set_alpha(w, uint8_t(a));
}

// True when it is a strict ancestor of of; an item is not its own ancestor, and a null of has
// none.
bool is_ancestor(const mm_item *it, const mm_item *of)
{
    for (const mm_item *p = of ? of->parent : nullptr; p; p = p->parent)
        if (p == it)
            return true;
    return false;
}

// Decides which marks show: state 1 shows ON near the focus or in a source preview, state 2 shows
// the suppressed image, and other states show OFF if it exists. A disabled option shows N/A near
// the focus. The numeral is refreshed on every draw, and key marks show only with a smart screen
// and a link.
void redraw_marks(mm_item *it, bool near_focus, bool preview)
{
    hide_marks(it);
    const main_menu_option_t *o = it->option;
    const option_marks &m = it->marks;
    if (opt_has_state(o)) {
        if (opt_enabled(o)) {
            const int state = o->ops->state ? o->ops->state(o) : 0;
            if (state == 1 && (near_focus || preview))
                widget_enable(m.on, 1);
            else if (near_focus && state == 2)
                widget_enable(m.suppressed, 1);
            else if (near_focus && state != 1 && m.off)
                widget_enable(m.off, 1);
        } else if (near_focus) {
            widget_enable(m.na, 1);
        }
    }
    if (m.numeral) {
        label_widget_set_label(m.numeral, s.skin->label_font, WIDGET_H_ALIGN_CENTER, widget_insets_zero, kWhiteText,
                               "%d", o->ops->numeral(o));
        widget_enable(m.numeral, 1);
    }
    smart_link_t link;
    if (smart_screen() && option_link(o, &link)) {
        // look_folder is freed right after counting, as option_link requires.
        const int keys = smart_count_link_keys(&link);
        std::free(link.look_folder);
        if (m.single)
            widget_enable(m.single, keys == 1);
        if (m.multi)
            widget_enable(m.multi, keys > 1);
    }
}

// Shows or hides an item and its subtree relative to the focus. Visible are the focus's own level,
// its ancestors, the sections of the row around a focused column's source, and a focused source's
// options as a dimmed preview. Only selectable items in the focus's level or among its ancestors
// are drawn at full alpha; everything else is drawn at 150.
void redraw_item(mm_item *it)
{
    mm_item *f = s.focus;
    mm_item *fp = f ? f->parent : nullptr;
    const bool in_level = f && it->parent == fp;
    const bool ancestor = is_ancestor(it, f);
    // Applies when the focus is inside a source's column: that source's row stays on screen, minus
    // its back items.
    const bool row_stays = f && fp && fp->kind != K_GROUP && it->kind != K_BACK && it->parent == fp->parent;
    const bool preview = f && f->kind == K_SOURCE && it->parent == f;
    const bool shown = item_visible(it) && (in_level || ancestor || row_stays || preview);
    widget_enable(it->mi->widget, shown);
    if (!shown) {
        if (it->kind == K_OPTION)
            hide_marks(it);
    } else {
        set_item_alpha(it, (in_level || ancestor) ? (selectable(it) ? 255 : 150) : 150);
        if (it->kind == K_GROUP) {
            // An opened group (an ancestor of the focus) loses its border and fill; closed ones
            // get a 3-pixel border on black.
            button_widget_set_border_width(it->mi->widget, 0, ancestor ? 0 : 3);
            button_widget_set_bg_color(it->mi->widget, 0, ancestor ? 0 : kBlack);
        }
        if (it->kind == K_OPTION)
            redraw_marks(it, it == f || in_level, preview);
        menu_item_refresh(it->mi);
    }
    // Recurses even for hidden items so their descendants are switched off as well.
    for (auto &child : it->children)
        redraw_item(child.get());
}

void hide_group_labels()
{
    for (widget_t **w : {&s.upper_label, &s.lower_label})
        if (*w) {
            widget_delete(*w);
            *w = nullptr;
        }
    // Clearing the cached images makes the next redraw_group_labels recreate both labels.
    s.upper_image = s.lower_image = nullptr;
}

// Draws the labels beside a focused column. They are recreated only when the source's images
// change or a label is missing. The upper label spans column 0 and is bottom-aligned to it; the
// lower label starts at column 1's top.
void redraw_group_labels()
{
    mm_item *src = owning_source(s.focus);
    if (!src) {
        hide_group_labels();
        return;
    }
    main_menu_source_t *so = src->source;
    image_t *top = so->label_image ? so->label_image(so, 0) : nullptr;
    image_t *bottom = so->label_image ? so->label_image(so, 1) : nullptr;
    if (top != s.upper_image || bottom != s.lower_image || (top && !s.upper_label) || (bottom && !s.lower_label)) {
        hide_group_labels();
        if (top && (s.upper_label = group_label_widget_create(s.skin->upper_label_top, s.skin->upper_label_bottom)))
            group_label_widget_set_label_image(s.upper_label, top);
        if (bottom && (s.lower_label = group_label_widget_create(s.skin->lower_label_top, s.skin->lower_label_bottom)))
            group_label_widget_set_label_image(s.lower_label, bottom);
        s.upper_image = top;
        s.lower_image = bottom;
    }
    int top0 = -1, bottom0 = -1, top1 = -1, bottom1 = -1;
    for (auto &child : src->children) {
        if (child->kind != K_OPTION || child->paged_out)
            continue;
        int x, y, w, h;
        widget_get_location(child->mi->widget, &x, &y, &w, &h);
        // t and b collect the top and bottom of the visible options of the child's column; -1
        // means the column has none.
        int &t = child->column == 0 ? top0 : top1, &b = child->column == 0 ? bottom0 : bottom1;
        t = t < 0 ? y : std::min(t, y);
        b = std::max(b, y + h);
    }
    if (s.upper_label) {
        const bool any = top0 >= 0;
        if (any) {
            group_label_widget_set_height(s.upper_label, bottom0 - top0);
            int x, y, w, h;
            widget_get_location(s.upper_label, &x, &y, &w, &h);
            widget_move(s.upper_label, 399, bottom0 - h);
        }
        widget_enable(s.upper_label, any);
    }
    if (s.lower_label) {
        const bool any = top1 >= 0;
        if (any) {
            // While paged the lower label keeps a fixed height of 266, so it does not change size
            // between pages.
            group_label_widget_set_height(s.lower_label, column1_count(src) > kUnpagedMax ? 266 : bottom1 - top1);
            widget_move(s.lower_label, 399, top1);
        }
        widget_enable(s.lower_label, any);
    }
}

bool source_lists_tip(const mm_item *src, const char *tip)
{
    // tips is a null-terminated string array; a null source or list lists nothing.
    for (const char *const *t = src && src->source->tips ? src->source->tips : nullptr; t && *t; ++t)
        if (std::strcmp(*t, tip) == 0)
            return true;
    return false;
}

// The row the focus belongs to: its own level, or for a column the level
// of its source.
item_list *focus_row(mm_item **owner)
{
    mm_item *f = s.focus;
    mm_item *row_item = owning_source(f) ? f->parent : f;
    *owner = row_item ? row_item->parent : nullptr;
    return row_item ? &level_of(row_item) : &s.top;
}

void hide_all_widgets()
{
    for (widget_t *w :
         {s.band, s.box_left, s.box_right, s.hint_left, s.hint_right, s.top_back, s.upper_label, s.lower_label})
        if (w)
            widget_enable(w, 0);
    for_each_item(s.top, [](mm_item *it) {
        widget_enable(it->mi->widget, 0);
        if (it->kind == K_OPTION)
            hide_marks(it);
    });
}

// Does nothing while hidden, so callers may call it freely. The focus row sets where the two boxes
// go, the band shows only for a group's row, and hold hints and tips follow the focused item
// before every item is redrawn.
void redraw()
{
    if (!s.shown)
        return;
    const int W = screen_w(), H = screen_h();
    if (s.skassign) {
        hide_all_widgets();
        widget_enable(s.top_back, 1);
        return;
    }
    widget_enable(s.top_back, 0);
    mm_item *row_owner = nullptr;
    item_list *row = focus_row(&row_owner);
    int left = 0, right = W;
    if (!row->empty()) {
        int x, y, w, h;
        widget_get_location(row->front()->mi->widget, &x, &y, &w, &h);
        left = x;
        widget_get_location(row->back()->mi->widget, &x, &y, &w, &h);
        right = x + w;
    }
    // Each box is 600 wide and sits 20 pixels outside the row's first and last widgets.
    widget_move(s.box_left, left - 20 - 600, (H - 66) / 2);
    widget_move(s.box_right, right + 20, (H - 66) / 2);
    widget_enable(s.box_left, 1);
    widget_enable(s.box_right, 1);
    widget_enable(s.band, row_owner && row_owner->kind == K_GROUP);

    mm_item *f = s.focus;
    mm_item *src = owning_source(f);
    const bool assignable = f && f->kind == K_OPTION && opt_assignable(f->option);
    const bool exit_back = f && f->kind == K_BACK && f->depth > 0;
    // The hint image is only changed when hints are shown; otherwise they are just switched off.
    if (assignable || exit_back) {
        image_t *image = assignable ? s.skin->hold_skassign : s.skin->hold_exit;
        hold_hint_widget_set_image(s.hint_left, image);
        hold_hint_widget_set_image(s.hint_right, image);
    }
    widget_enable(s.hint_left, assignable || exit_back);
    widget_enable(s.hint_right, assignable || exit_back);
    menu_tip_enable("long-press", assignable && source_lists_tip(src, "long-press"));
    menu_tip_enable("look-longpress", assignable && source_lists_tip(src, "look-longpress"));

    redraw_group_labels();
    for (auto &it : s.top)
        redraw_item(it.get());
    menu_set_hint(s.hint.empty() ? nullptr : s.hint.c_str());
    menu_tip_enable("exit", f && f->depth == 0);
    for (const char *tip : {"skassign", "look-always1", "look-always2"})
        menu_tip_enable(tip, source_lists_tip(src, tip));
}

// ---------------------------------------------------------------------------
// Focus and navigation.

void give_link_to_smart(mm_item *it)
{
    // Sends the focused option's link to the smart screen, or clears its target for anything else.
    const smart_screen_t *smart = smart_screen();
    if (!smart)
        return;
    smart_link_t link;
    if (it && it->kind == K_OPTION && option_link(it->option, &link)) {
        smart->set_target_link(&link);
        std::free(link.look_folder);
    } else {
        smart->set_target_link(nullptr);
    }
}

// Moves focus and rebuilds the hint text; null only clears. The link goes to the smart screen only
// while shown, and main_menu_show sends it when the menu appears.
void focus(mm_item *it)
{
    if (s.focus) {
        menu_item_set_editing(s.focus->mi, 0);
        widget_focus(s.focus->mi->widget, 0);
    }
    s.hint.clear();
    s.focus = it;
    if (!it)
        return;
    widget_focus(it->mi->widget, 1);
    if (s.shown)
        give_link_to_smart(it);
    // The hint uses the option's detail when it has one, else its label, and only if its source
    // asks for hints.
    if (it->kind == K_OPTION && it->option->source && it->option->source->show_hint)
        s.hint = it->option->has_detail ? it->option->detail : it->option->label;
}

// Steps through the item's level from its own position in the direction of step, skipping hidden
// and unselectable items; it stops at the level's end without wrapping, leaving the focus
// unchanged.
void navigate(menu_item_t *mi, int step)
{
    mm_item *it = item_of(mi);
    if (!it)
        return;
    item_list &level = level_of(it);
    for (int i = index_in_level(it) + step; i >= 0 && i < int(level.size()); i += step)
        if (item_visible(level[size_t(i)].get()) && selectable(level[size_t(i)].get())) {
            focus(level[size_t(i)].get());
            redraw();
            return;
        }
}

void set_skassign(bool on)
{
    s.skassign = on;
    // Any binding in progress is reset whether the mode turns on or off.
    s.assign.reset();
    if (const smart_screen_t *smart = smart_screen())
        smart->set_mode(on ? SMART_MODE_ASSIGN : SMART_MODE_DISPLAY);
    // 5 or 3 selects the tip set for assign mode or normal display.
    menu_show_tips(on ? 5 : 3);
    redraw();
}

void item_pressed(menu_item_t *mi, const struct event *)
{
    mm_item *it = item_of(mi);
    if (!it)
        return;
    switch (it->kind) {
    case K_BACK:
        // A back item inside a level returns focus to the group or source that holds it; a top-row
        // back closes the menu.
        if (it->parent) {
            focus(it->parent);
            redraw();
        } else {
            menu_move_to_state(MENU_STATE_OFF);
        }
        break;
    case K_SOURCE:
        // Opening a source always starts on page 1 and focuses children[1], the first entry after
        // the leading back.
        it->page = 1;
        apply_page(it);
        layout_options(it);
        if (it->children.size() > 1)
            focus(it->children[1].get());
        redraw();
        break;
    case K_GROUP:
        // children[1] skips a group's leading back item when there is more than one child.
        if (!it->children.empty())
            focus(it->children[it->children.size() > 1 ? 1 : 0].get());
        redraw();
        break;
    case K_POINT: menu_controller_open(it->uid); break;
    case K_OPTION:
        if (it->option->ops->press)
            it->option->ops->press(it->option);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Long press.

bool hold_starts(const mm_item *it)
{
    return it && ((it->kind == K_BACK && it->depth > 0) || it->kind == K_POINT ||
                  (it->kind == K_OPTION && opt_assignable(it->option)));
}

image_t *held_image(const mm_item *it)
{
    // A back item inside a group uses the group images, any other the column images.
    return it->parent && it->parent->kind == K_GROUP ? s.skin->group_back_held : s.skin->column_back_held;
}

image_t *back_image(const mm_item *it)
{
    return it->parent && it->parent->kind == K_GROUP ? s.skin->group_back : s.skin->column_back;
}

// Only back items change their image while held.
void reset_hold_look(mm_item *it)
{
    if (it)
        menu_hold_show(it->mi->widget, 0, it->kind == K_BACK ? back_image(it) : nullptr);
}

void hold_progress(void *, int percent)
{
    if (s.held)
        menu_hold_show(s.held->mi->widget, percent, s.held->kind == K_BACK ? held_image(s.held) : nullptr);
}

void hold_dropped(void *)
{
    if (s.held)
        reset_hold_look(s.held);
    s.held = nullptr;
}

// held is cleared before acting, and the next release is swallowed so the finger lifting after the
// hold does not also press the item.
void hold_complete(void *)
{
    mm_item *it = s.held;
    s.held = nullptr;
    menu_swallow_next_release();
    if (!it)
        return;
    reset_hold_look(it);
    if (it->kind == K_BACK)
        menu_move_to_state(MENU_STATE_OFF);
    else if (it->kind == K_POINT)
        set_skassign(true);
    else if (it->kind == K_OPTION && it->option->ops->long_press)
        it->option->ops->long_press(it->option);
}

// Used before anything that may free or refocus the held item.
void stop_hold()
{
    s.hold.stop();
    reset_hold_look(s.held);
    s.held = nullptr;
}

// ---------------------------------------------------------------------------
// Rebuilding.

bool has_text(const char *s) { return s && *s; }

// Text that finds the same item after a rebuild, or nullopt when the record lacks it. A back item
// is keyed by position: index 0 is "first", any other "last". Keys join uids with newlines, and an
// option's key adds its id and kind. A pager's key is the empty string.
std::optional<std::string> item_key(const mm_item *it)
{
    switch (it->kind) {
    case K_BACK: return index_in_level(const_cast<mm_item *>(it)) == 0 ? "first" : "last";
    case K_SOURCE:
        if (!has_text(it->source->provider_uid) || it->source->uid.empty())
            return std::nullopt;
        return std::string(it->source->provider_uid) + '\n' + it->source->uid;
    case K_GROUP:
    case K_POINT:
        if (!has_text(it->uid))
            return std::nullopt;
        return std::string(it->uid);
    case K_OPTION: {
        const main_menu_source_t *so = it->option->source;
        if (!so || !has_text(so->provider_uid) || so->uid.empty() || it->option->id.empty())
            return std::nullopt;
        return std::string(so->provider_uid) + '\n' + so->uid + '\n' + it->option->id + '\n' +
               std::to_string(it->option->kind);
    }
    default: return std::string();
    }
}

// A step saved without its key matches nothing; the warning names what was
// missing.
void warn_missing_key(int kind)
{
    switch (kind) {
    case K_SOURCE: LOGMSG(LOG_warn, "main-menu: missing source info\n"); break;
    case K_GROUP: LOGMSG(LOG_warn, "main-menu: missing source group info\n"); break;
    case K_POINT: LOGMSG(LOG_warn, "main-menu: missing menupoint info\n"); break;
    case K_OPTION: LOGMSG(LOG_warn, "main-menu: missing option info\n"); break;
    default: break;
    }
}

// Path from the top level down to the item; e.g. an option in a top-row source gives a source step
// followed by an option step. A null item gives an empty path.
std::vector<id_step> path_of(mm_item *it)
{
    std::vector<id_step> path;
    for (; it; it = it->parent)
        path.insert(path.begin(), {it->kind, index_in_level(it), item_key(it)});
    return path;
}

// Follows path from step from downwards, matching kind and key at each level. On a step with no
// match it returns the item at the saved index minus one, clamped into the level; e.g. saved index
// 3 in a two-item level gives item 1. Otherwise it returns the deepest match, stopping early at a
// match with no children.
mm_item *find_path(item_list &start, const std::vector<id_step> &path, size_t from)
{
    item_list *level = &start;
    mm_item *found = nullptr;
    for (size_t i = from; i < path.size() && !level->empty(); ++i) {
        mm_item *match = nullptr;
        if (!path[i].key)
            warn_missing_key(path[i].kind);
        for (auto &it : *level) {
            // A keyless step matches nothing and goes straight to the index fallback.
            if (!path[i].key)
                break;
            if (it->kind == path[i].kind && item_key(it.get()) == path[i].key) {
                match = it.get();
                break;
            }
        }
        if (!match) {
            const int index = std::clamp(path[i].index - 1, 0, int(level->size()) - 1);
            return (*level)[size_t(index)].get();
        }
        found = match;
        if (match->children.empty())
            break;
        level = &match->children;
    }
    return found;
}

// A column-1 option on another page brings its page.
void show_page_of(mm_item *it)
{
    mm_item *src = owning_source(it);
    if (src && it->kind == K_OPTION && it->paged_out) {
        src->page = it->index / kPageSize + 1;
        apply_page(src);
        layout_options(src);
    }
}

// Rebuilds the whole tree and restores focus near where it was. The hold is stopped and the focus
// cleared before the old tree is freed, since both point into it. Destroying the old items returns
// every source record to its provider, and layout runs before the saved path is looked up.
void rebuild()
{
    s.rebuild_pending = false;
    stop_hold();
    const std::vector<id_step> path = path_of(s.focus);
    focus(nullptr);
    s.top.clear();
    hide_group_labels();
    // Without a skin nothing is built, since the builders read it.
    if (s.skin)
        build_level(s.top, nullptr, 0, s.tree, s.tree_count);
    layout();
    if (!path.empty())
        if (mm_item *it = find_path(s.top, path, 0)) {
            show_page_of(it);
            focus(it);
        }
    redraw();
}

// Finds the item that owns the record; a record belongs to one item.
mm_item *find_source_item(const main_menu_source_t *source)
{
    mm_item *found = nullptr;
    for_each_item(s.top, [&](mm_item *it) {
        if (it->kind == K_SOURCE && it->source == source)
            found = it;
    });
    return found;
}

// ---------------------------------------------------------------------------
// Pager.

mm_item *focused_source()
{
    // A source that is focused, or whose column holds the focus; null otherwise.
    if (!s.focus)
        return nullptr;
    if (s.focus->kind == K_SOURCE)
        return s.focus;
    return owning_source(s.focus);
}

// A pager's parent is its source, so the count comes from that source's column 1.
int pager_count(menu_item_t *mi)
{
    mm_item *it = item_of(mi);
    return it && it->parent ? page_count_of(column1_count(it->parent)) : 0;
}

int pager_current(menu_item_t *mi)
{
    mm_item *it = item_of(mi);
    return it && it->parent ? it->parent->page : 1;
}

void turn_page(mm_item *src, int page)
{
    const int n = column1_count(src);
    // Rejects pages before 1 or starting past the end; e.g. with 12 options page 4 would start at
    // index 15 and is ignored.
    if (page < 1 || kPageSize * (page - 1) >= n)
        return;
    src->page = page;
    apply_page(src);
    layout_options(src);
    redraw();
}

void pager_set(menu_item_t *mi, int page)
{
    mm_item *it = item_of(mi);
    if (it && it->parent)
        turn_page(it->parent, page);
}

// ---------------------------------------------------------------------------
// The controller.

int handle_skassign(const struct event *e)
{
    mm_item *f = s.focus;
    const menu_point_t *point = f && f->kind == K_POINT ? menu_find_menu_point(f->uid) : nullptr;
    smart_link_t link{};
    link.type = SMART_LINK_MENUPOINT;
    link.menu_point = point;
    // A null link is passed when the focus is not a menu point. leave exits the mode fully; bound
    // only drops the flag and the tips and leaves the smart screen mode and redraw as they are.
    // Errors return -1.
    switch (s.assign.handle(e, point ? &link : nullptr, false)) {
    case skassign_handler::leave: set_skassign(false); return 1;
    case skassign_handler::bound:
        s.skassign = false;
        menu_show_tips(3);
        return 1;
    case skassign_handler::no_target: LOGMSG(LOG_err, "main-menu: no menu point during sk assign\n"); return -1;
    case skassign_handler::failed: return -1;
    default: return 1;
    }
}

// Returns 0 when there is no focus. A push is always consumed and starts a hold on an eligible
// focus. A release during a hold ends it, and when release() returns true the event stops here;
// otherwise it goes on to the focused item like any other event.
int main_menu_handle_event(const struct event *e)
{
    if (s.skassign)
        return handle_skassign(e);
    if (!s.focus)
        return 0;
    if (e->type == EVENT_PUSH) {
        if (!s.hold.running() && hold_starts(s.focus)) {
            s.held = s.focus;
            s.hold.start(&kHoldOps, nullptr);
        }
        return 1;
    }
    if (e->type == EVENT_RELEASE && s.hold.running()) {
        const bool armed = s.hold.release();
        reset_hold_look(s.held);
        s.held = nullptr;
        if (armed)
            return 1;
    }
    return menu_item_handle_event(s.focus->mi, e);
}

void main_menu_show()
{
    if (s.shown)
        return;
    // A deferred rebuild may reset the focus, so it runs before the default focus is chosen.
    if (s.rebuild_pending)
        rebuild();
    // The default focus is the first visible, selectable top-row entry after the leading back
    // item.
    if (!s.focus && s.top.size() > 1)
        for (size_t i = 1; i < s.top.size(); ++i)
            if (item_visible(s.top[i].get()) && selectable(s.top[i].get())) {
                focus(s.top[i].get());
                break;
            }
    if (const smart_screen_t *smart = smart_screen())
        smart->set_mode(s.skassign ? SMART_MODE_ASSIGN : SMART_MODE_DISPLAY);
    menu_show_tips(s.skassign ? 5 : 3);
    // shown is set before redraw and the link hand-off, both of which do nothing while hidden.
    s.shown = true;
    redraw();
    give_link_to_smart(s.focus);
    if (const smart_screen_t *smart = smart_screen())
        smart->show();
}

void main_menu_hide()
{
    // Hides without freeing; the tree and focus survive until the next show.
    stop_hold();
    hide_all_widgets();
    hide_group_labels();
    menu_set_hint(nullptr);
    if (const smart_screen_t *smart = smart_screen())
        smart->hide();
    s.shown = false;
}

void main_menu_set_defaults()
{
    // A focus on a top-row back is dropped, so the next show picks the first entry instead.
    if (s.focus && s.focus->kind == K_BACK && s.focus->depth == 0)
        focus(nullptr);
    // Leaves assign mode; smart screen and tips are only touched while shown.
    if (s.skassign) {
        s.skassign = false;
        s.assign.reset();
        if (s.shown) {
            if (const smart_screen_t *smart = smart_screen())
                smart->set_mode(SMART_MODE_DISPLAY);
            menu_show_tips(3);
        }
        redraw();
    }
}

void main_menu_set_alpha(int alpha)
{
    // Stored clamped to 0..255 and used by set_item_alpha for every item.
    s.alpha = std::clamp(alpha, 0, 255);
    for (widget_t *w : {s.band, s.box_left, s.box_right, s.hint_left, s.hint_right, s.upper_label, s.lower_label})
        if (w)
            widget_set_alpha(w, uint8_t(s.alpha));
    // Items keep their own alpha, which is reapplied under the new menu alpha.
    for_each_item(s.top, [](mm_item *it) { set_item_alpha(it, it->alpha); });
}

// Takes the field by reference so it is nulled in place.
void delete_widget(widget_t *&w)
{
    if (w)
        widget_delete(w);
    w = nullptr;
}

// Frees the tree and the fixed widgets but keeps the skin, providers and tree entries. Null widget
// fields are skipped, so init calls it after a partial failure.
void main_menu_deinit()
{
    stop_hold();
    focus(nullptr);
    s.top.clear();
    hide_group_labels();
    for (widget_t **w : {&s.band, &s.box_left, &s.box_right, &s.hint_left, &s.hint_right, &s.top_back})
        delete_widget(*w);
    s.hint.clear();
    s.shown = false;
    s.skassign = false;
}

// Needs s.skin, set by main_menu_register. Creates the fixed widgets and defers building the tree
// to the first show.
int main_menu_init()
{
    const int W = screen_w(), H = screen_h();
    s.band = widget_create(0, (H - 60) / 2, W, 60);
    s.box_left = box_widget_create(600, 66);
    s.box_right = box_widget_create(600, 66);
    // The last argument selects the left (0) or right (1) hint.
    s.hint_left = hold_hint_widget_create(s.skin->hold_count_font, s.skin->hold_text_font, 0);
    s.hint_right = hold_hint_widget_create(s.skin->hold_count_font, s.skin->hold_text_font, 1);
    s.top_back = menubutton_widget_create(50, 36);
    if (!s.band || !s.box_left || !s.box_right || !s.hint_left || !s.hint_right || !s.top_back) {
        main_menu_deinit();
        return -1;
    }
    widget_set_bg_color(s.band, 0x9b000000);
    menu_style_box(s.box_left);
    menu_style_box(s.box_right);
    int x, y, w, h;
    widget_get_location(s.hint_left, &x, &y, &w, &h);
    widget_move(s.hint_left, 14, (H - h) / 2);
    // The two hints sit 14 pixels in from the screen edges, vertically centred.
    widget_move(s.hint_right, W - w - 14, (H - h) / 2);
    menu_style_menubutton(s.top_back);
    menubutton_widget_set_image(s.top_back, 0, s.skin->column_back);
    widget_move(s.top_back, 524, 49);
    widget_focus(s.top_back, 1);
    s.alpha = 255;
    s.rebuild_pending = true;
    return 0;
}

// The controller's callbacks, in the order menu_controller_t declares them.
menu_controller_t controller = {"main_menu",
                                "Main Menu",
                                main_menu_init,
                                main_menu_deinit,
                                main_menu_show,
                                main_menu_hide,
                                main_menu_set_defaults,
                                nullptr,
                                nullptr,
                                nullptr,
                                main_menu_handle_event,
                                nullptr,
                                nullptr,
                                main_menu_set_alpha};

} // namespace

// Fails without a skin. Success is judged by looking the name up afterwards, not from the register
// call.
int main_menu_register(const main_menu_skin_t *skin)
{
    if (!skin)
        return -1;
    s.skin = skin;
    menu_register_controller(&controller);
    return menu_find_controller("main_menu") == &controller ? 0 : -1;
}

void main_menu_unregister(void)
{
    // deinit runs before providers are cleared, so freeing the tree can still find each record's
    // provider.
    menu_unregister_controller(&controller);
    main_menu_deinit();
    s.providers.clear();
    s.tree = nullptr;
    s.tree_count = 0;
}

// Providers are matched by uid alone, so a second provider with the same uid is refused. Adding
// one does not rebuild.
int main_menu_add_source_provider(const main_menu_provider_t *provider)
{
    if (!provider || !provider->uid)
        return -1;
    if (find_provider(provider->uid)) {
        LOGMSG(LOG_err, "main-menu: attempted to add provider with duplicate uid\n");
        return -1;
    }
    s.providers.push_back(provider);
    return 0;
}

// Rebuilds at once, even while hidden. A null array counts as empty whatever count says.
void main_menu_set_tree(const main_menu_entry_t *entries, int count)
{
    s.tree = entries;
    s.tree_count = entries ? count : 0;
    rebuild();
}

void main_menu_request_rebuild(void)
{
    // While hidden the rebuild waits for the next show.
    if (s.shown)
        rebuild();
    else
        s.rebuild_pending = true;
}

// Option and source changes only need a redraw, since marks and states are read from the providers
// each time.
void main_menu_option_changed(main_menu_source_t *, main_menu_option_t *) { redraw(); }
void main_menu_source_changed(main_menu_source_t *) { redraw(); }

// Rebuilds only one source's column and keeps the source record. When the focus was inside, only
// the path's last step is matched against the new children, so the focus returns to the same
// option or, failing that, near its old index.
void main_menu_source_rebuild(main_menu_source_t *source)
{
    mm_item *src = find_source_item(source);
    if (!src)
        return;
    const bool inside = s.focus && owning_source(s.focus) == src;
    const std::vector<id_step> path = inside ? path_of(s.focus) : std::vector<id_step>{};
    if (s.held && owning_source(s.held) == src)
        stop_hold();
    if (inside)
        focus(nullptr);
    // Clearing the children frees the old options and back items; the hold and focus were released
    // first since they may point at them.
    src->children.clear();
    add_options(src);
    layout_options(src);
    if (inside && !path.empty())
        if (mm_item *it = find_path(src->children, path, path.size() - 1)) {
            show_page_of(it);
            focus(it);
        }
    redraw();
}

// Focuses the first option, in pre-order, with this kind and id whose source has uid source_uid.
// Its page is brought up first if needed; nothing happens when none matches.
void main_menu_focus_option(const char *source_uid, int kind, const char *id)
{
    if (!source_uid || !id)
        return;
    mm_item *target = nullptr;
    for_each_item(s.top, [&](mm_item *it) {
        if (target || it->kind != K_OPTION || it->option->kind != kind || it->option->id != id)
            return;
        if (it->parent && it->parent->source && it->parent->source->uid == source_uid)
            target = it;
    });
    if (!target)
        return;
    show_page_of(target);
    focus(target);
    redraw();
}

// 0 when the focus is not at or inside a source.
int main_menu_page_count(void)
{
    mm_item *src = focused_source();
    return src ? page_count_of(column1_count(src)) : 0;
}

int main_menu_current_page(void)
{
    mm_item *src = focused_source();
    return src ? src->page : 0;
}

void main_menu_set_page(int page)
{
    if (mm_item *src = focused_source())
        turn_page(src, page);
}

// Text naming the focus: a source's title, a group or point uid, an option id, or a fixed word for
// back items and pagers.
std::string main_menu_focus_text(void)
{
    mm_item *f = s.focus;
    if (!f)
        return "";
    switch (f->kind) {
    case K_BACK: return "back";
    case K_SOURCE: return f->source->title;
    case K_GROUP:
    case K_POINT: return f->uid ? f->uid : "";
    case K_OPTION: return f->option->id;
    default: return "pager";
    }
}

widget_t *main_menu_focus_widget(void) { return s.focus ? s.focus->mi->widget : nullptr; }
