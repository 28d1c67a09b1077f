#include <gtest/gtest.h>

#include <SDL_image.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "brenmar/base/log.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/codec_engine.h"
#include "brenmar/gui/widget_frame.h"
#include "brenmar/gui/widgets.h"
#include "jpeg_models.h"
#include "resgen.h"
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

    // A PNG of w x h pixels of one colour.
    void write_png(const std::string &unit_path, int w, int h, uint32_t argb)
    {
        std::string target = host(unit_path);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        ASSERT_TRUE(resgen::write_png(target, resgen::canvas(w, h, argb)));
    }
    // A JPEG of w x h grey pixels.
    void write_jpeg(const std::string &unit_path, int w, int h, uint8_t grey = 128, bool progressive = false)
    {
        write_unit_file(unit_path, grey_rgb_jpeg(w, h, grey, progressive));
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
        {"/kt9/graphics/a.jpg.png", false}, {"/kt9/graphics/pic.tga", false},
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

// A picture is refused by the size its header declares, before anything is
// allocated for it: more pixels than a picture may have, or more data than
// its file can hold. A JPEG refused so is not handed on to the general
// loader, which would decode it whole (an 8000 x 6000 JPEG of 688 bytes
// took 10 s and 600 MB; a TGA header of 26 bytes asked for 1.4 GB).
TEST_F(image_font_test, PicturesAreRefusedByTheSizeTheyDeclare)
{
    log_level_enable(LOG_dbg);
    auto bytes = [](std::initializer_list<int> b) {
        std::string s;
        for (int v : b)
            s += static_cast<char>(v);
        return s;
    };
    // An 18-byte TGA header: uncompressed (2) or run-length coded (10).
    auto tga = [&](int type, int w, int h, int bits) {
        return bytes({0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, w & 255, w >> 8, h & 255, h >> 8, bits, 0x28});
    };
    // SOI and a baseline frame header, as far as the size.
    auto jpeg = [&](int w, int h) {
        return bytes({0xff, 0xd8, 0xff,   0xe0,    0,      4,       0, 0, 0xff, 0xc0, 0,
                      11,   8,    h >> 8, h & 255, w >> 8, w & 255, 1, 1, 0x11, 0});
    };
    write_png("/kt9/graphics/tall.png", 2, 4097, 0xff102030);
    const std::string png_1280x800_header =
        read_unit_file("/kt9/graphics/tall.png").substr(0, 16) + bytes({0, 0, 5, 0, 0, 0, 3, 0x20, 8, 6, 0, 0, 0});
    struct row {
        const char *name;
        std::string content; // empty: written above
        const char *says;
    } rows[] = {
        {"wide.tga", tga(2, 4097, 2, 32) + std::string(4097 * 2 * 4, '\x7f'), "declares 4097 x 2 pixels, a picture"},
        {"tall.png", "", "declares 2 x 4097 pixels, a picture"},
        // Each side within the bound, the pixels one column over 3840 x 2160.
        {"many-pixels.jpg", jpeg(3841, 2160) + bytes({0xff, 0xd9}), "declares 3841 x 2160 pixels, a picture"},
        {"small-file-8000x6000.jpg", jpeg(8000, 6000) + bytes({0xff, 0xd9}), "declares 8000 x 6000 pixels, a picture"},
        {"jpeg-named.png", jpeg(8000, 6000) + bytes({0xff, 0xd9}), "declares 8000 x 6000 pixels, a picture"},
        {"header-asks-1.4-GB.tga", tga(2, 6144, 57088, 32) + "\x02\x00\x2e\x20\x2c\xa0",
         "declares 6144 x 57088 pixels, a picture"},
        {"short.tga", tga(2, 64, 64, 32) + std::string(100, '\0'),
         "declares 64 x 64 pixels, whose data needs 16402 bytes, in 118"},
        {"short-rle.tga", tga(10, 64, 64, 32) + std::string(100, '\0'),
         "declares 64 x 64 pixels, whose data needs 178 bytes, in 118"},
        {"short.png", png_1280x800_header + std::string(67, '\0'),
         "declares 1280 x 800 pixels, whose data needs 4002 bytes, in 96"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = std::string("/kt9/graphics/") + r.name;
        if (!r.content.empty())
            write_unit_file(path, r.content);
        log_.clear();
        EXPECT_EQ(image_load(path.c_str()), nullptr);
        const int failure = image_last_failure();
        EXPECT_EQ(image_load_width_flat_alpha(path.c_str(), 127), nullptr);
        const bool size = strstr(r.says, "a picture") != nullptr;
        EXPECT_EQ(failure, size ? IMAGE_FAILURE_SIZE : IMAGE_FAILURE_DAMAGED);
        EXPECT_EQ(log_.count("widgets: '" + path + "' " + r.says +
                             (size ? " has at most 8294400, no side over 4096\n" : "\n")),
                  2)
            << "once a load: never again by the general loader";
        EXPECT_EQ(log_.count("widgets: image too big for decoder\n"), size && strstr(r.name, ".jpg") ? 2 : 0);
    }

    // What the general loader takes nothing else of.
    write_unit_file("/kt9/graphics/pic.bmp", "BM" + std::string(100, '\0'));
    log_.clear();
    EXPECT_EQ(image_load("/kt9/graphics/pic.bmp"), nullptr);
    EXPECT_EQ(image_last_failure(), IMAGE_FAILURE_FORMAT);
    EXPECT_TRUE(log_.has("failed to load image '/kt9/graphics/pic.bmp': not a PNG, JPEG or TGA picture\n"));
    EXPECT_EQ(image_load("/kt9/graphics/none.png"), nullptr);
    EXPECT_EQ(image_last_failure(), IMAGE_FAILURE_FILE);

    // The whole screen, and a camera's 1920 x 1080 still, which the JPEG
    // decoder refuses and the general loader takes.
    resgen::canvas full(1280, 800, 0xff405060);
    ASSERT_TRUE(resgen::write_tga(host("/kt9/graphics/full.tga"), full));
    ASSERT_TRUE(resgen::write_png(host("/kt9/graphics/full.png"), full));
    write_jpeg("/kt9/graphics/big.jpg", 1920, 1080);
    struct loads {
        const char *name;
        int w, h;
    } sizes[] = {{"/kt9/graphics/full.tga", 1280, 800},
                 {"/kt9/graphics/full.png", 1280, 800},
                 {"/kt9/graphics/big.jpg", 1920, 1080}};
    for (const loads &l : sizes) {
        SCOPED_TRACE(l.name);
        log_.clear();
        image_t *img = image_load(l.name);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(image_last_failure(), IMAGE_FAILURE_NONE);
        int w = 0, h = 0;
        image_info(img, &w, &h);
        EXPECT_EQ(w, l.w);
        EXPECT_EQ(h, l.h);
        EXPECT_EQ(log_.count("widgets: image too big for decoder\n"), l.w > 1280 ? 1 : 0);
        image_delete(img);
    }
}

// A PNG chunk with its checksum.
std::string png_chunk(const char *type, const std::string &data)
{
    std::string body = std::string(type, 4) + data;
    auto be = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
    return be(static_cast<uint32_t>(data.size())) + body + be(static_cast<uint32_t>(crc));
}

TEST_F(image_font_test, APngsTextChunksAreNeverUnpacked)
{
    // Rows of other colours, so that a byte out of place shows.
    resgen::canvas c(40, 30);
    for (size_t i = 0; i < c.px.size(); ++i)
        c.px[i] = 0xff000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    ASSERT_TRUE(resgen::write_png(host("/kt9/graphics/plain.png"), c));
    const std::string plain = read_unit_file("/kt9/graphics/plain.png");
    const size_t idat = plain.find("IDAT") - 4, iend = plain.find("IEND") - 4;
    ASSERT_LT(idat, iend);
    // Compressed text that unpacks to 1000 times its size.
    std::string packed(compressBound(4000000), '\0');
    uLongf packed_size = packed.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(packed.data()), &packed_size,
                        reinterpret_cast<const Bytef *>(std::string(4000000, 'a').data()), 4000000, 9),
              Z_OK);
    packed.resize(packed_size);
    const std::string ztxt = png_chunk("zTXt", std::string("k\0\0", 3) + packed);
    std::string texts;
    for (int i = 0; i < 20; ++i)
        texts += ztxt;
    texts += png_chunk("tEXt", std::string("Software\0kt9", 12));
    texts += png_chunk("iTXt", std::string("Comment\0\0\0\0\0note", 16));
    // Damaged compressed text, which the decoder complains of on the error
    // output when it unpacks it.
    const std::string damaged = png_chunk("zTXt", std::string("k\0\0", 3) + "not deflate data");
    struct row {
        const char *name;
        std::string file;
    } rows[] = {
        {"plain.png", plain},
        {"texts-first.png", plain.substr(0, idat) + texts + plain.substr(idat)},
        {"texts-last.png", plain.substr(0, iend) + texts + plain.substr(iend)},
        {"texts-everywhere.png",
         plain.substr(0, idat) + texts + plain.substr(idat, iend - idat) + ztxt + plain.substr(iend) + ztxt},
        {"damaged-text.png",
         plain.substr(0, idat) + damaged + plain.substr(idat, iend - idat) + damaged + plain.substr(iend)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = std::string("/kt9/graphics/") + r.name;
        write_unit_file(path, r.file);
        log_.clear();
        testing::internal::CaptureStderr();
        image_t *img = image_load(path.c_str());
        const std::string complaints = testing::internal::GetCapturedStderr();
        ASSERT_NE(img, nullptr) << testing::PrintToString(log_.lines());
        EXPECT_EQ(surface_pixels(img->surface), c.px);
        EXPECT_EQ(complaints, "") << "a text chunk was unpacked";
        image_delete(img);
    }
}

TEST_F(image_font_test, AProgressiveJpegWithMoreScansThanAPictureNeedsIsRefused)
{
    write_jpeg("/kt9/graphics/progressive.jpg", 64, 32, 128, true);
    const std::string file = read_unit_file("/kt9/graphics/progressive.jpg");
    const size_t last_scan = file.rfind("\xff\xda");
    ASSERT_NE(last_scan, std::string::npos);
    // libjpeg's script for three components has ten scans; each added one
    // refines the luma's DC again, with no data: a pass over the picture
    // in ten bytes.
    const std::string empty_scan("\xff\xda\x00\x08\x01\x01\x00\x00\x00\x10", 10);
    struct row {
        int added;
        bool loads;
    } rows[] = {{0, true}, {90, true}, {91, false}, {20000, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.added);
        std::string scans;
        for (int i = 0; i < r.added; ++i)
            scans += empty_scan;
        write_unit_file("/kt9/graphics/scans.jpg", file.substr(0, last_scan) + scans + file.substr(last_scan));
        log_.clear();
        image_t *img = image_load("/kt9/graphics/scans.jpg");
        EXPECT_EQ(img != nullptr, r.loads) << testing::PrintToString(log_.lines());
        EXPECT_EQ(log_.has("failed to load image '/kt9/graphics/scans.jpg': more scans than a picture needs\n"),
                  !r.loads);
        image_delete(img);
    }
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
    EXPECT_TRUE(log_.has("Unable to read " + std::to_string(whole.size() + 3072000) +
                         " bytes of jpeg data from /kt9/graphics/huge.jpg: [27] File too large\n"));
    EXPECT_FALSE(log_.has("widgets: decoder failed\n"));
    image_delete(img); // SDL_image may still read the valid start
    write_unit_file("/kt9/graphics/empty.jpg", "");
    log_.clear();
    EXPECT_EQ(image_load("/kt9/graphics/empty.jpg"), nullptr);
    EXPECT_TRUE(log_.has("Unable to read 0 bytes of jpeg data from /kt9/graphics/empty.jpg: [61] No data available\n"));
    EXPECT_EQ(image_load("/kt9/graphics/missing.jpg"), nullptr);
    EXPECT_TRUE(log_.has("Unable to access /kt9/graphics/missing.jpg: [2] No such file or directory\n"));
}

// Every colour model shows in its own colours, whichever loader takes it:
// the JPEG decoder (small, named .jpg), or the general loader (wider than
// the decoder's 1280 pixels, or JPEG content under another name). CMYK
// that SDL_image hands over as raw inks showed (30, 60, 200) as
// (206, 60, 24). The decoder's way passes through the panel's studio range
// with BT.709 and then BT.601 (as the loader's conversions are), which
// moves a saturated colour by a few steps.
TEST_F(image_font_test, JpegsOfEveryColourModelShowTheirOwnColours)
{
    const struct {
        const char *name;
        colour_model model;
    } models[] = {{"ycbcr", colour_model::ycbcr},
                  {"rgb", colour_model::rgb},
                  {"grey", colour_model::grey},
                  {"cmyk", colour_model::cmyk},
                  {"adobe-cmyk", colour_model::adobe_cmyk},
                  {"ycck", colour_model::ycck}};
    const struct {
        const char *name;
        int w;
    } files[] = {{"/media/sdcard/small.jpg", 64}, {"/media/sdcard/wide.jpg", 1312}, {"/media/sdcard/named.png", 64}};
    for (const auto &m : models) {
        for (const auto &f : files) {
            SCOPED_TRACE(std::string(m.name) + " " + f.name);
            write_unit_file(f.name, two_swatch_jpeg(f.w, 16, m.model));
            image_t *img = image_load(f.name);
            ASSERT_NE(img, nullptr);
            ASSERT_EQ(img->surface->w, f.w);
            const std::vector<uint32_t> pixels = surface_pixels(img->surface);
            for (int half = 0; half < 2; ++half) {
                const swatch &s = kSwatches[half];
                const int g = kSwatchGreys[half];
                const bool grey = m.model == colour_model::grey;
                const uint32_t p = pixels[size_t(half ? 12 : 3) * size_t(f.w) + size_t(f.w / 2)];
                EXPECT_EQ(p >> 24, 255u);
                EXPECT_NEAR(int(p >> 16 & 0xff), grey ? g : s.r, 10) << "half " << half;
                EXPECT_NEAR(int(p >> 8 & 0xff), grey ? g : s.g, 10) << "half " << half;
                EXPECT_NEAR(int(p & 0xff), grey ? g : s.b, 10) << "half " << half;
            }
            image_delete(img);
        }
    }
}

// A JPEG of a colour model no loader can show is refused with the reason,
// by either loader, rather than shown in made-up colours.
TEST_F(image_font_test, AJpegOfAnUnknownColourModelIsRefusedWithTheReason)
{
    for (const char *name : {"/media/sdcard/two.jpg", "/media/sdcard/two.png"}) {
        SCOPED_TRACE(name);
        write_unit_file(name, two_swatch_jpeg(64, 16, colour_model::two_components));
        log_.clear();
        EXPECT_EQ(image_load(name), nullptr);
        EXPECT_EQ(image_last_failure(), IMAGE_FAILURE_COLOURS);
        EXPECT_TRUE(log_.has(std::string("failed to load image '") + name +
                             "': a JPEG of 2 colour components, not grey, RGB, YCbCr, CMYK or YCCK\n"))
            << testing::PrintToString(log_.lines());
    }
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
