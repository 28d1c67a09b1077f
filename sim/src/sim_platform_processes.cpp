// The simulator backend: simulated processes and syslog.
#include "sim/sim_platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/netlink.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim_platform_internal.h"

namespace fs = std::filesystem;
using namespace sim_detail;

// ---- processes ----

void sim_platform::set_program(const std::string &base, program_behaviour behaviour)
{
    std::lock_guard<std::mutex> g(lock_);
    programs_[base] = behaviour;
}

pid_t sim_platform::spawn(const char *file, char *const argv[])
{
    std::vector<std::string> args;
    for (size_t i = 0; argv && argv[i]; ++i)
        args.emplace_back(argv[i]);
    std::string line = "spawn " + std::string(file);
    for (size_t i = 1; i < args.size(); ++i)
        line += " " + args[i];

    pid_t pid;
    program_behaviour behaviour;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = programs_.find(base_name(file));
        if (it == programs_.end())
            return fail(ENOENT);
        behaviour = it->second;
        pid = next_pid_++;
        process p;
        p.argv = args;
        p.behaviour = behaviour;
        p.running = behaviour.stays_running;
        p.status = behaviour.exit_status << 8;
        if (base_name(file) == "reboot")
            ++reboots_;
        processes_[pid] = p;
        if (p.running) {
            // Visible in the simulated "/proc" like a real process.
            std::string dir = root_ + "/proc/" + std::to_string(pid);
            fs::create_directories(dir);
            std::ofstream out(dir + "/cmdline", std::ios::binary);
            for (auto &a : args)
                out << a << '\0';
        }
    }
    record(line);
    return pid;
}

void sim_platform::end_process(pid_t pid, int status)
{
    auto it = processes_.find(pid);
    it->second.running = false;
    it->second.status = status;
    std::error_code ec;
    fs::remove_all(root_ + "/proc/" + std::to_string(pid), ec);
    process_changed_.notify_all();
}

pid_t sim_platform::waitpid(pid_t pid, int *status, int options)
{
    std::unique_lock<std::mutex> g(lock_);
    auto it = processes_.find(pid);
    if (it == processes_.end())
        return fail(ECHILD);
    if (it->second.running) {
        if (options & WNOHANG)
            return 0;
        process_changed_.wait(g, [&] { return !processes_[pid].running; });
    }
    if (status)
        *status = processes_[pid].status;
    processes_.erase(pid);
    return pid;
}

// The program is a process of this machine: the simulated kernel's sockets
// know it by its own id.
pid_t sim_platform::getpid() { return ::getpid(); }

int sim_platform::kill(pid_t pid, int sig)
{
    std::string line;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = processes_.find(pid);
        // Only processes the simulator started can be signalled: a program
        // under test never reaches a process of this machine.
        if (pid <= 0 || it == processes_.end())
            return fail(ESRCH);
        if (sig == 0)
            return 0;
        line = "kill " + std::to_string(sig) + " " + it->second.argv[0];
        // One that has ended is a zombie until it is reaped: as the kernel
        // does, the signal is taken and changes nothing.
        if (it->second.running && !(sig == SIGINT && it->second.behaviour.ignores_sigint))
            end_process(pid, sig);
    }
    record(line);
    return 0;
}

std::vector<sim_platform::process_info> sim_platform::processes() const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<process_info> out;
    for (auto &[pid, p] : processes_)
        out.push_back({pid, p.argv, p.running});
    return out;
}

int sim_platform::reboot_count() const
{
    std::lock_guard<std::mutex> g(lock_);
    return reboots_;
}

// ---- syslog ----

void sim_platform::openlog(const char *ident, int, int)
{
    std::lock_guard<std::mutex> g(lock_);
    syslog_ident_ = ident ? ident : "";
    syslog_open_ = true;
}

void sim_platform::syslog(int, const char *text)
{
    // Messages reach the file of a running syslogd ("-O file"), as on the
    // unit; with no daemon running they are lost.
    std::lock_guard<std::mutex> g(lock_);
    for (auto &[pid, p] : processes_) {
        if (!p.running || base_name(p.argv[0]) != "syslogd")
            continue;
        for (size_t i = 1; i + 1 < p.argv.size(); ++i) {
            if (p.argv[i] != "-O")
                continue;
            // Under the lock: the file's path taken from the root, which is
            // where the daemon started from.
            std::ofstream out(host_of_locked(unit_path(("/" + p.argv[i + 1]).c_str())), std::ios::app);
            out << syslog_ident_ << "[" << ::getpid() << "]: " << text;
            if (!*text || text[std::strlen(text) - 1] != '\n')
                out << "\n";
            return;
        }
    }
}

void sim_platform::closelog()
{
    std::lock_guard<std::mutex> g(lock_);
    syslog_open_ = false;
}
