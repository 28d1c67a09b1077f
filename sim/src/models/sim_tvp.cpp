/*
 * Models register-based I2C devices that record every register write: writes_ keeps each
 * (register, value) pair in order, and writes to kPatchPort are collected in patch_ instead of
 * landing in regs_. Bus traffic and the test accessors both take lock_, so they can run on
 * different threads. Install attaches three models at their addresses when an adapter exists, and
 * get looks one up by address.
 */
#include "sim/models/sim_tvp.h"

#include "sim/sim_platform.h"

std::vector<std::pair<uint8_t, uint8_t>> sim_tvp::writes() const
{
    std::lock_guard<std::mutex> g(lock_);
    return writes_;
}

std::vector<uint8_t> sim_tvp::patch() const
{
    std::lock_guard<std::mutex> g(lock_);
    return patch_;
}

uint8_t sim_tvp::reg(uint8_t r) const
{
    std::lock_guard<std::mutex> g(lock_);
    return regs_[r];
}

void sim_tvp::clear()
{
    std::lock_guard<std::mutex> g(lock_);
    writes_.clear();
    patch_.clear();
}

int sim_tvp::on_write(const uint8_t *data, size_t len)
{
    std::lock_guard<std::mutex> g(lock_);
    return sim_i2c_reg_device::on_write(data, len);
}

int sim_tvp::on_read(uint8_t *buf, size_t len)
{
    std::lock_guard<std::mutex> g(lock_);
    return sim_i2c_reg_device::on_read(buf, len);
}

// Takes no lock itself. A kPatchPort write leaves that register's stored value unchanged.
void sim_tvp::write_reg(uint8_t reg, uint8_t value)
{
    writes_.emplace_back(reg, value);
    if (reg == kPatchPort)
        patch_.push_back(value);
    else
        regs_[reg] = value;
}

void sim_tvp_install(sim_platform &sim)
{
    auto bus = sim_i2c_get_adapter(sim);
    if (!bus)
        return;
    bus->attach(0x5c, std::make_shared<sim_tvp>("TVP7002"));
    bus->attach(0x2e, std::make_shared<sim_tvp>("TVP7353"));
    bus->attach(0x5d, std::make_shared<sim_tvp>("TVP5150"));
}

std::shared_ptr<sim_tvp> sim_tvp_get(sim_platform &sim, uint16_t addr)
{
    auto bus = sim_i2c_get_adapter(sim);
    // No adapter, or no sim_tvp at addr, gives nullptr.
    return bus ? bus->slave_as<sim_tvp>(addr) : nullptr;
}
