/*
 * Runs the program under test as a shell-launched child on its own simulator root and drives it
 * through FIFOs: event lines go to /tmp/kt9-event, and control commands go to /.sim/control, whose
 * answers are read back from /.sim/control.out past the size that file had when the command was
 * sent. Every wait is a loop of until(), which moves time with advance_ms and rechecks a
 * condition; advance_ms is itself a "clock advance" command through answer_of when the session
 * drives the clock. Standard output and error go to files that refresh_log tails into cached
 * strings. start comes before any command, event or screenshot, and finish collects the result and
 * drops the child.
 */
#include "app_session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "panel_png.h"

namespace fs = std::filesystem;

namespace
{

// Real time an answer may take before the program counts as hung: one
// advance waits for the program's threads, and a sanitizer or emulated
// build on a loaded machine is slow.
constexpr auto kHungAfter = std::chrono::seconds(300);

// The argument quoted for the shell.
std::string shell_quoted(const std::string &arg)
{
    // Each embedded single quote becomes '\'' (close, escaped quote, reopen), so it's turns into
    // 'it'\''s'.
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Matches do not overlap, because the search resumes past each one: "aa" occurs once in "aaa".
int occurrences(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The real-time pause between polls of a FIFO or of the answers file.
void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// What a file holds from `offset` on; with `locked`, read under the shared
// lock the control channel's writer honours, so that an answer is whole.
std::string read_from(const std::string &path, size_t offset, bool locked = false)
{
    // "" when the file cannot be opened or the seek fails; the lock, when taken, goes with the
    // close.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    if (locked)
        flock(fd, LOCK_SH);
    std::string text;
    if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0) {
        char buf[16384];
        ssize_t n;
        while ((n = read(fd, buf, sizeof(buf))) > 0)
            text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

size_t file_size(const std::string &path)
{
    struct stat st {
    };
    // A missing file counts as 0, so answers are then searched from the file's start.
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Whether a program has the FIFO at `path` open for reading.
bool fifo_open(const std::string &path)
{
    // A non-blocking open for writing of a FIFO with no reader fails (ENXIO), so a successful open
    // means a reader is there; the fstat check keeps a plain file at the path from counting.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {
    };
    const bool fifo = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    close(fd);
    return fifo;
}

// One try at writing `text` whole into a FIFO. Again: nobody reads it yet,
// or its reader closed it between our open and our write (to reopen it for
// the next writer), which fails that write with EPIPE.
enum class fifo_attempt { written, again, failed };
fifo_attempt fifo_write_once(const std::string &host_path, const std::string &text)
{
    const int fd = open(host_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENXIO || errno == ENOENT ? fifo_attempt::again : fifo_attempt::failed;
    const ssize_t n = write_to_pipe(fd, text.data(), text.size());
    // errno is saved before close can change it.
    const int error = errno;
    close(fd);
    if (n == static_cast<ssize_t>(text.size()))
        return fifo_attempt::written;
    // A short write, or an error other than EPIPE, is final.
    return n < 0 && error == EPIPE ? fifo_attempt::again : fifo_attempt::failed;
}

} // namespace

bool fifo_write(const std::string &host_path, const std::string &text, int timeout_ms)
{
    // One try every 10 ms of real time: a timeout of 0 gives exactly one try, and 60000 gives up
    // to 6001.
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        const fifo_attempt a = fifo_write_once(host_path, text);
        if (a != fifo_attempt::again)
            return a == fifo_attempt::written;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int panel_shot::count(int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance) const
{
    return count(x0, y0, x1, y1, [&](uint32_t p) {
        // Shifts 0, 8 and 16 compare blue, green and red separately, and the top byte is ignored:
        // rgb 0x808080 with tolerance 24 accepts 0x989898 but not 0x999999.
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((p >> shift) & 0xff) - int((rgb >> shift) & 0xff)) > tolerance)
                return false;
        return true;
    });
}

int panel_shot::count(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)> &is) const
{
    int n = 0;
    // Half-open ranges. at() does not check bounds, so the rectangle must lie within w x h.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += is(at(x, y)) ? 1 : 0;
    return n;
}

// The log paths are fixed for the session, so every start on this root writes to the same files.
app_session::app_session() : root_(dir_.path() + "/root")
{
    out_path_ = dir_.path() + "/out.txt";
    err_path_ = dir_.path() + "/err.txt";
}

app_session::~app_session()
{
    // A program still running is sent "exit" and waited for, through stop().
    if (running())
        stop();
}

void app_session::write_unit_file(const std::string &unit_path, const std::string &content) const
{
    // The host parent directories are made first, so a unit path such as /media/flash/kt9.cnf can
    // be written on a fresh root.
    fs::create_directories(fs::path(host(unit_path)).parent_path());
    std::ofstream(host(unit_path), std::ios::binary) << content;
}

std::string app_session::read_unit_file(const std::string &unit_path) const { return read_host_file(host(unit_path)); }

bool app_session::start(const std::vector<std::string> &args, const std::vector<std::string> &env,
                        const std::string &ready, const std::string &program)
{
    // With exec, the shell process becomes the program rather than staying as its parent.
    std::string command =
        (cwd_.empty() ? "" : "cd " + shell_quoted(cwd_) + " && ") + "exec " + program_command(program);
    for (auto &a : args)
        command += " " + shell_quoted(a);
    command += " > " + shell_quoted(out_path_) + " 2> " + shell_quoted(err_path_);
    if (!console_.empty())
        command += " < " + shell_quoted(console_);
    // The manual clock is the default. A KT9_SIM_CLOCK entry in env follows it, so it wins, and
    // drives_clock_ records whether it is still manual: {"KT9_SIM_CLOCK=auto"} makes advance_ms
    // sleep instead of sending commands.
    std::vector<std::string> environment = {"KT9_SIM_ROOT=" + root_, "KT9_SIM_HEADLESS=1", "KT9_SIM_CLOCK=manual"};
    drives_clock_ = true;
    for (const auto &e : env) {
        if (e.rfind("KT9_SIM_CLOCK=", 0) == 0)
            drives_clock_ = e == "KT9_SIM_CLOCK=manual";
        environment.push_back(e); // later entries win
    }
    // A new run writes its output afresh.
    out_text_.clear();
    // The shell's > redirections truncate the files, so the caches must restart at 0 to match
    // them.
    err_text_.clear();
    // The console goes to child_process only in job mode; in either mode it is also standard input
    // through the < redirection.
    app_ = std::make_unique<child_process>(std::vector<std::string>{"/bin/sh", "-c", command}, environment, "",
                                           job_ ? console_ : "");
    // The control channel is up before the program's own code runs, and
    // nothing of it moves until the clock does.
    if (!app_->wait_for_fifo(host("/.sim/control")))
        return false;
    // With no ready text, readiness is the event FIFO having a reader, checked before and after
    // each clock step.
    if (ready.empty())
        return until([&] { return fifo_open(host("/tmp/kt9-event")); });
    return wait_for_log(ready);
}

bool app_session::running() { return app_ && app_->running(); }

void app_session::foreground()
{
    if (app_)
        app_->foreground();
}

void app_session::signal(int sig)
{
    if (app_)
        app_->signal(sig);
}

void app_session::refresh_log()
{
    // Reads only bytes past those already cached, using the cache length as the offset.
    out_text_ += read_from(out_path_, out_text_.size());
    err_text_ += read_from(err_path_, err_text_.size());
}

const std::string &app_session::out()
{
    refresh_log();
    return out_text_;
}

const std::string &app_session::err()
{
    refresh_log();
    return err_text_;
}

int app_session::log_count(const std::string &text)
{
    refresh_log();
    // Each stream is counted apart, so a text split across stdout and stderr is not found.
    return occurrences(out_text_, text) + occurrences(err_text_, text);
}

// Only text added after the send is searched. The answer runs from after the echo "> command\n" up
// to and including the newline before the next echo: added "> state\nmounted\n> x\n" gives
// "mounted\n".
std::string app_session::answer_of(const std::string &command)
{
    const std::string answers = host("/.sim/control.out");
    const size_t before = file_size(answers);
    const auto hung = std::chrono::steady_clock::now() + kHungAfter;
    // The channel takes the line once the program has it open.
    const std::string line = command + "\n";
    // Retries while the channel has no reader. It gives up on a final failure, when the program
    // has ended, or after kHungAfter.
    for (;;) {
        const fifo_attempt a = fifo_write_once(host("/.sim/control"), line);
        if (a == fifo_attempt::written)
            break;
        if (a == fifo_attempt::failed || !running() || std::chrono::steady_clock::now() > hung)
            return "";
        pause_briefly();
    }
    const std::string marker = "> " + command + "\n";
    for (int polls = 0;; ++polls) {
        const std::string added = read_from(answers, before, true);
        const size_t at = added.find(marker);
        if (at != std::string::npos) {
            const size_t begin = at + marker.size();
            const size_t next = added.find("\n> ", begin);
            return added.substr(begin, next == std::string::npos ? std::string::npos : next + 1 - begin);
        }
        // A program that ended leaves the command unanswered.
        if ((polls % 50 == 49 && !running()) || std::chrono::steady_clock::now() > hung)
            return "";
        pause_briefly();
    }
}

bool app_session::advance_ms(int ms)
{
    if (!drives_clock_) {
        // The program's own clock runs: let it.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kStepMs)));
        return running();
    }
    // An empty answer (program ended or hung) does not start with "clock: ", so it gives false.
    return answer_of("clock advance " + std::to_string(ms)).rfind("clock: ", 0) == 0;
}

bool app_session::until(const std::function<bool()> &done, int limit_ms, int step_ms)
{
    if (done())
        return true;
    // The limit is counted in steps: 30000 ms in steps of 20 is at most 1500 advances.
    for (int passed = 0; passed < limit_ms; passed += step_ms) {
        if (!advance_ms(step_ms))
            return done();
        if (done())
            return true;
    }
    return false;
}

bool app_session::wait_for_log(const std::string &text, int count, int limit_ms)
{
    // `count` is a total that includes earlier occurrences, not a count of new ones.
    return until([&] { return log_count(text) >= count; }, limit_ms);
}

// Uses fifo_write's default real-time bound of 60 s.
bool app_session::event(const std::string &name) { return fifo_write(host("/tmp/kt9-event"), name + "\n"); }

std::string app_session::ask(const std::string &command, const std::string &wanted, int limit_ms)
{
    std::string answer = answer_of(command);
    if (wanted.empty())
        return answer;
    // The last answer is returned even when `wanted` never appeared, so callers must check it
    // themselves.
    until(
        [&] {
            if (answer.find(wanted) != std::string::npos)
                return true;
            answer = answer_of(command);
            return answer.find(wanted) != std::string::npos;
        },
        limit_ms);
    return answer;
}

int app_session::fpga_register(int reg)
{
    const std::string regs = answer_of("fpga regs");
    char key[8];
    snprintf(key, sizeof(key), "%02x:", reg & 0x70);
    // Each row starts a line with its first register's number.
    size_t row = regs.rfind(key, 0) == 0 ? 0 : regs.find(std::string("\n") + key);
    if (row != std::string::npos && row > 0)
        ++row;
    const size_t col = row + 4 + 3 * static_cast<size_t>(reg & 0x0f);
    // -1 when the row is missing or the dump ends before both hex digits.
    if (row == std::string::npos || col + 2 > regs.size())
        return -1;
    return static_cast<int>(std::strtol(regs.substr(col, 2).c_str(), nullptr, 16));
}

bool app_session::screenshot(const std::string &unit_png, panel_shot *shot)
{
    const std::string answer = answer_of("screenshot " + unit_png);
    // The program writes the PNG at the unit path, and only an answer starting "ok " means it did.
    if (answer.rfind("ok ", 0) != 0)
        return false;
    return read_png(host(unit_png), &shot->w, &shot->h, &shot->px);
}

bool app_session::screenshot_until(const std::function<bool(const panel_shot &)> &ok, panel_shot *shot, int limit_ms,
                                   int step_ms)
{
    // Every retry within one call reuses one file name, and shots_ gives each call its own.
    const std::string name = "/tmp/session-" + std::to_string(shots_++) + ".png";
    return until([&] { return screenshot(name, shot) && ok(*shot); }, limit_ms, step_ms);
}

process_result app_session::finish()
{
    process_result r;
    // A session never started, or already finished, gives an empty result.
    if (!app_)
        return r;
    r = app_->finish();
    // The log files are read before the reset, and the child's own error text is placed after
    // them.
    r.out = out();
    r.err = err() + r.err;
    app_.reset();
    return r;
}

process_result app_session::stop(int limit_ms)
{
    // A program that ended by itself (a reboot) has no pipe to write to.
    if (running() && fifo_write(host("/tmp/kt9-event"), "exit\n", 0))
        until([&] { return !running(); }, limit_ms);
    return finish();
}

process_result app_session::wait_end(int limit_ms)
{
    // Collects the result even when the limit passed with the program still running.
    until([&] { return !running(); }, limit_ms);
    return finish();
}
