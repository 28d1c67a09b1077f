/*
 * Models an HMI microcontroller behind I2C as a bank of registers. Inputs are latched by press,
 * wheel, touch and similar calls, and each is cleared when its register is read. The IRQ line is
 * driven high while any latched input is pending, unless it is held. update_line recomputes the
 * line after each latch and each I2C transfer, and that is also when queued FPGA reset requests
 * reach their handler. Writes have side effects: reset and calibration bits, a byte pipe to an
 * attached expansion module, and an upload state machine that runs from normal through bsl, erased
 * and receiving back to normal, storing each image in memory and as a file under the platform
 * root. All state sits under lock_, while the line and handlers are driven outside it.
 */
#include "sim/models/sim_msp430.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/models/sim_gpio.h"
#include "sim/sim_control.h"
#include "sim/sim_platform.h"

namespace
{

// Registers of the chip.
enum : uint8_t {
    HMIREG0 = 0x00,
    HMIREG4 = 0x04,
    HMIREG5 = 0x05,
    STATUS = 0x06,
    ENABLE2 = 0x0a,
    ENABLE3 = 0x0b,
    HORIZ1 = 0x0d,
    FIRM1 = 0x10,
    FIRM2 = 0x11,
    BACKL1 = 0x12,
    BACKL2 = 0x13,
    TEMP1 = 0x14,
    TEMP2 = 0x15,
    LED2 = 0x17,
    PMODE1 = 0x18,
    OLEDFW1 = 0x19,
    OLEDFW2 = 0x1a,
    BUTTON_RELEASE = 0x1b,
    STATUS2 = 0x1d,
    GPIORCV = 0x1f,
    GPIOSND = 0x20,
    BATMETER = 0x24,
    BATVOLT1 = 0x25,
    BATVOLT2 = 0x26,
    HCN = 0x34,
    PHIDATA0 = 0x40,
    PHIDATA1 = 0x41,
    THETADATA0 = 0x44,
    THETADATA1 = 0x45,
    IO4 = 0x53,
    UPLOAD1 = 0x60,
    DATA1 = 0x61,
    UPLOADSTATUS = 0x62,
    RECSTATUS = 0x70,
    ADASTATUS = 0x80,
};

// This STATUS bit is set while the boot loader owns the chip and is cleared when an upload
// finishes.
constexpr uint8_t kFwUpdating = 0x02;  // STATUS
constexpr uint8_t kEraseReady = 0x18;  // UPLOADSTATUS bits 3-4 = 3
constexpr uint8_t kUploadReady = 0x02; // UPLOAD1
// These are the image types written to UPLOAD1 after the erase: 5 picks "iv" and 9 picks "main" in
// the stored key.
constexpr uint8_t kTypeIv = 5, kTypeMain = 9;

// write_reg drops writes to these registers. The range 0x00-0x07 covers the input and status
// registers.
bool read_only(uint8_t reg)
{
    switch (reg) {
    case 0x00 ... 0x07:
    case FIRM1:
    case FIRM2:
    case TEMP1:
    case TEMP2:
    case PMODE1:
    case OLEDFW1:
    case OLEDFW2:
    case BUTTON_RELEASE:
    case STATUS2:
    case GPIORCV:
    case BATMETER:
    case BATVOLT1:
    case BATVOLT2:
    case HCN:
    case PHIDATA0:
    case PHIDATA1:
    case THETADATA0:
    case THETADATA1:
    case RECSTATUS: return true;
    default: return false;
    }
}

} // namespace

sim_msp430::sim_msp430(sim_platform &sim, std::shared_ptr<sim_gpio_line> irq, const sim_msp430_config &config)
    : sim_(sim), irq_(std::move(irq)), config_(config)
{
    // Runs without the lock, while the object is still being built.
    power_on();
}

void sim_msp430::power_on()
{
    // Zeroes every register and latched input, then loads the identity and sensor values from
    // config_. The counters, the attached module and the stored images survive. Callers hold
    // lock_, except the constructor.
    std::fill(std::begin(regs_), std::end(regs_), 0);
    wheel_ = releases_ = 0;
    std::fill(std::begin(inputs_), std::end(inputs_), 0);
    rx_.clear();
    const auto &c = config_;
    regs_[FIRM1] = static_cast<uint8_t>(c.firmware & 0xff);
    regs_[FIRM2] = static_cast<uint8_t>(c.firmware >> 8);
    regs_[HCN] = c.hcn;
    regs_[OLEDFW1] = static_cast<uint8_t>(c.oled_firmware & 0xff);
    regs_[OLEDFW2] = static_cast<uint8_t>(c.oled_firmware >> 8);
    regs_[RECSTATUS] = c.recstatus;
    // BATMETER bit 7 flags a battery and bits 0-6 hold the level. BATVOLT1 holds the high byte of
    // raw, unlike the other pairs, which put the low byte first. For example, level 50 and raw
    // 0x0e10 give 0xb2, 0x0e and 0x10.
    regs_[BATMETER] = c.battery_present ? static_cast<uint8_t>(0x80 | (c.battery_level & 0x7f)) : 0;
    regs_[BATVOLT1] = c.battery_present ? static_cast<uint8_t>(c.battery_raw >> 8) : 0;
    regs_[BATVOLT2] = c.battery_present ? static_cast<uint8_t>(c.battery_raw & 0xff) : 0;
    regs_[TEMP1] = static_cast<uint8_t>(c.temperature & 0xff);
    regs_[TEMP2] = static_cast<uint8_t>(c.temperature >> 8);
    // Signed angles are stored as two's complement, low byte first, so a phi of -2 gives 0xfe then
    // 0xff.
    regs_[PHIDATA0] = static_cast<uint8_t>(static_cast<uint16_t>(c.phi) & 0xff);
    regs_[PHIDATA1] = static_cast<uint8_t>(static_cast<uint16_t>(c.phi) >> 8);
    regs_[THETADATA0] = static_cast<uint8_t>(static_cast<uint16_t>(c.theta) & 0xff);
    regs_[THETADATA1] = static_cast<uint8_t>(static_cast<uint16_t>(c.theta) >> 8);
    regs_[STATUS2] = c.locked ? 1 : 0;
    regs_[LED2] = c.tally ? 1 : 0;
    regs_[ADASTATUS] = 0x80; // booting until the application says otherwise
    upload_ = upload_state::normal;
    // A chip switched to start in the boot loader comes up in bsl, with erase ready unless
    // erase_never_ready is set. The STATUS updating bit stays clear in this case.
    if (switches_.already_in_bsl) {
        upload_ = upload_state::bsl;
        regs_[UPLOADSTATUS] = switches_.erase_never_ready ? 0 : kEraseReady;
    }
}

void sim_msp430::configure(const sim_msp430_config &config)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        config_ = config;
        power_on();
    }
    // Called after the lock is released, because update_line takes the same lock.
    update_line();
}

sim_msp430_config sim_msp430::config() const
{
    std::lock_guard<std::mutex> g(lock_);
    return config_;
}

uint8_t sim_msp430::reg(uint8_t addr) const
{
    std::lock_guard<std::mutex> g(lock_);
    return regs_[addr];
}

void sim_msp430::set_reg(uint8_t addr, uint8_t value)
{
    std::lock_guard<std::mutex> g(lock_);
    regs_[addr] = value;
}

uint8_t sim_msp430::summary_hmi0() const
{
    // Bits 0-3 hold the wheel, bits 4-6 flag latched inputs in registers 1-3, and bit 7 flags
    // inputs in register 4 or 5 or pending releases. For example, wheel 0x01 plus a button in
    // register 1 gives 0x11. The caller holds lock_.
    uint8_t v = wheel_;
    if (inputs_[1])
        v |= 0x10;
    if (inputs_[2])
        v |= 0x20;
    if (inputs_[3])
        v |= 0x40;
    if (inputs_[4] || inputs_[5] || releases_)
        v |= 0x80;
    return v;
}

bool sim_msp430::pending() const { return summary_hmi0() != 0; }

bool sim_msp430::input_pending() const
{
    std::lock_guard<std::mutex> g(lock_);
    return pending();
}

void sim_msp430::hold_irq(bool hold)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        irq_held_ = hold;
    }
    update_line();
}

void sim_msp430::set_irq_stuck(bool stuck)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        irq_stuck_ = stuck;
    }
    update_line();
}

void sim_msp430::update_line()
{
    bool high;
    std::function<void()> handler;
    int resets;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Stuck forces the line high, and held keeps it low while input is pending.
        high = irq_stuck_ || (pending() && !irq_held_);
        // FPGA reset requests are taken and cleared under the lock. The handler then runs once per
        // request outside the lock, so it can call back into this object without blocking.
        resets = pending_fpga_resets_;
        pending_fpga_resets_ = 0;
        handler = fpga_reset_handler_;
    }
    irq_->set_level(high);
    for (int i = 0; i < resets && handler; ++i)
        handler();
}

// Runs after each I2C transfer that reached this chip, so inputs cleared by reads lower the line,
// and reset bits written during the transfer act at its end.
void sim_msp430::end_transfer() { update_line(); }

void sim_msp430::latch(uint8_t reg, uint8_t bits)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        // Only the low 4 bits of a wheel value are kept. Latched bits build up by OR until their
        // register is read.
        if (reg == HMIREG0)
            wheel_ |= bits & 0x0f;
        else if (reg == BUTTON_RELEASE)
            releases_ |= bits;
        else
            inputs_[reg] |= bits;
    }
    update_line();
}

// Button n sets bit n-1 in register 0x01, so button 3 gives 0x04. A release sets the same bit in
// BUTTON_RELEASE.
void sim_msp430::press(int button) { latch(0x01, static_cast<uint8_t>(1u << ((button - 1) & 7))); }
void sim_msp430::release(int button) { latch(BUTTON_RELEASE, static_cast<uint8_t>(1u << ((button - 1) & 7))); }
void sim_msp430::wheel(int bits) { latch(HMIREG0, static_cast<uint8_t>(bits)); }
void sim_msp430::prox(int sensor, bool covered)
{
    // Sensors 1-4 use bits 0-3 when covered and bits 4-7 when uncovered, so sensor 2 uncovered
    // gives 0x20.
    latch(0x02, static_cast<uint8_t>(1u << (((sensor - 1) & 3) + (covered ? 0 : 4))));
}
// Touches 1-3 go to bits 4-6 of register 0x03, and swipes 1-4 go to bits 0-3.
void sim_msp430::touch(int n) { latch(0x03, static_cast<uint8_t>(1u << (((n - 1) % 3) + 4))); }
void sim_msp430::swipe(int n) { latch(0x03, static_cast<uint8_t>(1u << ((n - 1) & 3))); }
void sim_msp430::factory_reset() { latch(HMIREG4, 0x01); }
void sim_msp430::expansion_trig2() { latch(HMIREG4, 0x20); }

void sim_msp430::set_tally(bool on)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        // The new tally value goes into LED2 bit 0 first. Then HMIREG4 bit 1 is latched to
        // announce the change and raise the line.
        regs_[LED2] = static_cast<uint8_t>((regs_[LED2] & ~1u) | (on ? 1 : 0));
    }
    latch(HMIREG4, 0x02);
}

void sim_msp430::set_lock(bool locked)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        // The lock state goes into STATUS2 bit 0 first. Then HMIREG4 bit 2 is latched to announce
        // it.
        regs_[STATUS2] = static_cast<uint8_t>((regs_[STATUS2] & ~1u) | (locked ? 1 : 0));
    }
    latch(HMIREG4, 0x04);
}

void sim_msp430::set_tilt(int16_t phi, int16_t theta)
{
    // Tilt and battery updates change registers only: no input is latched and the line is left as
    // it is.
    std::lock_guard<std::mutex> g(lock_);
    regs_[PHIDATA0] = static_cast<uint8_t>(static_cast<uint16_t>(phi) & 0xff);
    regs_[PHIDATA1] = static_cast<uint8_t>(static_cast<uint16_t>(phi) >> 8);
    regs_[THETADATA0] = static_cast<uint8_t>(static_cast<uint16_t>(theta) & 0xff);
    regs_[THETADATA1] = static_cast<uint8_t>(static_cast<uint16_t>(theta) >> 8);
}

void sim_msp430::set_battery(bool present, uint8_t level, uint16_t raw)
{
    std::lock_guard<std::mutex> g(lock_);
    regs_[BATMETER] = present ? static_cast<uint8_t>(0x80 | (level & 0x7f)) : 0;
    regs_[BATVOLT1] = present ? static_cast<uint8_t>(raw >> 8) : 0;
    regs_[BATVOLT2] = present ? static_cast<uint8_t>(raw & 0xff) : 0;
}

void sim_msp430::set_panel(uint8_t recstatus)
{
    std::lock_guard<std::mutex> g(lock_);
    // The value is kept in config_ too, so a chip reset through ENABLE3 restores it.
    config_.recstatus = recstatus;
    regs_[RECSTATUS] = recstatus;
}

int sim_msp430::fpga_resets() const
{
    std::lock_guard<std::mutex> g(lock_);
    return fpga_resets_;
}

int sim_msp430::device_resets() const
{
    std::lock_guard<std::mutex> g(lock_);
    return device_resets_;
}

int sim_msp430::calibrations() const
{
    std::lock_guard<std::mutex> g(lock_);
    return calibrations_;
}

uint16_t sim_msp430::backlight() const
{
    std::lock_guard<std::mutex> g(lock_);
    // BACKL1 is the low byte and BACKL2 the high byte.
    return static_cast<uint16_t>(regs_[BACKL1] | (regs_[BACKL2] << 8));
}

void sim_msp430::set_fpga_reset_handler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> g(lock_);
    fpga_reset_handler_ = std::move(handler);
}

void sim_msp430::attach_module(std::shared_ptr<sim_expansion_module> module)
{
    std::lock_guard<std::mutex> g(lock_);
    module_ = std::move(module);
    // Any bytes still queued from a previous module are dropped.
    rx_.clear();
}

void sim_msp430::detach_module() { attach_module(nullptr); }

void sim_msp430::set_upload_switches(const upload_switches &switches)
{
    std::lock_guard<std::mutex> g(lock_);
    switches_ = switches;
    // Entering bsl here leaves the STATUS updating bit clear, unlike the hand-over through
    // UPLOAD1.
    if (switches.already_in_bsl && upload_ == upload_state::normal) {
        upload_ = upload_state::bsl;
        regs_[UPLOADSTATUS] = switches.erase_never_ready ? 0 : kEraseReady;
    }
}

std::vector<uint8_t> sim_msp430::uploaded_image(const std::string &target, const std::string &type) const
{
    std::lock_guard<std::mutex> g(lock_);
    // Keys join target and type, such as "oled-iv". An image that was never uploaded gives an
    // empty vector.
    auto it = images_.find(target + "-" + type);
    return it == images_.end() ? std::vector<uint8_t>{} : it->second;
}

int sim_msp430::uploads_completed() const
{
    std::lock_guard<std::mutex> g(lock_);
    return uploads_;
}

uint8_t sim_msp430::read_reg(uint8_t reg)
{
    std::lock_guard<std::mutex> g(lock_);
    uint8_t v;
    switch (reg) {
    case HMIREG0:
        // Reading HMIREG0 clears only the wheel bits. The other summary bits stay until their own
        // registers are read.
        v = summary_hmi0();
        wheel_ = 0;
        return v;
    case 0x01 ... 0x03:
    case HMIREG5:
        v = inputs_[reg];
        inputs_[reg] = 0;
        return v;
    case HMIREG4:
        // Bit 7 shows that releases are pending. Reading this register clears inputs_[4] but not
        // releases_, so the line stays high until BUTTON_RELEASE is read.
        v = static_cast<uint8_t>(inputs_[4] | (releases_ ? 0x80 : 0));
        inputs_[4] = 0;
        return v;
    case BUTTON_RELEASE:
        v = releases_;
        releases_ = 0;
        return v;
    // Bit 0 means a module is attached, and bit 7 means reply bytes are waiting in GPIORCV.
    case PMODE1: return static_cast<uint8_t>((module_ ? 0x01 : 0) | (rx_.empty() ? 0 : 0x80));
    case GPIORCV:
        // An empty queue reads 0, the same as a zero byte; PMODE1 bit 7 tells the two apart.
        if (rx_.empty())
            return 0;
        v = rx_.front();
        rx_.erase(rx_.begin());
        return v;
    default: return regs_[reg];
    }
}

void sim_msp430::write_reg(uint8_t reg, uint8_t value)
{
    std::lock_guard<std::mutex> g(lock_);
    // Writes to read-only registers are dropped without an error.
    if (read_only(reg))
        return;
    switch (reg) {
    case ENABLE2:
        // The FPGA reset bit acts and clears itself.
        if (value & 0x10) {
            ++fpga_resets_;
            ++pending_fpga_resets_;
        }
        // Bit 4 requests an FPGA reset. It is counted here, and the handler runs from update_line
        // after the transfer, so the bit never reads back.
        regs_[reg] = static_cast<uint8_t>(value & ~0x10);
        return;
    case ENABLE3:
        // Bits 0-1 reset the whole chip: the registers go back to config_ values and the written
        // value is not kept. Otherwise the low four bits are stored cleared.
        if (value & 0x03) {
            ++device_resets_;
            power_on();
            return;
        }
        regs_[reg] = static_cast<uint8_t>(value & ~0x0f);
        return;
    case HORIZ1:
        // Bit 0 starts a tilt calibration, which zeroes the angle registers. Only the high nibble
        // is stored.
        if (value & 0x01) {
            ++calibrations_;
            for (uint8_t r : {PHIDATA0, PHIDATA1, THETADATA0, THETADATA1})
                regs_[r] = 0;
        }
        regs_[reg] = static_cast<uint8_t>(value & 0xf0);
        return;
    case LED2:
        // Bit 0 is the tally input: the chip owns it.
        regs_[reg] = static_cast<uint8_t>((value & ~1u) | (regs_[reg] & 1u));
        return;
    case GPIOSND:
        regs_[reg] = value;
        // Bytes reach the module only while IO4 is 0xff, and each reply byte is queued for
        // GPIORCV.
        if (module_ && regs_[IO4] == 0xff)
            for (uint8_t b : module_->on_byte(value))
                rx_.push_back(b);
        return;
    case UPLOAD1: write_upload1(value); return;
    case DATA1:
        // Image bytes are kept only while receiving and are dropped in every other state.
        if (upload_ == upload_state::receiving)
            image_.push_back(value);
        return;
    case UPLOADSTATUS:
        // The chip owns bits 3-4, so they keep their value. Writing bits 1-2 as 3 (for example
        // 0x06) while in bsl with erase ready moves to erased and sets UPLOAD1 to ready. With
        // erase_never_ready, bits 3-4 stay 0 and the erase never happens.
        regs_[reg] = static_cast<uint8_t>((regs_[reg] & 0x18) | (value & ~0x18));
        if (upload_ == upload_state::bsl && (regs_[reg] & 0x18) == kEraseReady && ((value >> 1) & 3) == 3) {
            upload_ = upload_state::erased;
            regs_[UPLOAD1] = kUploadReady;
        }
        return;
    default: regs_[reg] = value; return;
    }
}

void sim_msp430::write_upload1(uint8_t value)
{
    // The sequence runs as follows: bit 0 in normal enters bsl; after the erase, type 5 or 9
    // starts receiving; writing 0 while receiving stores the image.
    switch (upload_) {
    case upload_state::normal:
        regs_[UPLOAD1] = value;
        if (value & 0x01) {
            // The application hands over to the boot loader.
            upload_ = upload_state::bsl;
            regs_[STATUS] |= kFwUpdating;
            regs_[UPLOADSTATUS] = switches_.erase_never_ready ? 0 : kEraseReady;
        }
        return;
    // Only bit 0 is kept while in bsl.
    case upload_state::bsl: regs_[UPLOAD1] = static_cast<uint8_t>(value & 0x01); return;
    case upload_state::erased:
        if (value == kTypeIv || value == kTypeMain) {
            upload_ = upload_state::receiving;
            upload_type_ = value;
            // ADASTATUS bit 1, as it stands at this moment, picks the oled target over main.
            upload_oled_ = (regs_[ADASTATUS] & 0x02) != 0;
            image_.clear();
        }
        regs_[UPLOAD1] = value;
        return;
    case upload_state::receiving:
        if (value == 0)
            finish_upload();
        else
            regs_[UPLOAD1] = value;
        return;
    }
}

void sim_msp430::finish_upload()
{
    // For example, the main target with type 9 gives "main-main", and the oled target with type 5
    // gives "oled-iv".
    const std::string key =
        std::string(upload_oled_ ? "oled" : "main") + "-" + (upload_type_ == kTypeIv ? "iv" : "main");
    images_[key] = image_;
    ++uploads_;
    std::error_code ec;
    // Directory errors are caught in ec. The image is already kept in images_, whatever happens to
    // the file.
    std::filesystem::create_directories(sim_.root() + "/.sim/msp430", ec);
    std::ofstream(sim_.root() + "/.sim/msp430/" + key + ".bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(image_.data()), static_cast<std::streamsize>(image_.size()));
    // The verdict is 0x10 for iv or 0x20 for main, plus 0x40 for success or 0x80 when
    // error_verdict is set, so a good main upload reads 0x60.
    regs_[UPLOAD1] =
        static_cast<uint8_t>((upload_type_ == kTypeIv ? 0x10 : 0x20) | (switches_.error_verdict ? 0x80 : 0x40));
    regs_[STATUS] &= static_cast<uint8_t>(~kFwUpdating);
    upload_ = upload_state::normal;
}

std::shared_ptr<sim_msp430> sim_msp430_get(sim_platform &sim)
{
    auto bus = sim_i2c_get_adapter(sim, 1);
    // Returns null when bus 1 is missing; otherwise it returns whatever slave_as gives for
    // kAddress.
    return bus ? bus->slave_as<sim_msp430>(sim_msp430::kAddress) : nullptr;
}
