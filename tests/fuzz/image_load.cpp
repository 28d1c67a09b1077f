// The image loader on any file content, as the image overlay takes pictures
// from the SD card: under each name the loader tells types by (the first
// byte of the input picks it), through the JPEG decoder and on to the
// general loader, for PNG, JPEG and TGA content. A picture it gives fits the
// screen; whatever it refuses it refuses before decoding, so no input
// costs more than a screen's worth.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "brenmar/codec/buffer_memory.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/gui/widgets.h"
#include "fuzz/support/fuzz_sim.h"

namespace
{

bool set_up()
{
    // No window: the loader needs SDL's surfaces, not a display.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    fuzz_sim_setup();
    buffer_memory_init();
    return kt9_fb_init({1280, 800}, {640, 400}) == 0 && widgets_init() == 0;
}

// Names by which the loader picks its path: the JPEG decoder first, or the
// general loader, which takes TGA by the name alone.
const char *const kNames[] = {"/media/sdcard/overlay.jpg", "/media/sdcard/overlay.png", "/media/sdcard/overlay.tga",
                              "/media/sdcard/overlay.JPEG"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = set_up();
    if (!ready) {
        fprintf(stderr, "image_load: no widgets\n");
        abort();
    }
    if (size < 1)
        return 0;
    const char *name = kNames[data[0] % 4];
    fuzz_write_unit_file(name, data + 1, size - 1);
    // Both entries: premultiplied, and the overlay's flat alpha.
    image_t *image = data[0] & 4 ? image_load(name) : image_load_width_flat_alpha(name, 127);
    if (image) {
        int w = 0, h = 0;
        image_info(image, &w, &h);
        // Larger than the screen is allowed (a camera's still), larger
        // than the loader's limits is not.
        if (w <= 0 || h <= 0 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE || int64_t{w} * h > IMAGE_MAX_PIXELS) {
            fprintf(stderr, "image_load: %s gave %d x %d pixels\n", name, w, h);
            abort();
        }
        image_delete(image);
    }
    return 0;
}
