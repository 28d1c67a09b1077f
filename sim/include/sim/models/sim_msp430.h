// The simulated MSP430 at 0x12 on I2C bus 1: its register file, its input
// latches and interrupt line (GPIO 0), the action bits, the expansion-port
// byte pipe and the boot loader's upload protocol.
//
// Inputs are latched until read: reading HMIREG0 clears the wheel bits,
// reading HMIREG1-5 and BUTTON_RELEASE clears them. HMIREG0 bits 4-7 tell
// that HMIREG1-4 (bit 7 also HMIREG5) hold input, HMIREG4 bit 7 that
// BUTTON_RELEASE does. The interrupt line is high while anything is pending.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/models/sim_i2c.h"

class sim_platform;
class sim_gpio_line;

// Power-on values.
struct sim_msp430_config {
    uint16_t firmware = 0x0112;
    uint8_t hcn = 0x03;
    uint16_t oled_firmware = 0x0104;
    uint8_t recstatus = 0x20; // panel: bit 5 SB, bit 6 HB, bit 7 OLED
    bool battery_present = true;
    uint8_t battery_level = 80;    // BATMETER bits 0-6
    uint16_t battery_raw = 0x0834; // BATVOLT1:BATVOLT2, 4095 = 28.0 V
    uint16_t temperature = 38;
    int16_t phi = 0;
    int16_t theta = 0;
    bool locked = false;
    bool tally = false;
    bool present = true; // false: nothing answers at the chip's address
};

// A module on the expansion port: it gets each byte the monitor sends and
// answers with the bytes it sends back.
class sim_expansion_module
{
public:
    virtual ~sim_expansion_module() = default;
    virtual std::vector<uint8_t> on_byte(uint8_t byte) = 0;
};

class sim_msp430 final : public sim_i2c_reg_device
{
public:
    static constexpr uint16_t kAddress = 0x12;
    static constexpr int kIrqGpio = 0;

    sim_msp430(sim_platform &sim, std::shared_ptr<sim_gpio_line> irq, const sim_msp430_config &config = {});

    // Power-on reset with these values.
    void configure(const sim_msp430_config &config);
    sim_msp430_config config() const;

    // Register file as the chip holds it (no read side effects).
    uint8_t reg(uint8_t addr) const;
    // Sets a register directly, as the chip's firmware would.
    void set_reg(uint8_t addr, uint8_t value);

    // Input. Buttons and sensors are numbered from 1.
    void press(int button);
    void release(int button);
    void wheel(int bits); // HMIREG0 bits: 1 left, 2 right, 4 push, 8 release
    void prox(int sensor, bool covered);
    void touch(int n);
    void swipe(int n);
    void set_tally(bool on);
    void set_lock(bool locked);
    void factory_reset();
    void expansion_trig2();
    void set_tilt(int16_t phi, int16_t theta);
    void set_battery(bool present, uint8_t level, uint16_t raw);
    void set_panel(uint8_t recstatus);
    // Whether input is waiting to be read.
    bool input_pending() const;
    // While held, input is latched but the interrupt line stays low, so that
    // several inputs reach the driver in one read cycle.
    void hold_irq(bool hold);
    // Fault: the interrupt line stays high whether input is pending or not.
    void set_irq_stuck(bool stuck);

    // What the monitor made the chip do.
    int fpga_resets() const;
    int device_resets() const;
    int calibrations() const;
    uint16_t backlight() const; // BACKL2:BACKL1
    // Called (outside the bus lock) when ENABLE2 bit 4 resets the FPGA.
    void set_fpga_reset_handler(std::function<void()> handler);

    // Expansion port.
    void attach_module(std::shared_ptr<sim_expansion_module> module);
    void detach_module();

    // Boot loader. Switches: the chip already sits in its loader (it does
    // not confirm a new request); the erase never becomes ready; the image
    // is judged bad at the end.
    struct upload_switches {
        bool already_in_bsl = false;
        bool erase_never_ready = false;
        bool error_verdict = false;
    };
    void set_upload_switches(const upload_switches &switches);
    // The last image received for a target ("main" or "oled") and type
    // ("iv" or "main"); also saved as "<root>/.sim/msp430/<target>-<type>.bin".
    std::vector<uint8_t> uploaded_image(const std::string &target, const std::string &type) const;
    int uploads_completed() const;

    // sim_i2c_slave
    void end_transfer() override;

protected:
    uint8_t read_reg(uint8_t reg) override;
    void write_reg(uint8_t reg, uint8_t value) override;

private:
    enum class upload_state { normal, bsl, erased, receiving };

    void power_on();
    uint8_t summary_hmi0() const;
    bool pending() const;
    void update_line();
    void latch(uint8_t reg, uint8_t bits);
    void write_upload1(uint8_t value);
    void finish_upload();

    sim_platform &sim_;
    std::shared_ptr<sim_gpio_line> irq_;
    mutable std::mutex lock_;
    sim_msp430_config config_;
    uint8_t regs_[256] = {};
    uint8_t wheel_ = 0;      // HMIREG0 bits 0-3
    uint8_t inputs_[6] = {}; // HMIREG1-5 latches (index 1-5)
    uint8_t releases_ = 0;
    std::vector<uint8_t> rx_;
    std::shared_ptr<sim_expansion_module> module_;
    int fpga_resets_ = 0;
    int pending_fpga_resets_ = 0;
    int device_resets_ = 0;
    int calibrations_ = 0;
    bool irq_held_ = false;
    bool irq_stuck_ = false;
    std::function<void()> fpga_reset_handler_;
    upload_switches switches_;
    upload_state upload_ = upload_state::normal;
    uint8_t upload_type_ = 0;
    bool upload_oled_ = false;
    std::vector<uint8_t> image_;
    std::map<std::string, std::vector<uint8_t>> images_;
    int uploads_ = 0;
};

// The chip on adapter 1, or nullptr.
std::shared_ptr<sim_msp430> sim_msp430_get(sim_platform &sim);

// Attaches the chip to "/dev/i2c-1" with its interrupt line GPIO 0, with
// power-on values from "<root>/.sim/msp430.conf" when that file exists
// (lines "key value": firmware, hcn, oled_firmware, panel sb|hb|oled|unknown,
// battery LEVEL|none, battery_raw, temperature, phi, theta, locked, tally),
// and adds its control commands.
void sim_msp430_install(sim_platform &sim);
