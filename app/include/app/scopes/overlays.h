// The software scopes: waveform, luma histogram, YCbCr parade and
// vectorscope, drawn by the ARM into the second video plane (FB_VIDEO_1)
// over the picture. One slot per scope keeps its size, location, param,
// intensity and whether it is shown; only the first shown slot (in slot
// order) is placed and drawn.
//
// An idle-priority thread takes the newest frame the video transfer thread
// has put on screen (a one-slot mailbox: a frame not yet taken is replaced
// by the newer one), computes the scope into the plane's hidden buffer and
// pans to it; the frame is the thread's from when it is handed over until
// that pass ends, and the video path leaves it alone meanwhile. Every change of geometry (show, hide, size, location,
// param, flips, markings, video size) switches the plane off, which stops and joins the thread, and back on; intensity,
// zoom, resolution and style changes stop and restart the thread around the change.
//
// Threads: overlays_set_frame and overlays_frame_in_use are the video
// transfer thread's; everything else runs on the main thread. Until
// overlays_init, overlays_set_frame and overlays_update_video_size only
// remember their values, overlays_frame_in_use and overlays_drop_frames
// work as ever, and every other call refuses or does nothing.
#pragma once

#include "brenmar/display/rect.h"

// Scope ids, also the slot order.
enum overlay_id {
    OVERLAY_WAVEFORM = 0,
    OVERLAY_HISTOGRAM = 1,
    OVERLAY_YCBCR_PARADE = 2,
    OVERLAY_VECTORSCOPE = 3,
};
#define OVERLAY_COUNT 4

// Where a scope that is not full-screen sits over the picture.
enum overlay_location {
    OVERLAY_UPPER_LEFT = 0,
    OVERLAY_UPPER_RIGHT = 1,
    OVERLAY_LOWER_LEFT = 2,
    OVERLAY_LOWER_RIGHT = 3,
};

// Scope sizes: 0 small, 1 full width (large for the vectorscope), 2 full
// screen, which is centred and hides the picture. Not every scope has
// every size (the parade has 1 and 2).
#define OVERLAY_SIZE_FULL_SCREEN 2

// A scope: one static record per scope, driven by the manager.
typedef struct overlay_scope {
    int id;
    // One-time set-up (backgrounds); 0 or negative.
    int (*init)(void);
    // Takes the slot's size and values with the video frame size; 0, or
    // negative when the size is not one of the scope's or memory is short,
    // in which case the scope keeps its previous configuration.
    int (*configure)(int size, rect_size_t video, int markings, int param, int hflip, int vflip, int intensity);
    // The plane size and its hardware vertical zoom (0 x1, 1 x2) and 6/5
    // expansion for the configured size; the caller presets the outputs.
    void (*dimensions)(rect_size_t *size, int *vzoom, int *vexpand);
    // Non-zero when the slot's location applies at `size`; NULL: always.
    int (*location_applies)(int size);
    // Draws the scope of one UYVY frame of the configured video size into
    // a plane buffer of the size `dimensions` gives. Overlay thread.
    void (*compute)(const void *frame, void *plane);
} overlay_scope_t;

typedef struct overlay_slot {
    const overlay_scope_t *scope;
    int size;      // initially 1
    int location;  // initially OVERLAY_LOWER_LEFT
    int param;     // initially 0 (the waveform's scale: 1 0-100 IRE, 0 0-255)
    int intensity; // 0 to 100, initially 0
    int enabled;   // initially 0
} overlay_slot_t;

// Initialises every scope (a scope whose set-up fails cannot be shown).
// 0, or -1 when some scope failed.
int overlays_init(void);
// Hides every scope and frees what the scopes hold; the slots return to
// their initial values. Safe without init and twice.
void overlays_uninit(void);

// The video transfer thread's hand-off: frame `index` of FB_VIDEO_0 is on
// screen now. Never waits for a scope.
void overlays_set_frame(int index);
// Non-zero while frame `index` waits for the overlay thread or is read by
// it: the video path gives that frame back to the capture, or draws into
// it, only once this is 0. Never waits.
int overlays_frame_in_use(int index);
// Forgets the frame waiting and waits until the overlay thread has let go
// of the frame it reads, for a video path about to give every capture
// buffer back at once. Main thread.
void overlays_drop_frames(void);

// Shows scope `id` alone (any other shown scope is hidden first). 0, or -1
// for an unknown id or a scope whose set-up failed.
int overlays_show(int id);
// Hides scope `id` when it is shown; the plane goes off when no scope is
// left. Unknown ids are ignored.
void overlays_hide(int id);
// Hides every scope (shutdown).
void overlays_hide_all(void);

// 0, or -1 for an unknown id or location; nothing changes when the value
// is the same.
int overlays_set_location(int id, int location);
int overlays_set_param(int id, int param);
// 0, or -1 for an unknown id or a size the scope refuses (the old size
// stays and the plane stays off).
int overlays_set_size(int id, int size);
// 0 to 100; 0, or -1 for an unknown id.
int overlays_set_intensity(int id, int intensity);
void overlays_set_flip(int hflip, int vflip);
// The scope backgrounds (graticules) on or off.
void overlays_set_markings(int on);
// Re-reads the size of FB_VIDEO_0 (the video transfer module calls it when
// it sets up its frames).
void overlays_update_video_size(void);
// The vectorscope's 200 % zoom on or off.
void overlays_set_vectorscope_zoom(int on);
// Waveform resolution 0 "low", 1 "medium", 2 "high", 3 "highest".
void overlays_set_waveform_resolution(int resolution);
// Waveform style 0 luminance, 1 blue chrominance (Cb), 2 red chrominance (Cr).
void overlays_set_waveform_style(int style);

// Start and stop the overlay thread; 0, or -1 when it cannot be created.
int overlays_loop_start(void);
void overlays_loop_stop(void);
