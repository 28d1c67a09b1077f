// kt9_app on the simulator driven one step at a time, as a user at the unit
// would drive it: each event through the pipe is taken by the program before
// the next is sent, and each state the test waits for (a log line, a dialog,
// a configuration line, a feature) has a limit in simulated time. A step
// that does not come about throws with the program's log, so that a test
// ends at its first broken step instead of running every later wait into
// its limit.
#pragma once

#include <string>
#include <vector>

#include "app_session.h"

class driven_app
{
public:
    explicit driven_app(int wait_ms = app_session::kWaitMs) : wait_ms_(wait_ms) {}

    app_session &session() { return app_; }
    int wait_ms() const { return wait_ms_; }
    // Throws with `what` and the log unless `ok`.
    void require(bool ok, const std::string &what);

    // Starts kt9_app with console logging, debug messages and no fade-out.
    void start();
    // A file on the simulated card (before or while it is in).
    void card_file(const std::string &name, const std::string &content) const;
    // Host path of a file on the card.
    std::string card(const std::string &name) const { return app_.root() + "/.sim/sdcard/" + name; }
    void insert_card();
    void remove_card();

    // Events through the pipe, each read by the program before the next.
    void input(const std::string &name, int times = 1);
    // A whole press of the wheel, push then release. A dialog chooses only
    // on the release of a push it saw, and a menu whose hold a dialog took
    // over clears what that hold left only at the next push.
    void press();
    // Holds the wheel until the dialog titled `title` is presented (the
    // `count`th time), then lets go.
    void hold_until(const std::string &title, int count = 1);
    // Input given while a system message shows ("Loading look...",
    // "Saving look...") is dropped: waits until every message shown so far
    // has gone and input is taken again.
    void message_gone();
    // Lets `ms` of simulated time pass with no input: a slow turn of the
    // wheel, a hold.
    void idle(int ms);

    void wait_log(const std::string &text, int count = 1);
    // The menu framework made `uid` the active controller `count` times.
    void controller(const std::string &uid, int count = 1);
    // The dialog titled `title` was presented `count` times.
    void dialog(const std::string &title, int count = 1);
    // The feature model shows `line` ("function help_tips value 0 state off").
    void feature(const std::string &line);
    // kt9.cnf once it holds every line (the store thread writes it 2 s after
    // a change).
    std::string cnf_with(const std::vector<std::string> &lines);
    // A file of this machine's (a host path) once it exists, or is gone.
    void file_there(const std::string &host_path, bool present);
    // The "fpga" control command's answer.
    std::string fpga();
    // Its line for LUT table `sel` ("fpga: lut 0: 3281 bytes, crc32 ..."):
    // 0 the screen's, 2 the output's.
    std::string lut(int sel);
    // A screenshot of the panel copied to `dir` as `name`, for review.
    void keep_picture(const std::string &name, const std::string &dir);

    // Reads until the reading equals `value` (or, with `equal` false,
    // differs from it); the last reading.
    template <class Read> std::string poll(Read read, const std::string &value, bool equal, const std::string &what)
    {
        std::string now = read();
        if (!app_.until([&] { return ((now = read()) == value) == equal; }, wait_ms_))
            require(false, what + (equal ? " back to " : " away from ") + value + ", still " + now);
        return now;
    }

    // Ends the program; its exit status.
    int stop();

private:
    app_session app_;
    int wait_ms_;
    int inputs_ = 0;
};
