/*
 * Turns the recorded sequence of node, property and NOP items into a flattened device tree blob.
 * The begin_node, end_node, property and nop calls only append items, so the order of calls is the
 * order of tokens in the blob. build walks the items once, writing each token into the structure
 * block and collecting property names into a deduplicated strings block, then puts the header and
 * an empty reservation map in front. Every structural word goes through put32, so `swapped`
 * reverses the byte order alike in the header and the structure.
 */
#include "fdt_builder.h"

#include <map>

namespace
{

// Writes `v` most significant byte first, as the format stores it; with `swapped` the four bytes
// are reversed, so 0xd00dfeed goes out as ed fe 0d d0.
void put32(std::string &out, uint32_t v, bool swapped)
{
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    if (swapped)
        std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    out.append(reinterpret_cast<char *>(b), 4);
}

// Pads with zeros to the next multiple of four, since each token in the structure block starts on
// a 4-byte boundary; data that is already aligned gets nothing.
void pad4(std::string &out)
{
    while (out.size() % 4)
        out.push_back('\0');
}

} // namespace

fdt_builder &fdt_builder::begin_node(const std::string &name)
{
    items_.push_back({1, name, {}});
    return *this;
}

fdt_builder &fdt_builder::end_node()
{
    items_.push_back({2, {}, {}});
    return *this;
}

fdt_builder &fdt_builder::property(const std::string &name, const std::string &value)
{
    items_.push_back({3, name, value});
    return *this;
}

fdt_builder &fdt_builder::nop()
{
    items_.push_back({4, {}, {}});
    return *this;
}

std::string fdt_builder::build(bool swapped) const
{
    std::string strings;
    std::map<std::string, uint32_t> name_offsets;
    std::string structure;
    for (auto &i : items_) {
        // Token numbers are the format's: 1 begin node, 2 end node, 3 property, 4 NOP, 9 end;
        // end-node and NOP items carry nothing after the token.
        put32(structure, static_cast<uint32_t>(i.token), swapped);
        if (i.token == 1) {
            structure += i.name;
            structure.push_back('\0');
            pad4(structure);
        } else if (i.token == 3) {
            // Each distinct name is stored once, and later properties with the same name reuse its
            // offset.
            if (!name_offsets.count(i.name)) {
                name_offsets[i.name] = static_cast<uint32_t>(strings.size());
                strings += i.name;
                strings.push_back('\0');
            }
            put32(structure, static_cast<uint32_t>(i.value.size()), swapped);
            put32(structure, name_offsets[i.name], swapped);
            // Value bytes are copied as given and never swapped; only the length and the name
            // offset follow `swapped`. A 5-byte value takes three 4-byte words plus 8 bytes after
            // padding.
            structure += i.value;
            pad4(structure);
        }
    }
    // Closes the structure block. With no items the blob is 40 header bytes, 16 reservation bytes
    // and this 4-byte token: total 60, off_struct 56, off_strings 60.
    put32(structure, 9, swapped);

    const uint32_t rsvmap = kHeaderSize;
    const uint32_t off_struct = rsvmap + 16; // one empty reservation entry
    const uint32_t off_strings = off_struct + static_cast<uint32_t>(structure.size());
    const uint32_t total = off_strings + static_cast<uint32_t>(strings.size());
    std::string out;
    // Header words in the format's order: magic, total size, structure offset, strings offset,
    // reservation-map offset, version 17, last compatible version 16, boot CPU 0, then the strings
    // and structure sizes; ten words make kHeaderSize.
    for (uint32_t v : {0xd00dfeedu, total, off_struct, off_strings, rsvmap, 17u, 16u, 0u,
                       static_cast<uint32_t>(strings.size()), static_cast<uint32_t>(structure.size())})
        put32(out, v, swapped);
    // The all-zero reservation terminator reads the same in either byte order.
    out.append(16, '\0');
    out += structure;
    out += strings;
    return out;
}
