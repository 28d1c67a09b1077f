#include "app_session.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "panel_png.h"

namespace fs = std::filesystem;

namespace
{

// The argument quoted for the shell.
std::string shell_quoted(const std::string &arg)
{
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int occurrences(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

bool fifo_write(const std::string &host_path, const std::string &text, int timeout_ms)
{
    int fd = -1;
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        fd = open(host_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || (errno != ENXIO && errno != ENOENT))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0)
        return false;
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return whole;
}

int panel_shot::count(int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = at(x, y);
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8)
                near = near && std::abs(int((p >> shift) & 0xff) - int((rgb >> shift) & 0xff)) <= tolerance;
            n += near;
        }
    return n;
}

app_session::app_session() : root_(dir_.path() + "/root")
{
    out_path_ = dir_.path() + "/out.txt";
    err_path_ = dir_.path() + "/err.txt";
}

app_session::~app_session()
{
    if (running())
        stop(20000);
}

void app_session::write_unit_file(const std::string &unit_path, const std::string &content) const
{
    fs::create_directories(fs::path(host(unit_path)).parent_path());
    std::ofstream(host(unit_path), std::ios::binary) << content;
}

std::string app_session::read_unit_file(const std::string &unit_path) const { return read_host_file(host(unit_path)); }

bool app_session::start(const std::vector<std::string> &args, const std::vector<std::string> &env,
                        const std::string &ready, const std::string &program)
{
    std::string command = "exec " + program_command(program);
    for (auto &a : args)
        command += " " + shell_quoted(a);
    command += " > " + shell_quoted(out_path_) + " 2> " + shell_quoted(err_path_);
    std::vector<std::string> environment = {"KT9_SIM_ROOT=" + root_, "KT9_SIM_HEADLESS=1"};
    environment.insert(environment.end(), env.begin(), env.end());
    app_ = std::make_unique<child_process>(std::vector<std::string>{"/bin/sh", "-c", command}, environment);
    return ready.empty() || wait_for_log(ready);
}

std::string app_session::out() const { return read_host_file(out_path_); }
std::string app_session::err() const { return read_host_file(err_path_); }

int app_session::log_count(const std::string &text) const { return occurrences(log(), text); }

bool app_session::wait_for_log(const std::string &text, int count, int timeout_ms)
{
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        if (occurrences(log(), text) >= count)
            return true;
        if (!running())
            return occurrences(log(), text) >= count;
        pause_ms(10);
    }
    return false;
}

bool app_session::event(const std::string &name) const { return fifo_write(host("/tmp/kt9-event"), name + "\n"); }

std::string app_session::ask(const std::string &command, const std::string &wanted, int timeout_ms)
{
    const std::string marker = "> " + command + "\n";
    std::string answer;
    for (int waited = 0; waited <= timeout_ms;) {
        const size_t before = read_host_file(host("/.sim/control.out")).size();
        if (!fifo_write(host("/.sim/control"), command + "\n", timeout_ms))
            return "";
        // The answer block runs to the next command's echo.
        for (; waited <= timeout_ms; waited += 10) {
            const std::string all = read_host_file(host("/.sim/control.out"));
            const size_t at = all.find(marker, before);
            if (at != std::string::npos) {
                const size_t begin = at + marker.size();
                const size_t next = all.find("\n> ", begin);
                answer = all.substr(begin, next == std::string::npos ? std::string::npos : next + 1 - begin);
                break;
            }
            pause_ms(10);
        }
        if (wanted.empty() || answer.find(wanted) != std::string::npos)
            return answer;
        pause_ms(100);
        waited += 100;
    }
    return answer;
}

bool app_session::screenshot(const std::string &unit_png, panel_shot *shot)
{
    const std::string answer = ask("screenshot " + unit_png);
    if (answer.rfind("ok ", 0) != 0)
        return false;
    return read_png(host(unit_png), &shot->w, &shot->h, &shot->px);
}

process_result app_session::stop(int timeout_ms)
{
    process_result r;
    if (!app_)
        return r;
    // A program that ended by itself (a reboot) has no pipe to write to.
    if (running())
        event("exit");
    r = app_->finish(timeout_ms);
    r.out = out();
    r.err = err();
    app_.reset();
    return r;
}

bool app_session::running()
{
    if (!app_)
        return false;
    return app_->running();
}

void app_session::pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
