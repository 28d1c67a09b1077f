// The smart keys' bindings: each key's link as its configuration entry
// names it, assignment, and the settings of the keys' screen.
#include "app/bindings/smart_keys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/base/listener.h"
#include "app/config/config_ctrl.h"
#include "app/controls/datareset_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "brenmar/base/log.h"

namespace
{

// The menu points the main menu offers for a key; anything else in the
// configuration could open a screen that was never set up.
const char *const kBindableMenuPoints[] = {"activefunc", "lookedit_menu"};

// State shared by every smart key function: the links, whether the keys are bound and the reset
// listener registered, the display settings for the keys' screen, the screen's callbacks, and the
// functions that must not be bound on this unit.
struct model {
    std::array<smart_link_t, kSmartKeyCount> links{};
    bool bound = false;
    // Display time in ms; smart_set_timeout turns a non-positive value into 10000.
    int display_ms = 3000;
    int advanced = 0;
    bool sunhood = false;
    // Borrowed; told when a key's binding, the detail level or sunhood mode changes.
    const smart_screen_t *screen = nullptr;
    std::vector<std::string> unoffered;
};

model _m;

bool index_ok(int index) { return index >= 0 && index < kSmartKeyCount; }

std::string key_id_path(int index) { return "sk." + std::to_string(index + 1) + ".id"; }

// Notifies the screen, if one is set, of a change to key index; rebind_keys passes -1 after
// rebinding every key.
void tell_key(int index)
{
    if (_m.screen)
        _m.screen->key_bound(index);
}

// A look key's link: the look's folder and slot. A path too long for a look
// path leaves the key empty.
void set_look(smart_link_t &link, const sk_look_info_t *info)
{
    smart_link_clear(&link);
    const std::string path = info->path;
    if (path.size() >= kLookPathMax)
        return;
    // Example: "a/b/look.cube" gives the folder "a/b", and a path without '/' is its own folder.
    // smart_link_set copies the folder, so the local string may go away afterwards.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? path : path.substr(0, slash);
    const smart_link_t look = {SMART_LINK_LOOK, nullptr, nullptr, info->target, const_cast<char *>(folder.c_str())};
    smart_link_set(&link, &look);
}

// Binds the key as its entry says. False when the entry cannot be read or
// names nothing that exists: the key keeps its link then.
bool bind_from_conf(int index)
{
    smart_link_t &link = _m.links[static_cast<size_t>(index)];
    const std::optional<std::string> entry = smart_key_entry(index);
    if (!entry) {
        LOGMSG(LOG_err, "menu-smart: failed to get key function config\n");
        return false;
    }
    const std::string &id = *entry;
    // An empty entry is a key left unbound on purpose.
    if (id.empty()) {
        smart_link_clear(&link);
        return true;
    }
    if (id == "look" || id == "lut") {
        sk_look_info_t *info = sk_look_info_get(index);
        if (!info) {
            LOGMSG(LOG_err, "menu-smart: failed to get look info for key conf\n");
            return false;
        }
        set_look(link, info);
        sk_look_info_free(info);
        return true;
    }
    // "func_abc" looks up function "abc", because the prefix is 5 characters long, as "menu_" is.
    // An unknown function returns false and leaves the link unchanged.
    if (id.rfind("func_", 0) == 0) {
        const comp_func_t *f = compctrl_find_func(id.c_str() + 5);
        if (!f) {
            LOGMSG(LOG_err, "menu-smart: failed to get function for key conf\n");
            return false;
        }
        smart_link_clear(&link);
        // Switching it would reach for what the unit does not have (sunhood
        // mode on a panel without it leaves half the buttons without keys).
        if (std::find(_m.unoffered.begin(), _m.unoffered.end(), f->name) != _m.unoffered.end()) {
            LOGMSG(LOG_info, "menu-smart: key '%d' function '%s' is not offered on this unit, key left empty\n",
                   index + 1, f->name);
            return true;
        }
        link.type = SMART_LINK_FUNC;
        link.func = f;
        return true;
    }
    if (id.rfind("menu_", 0) == 0) {
        const char *uid = id.c_str() + 5;
        // Only the uids in kBindableMenuPoints are looked up. A menu point not created yet fails
        // here, and smart_keys_bind_late_menu_points binds it later.
        const menu_point_t *mp = smart_menu_point_bindable(uid) ? menu_find_menu_point(uid) : nullptr;
        if (!mp) {
            LOGMSG(LOG_err, "menu-smart: failed to get menu point for key conf\n");
            return false;
        }
        smart_link_clear(&link);
        link.type = SMART_LINK_MENUPOINT;
        link.menu_point = mp;
        return true;
    }
    // Any other id is unknown: the result is false and the link is unchanged.
    return false;
}

// Each link is cleared first, so a key whose entry fails to bind ends up empty rather than keeping
// a stale link.
void bind_all()
{
    for (int i = 0; i < kSmartKeyCount; ++i) {
        smart_link_clear(&_m.links[static_cast<size_t>(i)]);
        bind_from_conf(i);
    }
}

// A factory reset or a loaded profile replaced the configuration under the
// keys: each is bound again from it, as at start, and a key whose entry
// no longer resolves ends up empty rather than keeping its old binding.
void rebind_keys(void *, void *, listener_t *)
{
    if (!_m.bound)
        return;
    bind_all();
    tell_key(-1);
}

listener_t reset_listener = {rebind_keys, nullptr, nullptr};

// Assignments need a valid index and bound keys.
bool assign_index_ok(int index)
{
    if (index_ok(index) && _m.bound)
        return true;
    LOGMSG(LOG_warn, "menu-smart: invalid event for key assign\n");
    return false;
}

// A null mp clears the key by storing an empty id. The id is written before the link changes, so
// the configuration and the link agree.
void assign_menupoint(int index, const menu_point_t *mp)
{
    smart_link_t &link = _m.links[static_cast<size_t>(index)];
    config_ctrl_set_str(key_id_path(index).c_str(), mp ? (std::string("menu_") + mp->uid).c_str() : "");
    smart_link_clear(&link);
    if (mp) {
        link.type = SMART_LINK_MENUPOINT;
        link.menu_point = mp;
    }
    tell_key(index);
    if (mp)
        LOGMSG(LOG_info, "menu-smart: key '%d' assigned with menu point '%s'\n", index + 1, mp->title);
    else
        LOGMSG(LOG_info, "menu-smart: key '%d' menu point cleared\n", index + 1);
}

// Stores the id and the function's current property values as the key's details, then links the
// key.
void assign_func(int index, const comp_func_t *f)
{
    if (!f) {
        LOGMSG(LOG_err, "menu-smart: attempted to assign null func\n");
        return;
    }
    smart_link_t &link = _m.links[static_cast<size_t>(index)];
    config_ctrl_set_str(key_id_path(index).c_str(), (std::string("func_") + f->name).c_str());
    sk_details_store_func(index, f);
    smart_link_clear(&link);
    link.type = SMART_LINK_FUNC;
    link.func = f;
    tell_key(index);
    LOGMSG(LOG_info, "menu-smart: key '%d' assigned with function '%s'\n", index + 1, f->label);
}

} // namespace

void smart_set_detail(int advanced)
{
    _m.advanced = advanced ? 1 : 0;
    if (_m.screen)
        _m.screen->detail_changed();
}

void smart_set_timeout(int ms) { _m.display_ms = ms > 0 ? ms : 10000; }

// Tells the screen only when the mode actually changes.
void smart_set_sunhood_mode(int on)
{
    const bool next = on != 0;
    if (next == _m.sunhood)
        return;
    _m.sunhood = next;
    if (_m.screen)
        _m.screen->sunhood_changed(next ? 1 : 0);
}

int smart_get_detail(void) { return _m.advanced; }
int smart_get_timeout(void) { return _m.display_ms; }
int smart_get_sunhood_mode(void) { return _m.sunhood ? 1 : 0; }

// bind_from_conf reads this list, so it must be set before smart_keys_init or a rebind for it to
// take effect.
void smart_keys_set_unoffered(const std::vector<std::string> &funcs) { _m.unoffered = funcs; }

// Binds every key from the configuration. The reset listener is registered only on the first init
// since the last uninit, so repeated calls do not add it twice.
int smart_keys_init(void)
{
    bind_all();
    if (!_m.bound)
        datareset_ctrl_add_listener(&reset_listener);
    _m.bound = true;
    return 0;
}

// Unregisters the listener and empties every link and the unoffered list; the screen stays set.
void smart_keys_uninit(void)
{
    if (_m.bound)
        datareset_ctrl_remove_listener(&reset_listener);
    _m.bound = false;
    for (smart_link_t &link : _m.links)
        smart_link_clear(&link);
    _m.unoffered.clear();
}

const smart_link_t *smart_key_link(int index)
{
    return index_ok(index) ? &_m.links[static_cast<size_t>(index)] : nullptr;
}

// The key's raw id string, such as "look" or "func_<name>"; nullopt for a bad index or an
// unreadable entry.
std::optional<std::string> smart_key_entry(int index)
{
    return index_ok(index) ? config_ctrl_get_string(key_id_path(index).c_str()) : std::nullopt;
}

// For menu points created after the keys were bound: binds each still empty key whose id names a
// bindable menu point that can now be found, then tells the screen.
void smart_keys_bind_late_menu_points(void)
{
    if (!_m.bound)
        return;
    for (int i = 0; i < kSmartKeyCount; ++i) {
        if (_m.links[static_cast<size_t>(i)].type != SMART_LINK_EMPTY)
            continue;
        const std::optional<std::string> id = smart_key_entry(i);
        if (id && id->starts_with("menu_") && smart_menu_point_bindable(id->c_str() + 5) &&
            menu_find_menu_point(id->c_str() + 5) && bind_from_conf(i))
            tell_key(i);
    }
}

// Handles only menu point and function links; looks go through smart_assign_look. Any other link
// type, or a null link, gives -1.
int smart_assign_link(int index, const smart_link_t *link)
{
    if (!assign_index_ok(index))
        return -1;
    if (link && link->type == SMART_LINK_MENUPOINT) {
        assign_menupoint(index, link->menu_point);
    } else if (link && link->type == SMART_LINK_FUNC) {
        assign_func(index, link->func);
    } else {
        LOGMSG(LOG_err, "menu-smart: unsupported link type\n");
        return -1;
    }
    return 0;
}

// Validates and stores the details before writing the "look" id, so a refused look leaves the
// key's id and link as they were.
int smart_assign_look(int index, const sk_look_info_t *info)
{
    if (!assign_index_ok(index))
        return -1;
    if (!info) {
        LOGMSG(LOG_err, "menu-smart: attempted to assign null look\n");
        return -1;
    }
    // Details that cannot be stored as they are must not leave the key
    // half bound.
    if (!info->path || !lookstore_ctrl_path_valid(info->path) || sk_look_info_set(index, info) != 0)
        return -1;
    config_ctrl_set_str(key_id_path(index).c_str(), "look");
    set_look(_m.links[static_cast<size_t>(index)], info);
    tell_key(index);
    LOGMSG(LOG_info, "menu-smart: key '%d' assigned with look '%s'\n", index + 1, info->name ? info->name : "");
    return 0;
}

// Clears the link, the id and the details, then binds from the now empty entry, which keeps the
// link in step with the configuration.
void smart_clear_key(int index)
{
    if (!index_ok(index) || !_m.bound)
        return;
    smart_link_clear(&_m.links[static_cast<size_t>(index)]);
    config_ctrl_set_str(key_id_path(index).c_str(), "");
    sk_details_clear(index);
    bind_from_conf(index);
    tell_key(index);
}

// Counts the keys whose link equals link by smart_link_equal.
int smart_count_link_keys(const smart_link_t *link)
{
    if (!link)
        return 0;
    int n = 0;
    for (const smart_link_t &k : _m.links)
        n += smart_link_equal(&k, link) ? 1 : 0;
    return n;
}

// Returns 1 only for a uid listed in kBindableMenuPoints; null gives 0.
int smart_menu_point_bindable(const char *uid)
{
    if (!uid)
        return 0;
    for (const char *ok : kBindableMenuPoints)
        if (std::strcmp(ok, uid) == 0)
            return 1;
    return 0;
}

// Borrowed pointer; null detaches the screen, and tell_key then does nothing.
void smart_screen_set(const smart_screen_t *screen) { _m.screen = screen; }

const smart_screen_t *smart_screen(void) { return _m.screen; }
