// What the on-screen controls share and start-up provides: the three fonts
// of the UI core, images kept for the life of the process, the start-up
// logo, the letterbox bars and the display switch. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// The accent colour of dialogs and highlights.
constexpr unsigned int kUiAccentColor = 0xff20a200;

// Loads the display font at 20, 24 and 30 points, once per process (a
// later call keeps what is loaded). A size that fails to load stays NULL
// and is handed on as NULL.
void ui_resources_load_fonts(void);
// The font of that point size (20, 24 or 30), or NULL.
font_t *ui_resources_font(int size);

// The image at `path` (relative to the working directory, "../graphics/x.tga"),
// loaded at its first request and kept until ui_resources_release; NULL
// when it cannot be loaded (image_load logs why), asked again next time.
image_t *ui_resources_image(const char *path);
// Frees every image handed out; the fonts stay for the process.
void ui_resources_release(void);

// The start-up logo centred on the screen, then the display on. The logo
// stays until logo_remove (end of start-up, or ui_core_uninit).
void logo_display(void);
void logo_remove(void);

// Black bars above and below the picture of the video plane, covering the
// screen's lines it leaves (none for an 800-line picture; 720 lines when no
// plane is open), shown for the program's life; widgets_uninit frees them.
void letterbox_bars_show(void);

// The backlight, or the OLED panel on the OLED model, on (1) or off (0).
void display_enable(int enable);
