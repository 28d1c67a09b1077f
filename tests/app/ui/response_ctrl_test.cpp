/*
 * Tests a controller that offers each event to a stack of registered responders, newest first. The
 * three handlers append their names to a shared list and return answers scripted by each test, and
 * handle_b can also remove a responder mid-walk. The fixture clears that shared state and
 * initialises the controller before each test, then uninitialises it afterwards. The tests cover
 * consuming, passing and failing answers, category and type filtering, refused pushes and
 * removals, and removals made during a walk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/response_ctrl.h"
#include "brenmar/base/log.h"
#include "sim_fixture.h"

namespace
{

// Which responders saw the events, in order; each answers from a script.
std::vector<std::string> seen;
// As the rows below show, 1 consumes the event, -1 fails and ends the walk, and 0 or any other
// value passes it on to older responders.
int answer_a, answer_b, answer_c;
// When set, handle_b removes this responder while the walk is running.
responder_t *remove_on_handle;

int handle_a(struct event *)
{
    seen.push_back("a");
    return answer_a;
}
int handle_b(struct event *)
{
    seen.push_back("b");
    if (remove_on_handle)
        response_ctrl_remove_responder(remove_on_handle);
    return answer_b;
}
int handle_c(struct event *)
{
    seen.push_back("c");
    return answer_c;
}

// rc is offered push events only, so a release event skips it.
const enum event_type kPushOnly[] = {EVENT_PUSH};

// A null type list with length 0 lets a responder see every type in its category; ra receives
// release events as well as pushes.
responder_t ra = {"a", EVENT_CATEGORY_USER_INPUT, nullptr, 0, handle_a};
responder_t rb = {"b", EVENT_CATEGORY_USER_INPUT, nullptr, 0, handle_b};
responder_t rc = {"c", EVENT_CATEGORY_USER_INPUT, kPushOnly, 1, handle_c};
// rsys reuses handle_a, so its handling is recorded as "a".
responder_t rsys = {"sys", EVENT_CATEGORY_SYSTEM, nullptr, 0, handle_a};
// The invalid category makes a push of this responder get refused.
responder_t rnone = {"none", EVENT_CATEGORY_INVALID, nullptr, 0, handle_a};

class response_ctrl_test : public sim_test
{
protected:
    response_ctrl_test()
    {
        // Debug logging is on before the controller starts, so its messages land in the log that
        // the tests check.
        log_level_enable(LOG_dbg);
        seen.clear();
        answer_a = answer_b = answer_c = 0;
        remove_on_handle = nullptr;
        response_ctrl_init();
    }
    ~response_ctrl_test() override { response_ctrl_uninit(); }
    int offer(enum event_type type, enum event_category cat = EVENT_CATEGORY_USER_INPUT)
    {
        // Only category and type are set; the other two fields are zero.
        struct event e = {cat, type, 0, 0};
        return response_ctrl_process_event(&e);
    }
};

TEST_F(response_ctrl_test, NewestFirstWithConsumePassAndFailure)
{
    response_ctrl_push_responder(&ra);
    response_ctrl_push_responder(&rb);
    response_ctrl_push_responder(&rc);
    struct row {
        const char *name;
        int a, b, c;
        enum event_type type;
        std::vector<std::string> seen;
        int result;
    };
    // After the pushes the walk order is c, b, a. Each row sets the three answers, offers one
    // event, and checks the names seen and the result.
    const row rows[] = {
        {"all pass", 0, 0, 0, EVENT_PUSH, {"c", "b", "a"}, 0},
        {"newest consumes", 0, 0, 1, EVENT_PUSH, {"c"}, 0},
        {"middle consumes", 0, 1, 0, EVENT_PUSH, {"c", "b"}, 0},
        {"type filter skips c", 0, 0, 1, EVENT_RELEASE, {"b", "a"}, 0},
        {"other values pass too", 2, 7, 0, EVENT_RELEASE, {"b", "a"}, 0},
        {"failure stops the walk", 0, -1, 0, EVENT_PUSH, {"c", "b"}, -1},
    };
    for (const row &r : rows) {
        seen.clear();
        answer_a = r.a;
        answer_b = r.b;
        answer_c = r.c;
        EXPECT_EQ(offer(r.type), r.result) << r.name;
        EXPECT_EQ(seen, r.seen) << r.name;
    }
    EXPECT_TRUE(log_.has("response_ctrl: responder 'b' attempt to handle event failed\n"));
}

TEST_F(response_ctrl_test, CategoriesPushesAndRemovals)
{
    response_ctrl_push_responder(&ra);
    response_ctrl_push_responder(&rsys);
    // rsys alone matches the system category; ra's user-input category keeps it out. The "a" comes
    // from rsys's handler.
    EXPECT_EQ(offer(EVENT_LOCK_CHANGE, EVENT_CATEGORY_SYSTEM), 0);
    EXPECT_EQ(seen, std::vector<std::string>{"a"}) << "only the system responder";
    response_ctrl_remove_responder(&rsys);

    // ra is still registered, so a second push is refused and logged instead of stacking it twice.
    response_ctrl_push_responder(&ra);
    EXPECT_TRUE(log_.has("response_ctrl: attempted to re-push responder 'a'\n"));
    response_ctrl_push_responder(&rnone);
    EXPECT_TRUE(log_.has("response_ctrl: attempted to push responder with no category\n"));
    response_ctrl_remove_responder(&ra);
    // The second removal finds nothing to remove and logs it.
    response_ctrl_remove_responder(&ra);
    EXPECT_TRUE(log_.has("response_ctrl: attempted to remove unregistered responder 'a'\n"));
    // With every responder gone, an offer returns -1.
    EXPECT_EQ(offer(EVENT_PUSH), -1) << "empty stack";
    EXPECT_TRUE(log_.has("response_ctrl: no responders\n"));

    // Once uninitialised, a second uninit and any offer both log "not initialized", and the offer
    // returns -1.
    response_ctrl_uninit();
    log_.clear();
    response_ctrl_uninit();
    EXPECT_TRUE(log_.has("response_ctrl: not initialized\n")) << "uninit twice";
    EXPECT_EQ(offer(EVENT_PUSH), -1);
    EXPECT_TRUE(log_.has("response_ctrl: not initialized\n"));
}

TEST_F(response_ctrl_test, HandlersMayRemoveRespondersDuringTheWalk)
{
    response_ctrl_push_responder(&ra);
    response_ctrl_push_responder(&rc);
    response_ctrl_push_responder(&rb);
    // b removes itself: the walk goes on to the older ones.
    remove_on_handle = &rb;
    EXPECT_EQ(offer(EVENT_PUSH), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "c", "a"}));

    // b removes the next one down and passes: that one is skipped.
    response_ctrl_push_responder(&rb);
    remove_on_handle = &rc;
    seen.clear();
    EXPECT_EQ(offer(EVENT_PUSH), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
}

} // namespace
