// The three video front-end chips on I2C bus 1: TVP7002 (0x5c), TVP7353
// (0x2e) and TVP5150 (0x5d). Each keeps its register file and records every
// register write in order; the TVP5150's patch port (0x7e) collects the
// patch bytes. A chip is made absent through the adapter
// (sim_i2c_adapter::set_absent).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/models/sim_i2c.h"

class sim_platform;

class sim_tvp final : public sim_i2c_reg_device
{
public:
    explicit sim_tvp(std::string name) : name_(std::move(name)) {}

    const std::string &name() const { return name_; }
    // Every (register, value) written, in order.
    std::vector<std::pair<uint8_t, uint8_t>> writes() const;
    // The bytes written to the patch data port.
    std::vector<uint8_t> patch() const;
    uint8_t reg(uint8_t r) const;
    void clear();

    int on_write(const uint8_t *data, size_t len) override;
    int on_read(uint8_t *buf, size_t len) override;

protected:
    uint8_t read_reg(uint8_t reg) override { return regs_[reg]; }
    void write_reg(uint8_t reg, uint8_t value) override;
    bool auto_increment(uint8_t reg) const override { return reg != kPatchPort; }

private:
    static constexpr uint8_t kPatchPort = 0x7e;
    std::string name_;
    mutable std::mutex lock_;
    std::array<uint8_t, 256> regs_{};
    std::vector<std::pair<uint8_t, uint8_t>> writes_;
    std::vector<uint8_t> patch_;
};

void sim_tvp_install(sim_platform &sim);
// The chip at `addr`, or nullptr.
std::shared_ptr<sim_tvp> sim_tvp_get(sim_platform &sim, uint16_t addr);
