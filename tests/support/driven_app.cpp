/*
 * Wraps an app_session in steps a test reads like a person at the unit: starting, card insertion,
 * input events, dialogs, log lines, feature and configuration state, the FPGA dump and
 * screenshots. Each step waits in simulated time through the session. When its condition never
 * comes, require throws runtime_error with what was expected and the whole log. inputs_ counts
 * events sent over the run, so each input waits for its own "event: user-input: " line and not an
 * earlier one.
 */
#include "driven_app.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

void driven_app::require(bool ok, const std::string &what)
{
    if (!ok)
        throw std::runtime_error(what + "\n--- log ---\n" + app_.log());
}

void driven_app::start() { require(app_.start({"--console", "--nofadeout", "--debug"}), "the program starts"); }

void driven_app::card_file(const std::string &name, const std::string &content) const
{
    fs::create_directories(fs::path(card(name)).parent_path());
    std::ofstream(card(name), std::ios::binary) << content;
}

void driven_app::insert_card()
{
    app_.ask("sdcard insert");
    // Re-asks "state" each step until the answer mentions /media/sdcard.
    require(!app_.ask("state", "/media/sdcard", wait_ms_).empty(), "the card is mounted");
}

void driven_app::remove_card()
{
    app_.ask("sdcard remove");
    require(app_.until([&] { return app_.ask("state").find("/media/sdcard") == std::string::npos; }, wait_ms_),
            "the card is unmounted");
}

void driven_app::input(const std::string &name, int times)
{
    for (int i = 0; i < times; ++i) {
        require(app_.event(name), "the event pipe takes " + name);
        // The nth input of the run waits until the log holds n user-input lines: the third press
        // waits for the third.
        require(app_.wait_for_log("event: user-input: ", ++inputs_, wait_ms_), "the program reads " + name);
    }
}

void driven_app::press()
{
    input("push");
    input("release");
}

// push stays held until the dialog with `title` is presented for the count-th time.
void driven_app::hold_until(const std::string &title, int count)
{
    input("push");
    dialog(title, count);
    input("release");
}

void driven_app::message_gone()
{
    // Each message stops user input while it shows, and lets it in again
    // when it goes.
    require(app_.until(
                [&] {
                    // Equal counts mean every pause of input has been matched by a resume.
                    // "stopped ignoring" does not contain "events: ignoring", so the two counts
                    // stay apart.
                    return app_.log_count("events: stopped ignoring user events\n") >=
                           app_.log_count("events: ignoring user events\n");
                },
                wait_ms_),
            "the system message goes and input is taken again");
}

void driven_app::idle(int ms) { require(app_.advance_ms(ms), "the program runs on"); }

void driven_app::wait_log(const std::string &text, int count)
{
    require(app_.wait_for_log(text, count, wait_ms_), "the log shows: " + text);
}

void driven_app::controller(const std::string &uid, int count)
{
    wait_log("menu: set active controller: " + uid + "\n", count);
}

void driven_app::dialog(const std::string &title, int count)
{
    wait_log("confirm_ctrl: presenting \"" + title + "\"", count);
}

void driven_app::feature(const std::string &line)
{
    const std::string answer = app_.ask("features", line + "\n", wait_ms_);
    require(answer.find(line + "\n") != std::string::npos, "the feature model shows " + line + "\n" + answer);
}

// Each wanted line must appear followed by a newline. The file is reread at each step, and a
// failure shows the first wanted line and the file as it stands.
std::string driven_app::cnf_with(const std::vector<std::string> &lines)
{
    std::string cnf;
    const bool all = app_.until(
        [&] {
            cnf = app_.read_unit_file("/media/flash/kt9.cnf");
            for (const auto &l : lines)
                if (cnf.find(l + "\n") == std::string::npos)
                    return false;
            return true;
        },
        wait_ms_);
    require(all, "kt9.cnf holds " + (lines.empty() ? std::string() : lines.front()) + "...\n" + cnf);
    return cnf;
}

void driven_app::file_there(const std::string &host_path, bool present)
{
    require(app_.until([&] { return fs::exists(host_path) == present; }, wait_ms_),
            host_path + (present ? " appears" : " goes"));
}

std::string driven_app::fpga() { return app_.ask("fpga", "fpga: bridge", wait_ms_); }

std::string driven_app::lut(int sel)
{
    const std::string all = fpga();
    const std::string key = "fpga: lut " + std::to_string(sel) + ":";
    const size_t at = all.find(key);
    // From the key to just before its newline, or to the end when no newline follows.
    return at == std::string::npos ? "" : all.substr(at, all.find('\n', at) - at);
}

void driven_app::keep_picture(const std::string &name, const std::string &dir)
{
    panel_shot shot;
    require(app_.screenshot("/tmp/" + name, &shot), "a screenshot " + name);
    fs::create_directories(dir);
    // Copies the picture out of the root, which is gone with the session's temporary directory.
    fs::copy_file(app_.host("/tmp/" + name), dir + "/" + name, fs::copy_options::overwrite_existing);
}

// The program's exit status.
int driven_app::stop() { return app_.stop(wait_ms_).status; }
