// The main menu ("main_menu"): the whole feature set as a row of section
// buttons across the middle of the screen, sub-rows for groups, and for the
// focused section a column of options above the row (column 0) and below
// it (column 1, paged by five when it holds more than six). Sections come
// from the static main-menu tree; source providers make their options at
// run time. Pressing an option switches a function, opens another screen
// or a look folder; holding it binds it to a smart key. While shown, the
// smart-key menu stands beside it in its display mode.
//
// Main thread only.
#pragma once

#include <string>

#include "app/bindings/smart_link.h"
#include "app/menus/menu_tree.h"
#include "brenmar/gui/widgets.h"

typedef struct main_menu_source main_menu_source_t;
typedef struct main_menu_option main_menu_option_t;

// What an option does and shows; filled by its provider. NULL optional
// slots: the option does not have that.
typedef struct main_menu_option_ops {
    int (*has_state)(const main_menu_option_t *option);
    int (*state)(const main_menu_option_t *option); // 0 off, 1 on, 2 on but suppressed
    int (*enabled)(const main_menu_option_t *option);
    int (*can_be_off)(const main_menu_option_t *option);
    int (*numeral)(const main_menu_option_t *option); // optional: an integer shown beside it
    int (*assignable)(const main_menu_option_t *option);
    int (*get_link)(const main_menu_option_t *option, smart_link_t *link); // 0 or -1
    image_t *(*background_image)(const main_menu_option_t *option);
    int (*label_inset)(const main_menu_option_t *option, int inset); // optional
    void (*press)(main_menu_option_t *option);
    void (*long_press)(main_menu_option_t *option);
} main_menu_option_ops_t;

// One option. Owned by its source's provider.
struct main_menu_option {
    int kind;       // the provider's row kind (tree_row_kind; 0 for looks)
    std::string id; // component name, controller uid or look path
    std::string label;
    std::string detail; // shown as the hint when the source asks for it
    bool has_detail = false;
    const main_menu_option_ops_t *ops = nullptr;
    main_menu_source_t *source = nullptr;
    const void *row = nullptr; // the provider's row
    void *priv = nullptr;      // the provider's
};

// A section, made by a provider's create and freed by its destroy.
struct main_menu_source {
    const char *provider_uid = nullptr;
    std::string title;
    std::string uid;
    const char *const *tips = nullptr; // NULL-terminated help-tip names
    int show_hint = 0;                 // the focused option's detail becomes the hint
    int (*column_count)(const main_menu_source_t *source) = nullptr;
    int (*option_count)(const main_menu_source_t *source, int column) = nullptr;
    main_menu_option_t *(*option_at)(const main_menu_source_t *source, int column, int index) = nullptr;
    image_t *(*label_image)(const main_menu_source_t *source, int which) = nullptr; // 0 top, 1 bottom
    int (*enabled)(const main_menu_source_t *source) = nullptr;                     // NULL: always
    void *priv = nullptr;
};

typedef struct main_menu_provider {
    const char *uid;
    main_menu_source_t *(*create)(const void *data); // NULL: no section
    void (*destroy)(main_menu_source_t *source);
} main_menu_provider_t;

// The main menu's fonts and images.
typedef struct main_menu_skin {
    font_t *label_font;      // 20 pt
    font_t *hold_count_font; // 24 pt
    font_t *hold_text_font;  // 18 pt
    image_t *upper_label_top, *upper_label_bottom;
    image_t *lower_label_top, *lower_label_bottom;
    image_t *hold_skassign, *hold_exit;
    image_t *top_back, *group_back, *group_back_held;
    image_t *column_back, *column_back_held;
    image_t *sk_single, *sk_multi;
    image_t *suppressed;
    image_t *pager_bg, *pager_forward, *pager_back;
} main_menu_skin_t;

// Registers the controller with the skin (kept by pointer): 0 or -1.
int main_menu_register(const main_menu_skin_t *skin);
// Unregisters the controller and drops the providers.
void main_menu_unregister(void);

// Providers stay registered (by pointer) until main_menu_unregister; a
// uid already taken gives -1.
int main_menu_add_source_provider(const main_menu_provider_t *provider);
// Installs the tree (kept by pointer) and builds from it at once.
void main_menu_set_tree(const main_menu_entry_t *entries, int count);
// Rebuilds now while shown, else at the next show.
void main_menu_request_rebuild(void);

// For providers.
void main_menu_option_changed(main_menu_source_t *source, main_menu_option_t *option);
void main_menu_source_changed(main_menu_source_t *source);
void main_menu_source_rebuild(main_menu_source_t *source);

// Focuses the option with that row kind and id in every source of that
// uid (the first that has one).
void main_menu_focus_option(const char *source_uid, int kind, const char *id);

// The pager of the focused source: count (0 without options), current
// page (from 1), and turning to a page; a page outside 1..count is
// refused.
int main_menu_page_count(void);
int main_menu_current_page(void);
void main_menu_set_page(int page);

// For tests: the focused item's id (an option's id, a section's title, a
// group's or menu point's uid, "back", "pager"; "" without focus) and its
// widget.
std::string main_menu_focus_text(void);
widget_t *main_menu_focus_widget(void);
