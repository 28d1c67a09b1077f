/*
 * An on-screen keyboard run as a menu controller: a translucent panel, a text field with a
 * blinking cursor, an optional label to its left, and the 49 keys of kKeys as menubutton items in
 * three rows. keyboard_menu_register stores the skin and registers the controller, whose init
 * builds every widget once; keyboard_menu_open then takes a request and lays the keyboard out for
 * it, and show and hide only switch visibility. handle_event moves focus on scroll and hands push
 * and release to the focused key's item, whose pressed callback edits the text or ends the
 * request. Holding a letter through menu_hold types its capital. All state sits in the one object
 * _k.
 */
#include "app/menu/keyboard_menu.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/menu/menu.h"
#include "app/menu/menu_hold.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_menubutton.h"
#include "app/ui/widgets/widget_box.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_label.h"

namespace
{

// type refuses a character once the text holds this many; deleting and clearing still work.
constexpr size_t kMaxText = 19;
constexpr int kPanelH = 230, kFieldW = 376, kKeyH = 36, kKeyW = 36;
// Each row's top, added to panel_top in layout.
constexpr int kRowY[3] = {76, 118, 174}; // below the panel's top
// Period of the blink task; each run flips the cursor on or off.
constexpr int kBlinkMs = 500;
constexpr uint32_t kWhite = 0xffffffff, kFieldBg = 0x7f000000;

enum key_action {
    KEY_TYPE,   // the caption's character
    KEY_SPACE,  // a blank
    KEY_LEFT,   // cursor left
    KEY_RIGHT,  // cursor right
    KEY_DELETE, // the character before the cursor
    KEY_CLEAR,  // the whole text
    KEY_CAPS,   // capitals on or off
    KEY_CANCEL,
    KEY_DONE,
};

// One key of the table; index i here is also index i in _k.keys and _k.items.
struct key_def {
    // Index into kRowY, 0 to 2.
    int row;
    // The caption, and the first character is what a KEY_TYPE key types when no capital applies;
    // the image keys leave it empty.
    const char *lower;
    const char *upper; // or nullptr
    const char *image; // shown instead of a caption, or nullptr
    int width;         // 0: kKeyW
    int gap;           // after the key
    // What pressed does with the key.
    key_action action;
};

// The keys in focus order.
const key_def kKeys[] = {
    {0, "a", "A", nullptr, 0, 0, KEY_TYPE},
    {0, "b", "B", nullptr, 0, 0, KEY_TYPE},
    {0, "c", "C", nullptr, 0, 0, KEY_TYPE},
    {0, "d", "D", nullptr, 0, 0, KEY_TYPE},
    {0, "e", "E", nullptr, 0, 0, KEY_TYPE},
    {0, "f", "F", nullptr, 0, 0, KEY_TYPE},
    {0, "g", "G", nullptr, 0, 0, KEY_TYPE},
    {0, "h", "H", nullptr, 0, 0, KEY_TYPE},
    {0, "i", "I", nullptr, 0, 0, KEY_TYPE},
    {0, "j", "J", nullptr, 0, 0, KEY_TYPE},
    {0, "k", "K", nullptr, 0, 0, KEY_TYPE},
    {0, "l", "L", nullptr, 0, 0, KEY_TYPE},
    {0, "m", "M", nullptr, 0, 0, KEY_TYPE},
    {0, "n", "N", nullptr, 0, 0, KEY_TYPE},
    {0, "o", "O", nullptr, 0, 0, KEY_TYPE},
    {0, "p", "P", nullptr, 0, 0, KEY_TYPE},
    {0, "q", "Q", nullptr, 0, 0, KEY_TYPE},
    {0, "r", "R", nullptr, 0, 0, KEY_TYPE},
    {0, "s", "S", nullptr, 0, 0, KEY_TYPE},
    {0, "t", "T", nullptr, 0, 0, KEY_TYPE},
    {0, "u", "U", nullptr, 0, 0, KEY_TYPE},
    {0, "v", "V", nullptr, 0, 0, KEY_TYPE},
    {0, "w", "W", nullptr, 0, 0, KEY_TYPE},
    {0, "x", "X", nullptr, 0, 0, KEY_TYPE},
    {0, "y", "Y", nullptr, 0, 0, KEY_TYPE},
    {0, "z", "Z", nullptr, 0, 0, KEY_TYPE},
    {1, "1", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "2", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "3", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "4", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "5", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "6", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "7", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "8", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "9", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "0", nullptr, nullptr, 0, 33, KEY_TYPE},
    {1, ".", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "(", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, ")", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "_", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "-", nullptr, nullptr, 0, 0, KEY_TYPE},
    {1, "space", nullptr, nullptr, 69, 33, KEY_SPACE},
    {1, "", nullptr, "../graphics/keyboard_arrow_l.tga", 0, 0, KEY_LEFT},
    {1, "", nullptr, "../graphics/keyboard_arrow_r.tga", 0, 0, KEY_RIGHT},
    {1, "", nullptr, "../graphics/keyboard_delete.tga", 0, 0, KEY_DELETE},
    {1, "clear", nullptr, nullptr, 69, 0, KEY_CLEAR},
    {1, "CAPS", nullptr, nullptr, 69, 0, KEY_CAPS},
    {2, "Cancel", nullptr, nullptr, 232, 10, KEY_CANCEL},
    {2, "Done", nullptr, nullptr, 232, 0, KEY_DONE},
};
// The index of each key is also stored in its item's user pointer, which pressed casts back.
constexpr int kKeyCount = static_cast<int>(std::size(kKeys));
static_assert(kKeyCount == 49, "26 letters, 21 keys of figures and editing, Cancel and Done");

// A key as built by init.
struct key {
    // Points into kKeys.
    const key_def *def = nullptr;
    // Loaded only for keys with an image; deleted in deinit.
    image_t *image = nullptr;
    // Created in init and freed in deinit; its widget is what gets moved, focused and labelled.
    menu_item_t *item = nullptr;
    int shifted = 0; // held long enough to show the capital
};

// Everything the keyboard keeps between calls.
struct keyboard {
    // May be null; the fonts are then passed as null and the cursor is not measured.
    const keyboard_menu_skin *skin = nullptr;
    // Not owned; menus_closed and keyboard_menu_unregister drop it, so no callback reaches a
    // request that has ended.
    const keyboard_menu_request *request = nullptr;
    std::string text;
    // Insertion index, kept between 0 and text.size(); place_cursor pulls it back to the end when
    // it strays.
    int cursor = 0;
    int caps = 0;
    // Index into keys, or -1 before any key has focus.
    int focused = -1;
    int panel_top = 0;
    // Top-left of the text field on screen; the label and cursor are placed from it.
    int text_x = 0, text_y = 0;
    int shown = 0;
    // Scales Done's alpha; init sets it to 255 and nothing in this file changes it.
    int opacity = 255;
    // All owned; label stays null when the request has no label text.
    widget_t *panel = nullptr, *label = nullptr, *field = nullptr, *cursor_box = nullptr;
    std::vector<key> keys;
    // Same order as keys, so an index found among the items is a key index.
    std::vector<menu_item_t *> items; // the keys' items, for navigation
    // Non-null only while shown.
    task_t *blink = nullptr;
    int cursor_on = 1;
    menu_hold hold;
    // Index of the key being held, or -1.
    int hold_key = -1;
};

keyboard _k;

// Screen width, 0 when the widget layer reports none.
int screen_w()
{
    int w = 0;
    widgets_get_screen_size(&w, nullptr);
    return w;
}

int screen_h()
{
    int h = 0;
    widgets_get_screen_size(nullptr, &h);
    return h;
}

// A width of 0 in the table means the standard kKeyW.
int key_width(const key_def &d) { return d.width ? d.width : kKeyW; }

// The capital when caps is on or the key is held, but only if the key has one; digits and symbols
// always show their lower string.
const char *caption(const key &k) { return (_k.caps || k.shifted) && k.def->upper ? k.def->upper : k.def->lower; }

// Image keys keep their image and get no caption; the others get the caption centred in white.
void relabel(key &k)
{
    if (k.def->image)
        return;
    menubutton_widget_set_label(k.item->widget, 0, _k.skin ? _k.skin->key_font : nullptr, WIDGET_H_ALIGN_CENTER, 0, 0,
                                0, 0, kWhite, "%s", caption(k));
}

// Empty text is never acceptable; otherwise the request's validate callback decides when there is
// one, any nonzero result accepting.
bool text_acceptable()
{
    if (_k.text.empty())
        return false;
    return !_k.request || !_k.request->validate || _k.request->validate(_k.text.c_str()) != 0;
}

// The cursor box sits 10 pixels right of the field's edge, matching the field's left inset, plus
// the width of the text before the cursor; for text "ab" with the cursor at 1, only "a" is
// measured.
void place_cursor()
{
    if (!_k.cursor_box)
        return;
    if (_k.cursor < 0 || static_cast<size_t>(_k.cursor) > _k.text.size()) {
        LOGMSG(LOG_warn, "keyboard: cursor in invalid position\n");
        _k.cursor = static_cast<int>(_k.text.size());
    }
    int w = 0, h = 0;
    if (_k.cursor > 0 && _k.skin)
        font_get_dimensions(_k.skin->text_font, _k.text.substr(0, _k.cursor).c_str(), &w, &h);
    widget_move(_k.cursor_box, _k.text_x + w + 10, _k.text_y + 6);
}

// After every change: the text, where the cursor stands, and whether Done
// may be reached.
void redraw_text()
{
    // Before init has built the field there is nothing to draw.
    if (!_k.field)
        return;
    label_widget_set_label(_k.field, _k.skin ? _k.skin->text_font : nullptr, WIDGET_H_ALIGN_LEFT,
                           widget_insets{10, 10, 0, 0}, kWhite, "%s", _k.text.c_str());
    // Only the Done key is changed; it is dimmed to alpha 127 and marked not shown, which keeps
    // scroll navigation from stopping on it.
    for (key &k : _k.keys) {
        if (k.def->action != KEY_DONE)
            continue;
        const bool enabled = text_acceptable();
        k.item->alpha = enabled ? 255 : 127;
        k.item->shown = enabled ? 1 : 0;
        // With opacity 255 a dimmed Done gets 127 * 255 / 255 = 127.
        widget_set_alpha(k.item->widget, static_cast<uint8_t>(k.item->alpha * _k.opacity / 255));
    }
    place_cursor();
}

// Inserts at the cursor and steps past it: "ac" with the cursor at 1 and 'b' gives "abc" with the
// cursor at 2.
void type(char c)
{
    if (_k.text.size() >= kMaxText)
        return;
    _k.text.insert(static_cast<size_t>(_k.cursor), 1, c);
    ++_k.cursor;
    redraw_text();
}

// An index outside the keys is ignored; the previously focused key loses focus first.
void focus_key(int index)
{
    if (index < 0 || index >= static_cast<int>(_k.keys.size()))
        return;
    if (_k.focused >= 0 && _k.focused != index)
        widget_focus(_k.keys[_k.focused].item->widget, 0);
    _k.focused = index;
    widget_t *w = _k.keys[index].item->widget;
    widget_focus(w, 1);
    // Neighbouring keys share 3 pixels of border: the focused one is drawn
    // whole.
    widget_place_on_top(w);
}

// Ends the keyboard: the return menu takes over (which hides this one).
void finish()
{
    // Without a return menu nothing changes and the keyboard stays up.
    if (_k.request && _k.request->return_menu)
        menu_controller_set_active(_k.request->return_menu);
}

// The menus closed under the keyboard: its request ends unanswered.
void menus_closed() { _k.request = nullptr; }

void pressed(menu_item_t *item, const struct event *)
{
    // The key index init stored in the item.
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(item->user));
    key &k = _k.keys[index];
    switch (k.def->action) {
    // The caption's first character, so a capital while caps is on.
    case KEY_TYPE: type(caption(k)[0]); break;
    case KEY_SPACE: type(' '); break;
    // Left and right only move the cursor; the text and Done stay as they are.
    case KEY_LEFT:
        if (_k.cursor > 0)
            --_k.cursor;
        place_cursor();
        break;
    case KEY_RIGHT:
        if (static_cast<size_t>(_k.cursor) < _k.text.size())
            ++_k.cursor;
        place_cursor();
        break;
    // At the start of the text there is nothing before the cursor to delete.
    case KEY_DELETE:
        if (_k.cursor > 0) {
            _k.text.erase(static_cast<size_t>(_k.cursor - 1), 1);
            --_k.cursor;
            redraw_text();
        }
        break;
    case KEY_CLEAR:
        _k.text.clear();
        _k.cursor = 0;
        redraw_text();
        break;
    // Every caption changes, so every key is relabelled.
    case KEY_CAPS:
        _k.caps = !_k.caps;
        for (key &each : _k.keys)
            relabel(each);
        break;
    // The cancel callback runs before the return menu takes over.
    case KEY_CANCEL:
        if (_k.request && _k.request->cancel)
            _k.request->cancel();
        finish();
        break;
    case KEY_DONE:
        // A dimmed Done does nothing, even when it is pressed anyway.
        if (!text_acceptable())
            break;
        // done gets the text as it stands; the pointer is into _k.text.
        if (_k.request && _k.request->done)
            _k.request->done(_k.text.c_str());
        finish();
        break;
    }
}

// Forwards the hold's progress to the held key's button.
void hold_progress(void *, int percent)
{
    if (_k.hold_key >= 0)
        menubutton_widget_set_hold_progress(_k.keys[_k.hold_key].item->widget, percent);
}

// The hold has lasted long enough: the key shows its capital until it is cleared.
void hold_armed(void *)
{
    if (_k.hold_key < 0)
        return;
    _k.keys[_k.hold_key].shifted = 1;
    relabel(_k.keys[_k.hold_key]);
}

// The held key back to its normal look.
void hold_clear()
{
    // hold_key is reset before the key is redrawn, so a second call does nothing.
    if (_k.hold_key < 0)
        return;
    key &k = _k.keys[_k.hold_key];
    _k.hold_key = -1;
    menubutton_widget_set_hold_progress(k.item->widget, 0);
    k.shifted = 0;
    relabel(k);
}

// upper is non-null here because handle_event starts a hold only on keys with a capital. After
// typing it, the release that follows is stopped in the menu module's process_event and never
// reaches handle_event, so the key does not also act on it.
void hold_complete(void *)
{
    if (_k.hold_key < 0)
        return;
    key &k = _k.keys[_k.hold_key];
    type(k.def->upper[0]);
    hold_clear();
    menu_swallow_next_release();
}

void hold_dropped(void *) { hold_clear(); }

// Progress, armed, complete and dropped, in the order of menu_hold_ops_t.
const menu_hold_ops_t kHoldOps = {hold_progress, hold_armed, hold_complete, hold_dropped};

// The cursor is only ever enabled while the keyboard is shown.
int blink(void *)
{
    _k.cursor_on = !_k.cursor_on;
    widget_enable(_k.cursor_box, _k.cursor_on && _k.shown);
    return 0;
}

// The panel, the rows of keys and the text field for the panel's top and
// the field's position.
void layout()
{
    // Rows are centred on the screen; each key advances x by its width plus gap less 3, since
    // neighbours overlap by 3 pixels of border. Row 2 totals (232 + 10 - 3) + (232 - 3) = 468, so
    // on a screen 800 wide Cancel starts at 166 and Done at 405.
    const int sw = screen_w();
    widget_move(_k.panel, 0, _k.panel_top);
    for (int row = 0; row < 3; ++row) {
        int total = 0;
        for (const key &k : _k.keys)
            if (k.def->row == row)
                total += key_width(*k.def) + k.def->gap - 3;
        int x = (sw - total) / 2;
        for (const key &k : _k.keys) {
            if (k.def->row != row)
                continue;
            widget_move(k.item->widget, x, _k.panel_top + kRowY[row]);
            x += key_width(*k.def) + k.def->gap - 3;
        }
    }
    // The label, when there is one, ends 10 pixels left of the field, on the same line.
    widget_move(_k.field, _k.text_x, _k.text_y);
    if (_k.label) {
        int x = 0, y = 0, w = 0, h = 0;
        widget_get_location(_k.label, &x, &y, &w, &h);
        widget_move(_k.label, _k.text_x - w - 10, _k.text_y);
    }
    place_cursor();
}

// For a screen 480 high the panel's top is (480 - 230) / 2 = 125 and the field's top 145; the
// field is centred across.
void centre()
{
    _k.panel_top = (screen_h() - kPanelH) / 2;
    _k.text_y = _k.panel_top + 20;
    _k.text_x = (screen_w() - kFieldW) / 2;
}

// Built anew for each request; no label is made when there is no label text, no font or the text
// measures zero wide.
void make_label()
{
    if (_k.label)
        widget_delete(_k.label);
    _k.label = nullptr;
    const char *text = _k.request && _k.request->label ? _k.request->label : "";
    font_t *font = _k.skin ? _k.skin->text_font : nullptr;
    int w = 0, h = 0;
    if (font && *text)
        font_get_dimensions(font, text, &w, &h);
    if (w <= 0)
        return;
    _k.label = label_widget_create(w, kKeyH);
    if (!_k.label)
        return;
    label_widget_set_bg_color(_k.label, 0);
    label_widget_set_label(_k.label, font, WIDGET_H_ALIGN_LEFT, widget_insets_zero, kWhite, "%s", text);
    // Visible only if the keyboard already is.
    widget_enable(_k.label, _k.shown);
}

// Holds a null for a missing label; callers skip nulls.
std::vector<widget_t *> all_widgets()
{
    std::vector<widget_t *> out = {_k.panel, _k.label, _k.field, _k.cursor_box};
    for (const key &k : _k.keys)
        out.push_back(k.item->widget);
    return out;
}

// Also called from init after a partial build, so each step checks what exists; keys are only in
// the vector once their item was created.
void deinit()
{
    menu_remove_close_listener(menus_closed);
    _k.hold.stop();
    _k.hold_key = -1;
    if (_k.blink)
        tasks_stop(_k.blink);
    _k.blink = nullptr;
    for (key &k : _k.keys) {
        menu_item_free(k.item);
        if (k.image)
            image_delete(k.image);
    }
    _k.keys.clear();
    _k.items.clear();
    for (widget_t *w : {_k.panel, _k.label, _k.field, _k.cursor_box})
        if (w)
            widget_delete(w);
    _k.panel = _k.label = _k.field = _k.cursor_box = nullptr;
    _k.focused = -1;
    _k.shown = 0;
}

// Run by menu_register_controller; a -1 here leaves the controller unregistered.
int init()
{
    _k.opacity = 255;
    _k.panel = box_widget_create(screen_w(), kPanelH);
    _k.field = label_widget_create(kFieldW, kKeyH);
    _k.cursor_box = box_widget_create(2, 24);
    if (!_k.panel || !_k.field || !_k.cursor_box) {
        deinit();
        return -1;
    }
    menu_style_box_translucent(_k.panel);
    label_widget_set_bg_color(_k.field, kFieldBg);
    box_widget_set_bg_color(_k.cursor_box, kWhite);
    for (int i = 0; i < kKeyCount; ++i) {
        const key_def &d = kKeys[i];
        key k;
        k.def = &d;
        k.item = menu_item_menubutton_create(key_width(d), kKeyH);
        if (!k.item) {
            deinit();
            return -1;
        }
        // The key's index, read back in pressed.
        k.item->user = reinterpret_cast<void *>(static_cast<intptr_t>(i));
        k.item->shown = 1;
        menu_item_menubutton_set_ops(k.item, pressed);
        menu_style_menubutton(k.item->widget);
        widget_set_opaque(k.item->widget, 1);
        // An image key still gets an item and a place in navigation.
        if (d.image) {
            // A key whose image is missing still works; it shows nothing.
            k.image = image_load(d.image);
            menubutton_widget_set_image(k.item->widget, 0, k.image);
        }
        _k.keys.push_back(k);
        _k.items.push_back(k.item);
        relabel(_k.keys.back());
    }
    // Laid out centred once, before any request gives a position.
    centre();
    layout();
    redraw_text();
    // So the request is dropped when the menus close under the keyboard.
    menu_add_close_listener(menus_closed);
    return 0;
}

// A second show does nothing; each widget is raised so the keyboard covers the screen it opens
// over, and the last focused key gets focus again.
void show()
{
    if (_k.shown)
        return;
    _k.shown = 1;
    for (widget_t *w : all_widgets()) {
        if (!w)
            continue;
        widget_enable(w, 1);
        widget_place_on_top(w);
    }
    redraw_text();
    if (_k.focused < 0)
        focus_key(0);
    else
        focus_key(_k.focused);
    _k.cursor_on = 1;
    if (!_k.blink)
        _k.blink = tasks_add(blink, nullptr, kBlinkMs, 1);
}

// Stops any hold and its look and the blink; text, cursor and focus stay for the next show.
void hide()
{
    _k.hold.stop();
    hold_clear();
    if (_k.blink)
        tasks_stop(_k.blink);
    _k.blink = nullptr;
    for (widget_t *w : all_widgets())
        if (w)
            widget_enable(w, 0);
    _k.shown = 0;
}

// Run by menu_controller_open before show: an empty text and focus on the first key.
void set_defaults()
{
    _k.text.clear();
    _k.cursor = 0;
    redraw_text();
    focus_key(0);
}

// With a may_close that returns 0, the menu's idle task never closes the menu while the keyboard
// is active.
int may_close() { return 0; }

// Scrolling moves focus by one or two shown keys, per menu_scroll_accelerate, so a dimmed Done is
// passed over.
int handle_event(const struct event *e)
{
    if (_k.focused < 0)
        return 0;
    key &k = _k.keys[_k.focused];
    switch (e->type) {
    case EVENT_SCROLL_LEFT:
    case EVENT_SCROLL_RIGHT: {
        const int step = e->type == EVENT_SCROLL_LEFT ? -1 : 1;
        const int steps = menu_scroll_accelerate(e->msec, 1, 2);
        for (int i = 0; i < steps; ++i) {
            const int next =
                menu_item_find_shown(_k.items.data(), static_cast<int>(_k.items.size()), _k.focused, step, true);
            if (next < 0)
                break;
            focus_key(next);
        }
        return 1;
    }
    case EVENT_PUSH:
        // A key with a capital starts a hold unless caps already gives capitals; the push still
        // goes to the item.
        if (k.def->upper && !_k.caps) {
            hold_clear();
            _k.hold_key = _k.focused;
            _k.hold.start(&kHoldOps, nullptr);
            menu_item_handle_event(k.item, e);
            return 1;
        }
        return menu_item_handle_event(k.item, e);
    case EVENT_RELEASE:
        // When the hold swallows the release the key does nothing more; either way the key gets
        // its normal look back.
        if (_k.hold.running()) {
            const bool swallowed = _k.hold.release();
            hold_clear();
            if (swallowed)
                return 1;
        }
        return menu_item_handle_event(k.item, e);
    default: return menu_item_handle_event(k.item, e);
    }
}

void set_alpha(int) {}

// The uid is what keyboard_menu_register checks for after registering.
menu_controller_t controller = {"keyboard_menu", "Keyboard", init,      deinit,       show,    hide,    set_defaults,
                                nullptr,         nullptr,    may_close, handle_event, nullptr, nullptr, set_alpha};

} // namespace

// 0 only when the controller can be found afterwards, which fails when its uid is taken or init
// failed.
int keyboard_menu_register(const keyboard_menu_skin *skin)
{
    _k.skin = skin;
    _k.text.clear();
    _k.cursor = 0;
    menu_register_controller(&controller);
    return menu_find_controller(controller.uid) == &controller ? 0 : -1;
}

// The menu module hides the keyboard if active and calls deinit.
void keyboard_menu_unregister(void)
{
    menu_unregister_controller(&controller);
    _k.request = nullptr;
}

// A position callback gives the field's top-left and the panel starts 20 pixels above it, as
// centre does; otherwise it is centred. Text already held stays, with the cursor at its end; the
// keyboard is not shown here.
void keyboard_menu_open(const keyboard_menu_request *request)
{
    _k.request = request;
    if (request && request->position) {
        int x = 0, y = 0;
        request->position(&x, &y);
        _k.text_x = x;
        _k.text_y = y;
        _k.panel_top = y - 20;
    } else {
        centre();
    }
    make_label();
    _k.cursor = static_cast<int>(_k.text.size());
    if (_k.panel)
        layout();
    redraw_text();
}
