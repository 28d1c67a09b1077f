/*
 * Runs periodic callbacks from a single list of heap-allocated tasks. tasks_init must come first;
 * without it every other call logs and does nothing. tasks_add appends a task that becomes due one
 * interval after it is added, and tasks_stop only marks a task. tasks_run frees the marked tasks,
 * then works through a copy of the list, so callbacks may add or stop tasks during a pass.
 * tasks_uninit frees everything.
 */
#include "app/base/tasks.h"

#include <cstdlib>

#include "brenmar/base/linked_list.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

namespace
{

linked_list_t *tasks;
bool inited;

// Example: with last_run_ms 4294967000 and now 500, the difference is 796, so a 500 ms task is
// due.
bool due(const task_t *t, uint32_t now)
{
    // An unsigned difference keeps tasks running across the 32-bit wrap of
    // the millisecond clock (every 49.7 days of uptime).
    return static_cast<uint32_t>(now - t->last_run_ms) >= static_cast<uint32_t>(t->interval_ms);
}

// Frees and unlinks each stopped task. Scanning restarts from the head after a removal, because
// the removed node can no longer be followed.
void free_stopped()
{
    linked_node_t *node = tasks->head;
    while (node) {
        auto *t = static_cast<task_t *>(node->data);
        if (t->stopped) {
            free(t);
            linked_list_remove_node(tasks, node);
            node = tasks->head;
        } else {
            node = node->next;
        }
    }
}

} // namespace

int tasks_init(void)
{
    if (inited) {
        LOGMSG(LOG_warn, "tasks: already initialized\n");
        return 0;
    }
    tasks = linked_list_create();
    if (!tasks)
        return -1;
    inited = true;
    return 0;
}

// Returns the new task, or null when the list is not initialised, fn is null or allocation fails.
// calloc leaves the task not stopped, and last_run_ms starts at now, so the first call comes one
// interval later.
task_t *tasks_add(task_fn fn, void *arg, int interval_ms, int repeat)
{
    if (!inited) {
        LOGMSG(LOG_err, "tasks: not initialized\n");
        return nullptr;
    }
    if (!fn)
        return nullptr;
    auto *t = static_cast<task_t *>(calloc(1, sizeof(task_t)));
    if (!t)
        return nullptr;
    t->fn = fn;
    t->arg = arg;
    t->interval_ms = interval_ms;
    t->repeat = repeat;
    t->last_run_ms = plat_monotonic_ms();
    linked_list_append(tasks, t);
    return t;
}

// Only marks the task. It is freed at the start of the next tasks_run, and the pointer must not be
// used after that.
void tasks_stop(task_t *task)
{
    if (!inited) {
        LOGMSG(LOG_err, "tasks: not initialized\n");
        return;
    }
    if (!linked_list_find_data(tasks, task)) {
        LOGMSG(LOG_err, "tasks: attempted to stop unknown task\n");
        return;
    }
    task->stopped = 1;
}

void tasks_run(void)
{
    if (!inited) {
        LOGMSG(LOG_err, "tasks: not initialized\n");
        return;
    }
    free_stopped();

    // Tasks added by a callback wait for the next pass; tasks stopped by a
    // callback are skipped for the rest of this one.
    linked_list_t *snapshot = linked_list_create();
    if (!snapshot)
        return;
    for (linked_node_t *n = tasks->head; n; n = n->next)
        linked_list_append(snapshot, n->data);

    while (auto *t = static_cast<task_t *>(linked_list_pop(snapshot))) {
        if (t->stopped)
            continue;
        uint32_t now = plat_monotonic_ms();
        if (!due(t, now))
            continue;
        int result = t->fn(t->arg);
        // A nonzero result or a one-shot task ends the task. Otherwise the next interval counts
        // from the time taken just before the callback ran.
        if (result != 0 || !t->repeat)
            t->stopped = 1;
        else
            t->last_run_ms = now;
    }
    linked_list_destroy(snapshot);
}

// Frees every task, stopped or not; tasks_init may then be called again.
void tasks_uninit(void)
{
    if (!inited)
        return;
    for (linked_node_t *n = tasks->head; n; n = n->next)
        free(n->data);
    linked_list_destroy(tasks);
    tasks = nullptr;
    inited = false;
}
