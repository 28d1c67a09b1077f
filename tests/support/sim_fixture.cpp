/*
 * Supplies the shared test machinery: a log observer that records messages under a mutex, a
 * temporary root directory, a fixture that installs a simulated platform as the backend for a
 * test's life, and ways to run programs beside a test. A program either runs to its end
 * (run_process writes its input, then drains both output pipes under poll) or runs alongside
 * (child_process, whose pump collects output while the test waits for FIFOs, sends signals or
 * finishes). In a cross build every exec falls back to the emulator command in KT9_TEST_EMULATOR.
 * run_job_session forks a job into its own process group under a session leader that holds a
 * terminal, and passes the job's pid back through a pipe.
 */
#include "sim_fixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "brenmar/base/log.h"

namespace fs = std::filesystem;

namespace
{

// Replaces the child with `argv`. In a cross build the tests run under an
// emulator, and the kernel cannot start a program of the target by itself
// (ENOEXEC): such a program is started through the same emulator.
void exec_program(const std::vector<std::string> &argv)
{
    // Builds the NULL-terminated array execv needs, pointing into the strings' own buffers; execv
    // either replaces the process or returns, so the buffers outlive every use.
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // execv returns only on failure, with errno set; the caller then ends with _exit(127).
    execv(args[0], args.data());
#ifdef KT9_TEST_EMULATOR
    // Only a file the kernel cannot run (ENOEXEC) is retried under the emulator; a missing file or
    // a permission error returns to the caller as it is.
    if (errno != ENOEXEC)
        return;
    std::vector<std::string> words;
    // The emulator command may carry its own options, so it is split on whitespace: a command with
    // two options becomes three words.
    std::istringstream in(KT9_TEST_EMULATOR);
    for (std::string w; in >> w;)
        words.push_back(w);
    std::vector<char *> emulated;
    for (auto &w : words)
        emulated.push_back(w.data());
    // The emulator words come first, followed by the original argv including its trailing nullptr,
    // so the combined array stays terminated.
    emulated.insert(emulated.end(), args.begin(), args.end());
    execv(emulated[0], emulated.data());
#endif
}

// A FIFO is ready once its reader has opened it: the program makes it
// first and opens it after, and a non-blocking writer coming in between
// would be refused (ENXIO). Anything else at the path (a plain file left by
// a write while no program ran) is not ready: the program replaces it.
bool fifo_has_reader(const std::string &host_path)
{
    struct stat st {
    };
    // A missing path, or anything at the path that is not a FIFO, counts as not ready.
    if (::stat(host_path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return false;
    // O_NONBLOCK makes open fail at once with ENXIO while no reader has the FIFO open, instead of
    // blocking the test; O_CLOEXEC keeps the descriptor out of programs forked meanwhile.
    int fd = ::open(host_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Only ENXIO means "no reader yet"; any other open error is reported as ready.
    if (fd < 0)
        return errno != ENXIO;
    ::close(fd);
    return true;
}

} // namespace

// Hands this object to the logger as the user pointer that observe receives; the destructor
// unregisters it, so no message reaches a destroyed capture.
log_capture::log_capture() { log_set_observer(&log_capture::observe, this); }
log_capture::~log_capture() { log_set_observer(nullptr, nullptr); }

// Appends under lock_, as every reader does, so messages logged from worker threads and reads made
// by the test do not race.
void log_capture::observe(void *user, int level, const char *text)
{
    auto *self = static_cast<log_capture *>(user);
    std::lock_guard<std::mutex> g(self->lock_);
    self->entries_.emplace_back(level, text);
}

// Returns copies, so the test can inspect them while new messages keep arriving.
std::vector<std::string> log_capture::lines() const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> out;
    for (auto &e : entries_)
        out.push_back(e.second);
    return out;
}

std::vector<int> log_capture::levels() const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<int> out;
    for (auto &e : entries_)
        out.push_back(e.first);
    return out;
}

// Takes no lock itself: count locks lock_, and std::mutex is not recursive.
bool log_capture::has(const std::string &text) const { return count(text) > 0; }

int log_capture::count(const std::string &text) const
{
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](auto &e) { return e.second == text; }));
}

// Exact equality, first match only; comparing two results checks the order in which the messages
// were logged.
int log_capture::index_of(const std::string &text) const
{
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].second == text)
            return static_cast<int>(i);
    return -1;
}

void log_capture::clear()
{
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
}

temp_dir::temp_dir()
{
    // mkdtemp replaces the six X's in place with a unique suffix and creates the directory;
    // tmpl.data() gives a writable buffer.
    std::string tmpl = (fs::temp_directory_path() / "kt9-test-XXXXXX").string();
    char *made = mkdtemp(tmpl.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

temp_dir::~temp_dir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    fs::remove_all(path_, ec);
}

sim_test::sim_test(sim_clock::mode clock_mode)
{
    log_reset();
    // SDL video must never fall back to a console driver in a test.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The unit's file tree lives under <temp>/root; host() maps unit paths into it.
    sim_ = std::make_unique<sim_platform>(root_.path() + "/root", clock_mode);
    // The previous backend is kept so that the destructor can restore it.
    previous_ = plat_set_backend(sim_.get());
}

sim_test::~sim_test()
{
    // The destructor body runs before members are destroyed, so the old backend is back in place
    // before sim_ goes away.
    plat_set_backend(previous_);
    log_reset();
}

void sim_test::run_clock_ms(uint64_t ms)
{
    std::string busy;
    // Milliseconds to nanoseconds: 5 ms becomes 5000000. run_for gives false when a thread still
    // had work due when time ran out, and busy then names it.
    EXPECT_TRUE(sim().clock().run_for(ms * 1000000ull, &busy)) << "still at work: " << busy;
}

void sim_test::with_clock_running(const std::function<void()> &fn)
{
    // An auto-advancing clock moves on its own, so fn simply runs.
    if (sim().clock().get_mode() != sim_clock::mode::manual) {
        fn();
        return;
    }
    std::atomic<bool> done{false};
    // Each step waits until every thread has done what was due, so that a
    // wait ends for the reason the take-down expects, not a time-out that
    // a busy machine let run out first.
    std::thread ticker([&] {
        // Each pass advances 1 ms (1000000 ns) of simulated time until fn has returned; run_for's
        // result is not checked here.
        while (!done)
            sim().clock().run_for(1000000ull);
    });
    fn();
    // Set only after fn returns, so time keeps moving through the whole take-down; the join must
    // come before returning because the ticker refers to done on this stack frame.
    done = true;
    ticker.join();
}

void sim_test::write_unit_file(const std::string &unit_path, const std::string &content)
{
    std::string h = host(unit_path);
    // This overload throws when the directories cannot be made.
    fs::create_directories(fs::path(h).parent_path());
    // The temporary ofstream is flushed and closed at the end of the statement; binary mode keeps
    // the bytes unchanged.
    std::ofstream(h, std::ios::binary) << content;
}

std::string sim_test::read_unit_file(const std::string &unit_path) const
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(sim_->host_of(unit_path.c_str()), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> sim_test::journal_starting(const std::string &prefix) const
{
    std::vector<std::string> out;
    // rfind(prefix, 0) can only match at position 0, so it tests "starts with"; an empty prefix
    // matches every line.
    for (auto &line : sim_->journal())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

bool eventually(const std::function<bool()> &pred, int limit_ms)
{
    // limit_ms is a count of 1 ms tries, not a measured bound: a slow predicate stretches the real
    // wait.
    for (int i = 0; i < limit_ms; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last check after the final sleep, so a change during it still counts; with limit_ms 0
    // the predicate is checked once.
    return pred();
}

fifo_guard::fifo_guard(const std::string &host_path, int limit_ms) : path_(host_path)
{
    // mkfifo fails when anything already exists at the path; then no thread starts and made()
    // stays false.
    made_ = mkfifo(path_.c_str(), 0644) == 0;
    if (!made_)
        return;
    thread_ = std::thread([this, limit_ms] {
        // The grace period is spent in 1 ms steps so the destructor's done_ ends it early.
        for (int i = 0; i < limit_ms && !done_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!done_) {
            // A non-blocking open succeeds only while a reader has the FIFO open; it completes
            // that reader's own blocked open, and closing right away gives the reader end of file.
            int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                released_ = true;
                close(fd);
            }
            // Retries every millisecond until destroyed, so a reader that opens the FIFO again is
            // released again.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

fifo_guard::~fifo_guard()
{
    done_ = true;
    // Not joinable when mkfifo failed and no thread was started.
    if (thread_.joinable())
        thread_.join();
}

std::string read_host_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string program_command(const std::string &path)
{
#ifdef KT9_TEST_EMULATOR
    // The emulator command and the path, separated by one space, as a shell word list.
    return std::string(KT9_TEST_EMULATOR) + " " + path;
#else
    return path;
#endif
}

ssize_t write_to_pipe(int fd, const void *data, size_t size)
{
    // The signal a broken pipe raises goes to the writing thread: held back
    // there for the write and then taken, unless one was already waiting.
    sigset_t pipe_signal, before, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // With SIGPIPE blocked in this thread, a write to a pipe whose reader has gone leaves the
    // signal pending instead of delivering it; before keeps the old mask.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    sigpending(&pending);
    // A SIGPIPE already pending belongs to something earlier and must still be delivered, so in
    // that case nothing is consumed.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EPIPE && !was_pending) {
        const timespec now{0, 0};
        // A zero timeout takes the pending SIGPIPE without waiting; the call is retried only when
        // interrupted.
        while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
        // sigtimedwait may have changed errno, so the write's EPIPE is put back for the caller.
        errno = EPIPE;
    }
    // Unblocking after the signal was consumed means the one raised by this write is never
    // delivered.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return n;
}

process_result run_process(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                           const std::string &input, int timeout_ms)
{
    process_result result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // When a pipe cannot be made, the default result (status -1, no output) is returned.
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        // In the child the pipe ends become descriptors 0, 1 and 2; all originals are then closed
        // so that the parent's reads can see end of file.
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // putenv changes only the forked child's environment.
        for (auto &e : env)
            putenv(const_cast<char *>(e.c_str()));
        exec_program(argv);
        // 127 is the status of a program that could not be started.
        _exit(127);
    }
    // Without closing the child's write ends here, the reads below would never see end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A program may end without reading its input.
    (void)!write_to_pipe(in_pipe[1], input.data(), input.size());
    // Closing the write end tells the program its input has ended.
    close(in_pipe[1]);

    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_streams = 2;
    int waited = 0;
    char buf[4096];
    // waited grows only for polls that saw nothing, e.g. 600 quiet polls reach the default 60000
    // ms; time spent in polls that returned data is not counted.
    while (open_streams > 0 && waited < timeout_ms) {
        int n = poll(fds, 2, 100);
        if (n == 0) {
            waited += 100;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // A stream already closed carries fd -1, which poll also ignores.
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            ssize_t got = read(fds[i].fd, buf, sizeof(buf));
            // 0 is end of file, and an error also ends the stream; a POLLHUP without data lands
            // here as well.
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    // Streams still open mean the limit was reached: the program is killed and the remaining read
    // ends closed.
    if (open_streams > 0) {
        kill(pid, SIGKILL);
        for (auto &f : fds)
            if (f.fd >= 0)
                close(f.fd);
    }
    int status = 0;
    // Always reaped; a program killed or ended by a signal reports -1.
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace
{

// Written by the leader's SIGUSR1 handler and read by its wait loop; volatile sig_atomic_t is the
// type a signal handler may write.
volatile sig_atomic_t job_to_foreground = 0;

} // namespace

void run_job_session(const std::string &tty, const std::function<int()> &job, int job_pid_fd)
{
    // Makes this process the leader of a new session with no controlling terminal; it fails in a
    // process that already leads a group, which a freshly forked child does not.
    setsid();
    // Opened by the leader of a session that has none, the terminal becomes
    // its controlling terminal, with the leader's group in the foreground.
    const int tty_fd = open(tty.c_str(), O_RDWR);
    if (tty_fd < 0) {
        perror("[job] terminal");
        // 126, as for a program that could not be run.
        _exit(126);
    }
    job_to_foreground = 0;
    // A lambda without captures converts to the plain function pointer that signal() takes.
    signal(SIGUSR1, [](int) { job_to_foreground = 1; });
    // Taken before the fork so the child can check its parent afterwards.
    const pid_t leader = getpid();
    const pid_t job_pid = fork();
    if (job_pid == 0) {
        // The job is killed when the leader dies; the getppid check covers a leader that died
        // before prctl took effect.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != leader)
            _exit(126);
        // A group of its own puts the job in the terminal's background, while the leader's group
        // keeps the foreground.
        setpgid(0, 0);
        // job() may run without exec, so the leader's handler must not stay installed in the job.
        signal(SIGUSR1, SIG_DFL);
        close(tty_fd);
        if (job_pid_fd >= 0)
            close(job_pid_fd);
        _exit(job());
    }
    if (job_pid < 0)
        _exit(126);
    // Either side may come first.
    setpgid(job_pid, job_pid);
    if (job_pid_fd >= 0) {
        (void)!write(job_pid_fd, &job_pid, sizeof(job_pid));
        close(job_pid_fd);
    }
    for (;;) {
        int status = 0;
        // WNOHANG lets the loop also watch the foreground flag; WUNTRACED reports a job stopped by
        // job control, such as SIGTTOU.
        const pid_t r = waitpid(job_pid, &status, WUNTRACED | WNOHANG);
        if (r == job_pid && WIFSTOPPED(status)) {
            fprintf(stderr, "[job] stopped by signal %d (%s)\n", WSTOPSIG(status), strsignal(WSTOPSIG(status)));
            kill(job_pid, SIGKILL);
            waitpid(job_pid, nullptr, 0);
            _exit(125);
        }
        if (r == job_pid)
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        // 0 means the job still runs; EINTR (from SIGUSR1) falls through to the flag check.
        if (r < 0 && errno != EINTR)
            _exit(126);
        if (job_to_foreground) {
            job_to_foreground = 0;
            // The leader's group holds the foreground, so it can hand it over without being
            // stopped itself.
            tcsetpgrp(tty_fd, job_pid);
        }
        // The 2 ms poll bounds how late a stop or a foreground request is acted on.
        usleep(2000);
    }
}

child_process::child_process(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                             const std::string &cwd, const std::string &job_tty)
{
    // job_pipe carries the job's pid from the session leader back to this process; it is made even
    // without a job terminal.
    int out_pipe[2], err_pipe[2], job_pipe[2];
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(job_pipe))
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // Standard input comes from /dev/null so the program never reads the test's own terminal.
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // job_pipe[1] stays open here: the leader writes the job's pid to it.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], null_in, job_pipe[0]})
            close(fd);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        for (auto &e : env)
            putenv(const_cast<char *>(e.c_str()));
        if (job_tty.empty())
            close(job_pipe[1]);
        else
            run_job_session(
                job_tty,
                [&] {
                    exec_program(argv);
                    return 127;
                },
                job_pipe[1]);
        exec_program(argv);
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(job_pipe[1]);
    out_ = out_pipe[0];
    err_ = err_pipe[0];
    // Blocks until the leader writes the pid or exits; a short read leaves job_ at -1, so signal()
    // then targets the leader.
    if (!job_tty.empty() && pid_ > 0 && read(job_pipe[0], &job_, sizeof(job_)) != sizeof(job_))
        job_ = -1;
    close(job_pipe[0]);
}

child_process::~child_process()
{
    if (pid_ > 0) {
        // With a job session this kills the leader, and the job's parent-death signal ends the job
        // too.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        close(out_);
    if (err_ >= 0)
        close(err_);
}

void child_process::signal(int sig)
{
    if (pid_ > 0)
        kill(job_ > 0 ? job_ : pid_, sig);
}

void child_process::foreground()
{
    // Only a job session's leader handles SIGUSR1; sent to a plain program, it would end it.
    if (pid_ > 0 && job_ > 0)
        kill(pid_, SIGUSR1);
}

void child_process::pump(int wait_ms)
{
    struct pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    // Timeout or error: nothing to read. With wait_ms 0 this only checks what is ready.
    if (poll(fds, 2, wait_ms) <= 0)
        return;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        // POLLHUP without POLLIN is still read, so end of file closes the stream; one read of up
        // to 4096 bytes per stream per call, the rest waits for later pumps.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
            continue;
        ssize_t got = read(fds[i].fd, buf, sizeof(buf));
        if (got <= 0) {
            close(fds[i].fd);
            (i == 0 ? out_ : err_) = -1;
        } else {
            (i == 0 ? out_text_ : err_text_).append(buf, static_cast<size_t>(got));
        }
    }
}

// Said at once, for a test that stops at a failed wait, and again with the
// program's error output.
void child_process::note(const std::string &text)
{
    fprintf(stderr, "[test] %s\n", text.c_str());
    notes_ += "[test] " + text + "\n";
}

bool child_process::wait_for_fifo(const std::string &host_path, int timeout_ms)
{
    // Bounded by the real clock: output arriving ends each pump early.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fifo_has_reader(host_path))
            return true;
        int status = 0;
        // Reaping here records the status, so finish does not wait for the program again.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            note("the program ended before " + host_path + " was ready");
            return false;
        }
        // Collects output, so the program does not block on a full pipe, and paces the loop by up
        // to 20 ms.
        pump(20);
    }
    note(host_path + " was not ready after " + std::to_string(timeout_ms) + " ms");
    return false;
}

bool child_process::running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    // pump(0) takes whatever output is ready without waiting.
    pump(0);
    return true;
}

process_result child_process::finish(int timeout_ms)
{
    process_result result;
    // A program already reaped by running() or wait_for_fifo keeps the status recorded then.
    result.status = exit_status_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Drains until both streams reach end of file, which happens once every holder of the write
    // ends has exited.
    while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < deadline)
        pump(20);
    if (pid_ > 0) {
        // Streams still open at the deadline mean the program, or a process holding its pipes,
        // kept running: it is killed.
        if (out_ >= 0 || err_ >= 0) {
            kill(pid_, SIGKILL);
            note("the program did not end within " + std::to_string(timeout_ms) + " ms: killed");
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.out = out_text_;
    // Which wait ran out is said where every test prints the error output.
    result.err = err_text_ + notes_;
    return result;
}

test_pty::test_pty()
{
    // O_NOCTTY keeps the master from becoming the test process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    const char *name = ptsname(master_);
    path_ = name ? name : "";
    // The slave stays open for the fixture's life; canonical() reads the terminal settings through
    // it.
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    EXPECT_TRUE(canonical());
}

test_pty::~test_pty()
{
    close(slave_);
    close(master_);
}

bool test_pty::canonical() const
{
    struct termios mode {
    };
    // ICANON in c_lflag means line editing: a reader gets input a line at a time.
    return tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ICANON);
}

void test_pty::type(const std::string &bytes)
{
    // An ASSERT in a void function: on a short write the test fails and type returns.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

stdin_pipe::stdin_pipe()
{
    saved_ = dup(STDIN_FILENO);
    EXPECT_EQ(pipe(fds_), 0);
    // The pipe's read end becomes descriptor 0 for the whole test process until the destructor
    // puts the saved one back.
    dup2(fds_[0], STDIN_FILENO);
}

stdin_pipe::~stdin_pipe()
{
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    close(fds_[0]);
    close(fds_[1]);
}

void stdin_pipe::type(const std::string &bytes)
{
    // A reader that has gone then fails the assertion instead of raising SIGPIPE.
    ASSERT_EQ(write_to_pipe(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}
