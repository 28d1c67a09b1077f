// The active-features menu ("activefunc", "Active Filters"): everything
// that now changes the picture or the display, the loaded screen and output
// looks and every function switched on except those of the basic set-up,
// each selected at first. "Clear" switches every selected entry off in one
// go, so the user gets back to a clean picture and keeps what he
// deselected first. The menu itself can be bound to a smart key.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "brenmar/gui/widgets.h"

typedef struct activefunc_skin {
    font_t *label_font;     // 20 pt
    font_t *hold_text_font; // 18 pt
    font_t *font22;
    font_t *hold_count_font; // 24 pt
    image_t *hold_exit, *back_clear, *back_held, *exit, *link;
    image_t *entry_off, *entry_on;
} activefunc_skin_t;

// `exclusions`: NULL-terminated names of functions never listed; kept by
// pointer like the skin. 0 or -1.
int activefunc_register(const char *const *exclusions, const activefunc_skin_t *skin);
void activefunc_unregister(void);

// For tests: the entries listed now, with their selection.
struct activefunc_entry_view {
    std::string label;
    bool selected;
};
std::vector<activefunc_entry_view> activefunc_entries(void);
