// The threads of this process as the kernel sees them: whether each one
// runs or waits, and how often it has been switched in and out. The manual
// clock reads them to tell when a program has done what it can before time
// moves on.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <sys/types.h>

struct sim_thread_state {
    char state = '?';      // 'R' running or runnable, 'S' waiting, 'D' in the kernel, ...
    uint64_t switches = 0; // voluntary and involuntary context switches
};

// Every thread of this process but those in `skip`; false when the
// kernel's view cannot be read.
bool sim_threads_sample(const std::set<pid_t> &skip, std::map<pid_t, sim_thread_state> *out);
// Whether a thread in `state` waits for something another thread or the
// clock must do: a thread in the kernel ('D') is still at work.
bool sim_thread_waits(char state);
// The name a thread gave itself, or its id.
std::string sim_thread_name(pid_t tid);
pid_t sim_thread_id();
