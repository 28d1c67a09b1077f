// The smart-key menu's lifecycle: registration with the menu framework and
// the model, the widgets, showing and hiding, the modes other menus set,
// and what the menu follows (the feature model, look control, the look
// stores and the key bindings).
#include "app/smartkeys/menu_smart.h"

#include <cstdint>
#include <cstring>

#include "app/color/look_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/ui/widgets/widget_keydetail.h"
#include "app/ui/widgets/widget_pospages.h"
#include "app/ui/widgets/widget_smart_pages.h"
#include "app/ui/widgets/widget_smartkey.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "menu_smart_internal.h"

namespace menu_smart_internal
{

// The screen's single state, which the lifecycle, view and input code all read and write directly.
smart_state _s;

// Milliseconds from the platform's monotonic clock, cut to 32 bits. Callers compare times by
// unsigned subtraction, so a wrap of the counter does no harm.
uint32_t now_ms() { return static_cast<uint32_t>(plat_monotonic_ms()); }

// Valid key indices run from 0 to kSmartKeyCount - 1; anything else, negative values included, is
// rejected.
bool index_ok(int index) { return index >= 0 && index < kSmartKeyCount; }

namespace
{

// The blink task wakes every 30 ms, but keys toggle only after more than 500 ms, so most runs
// change nothing.
constexpr int kBlinkTickMs = 30;
constexpr uint32_t kBlinkMs = 500;

int smart_init();
void smart_deinit();
void smart_show();
void smart_hide();
void smart_set_defaults();
void smart_func_onoff_changed(const comp_func_t *func);
void smart_prop_changed(const comp_prop_t *prop);

// The callbacks handed to the menu framework, in the order menu_controller_t declares them; the
// two nullptr slots are left unset.
menu_controller_t smart_ctrl = {"smart",
                                "Smart Menu",
                                smart_init,
                                smart_deinit,
                                smart_show,
                                smart_hide,
                                smart_set_defaults,
                                nullptr,
                                nullptr,
                                smart_may_close,
                                smart_handle_event,
                                smart_func_onoff_changed,
                                smart_prop_changed,
                                smart_set_alpha};

int smart_blink_work(void *)
{
    // Blinking happens only in assign mode; in any other mode the task runs but changes nothing.
    if (_s.mode != SMART_MODE_ASSIGN)
        return 0;
    const uint32_t now = now_ms();
    // The unsigned difference stays correct across a wrap of the clock. Every key toggles in the
    // same pass, so all keys blink in step.
    if (now - _s.last_blink > kBlinkMs) {
        for (smart_key &k : _s.keys)
            smartkey_widget_toggle_blink(k.button);
        _s.last_blink = now;
    }
    return 0;
}

// Look control listener. While the menu is hidden it only marks the keys, and the next smart_show
// redraws every key in one pass.
void smart_look_changed(void *)
{
    if (!_s.shown) {
        _s.keys_need_redraw = true;
        return;
    }
    for (smart_key &k : _s.keys)
        if (k.link().type == SMART_LINK_LOOK)
            key_update(k);
    smart_update_view();
}

// Lookstore listener: it redraws look keys even while hidden and, unlike smart_look_changed,
// leaves the view as it is.
void smart_update_look_keys(void *)
{
    for (smart_key &k : _s.keys)
        if (k.link().type == SMART_LINK_LOOK)
            key_update(k);
}

// The model bound a key (or, for -1, every key) anew: assigned, cleared, or
// bound again when a data reset or a loaded profile replaced the
// configuration.
void key_bound(int index)
{
    if (!_s.registered)
        return;
    // An index of -1 means every key was bound anew, so the held key, the active key and an open
    // confirmation are all dropped before any key is rebuilt. Disabled flags are cleared and the
    // layout is redone.
    if (index < 0) {
        cancel_long_press();
        deactivate_key();
        // An output-look question still open was about a binding that may be gone.
        _s.confirm_key = nullptr;
        for (smart_key &k : _s.keys) {
            k.disabled = 0;
            key_rebuild(k);
        }
        smart_layout_keys();
    } else if (index_ok(index)) {
        smart_key &k = _s.keys[static_cast<size_t>(index)];
        // A key being adjusted with the wheel loses that state before its new binding is built.
        if (_s.active == &k)
            deactivate_key();
        key_rebuild(k);
    }
    if (_s.shown)
        smart_update_view();
}

void detail_changed()
{
    if (_s.shown)
        smart_update_view();
}

void sunhood_changed(int on)
{
    // Page numbering differs with the sunhood on: the page index doubles when it turns on and
    // halves when it turns off. For example, page 3 becomes 6, and 6 returns to 3, while 7 would
    // become 3 by integer division. This runs before the registration check, so the page follows
    // the mode even while unregistered.
    _s.page = on ? _s.page * 2 : _s.page / 2;
    if (!_s.registered)
        return;
    smart_pages_widget_set_sunhood(_s.pages, on);
    smart_pages_widget_set_page(_s.pages, _s.page);
    smart_layout_keys();
    if (_s.shown)
        smart_update_view();
}

// The interface other menus drive this screen through; smart_menu_register installs it.
const smart_screen_t kScreen = {smart_show,
                                smart_hide,
                                smart_set_mode,
                                smart_set_target_link,
                                smart_set_key_highlight,
                                smart_flash_key,
                                smart_move_page,
                                smart_key_index_from_event,
                                smart_update_all_keys,
                                key_bound,
                                detail_changed,
                                sunhood_changed};

// Deletes every widget and nulls each pointer, so it can run on a partly built set after a failed
// init and again from deinit.
void delete_widgets()
{
    for (smart_key &k : _s.keys) {
        delete_details(k);
        widget_delete(k.button);
        widget_delete(k.range_bar);
        k.button = k.range_bar = nullptr;
    }
    for (widget_t *&d : _s.dots) {
        widget_delete(d);
        d = nullptr;
    }
    widget_delete(_s.pages);
    _s.pages = nullptr;
}

int smart_init()
{
    // Without a skin, a value-initialized skin is used so that widget creation still has one to
    // read.
    const smart_skin_t *sk = _s.skin;
    const smart_skin_t none{};
    if (!sk)
        sk = &none;
    _s.pages = smart_pages_widget_create(sk->page_font, sk->pages, sk->pages6, sk->pages_arrows, sk->pages_arrows6,
                                         sk->pages_marker);
    if (!_s.pages)
        return -1;
    // Centres the page widget horizontally 8 pixels above the bottom edge: (1280 - 281) / 2 = 499
    // across, and 800 - 8 - 109 = 683 down.
    widget_move(_s.pages, (kScreenW - kPagesW) / 2, kScreenH - 8 - kPagesH);
    smart_pages_widget_set_sunhood(_s.pages, smart_get_sunhood_mode());
    for (int i = 0; i < kSmartKeyCount; ++i) {
        smart_key &k = _s.keys[static_cast<size_t>(i)];
        // Resets the key so nothing from an earlier init survives, then fixes its page and
        // position from the layout.
        k = smart_key{};
        k.index = i;
        layout_of(i, &k.page, &k.position);
        // The key's side of the screen picks its assign-mode arrow image and the side its button
        // and range bar draw on.
        const bool left = place_of(k.position).left;
        k.button = smartkey_widget_create(sk->label_font, sk->detail_font, sk->key_bg_assignmode,
                                          left ? sk->key_assignmode_arrow_l : sk->key_assignmode_arrow_r,
                                          sk->on_suppressed, sk->key_lut_on, sk->key_lut_off, sk->key_lut_off_edit,
                                          sk->key_lut_output, left ? SMARTKEY_SIDE_LEFT : SMARTKEY_SIDE_RIGHT);
        k.range_bar = keydetail_range_widget_create(sk->detail_font, sk->range_scale, sk->range_pointer,
                                                    left ? SMARTKEY_SIDE_LEFT : SMARTKEY_SIDE_RIGHT);
        // Any failed widget aborts init and deletes everything made so far. `registered` stays
        // false, which smart_menu_register reports as -1.
        if (!k.button || !k.range_bar) {
            delete_widgets();
            return -1;
        }
    }
    for (widget_t *&d : _s.dots)
        if (!(d = pospages_create(sk->pospages_bg, sk->pospages_fg))) {
            delete_widgets();
            return -1;
        }
    // Set only once every widget exists; smart_menu_register reads it to learn that init
    // succeeded.
    _s.registered = true;
    smart_keys_init();
    for (smart_key &k : _s.keys)
        key_rebuild(k);
    smart_layout_keys();
    // A repeating blink task and the two look listeners are added last; smart_deinit removes them.
    _s.blink_task = tasks_add(smart_blink_work, nullptr, kBlinkTickMs, 1);
    look_ctrl_add_listener(smart_look_changed, nullptr);
    lookstore_ctrl_add_listener(nullptr, smart_update_look_keys, nullptr);
    return 0;
}

void smart_deinit()
{
    // The model, listeners and task are stopped, and key pointers are dropped, before the widgets
    // are deleted, so nothing is left pointing at freed widgets.
    smart_keys_uninit();
    look_ctrl_remove_listener(smart_look_changed);
    lookstore_ctrl_remove_listener(smart_update_look_keys);
    if (_s.blink_task)
        tasks_stop(_s.blink_task);
    _s.blink_task = nullptr;
    cancel_long_press();
    _s.active = nullptr;
    _s.confirm_key = nullptr;
    delete_widgets();
    smart_link_clear(&_s.target);
    _s.registered = false;
    _s.shown = false;
}

void smart_show()
{
    // A second show, or a show before registration, does nothing.
    if (_s.shown || !_s.registered)
        return;
    // Menu points registered after this menu resolve on the next show.
    smart_keys_bind_late_menu_points();
    // Catches up on look changes that arrived while the menu was hidden.
    if (_s.keys_need_redraw) {
        for (smart_key &k : _s.keys)
            key_update(k);
        _s.keys_need_redraw = false;
    }
    smart_pages_widget_show_number(_s.pages, 0);
    // Normal mode shows the page arrows, restarts the close deadline and shows tips. Display and
    // single modes hide the arrows. Assign mode shows arrows and starts blinking, with last_blink
    // reset so the first toggle comes a full period later. An unknown mode is logged and draws
    // nothing, yet `shown` still becomes true.
    switch (_s.mode) {
    case SMART_MODE_NORMAL:
        update_disable_delay(DELAY_DISPLAY);
        smart_pages_widget_show_arrows(_s.pages, 1);
        widget_enable(_s.pages, 1);
        widget_place_on_top(_s.pages);
        smart_update_view();
        menu_show_tips(1);
        break;
    case SMART_MODE_DISPLAY:
    case SMART_MODE_SINGLE:
        smart_pages_widget_show_arrows(_s.pages, 0);
        widget_enable(_s.pages, 1);
        widget_place_on_top(_s.pages);
        smart_update_view();
        break;
    case SMART_MODE_ASSIGN:
        smart_pages_widget_show_arrows(_s.pages, 1);
        widget_enable(_s.pages, 1);
        widget_place_on_top(_s.pages);
        for (smart_key &k : _s.keys)
            smartkey_widget_set_blink(k.button, 1);
        _s.last_blink = now_ms();
        smart_update_view();
        break;
    default: LOGMSG(LOG_err, "menu-smart: unsupported mode: %d\n", _s.mode); break;
    }
    _s.shown = true;
}

void smart_hide()
{
    // A pending hold is cancelled even when the menu is not registered.
    cancel_long_press();
    if (!_s.registered)
        return;
    for (smart_key &k : _s.keys) {
        show_key(k, false);
        show_details(k, false);
    }
    for (widget_t *d : _s.dots)
        widget_enable(d, 0);
    widget_enable(_s.pages, 0);
    // With the keys hidden, the top strip gets its corners back.
    share_top_strip();
    _s.shown = false;
}

// Applies a new mode by hiding and showing again; when hidden it does nothing, since the next show
// reads the mode anyway.
void reshow()
{
    if (_s.shown) {
        smart_hide();
        smart_show();
    }
}

// Returns to normal mode: it drops the hold, redraws keys with their state visible, reshows,
// clears the target, and releases the active key last.
void smart_set_defaults()
{
    _s.mode = SMART_MODE_NORMAL;
    cancel_long_press();
    redraw_all_keys(false);
    reshow();
    smart_link_clear(&_s.target);
    if (_s.shown)
        smart_update_view();
    deactivate_key();
}

// True when the function's config row lists `name` in its null-terminated enabled_watch array. A
// missing row or array watches nothing.
bool func_row_watches(const comp_func_t *key_func, const char *name)
{
    const menu_config_func_t *row = menu_config_find_func(key_func->name);
    if (!row || !row->enabled_watch)
        return false;
    for (const char *const *w = row->enabled_watch; *w; ++w)
        if (std::strcmp(*w, name) == 0)
            return true;
    return false;
}

// A key redraws when its own function switches, or when a function its config row watches
// switches.
void smart_func_onoff_changed(const comp_func_t *func)
{
    if (!func || !_s.registered)
        return;
    for (smart_key &k : _s.keys)
        if (k.link().type == SMART_LINK_FUNC &&
            (std::strcmp(k.link().func->name, func->name) == 0 || func_row_watches(k.link().func, func->name)))
            key_update(k);
}

void smart_prop_changed(const comp_prop_t *prop)
{
    if (!prop || !_s.registered)
        return;
    bool rebuilt = false;
    for (smart_key &k : _s.keys) {
        if (k.link().type != SMART_LINK_FUNC)
            continue;
        const comp_func_t *f = k.link().func;
        // For toggle and action functions, a change to one of the function's properties redraws
        // the key. A change to a property that a row's shown_if watches rebuilds the key instead,
        // since its set of detail lines may change; a rebuild wins over a redraw. A single-range
        // key reacts only to its range property.
        if (f->toggleable || compctrl_func_is_action(f)) {
            bool redraw = false, rebuild = false;
            for (int i = 0; i < f->item_count; ++i) {
                if (f->items[i].kind != COMP_ITEM_PROP)
                    continue;
                const comp_prop_t *p = f->items[i].prop;
                if (std::strcmp(p->name, prop->name) == 0)
                    redraw = true;
                const menu_config_prop_t *row = prop_row(p);
                if (row && row->shown_if && row->shown_watch && std::strcmp(row->shown_watch, prop->name) == 0)
                    rebuild = true;
            }
            if (rebuild) {
                key_rebuild(k);
                rebuilt = true;
            } else if (redraw) {
                key_update(k);
            }
        } else if (compctrl_func_is_single_range(f)) {
            const comp_prop_t *p = single_range_prop(f);
            if (p && std::strcmp(p->name, prop->name) == 0)
                key_update(k);
        }
    }
    // The view is refreshed once, and only when some key was rebuilt.
    if (rebuilt && _s.shown)
        smart_update_view();
}

} // namespace

} // namespace menu_smart_internal

using namespace menu_smart_internal;

// Registers only once; a second call returns 0 and changes nothing. Null rows force row_count to
// 0.
int smart_menu_register(const smart_skin_t *skin, const smart_detail_config_t *rows, int row_count)
{
    if (_s.registered)
        return 0;
    _s.skin = skin;
    _s.rows = rows;
    _s.row_count = rows ? row_count : 0;
    _s.mode = SMART_MODE_NORMAL;
    _s.page = 0;
    _s.single = -1;
    _s.alpha = 255;
    // The framework runs init (which sets `registered`) when it takes the
    // controller, and refuses a second "smart".
    menu_register_controller(&smart_ctrl);
    // Still unregistered here means init failed or the framework did not take the controller.
    if (!_s.registered)
        return -1;
    smart_screen_set(&kScreen);
    return 0;
}

void smart_menu_unregister(void)
{
    // The screen interface is cleared only if it is still this menu's.
    if (smart_screen() == &kScreen)
        smart_screen_set(nullptr);
    menu_unregister_controller(&smart_ctrl);
}

void smart_set_mode(int mode)
{
    // The mode is stored even while unregistered, so a later init and show use it. Display mode
    // redraws keys with their state hidden.
    _s.mode = mode;
    cancel_long_press();
    if (!_s.registered)
        return;
    redraw_all_keys(mode == SMART_MODE_DISPLAY);
    reshow();
}

void smart_set_target_link(const smart_link_t *link)
{
    smart_link_clear(&_s.target);
    // Only link types from menupoint to look are accepted. Any other type is logged and leaves the
    // target cleared; a null link just clears it.
    if (link && (link->type < SMART_LINK_MENUPOINT || link->type > SMART_LINK_LOOK))
        LOGMSG(LOG_err, "menu-smart: unsupported link type\n");
    else if (link)
        smart_link_set(&_s.target, link);
    if (_s.shown)
        smart_update_view();
}

void smart_set_single_key(int index)
{
    // An out-of-range index is ignored, and the previous single key stays.
    if (!index_ok(index))
        return;
    _s.single = index;
    if (_s.shown)
        smart_update_view();
}
