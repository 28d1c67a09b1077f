#include "app_process.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "panel_png.h"

namespace
{

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool write_line(const std::string &fifo, const std::string &line)
{
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    std::string text = line + "\n";
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

} // namespace

int panel_shot::count(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)> &is) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += is(at(x, y)) ? 1 : 0;
    return n;
}

app_process::app_process(std::string program, std::string root, std::vector<std::string> env,
                         std::vector<std::string> args)
    : program_(std::move(program)), root_(std::move(root)), env_(std::move(env)), args_(std::move(args))
{
    env_.push_back("KT9_SIM_ROOT=" + root_);
}

app_process::~app_process() = default;

bool app_process::start()
{
    std::vector<std::string> argv = {program_};
    argv.insert(argv.end(), args_.begin(), args_.end());
    app_ = std::make_unique<child_process>(argv, env_);
    return app_->wait_for_path(root_ + "/tmp/kt9-event") && app_->wait_for_path(root_ + "/.sim/control");
}

std::string app_process::control(const std::string &command, const std::string &wanted)
{
    const std::string marker = "> " + command + "\n";
    // Asked again until the program's state holds the answer. The program
    // answers once it has carried the command out, which takes as long as it
    // takes (a sanitizer build on a loaded machine runs many times slower):
    // a command that went in is waited for, never sent twice, and the whole
    // is bounded in real time rather than by a count of quick answers.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto in_time = [&] { return std::chrono::steady_clock::now() < give_up; };
    while (in_time()) {
        const size_t before = read_host_file(root_ + "/.sim/control.out").size();
        if (!write_line(root_ + "/.sim/control", command)) {
            pause_ms(50); // the channel is not open yet
            continue;
        }
        size_t at = std::string::npos;
        std::string all;
        while (at == std::string::npos && in_time()) {
            pause_ms(10);
            all = read_host_file(root_ + "/.sim/control.out");
            at = all.find(marker, before);
        }
        if (at == std::string::npos)
            break;
        const size_t next = all.find("\n> ", at + marker.size());
        std::string answer = all.substr(at + marker.size(),
                                        next == std::string::npos ? std::string::npos : next + 1 - at - marker.size());
        if (answer.find(wanted) != std::string::npos)
            return answer;
        pause_ms(50);
    }
    return "";
}

bool app_process::screen_until(const std::function<bool(const panel_shot &)> &ok, panel_shot *last)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "/tmp/shot" + std::to_string(shots_++) + ".png";
        if (control("screenshot " + name, "ok").empty())
            continue;
        panel_shot shot;
        if (read_png(root_ + name, &shot.w, &shot.h, &shot.px)) {
            *last = shot;
            if (ok(shot))
                return true;
        }
        pause_ms(100);
    }
    return false;
}

bool app_process::event(const std::string &name) { return write_line(root_ + "/tmp/kt9-event", name); }

process_result app_process::stop()
{
    write_line(root_ + "/tmp/kt9-event", "exit");
    return app_->finish();
}
