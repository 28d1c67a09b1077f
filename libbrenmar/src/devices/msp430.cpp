/*
 * Drives a peripheral controller at address 0x12 on I2C bus 1. A table gives each register's
 * address, access mode and bit fields, and every public call reads or writes through it.
 * msp430_init opens the bus, reads the firmware and HCN registers, writes ENABLE0 and arms a
 * rising-edge GPIO whose descriptor goes to the event code; msp430_uninit undoes this. Reads of
 * read-write registers come from a per-register cache that writes keep current, while read-only
 * registers and the _noncache paths always go to the device. Field updates are read-modify-write
 * through msp430_mod_field, so they rely on that cache matching the chip. All state is
 * file-global, so one device is driven per process.
 */
#include "brenmar/devices/msp430.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/devices/i2c.h"
#include "msp430_internal.h"

using namespace msp430_regs;

namespace
{

constexpr int kBus = 1;
constexpr int kAddress = 0x12;
constexpr int kIrqGpio = 0;
// 0x53 sets bits 0, 1, 4 and 6 of ENABLE0.
constexpr uint8_t kEnable0AtStart = 0x53; // horizon top and bottom, PWM brightness, proximity
// Smallest gap between two PMODE1 polls in msp430_peripheral_data_ready.
constexpr uint32_t kDataReadySpacingMs = 30;

// A field's value is (register >> shift) & mask, so mask is already shifted down to bit 0.
struct msp430_reg_field {
    char shift;
    char mask;
    const char *label;
};

// cached_val is valid only while cached is nonzero. Only read-write registers ever set it.
struct msp430_reg {
    int addr;
    msp430_reg_access access;
    const msp430_reg_field *fields;
    int n_fields;
    const char *label;
    uint8_t cached_val;
    int cached;
};

// on_val is ORed in at shift to turn a unit on; mask at shift is cleared to turn it off.
struct msp430_enable_unit {
    msp430_enable_type type;
    uint8_t addr;
    uint8_t shift;
    uint8_t mask;
    uint8_t on_val;
};

// A one-bit field: mask 1 at bit n.
#define BIT(n, name)                                                                                                   \
    {                                                                                                                  \
        n, 1, name                                                                                                     \
    }
const msp430_reg_field f_hmireg0[] = {BIT(0, "SCROLL_LEFT"), BIT(1, "SCROLL_RIGHT"), BIT(2, "PUSH"),
                                      BIT(3, "RELEASE"),     BIT(4, "EXREG_1"),      BIT(5, "EXREG_2"),
                                      BIT(6, "EXREG_3"),     BIT(7, "EXREG_4")};
const msp430_reg_field f_hmireg1[] = {BIT(0, "BUTTON_1_PRESS"), BIT(1, "BUTTON_2_PRESS"), BIT(2, "BUTTON_3_PRESS"),
                                      BIT(3, "BUTTON_4_PRESS"), BIT(4, "BUTTON_5_PRESS"), BIT(5, "BUTTON_6_PRESS"),
                                      BIT(6, "BUTTON_7_PRESS"), BIT(7, "BUTTON_8_PRESS")};
const msp430_reg_field f_hmireg2[] = {BIT(0, "PROX_1_IN"),  BIT(1, "PROX_2_IN"),  BIT(2, "PROX_3_IN"),
                                      BIT(3, "PROX_4_IN"),  BIT(4, "PROX_1_OUT"), BIT(5, "PROX_2_OUT"),
                                      BIT(6, "PROX_3_OUT"), BIT(7, "PROX_4_OUT")};
const msp430_reg_field f_hmireg3[] = {BIT(0, "TOUCH_SWIPE_1"), BIT(1, "TOUCH_SWIPE_2"), BIT(2, "TOUCH_SWIPE_3"),
                                      BIT(3, "TOUCH_SWIPE_4"), BIT(4, "TOUCH_1"),       BIT(5, "TOUCH_2"),
                                      BIT(6, "TOUCH_3")};
const msp430_reg_field f_hmireg4[] = {
    BIT(0, "FACTORY_RESET"),    BIT(1, "TALLY_CHANGE"),        BIT(2, "LOCK_CHANGE"),   BIT(4, "PERIPHERAL_DETECT"),
    BIT(5, "EXPANSION_TRIG_2"), BIT(6, "PERIPHERAL_DATA_RDY"), BIT(7, "BUTTON_RELEASE")};
const msp430_reg_field f_status[] = {
    BIT(0, "STATUS_TOUCH_ON"), BIT(1, "STATUS_FW_UPDATING"), BIT(2, "STATUS_ERR_BIT_0"), BIT(3, "STATUS_ERR_BIT_1"),
    BIT(4, "STATUS_LOWPOWER"), BIT(5, "STATUS_OVERTEMP"),    BIT(6, "STATUS_DEBUG"),     BIT(7, "STATUS_OSD_ON")};
const msp430_reg_field f_mode[] = {BIT(0, "AUDIO_DETECT"),   BIT(1, "ANALOG_VIDEO_ONOFF"), BIT(2, "SDI_OUT_ONOFF"),
                                   BIT(3, "HDMI_OUT_ONOFF"), BIT(4, "SDI_ONOFF"),          BIT(5, "HDMI_ONOFF"),
                                   BIT(6, "GUIDES_ONOFF"),   BIT(7, "ADDRESS_MODE")};
const msp430_reg_field f_enable0[] = {BIT(0, "HORIZ_TOP"),    BIT(1, "HORIZ_BOTTOM"),  BIT(2, "IMAGE_FLIP"),
                                      BIT(3, "BACKLIGHT_ON"), BIT(4, "BACKLIGHT_PWM"), BIT(5, "BATTERY_POLL_ON"),
                                      BIT(6, "PROX_ON"),      BIT(7, "TEMP_ON")};
const msp430_reg_field f_enable1[] = {BIT(0, "LED_ON"),      BIT(1, "DEBUG_ON"),       BIT(2, "LOW_POWER_1"),
                                      BIT(3, "LOW_POWER_2"), BIT(4, "TOUCH"),          BIT(5, "DUAL_TOUCH"),
                                      BIT(6, "X_TOUCH"),     BIT(7, "EXT_PLATE_POWER")};
const msp430_reg_field f_enable2[] = {BIT(0, "PROX_SENS_1"),        BIT(1, "PROX_SENS_2"), BIT(2, "PROX_SENS_CUST"),
                                      BIT(3, "PROX_SENS_CUST_SET"), BIT(4, "FPGA_RESET"),  BIT(5, "OLED_PANEL"),
                                      BIT(6, "LOCKOUT_NONTOUCH")};
const msp430_reg_field f_enable3[] = {BIT(0, "RESET"), BIT(1, "POWER_SUPPLY_RESET"), BIT(2, "RUN_SELF_TEST"),
                                      BIT(3, "RESET_PENDING")};
// A multi-bit field, e.g. HORIZ0 0x07 reads as sensitivity 7.
const msp430_reg_field f_horiz0[] = {{0, 0x0f, "HORIZON_SENSITIVITY"}};
const msp430_reg_field f_horiz1[] = {BIT(0, "HORIZON_CALIBRATE"), {4, 0x0f, "HORIZON_DAMPENING"}};
const msp430_reg_field f_led2[] = {BIT(0, "LED2_TALLY"),         BIT(1, "LED2_FW_IN_PROGRESS"),
                                   BIT(2, "LED2_LOW_BATTERY"),   BIT(3, "LED2_RECORDING"),
                                   BIT(4, "LED2_PERIPHERAL_ON"), BIT(5, "LED2_SUNHOOD_MODE")};
const msp430_reg_field f_pmode1[] = {BIT(0, "PERIPHERAL_PRESENT"), BIT(5, "IO_DATA_READY"), BIT(6, "RS422_DATA_READY"),
                                     BIT(7, "GPIO_DATA_READY")};
const msp430_reg_field f_button_release[] = {
    BIT(0, "BUTTON_1_RELEASE"), BIT(1, "BUTTON_2_RELEASE"), BIT(2, "BUTTON_3_RELEASE"), BIT(3, "BUTTON_4_RELEASE"),
    BIT(4, "BUTTON_5_RELEASE"), BIT(5, "BUTTON_6_RELEASE"), BIT(6, "BUTTON_7_RELEASE"), BIT(7, "BUTTON_8_RELEASE")};
const msp430_reg_field f_tlyctrl[] = {BIT(0, "LED_BLUE"), BIT(1, "LED_GREEN"), BIT(2, "LED_RED")};
const msp430_reg_field f_status2[] = {BIT(0, "LOCK_STATUS")};
const msp430_reg_field f_pcontreg1[] = {{4, 0x03, "FAN_CTRL"}, BIT(6, "FAN_CTRL_COOL")};
const msp430_reg_field f_batmeter[] = {{0, 0x07, "BATTERY_LEVEL"}, BIT(7, "BATTERY_PRESENT")};
const msp430_reg_field f_upload1[] = {BIT(0, "UPLOAD_START_UPLOAD"), BIT(1, "UPLOAD_READY"),
                                      BIT(2, "UPLOAD_IV_IN_PROG"),   BIT(3, "UPLOAD_MAIN_IN_PROG"),
                                      BIT(4, "UPLOAD_IV_DONE"),      BIT(5, "UPLOAD_MAIN_DONE"),
                                      BIT(6, "UPLOAD_SUCCESSFUL"),   BIT(7, "UPLOAD_ERROR")};
const msp430_reg_field f_recstatus[] = {BIT(0, "RECSTATUS_RECORDING"), BIT(5, "RECSTATUS_SB"), BIT(6, "RECSTATUS_HB"),
                                        BIT(7, "RECSTATUS_OLED")};
const msp430_reg_field f_adastatus[] = {BIT(0, "LOW_LATENCY_MODE"), BIT(1, "FLASH_EXT_DISPLAY"), BIT(7, "BOOTING")};
#undef BIT

// Expands to a field array and its element count. WHOLE gives no fields, so the debug dump prints
// only the byte.
#define FIELDS(f) f, static_cast<int>(sizeof(f) / sizeof((f)[0]))
#define WHOLE nullptr, 0
constexpr auto RO = MSP430_REG_ACCESS_RD_ONLY;
constexpr auto WO = MSP430_REG_ACCESS_WR_ONLY;
constexpr auto RW = MSP430_REG_ACCESS_RD_WR;

// Searched by address; the order is the chip documentation's.
msp430_reg msp430_regs_table[] = {
    {0x00, RO, FIELDS(f_hmireg0), "HMIREG0", 0, 0},
    {0x01, RO, FIELDS(f_hmireg1), "HMIREG1", 0, 0},
    {0x02, RO, FIELDS(f_hmireg2), "HMIREG2", 0, 0},
    {0x03, RO, FIELDS(f_hmireg3), "HMIREG3", 0, 0},
    {0x04, RO, FIELDS(f_hmireg4), "HMIREG4", 0, 0},
    {0x05, RO, WHOLE, "HMIREG5", 0, 0},
    {0x06, RO, FIELDS(f_status), "STATUS", 0, 0},
    {0x07, RO, FIELDS(f_mode), "MODE", 0, 0},
    {0x08, RW, FIELDS(f_enable0), "ENABLE0", 0, 0},
    {0x09, RW, FIELDS(f_enable1), "ENABLE1", 0, 0},
    {0x0a, RW, FIELDS(f_enable2), "ENABLE2", 0, 0},
    {0x0b, RW, FIELDS(f_enable3), "ENABLE3", 0, 0},
    {0x0c, RW, FIELDS(f_horiz0), "HORIZ0", 0, 0},
    {0x0d, WO, FIELDS(f_horiz1), "HORIZ1", 0, 0},
    {0x0e, WO, WHOLE, "PROX1", 0, 0},
    {0x0f, WO, WHOLE, "PROX2", 0, 0},
    {0x10, RO, WHOLE, "FIRM1", 0, 0},
    {0x11, RO, WHOLE, "FIRM2", 0, 0},
    {0x12, WO, WHOLE, "BACKL1", 0, 0},
    {0x13, WO, WHOLE, "BACKL2", 0, 0},
    {0x14, RO, WHOLE, "TEMP1", 0, 0},
    {0x15, RO, WHOLE, "TEMP2", 0, 0},
    {0x16, RW, WHOLE, "LED1", 0, 0},
    {0x17, RW, FIELDS(f_led2), "LED2", 0, 0},
    {0x18, RO, FIELDS(f_pmode1), "PMODE1", 0, 0},
    {0x20, WO, WHOLE, "GPIOSND", 0, 0},
    {0x1f, RO, WHOLE, "GPIORCV", 0, 0},
    {0x19, RO, WHOLE, "OLEDFW1", 0, 0},
    {0x1a, RO, WHOLE, "OLEDFW2", 0, 0},
    {0x1b, RO, FIELDS(f_button_release), "BUTTON_RELEASE", 0, 0},
    {0x1c, RW, FIELDS(f_tlyctrl), "TLYCTRL", 0, 0},
    {0x1d, RO, FIELDS(f_status2), "STATUS2", 0, 0},
    {0x23, RW, FIELDS(f_pcontreg1), "PCONTREG1", 0, 0},
    {0x24, RO, FIELDS(f_batmeter), "BATMETER", 0, 0},
    {0x25, RO, WHOLE, "BATVOLT1", 0, 0},
    {0x26, RO, WHOLE, "BATVOLT2", 0, 0},
    {0x34, RO, WHOLE, "HCN", 0, 0},
    {0x40, RO, WHOLE, "PHIDATA0", 0, 0},
    {0x41, RO, WHOLE, "PHIDATA1", 0, 0},
    {0x44, RO, WHOLE, "THETADATA0", 0, 0},
    {0x45, RO, WHOLE, "THETADATA1", 0, 0},
    {0x50, WO, WHOLE, "IO1", 0, 0},
    {0x51, WO, WHOLE, "IO2", 0, 0},
    {0x52, WO, WHOLE, "IO3", 0, 0},
    {0x53, WO, WHOLE, "IO4", 0, 0},
    {0x54, WO, WHOLE, "IO5", 0, 0},
    {0x55, WO, WHOLE, "IO6", 0, 0},
    {0x60, RW, FIELDS(f_upload1), "UPLOAD1", 0, 0},
    {0x61, WO, WHOLE, "DATA1", 0, 0},
    {0x62, RW, WHOLE, "UPLOADSTATUS", 0, 0},
    {0x70, RO, FIELDS(f_recstatus), "RECSTATUS", 0, 0},
    {0x80, RW, FIELDS(f_adastatus), "ADASTATUS", 0, 0},
};
#undef FIELDS
#undef WHOLE

// Each enable unit is one bit of the enable registers, as the registers'
// own fields place it: ENABLE2 holds four units (its upper bits are the FPGA
// reset, the OLED panel and the lockout), so the reset units start ENABLE3.
constexpr msp430_enable_unit unit(int n, uint8_t reg, uint8_t bit)
{
    return {static_cast<msp430_enable_type>(n), reg, bit, 1, 1};
}
// Indexed by linear search on type, not by position.
const msp430_enable_unit msp430_enable_units[] = {
    unit(0, ENABLE0, 0),  unit(1, ENABLE0, 1),  unit(2, ENABLE0, 2),  unit(3, ENABLE0, 3),  unit(4, ENABLE0, 4),
    unit(5, ENABLE0, 5),  unit(6, ENABLE0, 6),  unit(7, ENABLE0, 7),  unit(8, ENABLE1, 0),  unit(9, ENABLE1, 1),
    unit(10, ENABLE1, 2), unit(11, ENABLE1, 3), unit(12, ENABLE1, 4), unit(13, ENABLE1, 5), unit(14, ENABLE1, 6),
    unit(15, ENABLE1, 7), unit(16, ENABLE2, 0), unit(17, ENABLE2, 1), unit(18, ENABLE2, 2), unit(19, ENABLE2, 3),
    unit(20, ENABLE3, 0), unit(21, ENABLE3, 1), unit(22, ENABLE3, 2), unit(23, ENABLE3, 3),
};

// Null whenever the device is not initialized; msp430_init refuses to run twice because of it.
struct i2c_handle *msp430 = nullptr;
// Set right after the bus opens, before hardware setup finishes, and cleared in msp430_uninit.
std::atomic<bool> opened{false};
// Owns the GPIO value descriptor whose raw number is handed to msp430_event_init.
unique_fd irq_fd;
// After the first successful brightness write, later ones skip setting the PWM bit.
bool backlight_pwm_set = false;
int horizon_dampening = 0;
bool data_ready_called = false;
// Time of the last PMODE1 poll. It is meaningful only once data_ready_called is true.
uint32_t data_ready_last_ms = 0;

// The table is not sorted by address (0x20 precedes 0x1f), so a linear scan is used. An unknown
// address is logged and yields null.
msp430_reg *msp430_reg_get(int addr)
{
    for (auto &r : msp430_regs_table)
        if (r.addr == addr)
            return &r;
    LOGMSG(LOG_err, "msp430: no register found with address 0x%x\n", addr);
    return nullptr;
}

// Only some public calls use this guard. Others reach the I2C layer, whose own handle check fails
// on null.
int init_check()
{
    if (!msp430) {
        LOGMSG(LOG_err, "msp430: not initialized\n");
        return -1;
    }
    return 0;
}

// Clears every entry so the next read of a read-write register goes to the device.
void drop_caches()
{
    for (auto &r : msp430_regs_table) {
        r.cached = 0;
        r.cached_val = 0;
    }
}

// Returns 0..255 or -1. It does not consult the table or the cache.
int device_read(int addr)
{
    int v = i2c_smbus_read_byte_data(msp430, static_cast<unsigned char>(addr));
    if (v < 0)
        LOGMSG(LOG_err, "msp430: i2c read message failed\n");
    return v;
}

// Write-only registers are refused. Read-write ones are served from the cache when it is filled
// and fill it after a device read. Read-only registers are always read afresh, since the chip
// changes them.
int msp430_read_byte(int addr)
{
    msp430_reg *r = msp430_reg_get(addr);
    if (!r)
        return -1;
    if (r->access == MSP430_REG_ACCESS_WR_ONLY) {
        LOGMSG(LOG_err, "msp430: can't read write-only register 0x%0x\n", addr);
        return -1;
    }
    if (r->access == MSP430_REG_ACCESS_RD_WR && r->cached)
        return r->cached_val;
    int v = device_read(addr);
    if (v >= 0 && r->access == MSP430_REG_ACCESS_RD_WR) {
        r->cached_val = static_cast<uint8_t>(v);
        r->cached = 1;
    }
    return v;
}

// A bit (or the whole register) that the chip acts on and clears by itself.
bool is_action(int addr, uint8_t value)
{
    return (addr == ENABLE2 && (value & 0x10)) || (addr == ENABLE3 && (value & 0x0f));
}

// Always goes through the cache, so the other bits come from the last known value.
int set_bit(int addr, int shift, int enable) { return msp430_mod_field(addr, shift, 1, enable ? 1 : 0, true); }

// Low byte first, then high, e.g. 0x05 and 0x01 give 0x0105. The high register is not read if the
// low one failed.
int read_pair(int low, int high)
{
    int lo = msp430_read_byte(low);
    int hi = lo < 0 ? -1 : msp430_read_byte(high);
    return hi < 0 ? -1 : lo | (hi << 8);
}

// Reads both bytes in one combined transfer starting at addr, as a little-endian signed 16-bit
// value, e.g. {0xfe, 0xff} gives -2. INT32_MIN marks failure because no int16_t can equal it.
int read_angle(int addr)
{
    unsigned char buf[2];
    if (i2c_read_from_reg(msp430, static_cast<unsigned char>(addr), reinterpret_cast<char *>(buf), 2) != 0)
        return INT32_MIN;
    return static_cast<int16_t>(buf[0] | (buf[1] << 8));
}

// The value file is opened non-blocking and returned. The edge file is only written and closes
// when edge goes out of scope.
unique_fd irq_gpio_init(int gpio)
{
    char path[64];
    snprintf(path, sizeof(path), "/sys/class/gpio/gpio%d/value", gpio);
    unique_fd fd(plat_open(path, O_RDONLY | O_NONBLOCK));
    if (!fd) {
        int err = errno;
        LOGMSG(LOG_err, "msp430: failed to open MSP430 IRQ GPIO value: [%d] %s\n", err, strerror(err));
        return {};
    }
    snprintf(path, sizeof(path), "/sys/class/gpio/gpio%d/edge", gpio);
    unique_fd edge(plat_open(path, O_WRONLY));
    if (!edge) {
        int err = errno;
        LOGMSG(LOG_err, "msp430: failed to open MSP430 IRQ GPIO edge: [%d] %s\n", err, strerror(err));
        return {};
    }
    static const char rising[] = "rising";
    // sizeof counts the terminating NUL, so all seven bytes must be accepted.
    if (plat_write(edge.get(), rising, sizeof(rising)) != static_cast<ssize_t>(sizeof(rising))) {
        int err = errno;
        LOGMSG(LOG_err, "msp430: failed to set MSP430 IRQ to rising: [%d] %s\n", err, strerror(err));
        return {};
    }
    return fd;
}

// The firmware and HCN reads only confirm the chip answers; their values are dropped. Writing
// ENABLE0 also fills its cache entry.
int msp430_hw_init()
{
    int firmware = read_pair(FIRM1, FIRM2);
    if (firmware < 0) {
        LOGMSG(LOG_err, "msp430: failed to get MSP430 firmware version\n");
        return -1;
    }
    if (msp430_read_byte(HCN) < 0) {
        LOGMSG(LOG_err, "msp430: failed to get MSP430 HCN\n");
        return -1;
    }
    if (msp430_write_byte(ENABLE0, kEnable0AtStart) != 0) {
        LOGMSG(LOG_err, "msp430: failed to set ENABLE0\n");
        return -1;
    }
    return 0;
}

} // namespace

// Returns null when not initialized.
struct i2c_handle *msp430_handle(void) { return msp430; }

// Checks only that the address is in the table, not its access mode, so write-only registers can
// be read here. The cache is neither used nor filled.
int msp430_read_byte_noncache(int addr)
{
    if (!msp430_reg_get(addr))
        return -1;
    return device_read(addr);
}

// Read-only registers are refused. After a successful write, a read-write register's cache takes
// the new value unless is_action matches; write-only registers are never cached.
int msp430_write_byte(int addr, uint8_t value)
{
    msp430_reg *r = msp430_reg_get(addr);
    if (!r)
        return -1;
    if (r->access == MSP430_REG_ACCESS_RD_ONLY) {
        LOGMSG(LOG_err, "msp430: can't write to read-only register 0x%0x\n", addr);
        return -1;
    }
    const char byte = static_cast<char>(value);
    if (i2c_write_to_reg(msp430, static_cast<unsigned char>(addr), &byte, 1) != 0) {
        LOGMSG(LOG_err, "msp430: I2C write message failed\n");
        return -1;
    }
    if (r->access == MSP430_REG_ACCESS_RD_WR) {
        // The chip clears an action bit by itself once it acted: a cached
        // copy would fire the action again with the next field write.
        r->cached_val = value;
        r->cached = is_action(addr, value) ? 0 : 1;
    }
    return 0;
}

// The read-modify-write path behind every field setter. For example, width 2 at shift 0 gives mask
// 0x03; an old value of 0xF5 with value 3 becomes (0xF5 & ~0x03) | 0x03 = 0xF7. Bits of value
// beyond width are masked off. The logged and_val is always 0.
int msp430_mod_field(int addr, int shift, int width, int value, bool cached)
{
    LOGMSG(LOG_dbg, "msp430_mod_field(%02x shift %d width %d and_val %02x or_val %02x\n", addr, shift, width, 0, value);
    // cached picks between the cache-aware read and a direct device read.
    int old = cached ? msp430_read_byte(addr) : msp430_read_byte_noncache(addr);
    if (old < 0) {
        // Writing with unknown bits around the field could fire a reset.
        return -1;
    }
    const unsigned mask = ((1u << width) - 1u) << shift;
    const auto updated =
        static_cast<uint8_t>((static_cast<unsigned>(old) & ~mask) | ((static_cast<unsigned>(value) << shift) & mask));
    LOGMSG(LOG_dbg, " read %02x gives %02x\n", old, updated);
    LOGMSG(LOG_dbg, " writing %02x with %02x\n", addr, updated);
    return msp430_write_byte(addr, updated);
}

// Caches are dropped before the bus opens, so nothing from an earlier session is reused. The steps
// are short-circuited in order: hardware setup, then the GPIO, then the event code. Any failure
// tears down what was set up through msp430_uninit and returns -1.
int msp430_init(void)
{
    if (msp430) {
        LOGMSG(LOG_err, "msp430: already initialized\n");
        return -1;
    }
    drop_caches();
    msp430 = i2c_init(kBus, kAddress, 0);
    if (!msp430) {
        LOGMSG(LOG_err, "msp430: I2C initialization failed\n");
        return -1;
    }
    opened = true;
    if (msp430_hw_init() != 0 || !(irq_fd = irq_gpio_init(kIrqGpio)) || msp430_event_init(irq_fd.get()) != 0) {
        msp430_uninit();
        return -1;
    }
    return 0;
}

// Does nothing when not initialized. The event code is stopped before irq_fd closes the descriptor
// it was given. The I2C handle is released last, and msp430 is nulled so msp430_init can run
// again.
void msp430_uninit(void)
{
    if (!msp430)
        return;
    msp430_upload_forget();
    msp430_event_uninit();
    irq_fd.reset();
    opened = false;
    i2c_uninit(msp430);
    msp430 = nullptr;
}

int msp430_is_initialized(void) { return opened ? 1 : 0; }

// On failure this returns -1, after logging.
int msp430_horizon_get_phi(void)
{
    int v = read_angle(PHIDATA0);
    if (v == INT32_MIN) {
        LOGMSG(LOG_err, "msp430: phi value read failed\n");
        return -1;
    }
    return v;
}

int msp430_horizon_get_theta(void)
{
    int v = read_angle(THETADATA0);
    if (v == INT32_MIN) {
        LOGMSG(LOG_err, "msp430: theta value read failed\n");
        return -1;
    }
    return v;
}

// Bit 0 of STATUS2, always read from the device.
int msp430_get_locked(void)
{
    int v = msp430_read_byte_noncache(STATUS2);
    return v < 0 ? -1 : (v & 1);
}

// Bit 0 of LED2, read from the device rather than the cache, so it reflects what the chip holds.
int msp430_get_tally(void)
{
    int v = msp430_read_byte_noncache(LED2);
    return v < 0 ? -1 : (v & 1);
}

// The first set bit among 5, 6 and 7 wins, in that order. A read failure or a zero register both
// give UNKNOWN.
enum msp430_display_panel_type msp430_display_panel_type_get(void)
{
    int v = msp430_read_byte(RECSTATUS);
    if (v <= 0)
        return MSP430_DISPLAY_PANEL_TYPE_UNKNOWN;
    if (v & 0x20)
        return MSP430_DISPLAY_PANEL_TYPE_SB;
    if (v & 0x40)
        return MSP430_DISPLAY_PANEL_TYPE_HB;
    if (v & 0x80)
        return MSP430_DISPLAY_PANEL_TYPE_OLED;
    return MSP430_DISPLAY_PANEL_TYPE_UNKNOWN;
}

// BATVOLT1 is taken as the high byte here and scaled by 280/4095 with integer division. For
// example, 0x0f and 0xff give 4095, which scales to 280.
int msp430_voltage_level_get(void)
{
    int v1 = msp430_read_byte(BATVOLT1);
    int v2 = v1 < 0 ? -1 : msp430_read_byte(BATVOLT2);
    if (v2 < 0) {
        LOGMSG(LOG_err, "msp430: voltage value read failed\n");
        return -1;
    }
    return ((v1 << 8) | v2) * 280 / 4095;
}

// Bit 7 tells presence; the level is the low seven bits, or 0 when no battery is present. Either
// pointer may be null.
int msp430_battery_level_get(int *present, int *level)
{
    int v = msp430_read_byte(BATMETER);
    if (v < 0) {
        LOGMSG(LOG_err, "msp430: BATMETER register read failed\n");
        return -1;
    }
    const bool there = (v & 0x80) != 0;
    if (present)
        *present = there ? 1 : 0;
    if (level)
        *level = there ? (v & 0x7f) : 0;
    return 0;
}

int msp430_firmware_version_get(void)
{
    if (init_check() != 0)
        return -1;
    int v = read_pair(FIRM1, FIRM2);
    if (v < 0)
        LOGMSG(LOG_err, "msp430: register read failed\n");
    return v;
}

int msp430_oled_firmware_version_get(void)
{
    if (init_check() != 0)
        return -1;
    int v = read_pair(OLEDFW1, OLEDFW2);
    if (v < 0)
        LOGMSG(LOG_err, "msp430: oled version register read failed\n");
    return v;
}

// Unlike the version getters, this has no init_check.
int msp430_temp_get(void)
{
    int v = read_pair(TEMP1, TEMP2);
    if (v < 0)
        LOGMSG(LOG_err, "msp430: register read failed\n");
    return v;
}

// type is used directly as the bit index into MODE. Values above MSP430_MODE_GUIDES are refused
// first, so the shift stays in range.
int msp430_mode_get(enum msp430_mode_type type)
{
    if (static_cast<unsigned>(type) > MSP430_MODE_GUIDES) {
        LOGMSG(LOG_err, "msp430: unsupported MSP430 mode type\n");
        return -1;
    }
    int v = msp430_read_byte(MODE);
    if (v < 0) {
        LOGMSG(LOG_err, "msp430: register read failed\n");
        return -1;
    }
    return (v >> type) & 1;
}

// The low byte goes to BACKL1 and the high byte to BACKL2, e.g. 0x1234 writes 0x34, then 0x12.
// Because both are write-only, nothing is cached. The PWM bit is set only after both writes
// succeed.
int msp430_backlight_brightness_set(uint16_t val)
{
    if (init_check() != 0)
        return -1;
    if (msp430_write_byte(BACKL1, static_cast<uint8_t>(val & 0xff)) != 0 ||
        msp430_write_byte(BACKL2, static_cast<uint8_t>(val >> 8)) != 0)
        return -1;
    if (!backlight_pwm_set) {
        if (set_bit(ENABLE0, 4, 1) != 0)
            return -1;
        backlight_pwm_set = true;
    }
    return 0;
}

int msp430_backlight_enable(int enable) { return set_bit(ENABLE0, 3, enable); }

int msp430_oled_panel_enable(int enable) { return set_bit(ENABLE2, 5, enable); }

// Red maps to bit 2, green to bit 1 and blue to bit 0, matching TLYCTRL's fields; r=1, g=0, b=1
// gives 5.
int msp430_set_leds(int r, int g, int b)
{
    int value = (r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0);
    if (msp430_mod_field(TLYCTRL, 0, 3, value, true) != 0) {
        LOGMSG(LOG_err, "msp430: set leds failed\n");
        return -1;
    }
    return 0;
}

// The three-bit field at shift 4 takes the level in bits 4-5, and the added 4 sets bit 6. For
// example, a level of 2 gives 6, setting bits 5 and 6. OFF clears all three bits.
int msp430_set_fan_level(enum msp430_fan_level level)
{
    if (static_cast<unsigned>(level) > MSP430_FAN_LEVEL_HIGH) {
        LOGMSG(LOG_err, "msp430: set fan control failed\n");
        return -1;
    }
    int value = level == MSP430_FAN_LEVEL_OFF ? 0 : (level | 4);
    if (msp430_mod_field(PCONTREG1, 4, 3, value, true) != 0) {
        LOGMSG(LOG_err, "msp430: set fan control failed\n");
        return -1;
    }
    return 0;
}

int msp430_prox_enable(int enable)
{
    if (set_bit(ENABLE0, 6, enable) != 0) {
        LOGMSG(LOG_err, "msp430: prox enable failed\n");
        return -1;
    }
    return 0;
}

// The range check runs first, and msp430_mod_field is reached only for valid levels. The level
// fills ENABLE2 bits 0-1.
int msp430_set_prox_sensitivity_level(enum msp430_prox_sensitivity_level level)
{
    if (static_cast<unsigned>(level) > MSP430_PROX_SENSITIVITY_HIGH ||
        msp430_mod_field(ENABLE2, 0, 2, level, true) != 0) {
        LOGMSG(LOG_err, "msp430: set prox sensitivity level failed\n");
        return -1;
    }
    return 0;
}

// Low byte to PROX1, then high byte to PROX2. A failed first write skips the second.
int msp430_prox_sensitivity_set(uint16_t val)
{
    if (init_check() != 0)
        return -1;
    if (msp430_write_byte(PROX1, static_cast<uint8_t>(val & 0xff)) != 0 ||
        msp430_write_byte(PROX2, static_cast<uint8_t>(val >> 8)) != 0) {
        LOGMSG(LOG_err, "msp430: register write failed\n");
        return -1;
    }
    return 0;
}

// Clears ADASTATUS bit 7, the field named BOOTING.
int msp430_set_init_complete(void)
{
    if (set_bit(ADASTATUS, 7, 0) != 0) {
        LOGMSG(LOG_err, "msp430: set init complete failed\n");
        return -1;
    }
    return 0;
}

int msp430_horizon_set_sensitivity(int val)
{
    if (val < 0 || val > 15) {
        LOGMSG(LOG_err, "msp430: invalid horizon sensitivity value\n");
        return -1;
    }
    // Bits 0-3 of HORIZ0, written through the cache.
    if (msp430_mod_field(HORIZ0, 0, 4, val, true) != 0) {
        LOGMSG(LOG_err, "msp430: horizon sensitivity set failed\n");
        return -1;
    }
    return 0;
}

// HORIZ1 cannot be read back, so the dampening is remembered for the
// calibration, which writes the same register.
int msp430_horizon_set_dampening(int val)
{
    if (val < 0 || val > 15) {
        LOGMSG(LOG_err, "msp430: invalid horizon dampening value\n");
        return -1;
    }
    // The dampening fills bits 4-7 with the calibrate bit 0 left clear, e.g. 5 writes 0x50.
    if (msp430_write_byte(HORIZ1, static_cast<uint8_t>(val << 4)) != 0) {
        LOGMSG(LOG_err, "msp430: horizon dampening set failed\n");
        return -1;
    }
    horizon_dampening = val;
    return 0;
}

// Uses the remembered dampening, 0 until one is set, e.g. 5 writes 0x51.
int msp430_horizon_calibrate(void)
{
    if (msp430_write_byte(HORIZ1, static_cast<uint8_t>((horizon_dampening << 4) | 1)) != 0) {
        LOGMSG(LOG_err, "msp430: horizon calibrate failed\n");
        return -1;
    }
    return 0;
}

int msp430_horizon_set_indicator_position(int top, int bottom)
{
    if (set_bit(ENABLE0, 0, top) != 0) {
        LOGMSG(LOG_err, "msp430: horizon indicator top enable failed\n");
        return -1;
    }
    if (set_bit(ENABLE0, 1, bottom) != 0) {
        LOGMSG(LOG_err, "msp430: horizon indicator bottom enable failed\n");
        return -1;
    }
    return 0;
}

int msp430_battery_poll_enable(int enable) { return set_bit(ENABLE0, 5, enable); }

int msp430_sunhood_mode_enable(int enable) { return set_bit(LED2, 5, enable); }

// Only turns lockouts on. If the touch write succeeds and the non-touch one fails, the touch
// lockout stays set.
int msp430_lockout_enable(int non_touch, int touch)
{
    if (!non_touch && !touch) {
        LOGMSG(LOG_err, "msp430: neither non-touch or touch specified for lockout\n");
        return -1;
    }
    if (touch && set_bit(ENABLE1, 4, 1) != 0) {
        LOGMSG(LOG_err, "msp430: touch lockout (enable) failed\n");
        return -1;
    }
    if (non_touch && set_bit(ENABLE2, 6, 1) != 0) {
        LOGMSG(LOG_err, "msp430: non-touch lockout failed\n");
        return -1;
    }
    return 0;
}

// ENABLE2 bit 4 is an action bit, so msp430_write_byte leaves the register uncached afterwards.
int msp430_reset_fpga(void) { return set_bit(ENABLE2, 4, 1); }

// Sets ENABLE3 bits 0 and 1 together.
int msp430_reset_device(void)
{
    int rc = msp430_mod_field(ENABLE3, 0, 2, 3, true);
    // The chip starts afresh: nothing cached describes it any more.
    drop_caches();
    return rc;
}

// The register is read through the cache, so an enable bit reflects the last write unless the
// cache was dropped.
int msp430_enable_get(enum msp430_enable_type type)
{
    if (init_check() != 0)
        return -1;
    for (const auto &u : msp430_enable_units) {
        if (u.type != type)
            continue;
        int v = msp430_read_byte(u.addr);
        if (v < 0) {
            LOGMSG(LOG_err, "msp430: register read failed\n");
            return -1;
        }
        return (v >> u.shift) & u.mask;
    }
    LOGMSG(LOG_err, "msp430: unsupported msp430 enable type\n");
    return -1;
}

// Writes with msp430_write_byte directly instead of msp430_mod_field. The action-bit rule in
// msp430_write_byte still decides whether the result is cached. There is no init_check here.
int msp430_enable_set(enum msp430_enable_type type, int enable)
{
    for (const auto &u : msp430_enable_units) {
        if (u.type != type)
            continue;
        int v = msp430_read_byte(u.addr);
        if (v < 0) {
            LOGMSG(LOG_err, "msp430: register read failed\n");
            return -1;
        }
        unsigned updated = static_cast<unsigned>(v);
        if (enable)
            updated |= static_cast<unsigned>(u.on_val) << u.shift;
        else
            updated &= ~(static_cast<unsigned>(u.mask) << u.shift);
        if (msp430_write_byte(u.addr, static_cast<uint8_t>(updated)) != 0) {
            LOGMSG(LOG_err, "msp430: register write failed\n");
            return -1;
        }
        return 0;
    }
    LOGMSG(LOG_err, "msp430: unsupported msp430 enable type\n");
    return -1;
}

// The I/O registers are taken as consecutive addresses from IO1, so reg is an offset. Values above
// IO5 are refused without logging.
int msp430_io_ctrl_reg_set(enum msp430_io_ctrl_reg reg, int val)
{
    if (static_cast<unsigned>(reg) > MSP430_IO_CTRL_REG_IO5)
        return -1;
    return msp430_write_byte(IO1 + static_cast<int>(reg), static_cast<uint8_t>(val & 0xff));
}

int msp430_io_ctrl_reg_get(enum msp430_io_ctrl_reg reg)
{
    if (static_cast<unsigned>(reg) > MSP430_IO_CTRL_REG_IO5)
        return -1;
    // These registers are write-only in the table; the non-cache read skips that check.
    return msp430_read_byte_noncache(IO1 + static_cast<int>(reg));
}

int msp430_peripheral_present(void)
{
    int v = msp430_read_byte_noncache(PMODE1);
    return v < 0 ? -1 : (v & 1);
}

// Polls at least kDataReadySpacingMs apart, sleeping in 10 ms steps. For example, a last poll at
// 1000 and a call at 1012 waits until 1030 or later. The timestamp is taken before the read, so
// the spacing is measured between poll starts. Returns PMODE1 bit 7.
int msp430_peripheral_data_ready(void)
{
    if (data_ready_called) {
        // Unsigned differences: a clock that went backwards does not wait.
        while (plat_monotonic_ms() - data_ready_last_ms < kDataReadySpacingMs)
            plat_sleep_ms(10);
    }
    data_ready_called = true;
    data_ready_last_ms = plat_monotonic_ms();
    int v = msp430_read_byte_noncache(PMODE1);
    return v < 0 ? -1 : ((v >> 7) & 1);
}

// Returns the received byte 0..255, or -1.
int msp430_peripheral_data_fetch(void) { return msp430_read_byte_noncache(GPIORCV); }

int msp430_peripheral_data_send(unsigned char data) { return msp430_write_byte(GPIOSND, data); }

// Writes 0xff to IO4, the same register msp430_xport_ctl_set writes.
int msp430_peripheral_enable(void) { return msp430_write_byte(IO4, 0xff); }

int msp430_xport_ctl_get(void) { return msp430_read_byte_noncache(IO4); }

int msp430_xport_ctl_set(int val) { return msp430_write_byte(IO4, static_cast<uint8_t>(val & 0xff)); }

int msp430_xport_data_get(void) { return msp430_read_byte_noncache(IO5); }

int msp430_read_register(unsigned char addr) { return msp430_read_byte_noncache(addr); }

// Reads every address from 0x00 to 0x7f. Addresses absent from the table log an error and print
// the -1 result. Always returns 0.
int msp430_print_registers(void)
{
    for (int addr = 0; addr < 0x80; ++addr) {
        int v = msp430_read_byte_noncache(addr);
        printf("reg 0x%02x, value is 0x%02x\n", addr, v);
    }
    return 0;
}

// A negative addr dumps every table register; otherwise only the matching one is dumped. Each read
// goes straight to the device and is timed. The first failed read stops the dump with -1.
int msp430_debug_print_reg(int addr, int fields)
{
    if (init_check() != 0)
        return -1;
    bool found = false;
    for (const auto &r : msp430_regs_table) {
        if (addr >= 0 && r.addr != addr)
            continue;
        found = true;
        uint32_t start = plat_monotonic_ms();
        int v = device_read(r.addr);
        if (v < 0) {
            LOGMSG(LOG_err, "msp430: register read failed\n");
            return -1;
        }
        printf("0x%02x %s: 0x%02x (%u msec)\n", r.addr, r.label, v, plat_monotonic_ms() - start);
        // Each field prints (value >> shift) & mask; WHOLE registers have no fields to print.
        if (fields)
            for (int i = 0; i < r.n_fields; ++i)
                printf("%19s: 0x%02x\n", r.fields[i].label, (v >> r.fields[i].shift) & r.fields[i].mask);
    }
    // found stays false only when a non-negative addr matches no table entry.
    if (!found) {
        LOGMSG(LOG_err, "msp430: matching msp430 i2c address not found\n");
        return -1;
    }
    return 0;
}
