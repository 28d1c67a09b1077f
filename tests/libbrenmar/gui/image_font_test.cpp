#include <gtest/gtest.h>

#include <SDL_image.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "brenmar/base/log.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/codec_engine.h"
#include "brenmar/gui/widget_frame.h"
#include "brenmar/gui/widgets.h"
#include "widgets_fixture.h"

namespace
{

std::string format(size_t max, const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    std::string text = widget_frame_vformat(max, f, ap);
    va_end(ap);
    return text;
}

class image_font_test : public widgets_fixture
{
protected:
    image_font_test() { buffer_memory_init(); }

    // A PNG of w x h opaque pixels of one colour, written with SDL.
    void write_png(const std::string &unit_path, int w, int h, uint32_t argb)
    {
        // SDL 1.2 saves only BMP; SDL_image reads it the same way as a PNG
        // through IMG_Load, which is all the SDL path sees.
        SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
        auto *p = static_cast<uint32_t *>(s->pixels);
        std::fill(p, p + size_t(w) * h, argb);
        std::string target = host(unit_path);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        ASSERT_EQ(SDL_SaveBMP(s, target.c_str()), 0);
        SDL_FreeSurface(s);
    }
    // A JPEG of w x h grey pixels.
    void write_jpeg(const std::string &unit_path, int w, int h, uint8_t grey = 128)
    {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr jerr{};
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        unsigned char *mem = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &mem, &size);
        cinfo.image_width = JDIMENSION(w);
        cinfo.image_height = JDIMENSION(h);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<uint8_t> row(size_t(w) * 3, grey);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        write_unit_file(unit_path, std::string(reinterpret_cast<char *>(mem), size));
        free(mem);
    }
    bool logged_starting(const std::string &prefix) const
    {
        for (const std::string &l : log_.lines())
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(image_font_test, LoaderIsChosenByTheFileName)
{
    log_level_enable(LOG_dbg);
    // Names that take the JPEG path try the decoder first; its messages
    // show which path a name took (these files are not JPEGs).
    struct row {
        const char *name;
        bool jpeg_path;
    };
    const row rows[] = {
        {"/kt9/graphics/a.jpg", true},      {"/kt9/graphics/x.JPEG", true},   {"/kt9/graphics/b.Jpg", true},
        {"/kt9/graphics/a.jpg.png", false}, {"/kt9/graphics/pic.bmp", false},
    };
    for (const row &r : rows) {
        write_png(r.name, 4, 4, 0xff102030);
        log_.clear();
        image_t *img = image_load(r.name);
        ASSERT_NE(img, nullptr) << r.name << ": loaded by SDL_image in the end";
        EXPECT_EQ(log_.has("widgets: decoder failed\n"), r.jpeg_path) << r.name;
        EXPECT_EQ(img->premultiplied, 1);
        image_delete(img);
    }
    // "jpg" alone is too short for the JPEG path.
    sim().chdir("/kt9/graphics");
    write_png("/kt9/graphics/jpg", 4, 4, 0xff102030);
    log_.clear();
    image_t *img = image_load("jpg");
    ASSERT_NE(img, nullptr);
    EXPECT_FALSE(log_.has("widgets: decoder failed\n"));
    image_delete(img);
}

TEST_F(image_font_test, JpegThroughTheDecoderAndAFreshDecoderAfterAFailure)
{
    write_jpeg("/kt9/graphics/grey.jpg", 64, 32);
    image_t *img = image_load("/kt9/graphics/grey.jpg");
    ASSERT_NE(img, nullptr);
    EXPECT_NE(img->pixdata, nullptr) << "decoded by the JPEG path";
    EXPECT_EQ(img->premultiplied, 1);
    int w = 0, h = 0;
    image_info(img, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    uint32_t p = static_cast<uint32_t *>(img->surface->pixels)[100];
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_NEAR(int((p >> 8) & 0xff), 128, 12);
    image_delete(img);
    const int alive = codec_engine_get_counts().codecs_alive;

    // A failing decode drops the instance; the next load makes a new one.
    codec_engine_inject_fault(CE_FAULT_PROCESS);
    img = image_load("/kt9/graphics/grey.jpg");
    EXPECT_TRUE(log_.has("widgets: decoder failed\n"));
    ASSERT_NE(img, nullptr) << "SDL_image takes over";
    EXPECT_EQ(img->pixdata, nullptr);
    image_delete(img);
    EXPECT_EQ(codec_engine_get_counts().codecs_alive, alive - 1);
    img = image_load("/kt9/graphics/grey.jpg");
    ASSERT_NE(img, nullptr);
    EXPECT_NE(img->pixdata, nullptr);
    EXPECT_EQ(codec_engine_get_counts().codecs_alive, alive);
    image_delete(img);
}

TEST_F(image_font_test, TooBigForTheDecoderLoadsThroughSdl)
{
    write_jpeg("/kt9/graphics/big.jpg", 1920, 1080);
    image_t *img = image_load("/kt9/graphics/big.jpg");
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(log_.has("widgets: image too big for decoder\n"));
    EXPECT_FALSE(log_.has("widgets: decoder failed\n"));
    EXPECT_EQ(img->pixdata, nullptr);
    int w = 0, h = 0;
    image_info(img, &w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    image_delete(img);
}

TEST_F(image_font_test, TruncatedAndOversizedJpegFilesAreRefusedSafely)
{
    write_jpeg("/kt9/graphics/grey.jpg", 64, 32);
    std::string whole = read_unit_file("/kt9/graphics/grey.jpg");
    write_unit_file("/kt9/graphics/cut.jpg", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(image_load("/kt9/graphics/cut.jpg"), nullptr);
    EXPECT_TRUE(log_.has("widgets: decoder failed\n"));
    // Larger than the input buffer: refused before reading.
    write_unit_file("/kt9/graphics/huge.jpg", whole + std::string(3072000, '\0'));
    log_.clear();
    image_t *img = image_load("/kt9/graphics/huge.jpg");
    EXPECT_TRUE(logged_starting("Unable to read 3"));
    EXPECT_FALSE(log_.has("widgets: decoder failed\n"));
    image_delete(img); // SDL_image may still read the valid start
    EXPECT_EQ(image_load("/kt9/graphics/missing.jpg"), nullptr);
    EXPECT_TRUE(log_.has("Unable to access /kt9/graphics/missing.jpg: [2] No such file or directory\n"));
}

TEST_F(image_font_test, FlatAlphaKeepsTheColourAndIsNotPremultiplied)
{
    write_png("/kt9/graphics/opaque.png", 3, 3, 0xff804020);
    image_t *img = image_load_width_flat_alpha("/kt9/graphics/opaque.png", 127);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->premultiplied, 0);
    for (uint32_t p : surface_pixels(img->surface))
        ASSERT_EQ(p, 0x7f804020u);
    image_delete(img);
    image_info(nullptr, nullptr, nullptr);
    EXPECT_TRUE(log_.has("attempted to access null image\n"));
}

TEST_F(image_font_test, TextsAreCutToFitWithDots)
{
    const int a = mono_advance();
    ASSERT_GT(a, 0);
    const char text[] = "ABCDEFGHIJKLMNOP"; // 16 characters
    widget_t *w = widget_create(0, 0, 400, 40);
    struct row {
        int w_max;
        const char *shown;   // NULL: no element
        const char *shown_r; // cut at the start
    };
    const row rows[] = {
        {16 * a, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {10 * a, "ABCDEFG...", "...JKLMNOP"},
        {4 * a, "A...", "...P"},
        {4 * a - 1, nullptr, nullptr},
    };
    for (const row &r : rows) {
        int tw = -1, th = -1;
        font_get_dimensions_limit(mono(), text, &tw, &th, r.w_max);
        element_t *e = widget_add_text_limit(w, 0, 0, r.w_max, mono(), 0xffffffff, text);
        element_t *er = widget_add_text_limit_r(w, 0, 0, r.w_max, mono(), 0xffffffff, text);
        EXPECT_GT(th, 0) << r.w_max;
        if (!r.shown) {
            EXPECT_EQ(e, nullptr) << r.w_max;
            EXPECT_EQ(er, nullptr) << r.w_max;
            EXPECT_EQ(tw, 0);
            continue;
        }
        ASSERT_NE(e, nullptr);
        ASSERT_NE(er, nullptr);
        EXPECT_EQ(e->w, int(strlen(r.shown)) * a) << r.shown;
        EXPECT_EQ(tw, e->w);
        EXPECT_EQ(er->w, int(strlen(r.shown_r)) * a) << r.shown_r;
    }
    int tw = 7, th = 7;
    font_get_dimensions(nullptr, "x", &tw, &th);
    EXPECT_EQ(tw, 0);
    EXPECT_EQ(th, 0);
    EXPECT_TRUE(log_.has("attempted to access null font\n"));
    EXPECT_EQ(font_load("/kt9/graphics/none.ttf", 20), nullptr);
    widget_delete(w);
}

TEST_F(image_font_test, TextIsUtf8MeasuredDrawnAndCutBetweenCharacters)
{
    const int a = mono_advance();
    ASSERT_GT(a, 0);
    const char name[] = "\xC3\xBCn\xC3\xAF"
                        "c\xC3\xB6"
                        "d\xC3\xA9"; // "ünïcödé": 7 characters in 11 bytes
    int tw = 0, th = 0;
    font_get_dimensions(mono(), name, &tw, &th);
    EXPECT_EQ(tw, 7 * a);

    // The pixels of "é" are the font's glyph of U+00E9 (white, so that the
    // premultiplied colour keeps the glyph's coverage in every channel).
    widget_t *w = widget_create(0, 0, 400, 40);
    element_t *e = widget_add_text(w, 0, 0, mono(), 0xffffffff, "\xC3\xA9");
    ASSERT_NE(e, nullptr);
    const Uint16 e_acute[] = {0xE9, 0};
    SDL_Surface *glyph = TTF_RenderUNICODE_Blended(mono()->font, e_acute, SDL_Color{255, 255, 255, 0});
    ASSERT_NE(glyph, nullptr);
    SDL_Surface *expected = SDL_ConvertSurface(glyph, e->surface->format, SDL_SWSURFACE);
    SDL_FreeSurface(glyph);
    ASSERT_EQ(e->w, expected->w);
    ASSERT_EQ(e->h, expected->h);
    const std::vector<uint32_t> got = surface_pixels(e->surface), want = surface_pixels(expected);
    SDL_FreeSurface(expected);
    int ink = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i] >> 24, want[i] >> 24) << i;
        ink += (got[i] >> 24) != 0;
    }
    EXPECT_GT(ink, 0);

    // Cut to 4 characters' room: one whole character before the dots, the
    // same picture as "ü..." drawn whole; cut at its start, "...é".
    struct cut {
        element_t *(*add)(widget_t *, int, int, int, font_t *, uint32_t, const char *);
        const char *shown;
    } cuts[] = {{widget_add_text_limit, "\xC3\xBC..."}, {widget_add_text_limit_r, "...\xC3\xA9"}};
    for (const cut &c : cuts) {
        element_t *cut_e = c.add(w, 0, 0, 4 * a, mono(), 0xffffffff, name);
        element_t *whole = widget_add_text(w, 0, 0, mono(), 0xffffffff, c.shown);
        ASSERT_NE(cut_e, nullptr);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(cut_e->w, 4 * a);
        EXPECT_EQ(surface_pixels(cut_e->surface), surface_pixels(whole->surface)) << c.shown;
    }
    font_get_dimensions_limit(mono(), name, &tw, &th, 4 * a);
    EXPECT_EQ(tw, 4 * a);

    // A malformed name (Latin-1 bytes) is drawn with U+FFFD for each bad
    // byte, never read past its end.
    font_get_dimensions(mono(), "caf\xE9", &tw, &th);
    EXPECT_EQ(tw, 4 * a);
    widget_delete(w);

    // A label's text formatted to at most 5 bytes keeps the second "é" out
    // whole.
    EXPECT_EQ(format(5, "%s", "ab\xC3\xA9\xC3\xA9"), "ab\xC3\xA9");
    EXPECT_EQ(format(6, "%s", "ab\xC3\xA9\xC3\xA9"), "ab\xC3\xA9\xC3\xA9");
}

} // namespace
