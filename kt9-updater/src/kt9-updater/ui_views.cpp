#include "updater/kt9-updater/ui_views.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/unit/version.h"
#include "updater/engine/update.h"
#include "updater/kt9-updater/file_select.h"
#include "updater/kt9-updater/widget_confirm.h"
#include "updater/kt9-updater/widget_progress.h"

namespace
{

constexpr int kScreenW = 1280;
constexpr int kConfirmBottom = 700;
constexpr int kProgressY = 636;
constexpr unsigned long long kStartDelayMs = 1000;
constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kRed = 0xffff0000;
constexpr uint32_t kGreen = 0xff00ff00;

void delete_widget(widget_t **w)
{
    if (*w)
        widget_delete(*w);
    *w = nullptr;
}

// Every view shows at most a text box, a confirm widget and a progress bar;
// only the current view's are set.
struct view_widgets {
    widget_t *box = nullptr;
    widget_t *confirm = nullptr;
    widget_t *progress = nullptr;
};
view_widgets shown;

void view_cleanup()
{
    delete_widget(&shown.box);
    delete_widget(&shown.confirm);
    delete_widget(&shown.progress);
}

int show_box(const char *text)
{
    shown.box = ui_views_text_box(text);
    return shown.box ? 0 : -1;
}

// The boot loader passes "scrollwheels" when the unit was started with the
// scroll wheels held: the user asks to update whatever the flashed system.
bool booted_with_scrollwheels()
{
    unique_fd fd(plat_open("/proc/cmdline", O_RDONLY));
    if (fd.get() < 0)
        return false;
    char line[4096] = {};
    ssize_t n = plat_read(fd.get(), line, sizeof(line) - 1);
    return n > 0 && strstr(line, "scrollwheels") != nullptr;
}

// --- startup: a short pause, then the update file and the version gate.

struct startup_state {
    int state = 0;
    unsigned long long deadline = 0;
};
startup_state startup;

void ignore_progress(int) {}
void ignore_complete(int) {}

int startup_setup()
{
    startup = startup_state{};
    if (show_box("Reading update file...") != 0)
        return -1;
    ui_views_subtitle_set("Looking for update software...");
    return 0;
}

void startup_tick(unsigned long long msec)
{
    switch (startup.state) {
    case 0:
        startup.deadline = msec + kStartDelayMs;
        startup.state = 1;
        break;
    case 1:
        if (msec >= startup.deadline)
            startup.state = 2;
        break;
    case 2: {
        LOGMSG(LOG_info, "Find file name\n");
        const char *file = get_selected_file();
        if (!file) {
            LOGMSG(LOG_info, "No update file found\n");
            ui_errormsg_set("No firmware file found.");
            ui_move_to_view(UI_CTRL_VIEW_ERROR);
            return;
        }
        LOGMSG(LOG_info, "update file_name %s\n", file);
        // A file that does not load leaves the engine without subfiles: the
        // update view then fails it without writing anything, and the user
        // sees the failure.
        init_update_from_file(file, ignore_progress, ignore_complete);
        startup.state = 3;
        break;
    }
    case 3: {
        if (is_dm_installation()) {
            ui_move_to_view(UI_CTRL_VIEW_UPDATE);
            return;
        }
        const int flashed_major = version_get_system_major(1);
        printf("flashed_major is %d\n", flashed_major);
        if (booted_with_scrollwheels()) {
            printf("Booted with scrollwheels pressed\n");
            ui_move_to_view(UI_CTRL_VIEW_UPDATE);
        } else if (flashed_major > 1) {
            ui_move_to_view(UI_CTRL_VIEW_UPDATE);
        } else {
            ui_move_to_view(UI_CTRL_VIEW_INTRO);
        }
        return;
    }
    default: break;
    }
}

// --- intro: the flashed system is too old to update from.

int intro_setup()
{
    if (show_box("Cannot upgrade directly from Farrow.1.x.\nPlease first upgrade to Quillon.2.0.") != 0)
        return -1;
    const ui_resources *r = ui_r();
    shown.confirm =
        confirm_widget_create(r->std, r->negative, r->deselect, "The update will be cancelled.", nullptr, "Ok");
    if (!shown.confirm)
        return -1;
    int x = 0, y = 0, w = 0, h = 0;
    widget_get_location(shown.confirm, &x, &y, &w, &h);
    x = (kScreenW - w) / 2;
    if (x % 2)
        --x;
    widget_move(shown.confirm, x, kConfirmBottom - h);
    widget_enable(shown.confirm, 1);
    ui_views_subtitle_set("Ready to update");
    return 0;
}

void intro_handle_event(struct event *e)
{
    switch (e->type) {
    case EVENT_SCROLL_LEFT:
    case EVENT_SCROLL_RIGHT: confirm_widget_toggle(shown.confirm); break;
    case EVENT_PUSH:
        LOGMSG(LOG_info, "user canceled update\n");
        ui_move_to_view(UI_CTRL_VIEW_CANCELED);
        break;
    default: break;
    }
}

// --- canceled

int canceled_setup()
{
    ui_views_subtitle_set("Update canceled");
    return show_box("Please remove the storage device and restart the unit.");
}

// --- update: the engine runs inside the setup; the main loop is stopped
// meanwhile, so the progress callback draws.

int update_result = 1;

void update_progress_shown(int percent)
{
    progress_widget_set_progress(shown.progress, percent);
    ui_tick();
    widgets_redraw();
}

void update_completed(int result)
{
    update_result = result;
    LOGMSG(LOG_info, result == 0 ? "upgrade complete\n" : "update failed\n");
    // Cleans up this view (its widgets go) while its setup is still running.
    ui_move_to_view(UI_CTRL_VIEW_COMPLETE);
}

int update_setup_view()
{
    if (show_box("Update in progress. Please do not remove power.") != 0)
        return -1;
    shown.progress = progress_widget_create();
    if (!shown.progress)
        return -1;
    int x = 0, y = 0, w = 0, h = 0;
    widget_get_location(shown.progress, &x, &y, &w, &h);
    widget_move(shown.progress, (kScreenW - w) / 2, kProgressY);
    widget_enable(shown.progress, 1);
    ui_views_subtitle_set("Updating...");
    // The checks before the first write take a moment: show the view first.
    widgets_redraw();

    update_setup(update_progress_shown, update_completed);
    update_do();
    // The completion has moved on to "complete": this view's widgets are
    // gone and nothing of it may be touched here.
    return 0;
}

void update_tick(unsigned long long) {}

// --- complete

int complete_setup()
{
    if (update_result == 0) {
        ui_views_subtitle_set_color("Update complete", kGreen, kBlack);
        char text[256];
        snprintf(text, sizeof(text), "Update has completed. Please remove the %s, then unplug and re-power the unit.",
                 get_selected_file_source());
        return show_box(text);
    }
    ui_views_subtitle_set_color("Update failed", kRed, kBlack);
    return show_box("Update has failed. Please unplug and re-power the unit to retry update.");
}

// --- error

int error_setup()
{
    LOGMSG(LOG_info, "error message display: %s\n", ui_errormsg_get());
    ui_views_subtitle_set_color("Error", kRed, kBlack);
    return show_box(ui_errormsg_get());
}

} // namespace

const struct ui_ctrl_view ui_ctrl_view_table[UI_CTRL_VIEW_COUNT] = {
    {"none", nullptr, nullptr, nullptr, nullptr},
    {"startup", startup_setup, view_cleanup, nullptr, startup_tick},
    {"intro", intro_setup, view_cleanup, intro_handle_event, nullptr},
    {"canceled", canceled_setup, view_cleanup, nullptr, nullptr},
    {"update", update_setup_view, view_cleanup, nullptr, update_tick},
    {"complete", complete_setup, view_cleanup, nullptr, nullptr},
    {"error", error_setup, view_cleanup, nullptr, nullptr},
};

int ui_views_update_result(void) { return update_result; }

void ui_views_reset(void)
{
    view_cleanup();
    startup = startup_state{};
    update_result = 1;
}
