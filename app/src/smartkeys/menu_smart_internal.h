// What the smart-key menu's source files share: the screen's state and the
// steps of its view (menu_smart_view.cpp), its input (menu_smart_input.cpp)
// and its lifecycle (menu_smart.cpp). The keys' links are the model's
// (app/bindings/smart_keys.h). Not part of the menu's interface.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/bindings/smart_keys.h"
#include "app/smartkeys/menu_smart.h"

namespace menu_smart_internal
{

constexpr int kScreenW = 1280;
constexpr int kScreenH = 800;
constexpr int kPagesW = 281;
constexpr int kPagesH = 109;
constexpr int kPositions = 8;

struct place {
    int x, y;
    bool top, left;
    int button; // 1..8
};

struct detail_line {
    widget_t *widget = nullptr;
    int kind = SMART_DETAIL_PROP;
    const comp_prop_t *prop = nullptr; // NULL for a look key's line
    const smart_custom_detail_t *custom = nullptr;
    std::string text;
};

struct smart_key {
    widget_t *button = nullptr;
    widget_t *range_bar = nullptr;
    int index = 0;
    int position = 0;
    int page = 0;
    int disabled = 0;
    std::vector<detail_line> details;
    uint32_t press_time = 0;
    // What the button shows, for the view query.
    std::string label;
    int indicator = -1;
    bool highlighted = false;

    // What the key is bound to, as the model holds it.
    const smart_link_t &link() const { return *smart_key_link(index); }
};

enum delay_type {
    DELAY_DISPLAY = 0,
    DELAY_ADJUST = 1,
    DELAY_TAP = 2,
    DELAY_PRESS = 3,
};

struct smart_state {
    const smart_skin_t *skin = nullptr;
    const smart_detail_config_t *rows = nullptr;
    int row_count = 0;
    std::array<smart_key, kSmartKeyCount> keys;
    widget_t *pages = nullptr;
    std::array<widget_t *, kPositions> dots{};
    smart_link_t target{};
    int single = -1;
    int mode = SMART_MODE_NORMAL;
    int page = 0;
    smart_key *active = nullptr;
    uint32_t last_blink = 0;
    bool keys_need_redraw = false;
    bool shown = false;
    smart_key *held = nullptr;
    uint32_t held_since = 0;
    task_t *hold_task = nullptr;
    task_t *blink_task = nullptr;
    uint32_t deadline = 0;
    smart_key *confirm_key = nullptr;
    bool confirm_from_hold = false;
    int alpha = 255;
    bool registered = false;
};

extern smart_state _s;

uint32_t now_ms();
bool index_ok(int index);

// ---- view (menu_smart_view.cpp) ----
int page_count();
int position_count();
const place &place_of(int position);
void layout_of(int index, int *page, int *position);
void smart_layout_keys();
// The key's detail lines and range for its link, then drawn.
void key_rebuild(smart_key &k);
void key_update(smart_key &k);
void delete_details(smart_key &k);
void show_key(smart_key &k, bool show);
void show_details(smart_key &k, bool show);
void smart_update_view();
// The look status strip along the top gives up the corners a shown key
// stands in, so that neither hides the other.
void share_top_strip();
void redraw_all_keys(bool hide_state);
const menu_config_prop_t *prop_row(const comp_prop_t *prop);
const comp_prop_t *single_range_prop(const comp_func_t *func);
std::string percent_suffix(const comp_prop_t *prop);
bool look_is_on(const sk_look_info_t *info);
void smart_set_alpha(int alpha);

// ---- input (menu_smart_input.cpp) ----
int smart_handle_event(const struct event *e);
int smart_may_close();
void update_disable_delay(int type);
void deactivate_key();
void cancel_long_press();

} // namespace menu_smart_internal
