/*
 * Stores and reads a smart key's details in the configuration under "sk.<n>.details", where n is
 * the index plus one. Function keys keep one member per property of their function. These are
 * written from the controller's current values and later read back, either to apply them or to
 * compare them with the live settings. Look keys keep a look's path, type, target and names; for
 * lut entries they keep identifiers from which a look path is built. The smart_link_t helpers
 * compare, clear and copy the links the keys use, and each link owns its look_folder.
 */
#include "app/bindings/sk_look.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "brenmar/base/log.h"

namespace
{

bool index_ok(int index) { return index >= 0 && index < kSmartKeyCount; }

// Example: index 0 gives "sk.1", the details "sk.1.details" and, for member "gain",
// "sk.1.details.gain".
std::string key_path(int index) { return "sk." + std::to_string(index + 1); }
std::string details_path(int index) { return key_path(index) + ".details"; }
std::string member_path(int index, const char *name) { return details_path(index) + "." + name; }

// True when s holds a carriage return or a line feed; null counts as holding neither.
bool has_line_end(const char *s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// Null becomes an empty copy, so a null result can only mean that strdup failed.
char *dup(const char *s) { return strdup(s ? s : ""); }

// nullopt when the member cannot be read as a string; sk_details_prop_set relies on this to detect
// a member of the other type.
std::optional<std::string> str_member(int index, const char *name)
{
    return config_ctrl_get_string(member_path(index, name).c_str());
}

// The keys' own strings handed out by sk_details_prop_get, by member path.
// A copy is replaced only once the stored value differs, so a string handed
// out stays valid until its element changes, whichever thread changes the
// configuration meanwhile. Map nodes keep their place as the map grows.
std::mutex held_lock;
std::unordered_map<std::string, std::string> held;

// The returned pointer points into the map's value for member and stays valid while later values
// of that member compare equal to it.
const char *hold(const std::string &member, std::string value)
{
    std::lock_guard<std::mutex> g(held_lock);
    std::string &kept = held[member];
    if (kept != value)
        kept = std::move(value);
    return kept.c_str();
}

// Two null names never count as equal.
bool same_str(const char *a, const char *b) { return a && b && std::strcmp(a, b) == 0; }

} // namespace

// Returns 1 only for links of the same type that name the same target: menu points by uid,
// functions by name, looks by target and folder. A null argument or any other type gives 0.
int smart_link_equal(const smart_link_t *a, const smart_link_t *b)
{
    if (!a || !b || a->type != b->type)
        return 0;
    switch (a->type) {
    case SMART_LINK_MENUPOINT:
        return a->menu_point && b->menu_point && same_str(a->menu_point->uid, b->menu_point->uid);
    case SMART_LINK_FUNC: return a->func && b->func && same_str(a->func->name, b->func->name);
    case SMART_LINK_LOOK: return a->look_target == b->look_target && same_str(a->look_folder, b->look_folder);
    default: return 0;
    }
}

// The link owns look_folder, which is freed here; every field is then reset to its zero value.
void smart_link_clear(smart_link_t *link)
{
    if (!link)
        return;
    free(link->look_folder);
    *link = smart_link_t{};
}

// Copies src into dst and duplicates look_folder for look links, so each link owns its own copy.
// dst is cleared first and stays cleared when src is null or of a type outside the known range.
// Passing the same link as both arguments does nothing.
void smart_link_set(smart_link_t *dst, const smart_link_t *src)
{
    if (!dst || dst == src)
        return;
    smart_link_clear(dst);
    if (!src || src->type < SMART_LINK_EMPTY || src->type > SMART_LINK_LOOK)
        return;
    *dst = *src;
    dst->look_folder = src->type == SMART_LINK_LOOK && src->look_folder ? strdup(src->look_folder) : nullptr;
}

// Writes one property into the key's details, creating the details map and the member as needed; a
// null string is stored as empty. Returns 0 whenever the arguments are valid, because
// configuration errors are not reported.
int sk_details_prop_set(int index, const comp_prop_t *prop, const comp_prop_val_t *value)
{
    if (!index_ok(index) || !prop || !prop->name || !value)
        return -1;
    const std::string details = details_path(index);
    config_ctrl_add_map(key_path(index).c_str(), "details");
    const std::string member = details + "." + prop->name;
    auto write = [&] {
        if (value->is_string) {
            config_ctrl_add_str(details.c_str(), prop->name);
            config_ctrl_set_str(member.c_str(), value->string ? value->string : "");
        } else {
            config_ctrl_add_int(details.c_str(), prop->name);
            config_ctrl_set_int(member.c_str(), value->integer);
        }
    };
    write();
    // A member of another type (a profile from another unit) refuses every
    // value: it is replaced, or each value the user gives the key would be
    // lost without a word.
    int stored = 0;
    // Reads the value back by its own type; a failed read means the member exists with the other
    // type.
    if (value->is_string ? !config_ctrl_get_string(member.c_str())
                         : config_ctrl_find_int(member.c_str(), &stored) != 0) {
        config_ctrl_remove(member.c_str());
        write();
    }
    return 0;
}

// Returns the key's stored value for the property. When no value of the current value's type is
// stored, it stores the controller's current value and returns that, so later reads agree.
int sk_details_prop_get(int index, const comp_func_t *, const comp_prop_t *prop, comp_prop_val_t *out)
{
    if (!index_ok(index) || !prop || !prop->name || !out)
        return -1;
    comp_prop_val_t current{};
    if (compctrl_get_prop_val(prop, &current) != 0)
        return -1;
    const std::string member = member_path(index, prop->name);
    if (current.is_string) {
        if (std::optional<std::string> stored = config_ctrl_get_string(member.c_str())) {
            out->is_string = 1;
            out->string = hold(member, std::move(*stored));
            return 0;
        }
    } else {
        // Presence, not sign, tells a stored value: range properties such as
        // zebra limits go below 0 and must keep the key's own value. A value
        // the property does not allow (a profile from another unit) is read
        // as the controller takes it, or the key would never match the
        // function it switched on.
        int stored = 0;
        if (config_ctrl_find_int(member.c_str(), &stored) == 0) {
            out->is_string = 0;
            out->integer = compctrl_normalised_int(prop, stored);
            return 0;
        }
    }
    // First use of this key for the property: the live value becomes the key's own.
    sk_details_prop_set(index, prop, &current);
    *out = current;
    return 0;
}

// Pushes each property of func, as the key stores it, through the menu. Items that are not
// properties are skipped. The first failure returns -1, and the properties before it stay applied.
int sk_details_apply(int index, const comp_func_t *func)
{
    if (!index_ok(index) || !func)
        return -1;
    for (int i = 0; i < func->item_count; ++i) {
        const comp_func_item_t &item = func->items[i];
        if (item.kind != COMP_ITEM_PROP)
            continue;
        comp_prop_val_t value{};
        if (sk_details_prop_get(index, func, item.prop, &value) != 0)
            return -1;
        // The key's string lives in the configuration, which the set below
        // may change; the controller copies it before that.
        std::string copy;
        if (value.is_string) {
            copy = value.string ? value.string : "";
            value.string = copy.c_str();
        }
        if (menu_set_prop_val(item.prop, &value) != 0)
            return -1;
    }
    return 0;
}

// Returns 1 when every property of func has the same kind and value in the key's details as the
// controller reports now, with null strings compared as empty. A failed read or a different kind
// gives 0, and a function without properties matches. Reading the key's value may first store a
// missing one.
int sk_details_match(int index, const comp_func_t *func)
{
    if (!index_ok(index) || !func)
        return 0;
    for (int i = 0; i < func->item_count; ++i) {
        const comp_func_item_t &item = func->items[i];
        if (item.kind != COMP_ITEM_PROP)
            continue;
        comp_prop_val_t own{};
        comp_prop_val_t current{};
        if (sk_details_prop_get(index, func, item.prop, &own) != 0)
            return 0;
        std::string own_str = own.is_string && own.string ? own.string : "";
        if (compctrl_get_prop_val(item.prop, &current) != 0)
            return 0;
        if (own.is_string != current.is_string)
            return 0;
        if (current.is_string ? own_str != (current.string ? current.string : "") : own.integer != current.integer)
            return 0;
    }
    return 1;
}

void sk_details_clear(int index)
{
    if (index_ok(index))
        config_ctrl_remove(details_path(index).c_str());
}

// Replaces the key's details with the controller's current value of every property of func.
// Returns 1 on success and 0 on bad arguments or a failed read; after a failed read only the
// properties before it are stored.
int sk_details_store_func(int index, const comp_func_t *func)
{
    if (!index_ok(index) || !func)
        return 0;
    sk_details_clear(index);
    for (int i = 0; i < func->item_count; ++i) {
        const comp_func_item_t &item = func->items[i];
        if (item.kind != COMP_ITEM_PROP)
            continue;
        comp_prop_val_t current{};
        if (compctrl_get_prop_val(item.prop, &current) != 0)
            return 0;
        sk_details_prop_set(index, item.prop, &current);
    }
    return 1;
}

// Heap-allocates a look description that owns copies of the three strings; free it with
// sk_look_info_free. Returns null when any allocation fails, after releasing whatever was made.
sk_look_info_t *sk_look_info_new(const char *path, int type, int target, const char *name, const char *location_name)
{
    auto *info = static_cast<sk_look_info_t *>(calloc(1, sizeof(sk_look_info_t)));
    if (!info)
        return nullptr;
    info->path = dup(path);
    info->name = dup(name);
    info->location_name = dup(location_name);
    info->type = type;
    info->target = target;
    if (!info->path || !info->name || !info->location_name) {
        sk_look_info_free(info);
        return nullptr;
    }
    return info;
}

void sk_look_info_free(sk_look_info_t *info)
{
    if (!info)
        return;
    free(info->path);
    free(info->name);
    free(info->location_name);
    free(info);
}

// Replaces the key's details with five string members; a type or target that has no name is stored
// as "unknown". The key's id is not written here: smart_assign_look writes it.
int sk_look_info_set(int index, const sk_look_info_t *info)
{
    if (!index_ok(index) || !info)
        return -1;
    // The configuration would store a line end as a blank, so the key would
    // name another file than the one bound.
    if (has_line_end(info->path) || has_line_end(info->name) || has_line_end(info->location_name)) {
        LOGMSG(LOG_err, "sk-look: refused look details with a line end\n");
        return -1;
    }
    const std::string details = details_path(index);
    config_ctrl_remove(details.c_str());
    config_ctrl_add_map(key_path(index).c_str(), "details");
    const char *type = look_type_name(info->type);
    const char *target = look_ctrl_target_name(info->target);
    const std::pair<const char *, const char *> members[] = {
        {"path", info->path}, {"type", type ? type : "unknown"},      {"target", target ? target : "unknown"},
        {"name", info->name}, {"location_name", info->location_name},
    };
    for (const auto &[name, value] : members) {
        config_ctrl_add_str(details.c_str(), name);
        config_ctrl_set_str((details + "." + name).c_str(), value ? value : "");
    }
    return 0;
}

// The key's id picks the reader: "look" details name a look path directly, while "lut" details are
// converted into one. A missing, empty or other id gives null.
sk_look_info_t *sk_look_info_get(int index)
{
    if (!index_ok(index))
        return nullptr;
    const std::optional<std::string> id = config_ctrl_get_string((key_path(index) + ".id").c_str());
    if (!id || id->empty()) {
        LOGMSG(LOG_err, "sk-look: failed to get key id config\n");
        return nullptr;
    }
    if (*id == "look")
        return _sk_look_info_get(index);
    if (*id == "lut")
        return _sk_look_info_lut_get(index);
    LOGMSG(LOG_err, "sk-look: non-look key id config\n");
    return nullptr;
}

// Needs all five members; the type and target names are turned back into values by the look
// controllers. Returns a new sk_look_info_t that the caller frees.
sk_look_info_t *_sk_look_info_get(int index)
{
    if (!index_ok(index))
        return nullptr;
    const std::optional<std::string> path = str_member(index, "path");
    const std::optional<std::string> type = str_member(index, "type");
    const std::optional<std::string> target = str_member(index, "target");
    const std::optional<std::string> name = str_member(index, "name");
    const std::optional<std::string> location = str_member(index, "location_name");
    if (!path || !type || !target || !name || !location) {
        LOGMSG(LOG_err, "sk-look: look details missing\n");
        return nullptr;
    }
    // The configuration may come from a card profile: a path the stores
    // refuse is never bound.
    if (!lookstore_ctrl_path_valid(path->c_str())) {
        LOGMSG(LOG_err, "sk-look: refused look path of key %d\n", index + 1);
        return nullptr;
    }
    return sk_look_info_new(path->c_str(), look_type_from_name(type->c_str()),
                            look_ctrl_target_from_name(target->c_str()), name->c_str(), location->c_str());
}

// Builds the look path from the collection type, the collection uid and the lut uid. The short
// name is preferred over the full name, and the collection name becomes the location. Target
// "primary" maps to the screen; any other value maps to the output.
sk_look_info_t *_sk_look_info_lut_get(int index)
{
    if (!index_ok(index))
        return nullptr;
    const std::optional<std::string> lut_uid = str_member(index, "lut_uid");
    std::optional<std::string> name = str_member(index, "lut_shortname");
    if (!name)
        name = str_member(index, "lut_name");
    const std::optional<std::string> collection_type = str_member(index, "collection_type");
    const std::optional<std::string> collection_uid = str_member(index, "collection_uid");
    const std::optional<std::string> collection_name = str_member(index, "collection_name");
    const std::optional<std::string> target = str_member(index, "target");
    if (!lut_uid || !name || !collection_type || !collection_uid || !collection_name || !target) {
        LOGMSG(LOG_err, "sk-look: look (lut) details missing\n");
        return nullptr;
    }
    char path[kLookPathMax];
    if (lookstore_lutstore_path_conv(collection_type->c_str(), collection_uid->c_str(), lut_uid->c_str(), path,
                                     sizeof(path)) != 0)
        return nullptr;
    if (!lookstore_ctrl_path_valid(path)) {
        LOGMSG(LOG_err, "sk-look: refused look path of key %d\n", index + 1);
        return nullptr;
    }
    LOGMSG(LOG_info, "sk-look: converted lut details to look path '%s'\n", path);
    return sk_look_info_new(path, LOOK_TYPE_LUT, *target == "primary" ? LOOK_TARGET_SCREEN : LOOK_TARGET_OUTPUT,
                            name->c_str(), collection_name->c_str());
}
