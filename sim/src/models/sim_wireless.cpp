/*
 * Simulates a wireless link module on the MSP430's expansion port. A global map records the module
 * plugged into each simulator. The "wireless" console command plugs, unplugs or mutes it through
 * that map. on_byte logs every byte the module receives and answers two query bytes unless it is
 * muted.
 */
#include "sim/models/sim_wireless.h"

#include <map>

#include "sim/sim_control.h"
#include "sim/sim_platform.h"

namespace
{

// on_byte answers kIdentify with id_'s low byte then its high byte, and kDirection with direction_
// as one byte.
constexpr uint8_t kIdentify = 0x55;
constexpr uint8_t kDirection = 0x56;

// The module each simulator has plugged in (the MSP430 keeps it only as an
// expansion module).
std::mutex plugged_lock;
// Keyed by simulator address and guarded by plugged_lock; sim_wireless_install clears a reused
// address's entry.
std::map<const sim_platform *, std::shared_ptr<sim_wireless_link>> plugged;

using args_t = std::vector<std::string>;

std::string describe(sim_platform &sim)
{
    auto module = sim_wireless_get(sim);
    if (!module)
        return "wireless: unplugged\n";
    return std::string("wireless: ") + (module->direction() == sim_wireless_link::kReceiver ? "rx" : "tx") +
           (module->mute() ? " mute" : "") + "\n";
}

std::string command(sim_platform &sim, const args_t &args)
{
    const std::string usage = "usage: wireless plug rx|tx | wireless unplug | wireless mute on|off\n";
    if (args.empty())
        return describe(sim);
    if (args[0] == "plug" && args.size() == 2 && (args[1] == "rx" || args[1] == "tx")) {
        const int dir = args[1] == "rx" ? sim_wireless_link::kReceiver : sim_wireless_link::kTransmitter;
        // Plugging onto a plugged port only turns the present module, keeping its mute flag and
        // received bytes.
        if (auto module = sim_wireless_get(sim))
            module->set_direction(dir);
        else
            sim_wireless_plug(sim, std::make_shared<sim_wireless_link>(dir));
        return describe(sim);
    }
    if (args[0] == "unplug" && args.size() == 1) {
        // On an empty port the erase finds nothing.
        sim_wireless_plug(sim, nullptr);
        return describe(sim);
    }
    if (args[0] == "mute" && args.size() == 2 && (args[1] == "on" || args[1] == "off")) {
        auto module = sim_wireless_get(sim);
        if (!module)
            return "wireless: unplugged\n";
        module->set_mute(args[1] == "on");
        return describe(sim);
    }
    return usage;
}

} // namespace

void sim_wireless_link::set_direction(int direction)
{
    std::lock_guard<std::mutex> g(lock_);
    direction_ = direction;
}

void sim_wireless_link::set_mute(bool mute)
{
    std::lock_guard<std::mutex> g(lock_);
    mute_ = mute;
}

int sim_wireless_link::direction() const
{
    std::lock_guard<std::mutex> g(lock_);
    return direction_;
}

bool sim_wireless_link::mute() const
{
    std::lock_guard<std::mutex> g(lock_);
    return mute_;
}

std::vector<uint8_t> sim_wireless_link::received() const
{
    std::lock_guard<std::mutex> g(lock_);
    return received_;
}

// The byte is logged before the mute check, so a muted module still records it. For example, id_
// 0x1234 answers kIdentify with 0x34, 0x12.
std::vector<uint8_t> sim_wireless_link::on_byte(uint8_t byte)
{
    std::lock_guard<std::mutex> g(lock_);
    received_.push_back(byte);
    if (mute_)
        return {};
    if (byte == kIdentify)
        return {static_cast<uint8_t>(id_ & 0xff), static_cast<uint8_t>(id_ >> 8)};
    if (byte == kDirection)
        return {static_cast<uint8_t>(direction_)};
    return {};
}

void sim_wireless_plug(sim_platform &sim, std::shared_ptr<sim_wireless_link> module)
{
    auto msp430 = sim_msp430_get(sim);
    // Without an MSP430 the map is left as it was, so sim_wireless_get keeps returning the
    // previous module.
    if (!msp430)
        return;
    {
        std::lock_guard<std::mutex> g(plugged_lock);
        if (module)
            plugged[&sim] = module;
        else
            plugged.erase(&sim);
    }
    // Runs after plugged_lock is released, so the MSP430 call never holds it.
    if (module)
        msp430->attach_module(module);
    else
        msp430->detach_module();
}

std::shared_ptr<sim_wireless_link> sim_wireless_get(sim_platform &sim)
{
    std::lock_guard<std::mutex> g(plugged_lock);
    auto it = plugged.find(&sim);
    return it == plugged.end() ? nullptr : it->second;
}

void sim_wireless_install(sim_platform &sim)
{
    // A fresh simulator starts with the port empty, also when an earlier
    // one lived at the same address.
    {
        std::lock_guard<std::mutex> g(plugged_lock);
        plugged.erase(&sim);
    }
    // The command is registered once per process; each call gets its simulator as an argument.
    static std::once_flag once;
    std::call_once(once, [] {
        sim_control_add_command("wireless", "the wireless link module: plug rx|tx, unplug, mute on|off", command);
    });
}
