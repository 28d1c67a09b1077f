// A program of the build (kt9_app by default) running on a simulator root
// of its own, driven as a person at the unit would drive it: event-pipe
// lines, control-channel commands and their answers, panel screenshots,
// and its log followed while it runs. Waits are in real time, since the
// program runs on it; their limits only end a broken run, so they are long
// enough for a loaded machine and an emulated build.
#pragma once

#include <cstdint>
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
};

class app_session
{
public:
    // A fresh root in a temporary directory; nothing runs yet, so that the
    // test can put files under the root first.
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
    // output and error going to files that log() reads; then waits for
    // `ready` in its log ("" waits for nothing). false when it does not
    // appear (the program ended, or the limit passed).
    bool start(const std::vector<std::string> &args = {"--console"}, const std::vector<std::string> &env = {},
               const std::string &ready = "KT9 app ready", const std::string &program = KT9_APP_PATH);
    // Standard output and standard error so far.
    std::string out() const;
    std::string err() const;
    std::string log() const { return out() + err(); }
    // How often `text` occurs in the log so far: a line the program also
    // writes at start-up is waited for as the next one, not the first.
    int log_count(const std::string &text) const;
    // Waits until `text` occurs `count` times in the log.
    bool wait_for_log(const std::string &text, int count = 1, int timeout_ms = 60000);

    // One line (the event's name) into the event pipe.
    bool event(const std::string &name) const;
    // Sends a control command and waits for its answer; returns the answer
    // ("" when none came). With `wanted`, sends again until the answer
    // holds it (the program acts in its own time), giving the last answer.
    std::string ask(const std::string &command, const std::string &wanted = "", int timeout_ms = 60000);
    // A screenshot of the panel into `unit_png` ("/tmp/shot.png"), read
    // back; false when it could not be taken.
    bool screenshot(const std::string &unit_png, panel_shot *shot);
    // Screenshots until `ok` holds for one (the program draws in its own
    // time); the last one in *shot.
    template <class Pred> bool screenshot_until(Pred ok, panel_shot *shot, int timeout_ms = 60000)
    {
        for (int waited = 0; waited < timeout_ms; waited += 100) {
            if (screenshot("/tmp/session-" + std::to_string(shots_++) + ".png", shot) && ok(*shot))
                return true;
            pause_ms(100);
        }
        return false;
    }

    // "exit" into the event pipe (unless the program ended by itself), then
    // waits for the end.
    process_result stop(int timeout_ms = 60000);
    bool running();

private:
    static void pause_ms(int ms);
    temp_dir dir_;
    std::string root_;
    std::string out_path_, err_path_;
    std::unique_ptr<child_process> app_;
    int shots_ = 0;
};
