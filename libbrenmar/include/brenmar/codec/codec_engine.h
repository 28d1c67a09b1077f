// The image codec kit of the monitor: contiguous memory (CMEM), the codec
// engine run time, local engines and the JPEG image codecs "jpegenc" and
// "jpegdec" behind the XDM image codec calls. This build carries its own
// implementation of the kit: ordinary page-aligned memory carved into the
// pools the cmemk module is loaded with, and libjpeg-turbo behind the codec
// calls. The codecs keep the limits they are created with, check the sizes
// of every record they are handed, never write past the buffers they are
// given and report every failure through the XDM results.
//
// Single-threaded like the rest of the kit's users: an engine and its codec
// instances belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- CMEM ----

enum { CMEM_POOL = 0, CMEM_HEAP = 1 };
enum { CMEM_NONCACHED = 0, CMEM_CACHED = 1 };

struct CMEM_AllocParams {
    int type;  // CMEM_POOL or CMEM_HEAP
    int flags; // CMEM_NONCACHED or CMEM_CACHED
    size_t alignment;
};

extern const CMEM_AllocParams CMEM_DEFAULTPARAMS;

// 0, or -1 when the allocator cannot start. Calls nest: every call counts.
int CMEM_init(void);
// A buffer of at least `size` bytes from the best-fitting pool that has one
// free (CMEM_POOL), or from the heap; NULL when CMEM is not started, for a
// size of 0, or when no pool can give one.
void *CMEM_alloc(size_t size, const CMEM_AllocParams *params);
// 0, or -1 for a pointer that CMEM_alloc did not give out.
int CMEM_free(void *ptr, const CMEM_AllocParams *params);

// ---- codec engine run time and engines ----

void CERuntime_init(void);

enum Engine_Error {
    Engine_EOK = 0,
    Engine_ENOMEM = 2,
    Engine_ERUNTIME = 7,
    Engine_ENOTFOUND = 15,
};

struct Engine_Obj;
typedef Engine_Obj *Engine_Handle;
struct Engine_Attrs {
    const char *procId;
};

// Opens the local engine "encode" or "decode"; NULL with *ec set when the
// run time is not started or no engine has that name.
Engine_Handle Engine_open(const char *name, Engine_Attrs *attrs, Engine_Error *ec);
void Engine_close(Engine_Handle engine);

// ---- XDM ----

enum {
    XDM_EOK = 0,
    XDM_EFAIL = -1,
    XDM_EUNSUPPORTED = -3,
};
enum XDM_CmdId {
    XDM_GETSTATUS = 0,
    XDM_SETPARAMS = 1,
    XDM_RESET = 2,
    XDM_SETDEFAULT = 3,
    XDM_FLUSH = 4,
    XDM_GETBUFINFO = 5,
};
enum { XDM_BYTE = 1 };
enum { XDM_YUV_422P = 2, XDM_YUV_422ILE = 4, XDM_GRAY = 8 };
// Bits of the extended error.
enum {
    XDM_INSUFFICIENTDATA = 1 << 10,
    XDM_CORRUPTEDDATA = 1 << 11,
    XDM_CORRUPTEDHEADER = 1 << 12,
    XDM_UNSUPPORTEDINPUT = 1 << 13,
    XDM_UNSUPPORTEDPARAM = 1 << 14,
    XDM_FATALERROR = 1 << 15,
};

enum { XDM_MAX_IO_BUFFERS = 16 };

struct XDM1_SingleBufDesc {
    uint8_t *buf;
    int32_t bufSize;
    int32_t accessMask;
};
struct XDM1_BufDesc {
    int32_t numBufs;
    XDM1_SingleBufDesc descs[XDM_MAX_IO_BUFFERS];
};
struct XDM_AlgBufInfo {
    int32_t minNumInBufs;
    int32_t minNumOutBufs;
    int32_t minInBufSize[XDM_MAX_IO_BUFFERS];
    int32_t minOutBufSize[XDM_MAX_IO_BUFFERS];
};

typedef void (*jpeg_halfbuf_cb)(unsigned cur_buf_ptr, void *arg);

// The size fields name the record versions the codecs accept: a record
// whose size field differs is refused.
enum {
    IMGENC1_PARAMS_SIZE = 32,
    IMGENC1_DYNAMICPARAMS_SIZE = 44,
    IMGENC1_INARGS_SIZE = 52,
    IMGENC1_OUTARGS_SIZE = 40,
    IMGENC1_STATUS_SIZE = 160,
    IMGDEC1_PARAMS_SIZE = 32,
    IMGDEC1_DYNAMICPARAMS_SIZE = 36,
    IMGDEC1_INARGS_SIZE = 16,
    IMGDEC1_OUTARGS_SIZE = 32,
    IMGDEC1_STATUS_SIZE = 228,
};

// Creation parameters, with the DM365 JPEG codecs' extension.
struct IMGENC1_Params {
    int32_t size;
    int32_t maxHeight;
    int32_t maxWidth;
    int32_t maxScans;
    int32_t dataEndianness;
    int32_t forceChromaFormat;
};
struct IMGENC1_DynamicParams {
    int32_t size;
    int32_t numAU;
    int32_t inputChromaFormat;
    int32_t inputHeight;
    int32_t inputWidth;
    int32_t captureWidth;
    int32_t generateHeader; // 0: the whole file image
    int32_t qValue;         // 0 to 100
    int32_t rstInterval;    // MCUs between restart markers, 0 for none
    int32_t disableEOI;
    int32_t rotation;
};
struct IMGENC1_InArgs {
    int32_t size;
};
struct IMGENC1_OutArgs {
    int32_t size;
    int32_t extendedError;
    int32_t bytesGenerated;
    int32_t currentAU;
};
struct IMGENC1_Status {
    int32_t size;
    int32_t extendedError;
    XDM_AlgBufInfo bufInfo;
};

struct IMGDEC1_Params {
    int32_t size;
    int32_t maxHeight;
    int32_t maxWidth;
    int32_t maxScans;
    int32_t dataEndianness;
    int32_t forceChromaFormat;
    jpeg_halfbuf_cb halfBufCB;
    void *halfBufCBarg;
};
struct IMGDEC1_DynamicParams {
    int32_t size;
    int32_t numAU;
    int32_t decodeHeader; // 0: the whole picture
    int32_t displayWidth; // 0: the picture's width
    int32_t disableEOI;
    int32_t rotation;
};
struct IMGDEC1_InArgs {
    int32_t size;
    int32_t numBytes;
    int32_t ringBufStart;
    int32_t ringBufSize;
};
struct IMGDEC1_OutArgs {
    int32_t size;
    int32_t extendedError;
    int32_t bytesConsumed;
    int32_t currentAU;
    int32_t currentScan;
};
struct IMGDEC1_Status {
    int32_t size;
    int32_t extendedError;
    XDM_AlgBufInfo bufInfo;
    int32_t outputHeight;
    int32_t outputWidth;
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t outputChromaFormat;
};

struct IMGENC1_Obj;
typedef IMGENC1_Obj *IMGENC1_Handle;
struct IMGDEC1_Obj;
typedef IMGDEC1_Obj *IMGDEC1_Handle;

// "jpegenc" on an "encode" engine; NULL for other names, bad parameters or
// limits beyond what the codec can do (1280 x 800 pixels).
IMGENC1_Handle IMGENC1_create(Engine_Handle engine, const char *name, const IMGENC1_Params *params);
int32_t IMGENC1_control(IMGENC1_Handle codec, XDM_CmdId cmd, const IMGENC1_DynamicParams *params,
                        IMGENC1_Status *status);
// Encodes one interleaved 4:2:2 picture (U, Y0, V, Y1) into one output
// buffer; XDM_EFAIL when the output buffer is too small for the file.
int32_t IMGENC1_process(IMGENC1_Handle codec, XDM1_BufDesc *in, XDM1_BufDesc *out, IMGENC1_InArgs *in_args,
                        IMGENC1_OutArgs *out_args);
void IMGENC1_delete(IMGENC1_Handle codec);

// "jpegdec" on a "decode" engine.
IMGDEC1_Handle IMGDEC1_create(Engine_Handle engine, const char *name, const IMGDEC1_Params *params);
int32_t IMGDEC1_control(IMGDEC1_Handle codec, XDM_CmdId cmd, const IMGDEC1_DynamicParams *params,
                        IMGDEC1_Status *status);
// Decodes one JPEG file image into interleaved 4:2:2 rows of the even
// picture width (an odd last column is repeated). The picture's size is
// checked against the creation limits and the output buffer before a pixel
// is written; corrupt or truncated data fails with the extended error set.
int32_t IMGDEC1_process(IMGDEC1_Handle codec, XDM1_BufDesc *in, XDM1_BufDesc *out, IMGDEC1_InArgs *in_args,
                        IMGDEC1_OutArgs *out_args);
void IMGDEC1_delete(IMGDEC1_Handle codec);

// ---- for comparing other decoders ----

// Interleaves a picture of planar 4:2:2, each plane's rows one after
// another (luma `width` samples a row, each chroma plane half as many),
// into packed 4:2:2 rows (U, Y0, V, Y1) of an even `width`: the decoder's
// own interleave, with which a decoder that leaves planes is charged for
// the picture the monitor takes.
void codec_engine_interleave_planes(uint8_t *dst, const uint8_t *y, const uint8_t *cb, const uint8_t *cr, int width,
                                    int height);

// ---- for tests ----

// Makes the next call of one kind fail once, as the kit can on the unit.
enum codec_engine_fault {
    CE_FAULT_ENGINE_OPEN = 1 << 0,
    CE_FAULT_CREATE = 1 << 1,
    CE_FAULT_SETPARAMS = 1 << 2,
    CE_FAULT_GETBUFINFO = 1 << 3,
    CE_FAULT_GETSTATUS = 1 << 4,
    CE_FAULT_PROCESS = 1 << 5,
};
void codec_engine_inject_fault(unsigned faults);

struct codec_engine_counts {
    int cmem_inits;
    int runtime_inits;
    int engine_opens;
    int codecs_alive;
    int cmem_buffers_out;
};
codec_engine_counts codec_engine_get_counts(void);

// What the shortcut for flat blocks did in the last picture a decoder
// decoded: the blocks it looked at, and those it filled itself without the
// inverse DCT (both 0 when that decode failed). `built` is 0 where the
// build decodes every block through the library's public calls alone.
struct codec_engine_flat_counts {
    int built;
    long looked;
    long filled;
};
codec_engine_flat_counts codec_engine_get_flat_counts(IMGDEC1_Handle codec);
