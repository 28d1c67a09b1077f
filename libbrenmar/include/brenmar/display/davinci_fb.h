// Requests of the DM365 (DaVinci VPBE) display driver on its framebuffers,
// which the kernel's UAPI headers lack. Beside them the driver answers the
// standard requests of <linux/fb.h>.
#pragma once

#include <linux/ioctl.h>
#include <stdint.h>

// Window position on the display. The argument is the position itself,
// passed by value, not a pointer to it.
#define FBIO_SETPOSX _IOW('F', 0x22, uint32_t)
#define FBIO_SETPOSY _IOW('F', 0x23, uint32_t)

// Zoom factor codes per direction: 0 x1, 1 x2, 2 x4.
struct zoom_params {
    uint32_t window_id;
    uint32_t zoom_h;
    uint32_t zoom_v;
};
#define FBIO_SETZOOM _IOW('F', 0x24, struct zoom_params)

enum vpbe_h_exp_ratio {
    H_EXP_OFF = 0,
    H_EXP_9_OVER_8 = 1,
    H_EXP_3_OVER_2 = 2,
};

enum vpbe_v_exp_ratio {
    V_EXP_OFF = 0,
    V_EXP_6_OVER_5 = 1,
};

struct vpbe_video_expansion {
    uint32_t horizontal; // enum vpbe_h_exp_ratio
    uint32_t vertical;   // enum vpbe_v_exp_ratio
};

struct vpbe_video_config_params {
    uint32_t cb_cr_order;
    struct vpbe_video_expansion exp_info;
};
#define FBIO_SET_VIDEO_CONFIG_PARAMS _IOW('F', 0x37, struct vpbe_video_config_params)

// Bitmap (OSD) window configuration: the colour-lookup index table of the
// 1, 2 and 4-bit modes, RGB attenuation of 16-bit pixels and the CLUT.
struct vpbe_bitmap_config_params {
    uint8_t clut_idx[16];
    uint8_t attenuation_enable;
    uint8_t clut_select;
};
#define FBIO_GET_BITMAP_CONFIG_PARAMS _IOR('F', 0x38, struct vpbe_bitmap_config_params)
#define FBIO_SET_BITMAP_CONFIG_PARAMS _IOW('F', 0x39, struct vpbe_bitmap_config_params)

#ifdef __cplusplus
static_assert(sizeof(struct zoom_params) == 12, "zoom_params is three words");
static_assert(sizeof(struct vpbe_video_config_params) == 12, "video config is three words");
static_assert(sizeof(struct vpbe_bitmap_config_params) == 18, "bitmap config is 18 bytes");
#endif
