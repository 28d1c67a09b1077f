// A program of the build (kt9_app by default) running on a simulator root
// of its own, driven as a person at the unit would drive it: event-pipe
// lines, control-channel commands and their answers, panel screenshots,
// and its log followed while it runs.
//
// The program runs on the simulator's manual clock, which only this
// session moves ("clock advance" on the control channel): every wait of
// the program (timer tasks, the store's delay, notices fading, long
// presses, the main loop's vertical sync) depends on what the test lets
// happen, never on how busy the machine is. Each advance returns once the
// program has done what fell due, so a test waits for what the program
// reports (a log line, an answer, a picture, a file) by letting simulated
// time pass until it appears; its limits are simulated milliseconds.
// Real-time bounds remain only to end a broken run (a program that hangs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim_fixture.h"

// Writes `text` into the FIFO at `host_path`, opening it as soon as the
// program has it open for reading (until then an open for writing fails).
// false when it never opens within `timeout_ms` or the write is short.
bool fifo_write(const std::string &host_path, const std::string &text, int timeout_ms = 60000);

// A panel picture read back from a screenshot: 0x00RRGGBB words.
struct panel_shot {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // Pixels of [x0, x1) x [y0, y1) within `tolerance` of `rgb` in every
    // channel.
    int count(int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance = 24) const;
    // Pixels of [x0, x1) x [y0, y1) for which `is` holds.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)> &is) const;
};

class app_session
{
public:
    // Simulated milliseconds a wait lets pass before it gives up.
    static constexpr int kWaitMs = 30000;

    // A fresh root in a temporary directory; nothing runs yet, so that the
    // test can put files under the root first. The root stays for the
    // session's life: the program can be started again on it.
    app_session();
    ~app_session();
    app_session(const app_session &) = delete;
    app_session &operator=(const app_session &) = delete;

    const std::string &root() const { return root_; }
    // Host path of a path of the unit.
    std::string host(const std::string &unit_path) const { return root_ + unit_path; }
    void write_unit_file(const std::string &unit_path, const std::string &content) const;
    std::string read_unit_file(const std::string &unit_path) const;

    // Starts the program with `args` (and `env` additions), its standard
    // output and error going to files that log() reads; then lets it run
    // until `ready` is in its log ("": until its event pipe is open). false
    // when it does not get there (it ended, or the limit passed).
    bool start(const std::vector<std::string> &args = {"--console"}, const std::vector<std::string> &env = {},
               const std::string &ready = "KT9 app ready", const std::string &program = KT9_APP_PATH);
    // The working directory (a host path) of the next start; by default
    // the test's own.
    void set_working_directory(const std::string &host_dir) { cwd_ = host_dir; }
    // The terminal (a host path) the next start has for its console, in
    // place of no input at all.
    void set_console(const std::string &host_tty)
    {
        console_ = host_tty;
        job_ = false;
    }
    // The terminal (a host path) the next start runs on as a background job
    // of an interactive shell ("kt9-updater &", run_job_session): its
    // controlling terminal and its standard input, whose foreground another
    // process group holds until foreground() brings the program there.
    void set_job_console(const std::string &host_tty)
    {
        console_ = host_tty;
        job_ = true;
    }
    void foreground();
    // Sends the running program a signal (SIGINT: Ctrl-C on its console).
    void signal(int sig);
    bool running();

    // Standard output and standard error so far.
    const std::string &out();
    const std::string &err();
    std::string log() { return out() + err(); }
    // How often `text` occurs in the log so far: a line the program also
    // writes at start-up is waited for as the next one, not the first.
    int log_count(const std::string &text);

    // Lets `ms` simulated milliseconds pass; the program has done what fell
    // due in them when it returns. false when the program no longer runs.
    bool advance_ms(int ms);
    // Lets simulated time pass in steps of `step_ms` until `done` holds
    // (checked first, then after each step); false when it still does not
    // after `limit_ms`, or the program ended first. The default step lets
    // the main loop make a pass (60 a second) and take the next event.
    static constexpr int kStepMs = 20;
    bool until(const std::function<bool()> &done, int limit_ms = kWaitMs, int step_ms = kStepMs);
    // Until `text` occurs `count` times in the log.
    bool wait_for_log(const std::string &text, int count = 1, int limit_ms = kWaitMs);

    // One line (the event's name) into the event pipe. The program reads it
    // at its next pass, which the next advance (or wait) lets happen.
    bool event(const std::string &name);
    // Sends a control command and gives its answer ("" when none came).
    // With `wanted`, asks again after each step of simulated time until the
    // answer holds it, giving the last answer.
    std::string ask(const std::string &command, const std::string &wanted = "", int limit_ms = kWaitMs);
    // A register (0x00-0x7f) of the simulated FPGA from the "fpga regs"
    // dump; -1 when it cannot be read.
    int fpga_register(int reg);
    // A screenshot of the panel into `unit_png` ("/tmp/shot.png"), read
    // back; false when it could not be taken.
    bool screenshot(const std::string &unit_png, panel_shot *shot);
    // Screenshots until `ok` holds for one, one per step of simulated
    // time; the last one in *shot.
    bool screenshot_until(const std::function<bool(const panel_shot &)> &ok, panel_shot *shot, int limit_ms = kWaitMs,
                          int step_ms = kStepMs);

    // "exit" into the event pipe (unless the program ended by itself), then
    // lets it run to its end.
    process_result stop(int limit_ms = kWaitMs);
    // Lets the program run until it ends by itself (a reboot).
    process_result wait_end(int limit_ms = kWaitMs);

private:
    // The answer to one command; "" when none came (the program ended).
    std::string answer_of(const std::string &command);
    void refresh_log();
    process_result finish();

    temp_dir dir_;
    std::string root_;
    std::string out_path_, err_path_;
    std::string cwd_;
    std::string console_;
    bool job_ = false;
    std::string out_text_, err_text_;
    std::unique_ptr<child_process> app_;
    // Whether this session moves the program's clock (not when the test
    // chose another one with KT9_SIM_CLOCK).
    bool drives_clock_ = true;
    int shots_ = 0;
};
