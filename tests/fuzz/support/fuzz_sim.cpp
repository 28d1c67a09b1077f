/*
 * Builds one simulated unit per process: a new temporary folder, in memory when /dev/shm exists,
 * holds the unit's files under "root", and a sim_platform over it becomes the platform backend
 * with all log levels on. fuzz_host_path and fuzz_write_unit_file go through that simulator, so
 * fuzz_sim_setup must run before them. At exit, the backend is cleared and the folder removed.
 */
#include "fuzz_sim.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "brenmar/base/log.h"
#include "sim/sim_platform.h"

namespace fs = std::filesystem;

namespace
{

std::string root_dir;
std::unique_ptr<sim_platform> sim;

void remove_root()
{
    // The backend is cleared before the simulator is freed, so no platform call reaches a
    // destroyed object.
    plat_set_backend(nullptr);
    sim.reset();
    std::error_code ec;
    fs::remove_all(root_dir, ec);
}

} // namespace

void fuzz_sim_setup(void)
{
    if (sim)
        return;
    // In memory where the machine has it: the writers sync every file, and
    // a disk would make them the slowest part of a run.
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "kt9-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string holds the created folder.
    if (!mkdtemp(tmpl.data())) {
        perror("mkdtemp");
        abort();
    }
    root_dir = tmpl;
    sim = std::make_unique<sim_platform>(root_dir + "/root", sim_clock::mode::auto_advance);
    plat_set_backend(sim.get());
    log_reset();
    log_level_enable(LOG_info | LOG_dbg | LOG_warn | LOG_err | LOG_fatal);
    atexit(remove_root);
}

std::string fuzz_host_path(const char *unit_path) { return sim->host_of(unit_path); }

void fuzz_write_unit_file(const char *unit_path, const uint8_t *data, size_t size)
{
    fs::path host = fuzz_host_path(unit_path);
    std::error_code ec;
    fs::create_directories(host.parent_path(), ec);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    out.close();
    // Checked after close, so a failed flush also aborts.
    if (!out) {
        fprintf(stderr, "fuzz: cannot write %s\n", host.c_str());
        abort();
    }
}
