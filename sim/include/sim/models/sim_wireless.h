// A wireless video link module for the simulated expansion port. It answers
// the identity query 0x55 with its identifier (0x7701, low byte first) and
// the direction query 0x56 with 1 (receiver) or 2 (transmitter); a mute
// module answers nothing. Control commands: "wireless plug rx|tx",
// "wireless unplug", "wireless mute on|off" and "wireless" for its state.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/models/sim_msp430.h"

class sim_platform;

class sim_wireless_link final : public sim_expansion_module
{
public:
    static constexpr int kReceiver = 1;
    static constexpr int kTransmitter = 2;

    explicit sim_wireless_link(int direction, uint16_t id = 0x7701) : id_(id), direction_(direction) {}

    void set_direction(int direction);
    void set_mute(bool mute);
    int direction() const;
    bool mute() const;
    // Every byte the monitor sent, in order.
    std::vector<uint8_t> received() const;

    std::vector<uint8_t> on_byte(uint8_t byte) override;

private:
    mutable std::mutex lock_;
    uint16_t id_;
    int direction_;
    bool mute_ = false;
    std::vector<uint8_t> received_;
};

// Plugs a module into the MSP430's port (nullptr unplugs).
void sim_wireless_plug(sim_platform &sim, std::shared_ptr<sim_wireless_link> module);
// The module plugged in now, or nullptr.
std::shared_ptr<sim_wireless_link> sim_wireless_get(sim_platform &sim);

// Adds the control commands.
void sim_wireless_install(sim_platform &sim);
