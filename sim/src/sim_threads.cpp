/*
 * Samples this process's threads from /proc/self/task, giving each thread's one-letter state and
 * the sum of its voluntary and involuntary context switches. read_small and field_number return ""
 * or 0 when a thread has already ended, so a thread that ends mid-walk is skipped rather than
 * failing the sample. sim_thread_id gives the caller's kernel thread id, the same number as the
 * task entry names, so callers can build the `skip` set from it.
 */
#include "sim_threads.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// The whole of a small file of /proc; "" when it cannot be read (the
// thread has ended).
std::string read_small(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string text;
    char buf[2048];
    ssize_t n;
    // Reads until end of file or an error; on an error the text read so far is kept.
    while ((n = ::read(fd, buf, sizeof(buf))) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

uint64_t field_number(const std::string &text, const char *key)
{
    const size_t at = text.find(key);
    // strtoull skips the whitespace after the key, so "\nvoluntary_ctxt_switches:\t12" gives 12.
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + std::strlen(key), nullptr, 10);
}

} // namespace

bool sim_threads_sample(const std::set<pid_t> &skip, std::map<pid_t, sim_thread_state> *out)
{
    // Cleared first, so a false return leaves an empty map.
    out->clear();
    DIR *dir = ::opendir("/proc/self/task");
    if (!dir)
        return false;
    while (const struct dirent *e = ::readdir(dir)) {
        // Skips "." and ".."; only entries starting with a digit are thread ids.
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        if (skip.count(tid))
            continue;
        const std::string status = read_small(std::string("/proc/self/task/") + e->d_name + "/status");
        const size_t at = status.find("State:");
        if (at == std::string::npos)
            continue; // ended meanwhile
        sim_thread_state s;
        // "State:" is 6 characters; with "State:\tS (sleeping)" the first letter after the blanks
        // is 'S'.
        const size_t letter = status.find_first_not_of(" \t", at + 6);
        s.state = letter == std::string::npos ? '?' : status[letter];
        // The leading newline ties each key to the start of a line, so "voluntary_ctxt_switches:"
        // cannot match inside "nonvoluntary_ctxt_switches:".
        s.switches =
            field_number(status, "\nvoluntary_ctxt_switches:") + field_number(status, "\nnonvoluntary_ctxt_switches:");
        (*out)[tid] = s;
    }
    ::closedir(dir);
    return true;
}

bool sim_thread_waits(char state)
{
    // Sleeping, stopped by a debugger, or ending.
    return state == 'S' || state == 'T' || state == 't' || state == 'Z' || state == 'X' || state == 'I';
}

std::string sim_thread_name(pid_t tid)
{
    std::string name = read_small("/proc/self/task/" + std::to_string(tid) + "/comm");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    // Gives "worker (1234)" for tid 1234 named "worker", or just "1234" once the thread is gone.
    return name.empty() ? std::to_string(tid) : name + " (" + std::to_string(tid) + ")";
}

pid_t sim_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }
