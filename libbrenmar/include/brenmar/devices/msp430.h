// The MSP430 microcontroller at I2C bus 1, slave 0x12: keys, wheel,
// proximity and touch sensors, tilt sensor, lock switch, tally input and
// battery in; backlight or OLED panel, LEDs and fan out; the expansion port;
// and its firmware upload.
//
// Read-write registers are cached (only this driver changes them), so a
// field write costs one bus write once the register is known. The driver's
// event thread reads the input registers when the chip raises GPIO 0 and
// queues the input as events for msp430_get_event.
//
// Every call but msp430_get_event belongs to one thread (the main thread in
// kt9_app); results are -1 on failure unless a comment says otherwise.
#pragma once

#include <cstdint>

#include "brenmar/base/event_types.h"

enum msp430_reg_access {
    MSP430_REG_ACCESS_RD_ONLY = 0,
    MSP430_REG_ACCESS_WR_ONLY = 1,
    MSP430_REG_ACCESS_RD_WR = 2,
};

enum msp430_enable_type {
    MSP430_ENABLE_HORIZ_TOP = 0,
    MSP430_ENABLE_HORIZ_BOTTOM,
    MSP430_ENABLE_IMAGE_FLIP,
    MSP430_ENABLE_BACKLIGHT_ON,
    MSP430_ENABLE_BACKLIGHT_PWM,
    MSP430_ENABLE_BATTERY_POLL_ON,
    MSP430_ENABLE_PROX_ON,
    MSP430_ENABLE_TEMP_ON,
    MSP430_ENABLE_LED_ON,
    MSP430_ENABLE_DEBUG_ON,
    MSP430_ENABLE_LOW_POWER_1,
    MSP430_ENABLE_LOW_POWER_2,
    MSP430_ENABLE_TOUCH,
    MSP430_ENABLE_DUAL_TOUCH,
    MSP430_ENABLE_X_TOUCH,
    MSP430_ENABLE_EXT_PLATE_POWER,
    MSP430_ENABLE_PROX_SENS_1,
    MSP430_ENABLE_PROX_SENS_2,
    MSP430_ENABLE_PROX_SENS_CUST,
    MSP430_ENABLE_PROX_SENS_CUST_SET,
    MSP430_ENABLE_RESET,
    MSP430_ENABLE_POWER_SUPPLY_RESET,
    MSP430_ENABLE_RUN_SELF_TEST,
    MSP430_ENABLE_RESET_PENDING,
};

enum msp430_mode_type {
    MSP430_MODE_AUDIO_DETECT = 0,
    MSP430_MODE_ANALOG_VIDEO = 1,
    MSP430_MODE_SDI_OUT = 2,
    MSP430_MODE_HDMI_OUT = 3,
    MSP430_MODE_SDI = 4,
    MSP430_MODE_HDMI = 5,
    MSP430_MODE_GUIDES = 6,
};

enum msp430_prox_sensitivity_level {
    MSP430_PROX_SENSITIVITY_LOW = 0,
    MSP430_PROX_SENSITIVITY_MEDIUM = 1,
    MSP430_PROX_SENSITIVITY_MEDIUM_HIGH = 2,
    MSP430_PROX_SENSITIVITY_HIGH = 3,
};

enum msp430_fan_level {
    MSP430_FAN_LEVEL_OFF = 0,
    MSP430_FAN_LEVEL_LOW = 1,
    MSP430_FAN_LEVEL_MEDIUM = 2,
    MSP430_FAN_LEVEL_HIGH = 3,
};

enum msp430_io_ctrl_reg {
    MSP430_IO_CTRL_REG_IO1 = 0,
    MSP430_IO_CTRL_REG_IO2 = 1,
    MSP430_IO_CTRL_REG_IO3 = 2,
    MSP430_IO_CTRL_REG_IO4 = 3,
    MSP430_IO_CTRL_REG_IO5 = 4,
};

enum msp430_display_panel_type {
    MSP430_DISPLAY_PANEL_TYPE_UNKNOWN = 0,
    MSP430_DISPLAY_PANEL_TYPE_SB = 1,
    MSP430_DISPLAY_PANEL_TYPE_HB = 2,
    MSP430_DISPLAY_PANEL_TYPE_OLED = 3,
};

enum msp430_prog_type {
    MSP430_TYPE_IDLE = 0,
    MSP430_TYPE_IV = 5,
    MSP430_TYPE_MAIN = 9,
};

// Opens the chip, writes its start-up enables, arms the interrupt line and
// starts the event thread; -1 when already open or on any failure (then
// nothing stays open).
int msp430_init(void);
// Stops the event thread and closes everything; nothing when not open.
void msp430_uninit(void);
// 1 while the driver is open.
int msp430_is_initialized(void);

// 1 and the oldest queued event, 0 when none (the record is left alone),
// -1 when the driver is not open. Any thread.
int msp430_get_event(struct event *event);

// Tilt sensor: signed raw angles.
int msp430_horizon_get_phi(void);
int msp430_horizon_get_theta(void);
int msp430_horizon_set_sensitivity(int val); // 0-15
int msp430_horizon_set_dampening(int val);   // 0-15
int msp430_horizon_calibrate(void);          // the present tilt becomes zero
int msp430_horizon_set_indicator_position(int top, int bottom);

// 1 locked, 0 unlocked, -1 when the switch cannot be read.
int msp430_get_locked(void);
int msp430_get_tally(void);
enum msp430_display_panel_type msp430_display_panel_type_get(void);
// Battery volts x 10.
int msp430_voltage_level_get(void);
int msp430_battery_level_get(int *present, int *level);
int msp430_firmware_version_get(void);
int msp430_oled_firmware_version_get(void);
int msp430_temp_get(void);
int msp430_mode_get(enum msp430_mode_type type);

int msp430_backlight_brightness_set(uint16_t val);
int msp430_backlight_enable(int enable);
int msp430_oled_panel_enable(int enable);
int msp430_set_leds(int r, int g, int b);
int msp430_set_fan_level(enum msp430_fan_level level);
int msp430_prox_enable(int enable);
int msp430_set_prox_sensitivity_level(enum msp430_prox_sensitivity_level level);
int msp430_prox_sensitivity_set(uint16_t val);
int msp430_set_init_complete(void);
int msp430_battery_poll_enable(int enable);
int msp430_sunhood_mode_enable(int enable);
int msp430_lockout_enable(int non_touch, int touch);
int msp430_reset_fpga(void);
int msp430_reset_device(void);
int msp430_enable_get(enum msp430_enable_type type);
int msp430_enable_set(enum msp430_enable_type type, int enable);
int msp430_io_ctrl_reg_set(enum msp430_io_ctrl_reg reg, int val);
int msp430_io_ctrl_reg_get(enum msp430_io_ctrl_reg reg);

// Expansion port.
int msp430_peripheral_present(void);
// At least 30 ms after the previous call: 1 when a byte is waiting.
int msp430_peripheral_data_ready(void);
int msp430_peripheral_data_fetch(void);
int msp430_peripheral_data_send(unsigned char data);
int msp430_peripheral_enable(void);
int msp430_xport_ctl_get(void);
int msp430_xport_ctl_set(int val);
int msp430_xport_data_get(void);

// Diagnostics (standard output).
int msp430_read_register(unsigned char addr);
int msp430_print_registers(void);
int msp430_debug_print_reg(int addr, int fields);

// Firmware upload through the boot loader: start, the image bytes, end.
// The protocol waits about 13 s in fixed sleeps.
int msp430_upload_start(int oled, enum msp430_prog_type type);
int msp430_upload_send_data(const unsigned char *buf, int len, int write_size);
// 0 for a good image (or when no upload was started), -1 otherwise.
int msp430_upload_end(void);
int msp430_enter_bsl(void);
