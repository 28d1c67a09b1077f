// The main menu's "looks" sections: the look folders of the stores, for
// the screen look ("Browse") or the output look ("Send Out").
#include "app/menus/main_menu_sources.h"

#include <cstring>
#include <memory>
#include <vector>

#include "app/color/look_ctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "app/menus/menu_lookload.h"
#include "app/ui/ui_resources.h"

namespace
{

// Builds the main menu's look-folder sections, one for the screen look target and one for the
// output target, picked by the definition's primary flag, with at most one live source per target
// kept in `sources`. Each source holds two columns of options: the internal folders in column 0
// and, when the sdcard store has nodes, its root and subfolders in column 1. All options share one
// ops table: state reports whether the target's current look lies directly in the option's folder,
// and a press opens the look-loading menu on that folder. Store changes rebuild both columns,
// while look changes only mark the source changed.
enum folder_class { FOLDER_INTERNAL = 0, FOLDER_COPIED = 1, FOLDER_SDCARD = 2 };

// One option plus its folder class; `option.priv` points back at this wrapper so that `entry_of`
// can recover the class from a bare option.
struct looks_option {
    main_menu_option_t option;
    int folder_class = FOLDER_INTERNAL;
};

// Options sit behind `unique_ptr`, so the option addresses handed out by `option_at` stay put when
// a vector grows during a fill.
struct looks_source_private {
    const looks_source_def_t *def = nullptr;
    std::vector<std::unique_ptr<looks_option>> columns[2];
};

image_t *go_image;
image_t *stored_image;
image_t *label_top;
image_t *label_bottom;

const char *const kTips[] = {"look-longpress", "look-always1", "look-always2", nullptr};

looks_source_private *priv_of(const main_menu_source_t *source)
{
    return static_cast<looks_source_private *>(source->priv);
}

const looks_option *entry_of(const main_menu_option_t *o) { return static_cast<const looks_option *>(o->priv); }

int target_of(const main_menu_option_t *o)
{
    // Primary definitions drive the screen look; every other definition drives the output look.
    return priv_of(o->source)->def->primary ? LOOK_TARGET_SCREEN : LOOK_TARGET_OUTPUT;
}

int has_state(const main_menu_option_t *) { return 1; }
int always(const main_menu_option_t *) { return 1; }
int never(const main_menu_option_t *) { return 0; }

// A look lies directly in `folder` when its path is the folder, a '/' and
// a name without a further '/'.
bool directly_in(const char *path, const std::string &folder)
{
    const size_t n = folder.size();
    // With folder "sdcard": "sdcard/a" is true, "sdcard/x/a" fails the `strchr` test, and
    // "sdcardx/a" fails at `path[n] == '/'`.
    return std::strncmp(path, folder.c_str(), n) == 0 && path[n] == '/' && !std::strchr(path + n + 1, '/');
}

int state(const main_menu_option_t *o)
{
    const int target = target_of(o);
    // An option is lit only while the target's look state is 1, and for the screen target only
    // while the screen look is also enabled.
    if (look_ctrl_get_look_state(target) != 1)
        return 0;
    if (target == LOOK_TARGET_SCREEN && !look_ctrl_get_screen_look_enabled())
        return 0;
    char path[kLookPathMax];
    look_ctrl_get_look_path(target, path, int(sizeof path));
    return directly_in(path, o->id) ? 1 : 0;
}

int get_link(const main_menu_option_t *o, smart_link_t *link)
{
    *link = {};
    link->type = SMART_LINK_LOOK;
    link->look_target = target_of(o);
    // The link gets its own heap copy of the folder id; an allocation failure is reported as -1.
    link->look_folder = strdup(o->id.c_str());
    return link->look_folder ? 0 : -1;
}

image_t *background_image(const main_menu_option_t *o)
{
    return entry_of(o)->folder_class == FOLDER_COPIED ? stored_image : go_image;
}

int label_inset(const main_menu_option_t *o, int inset)
{
    // Options for copied folders use a fixed inset of 26 in place of the one the caller passes in.
    return entry_of(o)->folder_class == FOLDER_COPIED ? 26 : inset;
}

void open_folder(const main_menu_option_t *o)
{
    lookload_menu_set_folder(o->id.c_str());
    lookload_menu_set_target(target_of(o));
    menu_controller_open("lookload_menu");
}

void press(main_menu_option_t *o) { open_folder(o); }

void long_press(main_menu_option_t *o)
{
    open_folder(o);
    // The menu is opened first and only then switched into skassign mode.
    menu_controller_set_skassign_mode("lookload_menu");
}

const main_menu_option_ops_t kOps = {has_state,        state,       always, never,     nullptr, always, get_link,
                                     background_image, label_inset, press,  long_press};

int column_count(const main_menu_source_t *) { return 2; }

int option_count(const main_menu_source_t *source, int column)
{
    // Any column outside 0 and 1 counts as empty.
    return column == 0 || column == 1 ? int(priv_of(source)->columns[column].size()) : 0;
}

main_menu_option_t *option_at(const main_menu_source_t *source, int column, int index)
{
    if (column != 0 && column != 1)
        return nullptr;
    auto &list = priv_of(source)->columns[column];
    return index >= 0 && index < int(list.size()) ? &list[size_t(index)]->option : nullptr;
}

image_t *label_image(const main_menu_source_t *, int which) { return which == 1 ? label_bottom : label_top; }

int source_enabled(const main_menu_source_t *source)
{
    // The primary source is always enabled; the output source is enabled only while looks are not
    // linked.
    return priv_of(source)->def->primary || !look_ctrl_get_looks_linked();
}

void add(main_menu_source_t *source, int column, int folder_class, const std::string &path, const char *label)
{
    auto entry = std::make_unique<looks_option>();
    main_menu_option_t &o = entry->option;
    o.kind = 0;
    o.id = path;
    char buffer[512];
    if (label) {
        o.label = label;
    } else {
        // With no given label, the display name comes from the look store; the same buffer is then
        // reused for the detail path.
        lookstore_ctrl_get_display_name(path.c_str(), 1, buffer, sizeof buffer);
        o.label = buffer;
    }
    lookstore_ctrl_get_display_path(path.c_str(), 1, buffer, sizeof buffer);
    o.detail = buffer;
    o.has_detail = true;
    o.ops = &kOps;
    o.source = source;
    // Set before the move, since the wrapper's address does not change when ownership passes to
    // the column.
    o.priv = entry.get();
    entry->folder_class = folder_class;
    priv_of(source)->columns[column].push_back(std::move(entry));
}

void looks_source_fill(main_menu_source_t *source)
{
    add(source, 0, FOLDER_INTERNAL, "default_log_correction", nullptr);
    add(source, 0, FOLDER_INTERNAL, "internal_created", nullptr);
    add(source, 0, FOLDER_COPIED, "internal_copied", nullptr);
    linked_list_t *nodes = lookstore_ctrl_get_nodes("sdcard");
    // Column 1 is filled only when the sdcard store has at least one node: first its root labelled
    // "Root", then each node that is not an item as "sdcard/<name>".
    if (nodes && linked_list_size(nodes) > 0) {
        add(source, 1, FOLDER_SDCARD, "sdcard", "Root");
        for (linked_node_t *n = nodes->head; n; n = n->next) {
            auto *node = static_cast<lookstore_node_t *>(n->data);
            if (!node->is_item)
                add(source, 1, FOLDER_SDCARD, std::string("sdcard/") + node->name, nullptr);
        }
    }
    // The node list is freed whether or not it was empty.
    if (nodes)
        lookstore_ctrl_free_nodes(nodes);
}

// One pair of listeners per look target, so that removing one source's
// leaves the other's.
main_menu_source_t *sources[2];

void stores_changed(void *user)
{
    auto *source = static_cast<main_menu_source_t *>(user);
    // The rebuild finds the focus again by the id of the option it points
    // at, so the old options live until it has done so.
    std::vector<std::unique_ptr<looks_option>> old[2];
    for (int column = 0; column < 2; ++column)
        old[column].swap(priv_of(source)->columns[column]);
    looks_source_fill(source);
    main_menu_source_rebuild(source);
}

// Each target has its own fixed trampolines, because removal works by function pointer and the
// listener user pointer is passed as null.
void stores_changed_screen(void *) { stores_changed(sources[0]); }
void stores_changed_output(void *) { stores_changed(sources[1]); }
void look_changed_screen(void *) { main_menu_source_changed(sources[0]); }
void look_changed_output(void *) { main_menu_source_changed(sources[1]); }

main_menu_source_t *looks_source_create(const void *data)
{
    auto *def = static_cast<const looks_source_def_t *>(data);
    // Slot 0 is the screen target and slot 1 the output; a null definition or a second source for
    // an occupied slot yields null.
    const int slot = def && def->primary ? 0 : 1;
    if (!def || sources[slot])
        return nullptr;
    auto *source = new main_menu_source_t{};
    auto *p = new looks_source_private{};
    p->def = def;
    source->priv = p;
    looks_source_fill(source);
    source->provider_uid = "looks";
    // A missing title falls back to "Browse" for the screen and "Send Out" for the output.
    source->title = def->title ? def->title : def->primary ? "Browse" : "Send Out";
    source->uid = def->uid;
    source->tips = kTips;
    source->show_hint = 1;
    source->column_count = column_count;
    source->option_count = option_count;
    source->option_at = option_at;
    source->label_image = label_image;
    source->enabled = source_enabled;
    // The slot is filled before the listeners are added, so that any callback finds this source.
    sources[slot] = source;
    lookstore_ctrl_add_listener(nullptr, slot == 0 ? stores_changed_screen : stores_changed_output, nullptr);
    look_ctrl_add_listener(slot == 0 ? look_changed_screen : look_changed_output, nullptr);
    return source;
}

void looks_source_destroy(main_menu_source_t *source)
{
    if (!source)
        return;
    // A source held in neither slot is still freed, but no listeners are removed for it.
    const int slot = sources[0] == source ? 0 : sources[1] == source ? 1 : -1;
    if (slot >= 0) {
        lookstore_ctrl_remove_listener(slot == 0 ? stores_changed_screen : stores_changed_output);
        look_ctrl_remove_listener(slot == 0 ? look_changed_screen : look_changed_output);
        sources[slot] = nullptr;
    }
    delete priv_of(source);
    delete source;
}

const main_menu_provider_t kProvider = {"looks", looks_source_create, looks_source_destroy};

} // namespace

int looks_provider_register(void)
{
    // The shared images are loaded here, before the provider is registered, so they are set by the
    // time any source draws.
    go_image = ui_resources_image("../graphics/main_menu_option_bg_go.tga");
    stored_image = ui_resources_image("../graphics/main_menu_option_bg_stored.tga");
    label_top = ui_resources_image("../graphics/main_menu_loadlut_label_top.tga");
    label_bottom = ui_resources_image("../graphics/main_menu_loadlut_label_bottom.tga");
    return main_menu_add_source_provider(&kProvider);
}

int looks_folder_holds(const char *look_path, const char *folder)
{
    // Null on either side gives 0; otherwise the check is the same direct-child test the option
    // state uses.
    return look_path && folder && directly_in(look_path, folder) ? 1 : 0;
}
