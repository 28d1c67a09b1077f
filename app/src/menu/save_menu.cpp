/*
 * Runs a save dialog as the "save_menu" menu controller. Its main page has name, location and,
 * when more than one format is offered, format rows, plus Cancel and Save; a separate format page
 * of choices replaces it while a format is picked. All state lives in the single _d.
 * save_menu_open loads the request's defaults and marks the pages for rebuild, and show builds
 * them when needed. Pressing a row opens the keyboard or node browser menu, whose callbacks write
 * the name or location back and refresh the rows. Save and Cancel answer the request and then
 * activate its return menu.
 */
#include "app/menu/save_menu.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/menu/keyboard_menu.h"
#include "app/menu/menu.h"
#include "app/menu/menu_name.h"
#include "app/menu/menu_style.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/ui/widgets/widget_box.h"
#include "app/ui/widgets/widget_button.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_label.h"

namespace
{

// Sizes the name, location and label buffers and caps the length of the saved path.
constexpr size_t kPathMax = 4095;
constexpr int kPanelW = 514, kValueW = 376, kRowH = 36, kButtonW = 232;
constexpr uint32_t kWhite = 0xffffffff, kValueBg = 0x7f000000;

enum row_kind {
    ROW_NAME,
    ROW_LOCATION,
    ROW_FORMAT,
    ROW_CANCEL,
    ROW_SAVE,
    ROW_FORMAT_BACK,
    ROW_FORMAT_OPTION,
};

// One row of a page: a two-state button and what it does.
struct dialog_row {
    widget_t *widget = nullptr;
    row_kind kind = ROW_NAME;
    int x = 0, y = 0;
    // Only the Save row changes this, from save_possible. check_focus and scrolling skip rows set
    // to 0.
    int selectable = 1;
    int format = -1; // format-page rows: the row of the format table
};

struct page {
    widget_t *panel = nullptr;
    std::vector<widget_t *> decorations; // heading and captions
    std::vector<dialog_row> rows;
    // -1 means no row has the focus; the value survives a rebuild while it stays in range.
    int focused = -1;
};

struct dialog {
    const save_menu_skin *skin = nullptr;
    const save_menu_request *request = nullptr;
    std::string name, location;
    int format = 0;
    // Set by save_menu_open when more than one format exists; it decides whether the format row
    // and the format page are built.
    int offer_format = 0;
    page main, formats;
    int on_format_page = 0;
    // Set by open, set_defaults and deinit; show and open rebuild both pages only while it is set.
    int rebuild_pending = 1;
    int shown = 0;
    int keyboard_open = 0, browser_open = 0;
    int x0 = 0, y0 = 0; // the main panel's corner
};

dialog _d;

// A request with a null format table counts as offering no formats, whatever its count says.
int format_count() { return _d.request && _d.request->formats ? _d.request->format_count : 0; }

const save_format_t *chosen_format()
{
    // An index out of range gives nullptr, which leaves the extension empty and the format row's
    // label as it was.
    return _d.format >= 0 && _d.format < format_count() ? &_d.request->formats[_d.format] : nullptr;
}

std::string extension()
{
    const save_format_t *f = chosen_format();
    return f && f->extension ? f->extension : "";
}

font_t *text_font() { return _d.skin ? _d.skin->text_font : nullptr; }

bool location_acceptable(const std::string &location)
{
    // The configuration (and a profile from a card) can hand in anything.
    if (!menu_path_plain(location))
        return false;
    // With no check hook, any plain path is accepted; a hook that returns 0 rejects the path.
    return !_d.request || !_d.request->location_check || _d.request->location_check(location.c_str()) != 0;
}

// Save needs a chosen location and a name that menu_name_valid accepts; the extension plays no
// part here.
bool save_possible() { return !_d.location.empty() && menu_name_valid(_d.name.c_str()); }

// ---- pages ----

page &current_page() { return _d.on_format_page ? _d.formats : _d.main; }

void delete_page(page &p)
{
    if (p.panel)
        widget_delete(p.panel);
    for (widget_t *w : p.decorations)
        widget_delete(w);
    for (dialog_row &r : p.rows)
        widget_delete(r.widget);
    // Resets the page, including focused to -1; rebuild saves the focus indices before calling
    // this.
    p = page{};
}

void show_page(page &p, int on)
{
    // A dialog of one format builds no format page: nothing to show or hide.
    if (!p.panel)
        return;
    for (widget_t *w : p.decorations)
        widget_enable(w, on);
    widget_enable(p.panel, on);
    for (dialog_row &r : p.rows)
        widget_enable(r.widget, on);
    if (!on)
        return;
    // Raising the panel first, then its decorations, then its rows keeps the rows drawn above the
    // panel.
    widget_place_on_top(p.panel);
    for (widget_t *w : p.decorations)
        widget_place_on_top(w);
    for (dialog_row &r : p.rows)
        widget_place_on_top(r.widget);
}

void focus_row(page &p, int index)
{
    // The old row loses its focus only while it is in range and differs from the new one.
    if (p.focused >= 0 && p.focused < static_cast<int>(p.rows.size()) && p.focused != index)
        widget_focus(p.rows[p.focused].widget, 0);
    p.focused = index;
    if (index >= 0)
        widget_focus(p.rows[index].widget, 1);
}

// The focus on a selectable row: the first one when nothing is focused, the
// nearest one before a row that can no longer be chosen.
void check_focus(page &p)
{
    if (p.rows.empty())
        return;
    int i = p.focused;
    if (i < 0 || i >= static_cast<int>(p.rows.size()))
        i = 0;
    // If Save had the focus and becomes unselectable, this steps back to Cancel. The upward scan
    // only matters when no earlier row is selectable.
    while (i > 0 && !p.rows[i].selectable)
        --i;
    while (i < static_cast<int>(p.rows.size()) && !p.rows[i].selectable)
        ++i;
    // A page with no selectable row ends up with no focus.
    focus_row(p, i < static_cast<int>(p.rows.size()) ? i : -1);
}

void set_text(widget_t *w, widget_h_align align, int left, int right, const std::string &text)
{
    button_widget_set_label(w, 0, text_font(), align, widget_insets{left, right, 0, 0}, kWhite, "%s", text.c_str());
}

std::string location_text()
{
    if (_d.location.empty())
        return "";
    if (!_d.request || !_d.request->location_label)
        return _d.location;
    char buffer[kPathMax + 1] = "";
    _d.request->location_label(_d.location.c_str(), buffer, sizeof(buffer));
    // The label hook writes into the buffer, so the last byte is forced to end the string whatever
    // the hook does.
    buffer[sizeof(buffer) - 1] = '\0';
    return buffer;
}

void refresh_rows()
{
    for (dialog_row &r : _d.main.rows) {
        switch (r.kind) {
        case ROW_NAME: set_text(r.widget, WIDGET_H_ALIGN_LEFT, 10, 10, _d.name); break;
        case ROW_LOCATION: set_text(r.widget, WIDGET_H_ALIGN_LEFT, 10, 10, location_text()); break;
        case ROW_FORMAT:
            if (const save_format_t *f = chosen_format())
                button_widget_set_label(r.widget, 0, text_font(), WIDGET_H_ALIGN_LEFT, widget_insets{10, 10, 0, 0},
                                        kWhite, "%s (.%s)", f->label ? f->label : "", f->extension ? f->extension : "");
            break;
        case ROW_SAVE:
            // Save is drawn at half alpha while it cannot be used, and the check_focus below moves
            // the focus off it.
            r.selectable = save_possible() ? 1 : 0;
            widget_set_alpha(r.widget, r.selectable ? 255 : 127);
            break;
        default: break;
        }
    }
    // Each format option shows the chosen image on the current format and the unchosen image on
    // the others.
    for (dialog_row &r : _d.formats.rows)
        if (r.kind == ROW_FORMAT_OPTION)
            button_widget_set_image(
                r.widget, 0,
                _d.skin ? (r.format == _d.format ? _d.skin->format_chosen : _d.skin->format_unchosen) : nullptr);
    // Only the main page needs this, since its Save row is the only one whose selectable value
    // changes.
    check_focus(_d.main);
}

dialog_row *add_row(page &p, row_kind kind, int w, int x, int y)
{
    widget_t *widget = button_widget_create(w, kRowH);
    if (!widget)
        return nullptr;
    menu_style_button(widget);
    widget_move(widget, x, y);
    dialog_row r;
    r.widget = widget;
    r.kind = kind;
    r.x = x;
    r.y = y;
    p.rows.push_back(r);
    // The pointer stays valid only until the next push_back on the same page, so callers use it at
    // once.
    return &p.rows.back();
}

// The name, location and format show their values on a dark field that
// gets a border only with the focus.
void value_look(dialog_row *r)
{
    if (!r)
        return;
    button_widget_set_bg_color(r->widget, 0, kValueBg);
    button_widget_set_border_width(r->widget, 0, 0);
    button_widget_set_border_width(r->widget, 1, 3);
}

widget_t *text_label(int x, int y, int w, int h, font_t *font, widget_h_align align, const std::string &text)
{
    widget_t *l = label_widget_create(w, h);
    if (!l)
        return nullptr;
    label_widget_set_bg_color(l, 0);
    label_widget_set_label(l, font, align, widget_insets_zero, kWhite, "%s", text.c_str());
    widget_move(l, x, y);
    return l;
}

// As wide as its text, so a wide font shows the caption whole rather
// than cut short.
widget_t *caption(int x, int y, const char *text)
{
    int w = 0, h = 0;
    if (text_font())
        font_get_dimensions(text_font(), text, &w, &h);
    // Without a font the width falls back to 1 and the caption keeps the row height.
    return text_label(x, y, w > 0 ? w : 1, kRowH, text_font(), WIDGET_H_ALIGN_LEFT, text);
}

void build_main()
{
    int sw = 0, sh = 0;
    widgets_get_screen_size(&sw, &sh);
    const int F = _d.offer_format;
    // The panel is centred horizontally.
    _d.x0 = (sw - kPanelW) / 2;
    // The +56 centres the shorter 250-high panel: with sh = 480, y0 is (480-306)/2 = 87 with the
    // format row and (480+56-306)/2 = 115 = (480-250)/2 without it.
    _d.y0 = (sh + (F ? 0 : 56) - 306) / 2;
    const int x0 = _d.x0, y0 = _d.y0;
    page &p = _d.main;
    p.panel = box_widget_create(kPanelW, F ? 306 : 250);
    menu_style_box_translucent(p.panel);
    widget_move(p.panel, x0, y0);

    font_t *heading = _d.skin ? _d.skin->heading_font : nullptr;
    const char *title = _d.request && _d.request->title ? _d.request->title : "Save";
    int tw = 0, th = 0;
    if (heading)
        font_get_dimensions(heading, title, &tw, &th);
    // The heading spans the panel width less 20 pixels on each side (514 - 40 = 474).
    p.decorations.push_back(text_label(x0 + 20, y0 + 10, 474, th > 0 ? th : 1, heading, WIDGET_H_ALIGN_CENTER, title));
    p.decorations.push_back(caption(x0 + 25, y0 + 64, "Name:"));
    p.decorations.push_back(caption(x0 + 25, y0 + 120, "Location:"));
    if (F)
        p.decorations.push_back(caption(x0 + 25, y0 + 182, "Format:"));

    value_look(add_row(p, ROW_NAME, kValueW, x0 + 118, y0 + 64));
    value_look(add_row(p, ROW_LOCATION, kValueW, x0 + 118, y0 + 120));
    if (F)
        value_look(add_row(p, ROW_FORMAT, 374, x0 + 120, y0 + 176));
    // The buttons sit below the last value row: y0+250 with the format row, y0+194 without it.
    const int buttons_y = y0 + (F ? 250 : 194);
    if (dialog_row *r = add_row(p, ROW_CANCEL, kButtonW, x0 + 20, buttons_y))
        set_text(r->widget, WIDGET_H_ALIGN_CENTER, 0, 0, "Cancel");
    if (dialog_row *r = add_row(p, ROW_SAVE, kButtonW, x0 + 262, buttons_y))
        set_text(r->widget, WIDGET_H_ALIGN_CENTER, 0, 0,
                 _d.request && _d.request->button_label ? _d.request->button_label : "Save");
}

void build_formats()
{
    int sw = 0, sh = 0;
    widgets_get_screen_size(&sw, &sh);
    page &p = _d.formats;
    // A 252-wide panel is centred horizontally and runs from y = 40 to 40 pixels above the
    // screen's bottom.
    const int x = (sw - 252) / 2;
    p.panel = box_widget_create(252, sh - 80);
    menu_style_box_translucent(p.panel);
    widget_move(p.panel, x, 40);
    if (dialog_row *r = add_row(p, ROW_FORMAT_BACK, 50, x + 10, 50))
        button_widget_set_image(r->widget, 0, _d.skin ? _d.skin->back : nullptr);
    for (int i = 0; i < format_count(); ++i) {
        // The back button is at y = 50, and option i is 46 pixels lower per step, so option 0 is
        // at 96 and option 1 at 142.
        dialog_row *r = add_row(p, ROW_FORMAT_OPTION, kButtonW, x + 10, 50 + 46 * (i + 1));
        if (!r)
            continue;
        r->format = i;
        const char *label = _d.request->formats[i].label;
        set_text(r->widget, WIDGET_H_ALIGN_LEFT, 10, 30, label ? label : "");
    }
}

void rebuild()
{
    _d.rebuild_pending = 0;
    // delete_page clears the focus, so the indices are kept here and restored below when the new
    // page still has that many rows.
    const int main_focus = _d.main.focused, format_focus = _d.formats.focused;
    delete_page(_d.main);
    delete_page(_d.formats);
    build_main();
    if (_d.offer_format)
        build_formats();
    _d.main.focused = main_focus < static_cast<int>(_d.main.rows.size()) ? main_focus : -1;
    _d.formats.focused = format_focus < static_cast<int>(_d.formats.rows.size()) ? format_focus : -1;
    refresh_rows();
    // The main page's focus is settled inside refresh_rows; the format page is checked here.
    check_focus(_d.formats);
}

// ---- leaving ----

void finish()
{
    // Without a return menu, the active menu is left unchanged.
    if (_d.request && _d.request->return_menu)
        menu_controller_set_active(_d.request->return_menu);
}

// The menus closed under the dialog (or under its keyboard or browser):
// the request ends unanswered, and a storage change afterwards finds none.
void menus_closed()
{
    // With the request cleared, a later save_menu_refresh returns at once and the browser and
    // keyboard hooks fall back to their defaults.
    _d.request = nullptr;
    _d.keyboard_open = _d.browser_open = 0;
}

void save()
{
    if (!save_possible())
        return;
    const std::string ext = extension();
    std::string file = _d.name;
    const std::string suffix = "." + ext;
    const bool has_suffix =
        file.size() >= suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
    // "photo.png" with the png format stays as it is, while "photo" becomes "photo.png"; with no
    // extension the name is used unchanged.
    if (!ext.empty() && !has_suffix)
        file += suffix;
    const std::string path = _d.location + "/" + file;
    // A path that is too long is only logged: nothing is saved and the dialog stays open.
    if (path.size() > kPathMax) {
        LOGMSG(LOG_err, "save-menu: path too long\n");
        return;
    }
    if (_d.request && _d.request->save)
        _d.request->save(path.c_str(), chosen_format());
    finish();
}

// ---- the keyboard and the browser ----

void name_position(int *x, int *y)
{
    *x = _d.x0 + 118;
    *y = _d.y0 + 64;
}
int name_valid(const char *text) { return menu_name_valid(text); }
void name_cancelled() { _d.keyboard_open = 0; }
void name_done(const char *text)
{
    // The trimmed text is stored, and refreshing the rows recomputes whether Save can be chosen.
    _d.name = menu_name_trim(text);
    refresh_rows();
    _d.keyboard_open = 0;
}
const keyboard_menu_request kNameRequest = {name_position, name_valid, name_cancelled, name_done, "Name:", "save_menu"};

nodebrowser_provider_t *browser_provider(int index)
{
    return _d.request && _d.request->get_provider ? _d.request->get_provider(index) : nullptr;
}
int browser_max_depth(int index)
{
    return _d.request && _d.request->provider_max_depth ? _d.request->provider_max_depth(index) : -1;
}
int browser_count() { return _d.request && _d.request->provider_count ? _d.request->provider_count() : 0; }

// "sdcard/Day" opens at "sdcard" with "Day" marked; a bare provider
// name opens at its root.
void browser_container(char *buffer, int size)
{
    const size_t slash = _d.location.rfind('/');
    const std::string text = slash == std::string::npos ? _d.location : _d.location.substr(0, slash);
    // snprintf cuts the text to fit the caller's buffer and always ends it.
    snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}
void browser_node(char *buffer, int size)
{
    const size_t slash = _d.location.rfind('/');
    // A location without a slash marks no node, so the browser opens at that provider's root.
    snprintf(buffer, static_cast<size_t>(size), "%s",
             slash == std::string::npos ? "" : _d.location.substr(slash + 1).c_str());
}
void browser_cancelled() { _d.browser_open = 0; }
void browser_selected(const char *path)
{
    _d.location = path ? path : "";
    refresh_rows();
    _d.browser_open = 0;
}
const nodebrowse_menu_request kBrowserRequest = {"Location",        "Folder",          1,
                                                 browser_provider,  browser_max_depth, browser_count,
                                                 browser_container, browser_node,      browser_cancelled,
                                                 browser_selected,  "save_menu"};

// ---- input ----

void show_format_page(int on)
{
    // The previous page is kept so the title is reset only when leaving the format page.
    const int was = _d.on_format_page;
    // While the dialog is hidden both pages stay hidden, but the flag is still recorded so show
    // returns to the same page.
    show_page(_d.main, !on && _d.shown);
    show_page(_d.formats, on && _d.shown);
    _d.on_format_page = on;
    if (on && _d.shown)
        menu_set_title("Format");
    else if (was && !on)
        menu_set_title(nullptr);
}

void row_released(dialog_row &r)
{
    switch (r.kind) {
    case ROW_NAME:
        menu_controller_set_defaults("keyboard_menu");
        keyboard_menu_open(&kNameRequest);
        menu_controller_set_active("keyboard_menu");
        _d.keyboard_open = 1;
        break;
    case ROW_LOCATION:
        nodebrowse_menu_open(&kBrowserRequest);
        menu_controller_set_active("nodebrowse_menu");
        _d.browser_open = 1;
        break;
    case ROW_FORMAT:
        show_format_page(1);
        // Row 0 of the format page is the back button.
        focus_row(_d.formats, 0);
        break;
    case ROW_FORMAT_OPTION:
        _d.format = r.format;
        refresh_rows();
        break;
    case ROW_FORMAT_BACK:
        show_format_page(0);
        check_focus(_d.main);
        break;
    case ROW_CANCEL:
        if (_d.request && _d.request->cancel)
            _d.request->cancel();
        finish();
        break;
    case ROW_SAVE: save(); break;
    }
}

int handle_event(const struct event *e)
{
    page &p = current_page();
    // With no focused row the event is left unhandled (returns 0) for the menu system.
    if (p.focused < 0 || p.focused >= static_cast<int>(p.rows.size()))
        return 0;
    if (e->type == EVENT_SCROLL_LEFT || e->type == EVENT_SCROLL_RIGHT) {
        const int step = e->type == EVENT_SCROLL_LEFT ? -1 : 1;
        // Scrolling moves to the nearest selectable row in that direction; at either end the focus
        // stays put, and the event is still consumed.
        for (int i = p.focused + step; i >= 0 && i < static_cast<int>(p.rows.size()); i += step)
            if (p.rows[i].selectable) {
                focus_row(p, i);
                break;
            }
        return 1;
    }
    // Every other event type is consumed without any action.
    if (e->type == EVENT_RELEASE)
        row_released(p.rows[p.focused]);
    return 1;
}

// ---- controller ----

int init()
{
    _d.rebuild_pending = 1;
    menu_add_close_listener(menus_closed);
    return 0;
}

void deinit()
{
    menu_remove_close_listener(menus_closed);
    // The title is reset only if the format page had set it.
    if (_d.on_format_page && _d.shown)
        menu_set_title(nullptr);
    delete_page(_d.main);
    delete_page(_d.formats);
    _d.shown = 0;
    _d.rebuild_pending = 1;
}

void show()
{
    if (_d.shown)
        return;
    _d.shown = 1;
    // The pages are built on the first show after a change of request, defaults or registration.
    if (_d.rebuild_pending)
        rebuild();
    show_format_page(_d.on_format_page);
    check_focus(current_page());
}

void hide()
{
    _d.shown = 0;
    if (_d.on_format_page)
        menu_set_title(nullptr);
    show_page(_d.main, 0);
    show_page(_d.formats, 0);
}

void set_defaults()
{
    // Dropping the focus makes the next check_focus start again from the first selectable row.
    if (_d.main.focused >= 0)
        focus_row(_d.main, -1);
    if (_d.formats.focused >= 0)
        focus_row(_d.formats, -1);
    // Format, name and location go back to empty or first values; the next save_menu_open fills
    // them from its request.
    _d.format = 0;
    if (_d.on_format_page && _d.shown)
        menu_set_title(nullptr);
    _d.on_format_page = 0;
    _d.name.clear();
    _d.location.clear();
    _d.rebuild_pending = 1;
}

int may_close() { return 0; }

menu_controller_t controller = {"save_menu", "Save",  init,      deinit,       show,    hide,    set_defaults,
                                nullptr,     nullptr, may_close, handle_event, nullptr, nullptr, nullptr};

} // namespace

int save_menu_register(const save_menu_skin *skin)
{
    _d.skin = skin;
    menu_register_controller(&controller);
    // Success is judged by finding this controller again by its uid, so a different controller
    // already registered under "save_menu" gives -1.
    return menu_find_controller(controller.uid) == &controller ? 0 : -1;
}

void save_menu_unregister(void)
{
    menu_unregister_controller(&controller);
    _d.request = nullptr;
}

void save_menu_open(const save_menu_request *request)
{
    _d.request = request;
    _d.format = 0;
    if (request && request->format_index) {
        const int i = request->format_index();
        // 0 is already the default; an index out of range also falls back to the first format.
        if (i > 0 && i < format_count())
            _d.format = i;
    }
    char buffer[kPathMax + 1] = "";
    if (request && request->default_name)
        request->default_name(buffer, sizeof(buffer));
    buffer[sizeof(buffer) - 1] = '\0';
    _d.name = buffer;
    std::string suffix = ".";
    suffix += extension();
    // A default name "clip.mp4" with the mp4 format is shown as "clip". A name that is exactly
    // ".mp4" is not longer than the suffix, so it is kept whole.
    if (suffix.size() > 1 && _d.name.size() > suffix.size() &&
        _d.name.compare(_d.name.size() - suffix.size(), suffix.size(), suffix) == 0)
        _d.name.erase(_d.name.size() - suffix.size());
    // A name that would leave the chosen folder, or hide the file, is not
    // offered; the user types one.
    if (!menu_name_valid(_d.name.c_str()))
        _d.name.clear();
    buffer[0] = '\0';
    if (request && request->default_location)
        request->default_location(buffer, sizeof(buffer));
    buffer[sizeof(buffer) - 1] = '\0';
    _d.location = buffer;
    if (!location_acceptable(_d.location))
        _d.location.clear();
    _d.offer_format = format_count() > 1 ? 1 : 0;
    _d.rebuild_pending = 1;
    // A dialog already on screen is rebuilt at once for the new request; otherwise the next show
    // builds it.
    if (_d.shown) {
        rebuild();
        show_format_page(_d.on_format_page);
    }
}

void save_menu_refresh(void)
{
    if (!_d.request)
        return;
    // With no browser provider left, no location can be chosen, so the dialog ends as if
    // cancelled.
    if (browser_count() < 1) {
        _d.browser_open = 0;
        // The caller learns that the dialog ended without a save.
        if (_d.request->cancel)
            _d.request->cancel();
        finish();
        return;
    }
    // An open browser is refreshed so it reflects the current providers.
    if (_d.browser_open)
        nodebrowse_menu_refresh();
    // A location that is no longer acceptable, for example one the check hook now rejects, is
    // dropped, which also disables Save.
    if (!_d.location.empty() && !location_acceptable(_d.location))
        _d.location.clear();
    refresh_rows();
}
