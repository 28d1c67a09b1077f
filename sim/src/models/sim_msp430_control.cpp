// The simulated MSP430 in a simulator: its installation with the power-on
// values of "<root>/.sim/msp430.conf", and the control commands a person at
// the simulator uses to press buttons, turn the wheel and the rest. Every
// command goes through the chip's latches and interrupt line, so the
// program sees it exactly as it would see the hardware.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "sim/models/sim_gpio.h"
#include "sim/models/sim_msp430.h"
#include "sim/sim_control.h"
#include "sim/sim_platform.h"
#include "sim/sim_settings.h"

namespace
{

using args_t = std::vector<std::string>;

// Parses with base 0, so "0x10" gives 16 and a leading 0 means octal. Empty text, trailing
// characters or a value outside [min, max] fail. For example, "08" stops at the '8' and fails. On
// failure *out is left alone, so a caller's preset default such as count = 1 or raw = 0x0834 still
// stands.
bool parse_int(const std::string &text, long min, long max, long *out)
{
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// Maps a panel name to its recstatus bit. "unknown" gives 0 and any other name gives -1, so
// callers can tell a bad name from the valid zero value.
int panel_bits(const std::string &name)
{
    if (name == "sb")
        return 0x20;
    if (name == "hb")
        return 0x40;
    if (name == "oled")
        return 0x80;
    if (name == "unknown")
        return 0x00;
    return -1;
}

// Tests the bits in the order 0x20, 0x40, 0x80, so when several are set the first one wins. For
// example, 0x60 reads "sb". A nonzero value with none of these bits reads "unknown".
const char *panel_name(uint8_t recstatus)
{
    if (!recstatus)
        return "unknown";
    if (recstatus & 0x20)
        return "sb";
    if (recstatus & 0x40)
        return "hb";
    if (recstatus & 0x80)
        return "oled";
    return "unknown";
}

// Lets the driver take the previous input before the next one is latched,
// so that repeated steps are not merged into one bit.
void wait_taken(sim_msp430 &chip)
{
    // Polls at most 1000 times, 1 ms apart. After about a second it returns even if the input is
    // still pending, so a command never blocks for good.
    for (int i = 0; i < 1000 && chip.input_pending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Looks up the chip for each command. With no chip it returns the error text without calling fn;
// otherwise the command's reply is whatever fn returns.
std::string with_chip(sim_platform &sim, const std::function<std::string(sim_msp430 &)> &fn)
{
    auto chip = sim_msp430_get(sim);
    if (!chip)
        return "error: no MSP430 on the bus\n";
    return fn(*chip);
}

std::string usage(const char *text) { return std::string("error: usage: ") + text + "\n"; }

// what 0 only presses, 1 only releases, and 2 (click) presses, waits until the driver has taken
// the press, then releases. Without that wait, press and release could land together as one input.
// The only argument accepted is one button number from 1 to 8.
std::string button_command(sim_platform &sim, const args_t &args, int what)
{
    long n;
    if (args.size() != 1 || !parse_int(args[0], 1, 8, &n))
        return usage(what == 0 ? "press 1-8" : what == 1 ? "release 1-8" : "click 1-8");
    return with_chip(sim, [&](sim_msp430 &chip) {
        if (what != 1)
            chip.press(static_cast<int>(n));
        if (what == 2)
            wait_taken(chip);
        if (what != 0)
            chip.release(static_cast<int>(n));
        return std::string("ok\n");
    });
}

// The first argument picks one wheel bit (left 1, right 2, push 4, release 8), and an optional
// count from 1 to 100 defaults to 1. No arguments or an unknown word leave bits at 0, which gives
// the usage text.
std::string wheel_command(sim_platform &sim, const args_t &args)
{
    static const std::pair<const char *, int> kinds[] = {{"left", 1}, {"right", 2}, {"push", 4}, {"release", 8}};
    long count = 1;
    int bits = 0;
    if (!args.empty())
        for (auto &[name, b] : kinds)
            if (args[0] == name)
                bits = b;
    if (!bits || args.size() > 2 || (args.size() == 2 && !parse_int(args[1], 1, 100, &count)))
        return usage("wheel left|right|push|release [count 1-100]");
    return with_chip(sim, [&](sim_msp430 &chip) {
        // Waits before every latch, the first included, so an input still pending from an earlier
        // command is taken before this one. For example, "wheel right 3" latches bit 2 three
        // separate times.
        for (long i = 0; i < count; ++i) {
            wait_taken(chip);
            chip.wheel(bits);
        }
        return std::string("ok\n");
    });
}

// Builds a multi-line report from the chip's config and from raw register reads. Each line is
// formatted into one 96-byte buffer that is overwritten by the next snprintf, so the buffer must
// be copied into the stream before it is reused.
std::string describe(sim_msp430 &chip)
{
    std::ostringstream out;
    auto c = chip.config();
    char line[96];
    snprintf(line, sizeof(line), "firmware: 0x%04x, oled firmware: 0x%04x, hcn: 0x%02x\n", c.firmware, c.oled_firmware,
             c.hcn);
    // Register 0x70 is shown by name through panel_name, so several bits set there show only the
    // first match.
    out << line << "panel: " << panel_name(chip.reg(0x70)) << "\n";
    snprintf(line, sizeof(line), "enable: %02x %02x %02x %02x\n", chip.reg(0x08), chip.reg(0x09), chip.reg(0x0a),
             chip.reg(0x0b));
    out << line;
    // On or off comes from bit 0x08 of register 0x08, while the level comes from backlight(), so
    // the two can disagree.
    out << "backlight: " << ((chip.reg(0x08) & 0x08) ? "on" : "off") << ", level " << chip.backlight() << "\n";
    out << "oled panel: " << ((chip.reg(0x0a) & 0x20) ? "on" : "off") << "\n";
    out << "booting: " << ((chip.reg(0x80) & 0x80) ? "yes" : "no") << "\n";
    snprintf(line, sizeof(line), "leds: %02x, fan: %02x, led2: %02x\n", chip.reg(0x1c), chip.reg(0x23), chip.reg(0x17));
    out << line;
    // The connectors' routing (IO1-IO3), as the video-input routing set it.
    snprintf(line, sizeof(line), "io: %02x %02x %02x\n", chip.reg(0x50), chip.reg(0x51), chip.reg(0x52));
    out << line;
    // Only bit 0 of each register is shown.
    out << "lock: " << (chip.reg(0x1d) & 1) << ", tally: " << (chip.reg(0x17) & 1) << "\n";
    out << "fpga resets: " << chip.fpga_resets() << ", calibrations: " << chip.calibrations() << "\n";
    out << "input pending: " << (chip.input_pending() ? "yes" : "no") << "\n";
    return out.str();
}

// call_once registers the commands a single time per process, so calling sim_msp430_install again
// adds no duplicates. Each handler receives the platform at call time and looks the chip up then.
void add_commands()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sim_control_add_command("press", "press button N (1-8) on the MSP430",
                                [](sim_platform &sim, const args_t &a) { return button_command(sim, a, 0); });
        sim_control_add_command("release", "release button N (1-8)",
                                [](sim_platform &sim, const args_t &a) { return button_command(sim, a, 1); });
        sim_control_add_command("click", "press and release button N (1-8)",
                                [](sim_platform &sim, const args_t &a) { return button_command(sim, a, 2); });
        sim_control_add_command("wheel", "turn (left, right) or push/release the wheel [count]", wheel_command);
        sim_control_add_command("prox", "cover (in) or uncover (out) proximity sensor N (1-4)",
                                [](sim_platform &sim, const args_t &a) {
                                    long n;
                                    if (a.size() != 2 || !parse_int(a[0], 1, 4, &n) || (a[1] != "in" && a[1] != "out"))
                                        return usage("prox 1-4 in|out");
                                    return with_chip(sim, [&](sim_msp430 &c) {
                                        c.prox(static_cast<int>(n), a[1] == "in");
                                        return std::string("ok\n");
                                    });
                                });
        // Builds a handler that accepts exactly one number from 1 to max and calls the given
        // member function with it on the chip.
        auto numbered_command = [](const char *usage_text, long max, void (sim_msp430::*act)(int)) {
            return [usage_text, max, act](sim_platform &sim, const args_t &a) {
                long n;
                if (a.size() != 1 || !parse_int(a[0], 1, max, &n))
                    return usage(usage_text);
                return with_chip(sim, [&](sim_msp430 &c) {
                    (c.*act)(static_cast<int>(n));
                    return std::string("ok\n");
                });
            };
        };
        sim_control_add_command("touch", "touch area N (1-3)", numbered_command("touch 1-3", 3, &sim_msp430::touch));
        sim_control_add_command("swipe", "swipe N (1-4)", numbered_command("swipe 1-4", 4, &sim_msp430::swipe));
        // Only the exact strings "0" and "1" are accepted; "01" or "true" give the usage text.
        auto flag_command = [](const char *name, void (sim_msp430::*set)(bool)) {
            return [name, set](sim_platform &sim, const args_t &a) {
                if (a.size() != 1 || (a[0] != "0" && a[0] != "1"))
                    return usage((std::string(name) + " 0|1").c_str());
                return with_chip(sim, [&](sim_msp430 &c) {
                    (c.*set)(a[0] == "1");
                    return std::string("ok\n");
                });
            };
        };
        sim_control_add_command("tally", "tally input 0|1", flag_command("tally", &sim_msp430::set_tally));
        sim_control_add_command("lock", "lock switch 0|1", flag_command("lock", &sim_msp430::set_lock));
        // Any arguments are ignored.
        sim_control_add_command("factory-reset", "the factory-reset request", [](sim_platform &sim, const args_t &) {
            return with_chip(sim, [](sim_msp430 &c) {
                c.factory_reset();
                return std::string("ok\n");
            });
        });
        sim_control_add_command("trig2", "expansion trigger 2", [](sim_platform &sim, const args_t &) {
            return with_chip(sim, [](sim_msp430 &c) {
                c.expansion_trig2();
                return std::string("ok\n");
            });
        });
        sim_control_add_command(
            "tilt", "tilt angles PHI THETA (raw, signed 16 bits)", [](sim_platform &sim, const args_t &a) {
                long phi, theta;
                // Both ranges are exactly those of int16_t, so the casts below keep the values
                // unchanged.
                if (a.size() != 2 || !parse_int(a[0], -32768, 32767, &phi) || !parse_int(a[1], -32768, 32767, &theta))
                    return usage("tilt PHI THETA");
                return with_chip(sim, [&](sim_msp430 &c) {
                    c.set_tilt(static_cast<int16_t>(phi), static_cast<int16_t>(theta));
                    return std::string("ok\n");
                });
            });
        // "none" as the only argument marks the battery absent. Otherwise LEVEL is 0 to 127 and
        // RAW is optional. For example, "battery 50" sends present, level 50, raw 0x0834. With
        // "none", the level and raw defaults are still passed, but the first argument is false.
        sim_control_add_command("battery", "battery LEVEL (0-127) [RAW volts 0-4095] or 'none'",
                                [](sim_platform &sim, const args_t &a) {
                                    long level = 0, raw = 0x0834;
                                    bool none = a.size() == 1 && a[0] == "none";
                                    if (!none && (a.empty() || a.size() > 2 || !parse_int(a[0], 0, 127, &level) ||
                                                  (a.size() == 2 && !parse_int(a[1], 0, 4095, &raw))))
                                        return usage("battery LEVEL [RAW] | battery none");
                                    return with_chip(sim, [&](sim_msp430 &c) {
                                        c.set_battery(!none, static_cast<uint8_t>(level), static_cast<uint16_t>(raw));
                                        return std::string("ok\n");
                                    });
                                });
        sim_control_add_command("panel-type", "the display panel type the MSP430 reports: sb|hb|oled|unknown",
                                [](sim_platform &sim, const args_t &a) {
                                    // A wrong argument count and an unknown name both end up as
                                    // -1, so one test gives the usage text.
                                    int bits = a.size() == 1 ? panel_bits(a[0]) : -1;
                                    if (bits < 0)
                                        return usage("panel-type sb|hb|oled|unknown");
                                    return with_chip(sim, [&](sim_msp430 &c) {
                                        c.set_panel(static_cast<uint8_t>(bits));
                                        return std::string("ok\n");
                                    });
                                });
        sim_control_add_command("msp430", "the MSP430's state", [](sim_platform &sim, const args_t &) {
            return with_chip(sim, [](sim_msp430 &c) { return describe(c); });
        });
    });
}

// Starts from the default sim_msp430_config and applies each key/value pair of the settings file.
// "panel" and "battery none" are checked before the number test because their values are words.
// Numbers are parsed in -32768..65535, so one range serves the signed angles and the unsigned
// 16-bit fields, each then cast to its field's width. A bad value or unknown key prints a warning
// on stderr and keeps the default. The battery level is masked to 7 bits, so 200 (0xC8) becomes
// 72.
sim_msp430_config read_config(const std::string &file)
{
    sim_msp430_config c;
    sim_read_settings(file, [&](const std::string &key, const std::string &value) {
        long v = 0;
        bool number = parse_int(value, -32768, 65535, &v);
        if (key == "panel" && panel_bits(value) >= 0)
            c.recstatus = static_cast<uint8_t>(panel_bits(value));
        else if (key == "battery" && value == "none")
            c.battery_present = false;
        else if (!number)
            fprintf(stderr, "simulator: %s: bad value for %s: %s\n", file.c_str(), key.c_str(), value.c_str());
        else if (key == "firmware")
            c.firmware = static_cast<uint16_t>(v);
        else if (key == "hcn")
            c.hcn = static_cast<uint8_t>(v);
        else if (key == "oled_firmware")
            c.oled_firmware = static_cast<uint16_t>(v);
        else if (key == "battery")
            c.battery_level = static_cast<uint8_t>(v & 0x7f);
        else if (key == "battery_raw")
            c.battery_raw = static_cast<uint16_t>(v);
        else if (key == "temperature")
            c.temperature = static_cast<uint16_t>(v);
        else if (key == "phi")
            c.phi = static_cast<int16_t>(v);
        else if (key == "theta")
            c.theta = static_cast<int16_t>(v);
        else if (key == "locked")
            c.locked = v != 0;
        else if (key == "tally")
            c.tally = v != 0;
        else if (key == "present")
            c.present = v != 0;
        else
            fprintf(stderr, "simulator: %s: unknown key %s\n", file.c_str(), key.c_str());
    });
    return c;
}

} // namespace

// Needs I2C adapter 1; without it nothing is installed, the control commands included. A false
// "present" still attaches the chip but marks its address absent on the bus.
void sim_msp430_install(sim_platform &sim)
{
    auto bus = sim_i2c_get_adapter(sim, 1);
    if (!bus)
        return;
    // The interrupt line is installed first because the chip is built holding it.
    auto irq = std::make_shared<sim_gpio_line>(sim, sim_msp430::kIrqGpio);
    irq->install();
    const sim_msp430_config config = read_config(sim.root() + "/.sim/msp430.conf");
    bus->attach(sim_msp430::kAddress, std::make_shared<sim_msp430>(sim, irq, config));
    if (!config.present)
        bus->set_absent(sim_msp430::kAddress, true);
    add_commands();
}
