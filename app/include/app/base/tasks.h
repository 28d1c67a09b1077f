// Timer tasks: callbacks that the main loop runs once their interval has
// passed. Main thread only. The module owns the task records; a caller
// keeps its pointer only to stop the task.
#pragma once

#include <cstdint>

typedef int (*task_fn)(void *arg); // non-zero ends the task

typedef struct task {
    task_fn fn;
    void *arg;
    int interval_ms;
    int repeat;           // 0 one-shot
    uint32_t last_run_ms; // monotonic ms of the last run or the registration
    int stopped;
} task_t;

int tasks_init(void);
// The first run comes `interval_ms` after registration. NULL for a NULL fn,
// when out of memory or not initialised.
task_t *tasks_add(task_fn fn, void *arg, int interval_ms, int repeat);
void tasks_stop(task_t *task);
// Runs the due tasks, newest first; called once per main-loop pass.
void tasks_run(void);
void tasks_uninit(void);
