#include "look_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace
{

void u8(std::string &b, unsigned v) { b += static_cast<char>(v & 0xff); }
void u16(std::string &b, unsigned v)
{
    u8(b, v);
    u8(b, v >> 8);
}
void u32(std::string &b, uint32_t v)
{
    u16(b, v & 0xffff);
    u16(b, v >> 16);
}

} // namespace

std::string cube_text(int n, double gain)
{
    std::string s = "TITLE \"test\"\nLUT_3D_SIZE " + std::to_string(n) + "\n";
    char line[96];
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                auto v = [&](int i) { return std::min(1.0, gain * i / (n - 1)); };
                snprintf(line, sizeof(line), "%.6f %.6f %.6f\n", v(r), v(g), v(b));
                s += line;
            }
    return s;
}

std::string look_file_with_unknown_node(const std::string &name)
{
    std::string b = "bRML";
    u32(b, 1);
    u16(b, static_cast<unsigned>(name.size()));
    b += name;
    u16(b, 2);
    // 'X' is no node type: its size tells the reader what to skip.
    u8(b, 'X');
    u32(b, 3);
    b += "abc";
    // A grade node: enabled, four tonal ranges of three 16-bit values and
    // the saturation, all neutral.
    u8(b, 'G');
    u32(b, 27);
    u8(b, 1);
    for (int i = 0; i < 13; ++i)
        u16(b, 0);
    // The CRC trailer is written by the unit but not compared when read.
    u32(b, 0);
    return b;
}

bool listed_node::operator==(const listed_node &o) const
{
    return is_item == o.is_item && type == o.type && name == o.name && label == o.label && short_label == o.short_label;
}

std::ostream &operator<<(std::ostream &os, const listed_node &l)
{
    return os << "{" << l.is_item << "," << l.type << "," << l.name << "," << l.label << "," << l.short_label << "}";
}

std::vector<listed_node> take_nodes(linked_list_t *list)
{
    std::vector<listed_node> out;
    for (linked_node_t *n = list ? list->head : nullptr; n; n = n->next) {
        auto *node = static_cast<lookstore_node_t *>(n->data);
        out.push_back({node->is_item, node->type, node->name, node->label, node->short_label});
    }
    lookstore_ctrl_free_nodes(list);
    return out;
}
