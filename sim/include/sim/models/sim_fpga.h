// The simulated FPGA at I2C 0x50, its I2C-to-SPI bridge at 0x60 and the
// serial NOR flash that holds its configuration images.
//
// The flash lives in "<root>/.sim/fpga-flash.bin" (8 MiB) so that every
// program on the simulator (the application's fixer, the flasher, the
// updater) sees the same images. The FPGA's power-on state comes from
// "<root>/.sim/fpga.conf", lines of "key value":
//   revision=MAJOR.MINOR.BUILD   (default 2.10.1)
//   golden=0|1                   the recovery image is running (major bit 7)
//   bridge=0|1                   the newer programming mechanism (default 1)
//   flash_busy_polls=N           status polls a program or erase stays busy
//   upload_image_size=N          bytes of a register-uploaded image
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/models/sim_fpga_picture.h"
#include "sim/models/sim_fpga_screen.h"
#include "sim/models/sim_i2c.h"

class sim_platform;

struct sim_fpga_config {
    int major = 2;
    int minor = 10;
    int build = 1;
    bool golden = false;
    bool bridge = true;
    int flash_busy_polls = 2;
    int upload_image_size = 0x2D0000;
};

// Reads "<root>/.sim/fpga.conf" over the defaults.
sim_fpga_config sim_fpga_read_config(const std::string &root);

// The serial NOR flash: erase sets bytes to 0xFF, programming can only
// clear bits. A flash file that does not exist yet starts as the unit
// leaves the factory: the first sector erased, the simulated FPGA image as
// main and golden image, and the jump table; an existing file shorter than
// the flash (an empty one too) is filled up erased. Thread-safe.
class sim_spi_flash
{
public:
    static constexpr uint32_t kSize = 0x800000;
    static constexpr uint32_t kPage = 256;
    static constexpr uint32_t kSector = 0x10000;

    explicit sim_spi_flash(std::string path);
    ~sim_spi_flash();
    sim_spi_flash(const sim_spi_flash &) = delete;
    sim_spi_flash &operator=(const sim_spi_flash &) = delete;

    std::vector<uint8_t> read(uint32_t addr, size_t len) const;
    // Programs within the page of `addr`: bytes past the page end wrap to
    // its start; each byte is ANDed into the cell.
    void program(uint32_t addr, const uint8_t *data, size_t len);
    void erase_sector(uint32_t addr);
    // Raw store for setting up tests (no flash semantics).
    void store(uint32_t addr, const std::vector<uint8_t> &data);
    // Every byte erased, for tests that start from an empty flash.
    void erase_all();
    // Fault: the next `count` page programs are accepted but change
    // nothing, as worn cells that no longer take a write (-1: all of them).
    void drop_programs(int count);
    // Changes with every program or erase.
    uint64_t generation() const;
    const std::string &path() const { return path_; }

private:
    bool ensure_file() const;
    std::string path_;
    mutable std::mutex lock_;
    mutable int fd_ = -1;
    uint64_t generation_ = 0;
    int drop_programs_ = 0;
};

// Image positions the flash writers use.
constexpr uint32_t kSimFpgaMainImage = 0x10000;
constexpr uint32_t kSimFpgaGoldenImage = 0x2E0000;
constexpr uint32_t kSimFpgaImageSize = 0x2D0000;

// The FPGA configuration image the simulated unit is installed with, as its
// slot in the flash holds it (kSimFpgaImageSize bytes), and its CRC-32 (what
// the firmware installs as "/etc/fpga-checksum").
const std::vector<uint8_t> &sim_fpga_shipped_image();
uint32_t sim_fpga_shipped_image_crc();

class sim_fpga final : public sim_i2c_reg_device
{
public:
    sim_fpga(sim_fpga_config config, std::shared_ptr<sim_spi_flash> flash);

    // Power-on state again (the MSP430 can reset the FPGA).
    void reset();
    // A new configuration, then power-on.
    void set_config(const sim_fpga_config &config);
    std::shared_ptr<sim_spi_flash> flash() const { return flash_; }

    uint8_t reg(uint8_t r) const;
    void set_reg(uint8_t r, uint8_t value);

    // Stream ports as loaded.
    std::vector<uint8_t> lut(int sel) const;
    std::vector<uint8_t> matrix(int sel) const; // the last write
    std::vector<uint8_t> bypass_mask(int slot) const;
    // What the screen path does to the picture on its way to the panel now:
    // the screen matrix, the last complete screen primary LUT and the bypass
    // mask in use. Shared until the next change, so a frame is coloured by
    // one consistent state.
    std::shared_ptr<const sim_fpga_screen> screen() const;
    // What the FPGA draws into the picture (sim_fpga_picture.h) with its
    // registers as they are now. Shared until the next register change.
    std::shared_ptr<const sim_fpga_picture> picture() const;
    // The video path to the capture port on a camera frame (packed UYVY,
    // w x h), in place: the flip as last latched, the scaler and the drawing
    // stages; the screen path is not on it. `frame_number` moves the zebra
    // stripes on; `input_width` is the width of the signal the frame was
    // scaled from. The camera runs the same stages, keeping the flip in the
    // pictures it paints.
    void video_path(uint8_t *frame, int w, int h, size_t stride, uint64_t frame_number, int input_width) const;
    std::array<uint8_t, 3> audio_clock() const;
    void set_audio_meters(const std::vector<uint8_t> &bytes);
    // Rising edges of the flip latch (0x04 bit 7) and of the scaler update
    // (0x59 bit 5).
    int flip_latches() const;
    int scaler_updates() const;
    // The flip the picture gets on its way to the capture port, as last
    // latched: bit 0 horizontal, bit 1 vertical.
    int picture_flip() const;
    // Register upload: bytes received for the running upload, and how many
    // uploads completed.
    int uploads_completed() const;

    // Fault: after `after_writes` further writes to the stream register
    // `reg` (LUT data, matrix, mask, upload data), the next one fails with
    // EIO; the ones after it succeed again.
    void fail_stream_write(uint8_t reg, int after_writes);

    // sim_i2c_slave
    int on_write(const uint8_t *data, size_t len) override;
    int on_read(uint8_t *buf, size_t len) override;

protected:
    uint8_t read_reg(uint8_t reg) override;
    void write_reg(uint8_t reg, uint8_t value) override;
    bool auto_increment(uint8_t reg) const override;

private:
    void power_on();
    void upload_data(const uint8_t *data, size_t len);
    uint32_t crc_of(uint32_t addr);

    sim_fpga_config config_;
    std::shared_ptr<sim_spi_flash> flash_;
    mutable std::mutex lock_;
    std::array<uint8_t, 256> regs_{};
    std::array<std::vector<uint8_t>, 4> luts_;
    std::array<std::vector<uint8_t>, 2> matrices_;
    std::array<std::vector<uint8_t>, 2> masks_;
    bool mask_restart_ = true;
    std::vector<uint8_t> screen_lut_;
    uint64_t screen_changes_ = 0;
    mutable uint64_t screen_built_ = ~0ull;
    mutable std::shared_ptr<const sim_fpga_screen> screen_;
    // Every register write, meter change and power-on counts.
    uint64_t picture_changes_ = 0;
    mutable uint64_t picture_built_ = ~0ull;
    mutable std::shared_ptr<const sim_fpga_picture> picture_;
    // 0x05 and 0x59 as the last scaler update (0x59 bit 5 rising) took them.
    uint8_t scaler_squeeze_ = 0;
    uint8_t scaler_zoom_ = 0;
    std::array<uint8_t, 3> audio_clock_{};
    std::vector<uint8_t> meters_ = std::vector<uint8_t>(64, 0);
    size_t meter_pos_ = 0;
    int flip_latches_ = 0;
    int picture_flip_ = 0;
    int scaler_updates_ = 0;
    int upload_type_ = 0;
    uint32_t upload_pos_ = 0;
    int uploads_completed_ = 0;
    int fault_reg_ = -1;
    int fault_countdown_ = 0;
    uint64_t crc_generation_ = ~0ull;
    uint32_t crc_main_ = 0, crc_golden_ = 0;
};

// The bridge: SPI commands as combined I2C transfers, [opcode, address]
// followed by the data read or written.
class sim_spi_bridge final : public sim_i2c_slave
{
public:
    sim_spi_bridge(std::shared_ptr<sim_spi_flash> flash, int busy_polls);

    // Status reads that a program or erase keeps the busy bit set; -1 keeps
    // it set for ever (a flash that never finishes).
    void set_busy_polls(int polls);
    // Every command executed, as text: "read 7fff00 34", "program 020000 256",
    // "erase 020000", "wren", "status"; commands ignored while busy or
    // without write enable show as "ignored ...".
    std::vector<std::string> commands() const;
    void clear_commands();
    int status_reads() const;

    void begin_transfer() override;
    int on_write(const uint8_t *data, size_t len) override;
    int on_read(uint8_t *buf, size_t len) override;
    void end_transfer() override;

private:
    void execute_pending();
    void note(const std::string &text);
    bool accept_write_command(const char *what);

    std::shared_ptr<sim_spi_flash> flash_;
    mutable std::mutex lock_;
    int busy_polls_;
    int busy_left_ = 0;
    bool write_enabled_ = false;
    // The command of the transfer under way.
    int opcode_ = -1;
    uint32_t addr_ = 0;
    uint32_t read_pos_ = 0;
    std::vector<uint8_t> data_;
    std::vector<std::string> commands_;
    int status_reads_ = 0;
};

// Attaches the FPGA, and the bridge unless configured absent, to
// "/dev/i2c-1", and hands the MSP430 (installed before) the FPGA's reset.
void sim_fpga_install(sim_platform &sim);
std::shared_ptr<sim_fpga> sim_fpga_get(sim_platform &sim);
std::shared_ptr<sim_spi_bridge> sim_spi_bridge_get(sim_platform &sim);
std::shared_ptr<sim_spi_flash> sim_spi_flash_get(sim_platform &sim);
