// The active-features menu.
#include "app/menus/activefunc.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "app/base/tasks.h"
#include "app/bindings/smart_keys.h"
#include "app/color/look_ctrl.h"
#include "app/features/compctrl.h"
#include "app/menu/menu.h"
#include "app/menu/menu_hold.h"
#include "app/menu/menu_item.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_item_select.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_menubutton.h"
#include "app/menus/edit_frame.h"
#include "app/menus/main_menu.h"
#include "app/menus/skassign.h"
#include "app/ui/sysmsg.h"
#include "brenmar/base/log.h"

namespace
{

// Each item's tag drives button_pressed and entry_of. Only TAG_ENTRY items carry an entry in user.
enum item_tag { TAG_BACK = 0, TAG_CLEAR = 2, TAG_ENTRY = 3, TAG_LINK = 4 };
enum mode { MODE_LIST = 0, MODE_ASSIGN = 1 };

constexpr uint32_t kWhite = 0xffffffff;
// The cap counts look entries as well as function entries.
constexpr int kMaxEntries = 13;
constexpr int kClearDelayMs = 500;
constexpr int kMessageRestMs = 250;

// What an entry switches off: a look slot or a function.
struct clear_target {
    int look_slot = -1;
    const comp_func_t *func = nullptr;
};

// Each entry owns its menu item and frees it on destruction, so clearing entries also frees their
// items.
struct entry {
    menu_item_t *mi = nullptr;
    std::string label;
    clear_target target;
    bool selected = true;
    ~entry()
    {
        if (mi)
            menu_item_free(mi);
    }
};

// Single module-wide state for the menu; every function here reads and writes it.
struct activefunc_state {
    const activefunc_skin_t *skin = nullptr;
    const char *const *exclusions = nullptr;
    menu_item_t *back = nullptr, *clear = nullptr, *link = nullptr;
    std::vector<std::unique_ptr<entry>> entries;
    menu_item_t *focus = nullptr;
    int mode = MODE_LIST;
    bool assign_only = false;
    skassign_handler assign;
    bool shown = false;
    bool initialised = false;
    bool refill_pending = false;
    bool clearing = false;
    int alpha = 255;
    edit_frame frame;
    menu_back_hold back_hold;
    // Clear: what was selected at the press, and the two steps' tasks.
    std::vector<clear_target> snapshot;
    // Non-null while a clear or message step is scheduled. clear_pressed checks this to ignore
    // repeated presses.
    task_t *clear_task = nullptr;
    task_t *message_task = nullptr;
} s;

// Every item in list order.
std::vector<menu_item_t *> items()
{
    std::vector<menu_item_t *> list;
    for (menu_item_t *mi : {s.back, s.clear})
        if (mi)
            list.push_back(mi);
    for (auto &e : s.entries)
        list.push_back(e->mi);
    if (s.link)
        list.push_back(s.link);
    return list;
}

entry *entry_of(menu_item_t *mi) { return mi && mi->tag == TAG_ENTRY ? static_cast<entry *>(mi->user) : nullptr; }

// The exclusion list ends with a null entry; with no list at all, nothing is excluded.
bool excluded(const char *name)
{
    for (const char *const *x = s.exclusions; x && *x; ++x)
        if (std::strcmp(*x, name) == 0)
            return true;
    return false;
}

void entry_toggle(menu_item_t *mi, const struct event *)
{
    if (entry *e = entry_of(mi))
        e->selected = !e->selected;
    if (mi)
        menu_item_refresh(mi);
}
int entry_is_selected(menu_item_t *mi)
{
    entry *e = entry_of(mi);
    // Returns -1 for anything that is not an entry.
    return e ? e->selected : -1;
}
const menu_item_select_ops_t kEntryOps = {entry_toggle, entry_is_selected};

void navigate(menu_item_t *mi, int step);
void navigate_previous(menu_item_t *mi, const struct event *) { navigate(mi, -1); }
void navigate_next(menu_item_t *mi, const struct event *) { navigate(mi, 1); }

void prepare(menu_item_t *mi, int tag)
{
    mi->tag = tag;
    mi->navigate_previous = navigate_previous;
    mi->navigate_next = navigate_next;
}

void add_entry(const std::string &label, clear_target target)
{
    auto e = std::make_unique<entry>();
    e->mi = menu_item_select_create(0, s.skin->label_font, s.skin->entry_on, nullptr, s.skin->entry_off, nullptr, "%s",
                                    label.c_str());
    // If the item cannot be created, the entry is dropped and never appears in the list.
    if (!e->mi)
        return;
    prepare(e->mi, TAG_ENTRY);
    // The pointer stays valid after the move into the vector, because the entry itself lives
    // behind the unique_ptr.
    e->mi->user = e.get();
    menu_item_select_set_ops(e->mi, &kEntryOps);
    e->label = label;
    e->target = target;
    s.entries.push_back(std::move(e));
}

void focus(menu_item_t *mi)
{
    if (s.focus)
        widget_focus(s.focus->widget, 0);
    s.focus = mi;
    if (mi)
        widget_focus(mi->widget, 1);
}

void fill()
{
    // Focus is dropped first because clearing the entries frees their items, which would leave
    // s.focus dangling.
    if (s.focus && s.focus->tag == TAG_ENTRY)
        focus(nullptr);
    s.entries.clear();
    if (look_ctrl_get_look_state(LOOK_TARGET_SCREEN) != 0)
        add_entry("Look", {LOOK_TARGET_SCREEN, nullptr});
    if (look_ctrl_get_look_state(LOOK_TARGET_OUTPUT) != 0)
        add_entry("Send Out Look", {LOOK_TARGET_OUTPUT, nullptr});
    if (linked_list_t *active = compctrl_get_active_funcs()) {
        for (linked_node_t *n = active->head; n; n = n->next) {
            auto *f = static_cast<const comp_func_t *>(n->data);
            if (excluded(f->name))
                continue;
            if (int(s.entries.size()) >= kMaxEntries) {
                LOGMSG(LOG_info, "menu-activefeatures: too many active features to display\n");
                break;
            }
            add_entry(f->short_label ? f->short_label : f->label, {-1, f});
        }
        linked_list_destroy(active);
    }
    if (!s.link)
        LOGMSG(LOG_err, "menu-activefeatures: failed to create item\n");
}

void layout()
{
    if (s.back)
        widget_move(s.back->widget, 524, 49);
    if (s.clear)
        widget_move(s.clear->widget, 644, 49);
    // Entries stack from y=95 in steps of 46. At the 13-entry cap the last one is at y=647, above
    // the link at 700.
    int y = 95;
    for (auto &e : s.entries) {
        widget_move(e->mi->widget, 524, y);
        y += 46;
    }
    if (s.link)
        widget_move(s.link->widget, 524, 700);
}

void show(menu_item_t *mi, bool on, int alpha)
{
    widget_enable(mi->widget, on);
    if (on) {
        // The item's alpha is scaled by the menu-wide alpha. Example: 176 with a menu alpha of 128
        // gives 176*128/255=88.
        widget_set_alpha(mi->widget, uint8_t(alpha * s.alpha / 255));
        menu_item_refresh(mi);
    }
}

void view_update()
{
    // With nothing focused, focus goes to Clear, even while the menu is hidden.
    if (!s.focus)
        focus(s.clear);
    if (!s.shown)
        return;
    const smart_screen_t *smart = smart_screen();
    if (s.mode == MODE_LIST) {
        s.frame.show_list(s.focus == s.back);
        for (menu_item_t *mi : items())
            show(mi, true, 255);
        menu_show_tips(6);
        if (smart)
            smart->hide();
    } else if (s.mode == MODE_ASSIGN) {
        s.frame.show_assign();
        // In assign mode only the entries stay enabled, drawn dimmer at 176. The buttons are
        // disabled.
        for (menu_item_t *mi : items())
            show(mi, mi->tag == TAG_ENTRY, 176);
        if (smart)
            smart->set_mode(SMART_MODE_ASSIGN);
        menu_show_tips(5);
        if (smart)
            smart->show();
    } else {
        LOGMSG(LOG_err, "menu-activefeatures: unsupported mode\n");
    }
}

void refill()
{
    fill();
    layout();
    if (s.shown) {
        // After a refill the focus resets to Clear, because any focused entry was freed by fill.
        focus(s.clear);
        view_update();
    }
}

void navigate(menu_item_t *mi, int step)
{
    const std::vector<menu_item_t *> list = items();
    const auto at = std::find(list.begin(), list.end(), mi);
    if (at == list.end())
        return;
    // There is no wrap-around: a step past either end of the list does nothing.
    const long i = (at - list.begin()) + step;
    if (i >= 0 && i < long(list.size())) {
        focus(list[size_t(i)]);
        view_update();
    }
}

void back_to_main_menu()
{
    main_menu_focus_option("settings", TREE_ROW_MENUPOINT, "activefunc");
    menu_controller_set_active("main_menu");
}

// ---------------------------------------------------------------------------
// Clear.

int clear_message_done(void *)
{
    s.message_task = nullptr;
    sysmsg_clear();
    return 1;
}

int clear_work(void *)
{
    s.clear_task = nullptr;
    // Switching off notifies this menu; one refill after the last change
    // keeps the entries alive while the snapshot is worked through.
    s.clearing = true;
    for (const clear_target &t : s.snapshot) {
        if (t.func)
            compctrl_set_func_onoff(t.func, 0);
        else if (t.look_slot >= 0)
            look_ctrl_set_look(t.look_slot, nullptr);
    }
    s.snapshot.clear();
    s.clearing = false;
    s.refill_pending = false;
    refill();
    s.message_task = tasks_add(clear_message_done, nullptr, kMessageRestMs, 0);
    return 1;
}

// Only entries selected at the moment of the press are cleared. The snapshot holds targets rather
// than items, because the items may be rebuilt before the delayed work runs.
void clear_pressed()
{
    if (s.clear_task)
        return;
    s.snapshot.clear();
    for (auto &e : s.entries)
        if (e->selected)
            s.snapshot.push_back(e->target);
    sysmsg_set_info("Clearing filters...", nullptr);
    // The info message gets 500 ms to show before anything is switched off.
    s.clear_task = tasks_add(clear_work, nullptr, kClearDelayMs, 0);
}

void button_pressed(menu_item_t *mi, const struct event *)
{
    if (!mi)
        return;
    switch (mi->tag) {
    case TAG_BACK: back_to_main_menu(); break;
    case TAG_CLEAR: clear_pressed(); break;
    case TAG_LINK:
        s.mode = MODE_ASSIGN;
        s.assign.reset();
        view_update();
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// The controller.

int handle_assign(const struct event *e)
{
    const menu_point_t *point = menu_find_menu_point("activefunc");
    smart_link_t link{};
    link.type = SMART_LINK_MENUPOINT;
    link.menu_point = point;
    // The link is passed only when the menu point exists. Otherwise null is passed, and the
    // handler reports no_target.
    switch (s.assign.handle(e, point ? &link : nullptr, false)) {
    case skassign_handler::leave:
        // When assign mode was entered directly from outside, leaving returns to the main menu
        // instead of the list.
        if (s.assign_only) {
            s.assign_only = false;
            s.mode = MODE_LIST;
            back_to_main_menu();
        } else {
            s.mode = MODE_LIST;
            view_update();
        }
        return 1;
    case skassign_handler::bound:
        // After a successful bind the mode returns to list, but the view is not redrawn here.
        s.mode = MODE_LIST;
        s.assign_only = false;
        return 1;
    case skassign_handler::no_target: LOGMSG(LOG_err, "menu: no menu point during sk assign\n"); return -1;
    case skassign_handler::failed: return -1;
    default: return 1;
    }
}

int activefunc_handle_event(const struct event *e)
{
    // In assign mode every event goes to the assign handler, and the list items see none.
    if (s.mode == MODE_ASSIGN)
        return handle_assign(e);
    if (!s.focus)
        return 0;
    // A push on Back starts the hold gesture instead of pressing the button. The matching release
    // is consumed if the hold claims it.
    if (e->type == EVENT_PUSH && s.focus == s.back) {
        s.back_hold.press(s.back->widget, s.skin->back_clear, s.skin->back_held);
        return 1;
    }
    if (e->type == EVENT_RELEASE && s.back_hold.release())
        return 1;
    return menu_item_handle_event(s.focus, e);
}

void activefunc_show()
{
    if (s.shown)
        return;
    // A look change that arrived while the menu was hidden or a clear was running is applied here,
    // before the first draw.
    if (s.refill_pending) {
        s.refill_pending = false;
        fill();
        layout();
    }
    s.shown = true;
    view_update();
    menu_set_title("Active Filters");
}

void activefunc_hide()
{
    s.back_hold.cancel();
    s.frame.hide();
    for (menu_item_t *mi : items())
        widget_enable(mi->widget, 0);
    menu_set_title(nullptr);
    if (const smart_screen_t *smart = smart_screen())
        smart->hide();
    s.shown = false;
}

void activefunc_set_defaults()
{
    s.assign_only = false;
    s.mode = MODE_LIST;
    s.assign.reset();
    focus(nullptr);
}

void activefunc_set_skassign_mode()
{
    s.assign_only = true;
    s.mode = MODE_ASSIGN;
    s.assign.reset();
    view_update();
}

void activefunc_func_changed(const comp_func_t *)
{
    // Changes that arrive before init are ignored. After init, they refill at once, even while the
    // menu is hidden, unless a clear is running.
    if (!s.initialised)
        return;
    if (s.clearing)
        s.refill_pending = true;
    else
        refill();
}

void activefunc_look_changed(void *)
{
    // Look changes refill only while the menu is shown and no clear is running. Otherwise they
    // wait for the next show or the end of the clear.
    if (s.shown && !s.clearing)
        refill();
    else
        s.refill_pending = true;
}

void activefunc_set_alpha(int alpha)
{
    s.alpha = std::clamp(alpha, 0, 255);
    s.frame.set_alpha(s.alpha);
    if (s.shown)
        view_update();
}

menu_item_t *make_button(int w, int h, image_t *image, int text_x, const char *text, int tag)
{
    menu_item_t *mi = menu_item_menubutton_create(w, h);
    if (!mi)
        return nullptr;
    menu_style_menubutton(mi->widget);
    for (int state = 0; state < 2; ++state) {
        menubutton_widget_set_image(mi->widget, state, image);
        // A nonzero text_x left-aligns the label, with text_x as its left inset and 10 on the
        // right. Zero centres it with no insets.
        if (text)
            menubutton_widget_set_label(mi->widget, state, s.skin->label_font,
                                        text_x ? WIDGET_H_ALIGN_LEFT : WIDGET_H_ALIGN_CENTER, text_x, text_x ? 10 : 0,
                                        0, 0, kWhite, "%s", text);
    }
    menu_item_menubutton_set_ops(mi, button_pressed);
    prepare(mi, tag);
    return mi;
}

void stop_tasks()
{
    for (task_t **t : {&s.clear_task, &s.message_task})
        if (*t) {
            tasks_stop(*t);
            *t = nullptr;
        }
}

void activefunc_deinit()
{
    look_ctrl_remove_listener(activefunc_look_changed);
    s.back_hold.stop();
    stop_tasks();
    s.snapshot.clear();
    focus(nullptr);
    s.entries.clear();
    for (menu_item_t **mi : {&s.back, &s.clear, &s.link})
        if (*mi) {
            menu_item_free(*mi);
            *mi = nullptr;
        }
    s.frame.destroy();
    s.initialised = false;
    s.shown = false;
}

int activefunc_init()
{
    // The skin is dereferenced here, so activefunc_register must have set it first.
    if (s.frame.create(s.skin->hold_count_font, s.skin->hold_text_font, s.skin->hold_exit, s.skin->back_clear) != 0)
        return -1;
    s.back = make_button(50, 36, s.skin->back_clear, 0, nullptr, TAG_BACK);
    s.clear = make_button(112, 36, nullptr, 0, "Clear", TAG_CLEAR);
    s.link = skassign_link_button(s.skin->label_font, s.skin->link);
    if (s.link) {
        menu_item_menubutton_set_ops(s.link, button_pressed);
        prepare(s.link, TAG_LINK);
    }
    // Back and Clear are required and a failure unwinds everything. The link button is optional.
    if (!s.back || !s.clear) {
        activefunc_deinit();
        return -1;
    }
    s.alpha = 255;
    s.mode = MODE_LIST;
    fill();
    layout();
    s.initialised = true;
    look_ctrl_add_listener(activefunc_look_changed, nullptr);
    return 0;
}

menu_controller_t controller = {"activefunc",
                                "Active Filters",
                                activefunc_init,
                                activefunc_deinit,
                                activefunc_show,
                                activefunc_hide,
                                activefunc_set_defaults,
                                nullptr,
                                activefunc_set_skassign_mode,
                                nullptr,
                                activefunc_handle_event,
                                activefunc_func_changed,
                                nullptr,
                                activefunc_set_alpha};

} // namespace

int activefunc_register(const char *const *exclusions, const activefunc_skin_t *skin)
{
    if (!skin)
        return -1;
    s.skin = skin;
    s.exclusions = exclusions;
    menu_register_controller(&controller);
    // Registration counts as successful only when the name resolves to this controller.
    return menu_find_controller("activefunc") == &controller ? 0 : -1;
}

void activefunc_unregister(void) { menu_unregister_controller(&controller); }

// Returns a copy of each entry's label and selected flag, in list order.
std::vector<activefunc_entry_view> activefunc_entries(void)
{
    std::vector<activefunc_entry_view> out;
    for (auto &e : s.entries)
        out.push_back({e->label, e->selected});
    return out;
}
