// The FPGA driver open on the simulated FPGA, with the bus log cleared.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "brenmar/devices/fpga.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_i2c.h"
#include "sim_fixture.h"

class fpga_sim_test : public sim_test
{
protected:
    explicit fpga_sim_test(sim_clock::mode clock_mode = sim_clock::mode::auto_advance) : sim_test(clock_mode) {}
    void SetUp() override
    {
        bus_ = sim_i2c_get_adapter(sim());
        fpga_ = sim_fpga_get(sim());
        ASSERT_TRUE(bus_ && fpga_);
        ASSERT_EQ(fpga_init(), 0);
        bus_->clear_log();
    }
    void TearDown() override { fpga_uninit(); }

    // The bus traffic to the FPGA, as "W 50: ..." lines.
    std::vector<std::string> traffic() const { return bus_->log_text(0x50); }

    std::shared_ptr<sim_i2c_adapter> bus_;
    std::shared_ptr<sim_fpga> fpga_;
};
