// Test fixture: every test runs on a simulated monitor of its own, in a
// fresh temporary root, on the manual clock, with the log captured.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_platform.h"

// Collects every logged message that passes the level mask.
class log_capture
{
public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture &) = delete;
    log_capture &operator=(const log_capture &) = delete;

    std::vector<std::string> lines() const;
    std::vector<int> levels() const;
    // Whether some message equals `text` exactly.
    bool has(const std::string &text) const;
    // Number of messages equal to `text`.
    int count(const std::string &text) const;
    // Position of the first message equal to `text`, -1 when absent.
    int index_of(const std::string &text) const;
    void clear();

private:
    static void observe(void *user, int level, const char *text);
    mutable std::mutex lock_;
    std::vector<std::pair<int, std::string>> entries_;
};

// A fresh temporary directory, removed with everything in it at the end.
class temp_dir
{
public:
    temp_dir();
    ~temp_dir();
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

class sim_test : public ::testing::Test
{
protected:
    explicit sim_test(sim_clock::mode clock_mode = sim_clock::mode::auto_advance);
    ~sim_test() override;

    sim_platform &sim() { return *sim_; }
    // Host path of a path of the unit.
    std::string host(const std::string &unit_path) const { return sim_->host_of(unit_path.c_str()); }
    // Writes `content` to a file of the unit, creating its directories.
    void write_unit_file(const std::string &unit_path, const std::string &content);
    std::string read_unit_file(const std::string &unit_path) const;
    // Lets `ms` pass on the manual clock the way time passes for a
    // program: deadline by deadline, each thread done with what was due
    // before time goes on. A worker that reads the clock and then sleeps
    // is never caught between the two by a jump of the clock.
    void run_clock_ms(uint64_t ms);
    // Runs `fn` while the simulated clock moves (a manual clock in 1 ms
    // steps), so that waits in worker threads end: for take-downs that join
    // a thread waiting out a time-out.
    void with_clock_running(const std::function<void()> &fn);
    // The simulator's journal lines that start with `prefix` ("mount", "spawn").
    std::vector<std::string> journal_starting(const std::string &prefix) const;

    temp_dir root_;
    log_capture log_;
    std::unique_ptr<sim_platform> sim_;
    plat_backend *previous_ = nullptr;
};

// The whole content of a file of this machine ("" when it cannot be read).
std::string read_host_file(const std::string &path);

// Waits until something another thread does makes `pred` true, checking
// every millisecond; false when it is still false after `limit_ms` (a bound
// for a failing test, not a time the test measures).
bool eventually(const std::function<bool()> &pred, int limit_ms = 20000);

// A FIFO made where a program expects a file. A reader that opens it and
// waits for a writer would wait for ever: after `limit_ms` (a bound for a
// failing test) the guard opens it for writing so that such a reader goes
// on, and released() then tells that it had to.
class fifo_guard
{
public:
    explicit fifo_guard(const std::string &host_path, int limit_ms = 20000);
    ~fifo_guard();
    fifo_guard(const fifo_guard &) = delete;
    fifo_guard &operator=(const fifo_guard &) = delete;
    bool made() const { return made_; }
    bool released() const { return released_; }

private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> done_{false}, released_{false};
    std::thread thread_;
};

// Runs a program to its end with the given arguments, standard input and
// environment additions; gives its exit status (or -1) and its output.
struct process_result {
    int status = -1;
    std::string out;
    std::string err;
};
process_result run_process(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                           const std::string &input = "", int timeout_ms = 60000);

// write(2) to a pipe or FIFO whose reader may just have gone (a program
// that ended, a channel reopened between two writers): that gives -1 with
// EPIPE instead of a SIGPIPE that would end the whole test program.
ssize_t write_to_pipe(int fd, const void *data, size_t size);

// How a shell starts a program of this build: its path, preceded in a cross
// build by the emulator that runs it here.
std::string program_command(const std::string &path);

// A session as an interactive shell with job control keeps it, for a job
// started with "&": a leader process holds the controlling terminal `tty`
// (a host path) in its foreground, and `job`, in a child process of its
// own process group, runs in the background of that terminal, so that the
// kernel's job control applies to it (a change of the terminal's mode
// stops it with SIGTTOU, a read with SIGTTIN). The leader waits for the
// job and ends with its exit status, or, when the job was stopped, kills
// it and ends with 125 after saying so on its standard error. SIGUSR1 to
// the leader hands the terminal's foreground to the job (`fg`). The job
// ends with the leader. Never returns; `job` gives the job's exit status,
// and `job_pid_fd` (or -1) gets the job's process id as a pid_t.
[[noreturn]] void run_job_session(const std::string &tty, const std::function<int()> &job, int job_pid_fd);

// A program running beside the test: started with `argv`, the environment
// additions and working directory; the test acts on it while it runs, then
// collects its end. With `job_tty`, the program runs as a background job
// on that terminal (run_job_session), which is also its standard input.
class child_process
{
public:
    child_process(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                  const std::string &cwd = "", const std::string &job_tty = "");
    ~child_process();
    child_process(const child_process &) = delete;
    child_process &operator=(const child_process &) = delete;

    // Waits (real time) until `host_path` is a FIFO that its reader has
    // open, so that a non-blocking writer gets in; false after `timeout_ms`
    // or when the program ended first. The bounds only end a broken run:
    // they hold for a sanitizer build on a loaded two-core machine.
    bool wait_for_fifo(const std::string &host_path, int timeout_ms = 60000);
    // Waits for the end (killing the program after `timeout_ms`). A wait
    // that ran out is named at the end of the error output.
    process_result finish(int timeout_ms = 60000);
    // Whether the program still runs (its output is collected meanwhile).
    bool running();
    // To the program (the job of a job session).
    void signal(int sig);
    // Brings a job to its terminal's foreground.
    void foreground();

private:
    pid_t pid_ = -1;
    pid_t job_ = -1;
    int exit_status_ = -1;
    int out_ = -1, err_ = -1;
    std::string out_text_, err_text_;
    std::string notes_;
    void pump(int wait_ms);
    void note(const std::string &text);
};

// A pseudo-terminal in canonical mode, as a shell hands its terminal on:
// the test types on its master side, a program reads the terminal at
// path(). slave() is open without becoming anyone's controlling terminal.
class test_pty
{
public:
    test_pty();
    ~test_pty();
    test_pty(const test_pty &) = delete;
    test_pty &operator=(const test_pty &) = delete;
    const std::string &path() const { return path_; }
    int slave() const { return slave_; }
    // Line editing on: what a shell expects to get back.
    bool canonical() const;
    void type(const std::string &bytes);

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Standard input replaced by a pipe that the test types console keys into.
class stdin_pipe
{
public:
    stdin_pipe();
    ~stdin_pipe();
    stdin_pipe(const stdin_pipe &) = delete;
    stdin_pipe &operator=(const stdin_pipe &) = delete;
    void type(const std::string &bytes);

private:
    int saved_ = -1;
    int fds_[2] = {-1, -1};
};
