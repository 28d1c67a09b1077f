/*
 * Checks the small flattened-device-tree reader on blobs built by fdt_builder in both byte orders.
 * A lookup by node name and property name gives 0 with the value's offset and length inside the
 * blob, or -1 with both set to 0, and fdt_check gives 0 or -1 for the whole tree. Damaged blobs
 * are made from a good big-endian one by patching its header and structure words with put_be32, at
 * offsets read back with get_be32. Every lookup goes through find, which runs on a heap copy of
 * exactly the blob's size so that a read past the end shows under the address sanitizer.
 */
#include "brenmar/base/fdt_tiny.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "fdt_builder.h"

namespace
{

// The node "node" holds its child before its own "data", so a lookup of "node" meets the child's
// value first. "node@1" differs from "node" only by its unit address.
std::string sample_tree(bool swapped)
{
    return fdt_builder()
        .begin_node("")
        .property("model", "kt9")
        .begin_node("node@1")
        .property("data", "unit-address")
        .end_node()
        .begin_node("node")
        .property("size", std::string("\0\0\0\4", 4))
        .begin_node("child")
        .property("data", "child-data")
        .end_node()
        .property("data", "own-data")
        .end_node()
        .end_node()
        .build(swapped);
}

// One lookup's outcome; value is the blob's bytes at offset and length, and is filled only when rc
// is 0.
struct found {
    int rc, offset, length;
    std::string value;
};

// Looks the property up in a heap copy of exactly `blob`'s size, so that a
// read past the end shows up under the address sanitizer.
found find(const std::string &blob, const char *node, const char *property)
{
    // An empty blob still gets a one-byte buffer, while the size passed on stays 0.
    auto copy = std::make_unique<char[]>(blob.size() ? blob.size() : 1);
    memcpy(copy.get(), blob.data(), blob.size());
    found f{};
    // Both outputs start at 77 so that a failing lookup is seen to set them to 0 rather than leave
    // them untouched.
    f.offset = f.length = 77;
    f.rc = fdt_find_node_property(copy.get(), blob.size(), node, property, &f.offset, &f.length);
    // The offset counts from the buffer's start, so the same slice of the original string is the
    // value.
    if (f.rc == 0)
        f.value = blob.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
    return f;
}

// Writes v most significant byte first at byte at, the order of the header and structure words
// patched below; the blob must already reach at + 4.
void put_be32(std::string &blob, size_t at, uint32_t v)
{
    blob[at] = static_cast<char>(v >> 24);
    blob[at + 1] = static_cast<char>(v >> 16);
    blob[at + 2] = static_cast<char>(v >> 8);
    blob[at + 3] = static_cast<char>(v);
}

uint32_t get_be32(const std::string &blob, size_t at)
{
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(blob[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

TEST(fdt_tiny_test, FindsPropertiesInBothByteOrders)
{
    for (bool swapped : {false, true}) {
        std::string blob = sample_tree(swapped);
        SCOPED_TRACE(swapped ? "swapped" : "big-endian");
        // A child's property before the node's end counts as the node's.
        found f = find(blob, "node", "data");
        EXPECT_EQ(f.rc, 0);
        EXPECT_EQ(f.value, "child-data");
        EXPECT_EQ(find(blob, "node@1", "data").value, "unit-address");
        EXPECT_EQ(find(blob, "child", "data").value, "child-data");
        EXPECT_EQ(find(blob, "", "model").value, "kt9");
        // A missing property gives -1 and zeroes in place of the 77 that find put there.
        found missing = find(blob, "node", "absent");
        EXPECT_EQ(missing.rc, -1);
        EXPECT_EQ(missing.offset, 0);
        EXPECT_EQ(missing.length, 0);
        // A prefix of a node's name matches nothing: "nod" misses although "node" exists.
        EXPECT_EQ(find(blob, "nod", "data").rc, -1);
    }
}

// Each NOP, including those around a node that is only opened and closed, must be passed over by
// both the lookup and the whole-tree check.
TEST(fdt_tiny_test, NopTokensAreSkipped)
{
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "big-endian");
        std::string blob = fdt_builder()
                               .begin_node("")
                               .nop()
                               .begin_node("gone")
                               .end_node()
                               .nop()
                               .begin_node("n")
                               .nop()
                               .property("data", "after-nops")
                               .end_node()
                               .end_node()
                               .build(swapped);
        EXPECT_EQ(find(blob, "n", "data").value, "after-nops");
        EXPECT_EQ(fdt_check(blob.data(), blob.size()), 0);
    }
}

TEST(fdt_tiny_test, BareNameDoesNotMatchUnitAddress)
{
    std::string blob =
        fdt_builder().begin_node("").begin_node("version_blob@0").property("data", "x").end_node().end_node().build();
    EXPECT_EQ(find(blob, "version_blob", "data").rc, -1);
    EXPECT_EQ(find(blob, "version_blob@0", "data").rc, 0);
}

TEST(fdt_tiny_test, MalformedBlobsGiveMinusOne)
{
    const std::string good =
        fdt_builder().begin_node("").begin_node("n").property("data", "payload").end_node().end_node().build();
    ASSERT_EQ(find(good, "n", "data").value, "payload");
    // Header words 8 and 12 are the structure block's and the strings block's offsets, as in the
    // standard FDT header; the strings block is last in the blob, which the cutting cases below
    // rely on.
    const size_t off_struct = get_be32(good, 8);
    const size_t off_strings = get_be32(good, 12);
    // Structure: BEGIN "" | BEGIN "n\0\0\0" | PROP len nameoff "payload\0"
    const size_t prop = off_struct + 4 + 4 + 4 + 4;
    // name_n is the word holding "n" and its padding; the property's length sits at prop + 4, its
    // name offset at prop + 8 and its eight-byte value from prop + 12.
    const size_t name_n = off_struct + 4 + 4 + 4;

    struct damage {
        const char *what;
        std::string blob;
    };
    std::vector<damage> cases;
    auto with = [&](const char *what, auto change) {
        std::string b = good;
        change(b);
        cases.push_back({what, b});
    };
    cases.push_back({"empty", ""});
    cases.push_back({"header only in part", good.substr(0, 20)});
    // prop + 14 keeps two of the value's eight bytes; prop + 6 stops inside the length word.
    cases.push_back({"truncated inside the value", good.substr(0, prop + 14)});
    cases.push_back({"truncated before the value", good.substr(0, prop + 6)});
    with("bad magic", [](std::string &b) { b[0] = 0; });
    // Header word 4 is the total size; the strings block keeps only two of its bytes.
    with("totalsize beyond the buffer, strings cut off",
         [&](std::string &b) { b.resize(off_strings + 2), put_be32(b, 4, 0x7ffffff0); });
    with("structure offset past the end", [&](std::string &b) { put_be32(b, 8, static_cast<uint32_t>(b.size() + 8)); });
    with("structure offset inside the header", [](std::string &b) { put_be32(b, 8, 4); });
    // Word 32 is the strings block's size in the standard header.
    with("strings block past the end", [](std::string &b) { put_be32(b, 32, 0xfffffff0u); });
    with("property length past the end", [&](std::string &b) { put_be32(b, prop + 4, 0xfffffff8u); });
    // The length makes the value end exactly one byte past the buffer: with 20 bytes after prop +
    // 12 it becomes 21.
    with("property length past the end by one",
         [&](std::string &b) { put_be32(b, prop + 4, static_cast<uint32_t>(b.size() - (prop + 12) + 1)); });
    with("name offset far outside", [&](std::string &b) { put_be32(b, prop + 8, 0x7fffffff); });
    with("name offset wraps", [&](std::string &b) { put_be32(b, prop + 8, 0xffffffffu); });
    with("name offset on an unterminated tail", [&](std::string &b) {
        b.back() = 'x'; // the last name loses its NUL
        // The name offset, counted from the strings block, points at that last byte, so the name
        // has no terminator inside the buffer.
        put_be32(b, prop + 8, static_cast<uint32_t>(b.size() - off_strings - 1));
    });
    // The blob ends right after the node's name, now four letters with no NUL; the total size,
    // strings offset and strings size are made to agree with that end, so only the name is at
    // fault.
    with("node name runs off the end", [&](std::string &b) {
        b.resize(name_n + 4);
        b.replace(name_n, 4, "nnnn");
        put_be32(b, 4, static_cast<uint32_t>(b.size()));
        put_be32(b, 12, static_cast<uint32_t>(b.size()));
        put_be32(b, 32, 0);
    });
    with("unknown token", [&](std::string &b) { put_be32(b, prop, 7); });

    for (auto &c : cases) {
        found f = find(c.blob, "n", "data");
        EXPECT_EQ(f.rc, -1) << c.what;
        EXPECT_EQ(f.offset, 0) << c.what;
        EXPECT_EQ(f.length, 0) << c.what;
        auto copy = std::make_unique<char[]>(c.blob.size() + 1);
        memcpy(copy.get(), c.blob.data(), c.blob.size());
        // Every damaged blob must fail the whole-tree check as well as the lookup.
        EXPECT_EQ(fdt_check(copy.get(), c.blob.size()), -1) << c.what;
    }
}

// A lookup reads what lies inside the buffer; a whole-tree check also wants
// the header's size inside it and the structure complete.
TEST(fdt_tiny_test, CheckWantsTheWholeTree)
{
    auto tree = [](bool swapped) {
        return fdt_builder()
            .begin_node("")
            .begin_node("n")
            .property("data", "payload")
            .end_node()
            .end_node()
            .build(swapped);
    };
    const std::string good = tree(false);
    const size_t off_struct = get_be32(good, 8);
    const size_t end_token = get_be32(good, 12) - 4; // the strings block follows the end token
    for (bool swapped : {false, true})
        EXPECT_EQ(fdt_check(tree(swapped).data(), good.size()), 0);

    struct damage {
        const char *what;
        std::string blob;
        bool lookup_finds; // the property itself is intact
    };
    std::vector<damage> cases;
    auto with = [&](const char *what, bool lookup_finds, auto change) {
        std::string b = good;
        change(b);
        cases.push_back({what, b, lookup_finds});
    };
    // Adding 4 makes the header claim one word past the buffer; the lookup still finds the
    // property, which lies inside.
    with("totalsize larger than the buffer", true, [](std::string &b) { put_be32(b, 4, get_be32(b, 4) + 4); });
    // end_token - 4 is the root's END_NODE, so as a NOP it leaves the root open up to the end
    // token.
    with("a node left open", true, [&](std::string &b) { put_be32(b, end_token - 4, FDT_NOP); });
    with("one node closed too often", true, [&](std::string &b) {
        put_be32(b, end_token, FDT_END_NODE); // the end token becomes a third END_NODE
    });
    // The end token is cut out and the total size and strings offset are moved back four bytes to
    // match, so only its absence is wrong.
    with("no end token", true, [&](std::string &b) {
        b.erase(end_token, 4);
        put_be32(b, 4, static_cast<uint32_t>(b.size()));
        put_be32(b, 12, static_cast<uint32_t>(end_token));
    });
    // With the root's BEGIN_NODE and name word turned into NOPs, "n" opens at the top level and
    // the root's END_NODE that follows it has nothing to close.
    with("the root node's start made NOPs", true, [&](std::string &b) {
        put_be32(b, off_struct, FDT_NOP);     // BEGIN_NODE
        put_be32(b, off_struct + 4, FDT_NOP); // its empty name
    });
    // This tree has no node "n" at all, so the lookup misses for that reason alone.
    cases.push_back({"a property outside every node",
                     fdt_builder().property("data", "x").begin_node("").end_node().build(), false});
    // Each case fails the check while the lookup still follows lookup_finds: the lookup only wants
    // what it reads to lie inside the buffer.
    for (auto &c : cases) {
        EXPECT_EQ(fdt_check(c.blob.data(), c.blob.size()), -1) << c.what;
        EXPECT_EQ(find(c.blob, "n", "data").rc == 0, c.lookup_finds) << c.what;
    }
}

} // namespace
