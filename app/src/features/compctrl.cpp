// The component controller: values and states of the feature model, stored
// in the configuration at every change and applied through the handler
// table.
#include "app/features/compctrl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/base/listeners.h"
#include "app/config/config_ctrl.h"
#include "app/features/fmap.h"
#include "brenmar/base/log.h"
#include "compctrl_internal.h"

namespace
{

struct prop_value {
    int integer = 0;
    bool has_string = false; // string properties: false until a value is loaded or set
    std::string string;
};

// Written through set_integer and set_string only.
struct prop_rec : prop_value {
    const comp_prop_t *prop = nullptr;
    // The value when the running change began, kept at its first write in
    // that change (`before_change` is then the change's number).
    prop_value before;
    uint64_t before_change = 0;

    bool is_string() const { return prop->type >= COMP_PROP_SELECT; }
};

struct func_rec {
    const comp_func_t *func = nullptr;
    int onoff = 0;                 // written through set_onoff only
    std::vector<prop_rec *> props; // in item order
    int last_state = COMP_FUNC_OFF;
    // As prop_rec's `before`: the on/off value and the map's enabled flag
    // when the running change began.
    int onoff_before = 0;
    uint64_t onoff_change = 0;
    int enabled_before = 0;
    uint64_t enabled_change = 0;
};

struct controller {
    const compctrl_def_t *def = nullptr;
    const compctrl_handlers_t *handlers = nullptr;
    std::vector<std::unique_ptr<prop_rec>> props; // globals first, then the functions' in order
    std::vector<prop_rec *> globals;
    std::vector<std::unique_ptr<func_rec>> funcs; // catalogue order
    std::unordered_map<const comp_prop_t *, prop_rec *> by_prop;
    std::unordered_map<const comp_func_t *, func_rec *> by_func;
};

std::unique_ptr<controller> _c;
// Beside the controller, not in it: a listener may uninitialise the
// controller while the list is walked.
listeners<compctrl_listener_t *> told;

// The model lock. The main thread holds it only while it writes what the
// dump reads (values, on/off values, the map's enabled flags, the records
// themselves at init and uninit), never around a handler, a listener or
// anything else that may wait: the dump is built under it on whatever
// thread asks, and the simulator's control thread must get an answer
// while the main thread sleeps on a manual clock that only that channel
// advances.
std::mutex model_lock;
// Under the model lock: whether an outermost change runs, and its number.
bool in_change = false;
uint64_t change_number = 0;
int change_depth = 0; // main thread only

// Marks an entry point that may change values or states. While the
// outermost one runs, the dump shows the model as it stood before it: a
// change is seen whole or not at all, also when a handler inside it waits.
struct change_scope {
    change_scope()
    {
        if (change_depth++ != 0)
            return;
        std::lock_guard<std::mutex> hold(model_lock);
        in_change = true;
        ++change_number;
    }
    ~change_scope()
    {
        if (--change_depth != 0)
            return;
        std::lock_guard<std::mutex> hold(model_lock);
        in_change = false;
    }
    change_scope(const change_scope &) = delete;
    change_scope &operator=(const change_scope &) = delete;
};

// The writes of what the dump reads take the model lock and, at the first
// write of a running change, keep the value from before it.
template <typename T> void keep_before(const T &now, T &before, uint64_t &change)
{
    if (!in_change || change == change_number)
        return;
    before = now;
    change = change_number;
}

void set_integer(prop_rec &r, int integer)
{
    std::lock_guard<std::mutex> hold(model_lock);
    keep_before<prop_value>(r, r.before, r.before_change);
    r.integer = integer;
}

void set_string(prop_rec &r, bool has_string, const std::string &string)
{
    std::lock_guard<std::mutex> hold(model_lock);
    keep_before<prop_value>(r, r.before, r.before_change);
    r.has_string = has_string;
    r.string = string;
}

void set_onoff(func_rec &r, int on)
{
    std::lock_guard<std::mutex> hold(model_lock);
    keep_before(r.onoff, r.onoff_before, r.onoff_change);
    r.onoff = on;
}

bool init_check()
{
    if (_c)
        return true;
    LOGMSG(LOG_err, "comp: not initialized\n");
    return false;
}

prop_rec *find_prop_rec(const comp_prop_t *prop)
{
    auto it = _c->by_prop.find(prop);
    return it == _c->by_prop.end() ? nullptr : it->second;
}

func_rec *find_func_rec(const comp_func_t *func)
{
    auto it = _c->by_func.find(func);
    return it == _c->by_func.end() ? nullptr : it->second;
}

comp_prop_val_t value_of(const prop_rec &r)
{
    comp_prop_val_t v{};
    v.is_string = r.is_string() ? 1 : 0;
    if (v.is_string)
        v.string = r.has_string ? r.string.c_str() : nullptr;
    else
        v.integer = r.integer;
    return v;
}

// A choice that names only options of other models (a profile of another
// unit) is not this unit's to make. A value no option names at all passes:
// the handler decides what it means.
bool select_value_offered(const comp_prop_t *prop, const char *value)
{
    auto *select = static_cast<const comp_select_t *>(prop->constraint);
    if (!select)
        return true;
    bool named = false;
    for (int i = 0; i < select->count; ++i) {
        if (strcmp(select->options[i].key, value) != 0)
            continue;
        named = true;
        // Development options count: the model alone decides here.
        if (comp_select_option_offered(&select->options[i], hw_get_model(), 1))
            return true;
    }
    return !named;
}

// A location names one of the property's storages and, below it, folders
// and a file; the handlers turn it into a path under that storage's root,
// so no component may climb out of it.
bool location_allowed(const comp_prop_t *prop, const char *value)
{
    if (!*value)
        return true; // none chosen
    auto *loc = static_cast<const comp_location_t *>(prop->constraint);
    if (!loc)
        return false;
    for (int i = 0; i < loc->count; ++i) {
        const char *key = loc->options[i].key;
        const size_t n = strlen(key);
        if (strncmp(value, key, n) != 0)
            continue;
        if (value[n] == '\0')
            return true;
        if (value[n] != '/')
            continue;
        const char *p = value + n + 1;
        for (;;) {
            const char *end = strchr(p, '/');
            const size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
            if (len == 0 || (len == 1 && p[0] == '.') || (len == 2 && p[0] == '.' && p[1] == '.'))
                return false;
            if (!end)
                return true;
            p = end + 1;
        }
    }
    return false;
}

template <typename F> void each_listener(F call)
{
    // A listener may uninitialise the controller while it is told: the
    // walk is over with the list.
    told.notify([&](compctrl_listener_t *l) {
        if (_c)
            call(l);
    });
}

void notify_prop(const comp_prop_t *prop, const prop_rec &r)
{
    // The listeners get a copy of the string: one of them may change the
    // property again while the others still look at it.
    const std::string text = r.string;
    comp_prop_val_t v = value_of(r);
    if (v.is_string && v.string)
        v.string = text.c_str();
    each_listener([&](compctrl_listener_t *l) {
        if (l->prop_changed)
            l->prop_changed(prop, &v, l->user);
    });
}

void notify_func(const comp_func_t *func)
{
    each_listener([&](compctrl_listener_t *l) {
        if (l->func_changed)
            l->func_changed(func, l->user);
    });
}

int call_set_prop(const comp_prop_t *prop, const comp_prop_val_t *value)
{
    return _c->handlers->set_prop ? _c->handlers->set_prop(prop, value) : 0;
}

// Applies a record's stored value through the handler.
int apply_stored(const prop_rec &r)
{
    const std::string text = r.string;
    comp_prop_val_t v = value_of(r);
    if (v.is_string && v.string)
        v.string = text.c_str();
    return call_set_prop(r.prop, &v);
}

const char *type_word(comp_prop_type type)
{
    switch (type) {
    case COMP_PROP_BOOL: return "bool";
    case COMP_PROP_RANGE: return "range";
    case COMP_PROP_SELECT: return "select";
    case COMP_PROP_COLOR: return "color";
    case COMP_PROP_LOCATION: return "location";
    }
    return "unknown";
}

// Reads one value from the property's configuration key; `report` says
// whether what is wrong with it is logged. A string property whose key is
// missing is left without a value.
int load_prop_val(prop_rec &r, bool report = true)
{
    const comp_prop_t *prop = r.prop;
    switch (prop->type) {
    case COMP_PROP_BOOL:
    case COMP_PROP_RANGE: {
        int v = 0;
        // A stored -1 is a value (zebra limits go down to -7): only a
        // missing key is a failure.
        if (config_ctrl_find_int(prop->config_key, &v) != 0) {
            if (report)
                LOGMSG(LOG_err, "comp: failed to get value for %s property\n", type_word(prop->type));
            return -1;
        }
        const int n = compctrl_normalised_int(prop, v);
        if (n != v && report)
            LOGMSG(LOG_warn, "comp: stored value %d of '%s' is out of range, using %d\n", v, prop->name, n);
        set_integer(r, n);
        return 0;
    }
    case COMP_PROP_SELECT:
    case COMP_PROP_COLOR:
    case COMP_PROP_LOCATION: {
        std::optional<std::string> s = config_ctrl_get_string(prop->config_key);
        if (!s) {
            set_string(r, false, "");
            if (report)
                LOGMSG(LOG_err, "comp: failed to get value for %s property\n", type_word(prop->type));
            return -1;
        }
        std::string value = std::move(*s);
        if (report && prop->type == COMP_PROP_SELECT && !select_value_offered(prop, value.c_str())) {
            const std::string refused = value;
            std::optional<std::string> fallback = config_ctrl_restore_default(prop->config_key) == 0
                                                      ? config_ctrl_get_string(prop->config_key)
                                                      : std::nullopt;
            if (fallback) {
                value = std::move(*fallback);
                LOGMSG(LOG_warn, "comp: stored value '%s' of '%s' is not offered on this unit, using '%s'\n",
                       refused.c_str(), prop->name, value.c_str());
            }
        } else if (prop->type == COMP_PROP_LOCATION && !location_allowed(prop, value.c_str())) {
            // "None" would leave an action such as a capture doing nothing,
            // without a word: the default is a place the catalogue allows,
            // and stored, the next start needs no repair.
            const std::string refused = value;
            value.clear();
            if (report) {
                std::optional<std::string> fallback = config_ctrl_restore_default(prop->config_key) == 0
                                                          ? config_ctrl_get_string(prop->config_key)
                                                          : std::nullopt;
                if (fallback && location_allowed(prop, fallback->c_str()))
                    value = std::move(*fallback);
                LOGMSG(LOG_warn, "comp: stored location '%s' of '%s' is outside its storage, using %s\n",
                       refused.c_str(), prop->name, value.empty() ? "none" : ("'" + value + "'").c_str());
            }
        }
        set_string(r, true, value);
        return 0;
    }
    }
    if (report)
        LOGMSG(LOG_err, "comp: unsupported prop type\n");
    return -1;
}

// The record of a function that can be switched, or NULL after logging why
// not; `refusal` is the message for a function without an on/off value.
func_rec *switchable(const comp_func_t *func, const char *refusal)
{
    if (!_c)
        return nullptr;
    if (func && !func->toggleable) {
        LOGMSG(LOG_err, "%s", refusal);
        return nullptr;
    }
    func_rec *r = find_func_rec(func);
    if (!r)
        LOGMSG(LOG_err, "comp: no state for function\n");
    return r;
}

// The user's value, in the configuration only when it changed.
void store_onoff(func_rec &r, int on)
{
    on = on ? 1 : 0;
    if (r.onoff == on)
        return;
    set_onoff(r, on);
    config_ctrl_set_int(r.func->onoff_key, on);
}

// `enabled`: the function map's flag (-1 outside the map).
comp_func_state state_from(const comp_func_t *func, int onoff, int enabled)
{
    if (!onoff)
        return COMP_FUNC_OFF;
    return func->fmap_category == 0 || enabled > 0 ? COMP_FUNC_ON : COMP_FUNC_SUPPRESSED;
}

comp_func_state state_of(const func_rec &r) { return state_from(r.func, r.onoff, fmap_get_enabled(r.func)); }

std::unique_ptr<prop_rec> new_prop_rec(const comp_prop_t *prop)
{
    auto r = std::make_unique<prop_rec>();
    r->prop = prop;
    return r;
}

int build(controller &c, const compctrl_def_t *def)
{
    for (int i = 0; i < def->prop_count; ++i) {
        c.props.push_back(new_prop_rec(def->props[i]));
        c.globals.push_back(c.props.back().get());
        c.by_prop.emplace(def->props[i], c.props.back().get());
    }
    for (int i = 0; i < def->func_count; ++i) {
        const comp_func_t *f = def->funcs[i];
        auto fr = std::make_unique<func_rec>();
        fr->func = f;
        for (int k = 0; k < f->item_count; ++k) {
            if (f->items[k].kind != COMP_ITEM_PROP)
                continue;
            c.props.push_back(new_prop_rec(f->items[k].prop));
            fr->props.push_back(c.props.back().get());
            c.by_prop.emplace(f->items[k].prop, c.props.back().get());
        }
        c.by_func.emplace(f, fr.get());
        c.funcs.push_back(std::move(fr));
    }
    for (auto &fr : c.funcs)
        if (fr->func->toggleable && fr->func->fmap_category != 0 && !fmap_add_func(fr->func))
            return -1;
    return 0;
}

// Under the model lock: what the dump shows of a record, the value from
// before the running change where that change wrote it.
const prop_value &shown(const prop_rec &r) { return in_change && r.before_change == change_number ? r.before : r; }

std::string property_line(const prop_rec &r)
{
    const prop_value &v = shown(r);
    const std::string text = !r.is_string() ? std::to_string(v.integer)
                             : v.has_string ? "'" + v.string + "'"
                                            : "(none)";
    return "property " + std::string(r.prop->name) + " " + text + "\n";
}

std::string function_line(const func_rec &r)
{
    if (!r.func->toggleable)
        return "function " + std::string(r.func->name) + " -\n";
    const bool before = in_change && r.onoff_change == change_number;
    const int onoff = before ? r.onoff_before : r.onoff;
    const int enabled = in_change && r.enabled_change == change_number ? r.enabled_before : fmap_get_enabled(r.func);
    static const char *const states[] = {"off", "on", "suppressed"};
    return "function " + std::string(r.func->name) + " value " + std::to_string(onoff) + " state " +
           states[state_from(r.func, onoff, enabled)] + "\n";
}

} // namespace

// A value outside what the property allows never reaches a handler: a
// profile from an SD card is outside input.
int compctrl_normalised_int(const comp_prop_t *prop, int value)
{
    if (prop->type == COMP_PROP_BOOL)
        return value != 0 ? 1 : 0;
    if (prop->type == COMP_PROP_RANGE && prop->constraint) {
        auto *range = static_cast<const comp_range_t *>(prop->constraint);
        return std::clamp(value, range->min, std::max(range->min, range->max));
    }
    return value;
}

int compctrl_init(const compctrl_def_t *def, const compctrl_handlers_t *handlers)
{
    if (_c) {
        LOGMSG(LOG_err, "comp: already initialized\n");
        return -1;
    }
    if (!def || !handlers)
        return -1;
    // The map's lists grow here, which the dump walks: nothing in here
    // calls out or waits.
    std::lock_guard<std::mutex> hold(model_lock);
    int rc = -1;
    std::unique_ptr<controller> c;
    try {
        c = std::make_unique<controller>();
        c->def = def;
        c->handlers = handlers;
        rc = build(*c, def);
    } catch (const std::bad_alloc &) {
        rc = -1;
    }
    if (rc != 0) {
        // A retry must not find half a controller, nor map entries of it.
        fmap_uninit();
        return -1;
    }
    _c = std::move(c);
    return 0;
}

void compctrl_uninit(void)
{
    if (!_c)
        return;
    std::lock_guard<std::mutex> hold(model_lock);
    _c.reset();
    told.clear();
    fmap_uninit();
}

void compctrl_init_components(void)
{
    if (!init_check())
        return;
    change_scope change;
    // Every value first: a listener told of one property may read others
    // (a smart key keeps its function's values), and after a reset or a
    // profile load it must find the new ones, not those from before.
    for (prop_rec *r : _c->globals)
        load_prop_val(*r, false);
    for (auto &fr : _c->funcs)
        for (prop_rec *r : fr->props)
            load_prop_val(*r, false);
    for (prop_rec *r : _c->globals) {
        if (load_prop_val(*r) != 0) {
            LOGMSG(LOG_warn, "comp: failed to get property conf during initialization\n");
            continue;
        }
        if (apply_stored(*r) < 0)
            LOGMSG(LOG_warn, "comp: failed to set property during initialization\n");
        notify_prop(r->prop, *r);
    }
    // Handlers may switch other functions (input selection): index, not
    // iterators, and re-check that the controller still exists.
    for (size_t i = 0; _c && i < _c->funcs.size(); ++i) {
        func_rec &fr = *_c->funcs[i];
        for (prop_rec *r : fr.props) {
            if (load_prop_val(*r) != 0)
                continue;
            if (!fr.func->toggleable && apply_stored(*r) < 0)
                LOGMSG(LOG_warn, "comp: failed to set property during initialization\n");
            notify_prop(r->prop, *r);
        }
        if (!fr.func->toggleable)
            continue;
        int v = 0;
        if (config_ctrl_find_int(fr.func->onoff_key, &v) != 0 || v < 0)
            LOGMSG(LOG_err, "comp: failed to get function '%s' on/off config durning initialization\n", fr.func->name);
        else
            set_onoff(fr, v != 0 ? 1 : 0);
        if (fr.func->fmap_category == 0)
            compctrl_update_for_func_onoff_state(fr.func, 1);
    }
    if (_c)
        fmap_apply();
}

const comp_func_t *compctrl_find_func(const char *name)
{
    if (!init_check() || !name)
        return nullptr;
    for (auto &fr : _c->funcs)
        if (strcmp(fr->func->name, name) == 0)
            return fr->func;
    return nullptr;
}

const comp_prop_t *compctrl_find_prop(const char *name)
{
    if (!init_check() || !name)
        return nullptr;
    for (prop_rec *r : _c->globals)
        if (strcmp(r->prop->name, name) == 0)
            return r->prop;
    return nullptr;
}

const comp_prop_t *compctrl_find_func_prop(const comp_func_t *func, const char *name)
{
    if (!func || !name)
        return nullptr;
    for (int i = 0; i < func->item_count; ++i)
        if (func->items[i].kind == COMP_ITEM_PROP && strcmp(func->items[i].prop->name, name) == 0)
            return func->items[i].prop;
    return nullptr;
}

const comp_prop_t *compctrl_find_any_prop(const char *name)
{
    if (const comp_prop_t *p = compctrl_find_prop(name))
        return p;
    if (!_c)
        return nullptr;
    for (auto &fr : _c->funcs)
        if (const comp_prop_t *p = compctrl_find_func_prop(fr->func, name))
            return p;
    return nullptr;
}

const comp_action_t *compctrl_find_action(const char *name)
{
    if (!init_check() || !name)
        return nullptr;
    for (int i = 0; i < _c->def->action_count; ++i)
        if (strcmp(_c->def->actions[i]->name, name) == 0)
            return _c->def->actions[i];
    return nullptr;
}

const comp_info_t *compctrl_find_info(const char *name)
{
    if (!init_check() || !name)
        return nullptr;
    for (int i = 0; i < _c->def->info_count; ++i)
        if (strcmp(_c->def->infos[i]->name, name) == 0)
            return _c->def->infos[i];
    return nullptr;
}

int compctrl_get_prop_val(const comp_prop_t *prop, comp_prop_val_t *out)
{
    if (!init_check())
        return -1;
    prop_rec *r = find_prop_rec(prop);
    if (!r || !out) {
        LOGMSG(LOG_err, "comp: no state for property\n");
        return -1;
    }
    if (r->is_string() && !r->has_string)
        return -1;
    *out = value_of(*r);
    return 0;
}

int compctrl_set_prop_val(const comp_prop_t *prop, const comp_prop_val_t *value)
{
    if (!init_check())
        return -1;
    prop_rec *r = find_prop_rec(prop);
    if (!r || !value) {
        LOGMSG(LOG_err, "comp: no state for property\n");
        return -1;
    }
    change_scope change;
    // Work on a copy: the caller may pass the string this record holds, and
    // the handler may change other properties meanwhile.
    if ((value->is_string != 0) != r->is_string()) {
        LOGMSG(LOG_err, "comp: wrong value type for property '%s'\n", prop->name);
        return -1;
    }
    comp_prop_val_t v = *value;
    v.is_string = r->is_string() ? 1 : 0;
    std::string text;
    if (v.is_string && v.string) {
        text = v.string;
        v.string = text.c_str();
        if (prop->type == COMP_PROP_LOCATION && !location_allowed(prop, v.string)) {
            LOGMSG(LOG_err, "comp: refused location '%s' for property '%s'\n", v.string, prop->name);
            return -1;
        }
    } else if (!v.is_string) {
        v.integer = compctrl_normalised_int(prop, v.integer);
    }

    const int rc = call_set_prop(prop, &v);
    if (rc == 1) {
        LOGMSG(LOG_dbg, "comp: handler ended property change\n");
        return 0;
    }
    if (rc < 0) {
        LOGMSG(LOG_err, "comp: handler failed to set property\n");
        return -1;
    }
    if (!_c)
        return -1;
    r = find_prop_rec(prop);
    if (!r)
        return -1;
    if (r->is_string()) {
        set_string(*r, true, text);
        config_ctrl_set_str(prop->config_key, r->string.c_str());
    } else {
        set_integer(*r, v.integer);
        config_ctrl_set_int(prop->config_key, r->integer);
    }
    notify_prop(prop, *r);
    return 0;
}

int compctrl_get_func_onoff_value(const comp_func_t *func, int *out)
{
    if (!init_check())
        return -1;
    func_rec *r = switchable(func, "comp: requesting config on/off of non-toggleable function\n");
    if (!r || !out)
        return -1;
    *out = r->onoff;
    return 0;
}

int compctrl_set_func_onoff_value(const comp_func_t *func, int on)
{
    if (!init_check())
        return -1;
    func_rec *r = switchable(func, "comp: setting config on/off of non-toggleable function\n");
    if (!r)
        return -1;
    change_scope change;
    store_onoff(*r, on);
    return 0;
}

int compctrl_get_func_onoff_state(const comp_func_t *func, comp_func_state *out)
{
    func_rec *r = switchable(func, "comp: attempted to get state of non-toggleable function\n");
    if (!r || !out)
        return -1;
    *out = state_of(*r);
    return 0;
}

int compctrl_set_func_onoff(const comp_func_t *func, int on)
{
    if (!init_check())
        return -1;
    func_rec *r = switchable(func, "comp: requesting to set on/off of non-toggleable function\n");
    if (!r)
        return -1;
    change_scope change;
    store_onoff(*r, on);
    if (func->fmap_category != 0)
        fmap_modify(func, r->onoff);
    else
        compctrl_update_for_func_onoff_state(func, 0);
    return 0;
}

int compctrl_update_for_func_onoff_state(const comp_func_t *func, int force)
{
    if (!init_check())
        return -1;
    func_rec *r = switchable(func, "comp: attempted to get state of non-toggleable function\n");
    if (!r)
        return -1;
    change_scope change;
    comp_func_state state = state_of(*r);
    if (!force && state == r->last_state)
        return 0;
    const int on = state == COMP_FUNC_ON ? 1 : 0;
    if (on) {
        // The hardware gets the current settings before the feature shows.
        const std::vector<prop_rec *> props = r->props;
        for (prop_rec *p : props)
            if (apply_stored(*p) < 0)
                LOGMSG(LOG_warn, "comp: failed to set property during function on\n");
    }
    const int rc = _c->handlers->set_func ? _c->handlers->set_func(func, on) : 0;
    if (!_c)
        return -1;
    r = find_func_rec(func);
    if (rc < 0) {
        LOGMSG(LOG_err, "comp: handler failed to set function on/off\n");
        // The menus must show the function as it really is.
        compctrl_set_func_onoff_value(func, 1 - on);
        state = state_of(*r);
    }
    notify_func(func);
    if (_c && (r = find_func_rec(func)) != nullptr)
        r->last_state = state;
    return 0;
}

int compctrl_exec_action(const comp_action_t *action)
{
    if (!init_check() || !action)
        return -1;
    change_scope change;
    const int rc = _c->handlers->exec_action ? _c->handlers->exec_action(action) : 0;
    if (rc < 0) {
        LOGMSG(LOG_err, "comp: failed to execute action\n");
        return -1;
    }
    return 0;
}

int compctrl_get_info_content(const comp_info_t *info, void *buffer, int length)
{
    if (!init_check() || !info)
        return -1;
    const int rc = _c->handlers->get_info ? _c->handlers->get_info(info, buffer, length) : 0;
    if (rc < 0) {
        LOGMSG(LOG_err, "comp: failed to get info content\n");
        return -1;
    }
    return 0;
}

void compctrl_add_listener(compctrl_listener_t *listener)
{
    if (!init_check() || !listener)
        return;
    told.add(listener);
}

void compctrl_remove_listener(compctrl_listener_t *listener)
{
    if (!_c)
        return;
    told.remove(listener);
}

linked_list_t *compctrl_get_active_funcs(void)
{
    if (!init_check())
        return nullptr;
    linked_list_t *list = linked_list_create();
    if (!list)
        return nullptr;
    for (auto &fr : _c->funcs) {
        if (!fr->func->toggleable || !fr->onoff)
            continue;
        linked_list_append(list, const_cast<comp_func_t *>(fr->func));
    }
    return list;
}

int compctrl_func_is_single_range(const comp_func_t *func)
{
    return func && !func->toggleable && func->item_count == 1 && func->items[0].kind == COMP_ITEM_PROP &&
                   func->items[0].prop->type == COMP_PROP_RANGE
               ? 1
               : 0;
}

int compctrl_func_is_action(const comp_func_t *func)
{
    return func && !func->toggleable && func->item_count >= 1 && func->items[0].kind == COMP_ITEM_ACTION ? 1 : 0;
}

int comp_select_option_offered(const comp_select_option_t *option, enum hw_model model, int dev_mode)
{
    if (!option)
        return 0;
    if ((option->flags & COMP_OPTION_DEV_ONLY) && !dev_mode)
        return 0;
    const int models = option->flags & (COMP_OPTION_OLED | COMP_OPTION_SB | COMP_OPTION_HB);
    if (!models)
        return 1;
    switch (model) {
    case HW_MODEL_OLED: return (models & COMP_OPTION_OLED) ? 1 : 0;
    case HW_MODEL_SB: return (models & COMP_OPTION_SB) ? 1 : 0;
    case HW_MODEL_HB: return (models & COMP_OPTION_HB) ? 1 : 0;
    // A unit whose panel could not be told offers every option rather
    // than hiding settings its panel may well have.
    case HW_MODEL_UNKNOWN: return 1;
    }
    return 0;
}

std::string compctrl_debug_text(void)
{
    std::lock_guard<std::mutex> hold(model_lock);
    std::string text;
    if (!_c)
        return text;
    for (prop_rec *r : _c->globals)
        text += property_line(*r);
    for (auto &fr : _c->funcs) {
        text += function_line(*fr);
        for (prop_rec *r : fr->props)
            text += property_line(*r);
    }
    return text;
}

void compctrl_internal::set_map_enabled(fmap_entry_t *entry, int enabled)
{
    std::lock_guard<std::mutex> hold(model_lock);
    func_rec *r = _c ? find_func_rec(entry->func) : nullptr;
    if (r)
        keep_before(entry->enabled, r->enabled_before, r->enabled_change);
    entry->enabled = enabled;
}
