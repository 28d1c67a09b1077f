/*
 * Holds the settings of the older configuration format as a table read by index in the order the
 * rows were registered. config_v1_init checks the rows and copies their defaults into both
 * `defaults` and `items`. config_v1_load_from_str reads an old file's text over a fresh copy of
 * `defaults`, and the getters read `items`, checking each item's type. Init must come first: load
 * and the getters fail until it has run, and uninit empties both tables so that init can run
 * again.
 */
#include "app/config/config_v1.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/config/config.h"
#include "brenmar/base/log.h"

namespace
{

// One setting, whose `type` is CONFIG_V1_INT or CONFIG_V1_STR; `str_value` stays empty for an int
// item.
struct item {
    std::string name;
    int type;
    int int_value;
    std::string str_value;
};

bool inited;
// `defaults` keeps the registered values so that each load starts from them; `items` is what the
// getters read. Both follow the order of the rows, so an index means the same row in each.
std::vector<item> defaults;
std::vector<item> items;

// A linear search in which the first match wins: if two rows share a name, only the first is ever
// loaded.
item *find_item(std::vector<item> &table, std::string_view name)
{
    for (auto &i : table)
        if (i.name == name)
            return &i;
    return nullptr;
}

// Gives null, with a log entry, before init, for an index below 0 or at or past the end, or for an
// item of the other type; the getters turn that null into -1 or a null string.
const item *checked_item(int index, int type)
{
    if (!inited) {
        LOGMSG(LOG_err, "config-v1: not initialized\n");
        return nullptr;
    }
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        LOGMSG(LOG_err, "config-v1: invalid item index\n");
        return nullptr;
    }
    if (items[index].type != type) {
        LOGMSG(LOG_err, "config-v1: incorrect item type\n");
        return nullptr;
    }
    return &items[index];
}

} // namespace

int config_v1_init(const config_v1_item_t *rows, int count)
{
    if (inited) {
        LOGMSG(LOG_warn, "config-v1: already inited\n");
        return 0;
    }
    // Every row is checked before any is stored, so one bad row leaves both tables as they were.
    for (int i = 0; i < count; ++i) {
        if (!rows[i].name) {
            LOGMSG(LOG_err, "config-v1: item %d does not have a name\n", i);
            return -1;
        }
        if (rows[i].type != CONFIG_V1_INT && rows[i].type != CONFIG_V1_STR) {
            LOGMSG(LOG_err, "config-v1: item %d has an unsupported item type\n", i);
            return -1;
        }
        if (rows[i].type == CONFIG_V1_STR && !rows[i].str_default) {
            LOGMSG(LOG_err, "config-v1: item %d does not have a default string\n", i);
            return -1;
        }
    }
    LOGMSG(LOG_dbg, "config-v1: loading defaults\n");
    defaults.clear();
    for (int i = 0; i < count; ++i) {
        const config_v1_item_t &r = rows[i];
        // `str_default` is read only for string items, which the check above has proved non-null.
        defaults.push_back({r.name, r.type, r.int_default, r.type == CONFIG_V1_STR ? r.str_default : ""});
    }
    items = defaults;
    inited = true;
    return 0;
}

int config_v1_load_from_str(const char *text, int length)
{
    LOGMSG(LOG_dbg, "config-v1: loading configuration from string\n");
    if (!inited || !text || length <= 0)
        return -1;
    // Each file starts from the old defaults, so that what an earlier file
    // named does not carry into one that leaves it out; read into a copy,
    // so that a text without one known item changes nothing.
    std::vector<item> loaded = defaults;
    bool named_known = false;
    std::string_view rest(text, static_cast<size_t>(length));
    // Lines are taken whole: cutting them into pieces of 99 characters, as
    // the old firmware's reader did, would shorten a long value and read
    // its tail as a line of its own.
    while (!rest.empty()) {
        size_t next;
        std::string_view line = config_trim(config_first_line(rest, &next));
        rest.remove_prefix(next);
        if (line.empty() || line.front() == '#')
            continue;
        std::string line_text(line);
        // The line `brightness: "7"` splits at `: "` into the name "brightness" and the value
        // `7"`, which is cut at its first quote to "7"; a value with no closing quote keeps the
        // rest of the line.
        size_t sep = line.find(": \"");
        if (sep == std::string_view::npos) {
            LOGMSG(LOG_warn, "config-v1: load: invalid line: %s\n", line_text.c_str());
            continue;
        }
        std::string name(line.substr(0, sep));
        std::string_view value = line.substr(sep + 3);
        std::string value_text(value.substr(0, value.find('"')));
        LOGMSG(LOG_dbg, "config-v1: [%s]: [%s]\n", name.c_str(), value_text.c_str());
        item *it = find_item(loaded, name);
        if (!it) {
            LOGMSG(LOG_warn, "config-v1: load: unsupported item name: %s\n", name.c_str());
            continue;
        }
        named_known = true;
        // A string is taken as written. An integer that config_parse_int refuses is logged, and
        // the line still counts as naming a known item.
        if (it->type == CONFIG_V1_STR) {
            it->str_value = value_text;
        } else if (config_parse_int(value_text.c_str(), &it->int_value) != 0) {
            LOGMSG(LOG_warn, "config-v1: load: non integer value: %s\n", value_text.c_str());
        }
    }
    // A text in which every line is a comment, malformed or an unknown name returns -1 and leaves
    // the current values in place.
    if (!named_known)
        return -1;
    items = std::move(loaded);
    return 0;
}

int config_v1_get_int(int index)
{
    const item *it = checked_item(index, CONFIG_V1_INT);
    return it ? it->int_value : -1;
}

const char *config_v1_get_str(int index)
{
    const item *it = checked_item(index, CONFIG_V1_STR);
    return it ? it->str_value.c_str() : nullptr;
}

void config_v1_uninit(void)
{
    items.clear();
    defaults.clear();
    inited = false;
}
