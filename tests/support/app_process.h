// kt9_app running on a simulator root of its own, driven through its event
// pipe and its control channel while the test watches: control commands
// with their answers, and panel screenshots read back as pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim_fixture.h"

// A panel screenshot: 0x00RRGGBB words, row by row.
struct panel_shot {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // Pixels of the rectangle for which `is` holds.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)> &is) const;
};

class app_process
{
public:
    // `program` is the path of kt9_app (KT9_APP_PATH in the test programs),
    // `root` a host directory; `env` adds to the program's environment;
    // `args` are its options (another program of the unit takes others).
    app_process(std::string program, std::string root, std::vector<std::string> env = {},
                std::vector<std::string> args = {"--console"});
    ~app_process();

    // Starts the program with its options and waits for its event pipe and control
    // channel; false when it ended first or they never came.
    bool start();
    // Sends a control command until its answer holds `wanted` (the program
    // answers in its own time): the answer, or "" when it never did within
    // 60 s.
    std::string control(const std::string &command, const std::string &wanted = "");
    // Takes screenshots until `ok` holds for one (the program draws in its
    // own time); false when none did.
    bool screen_until(const std::function<bool(const panel_shot &)> &ok, panel_shot *last);
    // Writes one event name ("push", "scroll-left") to the event pipe.
    bool event(const std::string &name);
    // Ends the program through the event pipe.
    process_result stop();

private:
    std::string program_;
    std::string root_;
    std::vector<std::string> env_;
    std::vector<std::string> args_;
    std::unique_ptr<child_process> app_;
    int shots_ = 0;
};
