// The application subsystems in their start order, and their take-down.
//
// Both lists follow the unit's order. A module that arrives adds its row
// in place of the comment that names it, so the order stays visible here.
#include "app/main/startup.h"

#include <string>

#include "app/base/sound.h"
#include "app/catalog/comp_catalog.h"
#include "app/catalog/comp_handlers.h"
#include "app/catalog/config_def.h"
#include "app/color/fpga_clut_ctrl.h"
#include "app/color/look_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/controls/aspect_ratio_ctrl.h"
#include "app/controls/audio_meter_ctrl.h"
#include "app/controls/battery_ctrl.h"
#include "app/controls/datareset_ctrl.h"
#include "app/controls/falsecolor_ctrl.h"
#include "app/controls/horizon_ctrl.h"
#include "app/controls/image_flip.h"
#include "app/controls/imagecapture_ctrl.h"
#include "app/controls/imageoverlay_ctrl.h"
#include "app/controls/lock_ctrl.h"
#include "app/controls/lookstat_ctrl.h"
#include "app/controls/scope_visibility.h"
#include "app/controls/tally_ctrl.h"
#include "app/controls/verinfo_ctrl.h"
#include "app/devices/fpga_fixer.h"
#include "app/devices/wireless.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "app/menu/menu_hold.h"
#include "app/menus/menus.h"
#include "app/scopes/overlays.h"
#include "app/smartkeys/menu_skedit.h"
#include "app/smartkeys/menu_skedit_look.h"
#include "app/smartkeys/menu_smart.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/ui_resources.h"
#include "app/video/tvpxxxx_loader.h"
#include "app/video/video.h"
#include "app/video/video_io.h"
#include "app/video/videoin_sync_helper.h"
#include "brenmar/base/log.h"
#include "brenmar/unit/hw_types.h"

namespace
{

const char kBootSound[] = "/kt9/sounds/boot-sound";

confirm_ctrl_resources confirm_res;
lookstat_ctrl_resources lookstat_res;
falsecolor_ctrl_init_t falsecolor_res;
horizon_ctrl_init_t horizon_res;
battery_ctrl_init_t battery_res;
listener_t *look_reset_listener = nullptr;

smart_skin_t smart_skin;
skedit_skin_t skedit_skin;
look_skedit_skin_t look_skedit_skin;

image_t *graphic(const char *name) { return ui_resources_image(("../graphics/" + std::string(name) + ".tga").c_str()); }

// The custom guide's keys show its frame ratio, style and colour.
const smart_custom_detail_t kRatioLine = {"ratio", custom_guide_ratio_text};
const smart_detail_entry_t kCustomGuideLines[] = {
    {SMART_DETAIL_CUSTOM, nullptr, &kRatioLine},
    {SMART_DETAIL_PROP, "custom_guide_style", nullptr},
    {SMART_DETAIL_PROP, "custom_guide_color", nullptr},
};
const smart_detail_config_t kDetailRows[] = {{"custom_guide", kCustomGuideLines, 3}};

// The smart-key menu and its two editors, with the menus' fonts and the
// generated graphics. 0, or -1 for the first screen that was refused.
int smart_keys_start()
{
    font_t *f20 = menus_font(20);
    font_t *f22 = menus_font(22);
    smart_skin = {.detail_font = f20,
                  .label_font = menus_font(24),
                  .page_font = menus_font(50),
                  .pages = graphic("pages"),
                  .pages6 = graphic("pages6"),
                  .pages_arrows = graphic("pages_arrows"),
                  .pages_arrows6 = graphic("pages_arrows6"),
                  .pages_marker = graphic("pages_marker"),
                  .key_bg_assignmode = graphic("key_bg_assignmode"),
                  .key_assignmode_arrow_l = graphic("key_assignmode_arrow_l"),
                  .key_assignmode_arrow_r = graphic("key_assignmode_arrow_r"),
                  .on_suppressed = graphic("on_suppressed"),
                  .key_lut_on = graphic("key_lut_on"),
                  .key_lut_off = graphic("key_lut_off"),
                  .key_lut_off_edit = graphic("key_lut_off_edit"),
                  .key_lut_output = graphic("key_lut_output"),
                  .range_pointer = graphic("range_pointer"),
                  .range_scale = graphic("range_scale"),
                  .pospages_bg = graphic("pospages_bg"),
                  .pospages_fg = graphic("pospages_fg")};
    skedit_skin = {.font20 = f20,
                   .font22 = f22,
                   .back_black_clear = graphic("back-black-clear"),
                   .back_clear = graphic("back-clear"),
                   .sk_delete = graphic("sk_delete"),
                   .unused1 = nullptr,
                   .skedit_val_std_hl = graphic("skedit_val_std_hl"),
                   .unused2 = nullptr,
                   .skedit_sel_single_edit = graphic("skedit_sel_single_edit"),
                   .skedit_sel_single_option_bg_on = graphic("skedit_sel_single_option_bg_on"),
                   .s2_sel_single_option_bg_on = graphic("s2_sel_single_option_bg_on"),
                   .skedit_sel_multi_option_bg = graphic("skedit_sel_multi_option_bg"),
                   .skedit_sel_multi_option_bg_focus = graphic("skedit_sel_multi_option_bg_focus"),
                   .skedit_sel_multi_option_bg_on = graphic("skedit_sel_multi_option_bg_on"),
                   .skedit_sel_multi_option_bg_focus_on = graphic("skedit_sel_multi_option_bg_focus_on"),
                   .s2_range_hl = graphic("s2_range_hl"),
                   .range_pointer = graphic("range_pointer"),
                   .range_scale = graphic("range_scale"),
                   .s2_color_pointer = graphic("s2_color_pointer"),
                   .location_go = graphic("location_go")};
    look_skedit_skin = {.font20 = f20,
                        .font22 = f22,
                        .back_black_clear = graphic("back-black-clear"),
                        .back_clear = graphic("back-clear"),
                        .sk_delete = graphic("sk_delete"),
                        .skedit_lut = graphic("skedit_lut"),
                        .skedit_lut_hl = graphic("skedit_lut_hl"),
                        .skedit_pager_bg = graphic("skedit_pager_bg"),
                        .skedit_pager_bg_hl = graphic("skedit_pager_bg_hl"),
                        .skedit_pager_forward = graphic("skedit_pager_forward"),
                        .skedit_pager_back = graphic("skedit_pager_back"),
                        .sk_assign = graphic("sk_assign")};
    if (skedit_menu_register(&skedit_skin, startup.dev_mode) != 0 || look_skedit_menu_register(&look_skedit_skin) != 0)
        return -1;
    return smart_menu_register(&smart_skin, kDetailRows, 1);
}

void smart_keys_stop()
{
    smart_menu_unregister();
    look_skedit_menu_unregister();
    skedit_menu_unregister();
}

const char *video_input_name(int input) { return input == VIDEO_INPUT_COMPONENT ? "component" : "fpga"; }

// One start step: `start` is logged (info) before it runs; when `run`
// returns non-zero and `failure` is set, `failure` is logged at `level` and
// start-up of the subsystems ends there. A step without `failure` cannot
// fail.
struct step {
    const char *start;
    int (*run)();
    const char *failure;
    int level;
};

const step kSteps[] = {
    {"subsystem init: components...\n", [] { return compctrl_init(&compctrl_catalog, &comp_handlers); },
     "components init failed\n", LOG_err},
    {"subsystem init: FPGA color LUT...\n", fpga_clut_ctrl_init, "FPGA color LUT init failed\n", LOG_err},
    {"subsystem init: TVPxxx...\n", tvpxxxx_background_init, "TVPxxx init failed\n", LOG_err},
    {"subsystem init: sound...\n", sound_init, "sound init failed\n", LOG_err},
    {"subsystem init: wireless..\n", wireless_init, "wireless init failed\n", LOG_err},
    {"subsystem init: fpga_fixer...\n", fpga_fixer_start, "fpga_fixer start failed\n", LOG_err},
    {nullptr,
     [] {
         sound_set_volume(100);
         sound_play(kBootSound);
         return 0;
     },
     nullptr, 0},
    {"subsystem init: configuration...\n",
     [] {
         if (config_ctrl_init("/media/flash/kt9.cnf") != 0)
             return -1;
         // Without a file or with a broken one the defaults stay in force.
         config_def_init();
         // A file of another model switches on nothing this unit lacks.
         menus_register_unoffered_settings(hw_get_model());
         config_ctrl_restore_defaults(0);
         config_ctrl_start();
         return 0;
     },
     "config init failed\n", LOG_err},
    {nullptr, datareset_ctrl_init, "datareset-ctrl init failed\n", LOG_err},
    {"subsystem init: overlays...\n", overlays_init, "overlays init failed\n", LOG_info},
    {"subsystem init: video...\n",
     [] { return video_init(video_input_name(startup.video_input), startup.video_standard); }, "video init failed\n",
     LOG_info},
    {nullptr,
     [] {
         image_flip_start();
         return 0;
     },
     nullptr, 0},
    {"subsystem init: video-io...\n", video_io_init, "video-io init failed\n", LOG_info},
    {"subsystem init: videoin-sync-helper...\n", videoin_sync_helper_init, "videoin-sync-helper init failed\n",
     LOG_info},
    {"subsystem init: looks...\n", lookstore_ctrl_init, "look-store init failed\n", LOG_info},
    {nullptr,
     [] {
         if (look_ctrl_init() != 0)
             return -1;
         // Look control sits below the controls, so its data-reset
         // listener is registered for it here.
         look_reset_listener =
             listener_new([](void *, void *, listener_t *) { look_ctrl_restore(); }, nullptr, nullptr);
         datareset_ctrl_add_listener(look_reset_listener);
         return 0;
     },
     "look-ctrl init failed\n", LOG_info},
    {"subsystem init: UI...\n",
     [] {
         letterbox_bars_show();
         return 0;
     },
     nullptr, 0},
    {nullptr, tally_ctrl_init, "tally-ctrl init failed\n", LOG_err},
    {nullptr, imagecapture_ctrl_init, "imagecapture init failed\n", LOG_err},
    {nullptr, imageoverlay_ctrl_init, "imageoverlay init failed\n", LOG_err},
    {nullptr,
     [] {
         falsecolor_res = {ui_resources_image("../graphics/false-color-guide.tga"),
                           ui_resources_image("../graphics/false-color-guide-brenmar.tga")};
         return falsecolor_ctrl_init(&falsecolor_res);
     },
     "falsecolor-ctrl init failed\n", LOG_err},
    {nullptr,
     [] {
         horizon_res = {ui_resources_image("../graphics/horizon_bg_green.tga"),
                        ui_resources_image("../graphics/horizon_bg_red.tga"),
                        ui_resources_image("../graphics/horizon_cursor.tga")};
         return horizon_ctrl_init(&horizon_res);
     },
     "horinzon-ctrl init failed\n", LOG_err},
    {nullptr,
     [] {
         battery_res = {ui_resources_font(30),
                        ui_resources_image("../graphics/battery-bg.tga"),
                        ui_resources_image("../graphics/battery-na-bg.tga"),
                        ui_resources_image("../graphics/battery-bar-green.tga"),
                        ui_resources_image("../graphics/battery-bar-yellow.tga"),
                        ui_resources_image("../graphics/battery-bar-organe.tga"),
                        ui_resources_image("../graphics/battery-bar-red.tga")};
         return battery_ctrl_init(&battery_res);
     },
     "battery-ctrl init failed\n", LOG_err},
    {nullptr, [] { return aspect_ratio_ctrl_init(ui_resources_font(30)); }, "aspect-ratio init failed\n", LOG_err},
    {nullptr, audio_meter_ctrl_init, "audio-meter-ctrl init failed\n", LOG_err},
    {nullptr,
     [] {
         lookstat_res = {ui_resources_font(20), ui_resources_image("../graphics/lutstat_primary_on.tga"),
                         ui_resources_image("../graphics/lutstat_output_on.tga"),
                         ui_resources_image("../graphics/lutstat_linked.tga")};
         return lookstat_ctrl_init(&lookstat_res);
     },
     "lookstat-ctrl init failed\n", LOG_err},
    {nullptr,
     [] {
         confirm_res = {ui_resources_font(24), ui_resources_font(20), ui_resources_font(20), kUiAccentColor};
         return confirm_ctrl_init(&confirm_res);
     },
     "confirm-ctrl init failed\n", LOG_err},
    {nullptr, [] { return verinfo_ctrl_init(ui_resources_font(24)); }, "version info init failed\n", LOG_info},
    {nullptr, lock_ctrl_init, "lock-ctrl init failed\n", LOG_info},
    {nullptr,
     [] {
         compctrl_init_components();
         return 0;
     },
     nullptr, 0},
    {"subsystem init: menus...\n", [] { return menus_init(startup.dev_mode); }, "menus init failed\n", LOG_err},
    // The smart keys use the menus, so they come after them; the program
    // goes on without them.
    {"subsystem init: smart keys...\n",
     [] {
         if (smart_keys_start() != 0)
             LOGMSG(LOG_err, "smart keys init failed\n");
         return 0;
     },
     nullptr, 0},
    {nullptr,
     [] {
         menu_set_no_fade(startup.no_fade);
         menu_hold_set_lock(lock_ctrl_is_locked);
         imageoverlay_ctrl_enable_notices(1);
         return 0;
     },
     nullptr, 0},
};

// The take-down, first to last.
void (*const kUninit[])() = {
    smart_keys_stop,
    menus_uninit,
    lookstat_ctrl_uninit,
    [] {
        datareset_ctrl_remove_listener(look_reset_listener);
        listener_free(look_reset_listener);
        look_reset_listener = nullptr;
        look_ctrl_uninit();
    },
    // The stores serve until look control is down; freeing them keeps the
    // shutdown free of leaks.
    lookstore_ctrl_uninit,
    audio_meter_ctrl_uninit,
    tally_ctrl_uninit,
    aspect_ratio_ctrl_uninit,
    battery_ctrl_uninit,
    horizon_ctrl_uninit,
    falsecolor_ctrl_uninit,
    imageoverlay_ctrl_uninit,
    imagecapture_ctrl_uninit,
    confirm_ctrl_uninit,
    videoin_sync_helper_uninit,
    video_io_uninit,
    [] { video_uninit(); },
    overlays_hide_all,
    // Frees what the scopes hold (backgrounds, counters).
    overlays_uninit,
    wireless_uninit,
    // The sound thread ends with the program; stopping it here keeps a
    // sound from playing on while everything else goes down.
    sound_uninit,
    fpga_clut_ctrl_uninit,
    fpga_fixer_stop,
    // The decoder loader is never joined, but the platform must not be
    // taken down under it while it still sends.
    tvpxxxx_background_wait,
    datareset_ctrl_uninit,
    // The lock's responders and the flip's sensor task go with the UI;
    // forgetting their state lets a later start begin unlocked and upright.
    lock_ctrl_uninit,
    verinfo_ctrl_uninit,
    image_flip_uninit,
    scope_visibility_reset,
    [] {
        compctrl_uninit();
        comp_handlers_reset();
    },
    // Last: the store thread writes a pending change before it ends.
    config_ctrl_uninit,
};

} // namespace

int subsystems_init(void)
{
    for (const step &s : kSteps) {
        if (s.start)
            LOGMSG(LOG_info, "%s", s.start);
        if (s.run() != 0 && s.failure) {
            LOGMSG(s.level, "%s", s.failure);
            return -1;
        }
    }
    return 0;
}

void subsystems_uninit(void)
{
    for (auto uninit : kUninit)
        uninit();
}
