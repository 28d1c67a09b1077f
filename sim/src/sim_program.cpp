#include "sim/sim_program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/models/sim_camera.h"
#include "sim/models/sim_display.h"
#include "sim/sim_control.h"
#include "sim/sim_platform.h"

namespace
{

std::unique_ptr<sim_platform> program_sim;
// Held for the program's life: one program on a root at a time, since two
// would share the simulated devices and neither could be reached reliably.
int root_lock = -1;
std::string root_lock_path;

// Takes the root's lock, or says who holds it. The lock file keeps the
// holder's pid for the message, and goes at the holder's end: a program
// that opened it just before then holds a lock on a name that no longer
// exists, and takes the new file instead.
bool lock_root(const std::string &root)
{
    const std::string path = root + "/.sim/lock";
    int fd = -1;
    for (;;) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            fprintf(stderr, "simulator: cannot open %s: %s\n", path.c_str(), strerror(errno));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char pid[32] = {};
            ssize_t n = ::pread(fd, pid, sizeof(pid) - 1, 0);
            std::string holder = n > 0 ? std::string(pid, strcspn(pid, "\n")) : "?";
            fprintf(stderr,
                    "simulator: another program (pid %s) runs on the simulator root %s; end it first, or set "
                    "KT9_SIM_ROOT to another root\n",
                    holder.c_str(), root.c_str());
            ::close(fd);
            return false;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            break;
        ::close(fd);
    }
    const std::string mine = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, mine.data(), mine.size(), 0) != static_cast<ssize_t>(mine.size()))
        fprintf(stderr, "simulator: cannot note the pid in %s\n", path.c_str());
    root_lock = fd;
    root_lock_path = path;
    return true;
}

} // namespace

std::string sim_program_root()
{
    const char *env = getenv("KT9_SIM_ROOT");
    std::error_code ec;
    return std::filesystem::absolute(env && *env ? env : "kt9-sim-root", ec).string();
}

int sim_program_start()
{
    const std::string root = sim_program_root();
    if (!sim_root_prepare(root)) {
        fprintf(stderr, "simulator: cannot prepare the root directory %s\n", root.c_str());
        return -1;
    }
    if (!lock_root(root))
        return -1;
    // Process tests of programs whose protocols wait for seconds (the
    // MSP430 boot loader) run them on the auto-advancing clock; tests that
    // drive a program step by step advance a manual one themselves.
    const std::string clock = getenv("KT9_SIM_CLOCK") ? getenv("KT9_SIM_CLOCK") : "";
    const sim_clock::mode mode = clock == "auto"     ? sim_clock::mode::auto_advance
                                 : clock == "manual" ? sim_clock::mode::manual
                                                     : sim_clock::mode::real;
    // Prepared above, before the lock: a second pass would only compare the
    // same few hundred files again.
    program_sim = std::make_unique<sim_platform>(root, mode, true);
    plat_set_backend(program_sim.get());
    // A program's camera delivers frames by itself, as the unit's does.
    if (auto camera = sim_camera_of(*program_sim))
        camera->set_free_running(true);
    if (auto display = sim_display_of(*program_sim)) {
        // The panel gets a window when a display is there to show it; the
        // same window gives the program its SDL keys.
        const char *x_display = getenv("DISPLAY");
        const char *headless = getenv("KT9_SIM_HEADLESS");
        if (x_display && *x_display && !(headless && *headless))
            display->set_window(true);
        else
            // Without a window SDL video must not fall back to drawing on
            // the terminal the simulator runs in.
            setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (const char *png = getenv("KT9_SIM_EXIT_SCREENSHOT"); png && *png)
            display->set_exit_screenshot(program_sim->host_of(png));
    }
    if (sim_control_start(*program_sim) != 0)
        fprintf(stderr, "simulator: no control channel: cannot make the pipe %s/.sim/control\n", root.c_str());
    return 0;
}

void sim_program_stop()
{
    sim_control_stop();
    // Nobody advances a manual clock any more: what still sleeps on it
    // (a device's thread being taken down) must run to its end.
    if (program_sim)
        program_sim->clock().set_mode(sim_clock::mode::auto_advance);
    plat_set_backend(nullptr);
    program_sim.reset();
    if (root_lock >= 0) {
        // Removed while still held, so that it never names a lock of nobody
        // that another program then takes.
        ::unlink(root_lock_path.c_str());
        ::close(root_lock);
    }
    root_lock = -1;
}

sim_platform *sim_program_platform() { return program_sim.get(); }
