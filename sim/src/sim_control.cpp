#include "sim/sim_control.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "brenmar/base/line_splitter.h"
#include "brenmar/base/log.h"
#include "sim/sim_platform.h"

namespace
{

struct command {
    std::string help;
    sim_command_fn fn;
};

std::mutex commands_lock;
std::map<std::string, command> &commands()
{
    static std::map<std::string, command> table;
    return table;
}

// The longest command line, line end included: a command with a path of
// the unit fits.
constexpr size_t kMaxCommandLine = 4096;

std::thread server;
std::atomic<bool> stopping{false};
int stop_pipe[2] = {-1, -1};
// The pipe this program put at the path, so that its end takes away only
// its own pipe.
std::string served_path;
dev_t served_dev = 0;
ino_t served_ino = 0;

std::string describe_state(sim_platform &sim, const std::vector<std::string> &)
{
    std::ostringstream out;
    out << "hostname: " << sim.hostname() << "\n";
    for (auto &m : sim.modules())
        out << "module: " << m.name << (m.params.empty() ? "" : " " + m.params) << "\n";
    for (auto &m : sim.mounts())
        out << "mount: " << m.source << " " << m.target << " " << m.fstype << "\n";
    for (auto &p : sim.processes()) {
        out << "process: " << p.pid << (p.running ? " running" : " ended");
        for (auto &a : p.argv)
            out << " " << a;
        out << "\n";
    }
    out << "reboots: " << sim.reboot_count() << "\n";
    return out.str();
}

std::string describe_clock(sim_clock &clock)
{
    const sim_clock::mode m = clock.get_mode();
    if (m == sim_clock::mode::real)
        return "clock: real\n";
    return std::string("clock: ") + (m == sim_clock::mode::manual ? "manual " : "auto ") +
           std::to_string(clock.now_ns() / 1000000ull) + " ms\n";
}

// "clock", or "clock advance MS" on the manual clock of a process test:
// the answer comes once the program has done what was due by then.
std::string clock_command(sim_platform &sim, const std::vector<std::string> &args)
{
    sim_clock &clock = sim.clock();
    if (args.empty())
        return describe_clock(clock);
    char *end = nullptr;
    const unsigned long ms = args.size() == 2 ? std::strtoul(args[1].c_str(), &end, 10) : 0;
    if (args.size() != 2 || args[0] != "advance" || !end || *end || args[1].empty() || args[1][0] == '-' || ms < 1 ||
        ms > 600000)
        return "error: usage: clock [advance 1-600000]\n";
    if (clock.get_mode() != sim_clock::mode::manual)
        return "error: the clock is not manual (KT9_SIM_CLOCK=manual)\n";
    std::string busy;
    if (!clock.run_for(static_cast<uint64_t>(ms) * 1000000ull, &busy)) {
        // Said on the program's error output too, where a test that then
        // fails shows it.
        fprintf(stderr, "simulator: the clock moved on while threads were still busy: %s\n", busy.c_str());
        return describe_clock(clock) + "busy: " + busy + "\n";
    }
    return describe_clock(clock);
}

// "space DIR BYTES|unlimited": a full flash or card without filling the
// machine's own disk.
std::string space_command(sim_platform &sim, const std::vector<std::string> &args)
{
    char *end = nullptr;
    const bool unlimited = args.size() == 2 && args[1] == "unlimited";
    const long long bytes = args.size() == 2 && !unlimited ? std::strtoll(args[1].c_str(), &end, 10) : -1;
    if (args.size() != 2 || args[0].empty() || args[0][0] != '/' ||
        (!unlimited && (!end || *end || args[1].empty() || args[1][0] == '-' || bytes < 0)))
        return "error: usage: space <unit folder> <bytes>|unlimited\n";
    sim.set_free_space(args[0], unlimited ? -1 : bytes);
    return unlimited ? "space: " + args[0] + " unlimited\n"
                     : "space: " + args[0] + " takes " + std::to_string(bytes) + " more bytes\n";
}

void add_builtin_commands()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sim_control_add_command("state", "modules, mounts, host name, processes and reboots", describe_state);
        sim_control_add_command("clock",
                                "the simulated clock; clock advance MS moves the manual clock of a process test, "
                                "letting the program do what falls due",
                                clock_command);
        sim_control_add_command("space",
                                "DIR BYTES|unlimited: files below the unit folder DIR take only BYTES more (0: "
                                "full), as on a full flash or card",
                                space_command);
        sim_control_add_command("help", "this list", [](sim_platform &, const std::vector<std::string> &) {
            std::lock_guard<std::mutex> g(commands_lock);
            std::string out;
            for (auto &[name, c] : commands())
                out += name + ": " + c.help + "\n";
            return out;
        });
    });
}

// One block per command, written whole under an exclusive lock: a reader
// that takes the shared lock never sees half an answer (a write that spans
// pages becomes visible page by page).
void append_answer(const std::string &path, const std::string &block)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ::flock(fd, LOCK_EX);
    size_t done = 0;
    while (done < block.size()) {
        ssize_t n = ::write(fd, block.data() + done, block.size() - done);
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// `keep` is held open for writing so that the FIFO does not report
// end-of-file between two writers. `stale` (or -1) reads the pipe a killed
// program left, whose waiting writers write into it once this start has
// opened it: what they write is read and not carried out, so that they end
// as after writing to a plain file, not by a broken pipe.
void serve(sim_platform *sim, int fd, int keep, int stale)
{
    line_splitter lines(kMaxCommandLine);
    bool told = false;
    while (!stopping && fd >= 0) {
        struct pollfd fds[3] = {{fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}, {stale, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        char buf[512];
        if (fds[2].revents) {
            const ssize_t got = ::read(stale, buf, sizeof(buf));
            if (got > 0 && !told) {
                fprintf(stderr, "simulator: what was written to the control channel before this start is not "
                                "carried out\n");
                told = true;
            }
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(stale);
                stale = -1;
            }
        }
        if (!fds[0].revents)
            continue;
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n <= 0)
            continue;
        lines.append(buf, static_cast<size_t>(n));
        std::string line;
        size_t length = 0;
        for (line_splitter::result r; (r = lines.next(&line, &length)) != line_splitter::NEED_MORE;) {
            if (r == line_splitter::DROPPED) {
                append_answer(sim->root() + "/.sim/control.out",
                              "> " + log_printable(line) + "...\nerror: a line of " + std::to_string(length) +
                                  " bytes, longer than " + std::to_string(kMaxCommandLine) + ": not carried out\n");
                continue;
            }
            std::string answer = sim_control_execute(*sim, line);
            append_answer(sim->root() + "/.sim/control.out", "> " + line + "\n" + answer);
        }
    }
    if (stale >= 0)
        ::close(stale);
    if (keep >= 0)
        ::close(keep);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

void sim_control_add_command(const std::string &name, const std::string &help, sim_command_fn fn)
{
    std::lock_guard<std::mutex> g(commands_lock);
    commands()[name] = {help, std::move(fn)};
}

std::string sim_control_execute(sim_platform &sim, const std::string &line)
{
    add_builtin_commands();
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return "";
    sim_command_fn fn;
    {
        std::lock_guard<std::mutex> g(commands_lock);
        auto it = commands().find(words[0]);
        if (it == commands().end())
            return "error: unknown command '" + words[0] + "' (try 'help')\n";
        fn = it->second.fn;
    }
    return fn(sim, std::vector<std::string>(words.begin() + 1, words.end()));
}

int sim_control_start(sim_platform &sim)
{
    add_builtin_commands();
    std::string fifo = sim.root() + "/.sim/control";
    struct stat st {
    };
    const bool found = ::lstat(fifo.c_str(), &st) == 0;
    // A pipe left by a program that did not end in order: a writer may wait
    // in open() for a reader that never comes. It keeps a second name until
    // the new pipe has taken the path, and is only then opened (which lets
    // such a writer go on, the server reading what it writes): opened at
    // the path, it would look like the new channel to a writer that checks
    // for a reader, whose commands would then be lost.
    const std::string left = fifo + ".left";
    ::unlink(left.c_str());
    const bool stale_kept = found && S_ISFIFO(st.st_mode) && ::link(fifo.c_str(), left.c_str()) == 0;
    if (found && !S_ISFIFO(st.st_mode)) {
        if (!S_ISREG(st.st_mode))
            return -1;
        // What a command written while no program ran leaves behind; the
        // rename below puts the pipe in its place.
        fprintf(stderr,
                "simulator: %s was a plain file, now the control channel again; what it held is not carried out\n",
                fifo.c_str());
    }
    // Made and opened under another name, and only then given its own: a
    // writer that finds the path always finds the reader too (a FIFO
    // without one refuses a non-blocking writer).
    const std::string made = fifo + ".new";
    ::unlink(made.c_str());
    if (::mkfifo(made.c_str(), 0600) != 0) {
        ::unlink(left.c_str());
        return -1;
    }
    int fd = ::open(made.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int keep = fd >= 0 ? ::open(made.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (keep < 0 || ::rename(made.c_str(), fifo.c_str()) != 0 || ::pipe2(stop_pipe, O_CLOEXEC) != 0) {
        if (fd >= 0)
            ::close(fd);
        if (keep >= 0)
            ::close(keep);
        ::unlink(made.c_str());
        ::unlink(left.c_str());
        return -1;
    }
    int stale = -1;
    if (stale_kept) {
        stale = ::open(left.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ::unlink(left.c_str());
    }
    struct stat made_st {
    };
    if (::fstat(fd, &made_st) == 0) {
        served_path = fifo;
        served_dev = made_st.st_dev;
        served_ino = made_st.st_ino;
    }
    stopping = false;
    server = std::thread(serve, &sim, fd, keep, stale);
    return 0;
}

void sim_control_stop()
{
    if (!server.joinable())
        return;
    // Gone before the reader goes: a command written from now on leaves a
    // plain file, where a pipe without its reader would hold the writer
    // until the next start.
    struct stat st {
    };
    if (!served_path.empty() && ::lstat(served_path.c_str(), &st) == 0 && st.st_dev == served_dev &&
        st.st_ino == served_ino)
        ::unlink(served_path.c_str());
    served_path.clear();
    stopping = true;
    (void)!::write(stop_pipe[1], "x", 1);
    server.join();
    ::close(stop_pipe[0]);
    ::close(stop_pipe[1]);
    stop_pipe[0] = stop_pipe[1] = -1;
}
