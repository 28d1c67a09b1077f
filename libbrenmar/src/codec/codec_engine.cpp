// The image codec kit carried by this build: pooled page-aligned memory in
// place of the contiguous-memory driver, and libjpeg-turbo behind the JPEG
// codecs, with the codecs' limits and result conventions.
#include "brenmar/codec/codec_engine.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
// The flat-block shortcut (take_flat_blocks_short) wraps the inverse DCT's
// entry points, which only the library's internal header declares. That
// header promises nothing between versions (the record holding the entry
// points changed after 2.x), so the shortcut is built only for the 8-bit
// 2.x series whose record it was written against, its layout checked
// below; with any other library, or with KT9_JPEG_PUBLIC_ONLY
// (one CI build sets it so that this path stays tested), every block takes
// the library's own inverse DCT through the public calls alone.
#if !defined(KT9_JPEG_PUBLIC_ONLY) && defined(LIBJPEG_TURBO_VERSION_NUMBER) &&                                         \
    LIBJPEG_TURBO_VERSION_NUMBER >= 2000000 && LIBJPEG_TURBO_VERSION_NUMBER < 3000000 && BITS_IN_JSAMPLE == 8
#define KT9_JPEG_FLAT_BLOCKS 1
#include <cstddef>
#include <type_traits>

#include <jpegint.h>
static_assert(std::is_same_v<inverse_DCT_method_ptr,
                             void (*)(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION)>,
              "the inverse DCT's entry point is not the one the flat-block shortcut wraps");
static_assert(std::is_same_v<decltype(jpeg_inverse_dct::inverse_DCT), inverse_DCT_method_ptr[MAX_COMPONENTS]> &&
                  offsetof(jpeg_inverse_dct, inverse_DCT) == sizeof(void (*)(j_decompress_ptr)) &&
                  sizeof(jpeg_inverse_dct) == (MAX_COMPONENTS + 1) * sizeof(inverse_DCT_method_ptr),
              "the inverse DCT's record is not the one the flat-block shortcut was written against");
#else
#define KT9_JPEG_FLAT_BLOCKS 0
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const CMEM_AllocParams CMEM_DEFAULTPARAMS = {CMEM_POOL, CMEM_NONCACHED, 0};

namespace
{

// The pools the cmemk module is loaded with at start-up: count x size.
const char kPoolList[] = "64x56,1x146,2x24320,3x81920,6x4096,2x1548288,3x3072000,2x1044480,3x522240";
constexpr size_t kPage = 4096;
// Beyond these the DM365 codecs cannot work, whatever they are created with.
constexpr int kCodecMaxWidth = 1280;
constexpr int kCodecMaxHeight = 800;

struct cmem_block {
    void *mem;
    size_t size;
    int pool; // -1 for the heap
    bool out;
};

struct kit_state {
    std::mutex lock;
    int cmem_inits = 0;
    int runtime_inits = 0;
    int engine_opens = 0;
    int codecs_alive = 0;
    std::vector<size_t> pool_sizes;
    std::vector<int> pool_free; // free buffers per pool
    std::vector<cmem_block> blocks;
};

kit_state &kit()
{
    static kit_state state;
    return state;
}

std::atomic<unsigned> pending_faults{0};

bool take_fault(unsigned fault) { return (pending_faults.fetch_and(~fault) & fault) != 0; }

void parse_pools(kit_state &k)
{
    k.pool_sizes.clear();
    k.pool_free.clear();
    const char *p = kPoolList;
    while (*p) {
        char *end;
        long count = strtol(p, &end, 10);
        if (*end != 'x')
            break;
        long size = strtol(end + 1, &end, 10);
        k.pool_sizes.push_back(static_cast<size_t>(size));
        k.pool_free.push_back(static_cast<int>(count));
        p = *end == ',' ? end + 1 : end;
    }
}

void *page_alloc(size_t size)
{
    size_t rounded = (size + kPage - 1) / kPage * kPage;
    return aligned_alloc(kPage, rounded);
}

// ---- libjpeg glue ----

struct jpeg_fail {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// cinfo->err is the `mgr` at the start of a jpeg_fail, so it is aligned for
// the whole record.
[[noreturn]] void fail_exit(j_common_ptr cinfo)
{
    longjmp(static_cast<jpeg_fail *>(static_cast<void *>(cinfo->err))->jump, 1);
}

// Warnings of the decoder are damage in the data (a truncated file, a
// marker in the scan): the codec treats them as failures, as the hardware
// does, instead of showing a half-grey picture.
void fail_on_warning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        fail_exit(cinfo);
}

void quiet(j_common_ptr) {}

void install_errors(jpeg_fail &err)
{
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = fail_exit;
    err.mgr.output_message = quiet;
}

struct fixed_destination {
    jpeg_destination_mgr mgr;
    uint8_t *buf;
    size_t size;
};

void dest_init(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<fixed_destination *>(cinfo->dest);
    d->mgr.next_output_byte = d->buf;
    d->mgr.free_in_buffer = d->size;
}

// The output buffer is all there is: a file that does not fit fails.
boolean dest_full(j_compress_ptr cinfo) { fail_exit(reinterpret_cast<j_common_ptr>(cinfo)); }

void dest_term(j_compress_ptr) {}

} // namespace

// ---- CMEM ----

int CMEM_init(void)
{
    kit_state &k = kit();
    std::lock_guard<std::mutex> g(k.lock);
    if (k.cmem_inits++ == 0)
        parse_pools(k);
    return 0;
}

void *CMEM_alloc(size_t size, const CMEM_AllocParams *params)
{
    kit_state &k = kit();
    std::lock_guard<std::mutex> g(k.lock);
    if (k.cmem_inits == 0 || size == 0)
        return nullptr;
    if (!params)
        params = &CMEM_DEFAULTPARAMS;
    int pool = -1;
    size_t block_size = size;
    if (params->type == CMEM_POOL) {
        for (size_t i = 0; i < k.pool_sizes.size(); ++i)
            if (k.pool_sizes[i] >= size && k.pool_free[i] > 0 &&
                (pool < 0 || k.pool_sizes[i] < k.pool_sizes[static_cast<size_t>(pool)]))
                pool = static_cast<int>(i);
        if (pool < 0)
            return nullptr;
        block_size = k.pool_sizes[static_cast<size_t>(pool)];
    }
    void *mem = page_alloc(block_size);
    if (!mem)
        return nullptr;
    if (pool >= 0)
        --k.pool_free[static_cast<size_t>(pool)];
    k.blocks.push_back({mem, block_size, pool, true});
    return mem;
}

int CMEM_free(void *ptr, const CMEM_AllocParams *)
{
    kit_state &k = kit();
    std::lock_guard<std::mutex> g(k.lock);
    for (auto it = k.blocks.begin(); it != k.blocks.end(); ++it) {
        if (it->mem != ptr)
            continue;
        if (it->pool >= 0)
            ++k.pool_free[static_cast<size_t>(it->pool)];
        free(it->mem);
        k.blocks.erase(it);
        return 0;
    }
    return -1;
}

// ---- run time and engines ----

struct Engine_Obj {
    std::string name;
};

void CERuntime_init(void)
{
    kit_state &k = kit();
    std::lock_guard<std::mutex> g(k.lock);
    ++k.runtime_inits;
}

Engine_Handle Engine_open(const char *name, Engine_Attrs *, Engine_Error *ec)
{
    kit_state &k = kit();
    Engine_Error err = Engine_EOK;
    {
        std::lock_guard<std::mutex> g(k.lock);
        if (k.runtime_inits == 0)
            err = Engine_ERUNTIME;
    }
    if (err == Engine_EOK && take_fault(CE_FAULT_ENGINE_OPEN))
        err = Engine_ENOMEM;
    if (err == Engine_EOK && (!name || (strcmp(name, "encode") != 0 && strcmp(name, "decode") != 0)))
        err = Engine_ENOTFOUND;
    if (ec)
        *ec = err;
    if (err != Engine_EOK)
        return nullptr;
    std::lock_guard<std::mutex> g(k.lock);
    ++k.engine_opens;
    return new Engine_Obj{name};
}

void Engine_close(Engine_Handle engine) { delete engine; }

// ---- encoder ----

struct IMGENC1_Obj {
    IMGENC1_Params params;
    IMGENC1_DynamicParams dyn;
    bool dyn_set = false;
    int32_t extended_error = 0;
};

namespace
{

bool create_allowed(Engine_Handle engine, const char *engine_name, const char *name, const char *codec_name,
                    int32_t size, int32_t expected_size, int32_t max_w, int32_t max_h)
{
    if (!engine || engine->name != engine_name || !name || strcmp(name, codec_name) != 0)
        return false;
    if (size != expected_size || max_w <= 0 || max_h <= 0 || max_w > kCodecMaxWidth || max_h > kCodecMaxHeight)
        return false;
    return !take_fault(CE_FAULT_CREATE);
}

void codec_born()
{
    std::lock_guard<std::mutex> g(kit().lock);
    ++kit().codecs_alive;
}

void codec_died()
{
    std::lock_guard<std::mutex> g(kit().lock);
    --kit().codecs_alive;
}

void fill_buf_info(XDM_AlgBufInfo *info, int32_t in_size, int32_t out_size)
{
    memset(info, 0, sizeof(*info));
    info->minNumInBufs = 1;
    info->minNumOutBufs = 1;
    info->minInBufSize[0] = in_size;
    info->minOutBufSize[0] = out_size;
}

bool has_buffer(const XDM1_BufDesc *desc, int32_t min_size)
{
    return desc && desc->numBufs >= 1 && desc->descs[0].buf && desc->descs[0].bufSize >= min_size;
}

// One strip of 8 picture rows split into the Y, Cb and Cr planes that
// libjpeg takes as raw 4:2:2 data, the last row and column repeated to
// fill whole blocks.
struct raw_strip {
    int padded_w;
    std::vector<uint8_t> y, cb, cr;
    JSAMPROW y_rows[8], cb_rows[8], cr_rows[8];
    JSAMPARRAY planes[3];

    explicit raw_strip(int w) : padded_w((w + 15) / 16 * 16)
    {
        y.resize(static_cast<size_t>(padded_w) * 8);
        cb.resize(static_cast<size_t>(padded_w / 2) * 8);
        cr.resize(static_cast<size_t>(padded_w / 2) * 8);
        for (int r = 0; r < 8; ++r) {
            y_rows[r] = &y[static_cast<size_t>(r * padded_w)];
            cb_rows[r] = &cb[static_cast<size_t>(r * padded_w / 2)];
            cr_rows[r] = &cr[static_cast<size_t>(r * padded_w / 2)];
        }
        planes[0] = y_rows;
        planes[1] = cb_rows;
        planes[2] = cr_rows;
    }

    void load(const uint8_t *picture, int w, int h, int first_row)
    {
        int pairs = w / 2;
        for (int r = 0; r < 8; ++r) {
            int src_row = first_row + r < h ? first_row + r : h - 1;
            const uint8_t *s = picture + static_cast<size_t>(src_row) * static_cast<size_t>(w) * 2;
            uint8_t *yr = y_rows[r], *ur = cb_rows[r], *vr = cr_rows[r];
            for (int p = 0; p < pairs; ++p) {
                ur[p] = s[4 * p];
                yr[2 * p] = s[4 * p + 1];
                vr[p] = s[4 * p + 2];
                yr[2 * p + 1] = s[4 * p + 3];
            }
            for (int p = pairs; p < padded_w / 2; ++p) {
                ur[p] = ur[pairs - 1];
                vr[p] = vr[pairs - 1];
                yr[2 * p] = yr[2 * p + 1] = yr[2 * pairs - 1];
            }
        }
    }
};

// Returns the file's length, or -1 (the output did not hold it, or
// libjpeg refused).
long encode_raw_422(const IMGENC1_DynamicParams &dyn, const uint8_t *picture, uint8_t *out, size_t out_size)
{
    const int w = dyn.inputWidth, h = dyn.inputHeight;
    raw_strip strip(w);
    jpeg_compress_struct cinfo;
    jpeg_fail err;
    fixed_destination dest;
    install_errors(err);
    cinfo.err = &err.mgr;
    jpeg_create_compress(&cinfo);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return -1;
    }
    dest.mgr.init_destination = dest_init;
    dest.mgr.empty_output_buffer = dest_full;
    dest.mgr.term_destination = dest_term;
    dest.buf = out;
    dest.size = out_size;
    cinfo.dest = &dest.mgr;

    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    cinfo.raw_data_in = TRUE;
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 1;
    for (int c = 1; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_set_quality(&cinfo, dyn.qValue, TRUE);
    cinfo.restart_interval = static_cast<unsigned>(dyn.rstInterval);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    for (int row = 0; row < h; row += 8) {
        strip.load(picture, w, h, row);
        jpeg_write_raw_data(&cinfo, strip.planes, 8);
    }
    jpeg_finish_compress(&cinfo);
    long length = static_cast<long>(out_size - dest.mgr.free_in_buffer);
    jpeg_destroy_compress(&cinfo);
    return length;
}

} // namespace

IMGENC1_Handle IMGENC1_create(Engine_Handle engine, const char *name, const IMGENC1_Params *params)
{
    if (!params || !create_allowed(engine, "encode", name, "jpegenc", params->size, IMGENC1_PARAMS_SIZE,
                                   params->maxWidth, params->maxHeight))
        return nullptr;
    if (params->dataEndianness != XDM_BYTE || params->maxScans < 1)
        return nullptr;
    auto *codec = new IMGENC1_Obj{};
    codec->params = *params;
    codec_born();
    return codec;
}

int32_t IMGENC1_control(IMGENC1_Handle codec, XDM_CmdId cmd, const IMGENC1_DynamicParams *params,
                        IMGENC1_Status *status)
{
    if (!codec || !status || status->size != IMGENC1_STATUS_SIZE)
        return XDM_EFAIL;
    switch (cmd) {
    case XDM_SETPARAMS: {
        if (take_fault(CE_FAULT_SETPARAMS) || !params || params->size != IMGENC1_DYNAMICPARAMS_SIZE) {
            status->extendedError = XDM_UNSUPPORTEDPARAM;
            return XDM_EFAIL;
        }
        const IMGENC1_DynamicParams &p = *params;
        bool ok = p.inputChromaFormat == XDM_YUV_422ILE && p.inputWidth > 0 && p.inputHeight > 0 &&
                  p.inputWidth % 2 == 0 && p.inputWidth <= codec->params.maxWidth &&
                  p.inputHeight <= codec->params.maxHeight && p.captureWidth >= p.inputWidth && p.qValue >= 0 &&
                  p.qValue <= 100 && p.rstInterval >= 0 && p.rstInterval <= 65535 && p.generateHeader == 0 &&
                  p.disableEOI == 0 && p.rotation == 0 && p.numAU == 0;
        if (!ok) {
            status->extendedError = XDM_UNSUPPORTEDPARAM;
            return XDM_EFAIL;
        }
        codec->dyn = p;
        codec->dyn_set = true;
        status->extendedError = 0;
        return XDM_EOK;
    }
    case XDM_GETBUFINFO: {
        if (take_fault(CE_FAULT_GETBUFINFO))
            return XDM_EFAIL;
        int32_t w = codec->dyn_set ? codec->dyn.inputWidth : codec->params.maxWidth;
        int32_t h = codec->dyn_set ? codec->dyn.inputHeight : codec->params.maxHeight;
        fill_buf_info(&status->bufInfo, w * h * 2, w * h);
        return XDM_EOK;
    }
    case XDM_GETSTATUS:
        if (take_fault(CE_FAULT_GETSTATUS))
            return XDM_EFAIL;
        status->extendedError = codec->extended_error;
        return XDM_EOK;
    case XDM_RESET:
    case XDM_SETDEFAULT:
    case XDM_FLUSH: codec->dyn_set = false; return XDM_EOK;
    }
    return XDM_EUNSUPPORTED;
}

int32_t IMGENC1_process(IMGENC1_Handle codec, XDM1_BufDesc *in, XDM1_BufDesc *out, IMGENC1_InArgs *in_args,
                        IMGENC1_OutArgs *out_args)
{
    if (!codec || !in_args || !out_args || in_args->size != IMGENC1_INARGS_SIZE ||
        out_args->size != IMGENC1_OUTARGS_SIZE)
        return XDM_EFAIL;
    out_args->bytesGenerated = 0;
    codec->extended_error = 0;
    const IMGENC1_DynamicParams &p = codec->dyn;
    if (!codec->dyn_set || !has_buffer(in, p.inputWidth * p.inputHeight * 2) || !has_buffer(out, 1)) {
        codec->extended_error = XDM_UNSUPPORTEDPARAM;
    } else if (take_fault(CE_FAULT_PROCESS)) {
        codec->extended_error = XDM_FATALERROR;
    } else {
        long n = encode_raw_422(p, in->descs[0].buf, out->descs[0].buf, static_cast<size_t>(out->descs[0].bufSize));
        if (n >= 0) {
            out_args->bytesGenerated = static_cast<int32_t>(n);
            out_args->extendedError = 0;
            return XDM_EOK;
        }
        codec->extended_error = XDM_INSUFFICIENTDATA;
    }
    out_args->extendedError = codec->extended_error;
    return XDM_EFAIL;
}

void IMGENC1_delete(IMGENC1_Handle codec)
{
    if (!codec)
        return;
    delete codec;
    codec_died();
}

// ---- decoder ----

struct IMGDEC1_Obj {
    IMGDEC1_Params params;
    IMGDEC1_DynamicParams dyn;
    bool dyn_set = false;
    int32_t extended_error = 0;
    int32_t out_w = 0, out_h = 0, image_w = 0, image_h = 0;
    codec_engine_flat_counts flat = {};
};

namespace
{

// How a file's planes map onto the interleaved 4:2:2 picture when they
// can be taken straight from the decoder, before any upsampling: luma at
// full size, chroma (both planes alike) at full or half size in each
// direction. Replicating a chroma sample and then averaging the two pixels
// of a pair gives that very sample (half width) or the pair's average (full
// width), so this path writes what the upsampled scanlines would, with no
// full-size colour rows in between. Other layouts take the scanlines.
struct raw_layout {
    bool usable = false;
    int half_w = 0, half_h = 0; // chroma halved across, and down
};

raw_layout raw_layout_of(const jpeg_decompress_struct &d)
{
    raw_layout r;
    const jpeg_component_info *c = d.comp_info;
    if (d.num_components == 1) {
        r.usable = d.jpeg_color_space == JCS_GRAYSCALE;
        return r;
    }
    if (d.num_components != 3 || d.jpeg_color_space != JCS_YCbCr)
        return r;
    const int h = d.max_h_samp_factor, v = d.max_v_samp_factor;
    if (c[0].h_samp_factor != h || c[0].v_samp_factor != v || c[1].h_samp_factor != c[2].h_samp_factor ||
        c[1].v_samp_factor != c[2].v_samp_factor)
        return r;
    const int across = h / c[1].h_samp_factor, down = v / c[1].v_samp_factor;
    if (across * c[1].h_samp_factor != h || down * c[1].v_samp_factor != v || across > 2 || down > 2)
        return r;
    r.usable = true;
    r.half_w = across == 2;
    r.half_h = down == 2;
    return r;
}

// The pairs of the file's own 4:2:2 that a vector step takes; returns how
// many it did. The planes' rows are still in the cache from the inverse
// DCT, so this costs little more than the stores of the picture.
int interleave_pairs_vector(uint8_t *dst, const uint8_t *y, const uint8_t *cb, const uint8_t *cr, int pairs)
{
    int p = 0;
#if defined(__SSE2__)
    for (; p + 16 <= pairs; p += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cb + p));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cr + p));
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + 2 * p));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + 2 * p + 16));
        // Cb Cr Cb Cr ..., then a luma byte after each: U Y V Y.
        const __m128i c0 = _mm_unpacklo_epi8(b, r), c1 = _mm_unpackhi_epi8(b, r);
        auto *q = reinterpret_cast<__m128i *>(dst + 4 * p);
        _mm_storeu_si128(q, _mm_unpacklo_epi8(c0, y0));
        _mm_storeu_si128(q + 1, _mm_unpackhi_epi8(c0, y0));
        _mm_storeu_si128(q + 2, _mm_unpacklo_epi8(c1, y1));
        _mm_storeu_si128(q + 3, _mm_unpackhi_epi8(c1, y1));
    }
#else
    (void)dst, (void)y, (void)cb, (void)cr, (void)pairs;
#endif
    return p;
}

// One row of UYVY from a luma row and the chroma rows of its pixels.
void interleave_row(uint8_t *dst, const uint8_t *y, const uint8_t *cb, const uint8_t *cr, int w, int even_w,
                    bool half_w)
{
    const int pairs = w / 2;
    const int done = half_w ? interleave_pairs_vector(dst, y, cb, cr, pairs) : 0;
    if (half_w && reinterpret_cast<uintptr_t>(dst) % 4 == 0) {
        // The file's own 4:2:2: a word per pair, straight from the planes.
        auto *words = static_cast<uint32_t *>(static_cast<void *>(dst));
        for (int p = done; p < pairs; ++p)
            words[p] = static_cast<uint32_t>(cb[p]) | static_cast<uint32_t>(y[2 * p]) << 8 |
                       static_cast<uint32_t>(cr[p]) << 16 | static_cast<uint32_t>(y[2 * p + 1]) << 24;
    } else {
        for (int p = done; p < pairs; ++p) {
            const int x = 2 * p;
            dst[2 * x] = half_w ? cb[p] : static_cast<uint8_t>((cb[x] + cb[x + 1] + 1) / 2);
            dst[2 * x + 1] = y[x];
            dst[2 * x + 2] = half_w ? cr[p] : static_cast<uint8_t>((cr[x] + cr[x + 1] + 1) / 2);
            dst[2 * x + 3] = y[x + 1];
        }
    }
    if (even_w != w) {
        // An odd width: the last pixel stands for both of its pair.
        const int x = w - 1;
        uint8_t *q = dst + 2 * x;
        q[0] = half_w ? cb[x / 2] : cb[x];
        q[1] = q[3] = y[x];
        q[2] = half_w ? cr[x / 2] : cr[x];
    }
}

void follow_flat_blocks(jpeg_decompress_struct &d);
codec_engine_flat_counts flat_blocks_counts(const jpeg_decompress_struct &d);

// The planes as the decoder leaves them, a row of blocks at a time.
void read_raw(jpeg_decompress_struct &d, const raw_layout &raw, int w, int even_w, uint8_t *out)
{
    const int comps = d.num_components;
    const int rows_per_read = d.max_v_samp_factor * DCTSIZE;
    JSAMPARRAY planes[3];
    for (int c = 0; c < comps; ++c) {
        const jpeg_component_info &info = d.comp_info[c];
        planes[c] =
            (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE, info.width_in_blocks * DCTSIZE,
                                   static_cast<JDIMENSION>(info.v_samp_factor * DCTSIZE));
    }
    // Chroma of a grey picture: the neutral value, a row of it.
    JSAMPROW neutral = nullptr;
    if (comps == 1) {
        neutral = static_cast<JSAMPROW>(
            (*d.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE, static_cast<size_t>(w) + 1));
        std::memset(neutral, 128, static_cast<size_t>(w) + 1);
    }
    const size_t out_row = static_cast<size_t>(even_w) * 2;
    const int h = static_cast<int>(d.output_height);
    for (int top = 0; top < h; top += rows_per_read) {
        jpeg_read_raw_data(&d, planes, static_cast<JDIMENSION>(rows_per_read));
        follow_flat_blocks(d);
        const int rows = std::min(rows_per_read, h - top);
        for (int r = 0; r < rows; ++r) {
            const uint8_t *cb = neutral, *cr = neutral;
            if (comps == 3) {
                const int cr_row = raw.half_h ? r / 2 : r;
                cb = planes[1][cr_row];
                cr = planes[2][cr_row];
            }
            interleave_row(out + static_cast<size_t>(top + r) * out_row, planes[0][r], cb, cr, w, even_w,
                           comps == 3 && raw.half_w);
        }
    }
}

#if KT9_JPEG_FLAT_BLOCKS
// A block with no AC coefficients is one value in all its samples, and
// in a picture with flat areas (skies, walls, graphics) many blocks are
// such; the library's inverse DCT still takes each the whole way. While a
// component's blocks go through here, a flat one is written as the
// library's inverse DCT would write it: the dequantized DC times 4 (its
// first pass), divided by 32 rounding half up (its second), plus 128.
// Only where the library's two inverse DCTs agree (the vector one here,
// the plain one on the unit) and nothing is clamped is that done, so
// the picture stays the same bit for bit; any other block, and a flat
// one outside that range, takes the library's own.
//
// Looking costs every block something, and in a busy picture (fine
// detail, noise) hardly a block is flat, so a component is looked at only
// while it pays: a row of blocks in which fewer than one block in
// kPaysAtOneIn was flat leaves that component to the library's inverse DCT
// for the next row, and for twice as many rows each time a row looked at
// again does not pay either (at most kMostRowsUnseen); a row that pays
// has it looked at row after row again. The picture is the same whichever
// way a block takes.
constexpr unsigned kPaysAtOneIn =
#if defined(__SSE2__)
    // Beside the library's vector inverse DCT a flat block saves about the
    // time that looking costs a block that is not flat, its mispredicted
    // branch included: it pays from half the blocks on.
    2;
#else
    // Beside the plain one (the unit's) a flat block saves some seventeen
    // times the instructions that looking costs a block that is not flat.
    16;
#endif
constexpr int kMostRowsUnseen = 16;

struct flat_blocks {
    inverse_DCT_method_ptr full[MAX_COMPONENTS] = {};
    // The blocks of each component found flat in the row of blocks the
    // decoder is on.
    unsigned flat[MAX_COMPONENTS] = {};
    // Rows each component is still to be left alone, and for how many the
    // next time it does not pay.
    int unseen[MAX_COMPONENTS] = {}, next_unseen[MAX_COMPONENTS] = {};
    JDIMENSION row = 0; // the decoder's row of blocks when last followed
    codec_engine_flat_counts counts = {};
};

bool only_dc(const JCOEF *coef)
{
#if defined(__SSE2__)
    const auto *v = reinterpret_cast<const __m128i *>(coef);
    const __m128i zero = _mm_setzero_si128();
    // The first eight hold the lowest frequencies across, which nearly
    // every block that is not flat has: one test leaves it.
    const __m128i first = _mm_andnot_si128(_mm_cvtsi32_si128(0xffff), _mm_loadu_si128(v));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(first, zero)) != 0xffff)
        return false;
    const __m128i a = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v + 1), _mm_loadu_si128(v + 2)),
                                   _mm_or_si128(_mm_loadu_si128(v + 3), _mm_loadu_si128(v + 4)));
    const __m128i b =
        _mm_or_si128(_mm_loadu_si128(v + 5), _mm_or_si128(_mm_loadu_si128(v + 6), _mm_loadu_si128(v + 7)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), zero)) == 0xffff;
#else
    // Most other blocks have one of the two lowest frequencies.
    if (coef[1] | coef[DCTSIZE])
        return false;
    // The library's blocks lie on words; two coefficients a load.
    if (reinterpret_cast<uintptr_t>(coef) % 4 == 0) {
        const auto *pairs = static_cast<const JCOEF *>(__builtin_assume_aligned(coef, 4));
        for (int i = 2; i < DCTSIZE2; i += 2) {
            uint32_t two;
            std::memcpy(&two, pairs + i, sizeof two);
            if (two)
                return false;
        }
        return true;
    }
    JCOEF any = 0;
    for (int i = 2; i < DCTSIZE2; ++i)
        any = static_cast<JCOEF>(any | coef[i]);
    return any == 0;
#endif
}

// A block's eight rows of eight samples of one value, from its column on.
void fill_block(JSAMPARRAY rows, JDIMENSION col, int value)
{
#if defined(__x86_64__) || defined(__i386__)
    // Any address takes eight bytes at once.
    const uint64_t eight = 0x0101010101010101ull * static_cast<uint64_t>(value);
    for (int r = 0; r < DCTSIZE; ++r)
        std::memcpy(rows[r] + col, &eight, sizeof eight);
#else
    const uint32_t four = 0x01010101u * static_cast<uint32_t>(value);
    for (int r = 0; r < DCTSIZE; ++r) {
        JSAMPROW row = rows[r] + col;
        if (reinterpret_cast<uintptr_t>(row) % 4 == 0) {
            auto *words = static_cast<uint32_t *>(static_cast<void *>(row));
            words[0] = words[1] = four;
        } else {
            std::memset(row, value, DCTSIZE);
        }
    }
#endif
}

void idct_or_flat(j_decompress_ptr d, jpeg_component_info *c, JCOEFPTR coef, JSAMPARRAY rows, JDIMENSION col)
{
    auto *f = static_cast<flat_blocks *>(d->client_data);
    const int ci = c->component_index;
    // A component no scan of the file carried has no table; the library
    // decodes it as grey.
    if (only_dc(coef) && c->quant_table) {
        const int q = c->quant_table->quantval[0];
        const int dc = coef[0] * q;
        // Within these the vector inverse DCT's 16-bit steps cannot
        // overflow, nor can the sum below.
        if (dc >= -2048 && dc <= 2047) {
            const int v = (dc * 4 + 16) >> 5;
            if (v >= -128 && v <= 127) {
                fill_block(rows, col, v + CENTERJSAMPLE);
                ++f->flat[ci];
                return;
            }
        }
    }
    f->full[ci](d, c, coef, rows, col);
}

// Once the decoder has chosen its inverse DCTs: the plain 8 x 8 integer
// one of every component is wrapped.
void take_flat_blocks_short(jpeg_decompress_struct &d)
{
    if (d.dct_method != JDCT_ISLOW)
        return;
    for (int c = 0; c < d.num_components; ++c)
        if (d.comp_info[c].DCT_scaled_size != DCTSIZE)
            return;
    auto *f =
        new ((*d.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE, sizeof(flat_blocks))) flat_blocks;
    for (int c = 0; c < d.num_components; ++c) {
        f->full[c] = d.idct->inverse_DCT[c];
        d.idct->inverse_DCT[c] = idct_or_flat;
        f->next_unseen[c] = 1;
    }
    f->row = d.output_iMCU_row;
    d.client_data = f;
}

// After each read: once the decoder has moved on by a row of blocks, each
// component is looked at or left alone for the next, by what it paid.
void follow_flat_blocks(jpeg_decompress_struct &d)
{
    auto *f = static_cast<flat_blocks *>(d.client_data);
    if (!f || d.output_iMCU_row == f->row)
        return;
    f->row = d.output_iMCU_row;
    for (int c = 0; c < d.num_components; ++c) {
        if (f->unseen[c] > 0) {
            if (--f->unseen[c] == 0)
                d.idct->inverse_DCT[c] = idct_or_flat;
            continue;
        }
        // Every block of the component's row went through here.
        const jpeg_component_info &info = d.comp_info[c];
        const unsigned blocks = info.width_in_blocks * static_cast<unsigned>(info.v_samp_factor);
        f->counts.looked += blocks;
        f->counts.filled += f->flat[c];
        if (f->flat[c] * kPaysAtOneIn >= blocks) {
            f->next_unseen[c] = 1;
        } else {
            f->unseen[c] = f->next_unseen[c];
            f->next_unseen[c] = std::min(2 * f->next_unseen[c], kMostRowsUnseen);
            d.idct->inverse_DCT[c] = f->full[c];
        }
        f->flat[c] = 0;
    }
}

codec_engine_flat_counts flat_blocks_counts(const jpeg_decompress_struct &d)
{
    const auto *f = static_cast<const flat_blocks *>(d.client_data);
    return f ? f->counts : codec_engine_flat_counts{};
}
#else
void take_flat_blocks_short(jpeg_decompress_struct &) {}
void follow_flat_blocks(jpeg_decompress_struct &) {}
codec_engine_flat_counts flat_blocks_counts(const jpeg_decompress_struct &) { return {}; }
#endif

// Any other layout: full-size scanlines, each pixel pair's chroma averaged.
void read_scanlines(jpeg_decompress_struct &d, int w, int even_w, bool grey, uint8_t *out)
{
    const int comps = d.output_components;
    // From libjpeg's own pool, so that a failure frees it with the rest.
    JSAMPARRAY row =
        (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE, static_cast<JDIMENSION>(w * comps), 1);
    while (d.output_scanline < d.output_height) {
        uint8_t *dst = out + static_cast<size_t>(d.output_scanline) * static_cast<size_t>(even_w) * 2;
        jpeg_read_scanlines(&d, row, 1);
        follow_flat_blocks(d);
        for (int x = 0; x < even_w; x += 2) {
            int x1 = x + 1 < w ? x + 1 : x;
            const uint8_t *p0 = &row[0][x * comps];
            const uint8_t *p1 = &row[0][x1 * comps];
            dst[2 * x] = grey ? 128 : static_cast<uint8_t>((p0[1] + p1[1] + 1) / 2);
            dst[2 * x + 1] = p0[0];
            dst[2 * x + 2] = grey ? 128 : static_cast<uint8_t>((p0[2] + p1[2] + 1) / 2);
            dst[2 * x + 3] = p1[0];
        }
    }
}

// Decodes into rows of the even width; returns 0 or an extended error.
int32_t decode_to_422(IMGDEC1_Obj &codec, const uint8_t *data, size_t size, uint8_t *out, size_t out_size)
{
    jpeg_decompress_struct d;
    jpeg_fail err;
    install_errors(err);
    err.mgr.emit_message = fail_on_warning;
    d.err = &err.mgr;
    // Kept by the library as it is: the flat-block shortcut's record, when it runs.
    d.client_data = nullptr;
    jpeg_create_decompress(&d);
    // Set before the jump point: a failure leaves it as it was when it failed.
    volatile int32_t failure = XDM_CORRUPTEDHEADER;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return failure;
    }
    jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d, TRUE);
    const int w = static_cast<int>(d.image_width), h = static_cast<int>(d.image_height);
    const int even_w = (w + 1) / 2 * 2;
    codec.image_w = w;
    codec.image_h = h;
    bool fits = w > 0 && h > 0 && w <= codec.params.maxWidth && h <= codec.params.maxHeight &&
                static_cast<size_t>(even_w) * static_cast<size_t>(h) * 2 <= out_size;
    bool known_colours = d.jpeg_color_space == JCS_YCbCr || d.jpeg_color_space == JCS_GRAYSCALE;
    if (!fits || !known_colours || (d.progressive_mode && codec.params.maxScans < 2)) {
        jpeg_destroy_decompress(&d);
        return fits ? XDM_UNSUPPORTEDINPUT : XDM_UNSUPPORTEDPARAM;
    }
    const bool grey = d.jpeg_color_space == JCS_GRAYSCALE;
    d.out_color_space = grey ? JCS_GRAYSCALE : JCS_YCbCr;
    // Plain replication gives both pixels of a 4:2:2 pair the file's own
    // chroma sample.
    d.do_fancy_upsampling = FALSE;
    d.dct_method = JDCT_ISLOW;
    failure = XDM_CORRUPTEDDATA;
    const raw_layout raw = raw_layout_of(d);
    d.raw_data_out = raw.usable ? TRUE : FALSE;
    jpeg_start_decompress(&d);
    take_flat_blocks_short(d);
    if (raw.usable)
        read_raw(d, raw, w, even_w, out);
    else
        read_scanlines(d, w, even_w, grey, out);
    codec.flat = flat_blocks_counts(d);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    codec.out_w = even_w;
    codec.out_h = h;
    return 0;
}

} // namespace

IMGDEC1_Handle IMGDEC1_create(Engine_Handle engine, const char *name, const IMGDEC1_Params *params)
{
    if (!params || !create_allowed(engine, "decode", name, "jpegdec", params->size, IMGDEC1_PARAMS_SIZE,
                                   params->maxWidth, params->maxHeight))
        return nullptr;
    if (params->dataEndianness != XDM_BYTE || params->forceChromaFormat != XDM_YUV_422ILE || params->maxScans < 1)
        return nullptr;
    auto *codec = new IMGDEC1_Obj{};
    codec->params = *params;
    codec_born();
    return codec;
}

int32_t IMGDEC1_control(IMGDEC1_Handle codec, XDM_CmdId cmd, const IMGDEC1_DynamicParams *params,
                        IMGDEC1_Status *status)
{
    if (!codec || !status || status->size != IMGDEC1_STATUS_SIZE)
        return XDM_EFAIL;
    switch (cmd) {
    case XDM_SETPARAMS:
        if (take_fault(CE_FAULT_SETPARAMS) || !params || params->size != IMGDEC1_DYNAMICPARAMS_SIZE ||
            params->decodeHeader != 0 || params->displayWidth != 0 || params->disableEOI != 0 ||
            params->rotation != 0 || params->numAU != 0) {
            status->extendedError = XDM_UNSUPPORTEDPARAM;
            return XDM_EFAIL;
        }
        codec->dyn = *params;
        codec->dyn_set = true;
        status->extendedError = 0;
        return XDM_EOK;
    case XDM_GETBUFINFO:
        if (take_fault(CE_FAULT_GETBUFINFO))
            return XDM_EFAIL;
        fill_buf_info(&status->bufInfo, codec->params.maxWidth * codec->params.maxHeight * 2,
                      codec->params.maxWidth * codec->params.maxHeight * 2);
        return XDM_EOK;
    case XDM_GETSTATUS:
        if (take_fault(CE_FAULT_GETSTATUS))
            return XDM_EFAIL;
        status->extendedError = codec->extended_error;
        status->outputWidth = codec->out_w;
        status->outputHeight = codec->out_h;
        status->imageWidth = codec->image_w;
        status->imageHeight = codec->image_h;
        status->outputChromaFormat = XDM_YUV_422ILE;
        return XDM_EOK;
    case XDM_RESET:
    case XDM_SETDEFAULT:
    case XDM_FLUSH: codec->dyn_set = false; return XDM_EOK;
    }
    return XDM_EUNSUPPORTED;
}

int32_t IMGDEC1_process(IMGDEC1_Handle codec, XDM1_BufDesc *in, XDM1_BufDesc *out, IMGDEC1_InArgs *in_args,
                        IMGDEC1_OutArgs *out_args)
{
    if (!codec || !in_args || !out_args || in_args->size != IMGDEC1_INARGS_SIZE ||
        out_args->size != IMGDEC1_OUTARGS_SIZE)
        return XDM_EFAIL;
    codec->out_w = codec->out_h = codec->image_w = codec->image_h = 0;
    codec->flat = {};
    int32_t num_bytes = in_args->numBytes;
    if (!codec->dyn_set || num_bytes <= 0 || !has_buffer(in, num_bytes) || !has_buffer(out, 1))
        codec->extended_error = XDM_UNSUPPORTEDPARAM;
    else if (take_fault(CE_FAULT_PROCESS))
        codec->extended_error = XDM_FATALERROR;
    else
        codec->extended_error = decode_to_422(*codec, in->descs[0].buf, static_cast<size_t>(num_bytes),
                                              out->descs[0].buf, static_cast<size_t>(out->descs[0].bufSize));
    out_args->extendedError = codec->extended_error;
    out_args->bytesConsumed = codec->extended_error ? 0 : num_bytes;
    return codec->extended_error ? XDM_EFAIL : XDM_EOK;
}

void IMGDEC1_delete(IMGDEC1_Handle codec)
{
    if (!codec)
        return;
    delete codec;
    codec_died();
}

// ---- for comparing other decoders ----

void codec_engine_interleave_planes(uint8_t *dst, const uint8_t *y, const uint8_t *cb, const uint8_t *cr, int width,
                                    int height)
{
    const size_t luma = static_cast<size_t>(width), chroma = luma / 2;
    for (size_t r = 0; r < static_cast<size_t>(height); ++r)
        interleave_row(dst + r * luma * 2, y + r * luma, cb + r * chroma, cr + r * chroma, width, width, true);
}

// ---- for tests ----

void codec_engine_inject_fault(unsigned faults) { pending_faults.fetch_or(faults); }

codec_engine_flat_counts codec_engine_get_flat_counts(IMGDEC1_Handle codec)
{
    codec_engine_flat_counts counts = codec ? codec->flat : codec_engine_flat_counts{};
    counts.built = KT9_JPEG_FLAT_BLOCKS;
    return counts;
}

codec_engine_counts codec_engine_get_counts(void)
{
    kit_state &k = kit();
    std::lock_guard<std::mutex> g(k.lock);
    return {k.cmem_inits, k.runtime_inits, k.engine_opens, k.codecs_alive, static_cast<int>(k.blocks.size())};
}
