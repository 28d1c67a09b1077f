/*
 * Tests the C listener registry: filtering by category, calling in registration order, and
 * removing or adding listeners from inside a callback. The fixture creates each listener with
 * listener_new and keeps it in `owned`, so the list only refers to listeners; it destroys the list
 * before freeing them. `record` logs each call as "data:category", with "-" for a null category.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/base/listener.h"
#include "sim_fixture.h"

namespace
{

// `registry` and `to_remove` let remove_then_record remove a chosen listener from inside a
// callback.
struct recorder {
    std::vector<std::string> calls;
    listener_list_t *registry = nullptr;
    listener_t *to_remove = nullptr;
};

void record(void *user, void *data, listener_t *self)
{
    auto *r = static_cast<recorder *>(user);
    r->calls.push_back(std::string(static_cast<const char *>(data)) + ":" + (self->category ? self->category : "-"));
}

void remove_then_record(void *user, void *data, listener_t *self)
{
    auto *r = static_cast<recorder *>(user);
    listener_list_remove(r->registry, r->to_remove);
    record(user, data, self);
}

class listener_test : public sim_test
{
protected:
    listener_test() : registry(listener_list_create()) { rec.registry = registry; }
    ~listener_test() override
    {
        // The list is destroyed first; each listener is freed from `owned`, whether or not it is
        // still registered.
        listener_list_destroy(registry);
        for (listener_t *l : owned)
            listener_free(l);
    }
    listener_t *add(listener_fn fn, const char *category)
    {
        listener_t *l = listener_new(fn, &rec, category);
        owned.push_back(l);
        listener_list_add(registry, l);
        return l;
    }
    listener_list_t *registry;
    recorder rec;
    std::vector<listener_t *> owned;
};

TEST_F(listener_test, NotifyFiltersByCategoryInRegistrationOrder)
{
    add(record, "reset");
    add(record, nullptr);
    add(record, "other");
    add(record, "reset");
    char data[] = "d";
    // A "reset" notify calls only the two "reset" listeners: the null-category listener is not
    // called by a named category.
    listener_list_notify(registry, "reset", data);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"d:reset", "d:reset"}));
    rec.calls.clear();
    // A null category calls every listener, in the order they were added.
    listener_list_notify(registry, nullptr, data);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"d:reset", "d:-", "d:other", "d:reset"}));
}

TEST_F(listener_test, CallbacksMayRemoveThemselvesOrOthersDuringNotify)
{
    listener_t *first = add(remove_then_record, nullptr);
    listener_t *second = add(record, nullptr);
    add(record, "x");
    rec.to_remove = first;
    char data[] = "d";
    listener_list_notify(registry, nullptr, data);
    // `first` removes itself and is still recorded for this call; `second` and "x" are then called
    // too, giving three entries.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"d:-", "d:-", "d:x"}));

    rec.calls.clear();
    listener_t *remover = add(remove_then_record, nullptr);
    rec.to_remove = second; // registered before the remover, so already called
    listener_list_notify(registry, nullptr, data);
    // The remover is last, so `second` was already called when it is removed: "d:-" from second,
    // "d:x", then "d:-" from the remover.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"d:-", "d:x", "d:-"}));

    rec.calls.clear();
    listener_list_remove(registry, remover);
    // Removing a listener that is not registered logs "Couldn't find data item" with its address;
    // only this second removal does.
    listener_list_remove(registry, remover);
    char absent[64];
    std::snprintf(absent, sizeof absent, "Couldn't find data item '%p'\n", static_cast<void *>(remover));
    EXPECT_EQ(log_.count(absent), 1) << "only the second removal";
    listener_t *later = add(record, "late");
    listener_t *killer = listener_new(remove_then_record, &rec, nullptr);
    owned.push_back(killer);
    // Removing and re-adding `later` puts it after `killer`, so killer removes it before its turn
    // and the walk records only "d:x" and "d:-".
    listener_list_remove(registry, later);
    listener_list_add(registry, killer);
    listener_list_add(registry, later);
    rec.to_remove = later; // registered after the remover: must not be called
    listener_list_notify(registry, nullptr, data);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"d:x", "d:-"}));
}

// A listener registered by a callback is told from the next walk on.
TEST_F(listener_test, AListenerAddedDuringNotifyIsToldFromTheNextWalk)
{
    // Static because a captureless lambda is needed to convert to listener_fn, and it reaches the
    // fixture through this pointer.
    static decltype(this) self;
    self = this;
    add(
        [](void *user, void *data, listener_t *me) {
            record(user, data, me);
            // `owned` holds two listeners on the first walk, so exactly one "added" listener is
            // registered; it is not called until the second walk.
            if (self->owned.size() < 3)
                self->add(record, "added");
        },
        nullptr);
    add(record, "x");
    char data[] = "d";
    listener_list_notify(registry, nullptr, data);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"d:-", "d:x"}));
    rec.calls.clear();
    listener_list_notify(registry, nullptr, data);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"d:-", "d:x", "d:added"}));
}

TEST_F(listener_test, CategoryIsCopied)
{
    char category[] = "look";
    listener_t *l = add(record, category);
    category[0] = 'b';
    // listener_new keeps its own copy of the category, so changing the caller's buffer afterwards
    // does not change it.
    EXPECT_STREQ(l->category, "look");
}

} // namespace
