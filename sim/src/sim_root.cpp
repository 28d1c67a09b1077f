// The unit's file system under the simulator root.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "resources/sounds.h"
#include "sim/models/sim_fpga.h"
#include "sim/sim_platform.h"

namespace fs = std::filesystem;

namespace
{

const char *const kDirectories[] = {
    "/kt9/app",
    "/kt9/graphics",
    "/kt9/sounds",
    "/kt9/resources",
    "/kt9/modules/cmem",
    "/kt9/modules/edma",
    "/kt9/modules/irq",
    "/media/flash",
    "/media/sdcard",
    "/etc",
    "/tmp",
    "/var/tmp/usb",
    "/var/log",
    "/proc",
    "/sys/class/gpio",
    "/sys/block",
    "/sys/module/davinci_display/parameters",
    "/dev",
    "/sbin",
    "/.sim",
};

// The kernel modules the application inserts, as files the boot
// environment installs beside it.
const char *const kModules[][2] = {
    {"/kt9/modules/cmem/cmemk.ko", "cmemk"},
    {"/kt9/modules/edma/edmak.ko", "edmak"},
    {"/kt9/modules/irq/irqk.ko", "irqk"},
};

struct generated_files {
    fs::path graphics, flash, resources, version;
};

// Where the build left the files of the unit's file system, found from the
// program rather than from a path fixed at build time, so that a staged
// file system or a moved build tree runs as well. Installed, the program
// lies in "/kt9/app" of that file system; in the build tree every program
// lies one folder below the build directory.
generated_files find_generated(const fs::path &program)
{
    if (program.empty())
        return {};
    const fs::path dir = program.parent_path();
    std::error_code ec;
    if (dir.filename() == "app" && dir.parent_path().filename() == "kt9" &&
        fs::is_directory(dir.parent_path() / "graphics", ec)) {
        const fs::path unit = dir.parent_path().parent_path();
        return {unit / "kt9/graphics", unit / "media/flash", unit / "kt9/resources", unit / "etc/kt9-version"};
    }
#ifdef KT9_GENERATED_GRAPHICS_DIR
    const fs::path build = dir.parent_path();
    return {build / KT9_GENERATED_GRAPHICS_DIR, build / KT9_GENERATED_FLASH_DIR, build / KT9_GENERATED_RESOURCES_DIR,
            build / KT9_GENERATED_VERSION_FILE};
#else
    return {};
#endif
}

} // namespace

bool sim_root_prepare(const std::string &root)
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return sim_root_prepare_for(root, ec ? fs::path() : program);
}

bool sim_root_prepare_for(const std::string &root, const std::filesystem::path &program)
{
    std::error_code ec;
    for (const char *dir : kDirectories) {
        fs::create_directories(root + dir, ec);
        if (ec)
            return false;
    }
    const generated_files files = find_generated(program);
    // The pictures the build generates, as the installed file system has them.
    // Folders are copied too; a file the root already has is kept.
    if (fs::is_directory(files.graphics, ec))
        fs::copy(files.graphics, root + "/kt9/graphics", fs::copy_options::recursive | fs::copy_options::skip_existing,
                 ec);
    // The files the flash file system is installed with (the factory looks).
    if (fs::is_directory(files.flash, ec))
        fs::copy(files.flash, root + "/media/flash", fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    // The updater's pictures and font.
    if (fs::is_directory(files.resources, ec))
        fs::copy(files.resources, root + "/kt9/resources",
                 fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    // The system's version text, as the firmware installs it: this build's.
    if (!fs::exists(root + "/etc/kt9-version", ec) && fs::is_regular_file(files.version, ec))
        fs::copy_file(files.version, root + "/etc/kt9-version", ec);
    // The expected CRC-32 of the FPGA image the flash ships with, which the
    // FPGA fixer checks both images against.
    const std::string checksum = root + "/etc/fpga-checksum";
    if (!fs::exists(checksum, ec)) {
        char text[16];
        snprintf(text, sizeof(text), "%08x\n", sim_fpga_shipped_image_crc());
        std::ofstream(checksum) << text;
    }
    for (auto &[path, name] : kModules) {
        std::string file = root + path;
        if (!fs::exists(file, ec))
            std::ofstream(file) << "KT9SIMKO " << name << "\nsimulated kernel module\n";
    }
    // The display driver's frame-sync parameter, which the settings toggle.
    const std::string frame_sync = root + "/sys/module/davinci_display/parameters/frame_sync_enable";
    if (!fs::exists(frame_sync, ec))
        std::ofstream(frame_sync) << "0\n";
    // Our own sounds, as the unit's file system carries them.
    const std::pair<const char *, std::string (*)()> sounds[] = {
        {"/kt9/sounds/boot-sound", resources_boot_sound},
        {"/kt9/sounds/test-sound", resources_test_sound},
    };
    for (auto &[path, make] : sounds) {
        std::string file = root + path;
        if (!fs::exists(file, ec))
            std::ofstream(file, std::ios::binary) << make();
    }
    return true;
}
