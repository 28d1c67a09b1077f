/*
 * Tests the listeners<T> template: a notify walk calls the entries present when it began, skips
 * those removed before their turn, and does not call entries added during the walk. It also checks
 * that removal takes only the first equal entry.
 */
#include "app/base/listeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// What each walk tells when a listener changes the list while it is told.
TEST(listeners_test, AWalkTellsThosePresentWhenItBeganAndNotThoseThatLeft)
{
    // Each case starts from 1, 2, 3; only listener 1 changes the list, while it is being told.
    struct step {
        const char *what;
        std::vector<int> first_walk, second_walk;
    } cases[] = {
        {"removes itself", {1, 2, 3}, {2, 3}},
        {"removes a later one", {1, 2}, {1, 2}},
        {"adds one", {1, 2, 3}, {1, 2, 3, 4}},
        {"clears the list", {1}, {}},
    };
    for (const step &c : cases) {
        listeners<int> list;
        for (int i = 1; i <= 3; ++i)
            list.add(i);
        const std::string what = c.what;
        std::vector<int> told;
        auto tell = [&](int l) {
            told.push_back(l);
            if (l != 1)
                return;
            // "removes a later one" takes 3 out before its turn, so the first walk tells only 1
            // and 2; "clears the list" stops the walk after 1.
            if (what == "removes itself")
                list.remove(1);
            else if (what == "removes a later one")
                list.remove(3);
            else if (what == "adds one" && !list.contains(4))
                list.add(4);
            else if (what == "clears the list")
                list.clear();
        };
        // In "adds one", 4 is not told during the walk that added it, only during the second walk.
        list.notify(tell);
        EXPECT_EQ(told, c.first_walk) << c.what;
        told.clear();
        list.notify([&](int l) { told.push_back(l); });
        EXPECT_EQ(told, c.second_walk) << c.what;
    }
}

TEST(listeners_test, RemovalTakesTheFirstMatchOnly)
{
    listeners<std::string> list;
    list.add("a");
    list.add("b");
    list.add("a");
    // Only the first "a" goes, so "b" and the second "a" stay in that order.
    EXPECT_TRUE(list.remove("a"));
    EXPECT_FALSE(list.remove_first([](const std::string &s) { return s == "c"; }));
    std::vector<std::string> told;
    list.notify([&](const std::string &s) { told.push_back(s); });
    EXPECT_EQ(told, (std::vector<std::string>{"b", "a"}));
}

} // namespace
