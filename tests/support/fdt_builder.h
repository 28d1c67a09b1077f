// Builds small flattened device trees for tests, in the standard big-endian
// layout or with every structural word byte-swapped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class fdt_builder
{
public:
    fdt_builder &begin_node(const std::string &name);
    fdt_builder &end_node();
    fdt_builder &property(const std::string &name, const std::string &value);
    // A NOP token, as editing tools leave where they removed something.
    fdt_builder &nop();
    // The blob; `swapped` stores the header and the tokens, lengths and
    // offsets in the other byte order.
    std::string build(bool swapped = false) const;

    // Offsets inside the last built blob, for tests that damage it.
    static constexpr size_t kHeaderSize = 40;

private:
    struct item {
        int token;
        std::string name;
        std::string value;
    };
    std::vector<item> items_;
};
