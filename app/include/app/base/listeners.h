// The list of listeners a module tells of its changes: records of the
// module's own kind (a callback, or a callback with its user data),
// told in the order they were added. A listener may add or remove
// listeners, itself or another, while it is told: a walk tells those
// present when it began, skipping whoever left meanwhile, so that a
// listener removed (and its user data perhaps freed) is not called again.
#pragma once

#include <algorithm>
#include <vector>

template <typename L> class listeners
{
public:
    void add(const L &l) { items_.push_back(l); }
    // The first listener equal to `l`, or for which `match` holds; false
    // when there was none.
    bool remove(const L &l)
    {
        return remove_first([&](const L &x) { return x == l; });
    }
    template <typename P> bool remove_first(P match)
    {
        auto it = std::find_if(items_.begin(), items_.end(), match);
        if (it == items_.end())
            return false;
        items_.erase(it);
        ++removals_;
        return true;
    }
    bool contains(const L &l) const { return std::find(items_.begin(), items_.end(), l) != items_.end(); }
    bool empty() const { return items_.empty(); }
    void clear()
    {
        removals_ += items_.size();
        items_.clear();
    }

    // Calls `tell(l)` for each listener, as above.
    template <typename F> void notify(F &&tell) const
    {
        const std::vector<L> walk = items_;
        const unsigned long removals = removals_;
        for (const L &l : walk)
            if (removals_ == removals || contains(l))
                tell(l);
    }

private:
    std::vector<L> items_;
    unsigned long removals_ = 0;
};
