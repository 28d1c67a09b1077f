/*
 * Tests for the look file format: what `look_write` produces, what `look_read` and
 * `look_read_version` return for valid and damaged files, and how the look model copies and
 * samples looks. The `golden` builder assembles expected bytes by hand, so a writer and reader
 * that drift from the layout together still fail. Helpers build looks node by node, and the
 * `look_file_test` fixture runs each case through one file on the simulated unit's flash. Results
 * seen here: 0 loaded, 1 loaded with a skipped node, -1 missing file, allocation failure or
 * unknown node type, -2 out of space, -3 read error, -5 bad format.
 */
#include "app/looks/look_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "sim_fixture.h"

// GCC says which sanitizer a build has by macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KT9_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The cube memory-limit test skips when this is defined.
#define KT9_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace
{

// Builds the bytes of a look file from the layout table, independently of
// the writer.
class golden
{
public:
    // Expected file bytes, in the order they were appended.
    std::string b;
    golden &raw(const std::string &s)
    {
        b += s;
        return *this;
    }
    // Only the low eight bits are kept, so callers may pass wider values such as `v >> 8`.
    golden &u8(unsigned v)
    {
        b += static_cast<char>(v & 0xFF);
        return *this;
    }
    // Little-endian: `u16(0x1234)` appends 0x34 then 0x12.
    golden &u16(unsigned v) { return u8(v).u8(v >> 8); }
    golden &u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Strings are a 16-bit length followed by the raw bytes, with no terminator, so `str("")` is
    // two zero bytes.
    golden &str(const std::string &s) { return u16(static_cast<unsigned>(s.size())).raw(s); }
    // The trailer: CRC-32 of every byte so far followed by one byte 0xFF.
    std::string with_crc() const
    {
        // The 0xFF enters only the CRC input. The output is `b` followed by the four CRC bytes, so
        // an empty header of 12 bytes becomes a 16-byte file.
        std::string data = b + '\xFF';
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size()));
        // The CRC is appended to a copy, which keeps `with_crc` const and lets a builder be
        // extended after a trailer was taken.
        golden g = *this;
        g.u32(static_cast<uint32_t>(crc));
        return g.b;
    }
};

// Header layout: magic, 32-bit version (1 unless given), name string and 16-bit node count. For an
// empty name that is 4 + 4 + 2 + 2 = 12 bytes.
golden header(const std::string &name, unsigned nodes, uint32_t version = 1)
{
    golden g;
    g.raw("bRML").u32(version).str(name).u16(nodes);
    return g;
}

// The values are copied into a new grade payload, and the node goes at the end of the list with
// the given enabled flag.
look_node_t *add_grade(look_t *look, const look_gradenode_t &values, int enabled = 1)
{
    look_node_t *node = look_node_new(LOOK_NODE_GRADE);
    auto *g = look_gradenode_new();
    *g = values;
    node->payload = g;
    node->enabled = enabled;
    linked_list_append(look->nodes, node);
    return node;
}

// `n` points per axis give n³ cube entries of three samples each, so `n` = 2 gives 24 samples.
// `bits` is set after allocation.
lut_t *make_lut(int n, int bits, bool positions)
{
    lut_t *lut = lut_new();
    EXPECT_EQ(0, lut_alloc(lut, n, n * n * n, positions));
    lut->bits = bits;
    return lut;
}

// The name is duplicated with `strdup`. Attaching the LUT raises its reference count (1 to 2 in
// `copy_shares_luts_and_owns_the_rest`), so the caller still owns one reference and must
// `lut_unref` it.
look_node_t *add_lut(look_t *look, lut_t *lut, const char *name, const char *path)
{
    look_node_t *node = look_node_new(LOOK_NODE_LOOK);
    look_looknode_t *l = look_looknode_new();
    l->name = strdup(name);
    look_looknode_set_path(l, path);
    look_looknode_set_lut(l, lut);
    node->payload = l;
    node->enabled = 1;
    linked_list_append(look->nodes, node);
    return node;
}

// Gives nullptr when the index is past the end of the list.
look_node_t *node_at(const look_t *look, unsigned i)
{
    linked_node_t *n = linked_list_node_at_index(look->nodes, i);
    return n ? static_cast<look_node_t *>(n->data) : nullptr;
}

// Falls back to a static empty LUT when the node is missing, is not a LUT node, or has no cube, so
// the child process in the cube test can read `->size` without checks. It is used only in builds
// without a sanitized allocator.
[[maybe_unused]] const lut_t *node_lut(const look_t *look, unsigned i)
{
    static const lut_t none{};
    const look_node_t *node = node_at(look, i);
    const auto *l =
        node && node->type == LOOK_NODE_LOOK ? static_cast<const look_looknode_t *>(node->payload) : nullptr;
    return l && l->lut ? l->lut : &none;
}

class look_file_test : public sim_test
{
protected:
    const std::string path_ = "/media/flash/looks/user/test.brm";

    // Checks `look_write`'s return against `expect`, then gives back the bytes actually on flash.
    std::string write(const look_t *look, int expect = 0)
    {
        EXPECT_EQ(expect, look_write(look, path_.c_str()));
        return read_unit_file(path_);
    }
    look_t *read(const std::string &bytes, int *result)
    {
        write_unit_file(path_, bytes);
        return look_read(path_.c_str(), result);
    }
    // The empty `.keep` file makes the user looks folder exist in the simulation, so writes to
    // `path_` do not fail as a missing directory.
    void SetUp() override { write_unit_file("/media/flash/looks/user/.keep", ""); }
};

} // namespace

TEST_F(look_file_test, empty_unnamed_look_is_sixteen_bytes)
{
    look_t *look = look_new();
    std::string bytes = write(look);
    EXPECT_EQ(header("", 0).with_crc(), bytes);
    // 12 header bytes plus the 4-byte CRC.
    EXPECT_EQ(16u, bytes.size());
    look_destroy(look);

    int result = -9;
    look_t *back = look_read(path_.c_str(), &result);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, result);
    EXPECT_STREQ("", back->name);
    EXPECT_EQ(0, linked_list_size(back->nodes));
    look_destroy(back);
    EXPECT_EQ(1u, look_read_version(path_.c_str(), &result));
    EXPECT_EQ(0, result);
}

TEST_F(look_file_test, grade_node_layout)
{
    look_t *look = look_new();
    look_set_name(look, "Warm");
    look_gradenode_t g{};
    g.shadows = {0, 1600, -1600};
    g.midtones = {90, 0, 0};
    g.highlights = {359, -1600, 1600};
    g.overall = {360, 800, -1};
    g.saturation = 1600;
    add_grade(look, g, 0);
    golden want = header("Warm", 1);
    // Block size 27 is the enabled byte plus 13 two-byte values. The enabled byte is 0 because the
    // node was added disabled.
    want.u8('G').u32(27).u8(0);
    // Each triple is hue, strength, luma. Adjustments scale ±1600 to ±32767 with rounding: 800
    // gives 16383.5, written as 16384, and -1 gives -20.48, written as -20.
    want.u16(0).u16(32767).u16(static_cast<uint16_t>(-32767));
    // Hues scale 360 to 65535: 90 gives 16383.75, written as 16384, and 359 gives 65353.
    want.u16(16384).u16(0).u16(0);
    want.u16(65353).u16(static_cast<uint16_t>(-32767)).u16(32767);
    want.u16(65535).u16(16384).u16(static_cast<uint16_t>(-20));
    want.u16(65535);
    EXPECT_EQ(want.with_crc(), write(look));
    look_destroy(look);
}

TEST_F(look_file_test, grade_values_round_trip)
{
    const int hues[] = {0, 90, 359};
    const int adjs[] = {-1600, 0, 1600};
    const int sats[] = {-100, 0, 1600};
    look_t *look = look_new();
    std::vector<look_gradenode_t> sent;
    for (int h : hues)
        for (int a : adjs)
            for (int s : sats) {
                look_gradenode_t g{{h, a, -a}, {h, -a, a}, {h, a, a}, {h, -a, -a}, s};
                sent.push_back(g);
                add_grade(look, g);
            }
    write(look);
    look_destroy(look);
    int result;
    look_t *back = look_read(path_.c_str(), &result);
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(static_cast<int>(sent.size()), linked_list_size(back->nodes));
    for (size_t i = 0; i < sent.size(); i++) {
        auto *g = static_cast<look_gradenode_t *>(node_at(back, i)->payload);
        EXPECT_EQ(0, memcmp(&sent[i], g, sizeof(*g))) << i;
        EXPECT_EQ(1, node_at(back, i)->enabled);
    }
    look_destroy(back);

    // Values beyond the field ranges are clamped, not wrapped.
    look = look_new();
    // Hue -90 and 450 clamp to 0 and 360, strength 2000 and luma -5000 to ±1600, and saturation
    // 3000 to 1600.
    add_grade(look, look_gradenode_t{{-90, 2000, -5000}, {450, 0, 0}, {}, {}, 3000});
    write(look);
    look_destroy(look);
    back = look_read(path_.c_str(), &result);
    ASSERT_NE(nullptr, back);
    auto *g = static_cast<look_gradenode_t *>(node_at(back, 0)->payload);
    EXPECT_EQ(0, g->shadows.colorbal_hue);
    EXPECT_EQ(360, g->midtones.colorbal_hue);
    EXPECT_EQ(1600, g->shadows.colorbal_strength);
    EXPECT_EQ(-1600, g->shadows.luma);
    EXPECT_EQ(1600, g->saturation);
    look_destroy(back);
}

TEST_F(look_file_test, eight_bit_lut_node_uses_two_byte_values)
{
    lut_t *lut = make_lut(2, 8, true);
    for (int i = 0; i < 24; i++)
        lut->samples[i] = (i % 3 == 0) ? (1 << 30) : (i % 3 == 1) ? -(1 << 29) : i << 16;
    lut->axis_positions[0] = 0;
    lut->axis_positions[1] = 1 << 30; // the top saturates instead of wrapping to 0
    look_t *look = look_new();
    add_lut(look, lut, "Film", "int:/film.cube");
    golden want = header("", 1);
    // The 8 counts the enabled byte, two string lengths and the size, bits and positions bytes.
    // Name and path add 4 and 14, two positions 2 bytes each, and 24 samples 2 bytes each, for 78
    // in all.
    want.u8('L').u32(8 + 4 + 14 + 2 * 2 + 3 * 8 * 2).u8(1).str("Film").str("int:/film.cube");
    // Positions are written divided by 16384: 1 << 30 would be 65536, so it saturates to 65535.
    want.u8(2).u8(8).u8(1).u16(0).u16(65535);
    for (int i = 0; i < 24; i++)
        want.u16(i % 3 == 0 ? 16384 : i % 3 == 1 ? 0xE000 : i);
    EXPECT_EQ(want.with_crc(), write(look));
    look_destroy(look);

    int result;
    look_t *back = look_read(path_.c_str(), &result);
    ASSERT_NE(nullptr, back);
    auto *l = static_cast<look_looknode_t *>(node_at(back, 0)->payload);
    EXPECT_STREQ("Film", l->name);
    EXPECT_STREQ("int:/film.cube", l->path);
    ASSERT_NE(nullptr, l->lut);
    EXPECT_EQ(8, l->lut->bits);
    EXPECT_EQ(0, memcmp(lut->samples, l->lut->samples, 24 * sizeof(int)));
    // 65535 × 16384 is what comes back for the saturated top, one step under 1 << 30.
    EXPECT_EQ(65535 * 16384, l->lut->axis_positions[1]);
    look_destroy(back);
    lut_unref(lut);
}

TEST_F(look_file_test, float_lut_node_uses_four_byte_values)
{
    lut_t *lut = make_lut(2, 0, true);
    for (int i = 0; i < 24; i++)
        lut->samples[i] = i * 123457 - 1000000;
    lut->axis_positions[0] = 1 << 20;
    lut->axis_positions[1] = 1 << 30;
    look_t *look = look_new();
    add_lut(look, lut, "", "");
    golden want = header("", 1);
    // A cube with bits 0 is written as 32 bits, with 4-byte positions and samples.
    want.u8('L').u32(8 + 2 * 4 + 3 * 8 * 4).u8(1).str("").str("");
    // Positions are multiplied by 4: 1 << 20 becomes 1 << 22, and 1 << 30 would need 33 bits, so
    // it saturates to 0xFFFFFFFF.
    want.u8(2).u8(32).u8(1).u32(1 << 22).u32(0xFFFFFFFF);
    for (int i = 0; i < 24; i++)
        want.u32(static_cast<uint32_t>(lut->samples[i]));
    EXPECT_EQ(want.with_crc(), write(look));
    look_destroy(look);

    int result;
    look_t *back = look_read(path_.c_str(), &result);
    ASSERT_NE(nullptr, back);
    auto *l = static_cast<look_looknode_t *>(node_at(back, 0)->payload);
    EXPECT_EQ(32, l->lut->bits);
    EXPECT_EQ(1 << 20, l->lut->axis_positions[0]);
    // 0xFFFFFFFF divided by 4 reads back one under 1 << 30.
    EXPECT_EQ((1 << 30) - 1, l->lut->axis_positions[1]);
    EXPECT_EQ(0, memcmp(lut->samples, l->lut->samples, 24 * sizeof(int)));
    look_destroy(back);
    lut_unref(lut);

    // A node without samples is N 0, bits 0.
    look = look_new();
    add_lut(look, nullptr, "x", "y");
    golden empty = header("", 1);
    // Size 10 is the enabled byte, "x" and "y" at 3 bytes each, and three zero bytes for size,
    // bits and positions.
    empty.u8('L').u32(10).u8(1).str("x").str("y").u8(0).u8(0).u8(0);
    EXPECT_EQ(empty.with_crc(), write(look));
    look_destroy(look);
}

TEST_F(look_file_test, reader_cases)
{
    golden grade;
    grade.u8('G').u32(27).u8(1);
    for (int i = 0; i < 13; i++)
        grade.u16(0);
    std::string one_grade = header("A", 1).raw(grade.b).with_crc();
    std::string wrong_crc = one_grade;
    // The last byte is part of the CRC, so only the checksum is wrong.
    wrong_crc.back() ^= 0x5A;
    golden unknown = header("A", 2);
    // Four nodes are announced and only three follow: the 'X' node is skipped by its size, the
    // grade loads, and the result is 1 with one node.
    unknown.u8('X').u32(3).raw("abc").raw(grade.b);
    golden hash = header("A", 1);
    hash.u8('#').u32(0);
    golden short_grade = header("A", 1);
    // A grade block of size 26 is rejected, though its bytes are all present.
    short_grade.u8('G').u32(26).u8(1);
    for (int i = 0; i < 12; i++)
        short_grade.u16(0);
    short_grade.u8(0);
    golden bad_size = header("A", 1);
    // With N 0 the block must hold 8 bytes after its names. The three extra zero bytes make it 11
    // and the file is rejected.
    bad_size.u8('L').u32(11).u8(1).str("").str("").u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    golden padded = header("A", 4);
    // The newline and 0xFF single bytes each use up one of the four announced nodes, which leaves
    // two grades.
    padded.raw(grade.b).u8('\n').u8(0xFF).raw(grade.b);
    golden one_point = header("A", 1);
    one_point.u8('L').u32(14).u8(1).str("").str("").u8(1).u8(8).u8(0).u16(0).u16(0).u16(0);
    golden many_bits = header("A", 1);
    many_bits.u8('L').u32(8).u8(1).str("").str("").u8(0).u8(33).u8(0);
    std::string bad_magic = one_grade;
    bad_magic[0] = 'B';

    struct fixture {
        const char *name;
        std::string bytes;
        int result;
        int nodes;
    };
    const fixture cases[] = {
        {"valid", one_grade, 0, 1},
        {"extra byte after the CRC", one_grade + 'x', -5, 0},
        {"wrong CRC still loads", wrong_crc, 0, 1},
        {"unknown letter is skipped", unknown.with_crc(), 1, 1},
        {"bad node byte", hash.with_crc(), -5, 0},
        {"version 2", header("A", 1, 2).raw(grade.b).with_crc(), 0, 1},
        {"truncated", one_grade.substr(0, one_grade.size() - 5), -3, 0},
        {"bad magic", bad_magic, -5, 0},
        {"grade block size", short_grade.with_crc(), -5, 0},
        {"LUT block size", bad_size.with_crc(), -5, 0},
        {"too many bits", many_bits.with_crc(), -5, 0},
        {"padding bytes count as nodes in both passes", padded.with_crc(), 0, 2},
        {"one-point LUT", one_point.with_crc(), -5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        int result = -9;
        look_t *look = read(c.bytes, &result);
        EXPECT_EQ(c.result, result);
        // A look comes back exactly when the result is not negative, including 1 for a skipped
        // node.
        EXPECT_EQ(c.result >= 0, look != nullptr);
        if (look) {
            EXPECT_STREQ("A", look->name);
            EXPECT_EQ(c.nodes, linked_list_size(look->nodes));
            // Every fixture that loads ends with a grade node.
            EXPECT_EQ(LOOK_NODE_GRADE, node_at(look, c.nodes - 1)->type);
        }
        look_destroy(look);
    }
    // A null result pointer is accepted.
    look_destroy(read(header("A", 1, 2).raw(grade.b).with_crc(), nullptr));
    EXPECT_TRUE(log_.has("look: file version new than supported; some nodes may not load.\n"));

    int result;
    EXPECT_EQ(nullptr, look_read("/media/flash/looks/none.brm", &result));
    // A missing file is -1 for `look_read` but -3 for `look_read_version` two lines down.
    EXPECT_EQ(-1, result);
    EXPECT_EQ(0u, look_read_version("/media/flash/looks/none.brm", &result));
    EXPECT_EQ(-3, result);
    write_unit_file(path_, bad_magic);
    EXPECT_EQ(0u, look_read_version(path_.c_str(), &result));
    EXPECT_EQ(-5, result);
    write_unit_file(path_, header("", 0, 7).with_crc());
    EXPECT_EQ(7u, look_read_version(path_.c_str(), &result));
}

// The structure pass and the parse must see the same nodes. A structure
// pass that read the padding byte as a letter with a size would skip over
// bytes in which the parse then finds a LUT node of 255 points and 32 bits,
// and allocate some 400 MB for a 96-byte file.
TEST_F(look_file_test, a_node_hidden_from_the_structure_pass_is_never_allocated)
{
    golden hidden;
    // The declared size, 8 + 3 × 255³ × 4, is far beyond the file. The block is padded to 65
    // bytes, the value of 'A', so a size read from 'A',0,0,0 would skip it exactly.
    hidden.u8(0).u8('L').u32(8 + 3u * 255 * 255 * 255 * 4).u8(1).str("").str("").u8(255).u8(32).u8(0);
    while (hidden.b.size() < 65)
        hidden.u8(0);
    golden g = header("", 3);
    // Read correctly: ' ' is a one-byte padding node, and 'A' with three zeros plus `hidden`'s
    // leading zero is an unknown node of size 0. The third node is then the 'L' whose size
    // overruns the file, giving -3. Read wrongly, ' ' skips 65 bytes and the two 'X' nodes
    // complete a valid-looking file.
    g.u8(' ').u8('A').u8(0).u8(0).u8(0).raw(hidden.b).u8('X').u32(0).u8('X').u32(0);
    const std::string bytes = g.with_crc();
    // 12 header bytes, 80 bytes of nodes and 4 of CRC.
    ASSERT_EQ(96u, bytes.size());

    int result = 0;
    EXPECT_EQ(nullptr, read(bytes, &result));
    EXPECT_EQ(-3, result);
    EXPECT_TRUE(log_.has("look: read error\n"));
    EXPECT_FALSE(log_.has("look: error reading LUT data.\n")) << "the parse reached the hidden node";
}

// With memory short, the reader needs no more than the cube itself: a
// 255-point 32-bit cube (199 MB) loads within 320 MB of address space, and
// within 96 MB fails with its message and -1. An allocation failure never
// ends the process. The file is sparse (nothing of the cube on disk); the
// limit is set in a child process.
TEST_F(look_file_test, a_cube_loads_with_memory_for_itself_and_fails_cleanly_without)
{
#if defined(KT9_SANITIZED_ALLOCATOR)
    GTEST_SKIP() << "the sanitizers' allocators do not honour an address-space limit";
#else
    golden g = header("big", 1);
    // About 199 MB of samples. No positions are stored, because the positions byte is 0.
    const uint32_t body = 8 + 3u * 255 * 255 * 255 * 4;
    g.u8('L').u32(body).u8(1).str("").str("").u8(255).u8(32).u8(0);
    write_unit_file(path_, g.b);
    // The 8 block bytes already written are counted in `body`. The file is grown to the full block
    // plus 4 CRC bytes without writing the cube.
    std::filesystem::resize_file(host(path_), g.b.size() + body - 8 + 4);

    const struct {
        size_t limit_mb;
        bool loads;
    } cases[] = {{320, true}, {96, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit_mb);
        // Buffered output is flushed, so the child does not write it a second time.
        fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The limit is in bytes and applies only to the child process.
            struct rlimit limit = {c.limit_mb << 20, c.limit_mb << 20};
            setrlimit(RLIMIT_AS, &limit);
            // An emulator may not pass the limit on: then there is nothing
            // to show here.
            if (void *probe = malloc((c.limit_mb + 32) << 20)) {
                free(probe);
                _exit(2);
            }
            // An exception out of the reader is the fault itself; it must
            // not reach the test framework in the child.
            try {
                int result = 7;
                look_t *look = look_read(path_.c_str(), &result);
                bool ok = c.loads ? look && result == 0 && node_lut(look, 0)->size == 255
                                  : !look && result == -1 && log_.has("look: couldn't allocate LUT cube.\n") &&
                                        log_.has("look: error--could not allocate storage for Node data.\n");
                // `_exit` ends the child without running exit handlers or flushing the test
                // framework's state inherited from the parent.
                _exit(ok ? 0 : 1);
            } catch (...) {
                _exit(3);
            }
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        // If the child did not exit normally, a signal such as an abort ended it inside the
        // reader.
        ASSERT_TRUE(WIFEXITED(status)) << "the reader ended the process";
        if (WEXITSTATUS(status) == 2)
            GTEST_SKIP() << "the address-space limit has no effect here";
        EXPECT_EQ(0, WEXITSTATUS(status)) << "1: wrong result, 3: an exception left the reader";
    }
#endif
}

TEST_F(look_file_test, failed_writes_leave_the_old_file)
{
    std::string old = "old content";
    write_unit_file(path_, old);

    // A full disk.
    const std::string folder = path_.substr(0, path_.rfind('/'));
    // Ten bytes of free space cannot hold the header and one grade node.
    sim().set_free_space(folder, 10);
    look_t *look = look_new();
    add_grade(look, look_gradenode_t{});
    EXPECT_EQ(-2, look_write(look, path_.c_str()));
    EXPECT_EQ(old, read_unit_file(path_));
    // The temporary file must be gone as well.
    EXPECT_NE(0, access(host(path_ + ".tmp").c_str(), F_OK));
    EXPECT_TRUE(log_.has("look: write error\n"));
    sim().set_free_space(folder, -1);

    // A directory that does not exist.
    EXPECT_EQ(-3, look_write(look, "/media/flash/nowhere/x.brm"));

    // A node of an unknown type ends the write with -1 and no file.
    look_node_t *odd = look_node_new(static_cast<look_node_type>(5));
    // An unknown type must make `look_write` fail with -1 and leave the old file on flash.
    linked_list_append(look->nodes, odd);
    EXPECT_EQ(-1, look_write(look, path_.c_str()));
    EXPECT_EQ(old, read_unit_file(path_));
    // The node is taken out of the list before it is freed, so `look_destroy` does not free it a
    // second time.
    linked_list_remove_data(look->nodes, odd);
    look_node_free(odd);
    look_destroy(look);
}

TEST_F(look_file_test, long_paths_keep_their_whole_temporary_name)
{
    std::string dir = "/media/flash/looks/" + std::string(150, 'd');
    // The full path is 19 + 150 + 1 + 80 + 4 = 254 characters.
    std::string path = dir + "/" + std::string(80, 'f') + ".brm";
    write_unit_file(dir + "/.keep", "");
    look_t *look = look_new();
    EXPECT_EQ(0, look_write(look, path.c_str()));
    look_destroy(look);
    EXPECT_EQ(16u, read_unit_file(path).size());
    // A temporary name cut to its first 199 characters would leave a stray file at this path.
    EXPECT_NE(0, access(host(path.substr(0, 199)).c_str(), F_OK));
}

TEST(look_model, copy_shares_luts_and_owns_the_rest)
{
    look_t *look = look_new();
    look_set_name(look, "Base");
    look_gradenode_t g{};
    g.saturation = 40;
    add_grade(look, g);
    lut_t *lut = make_lut(2, 0, false);
    add_lut(look, lut, "L", "p");
    // One reference is held by the test and one by the node.
    EXPECT_EQ(2, lut->refs);

    look_t *copy = look_copy(look);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3, lut->refs);
    // The copy keeps its own name, so clearing the original's name does not affect it.
    look_set_name(look, nullptr);
    EXPECT_STREQ("Base", copy->name);
    auto *cg = static_cast<look_gradenode_t *>(node_at(copy, 0)->payload);
    EXPECT_EQ(40, cg->saturation);
    EXPECT_NE(node_at(look, 0)->payload, cg);
    auto *cl = static_cast<look_looknode_t *>(node_at(copy, 1)->payload);
    EXPECT_EQ(lut, cl->lut);
    EXPECT_STREQ("p", cl->path);
    look_destroy(look);
    // Each destroyed look drops one reference, and the test holds the last.
    EXPECT_EQ(2, lut->refs);
    look_destroy(copy);
    EXPECT_EQ(1, lut->refs);
    lut_unref(lut);

    EXPECT_STREQ("lut", look_type_name(LOOK_TYPE_LUT));
    EXPECT_EQ(nullptr, look_type_name(3));
    EXPECT_EQ(LOOK_TYPE_LOOK, look_type_from_name("look"));
    EXPECT_EQ(LOOK_TYPE_UNKNOWN, look_type_from_name(nullptr));
    EXPECT_STREQ("not enough storage space", look_result_text(-2));
    EXPECT_STREQ("unknown result", look_result_text(2));
}

TEST_F(look_file_test, sampling_a_look)
{
    look_t *look = look_new();
    // A look with no nodes samples as the identity: 33 points per axis, no stored positions.
    lut_t *id = lut_from_look(look, 33);
    ASSERT_NE(nullptr, id);
    EXPECT_EQ(33, id->size);
    EXPECT_EQ(0, id->bits);
    EXPECT_EQ(nullptr, id->axis_positions);
    // Entry (red 3, green 2, blue 1).
    const int *e = id->samples + ((3 * 33 + 2) * 33 + 1) * 3;
    EXPECT_EQ(1 << 25, e[0]);
    EXPECT_EQ(2 << 25, e[1]);
    EXPECT_EQ(3 << 25, e[2]);
    EXPECT_EQ(1 << 30, id->samples[33 * 33 * 33 * 3 - 1]);
    lut_unref(id);
    // A one-point sampling is refused.
    EXPECT_EQ(nullptr, lut_from_look(look, 1));

    // A saved look comes back as its 33-point sampling.
    look_gradenode_t g{};
    g.overall.luma = -50;
    add_grade(look, g);
    write(look);
    int result;
    // Reading a saved look as a LUT gives the same 33-point sampling as `lut_from_look` on the
    // look in memory.
    lut_t *lut = look_read_as_lut(path_.c_str(), &result);
    ASSERT_NE(nullptr, lut);
    EXPECT_EQ(0, result);
    lut_t *direct = lut_from_look(look, 33);
    EXPECT_EQ(0, memcmp(direct->samples, lut->samples, 33 * 33 * 33 * 3 * sizeof(int)));
    lut_unref(direct);
    lut_unref(lut);
    look_destroy(look);
    EXPECT_EQ(nullptr, look_read_as_lut("/media/flash/none.brm", &result));
    EXPECT_EQ(-1, result);
}
