// The checked resize of the allocations whose failure a call reports: a
// memory that holds only so many elements stands in for a full one.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "brenmar/base/checked_alloc.h"

namespace
{

constexpr std::size_t kRoom = 64;

template <class T> struct limited {
    using value_type = T;
    limited() = default;
    template <class U> limited(const limited<U> &) {}
    T *allocate(std::size_t n)
    {
        if (n > kRoom)
            throw std::bad_alloc();
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    bool operator==(const limited &) const { return true; }
};

TEST(checked_alloc_test, ResizeFitsOrEmptiesTheVector)
{
    std::vector<int, limited<int>> v(3, 7);
    ASSERT_TRUE(checked_resize(v, kRoom));
    EXPECT_EQ(v.size(), kRoom);
    EXPECT_EQ(v[2], 7) << "what was there stays";
    EXPECT_EQ(v[3], 0) << "new elements are value-initialised";

    // Beyond the room: false, and the vector neither half-grown nor holding
    // its old memory.
    EXPECT_FALSE(checked_resize(v, kRoom + 1));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.capacity(), 0u);

    EXPECT_TRUE(checked_resize(v, 1));
    EXPECT_EQ(v.size(), 1u);
}

} // namespace
