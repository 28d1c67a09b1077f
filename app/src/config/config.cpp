/*
 * Holds a configuration tree of named maps, ints, strings and arrays, reads and writes it as lines
 * of the form dotted.path: value, and keeps a list of default rows to rebuild it from. Maps are
 * linked lists of entries, each a name with an element, and arrays are linked lists of elements.
 * One hash index, keyed by a map's list and an entry name, finds an entry without walking the
 * list. Every change to map entries must keep that index in step, and keys must go before the
 * names they view are freed.
 */
#include "app/config/config.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "brenmar/base/log.h"

namespace
{

// An entry is known by its map and its name; the name is the entry's own
// copy, which lives as long as the entry.
struct entry_key {
    const linked_list_t *map;
    std::string_view name;
    bool operator==(const entry_key &) const = default;
};

struct entry_key_hash {
    size_t operator()(const entry_key &k) const noexcept
    {
        size_t h = std::hash<std::string_view>{}(k.name);
        // Mixes the map's address into the name's hash, so equal names in different maps spread
        // apart.
        return h ^ (std::hash<const void *>{}(k.map) + 0x9e3779b9u + (h << 6) + (h >> 2));
    }
};

} // namespace

// One index for the whole tree rather than one per map: an element's record
// stays as callers know it, and a map costs nothing until it has entries.
struct config_index {
    // The node is the entry's place in its map's list, which lets config_remove unlink it without
    // a search.
    std::unordered_map<entry_key, linked_node_t *, entry_key_hash> entries;
};

namespace
{

// A copy of `text` in which CR and LF became blanks: a value that held a
// line end would otherwise write a second configuration line.
char *copy_single_line(const char *text)
{
    // A null text gives an empty copy, so a null result means only that memory ran out.
    char *copy = strdup(text ? text : "");
    if (!copy)
        return nullptr;
    for (char *p = copy; *p; ++p)
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    return copy;
}

// Keys beyond these bounds come only from damaged or hostile files; the
// bounds keep every walk over a key short.
constexpr size_t kMaxPathLength = 2047;
constexpr size_t kMaxSegmentLength = 1023;
constexpr int kMaxDepth = 64;

// Why `path` cannot name an element, or nullptr when it can. Every segment
// must hold a character: an empty one is found by no look-up and written as
// another key.
const char *key_problem(std::string_view path)
{
    if (path.size() > kMaxPathLength)
        return "longer than 2047 characters";
    int depth = 0;
    for (;;) {
        size_t dot = path.find('.');
        std::string_view segment = path.substr(0, dot);
        // Catches an empty path, a leading or trailing dot and a double dot: for 'a..b' the second
        // segment is empty.
        if (segment.empty())
            return "empty segment";
        if (segment.size() > kMaxSegmentLength)
            return "segment longer than 1023 characters";
        // Depth is counted after the empty and length checks, so 65 one-character segments fail
        // here.
        if (++depth > kMaxDepth)
            return "more than 64 segments";
        if (dot == std::string_view::npos)
            return nullptr;
        path.remove_prefix(dot + 1);
    }
}

// The key for a message: whole when short, else its start.
std::string key_for_log(std::string_view path)
{
    constexpr size_t kShown = 64;
    // A key of 100 characters is logged as its first 64 characters followed by '...'.
    return path.size() <= kShown ? std::string(path) : std::string(path.substr(0, kShown)) + "...";
}

// A string item of an array as the writer can write it: the items are
// joined by ", " and the reader splits at every ", ", so an item never holds
// one. Line ends become blanks first, as in every value, and the blanks
// right after a comma go.
char *copy_array_item(const char *text)
{
    char *copy = copy_single_line(text);
    if (!copy)
        return nullptr;
    char *out = copy;
    for (const char *in = copy; *in; ++in) {
        // Drops every blank that follows a comma, so 'a,  b' becomes 'a,b'. Because out never
        // passes in, the copy is edited in place.
        if (*in == ' ' && out > copy && out[-1] == ',')
            continue;
        *out++ = *in;
    }
    *out = '\0';
    return copy;
}

config_element_t *element_new(config_type type)
{
    // The value starts zeroed, so a new int is 0 and a new string holds a null pointer until it is
    // set.
    auto *e = new (std::nothrow) config_element_t{};
    if (!e)
        return nullptr;
    e->type = type;
    if (type == CONFIG_TYPE_MAP || type == CONFIG_TYPE_ARRAY) {
        e->value.list = linked_list_create();
        if (!e->value.list) {
            delete e;
            return nullptr;
        }
    }
    return e;
}

void entry_free(config_entry_t *entry);

void list_clear(linked_list_t *list, config_type type)
{
    // A map's list holds entries and an array's list holds elements, so the type chooses how each
    // item is freed. Index keys are not touched here, so callers drop them first or clear the
    // whole index.
    while (void *data = linked_list_pop(list)) {
        if (type == CONFIG_TYPE_MAP)
            entry_free(static_cast<config_entry_t *>(data));
        else
            config_element_free(static_cast<config_element_t *>(data));
    }
}

void entry_free(config_entry_t *entry)
{
    if (!entry)
        return;
    config_element_free(entry->element);
    free(entry->name);
    delete entry;
}

linked_node_t *find_node(config_t *config, const linked_list_t *map, std::string_view name)
{
    // The key only borrows name, so a look-up makes no copy of it.
    auto it = config->index->entries.find(entry_key{map, name});
    return it == config->index->entries.end() ? nullptr : it->second;
}

// Names are unique within a map, so the one entry of that name is the only
// candidate; `maps_only` passes it over when it is not a map.
config_entry_t *find_entry(config_t *config, const linked_list_t *map, std::string_view name, bool maps_only)
{
    linked_node_t *node = find_node(config, map, name);
    if (!node)
        return nullptr;
    auto *entry = static_cast<config_entry_t *>(node->data);
    return maps_only && entry->element->type != CONFIG_TYPE_MAP ? nullptr : entry;
}

// Appends at the end of the map, which keeps the written order, and makes
// the entry findable; false (the map unchanged) when out of memory.
bool append_entry(config_t *config, linked_list_t *map, config_entry_t *entry)
{
    linked_node_t *node = linked_list_append(map, entry);
    try {
        config->index->entries.emplace(entry_key{map, entry->name}, node);
    } catch (const std::bad_alloc &) {
        linked_list_remove_node(map, node);
        return false;
    }
    return true;
}

// Drops the index's keys of everything in `map`, before it is freed: a map
// allocated later at the same address must not find the old entries.
void forget_map(config_t *config, const linked_list_t *map)
{
    for (linked_node_t *n = map->head; n; n = n->next) {
        auto *entry = static_cast<config_entry_t *>(n->data);
        if (entry->element->type == CONFIG_TYPE_MAP)
            forget_map(config, entry->element->value.list);
        config->index->entries.erase(entry_key{map, entry->name});
    }
}

// The map that holds the last segment of `path`, and that segment; NULL
// when a map on the way is missing.
linked_list_t *parent_map(config_t *config, std::string_view path, std::string_view *last)
{
    linked_list_t *map = config->root;
    size_t dot;
    // Each segment before the last must name a map. For 'a.b.c' this finds 'a' in the root and 'b'
    // in a, then returns b's list with last set to 'c'.
    while ((dot = path.find('.')) != std::string_view::npos) {
        config_entry_t *entry = find_entry(config, map, path.substr(0, dot), true);
        if (!entry)
            return nullptr;
        map = entry->element->value.list;
        path.remove_prefix(dot + 1);
    }
    *last = path;
    return map;
}

config_entry_t *entry_for_path(config_t *config, const char *path)
{
    std::string_view last;
    linked_list_t *map = parent_map(config, path, &last);
    return map ? find_entry(config, map, last, false) : nullptr;
}

config_element_t *element_for_path(config_t *config, const char *path)
{
    config_entry_t *entry = entry_for_path(config, path);
    return entry ? entry->element : nullptr;
}

config_element_t *typed_element(config_t *config, const char *path, config_type type, const char *what)
{
    config_element_t *e = element_for_path(config, path);
    // A missing element gives null without a message; only a wrong type is logged.
    if (e && e->type != type) {
        LOGMSG(LOG_err, "config: element at path '%s' is not %s\n", path, what);
        return nullptr;
    }
    return e;
}

bool is_root(const char *parent) { return !parent || strcmp(parent, ".") == 0; }

// Walks the parent path once, creating the missing maps on the way, so the
// work grows with the key's length and nothing recurses.
void add_element(config_t *config, const char *parent, const char *name, config_type type)
{
    if (!name)
        return;
    std::string full = is_root(parent) ? std::string(name) : std::string(parent) + "." + name;
    // A dot in name is refused even when the joined key passes: every look-up splits its path at
    // each dot, so an entry named 'x.y' could never be found.
    if (const char *why = strchr(name, '.') ? "dot in a name" : key_problem(full)) {
        LOGMSG(LOG_err, "config: invalid key '%s': %s\n", key_for_log(full).c_str(), why);
        return;
    }
    linked_list_t *map = config->root;
    if (!is_root(parent)) {
        std::string_view rest = parent;
        // For parent 'a.b.c' failing at 'b', walked becomes 1, then 2 after the dot, then 3, so
        // the message names 'a.b'.
        size_t walked = 0; // length of the parent path up to this segment
        for (;;) {
            size_t dot = rest.find('.');
            std::string_view segment = rest.substr(0, dot);
            walked += segment.size();
            config_entry_t *entry = find_entry(config, map, segment, false);
            if (entry && entry->element->type != CONFIG_TYPE_MAP) {
                std::string at(parent, walked);
                LOGMSG(LOG_err, "config: attempted to add element to non-map at path '%s'\n", at.c_str());
                return;
            }
            if (!entry) {
                entry = new (std::nothrow) config_entry_t{};
                if (entry) {
                    entry->name = strndup(segment.data(), segment.size());
                    entry->element = element_new(CONFIG_TYPE_MAP);
                }
                // Maps created earlier in this walk stay in the tree when a later one fails.
                if (!entry || !entry->name || !entry->element || !append_entry(config, map, entry)) {
                    std::string at(parent, walked);
                    LOGMSG(LOG_err, "config: failed to create mapping for element with path '%s'\n", at.c_str());
                    entry_free(entry);
                    return;
                }
            }
            map = entry->element->value.list;
            if (dot == std::string_view::npos)
                break;
            rest.remove_prefix(dot + 1);
            walked++;
        }
    }
    // An existing name is kept as it is, even when it has another type, and the requested type is
    // ignored.
    if (find_node(config, map, name)) {
        LOGMSG(LOG_dbg, "config: element with name '%s' at path '%s' already exists\n", name, full.c_str());
        return;
    }
    auto *entry = new (std::nothrow) config_entry_t{};
    if (entry) {
        entry->name = strdup(name);
        entry->element = element_new(type);
    }
    if (!entry || !entry->name || !entry->element || !append_entry(config, map, entry)) {
        LOGMSG(LOG_err, "config: failed to create mapping for element with path '%s'\n", full.c_str());
        entry_free(entry);
    }
}

// Splits a path at its last dot into the parent path (empty: the root) and
// the name.
void split_path(const std::string &path, std::string *parent, std::string *name)
{
    // 'a.b.c' gives parent 'a.b' and name 'c'; 'x' gives an empty parent and name 'x'.
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        parent->clear();
        *name = path;
    } else {
        *parent = path.substr(0, dot);
        *name = path.substr(dot + 1);
    }
}

void add_for_path(config_t *config, const std::string &path, config_type type)
{
    std::string parent, name;
    split_path(path, &parent, &name);
    add_element(config, parent.empty() ? nullptr : parent.c_str(), name.c_str(), type);
}

bool quoted(std::string_view v, char open, char close)
{
    return v.size() >= 2 && v.front() == open && v.back() == close;
}

void apply_array(config_t *config, const std::string &path, std::string_view value)
{
    // An existing array is emptied, so the line replaces its items instead of adding to them. An
    // existing element of another type is reported by the clear and by the appends.
    if (!element_for_path(config, path.c_str()))
        add_for_path(config, path, CONFIG_TYPE_ARRAY);
    else
        config_array_clear(config, path.c_str());

    // quoted has already checked the brackets, so dropping one character from each end leaves the
    // items. [1, 'a', x] gives 1, the string a and a warning for x, and [] gives an empty array.
    std::string_view items = value.substr(1, value.size() - 2);
    if (items.empty())
        return;
    for (;;) {
        size_t sep = items.find(", ");
        std::string_view item = items.substr(0, sep);
        if (quoted(item, '\'', '\'')) {
            std::string text(item.substr(1, item.size() - 2));
            config_array_append_str(config, path.c_str(), text.c_str());
        } else {
            std::string text(item);
            int v;
            if (config_parse_int(text.c_str(), &v) != 0)
                LOGMSG(LOG_warn, "config: unsupported array value: %s\n", text.c_str());
            else
                config_array_append_int(config, path.c_str(), v);
        }
        if (sep == std::string_view::npos)
            break;
        items.remove_prefix(sep + 2);
    }
}

void apply_line(config_t *config, std::string_view line)
{
    // The line is split at the first ': ', so a value may still contain one: a.b: 'x: y' sets a.b
    // to the string x: y.
    size_t sep = line.find(": ");
    std::string text(line);
    if (sep == std::string_view::npos) {
        LOGMSG(LOG_warn, "config: invalid line: %s\n", text.c_str());
        return;
    }
    std::string path(line.substr(0, sep));
    std::string_view value = line.substr(sep + 2);
    std::string value_text(value);
    if (const char *why = key_problem(path)) {
        LOGMSG(LOG_warn, "config: invalid key '%s': %s\n", key_for_log(path).c_str(), why);
        return;
    }
    LOGMSG(LOG_dbg, "config: %s: %s\n", path.c_str(), value_text.c_str());

    // Quotes are tested before brackets, so a bracketed text in quotes is a string. A new element
    // takes its type from the first value seen, and a later value of another type is logged by the
    // setter and not stored.
    if (quoted(value, '\'', '\'')) {
        if (!element_for_path(config, path.c_str()))
            add_for_path(config, path, CONFIG_TYPE_STR);
        std::string inner(value.substr(1, value.size() - 2));
        config_set_str(config, path.c_str(), inner.c_str());
        return;
    }
    if (quoted(value, '[', ']')) {
        apply_array(config, path, value);
        return;
    }
    int v;
    if (config_parse_int(value_text.c_str(), &v) != 0) {
        LOGMSG(LOG_warn, "config: unsupported value: %s\n", value_text.c_str());
        return;
    }
    if (!element_for_path(config, path.c_str()))
        add_for_path(config, path, CONFIG_TYPE_INT);
    config_set_int(config, path.c_str(), v);
}

// Calls `fn` with each line that carries a setting (trimmed; blank and
// comment lines passed over) and its number, counting from 1; stops when
// `fn` gives false.
template <typename Fn> void for_each_line(std::string_view text, Fn fn)
{
    // Blank and comment lines are counted too, so the numbers match the lines of the text.
    int number = 0;
    while (!text.empty()) {
        size_t next;
        std::string_view line = config_trim(config_first_line(text, &next));
        text.remove_prefix(next);
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        if (!fn(line, number))
            return;
    }
}

void apply_text(config_t *config, std::string_view text)
{
    // The line number is unused here, and every line is applied, even after one that failed.
    for_each_line(text, [config](std::string_view line, int) {
        apply_line(config, line);
        return true;
    });
}

void append_item(std::string &out, const config_element_t *item)
{
    switch (item->type) {
    case CONFIG_TYPE_INT: out += std::to_string(item->value.i); break;
    case CONFIG_TYPE_STR:
        out += '\'';
        out += item->value.s ? item->value.s : "";
        out += '\'';
        break;
    // Only int and string items have a text form; any other item is logged and leaves nothing
    // between its commas.
    default: LOGMSG(LOG_err, "config: unsupported element type in array\n"); break;
    }
}

void write_map(std::string &out, const linked_list_t *map, std::string &path)
{
    for (linked_node_t *n = map->head; n; n = n->next) {
        auto *entry = static_cast<const config_entry_t *>(n->data);
        // path is one buffer shared by the whole walk: each entry appends its name, and mark
        // restores the parent's path afterwards.
        size_t mark = path.size();
        if (!path.empty())
            path += '.';
        path += entry->name;
        const config_element_t *e = entry->element;
        switch (e->type) {
        // A map writes no line of its own, so an empty map leaves nothing in the text and is gone
        // once that text is read back.
        case CONFIG_TYPE_MAP: write_map(out, e->value.list, path); break;
        case CONFIG_TYPE_INT: out.append(path).append(": ").append(std::to_string(e->value.i)).append("\n"); break;
        case CONFIG_TYPE_STR: out.append(path).append(": '").append(e->value.s ? e->value.s : "").append("'\n"); break;
        case CONFIG_TYPE_ARRAY: {
            // An empty array writes path: [], which apply_array reads back as an empty array.
            out.append(path).append(": [");
            bool first = true;
            for (linked_node_t *i = e->value.list->head; i; i = i->next) {
                if (!first)
                    out += ", ";
                first = false;
                append_item(out, static_cast<const config_element_t *>(i->data));
            }
            out += "]\n";
            break;
        }
        default: LOGMSG(LOG_err, "config: unsupported element type\n"); break;
        }
        path.resize(mark);
    }
}

} // namespace

config_t *config_create(void)
{
    auto *c = new (std::nothrow) config_t{};
    if (!c)
        return nullptr;
    c->root = linked_list_create();
    c->defaults = linked_list_create();
    c->index = new (std::nothrow) config_index;
    // config_destroy checks each member, so any member left null here is handled.
    if (!c->root || !c->defaults || !c->index) {
        config_destroy(c);
        return nullptr;
    }
    return c;
}

void config_destroy(config_t *config)
{
    if (!config)
        return;
    if (config->root) {
        // The tree is cleared before the index is deleted. The defaults list is destroyed, but the
        // rows it points to are not freed here.
        list_clear(config->root, CONFIG_TYPE_MAP);
        linked_list_destroy(config->root);
    }
    if (config->defaults)
        linked_list_destroy(config->defaults);
    delete config->index;
    delete config;
}

void config_element_free(config_element_t *element)
{
    if (!element)
        return;
    switch (element->type) {
    case CONFIG_TYPE_MAP:
    case CONFIG_TYPE_ARRAY:
        // For a map this frees the entries but not their index keys; config_remove drops those
        // keys first.
        list_clear(element->value.list, element->type);
        linked_list_destroy(element->value.list);
        break;
    case CONFIG_TYPE_STR: free(element->value.s); break;
    default: break;
    }
    delete element;
}

int config_get_int(config_t *config, const char *path)
{
    // -1 comes back both for a missing or mistyped element and for a stored -1; config_find_int
    // tells these apart.
    int v = -1;
    return config_find_int(config, path, &v) == 0 ? v : -1;
}

int config_find_int(config_t *config, const char *path, int *value)
{
    config_element_t *e = typed_element(config, path, CONFIG_TYPE_INT, "an int");
    if (!e)
        return -1;
    *value = e->value.i;
    return 0;
}

const char *config_get_str(config_t *config, const char *path)
{
    config_element_t *e = typed_element(config, path, CONFIG_TYPE_STR, "a string");
    return e ? e->value.s : nullptr;
}

linked_list_t *config_get_array(config_t *config, const char *path)
{
    config_element_t *e = typed_element(config, path, CONFIG_TYPE_ARRAY, "an array");
    return e ? e->value.list : nullptr;
}

linked_list_t *config_get_map(config_t *config, const char *path)
{
    // The root is not an entry in any map, so it is answered directly. A wrong type on this path
    // is not logged.
    if (is_root(path))
        return config->root;
    config_element_t *e = element_for_path(config, path);
    return e && e->type == CONFIG_TYPE_MAP ? e->value.list : nullptr;
}

void config_set_int(config_t *config, const char *path, int value)
{
    if (config_element_t *e = typed_element(config, path, CONFIG_TYPE_INT, "an int"))
        e->value.i = value;
}

void config_set_str(config_t *config, const char *path, const char *value)
{
    config_element_t *e = typed_element(config, path, CONFIG_TYPE_STR, "a string");
    if (!e)
        return;
    // The copy is made before the old value is freed, so running out of memory leaves the old
    // string in place.
    char *copy = copy_single_line(value);
    if (!copy) {
        LOGMSG(LOG_err, "config: out of memory setting '%s'\n", path);
        return;
    }
    free(e->value.s);
    e->value.s = copy;
}

void config_add_map(config_t *config, const char *parent, const char *name)
{
    add_element(config, parent, name, CONFIG_TYPE_MAP);
}

void config_add_int(config_t *config, const char *parent, const char *name)
{
    add_element(config, parent, name, CONFIG_TYPE_INT);
}

void config_add_str(config_t *config, const char *parent, const char *name)
{
    add_element(config, parent, name, CONFIG_TYPE_STR);
}

void config_add_array(config_t *config, const char *parent, const char *name)
{
    add_element(config, parent, name, CONFIG_TYPE_ARRAY);
}

void config_array_append_int(config_t *config, const char *path, int value)
{
    linked_list_t *items = config_get_array(config, path);
    if (!items)
        return;
    config_element_t *item = element_new(CONFIG_TYPE_INT);
    if (!item) {
        LOGMSG(LOG_err, "config: out of memory appending to '%s'\n", path);
        return;
    }
    item->value.i = value;
    linked_list_append(items, item);
}

void config_array_append_str(config_t *config, const char *path, const char *value)
{
    linked_list_t *items = config_get_array(config, path);
    if (!items)
        return;
    config_element_t *item = element_new(CONFIG_TYPE_STR);
    if (item)
        item->value.s = copy_array_item(value);
    if (!item || !item->value.s) {
        LOGMSG(LOG_err, "config: out of memory appending to '%s'\n", path);
        config_element_free(item);
        return;
    }
    linked_list_append(items, item);
}

void config_array_remove(config_t *config, const char *path, config_element_t *item)
{
    linked_list_t *items = config_get_array(config, path);
    if (!items)
        return;
    if (linked_node_t *n = linked_list_find_data(items, item))
        linked_list_remove_node(items, n);
}

void config_array_clear(config_t *config, const char *path)
{
    if (linked_list_t *items = config_get_array(config, path))
        list_clear(items, CONFIG_TYPE_ARRAY);
}

void config_remove(config_t *config, const char *path)
{
    std::string_view last;
    linked_list_t *map = parent_map(config, path, &last);
    linked_node_t *node = map ? find_node(config, map, last) : nullptr;
    if (!node) {
        LOGMSG(LOG_err, "config: no element at path '%s'\n", path);
        return;
    }
    auto *entry = static_cast<config_entry_t *>(node->data);
    // Keys are erased before entry_free because each key views an entry's name. Nested maps are
    // forgotten first, so no key outlives its map.
    if (entry->element->type == CONFIG_TYPE_MAP)
        forget_map(config, entry->element->value.list);
    config->index->entries.erase(entry_key{map, entry->name});
    linked_list_remove_node(map, node);
    entry_free(entry);
}

void config_add_defaults(config_t *config, const config_default_t *rows, int count)
{
    for (int i = 0; i < count; ++i) {
        for (linked_node_t *n = config->defaults->head; n; n = n->next) {
            auto *row = static_cast<const config_default_t *>(n->data);
            // A row with the same path replaces the earlier one, and the new row goes to the end.
            // The list keeps pointers into the caller's rows, so those rows must outlive it.
            if (strcmp(row->path, rows[i].path) == 0) {
                LOGMSG(LOG_dbg, "config: overwriting default with path '%s'\n", rows[i].path);
                linked_list_remove_node(config->defaults, n);
                break;
            }
        }
        linked_list_append(config->defaults, const_cast<config_default_t *>(&rows[i]));
    }
}

void config_restore_defaults(config_t *config)
{
    LOGMSG(LOG_dbg, "config: restoring defaults...\n");
    // The index is cleared first because list_clear frees the names its keys view. Every element
    // not named by a default row is dropped, and the rows are applied in list order.
    config->index->entries.clear();
    list_clear(config->root, CONFIG_TYPE_MAP);
    for (linked_node_t *n = config->defaults->head; n; n = n->next) {
        auto *row = static_cast<const config_default_t *>(n->data);
        std::string line = std::string(row->path) + ": " + row->value;
        apply_text(config, line);
    }
}

int config_restore_default(config_t *config, const char *path)
{
    // config_add_defaults keeps one row a path.
    for (linked_node_t *n = config->defaults->head; n; n = n->next) {
        auto *row = static_cast<const config_default_t *>(n->data);
        if (strcmp(row->path, path) == 0) {
            // Only this path is reapplied and other elements stay as they are. A value of a
            // different type from the existing element is logged and not stored.
            apply_text(config, std::string(row->path) + ": " + row->value);
            return 0;
        }
    }
    return -1;
}

void config_apply_str(config_t *config, const char *text)
{
    LOGMSG(LOG_dbg, "config: applying...\n");
    if (text)
        apply_text(config, text);
}

char *config_to_str(config_t *config)
{
    try {
        std::string out;
        std::string path;
        write_map(out, config->root, path);
        // The result comes from malloc, so the caller releases it with free; a bad_alloc while
        // building the text gives null.
        char *copy = static_cast<char *>(malloc(out.size() + 1));
        if (copy)
            memcpy(copy, out.c_str(), out.size() + 1);
        return copy;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

std::string_view config_trim(std::string_view text)
{
    // isspace gets the char as an unsigned char, so bytes above 127 are valid input.
    while (!text.empty() && isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string_view config_first_line(std::string_view text, size_t *next)
{
    // For 'a\r\nb', end is 1 and next becomes 3. For 'a\n\nb', next stays 2, so the second LF ends
    // an empty line.
    const size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        *next = text.size();
        return text;
    }
    *next = end + 1;
    // CR LF is one line end, and so is LF CR.
    if (*next < text.size() && (text[*next] == '\r' || text[*next] == '\n') && text[*next] != text[end])
        ++*next;
    return text.substr(0, end);
}

int config_parse_int(const char *text, int *value)
{
    // errno is cleared first because strtoll sets it only on error. An ERANGE result or a value
    // outside the 32-bit range gives -1 and leaves value untouched.
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return -1;
    *value = static_cast<int>(v);
    return 0;
}
