#include "brenmar/base/worker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <pthread.h>
#include <string>
#include <system_error>

#include "brenmar/base/platform.h"

namespace
{

// Short enough that a stop is seen at once by a person, long enough not to
// spin: the auto-advancing test clock moves by each step.
constexpr uint32_t kSleepStepMs = 20;

} // namespace

int worker_thread::start(const char *name, std::function<void()> body, worker_policy policy)
{
    if (running_ || thread_.joinable())
        return -1;
    stop_ = false;
    sched_error_ = 0;
    // The body waits until this worker knows its thread: a body that stops
    // or joins its own worker at once must find it started.
    std::promise<void> started;
    std::future<void> go = started.get_future();
    try {
        thread_ = std::thread([body = std::move(body), go = std::move(go)]() mutable {
            go.wait();
            body();
        });
    } catch (const std::system_error &) {
        return -1;
    }
    running_ = true;
    if (name) {
        std::string shortened(name, strnlen(name, 15));
        pthread_setname_np(thread_.native_handle(), shortened.c_str());
    }
    if (policy.policy != SCHED_OTHER || policy.priority != 0)
        sched_error_ = plat_thread_set_scheduling(thread_.native_handle(), policy.policy, policy.priority);
    started.set_value();
    return 0;
}

int worker_thread::stop()
{
    stop_ = true;
    wake();
    return join();
}

int worker_thread::join()
{
    int err = 0;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Joining from the thread itself: it ends by returning. Asked
        // before trying, as a join that failed leaves the thread sanitizer
        // unable to follow the detach.
        err = EDEADLK;
        thread_.detach();
    } else if (thread_.joinable()) {
        try {
            thread_.join();
        } catch (const std::system_error &e) {
            err = e.code().value();
            thread_.detach();
        }
    }
    running_ = false;
    return err;
}

void worker_thread::wake()
{
    std::lock_guard<std::mutex> g(lock_);
    cv_.notify_all();
}

bool worker_thread::wait(const std::function<bool()> &ready)
{
    std::unique_lock<std::mutex> g(lock_);
    cv_.wait(g, [&] { return stop_ || ready(); });
    return !stop_;
}

bool worker_thread::sleep_ms(uint32_t ms)
{
    const uint32_t start = plat_monotonic_ms();
    while (!stop_) {
        const uint32_t elapsed = plat_monotonic_ms() - start;
        if (elapsed >= ms)
            return true;
        plat_sleep_ms(std::min(kSleepStepMs, ms - elapsed));
    }
    return false;
}
