/*
 * Checks the doubly linked list of data pointers: insertions at either end and around a node,
 * popping from the tail, removal of the first node holding a pointer, lookups by index and by
 * pointer, moves to either end and destruction. The data are pointers into the fixture's array v,
 * so the list never owns them, and every comparison of contents goes through contents, which also
 * walks the prev links.
 */
#include <gtest/gtest.h>

#include <vector>

#include "brenmar/base/linked_list.h"
#include "sim_fixture.h"

namespace
{

// Gives the ints in head-to-tail order and fails the test if a tail-to-head walk by prev
// disagrees, so a link left stale on either side shows.
std::vector<int> contents(linked_list_t *list)
{
    std::vector<int> out;
    for (linked_node_t *n = list->head; n; n = n->next)
        out.push_back(*static_cast<int *>(n->data));
    std::vector<int> backwards;
    for (linked_node_t *n = list->tail; n; n = n->prev)
        backwards.insert(backwards.begin(), *static_cast<int *>(n->data));
    EXPECT_EQ(out, backwards) << "prev links disagree with next links";
    return out;
}

class linked_list_test : public sim_test
{
protected:
    linked_list_test() : list(linked_list_create()) {}
    ~linked_list_test() override { linked_list_destroy(list); }
    linked_list_t *list;
    int v[6] = {0, 1, 2, 3, 4, 5};
};

TEST_F(linked_list_test, InsertionsKeepBothDirectionsConsistent)
{
    // Built out of order: [2], [0,2], [0,1,2], [0,1,2,4], [0,1,2,3,4], then 5 after the node four,
    // which must become the new tail.
    linked_node_t *two = linked_list_append(list, &v[2]);
    linked_list_prepend(list, &v[0]);
    linked_list_insert_before(list, two, &v[1]);
    linked_node_t *four = linked_list_append(list, &v[4]);
    linked_list_insert_after(list, two, &v[3]);
    linked_list_insert_after(list, four, &v[5]);
    EXPECT_EQ(contents(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(linked_list_size(list), 6);
    EXPECT_EQ(list->tail->data, &v[5]);
    // Inserting before the head must make the new node the head.
    linked_list_insert_before(list, list->head, &v[5]);
    EXPECT_EQ(list->head->data, &v[5]);
}

TEST_F(linked_list_test, PopTakesFromTheTail)
{
    EXPECT_EQ(linked_list_pop(list), nullptr);
    linked_list_append(list, &v[1]);
    EXPECT_EQ(linked_list_pop(list), &v[1]);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    linked_list_append(list, &v[1]);
    linked_list_append(list, &v[2]);
    EXPECT_EQ(linked_list_pop(list), &v[2]);
}

TEST_F(linked_list_test, RemovalFindsTheFirstMatchAndReturnsThePreviousNode)
{
    linked_list_append(list, &v[1]);
    linked_node_t *second = linked_list_append(list, &v[2]);
    linked_list_append(list, &v[1]);
    // With [1,2,1] the first 1 is the head and has no previous node, so nullptr comes back; the
    // next removal of 1 returns the node holding 2.
    EXPECT_EQ(linked_list_remove_data(list, &v[1]), nullptr);
    EXPECT_EQ(contents(list), (std::vector<int>{2, 1}));
    EXPECT_EQ(linked_list_remove_data(list, &v[1]), second);
    // Missing data also gives nullptr, told apart from a removed head only by the log line.
    EXPECT_EQ(linked_list_remove_data(list, &v[3]), nullptr);
    char expected[64];
    snprintf(expected, sizeof(expected), "Couldn't find data item '%p'\n", static_cast<void *>(&v[3]));
    EXPECT_TRUE(log_.has(expected));
}

TEST_F(linked_list_test, IndexFindAndMoves)
{
    linked_node_t *n0 = linked_list_append(list, &v[0]);
    linked_list_append(list, &v[1]);
    linked_node_t *n2 = linked_list_append(list, &v[2]);
    EXPECT_EQ(linked_list_node_at_index(list, 0), n0);
    // Index 3 is one past the last of three nodes.
    EXPECT_EQ(linked_list_node_at_index(list, 3), nullptr);
    EXPECT_EQ(linked_list_find_data(list, &v[2]), n2);
    EXPECT_EQ(linked_list_find_data(list, &v[4]), nullptr);
    // The result is 0 when the node is already at that end and 1 when it was moved.
    EXPECT_EQ(linked_list_move_to_end(list, n2), 0);
    EXPECT_EQ(linked_list_move_to_end(list, n0), 1);
    EXPECT_EQ(contents(list), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(linked_list_move_to_beginning(list, n0), 1);
    EXPECT_EQ(linked_list_move_to_beginning(list, n0), 0);
    EXPECT_EQ(contents(list), (std::vector<int>{0, 1, 2}));
}

TEST_F(linked_list_test, DestroyLeavesTheDataAlone)
{
    int *heap = new int(7);
    linked_list_t *other = linked_list_create();
    linked_list_append(other, heap);
    linked_list_destroy(other);
    EXPECT_EQ(*heap, 7);
    delete heap;
    // A null list is accepted.
    linked_list_destroy(nullptr);
}

} // namespace
