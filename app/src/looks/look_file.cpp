/*
 * Writes looks to and reads them from a little-endian binary file: four magic bytes, a version,
 * the look's name, a node count, one record per node tagged by a letter and a 32-bit body size,
 * and a CRC32 at the end. look_write builds the whole file in a byte_writer buffer, appends the
 * CRC and hands the bytes to atomic_file in one write. look_read first runs check_structure, which
 * walks the node sizes to prove every record lies inside the file, then parse_look rewinds and
 * decodes the nodes into a new look. Step results are merged with combine, so the first error
 * stops a loop while a partial success is carried to the end.
 */
#include "app/looks/look_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <zlib.h>

#include "app/base/atomic_file.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/regular_file.h"

namespace
{

// Results combine so that a partial success survives a successful step and
// a failure is never turned into another code.
int combine(int a, int b)
{
    if (a < 0)
        return a;
    if (b < 0)
        return b;
    // Both are non-negative here, so OR-ing keeps any partial-success bit that an earlier step
    // set, even after later steps succeed.
    return a | b;
}

constexpr char kMagic[4] = {'b', 'R', 'M', 'L'};
constexpr uint32_t kVersion = 1;
// Enabled flag (1 byte), four ranges of three u16 (24 bytes) and saturation (2 bytes): 1 + 24 + 2
// = 27.
constexpr uint32_t kGradeBodySize = 27;

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Encodings of grade values; values are brought into the ranges the fields
// hold first, so that they never wrap.
uint16_t encode_hue(int hue)
{
    // A hue beyond the wheel's ends is held at them, like every other field.
    hue = clampi(hue, 0, 360);
    // Maps 0..360 onto 0..65535, rounded: 180 gives (11796300 + 180) / 360 = 32768, and
    // decode_hue(32768) gives back 180.
    return static_cast<uint16_t>((hue * 65535 + 180) / 360);
}
int decode_hue(uint16_t s) { return (s * 360 + 32767) / 65535; }

int16_t encode_adj(int v)
{
    v = clampi(v, -1600, 1600);
    // Maps -1600..1600 onto the int16 range, rounding half away from zero: 100 gives (3276700 +
    // 800) / 1600 = 2048, and decode_adj(2048) gives back 100.
    return static_cast<int16_t>(v >= 0 ? (v * 32767 + 800) / 1600 : (v * 32767 - 800) / 1600);
}
int decode_adj(int16_t s) { return s >= 0 ? (s * 1600 + 16383) / 32767 : (s * 1600 - 16383) / 32767; }

uint16_t encode_saturation(int v)
{
    v = clampi(v, -100, 1600);
    // Shifts -100..1600 to 0..1700 before scaling to u16: 0 gives (6553500 + 850) / 1700 = 3855,
    // which decodes to 100 - 100 = 0.
    return static_cast<uint16_t>(((v + 100) * 65535 + 850) / 1700);
}
int decode_saturation(uint16_t s) { return (s * 1700 + 32767) / 65535 - 100; }

// Appends values to the in-memory buffer little-endian: u16 writes the low byte first and u32 the
// low half first.
class byte_writer
{
public:
    std::vector<uint8_t> out;
    void u8(unsigned v) { out.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void bytes(const void *p, size_t n)
    {
        const auto *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    }
};

// A null string counts as empty, so write_string writes a zero length and no bytes for it.
size_t string_length(const char *s) { return s ? strlen(s) : 0; }

// Strings are a u16 length followed by the bytes without a terminator; anything longer than 65535
// bytes fails.
bool write_string(byte_writer &w, const char *s)
{
    size_t len = string_length(s);
    if (len > 0xFFFF) {
        LOGMSG(LOG_err, "look: write string failed\n");
        return false;
    }
    w.u16(static_cast<unsigned>(len));
    w.bytes(s, len);
    return true;
}

void write_lumarange(byte_writer &w, const look_lumarange_adj_t &r)
{
    w.u16(encode_hue(r.colorbal_hue));
    w.u16(static_cast<uint16_t>(encode_adj(r.colorbal_strength)));
    w.u16(static_cast<uint16_t>(encode_adj(r.luma)));
}

// A node without a payload is written as a zero-initialised grade, so the record keeps its fixed
// 27-byte body; this writer never fails.
int write_grade(byte_writer &w, const look_node_t *node)
{
    look_gradenode_t neutral{};
    const auto *g = node->payload ? static_cast<const look_gradenode_t *>(node->payload) : &neutral;
    w.u8('G');
    w.u32(kGradeBodySize);
    w.u8(node->enabled ? 1 : 0);
    write_lumarange(w, g->shadows);
    write_lumarange(w, g->midtones);
    write_lumarange(w, g->highlights);
    write_lumarange(w, g->overall);
    w.u16(encode_saturation(g->saturation));
    return 0;
}

// Depths 1..16 are stored in 2 bytes per value and every other depth (17..32, or 0 read as 32) in
// 4.
int value_width(int bits) { return bits >= 1 && bits <= 16 ? 2 : 4; }

int write_lutnode(byte_writer &w, const look_node_t *node)
{
    const auto *l = static_cast<const look_looknode_t *>(node->payload);
    const lut_t *lut = l && l->lut && l->lut->samples ? l->lut : nullptr;
    int n = lut ? lut->size : 0;
    // A depth of 0 is written as 32; a node with no usable LUT is written as an empty cube of edge
    // 0.
    int bits = lut ? (lut->bits == 0 ? 32 : lut->bits) : 0;
    if (bits > 32) {
        LOGMSG(LOG_err, "look: too many bits per channel: %d\n", bits);
        return LOOK_ERR_INVALID;
    }
    // The edge is stored in one byte, so 255 is the limit.
    if (n > 255 || n == 1) {
        LOGMSG(LOG_err, "look: unsupported LUT size %d\n", n);
        return LOOK_ERR_INVALID;
    }
    const char *name = l ? l->name : nullptr;
    const char *path = l ? l->path : nullptr;
    size_t w_bytes = value_width(bits);
    bool positions = lut && lut->axis_positions;
    uint64_t cube = uint64_t(n) * n * n;
    // The 8 fixed bytes are the enabled flag, two string lengths and the edge, depth and flag
    // bytes. For example, a 33-edge 16-bit cube with empty strings and no positions needs 8 + 3 x
    // 35937 x 2 = 215630 bytes.
    uint64_t body = 8 + string_length(name) + string_length(path) + (positions ? n * w_bytes : 0) + 3 * cube * w_bytes;
    if (body > 0xFFFFFFFFu) {
        LOGMSG(LOG_err, "look: write string failed [2]\n");
        return LOOK_ERR_FILE;
    }
    w.u8('L');
    w.u32(static_cast<uint32_t>(body));
    w.u8(node->enabled ? 1 : 0);
    if (!write_string(w, name) || !write_string(w, path))
        return LOOK_ERR_FILE;
    w.u8(static_cast<unsigned>(n));
    w.u8(static_cast<unsigned>(bits));
    w.u8(positions ? 1 : 0);
    if (positions) {
        for (int i = 0; i < n; i++) {
            // Positions at the top of the range (2^30) saturate instead of
            // wrapping to 0.
            uint64_t p = static_cast<uint64_t>(lut->axis_positions[i] < 0 ? 0 : lut->axis_positions[i]);
            if (w_bytes == 2) {
                // A 2-byte position is p / 16384 rounded, and position16 multiplies it back by
                // 16384, so the low 14 bits are lost; 4-byte positions are p x 4 and are divided
                // by 4 on read.
                uint64_t s = (p * 4 + 32768) / 65536;
                w.u16(static_cast<unsigned>(s > 0xFFFF ? 0xFFFF : s));
            } else {
                uint64_t s = p * 4;
                w.u32(static_cast<uint32_t>(s > 0xFFFFFFFFu ? 0xFFFFFFFFu : s));
            }
        }
    }
    // With no LUT the cube is 0, so the null sample pointer is never read. 16-bit samples keep
    // only the top half of each value.
    const int *s = lut ? lut->samples : nullptr;
    for (uint64_t i = 0; i < 3 * cube; i++) {
        if (w_bytes == 2)
            w.u16(static_cast<uint16_t>(static_cast<uint32_t>(s[i]) >> 16));
        else
            w.u32(static_cast<uint32_t>(s[i]));
    }
    return 0;
}

} // namespace

// Stops at the first negative result, leaving no file written; otherwise it returns the merged
// result, which may be a partial success.
int look_write(const look_t *look, const char *path)
{
    if (!look || !path)
        return LOOK_ERR_UNKNOWN;
    byte_writer w;
    w.bytes(kMagic, 4);
    w.u32(kVersion);
    if (!write_string(w, look->name))
        return LOOK_ERR_FILE;
    // Every list entry counts, including null or unknown nodes, which then fail the loop with
    // LOOK_ERR_UNKNOWN.
    int count = look->nodes ? linked_list_size(look->nodes) : 0;
    if (count > 0xFFFF) {
        LOGMSG(LOG_err, "look: write error\n");
        return LOOK_ERR_FILE;
    }
    w.u16(static_cast<unsigned>(count));
    int result = LOOK_SUCCESS;
    for (linked_node_t *n = look->nodes ? look->nodes->head : nullptr; n; n = n->next) {
        const auto *node = static_cast<const look_node_t *>(n->data);
        int r;
        if (node && node->type == LOOK_NODE_GRADE)
            r = write_grade(w, node);
        else if (node && node->type == LOOK_NODE_LOOK)
            r = write_lutnode(w, node);
        else
            r = LOOK_ERR_UNKNOWN;
        result = combine(result, r);
        if (result < 0)
            return result;
    }
    // The CRC covers every byte written so far plus one extra 0xFF byte that is not stored; the
    // CRC's 4 bytes must then end the file, as check_structure requires.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, w.out.data(), static_cast<uInt>(w.out.size()));
    const Bytef trailer = 0xFF;
    crc = crc32(crc, &trailer, 1);
    w.u32(static_cast<uint32_t>(crc));

    atomic_file f;
    // On failure only a no-space error is passed on as such; every other creation error becomes
    // LOOK_ERR_FILE.
    if (!f.create(path)) {
        int err = errno;
        LOGMSG(LOG_err, "look: error opening file '%s': [%d] %s\n", f.temp_path().c_str(), err, strerror(err));
        return atomic_file_result(err) == LOOK_ERR_NO_SPACE ? LOOK_ERR_NO_SPACE : LOOK_ERR_FILE;
    }
    f.write(w.out.data(), w.out.size());
    // A non-zero commit error is mapped to a look result by atomic_file_result.
    if (int err = f.commit()) {
        LOGMSG(LOG_err, "look: write error\n");
        return atomic_file_result(err);
    }
    return result;
}

namespace
{

// Closes the FILE when a file_ptr goes out of scope, so every early return in the readers closes
// it.
struct file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// A short read, including one at end of file, is a failure.
bool read_bytes(std::FILE *f, void *p, size_t n) { return std::fread(p, 1, n, f) == n; }

bool read_u8(std::FILE *f, uint8_t *v) { return read_bytes(f, v, 1); }

bool read_u16(std::FILE *f, uint16_t *v)
{
    uint8_t b[2];
    if (!read_bytes(f, b, 2))
        return false;
    *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool read_u32(std::FILE *f, uint32_t *v)
{
    uint8_t b[4];
    if (!read_bytes(f, b, 4))
        return false;
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// A short read of the structure or of a field.
int read_error(const char *what = nullptr)
{
    LOGMSG(LOG_err, "look: read error\n");
    if (what)
        LOGMSG(LOG_err, "%s", what);
    return LOOK_ERR_FILE;
}

// A byte the node loop passes over, counting it as a node, where a letter
// could stand.
bool is_padding(uint8_t letter) { return letter == 10 || letter == 13 || letter == 32 || letter == 255; }

// The file's length; -1 when it cannot be told.
off_t file_length(std::FILE *f)
{
    if (fseeko(f, 0, SEEK_END) != 0)
        return -1;
    return ftello(f);
}

// Walks the node sizes from offset 8 to the CRC, which must end the file,
// taking the bytes exactly as the parse will: a padding byte is one node of
// one byte. So every node the parse reads lies inside the file. Offsets are
// 64-bit: a size near 4 GB must not wrap on the unit.
int check_structure(std::FILE *f)
{
    off_t length = file_length(f);
    if (length < 0)
        return read_error();
    uint64_t end = static_cast<uint64_t>(length);
    uint64_t pos = 8;
    // Refuses any offset past the end, so a size pointing outside the file fails here before
    // anything is read there.
    auto seek = [&](uint64_t to) { return to <= end && fseeko(f, static_cast<off_t>(to), SEEK_SET) == 0; };
    uint16_t len, count;
    // After the 8 bytes of magic and version come the name's u16 length, the name, then the u16
    // node count.
    if (!seek(pos) || !read_u16(f, &len) || !seek(pos + 2 + len) || !read_u16(f, &count))
        return read_error();
    // For example, a 5-byte name puts the first node at 8 + 2 + 5 + 2 = 17.
    pos += 2 + uint64_t{len} + 2;
    for (unsigned i = 0; i < count; i++) {
        uint8_t letter;
        if (!seek(pos) || !read_u8(f, &letter))
            return read_error();
        pos += 1;
        if (is_padding(letter))
            continue;
        uint32_t size;
        if (!read_u32(f, &size))
            return read_error();
        // Kept in 64 bits so that a size near 0xFFFFFFFF plus the offset cannot wrap round to an
        // offset inside the file.
        pos += 4 + uint64_t{size};
    }
    // The CRC's 4 bytes must end the file exactly. For example, an unnamed look with one grade
    // node needs 12 + 1 + 4 + 27 = 44 bytes, then the CRC, for a 48-byte file.
    if (pos + 4 > end)
        return read_error();
    if (pos + 4 < end) {
        LOGMSG(LOG_info, "look: data in file after CRC.\n");
        return LOOK_ERR_INVALID;
    }
    return LOOK_SUCCESS;
}

int read_string(std::FILE *f, std::string *out)
{
    uint16_t len;
    if (!read_u16(f, &len)) {
        LOGMSG(LOG_err, "look: error reading string length.\n");
        return LOOK_ERR_FILE;
    }
    // A zero length gives an empty string without a read.
    out->assign(len, '\0');
    if (len && !read_bytes(f, out->data(), len)) {
        LOGMSG(LOG_err, "look: error reading string.\n");
        return LOOK_ERR_FILE;
    }
    return LOOK_SUCCESS;
}

// The three u16 fields are read in order; r is changed only after all three are read, and on a
// short read *result takes that field's LOOK_ERR_FILE.
bool read_lumarange(std::FILE *f, look_lumarange_adj_t *r, const char *const msgs[3], int *result)
{
    uint16_t hue, strength, luma;
    if (!read_u16(f, &hue)) {
        *result = read_error(msgs[0]);
        return false;
    }
    if (!read_u16(f, &strength)) {
        *result = read_error(msgs[1]);
        return false;
    }
    if (!read_u16(f, &luma)) {
        *result = read_error(msgs[2]);
        return false;
    }
    r->colorbal_hue = decode_hue(hue);
    r->colorbal_strength = decode_adj(static_cast<int16_t>(strength));
    r->luma = decode_adj(static_cast<int16_t>(luma));
    return true;
}

// A node record around `payload`, which it takes over; NULL, with the
// payload freed, when out of memory.
look_node_t *wrap_node(look_node_type type, void *payload, uint8_t enabled)
{
    // A null payload, as from a failed allocation, also yields NULL and frees the payload by its
    // type.
    look_node_t *node = payload ? look_node_new(type) : nullptr;
    if (!node) {
        LOGMSG(LOG_err, "look: error--could not allocate storage for Node data.\n");
        if (type == LOOK_NODE_GRADE)
            look_gradenode_free(static_cast<look_gradenode_t *>(payload));
        else
            look_looknode_free(static_cast<look_looknode_t *>(payload));
        return nullptr;
    }
    node->payload = payload;
    node->enabled = enabled ? 1 : 0;
    return node;
}

int read_gradenode(std::FILE *f, look_node_t **out)
{
    static const char *const kMsgs[4][3] = {
        {"look: error reading SHADOWS HUE.\n", "look: error reading SHADOWS STRENGTH.\n",
         "look: error reading SHADOWS LUMA.\n"},
        {"look: error reading MIDTONES HUE.\n", "look: error reading MIDTONES STRENGTH.\n",
         "look: error reading MIDTONES LUMA.\n"},
        {"look: error reading HIGHLIGHTS HUE.\n", "look: error reading HIGHLIGHTS STRENGTH.\n",
         "look: error reading HIGHLIGHTS LUMA.\n"},
        {"look: error reading OVERALL HUE.\n", "loo: error reading OVERALL STRENGTH.\n",
         "look: error reading OVERALL LUMA.\n"},
    };
    uint32_t size;
    if (!read_u32(f, &size))
        return read_error("look: error reading block size.\n");
    // A grade body of any other size is rejected as LOOK_ERR_INVALID rather than skipped.
    if (size != kGradeBodySize) {
        LOGMSG(LOG_err, "look: error--incorrect block size.\n");
        return LOOK_ERR_INVALID;
    }
    uint8_t enabled;
    if (!read_u8(f, &enabled))
        return read_error("look: error reading ENABLED flag.\n");
    // Values are decoded into a local first, so a short read allocates nothing.
    look_gradenode_t g{};
    look_lumarange_adj_t *ranges[4] = {&g.shadows, &g.midtones, &g.highlights, &g.overall};
    int result = LOOK_SUCCESS;
    for (int i = 0; i < 4; i++)
        if (!read_lumarange(f, ranges[i], kMsgs[i], &result))
            return result;
    uint16_t sat;
    if (!read_u16(f, &sat))
        return read_error("look: error reading SATURATION.\n");
    g.saturation = decode_saturation(sat);

    look_gradenode_t *payload = look_gradenode_new();
    if (payload)
        *payload = g;
    *out = wrap_node(LOOK_NODE_GRADE, payload, enabled);
    // A failed allocation of payload or node comes back as LOOK_ERR_UNKNOWN.
    return *out ? LOOK_SUCCESS : LOOK_ERR_UNKNOWN;
}

// Reads `count` values of `width` bytes through a small buffer: the cube
// itself is the only large allocation.
bool read_values(std::FILE *f, int *out, size_t count, int width, int (*decode)(const uint8_t *))
{
    // One chunk holds 2048 two-byte or 1024 four-byte values. For example, a 16-bit 33-edge cube
    // of 107811 values takes 52 full reads and one of 1315.
    uint8_t buf[4096];
    size_t per_chunk = sizeof(buf) / static_cast<size_t>(width);
    while (count > 0) {
        size_t n = count < per_chunk ? count : per_chunk;
        if (!read_bytes(f, buf, n * static_cast<size_t>(width)))
            return false;
        for (size_t i = 0; i < n; i++)
            *out++ = decode(buf + i * static_cast<size_t>(width));
        count -= n;
    }
    return true;
}

uint32_t le32(const uint8_t *b) { return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24); }
int position16(const uint8_t *b) { return (b[0] | (b[1] << 8)) * 16384; }
// Undoes the writer's x 4 on 4-byte positions.
int position32(const uint8_t *b) { return static_cast<int>(le32(b) / 4); }
// Puts a 16-bit sample back in the top half, mirroring the writer's >> 16.
int sample16(const uint8_t *b) { return static_cast<int>(static_cast<uint32_t>(b[0] | (b[1] << 8)) << 16); }
int sample32(const uint8_t *b) { return static_cast<int>(le32(b)); }

int read_lut_values(std::FILE *f, lut_t *lut, int n, int width, bool positions)
{
    // Positions come before the samples in the file, so they are read first.
    if (positions &&
        !read_values(f, lut->axis_positions, static_cast<size_t>(n), width, width == 2 ? position16 : position32)) {
        LOGMSG(LOG_err, "look: error reading axis position.\n");
        LOGMSG(LOG_err, "look: error reading axis positions.\n");
        return LOOK_ERR_FILE;
    }
    size_t count = static_cast<size_t>(n) * n * n * 3;
    if (!read_values(f, lut->samples, count, width, width == 2 ? sample16 : sample32)) {
        LOGMSG(LOG_err, "look: error reading LUT data.\n");
        return LOOK_ERR_FILE;
    }
    return LOOK_SUCCESS;
}

// The table of a LUT node: the cube first, then the axis positions, each
// failure with its own message; NULL when out of memory.
lut_t *new_node_lut(int n, int bits, bool positions)
{
    lut_t *lut = lut_new();
    if (!lut || lut_alloc(lut, n, n * n * n, 0) < 0) {
        LOGMSG(LOG_err, "look: couldn't allocate LUT cube.\n");
        lut_unref(lut);
        return nullptr;
    }
    if (positions) {
        // n + 1 zeroed entries are allocated; only n are filled from the file.
        lut->axis_positions = new (std::nothrow) int[static_cast<size_t>(n) + 1]();
        if (!lut->axis_positions) {
            LOGMSG(LOG_err, "look: error allocating space for axis positions.\n");
            lut_unref(lut);
            return nullptr;
        }
    }
    // The depth is stored as read, so a 0 stays 0.
    lut->bits = bits;
    return lut;
}

int read_looknode(std::FILE *f, look_node_t **out)
{
    uint32_t size;
    uint8_t enabled, n, bits, flag;
    std::string name, path;
    if (!read_u32(f, &size))
        return read_error("look: error reading block size.\n");
    // Where the body ends: the structure pass has seen it inside the file.
    off_t body_start = ftello(f);
    if (!read_u8(f, &enabled))
        return read_error("look: error reading ENABLED flag.\n");
    if (read_string(f, &name) < 0)
        return read_error("look: error reading LOOK node name.\n");
    if (read_string(f, &path) < 0)
        return read_error("look: error reading LOOK node path.\n");
    if (!read_u8(f, &n))
        return read_error("look: error reading LUT size.\n");
    if (!read_u8(f, &bits))
        return read_error("look: error reading bit depth.\n");
    if (!read_u8(f, &flag))
        return read_error("look: error reading LUT positions_flag.\n");
    if (bits > 32) {
        LOGMSG(LOG_err, "look: too many bits per channel.\n");
        return LOOK_ERR_INVALID;
    }
    // A one-point cube cannot be looked up; it is never written either.
    if (n == 1) {
        LOGMSG(LOG_err, "look: unsupported LUT size %d\n", n);
        return LOOK_ERR_INVALID;
    }
    int width = value_width(bits);
    // The same formula the writer uses, so any mismatch between the fields and the stated size is
    // rejected before allocation.
    uint64_t expected = 8 + name.size() + path.size() + (flag ? uint64_t(n) * width : 0) + 3ull * n * n * n * width;
    if (expected != size) {
        LOGMSG(LOG_err, "look: error in block size--expected %d; reported %d.\n", static_cast<int>(expected),
               static_cast<int>(size));
        return LOOK_ERR_INVALID;
    }
    // Nothing is allocated for bytes the file does not hold.
    off_t here = ftello(f);
    // file_length leaves the position at the end, so the seek back to here must succeed before
    // reading on.
    off_t length = file_length(f);
    if (body_start < 0 || here < 0 || length < 0 || fseeko(f, here, SEEK_SET) != 0 ||
        static_cast<uint64_t>(body_start) + size > static_cast<uint64_t>(length)) {
        LOGMSG(LOG_err, "look: error reading LUT data.\n");
        return LOOK_ERR_FILE;
    }

    look_looknode_t *payload = look_looknode_new();
    look_node_t *node = wrap_node(LOOK_NODE_LOOK, payload, enabled);
    if (!node)
        return LOOK_ERR_UNKNOWN;
    payload->name = strdup(name.c_str());
    payload->path = strdup(path.c_str());
    int result = LOOK_SUCCESS;
    // An edge of 0 gives a node with no LUT, which is how the writer stores a node without
    // samples.
    if (n > 0) {
        lut_t *lut = new_node_lut(n, bits, flag != 0);
        if (!lut) {
            LOGMSG(LOG_err, "look: error--could not allocate storage for Node data.\n");
            result = LOOK_ERR_UNKNOWN;
        } else {
            payload->lut = lut;
            result = read_lut_values(f, lut, n, width, flag != 0);
        }
    }
    // The node and its payload are freed separately here, since payload is not released through
    // node.
    if (result < 0) {
        look_looknode_free(payload);
        look_node_free(node);
        return result;
    }
    *out = node;
    return LOOK_SUCCESS;
}

// Skips a record of an unknown letter by its stated size and returns LOOK_SUCCESS_PARTIAL, so the
// caller learns that something was dropped.
int skip_node(std::FILE *f, uint8_t letter)
{
    uint32_t size;
    LOGMSG(LOG_info, "look: skipping unrecognised node type '%c'.\n", letter);
    if (!read_u32(f, &size))
        return read_error("look: error reading block size.\n");
    LOGMSG(LOG_dbg, "look: skipping %d bytes.\n", static_cast<int>(size));
    if (fseeko(f, static_cast<off_t>(size), SEEK_CUR) != 0) {
        LOGMSG(LOG_err, "look: skip_node failed\n\n");
        return LOOK_ERR_FILE;
    }
    return LOOK_SUCCESS_PARTIAL;
}

int parse_look(std::FILE *f, look_t *look)
{
    // check_structure has moved the position, so the parse starts again from byte 0.
    std::rewind(f);
    char magic[4];
    uint32_t version;
    if (!read_bytes(f, magic, 4) || !read_u32(f, &version))
        return read_error();
    if (memcmp(magic, kMagic, 4) != 0) {
        LOGMSG(LOG_info, "look: invalid file signature.\n");
        return LOOK_ERR_INVALID;
    }
    // A newer version is still parsed; unknown node letters are then skipped.
    if (version > kVersion)
        LOGMSG(LOG_info, "look: file version new than supported; some nodes may not load.\n");
    std::string name;
    if (int r = read_string(f, &name); r < 0)
        return r;
    look_set_name(look, name.c_str());
    uint16_t count;
    if (!read_u16(f, &count))
        return read_error();

    int result = LOOK_SUCCESS;
    for (unsigned left = count; left > 0; left--) {
        uint8_t letter;
        // A short read ends the loop with the result so far.
        if (!read_u8(f, &letter))
            break;
        look_node_t *node = nullptr;
        int r;
        if (is_padding(letter))
            continue;
        if (letter == 'G')
            r = read_gradenode(f, &node);
        else if (letter == 'L')
            r = read_looknode(f, &node);
        else if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))
            r = skip_node(f, letter);
        else {
            LOGMSG(LOG_info, "look: UNKNOWN: %d\n", letter);
            r = LOOK_ERR_INVALID;
        }
        result = combine(result, r);
        if (result < 0)
            return result;
        // Reached only while the merged result is non-negative, so a node is appended only after
        // its record parsed without error.
        if (node)
            linked_list_append(look->nodes, node);
    }
    return result;
}

} // namespace

look_t *look_read(const char *path, int *result)
{
    int dummy;
    // The result pointer is optional; a local takes the code when it is null.
    if (!result)
        result = &dummy;
    file_ptr f(path ? regular_file_fopen(path) : nullptr);
    if (!f) {
        int err = errno;
        LOGMSG(LOG_err, "look: error opening file: %s: [%d] %s\n", path ? path : "(null)", err, strerror(err));
        *result = LOOK_ERR_UNKNOWN;
        return nullptr;
    }
    // The structure check runs before any allocation, so parse_look reads only records known to
    // lie inside the file.
    if ((*result = check_structure(f.get())) < 0)
        return nullptr;
    look_t *look = look_new();
    if (!look) {
        *result = LOOK_ERR_UNKNOWN;
        return nullptr;
    }
    *result = parse_look(f.get(), look);
    if (*result < 0) {
        // On failure the partly built look, with any nodes already appended, is destroyed.
        look_destroy(look);
        return nullptr;
    }
    return look;
}

unsigned look_read_version(const char *path, int *result)
{
    int dummy;
    if (!result)
        result = &dummy;
    file_ptr f(path ? regular_file_fopen(path) : nullptr);
    if (!f) {
        int err = errno;
        LOGMSG(LOG_err, "look: failed to open '%s: [%d] %s\n", path ? path : "(null)", err, strerror(err));
        *result = LOOK_ERR_FILE;
        return 0;
    }
    char magic[4];
    uint32_t version;
    // Reads only the magic and version. A stored version of 0 and a failure both return 0, so
    // callers tell them apart by *result.
    if (!read_bytes(f.get(), magic, 4) || !read_u32(f.get(), &version)) {
        *result = LOOK_ERR_FILE;
        return 0;
    }
    if (memcmp(magic, kMagic, 4) != 0) {
        *result = LOOK_ERR_INVALID;
        return 0;
    }
    *result = LOOK_SUCCESS;
    return version;
}

int look_file_probe(const char *path)
{
    file_ptr f(path ? regular_file_fopen(path) : nullptr);
    if (!f) {
        int err = errno;
        LOGMSG(LOG_dbg, "look: cannot open '%s': [%d] %s\n", path ? path : "(null)", err, strerror(err));
        return LOOK_ERR_FILE;
    }
    char magic[4];
    const size_t got = std::fread(magic, 1, sizeof(magic), f.get());
    if (got < sizeof(magic) && std::ferror(f.get())) {
        int err = errno;
        LOGMSG(LOG_dbg, "look: cannot read '%s': [%d] %s\n", path, err, strerror(err));
        return LOOK_ERR_FILE;
    }
    // 1 only when the first four bytes are the magic; a file shorter than that, or with other
    // bytes, gives 0.
    return got == sizeof(magic) && memcmp(magic, kMagic, sizeof(magic)) == 0 ? 1 : 0;
}

lut_t *look_read_as_lut(const char *path, int *result)
{
    int r;
    look_t *look = look_read(path, &r);
    if (result)
        *result = r;
    if (!look) {
        LOGMSG(LOG_dbg, "look: error %d returned from look_read() in look_read_as_lut().\n\n", r);
        return nullptr;
    }
    // The look is only needed to build the LUT and is destroyed straight after; a failed build
    // sets the result to LOOK_ERR_UNKNOWN.
    lut_t *lut = lut_from_look(look, 33);
    look_destroy(look);
    if (!lut && result)
        *result = LOOK_ERR_UNKNOWN;
    return lut;
}
