// Small look and LUT files for tests of the look stores and look control,
// made from the file layouts rather than by the writers under test.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/looks/lookstore_ctrl.h"

// A .cube of N^3 entries, red fastest, whose output is the input scaled by
// `gain` (clamped to 1): gain 1 is the identity.
std::string cube_text(int n = 9, double gain = 1.0);
// A native look file ("bRML", version 1) named `name` holding a node of a
// type the reader does not know, then one neutral grade node: it loads with
// the "unsupported features" result and one node.
std::string look_file_with_unknown_node(const std::string &name = "");

// One entry of a store listing, for comparing listings as values.
struct listed_node {
    int is_item;
    int type;
    std::string name, label, short_label;
    bool operator==(const listed_node &o) const;
};
std::ostream &operator<<(std::ostream &os, const listed_node &l);
// The entries of a listing in order; frees the listing.
std::vector<listed_node> take_nodes(linked_list_t *list);
