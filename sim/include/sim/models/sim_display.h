// The simulated display of the DM365: four framebuffer nodes "/dev/fb0" to
// "/dev/fb3" (OSD, picture window, OSD attribute plane, second video
// window) with their memory, screen information, window position, zoom,
// expansion, bitmap configuration, blank state and pan offset; the console
// "/dev/tty0" with its KD mode; and the panel that shows what the display
// controller composes from the planes.
//
// The framebuffers answer the standard requests of <linux/fb.h> and the
// DaVinci requests of "brenmar/davinci_fb.h" as the driver does, with an
// injectable errno per request. The vertical sync wait lasts until the next
// frame of the panel on the simulated clock (60 Hz).
#pragma once

#include <cstddef>
#include <cstdint>
#include <linux/fb.h>
#include <memory>
#include <string>
#include <vector>

#include "brenmar/display/davinci_fb.h"
#include "sim/models/sim_panel.h"
#include "sim/sim_device.h"

class sim_platform;

class sim_display
{
public:
    static constexpr int kPlanes = 4;
    static constexpr uint64_t kFramePeriodNs = 1000000000ull / 60;

    explicit sim_display(sim_platform &sim);
    ~sim_display();
    sim_display(const sim_display &) = delete;
    sim_display &operator=(const sim_display &) = delete;

    // The state of one framebuffer node, by device number.
    struct plane_state {
        struct fb_var_screeninfo var;
        uint32_t x = 0, y = 0;
        uint32_t zoom_h = 0, zoom_v = 0;
        uint32_t h_expand = 0, v_expand = 0;
        struct vpbe_bitmap_config_params bitmap;
        bool blanked = false;
        int open_files = 0;
        int mappings = 0;
    };
    plane_state plane(int number) const;
    // The node's memory (all of it, as mmap gives it).
    uint8_t *memory(int number);
    size_t capacity(int number) const;

    // Fault switches: every following request (open, mmap, ioctl number)
    // fails with `err` until it is set back to 0.
    void fail_open(int number, int err);
    void fail_mmap(int number, int err);
    void fail_request(int number, unsigned long request, int err);
    // The same, after `successes` more of that request have succeeded.
    void fail_request_after(int number, unsigned long request, int successes, int err);
    // Holds every pan (FBIOPAN_DISPLAY) of node `number` until released:
    // the panning thread waits inside its request, as behind a slow driver,
    // so that a test can stop a thread at that point of its work.
    void hold_pans(int number, bool on);
    // Pans of the node waiting behind such a hold now.
    int pans_waiting(int number) const;
    // The ioctl requests each node received, in order.
    std::vector<unsigned long> requests(int number) const;
    int request_count(int number, unsigned long request) const;
    void clear_requests();
    uint64_t vsyncs() const;

    // The panel.
    int panel_width() const { return panel_w_; }
    int panel_height() const { return panel_h_; }
    // What the display controller sends to the panel now, 0x00RRGGBB per
    // pixel, row by row, in the controller's own scan order.
    std::vector<uint32_t> compose();
    // What a person in front of the panel sees: the composed frame, turned
    // by 180 degrees on the panel models that are mounted upside down in the
    // housing (SB and HB, as the MSP430 reports the panel).
    std::vector<uint32_t> view();
    bool mounted_inverted();
    // Writes what the panel shows (`view`), or with `raster` the frame as
    // composed (`compose`), as a PNG to a host path; 0, or -1 with the reason
    // in *error.
    int screenshot(const std::string &host_path, std::string *error, bool raster = false);
    // Shows the panel in an SDL window (the programs turn it on when a
    // display is available): each time the program waits for the OSD's
    // vertical sync, the panel thread reads the planes and composes what
    // changed, and the waiting thread shows it before the wait ends (on
    // real time: unless the sync comes first; it is then shown at the next
    // wait, which waits for its own composition). SDL is only used from
    // that thread.
    void set_window(bool on);
    // How many frames the window has been given: one per vertical sync of
    // the OSD at which the panel changed.
    uint64_t presented() const;
    // The same, with the frames among them that showed a change of the OSD
    // and when the last of those was shown (the host's monotonic clock,
    // CLOCK_MONOTONIC): what the "panel" command reports, to measure how
    // soon a press reaches the window.
    struct window_record {
        uint64_t frames = 0;
        uint64_t osd_frames = 0;
        uint64_t osd_at_ns = 0;
    };
    window_record window_shown() const;
    // Writes the last frame the panel showed as a PNG at the end of the run.
    void set_exit_screenshot(const std::string &host_path);

    // For the framebuffer nodes.
    struct impl;
    impl &state() { return *impl_; }

private:
    int panel_w_ = 1280;
    int panel_h_ = 800;
    std::unique_ptr<impl> impl_;
};

// The console: records the KD mode it was switched to and unblank requests.
class sim_tty_device final : public sim_device
{
public:
    std::unique_ptr<sim_open_file> open(int flags, int *err) override;
    int kd_mode() const;
    std::vector<int> kd_modes() const;
    int unblanks() const;
    void fail_open(int err);
    void fail_request(unsigned long request, int err);

    struct state;
    sim_tty_device();
    ~sim_tty_device() override;

private:
    std::shared_ptr<state> state_;
};

// Adds "/dev/fb0".."/dev/fb3" and "/dev/tty0" to `sim` and the control
// commands of the panel.
void sim_display_install(sim_platform &sim);
// The display and console of `sim`; nullptr when not installed.
std::shared_ptr<sim_display> sim_display_of(sim_platform &sim);
std::shared_ptr<sim_tty_device> sim_tty_of(sim_platform &sim);
