/*
 * Reads screenshots back from the simulator. gallery_picture asks the simulator's control channel
 * for a raster screenshot written to the unit's /tmp, copies the host file into a review directory
 * and decodes it with read_png. read_png accepts only 8-bit RGB PNGs and packs each pixel into a
 * 0x00RRGGBB word.
 */
#include "panel_png.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <png.h>

#include "sim/sim_control.h"
#include "sim/sim_platform.h"

bool read_png(const std::string &path, int *w, int *h, std::vector<uint32_t> *pixels)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng longjmps here on a decode error; the structures and file are released and the call
    // returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    // Other colour types or bit depths are rejected because the loop below assumes exactly 3 bytes
    // per pixel.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    *w = static_cast<int>(png_get_image_width(png, info));
    *h = static_cast<int>(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    pixels->assign(static_cast<size_t>(*w) * *h, 0);
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x) {
            // Pixel x starts at byte 3x of its row. Bytes 0x12, 0x34 and 0x56 pack to 0x00123456.
            png_bytep p = rows[y] + x * 3;
            (*pixels)[static_cast<size_t>(y) * *w + x] = static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
        }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return true;
}

bool gallery_picture(sim_platform &sim, const std::string &name, const std::string &dir, int *w, int *h,
                     std::vector<uint32_t> *pixels)
{
    // A path inside the simulated unit, mapped to a host path by host_of.
    const std::string unit = "/tmp/" + name + ".png";
    // The frame as drawn: these screens are built without the start-up that
    // turns the display for a panel mounted upside down.
    if (sim_control_execute(sim, "screenshot-raster " + unit) != "ok " + unit + "\n")
        return false;
    const std::string shot = sim.host_of(unit.c_str());
    // A set, non-empty KT9_GALLERY_DIR replaces dir.
    const char *env = getenv("KT9_GALLERY_DIR");
    const std::filesystem::path keep = env && *env ? env : dir;
    std::error_code error;
    std::filesystem::create_directories(keep, error);
    // copy_file clears error on success, so the result depends on the copy. A failed copy returns
    // false without reading the PNG.
    std::filesystem::copy_file(shot, keep / (name + ".png"), std::filesystem::copy_options::overwrite_existing, error);
    return !error && read_png(shot, w, h, pixels);
}
