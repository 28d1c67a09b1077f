/*
 * Simulates an FPGA on the I2C bus at 0x50, an SPI NOR flash kept in a file under the simulator
 * root, and an optional SPI bridge at 0x60 through which software can talk to that flash directly.
 * The FPGA keeps a 256-byte register file behind a pointer set by the first byte of each write. A
 * few streaming registers collect tables, masks, audio clock bytes and image uploads instead of
 * auto-incrementing. The FPGA and the bridge share one flash object, whose generation counter
 * tells the FPGA when its cached image CRCs are stale. The screen and picture snapshots are
 * rebuilt lazily from change counters that every relevant write bumps. A bridge transfer runs
 * begin_transfer, then on_write and on_read, then end_transfer, and program and erase commands
 * take effect only at the end.
 */
#include "sim/models/sim_fpga.h"
#include "sim/sim_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "sim/models/sim_msp430.h"
#include "sim/sim_control.h"
#include "sim/sim_platform.h"

namespace
{

// Addresses in the FPGA's register file, as used for the pointer byte of an on_write.
constexpr uint8_t REG_FLIP = 0x04;
constexpr uint8_t REG_SCALE = 0x05;
constexpr uint8_t REG_REV_MINOR = 0x14;
constexpr uint8_t REG_REV_MAJOR = 0x15;
constexpr uint8_t REG_AUDIO_LEVEL = 0x19;
constexpr uint8_t REG_REV_BUILD = 0x35;
constexpr uint8_t REG_ZOOM = 0x59;
constexpr uint8_t REG_UPLOAD = 0x60;
constexpr uint8_t REG_UPLOAD_DATA = 0x61;
constexpr uint8_t REG_CRC_MAIN = 0x62;
constexpr uint8_t REG_CRC_GOLDEN = 0x66;
constexpr uint8_t REG_MATRIX_SCREEN = 0x6e;
constexpr uint8_t REG_MATRIX_OUTPUT = 0x6f;
constexpr uint8_t REG_LUT_SELECT = 0x70;
constexpr uint8_t REG_LUT_DATA = 0x71;
constexpr uint8_t REG_AUDIO_CLOCK = 0xa1;
constexpr uint8_t REG_AUDIO_METERS = 0xa3;
constexpr uint8_t REG_BYPASS_DATA = 0xd8;
constexpr uint8_t REG_BYPASS_CONTROL = 0xd9;

// Status values held in REG_UPLOAD: a new upload is accepted only while the idle bit is set, and
// busy-ready replaces it while image data is being taken.
constexpr uint8_t kUploadIdle = 0x02;
constexpr uint8_t kUploadBusyReady = 0x40;
// Values written to REG_UPLOAD that choose a golden or main image upload, or a rewrite of the jump
// table.
constexpr int kTypeGolden = 5;
constexpr int kTypeMain = 9;
constexpr int kTypeJump = 13;

// Flash address of the jump table, written when a fresh flash file is created and again by a
// jump-type upload.
constexpr uint32_t kJumpAddr = 0x7FFF00;
const uint8_t kJumpTable[34] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                0xff, 0xff, 0xff, 0xff, 0xbd, 0xb3, 0xc4, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0xfe, 0x00, 0x00, 0x00, 0x03, 0x2e, 0x00, 0x00};

// Flash opcodes the bridge understands; READ, PROGRAM and ERASE must be followed by three address
// bytes.
constexpr uint8_t SPI_READ = 0x03;
constexpr uint8_t SPI_PROGRAM = 0x02;
constexpr uint8_t SPI_STATUS = 0x05;
constexpr uint8_t SPI_WREN = 0x06;
constexpr uint8_t SPI_ERASE = 0xD8;
// Bits in the byte answered to SPI_STATUS.
constexpr uint8_t kStatusBusy = 0x01;
constexpr uint8_t kStatusWriteEnabled = 0x02;

// Six hex digits cover a 24-bit flash address, e.g. 0x10000 gives "010000".
std::string hex_addr(uint32_t addr)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%06x", addr);
    return buf;
}

} // namespace

// Keys other than a three-part revision must be whole numbers; strtol with base 0 also accepts hex
// such as 0x180000. A bad or unknown entry is reported on stderr and leaves that field at its
// default.
sim_fpga_config sim_fpga_read_config(const std::string &root)
{
    const std::string file = root + "/.sim/fpga.conf";
    sim_fpga_config config;
    sim_read_settings(file, [&](const std::string &key, const std::string &value) {
        char *end = nullptr;
        const long number = strtol(value.c_str(), &end, 0);
        const bool is_number = *end == '\0';
        // Checked before the number test because a dotted revision is not a number; a revision
        // that does not yield three fields falls through and is reported as a bad value or an
        // unknown key.
        if (key == "revision" && sscanf(value.c_str(), "%d.%d.%d", &config.major, &config.minor, &config.build) == 3)
            return;
        if (!is_number)
            fprintf(stderr, "simulator: %s: bad value for %s: %s\n", file.c_str(), key.c_str(), value.c_str());
        else if (key == "golden")
            config.golden = number != 0;
        else if (key == "bridge")
            config.bridge = number != 0;
        else if (key == "flash_busy_polls")
            config.flash_busy_polls = static_cast<int>(number);
        else if (key == "upload_image_size")
            config.upload_image_size = static_cast<int>(number);
        else
            fprintf(stderr, "simulator: %s: unknown key %s\n", file.c_str(), key.c_str());
    });
    return config;
}

// --- the shipped image ---

const std::vector<uint8_t> &sim_fpga_shipped_image()
{
    // A bitstream of our own: a header line and 1.5 MiB of a fixed
    // pseudo-random sequence, the rest of the slot erased, as a real image
    // leaves its slot.
    static const std::vector<uint8_t> image = [] {
        // Built once on first call; bytes that are not written below stay 0xff, like erased flash.
        std::vector<uint8_t> out(kSimFpgaImageSize, 0xff);
        const char header[] = "KT9 simulated FPGA configuration image\n";
        // The header's terminating NUL is not copied, so the generated bytes start right after the
        // newline.
        std::copy(header, header + sizeof(header) - 1, out.begin());
        // A 32-bit xorshift with shifts 13, 17 and 5 gives the same bytes on every run, up to
        // offset 0x180000 (1.5 MiB).
        uint32_t state = 0x2545f491;
        for (size_t i = sizeof(header) - 1; i < 0x180000; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            out[i] = static_cast<uint8_t>(state);
        }
        return out;
    }();
    return image;
}

// The CRC-32 of the whole slot-sized image, padding included. It is computed once and equals what
// crc_of reports for a slot that still holds the shipped image.
uint32_t sim_fpga_shipped_image_crc()
{
    static const uint32_t crc = [] {
        const std::vector<uint8_t> &image = sim_fpga_shipped_image();
        return static_cast<uint32_t>(crc32(0L, image.data(), static_cast<uInt>(image.size())));
    }();
    return crc;
}

// --- flash ---

sim_spi_flash::sim_spi_flash(std::string path) : path_(std::move(path)) {}

// fd_ is opened lazily by ensure_file, so it may never have been opened.
sim_spi_flash::~sim_spi_flash()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Created on first use as the factory leaves it; an existing file (from an
// earlier run or another program) is kept, and one shorter than the flash
// is filled up erased (so an empty file gives an empty flash).
bool sim_spi_flash::ensure_file() const
{
    // Once the file is open, its descriptor is kept for the life of the object.
    if (fd_ >= 0)
        return true;
    struct stat st;
    // Freshness is decided before open because O_CREAT makes the file exist. Only ENOENT counts as
    // missing; any other stat failure is treated as an existing file.
    const bool fresh = ::stat(path_.c_str(), &st) != 0 && errno == ENOENT;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return false;
    // A new file gets the whole flash at once: both image slots hold the shipped image, the jump
    // table is in place, and everything else is 0xff.
    if (fresh) {
        std::vector<uint8_t> shipped(kSize, 0xff);
        const std::vector<uint8_t> &image = sim_fpga_shipped_image();
        for (uint32_t slot : {kSimFpgaMainImage, kSimFpgaGoldenImage})
            std::copy(image.begin(), image.end(), shipped.begin() + slot);
        std::copy(kJumpTable, kJumpTable + sizeof(kJumpTable), shipped.begin() + kJumpAddr);
        return ::pwrite(fd_, shipped.data(), shipped.size(), 0) == static_cast<ssize_t>(shipped.size());
    }
    // A shorter file is padded with 0xff at its end. A file longer than the flash is left as it
    // is.
    if (::fstat(fd_, &st) == 0 && st.st_size < static_cast<off_t>(kSize)) {
        std::vector<uint8_t> erased(kSize - static_cast<size_t>(st.st_size), 0xff);
        if (::pwrite(fd_, erased.data(), erased.size(), st.st_size) != static_cast<ssize_t>(erased.size()))
            return false;
    }
    return true;
}

// Reads wrap at the end of the flash. For example, addr kSize-2 with len 4 gives the last two
// bytes, then bytes 0 and 1. If the file can't be opened the result is all 0xff, and a failed
// pread leaves the unread rest at 0xff.
std::vector<uint8_t> sim_spi_flash::read(uint32_t addr, size_t len) const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<uint8_t> out(len, 0xff);
    if (!ensure_file())
        return out;
    for (size_t done = 0; done < len;) {
        uint32_t at = (addr + static_cast<uint32_t>(done)) % kSize;
        size_t n = std::min(len - done, static_cast<size_t>(kSize - at));
        if (::pread(fd_, out.data() + done, n, at) < 0)
            break;
        done += n;
    }
    return out;
}

// Programs like NOR flash: bits can only be cleared, so 0x0f programmed over 0xf0 leaves 0x00.
// Bytes past the end of the page wrap to its start because the index is taken mod kPage. While
// drop_programs_ is nonzero the call is discarded; a positive count is used up one call at a time,
// and a negative one discards every call.
void sim_spi_flash::program(uint32_t addr, const uint8_t *data, size_t len)
{
    std::lock_guard<std::mutex> g(lock_);
    if (drop_programs_ != 0) {
        if (drop_programs_ > 0)
            --drop_programs_;
        return;
    }
    if (!ensure_file())
        return;
    // The address is wrapped into the flash before its page is found, so an address past the end
    // lands near the start.
    addr %= kSize;
    const uint32_t page = addr - addr % kPage;
    uint8_t cells[kPage];
    if (::pread(fd_, cells, kPage, page) != static_cast<ssize_t>(kPage))
        return;
    for (size_t i = 0; i < len; ++i)
        cells[(addr - page + i) % kPage] &= data[i];
    // generation_ moves only when the page was really written back, which keeps cached CRCs valid
    // across failed writes.
    if (::pwrite(fd_, cells, kPage, page) == static_cast<ssize_t>(kPage))
        ++generation_;
}

// Sets how many later program calls are silently lost; a negative count loses all of them until it
// is set to 0.
void sim_spi_flash::drop_programs(int count)
{
    std::lock_guard<std::mutex> g(lock_);
    drop_programs_ = count;
}

// Erases the whole sector that holds addr to 0xff, whatever offset inside the sector is given.
void sim_spi_flash::erase_sector(uint32_t addr)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!ensure_file())
        return;
    addr %= kSize;
    std::vector<uint8_t> erased(kSector, 0xff);
    if (::pwrite(fd_, erased.data(), kSector, addr - addr % kSector) == static_cast<ssize_t>(kSector))
        ++generation_;
}

void sim_spi_flash::erase_all()
{
    std::lock_guard<std::mutex> g(lock_);
    if (!ensure_file())
        return;
    std::vector<uint8_t> erased(kSize, 0xff);
    if (::pwrite(fd_, erased.data(), erased.size(), 0) == static_cast<ssize_t>(erased.size()))
        ++generation_;
}

// Unlike program, store writes the bytes as they are, without AND semantics. A range past the end
// is rejected rather than wrapped.
void sim_spi_flash::store(uint32_t addr, const std::vector<uint8_t> &data)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!ensure_file() || addr + data.size() > kSize)
        return;
    if (::pwrite(fd_, data.data(), data.size(), addr) == static_cast<ssize_t>(data.size()))
        ++generation_;
}

// Counts successful changes to the flash. sim_fpga compares this with its own copy to decide when
// to recompute CRCs.
uint64_t sim_spi_flash::generation() const
{
    std::lock_guard<std::mutex> g(lock_);
    return generation_;
}

// --- FPGA ---

sim_fpga::sim_fpga(sim_fpga_config config, std::shared_ptr<sim_spi_flash> flash)
    : config_(config), flash_(std::move(flash))
{
    // Runs without the lock; no other thread can see the object yet.
    power_on();
}

// The caller must hold lock_ or be the constructor. Bit 7 of the major revision register carries
// the golden flag, so the major number keeps only 7 bits. REG_UPLOAD starts idle so an upload can
// begin. Both change counters are bumped so that cached snapshots are rebuilt, and mask_restart_
// makes the first bypass data replace the mask.
void sim_fpga::power_on()
{
    regs_.fill(0);
    regs_[REG_REV_MINOR] = static_cast<uint8_t>(config_.minor);
    regs_[REG_REV_MAJOR] = static_cast<uint8_t>((config_.major & 0x7f) | (config_.golden ? 0x80 : 0));
    regs_[REG_REV_BUILD] = static_cast<uint8_t>(config_.build);
    regs_[REG_UPLOAD] = kUploadIdle;
    for (auto &l : luts_)
        l.clear();
    for (auto &m : matrices_)
        m.clear();
    for (auto &m : masks_)
        m.clear();
    mask_restart_ = true;
    screen_lut_.clear();
    ++screen_changes_;
    audio_clock_ = {};
    upload_type_ = 0;
    upload_pos_ = 0;
    picture_flip_ = 0;
    scaler_squeeze_ = 0;
    scaler_zoom_ = 0;
    ++picture_changes_;
}

void sim_fpga::reset()
{
    std::lock_guard<std::mutex> g(lock_);
    power_on();
}

void sim_fpga::set_config(const sim_fpga_config &config)
{
    std::lock_guard<std::mutex> g(lock_);
    config_ = config;
    power_on();
}

// Returns the stored byte. Unlike read_reg it neither computes the CRC registers nor moves the
// pointer.
uint8_t sim_fpga::reg(uint8_t r) const
{
    std::lock_guard<std::mutex> g(lock_);
    return regs_[r];
}

// Stores directly, skipping write_reg: read-only registers change, and no latch edges or uploads
// are triggered.
void sim_fpga::set_reg(uint8_t r, uint8_t value)
{
    std::lock_guard<std::mutex> g(lock_);
    regs_[r] = value;
    ++picture_changes_;
}

// The selector is masked to 0-3 (matrices and masks to 0-1) and a copy is returned.
std::vector<uint8_t> sim_fpga::lut(int sel) const
{
    std::lock_guard<std::mutex> g(lock_);
    return luts_[static_cast<size_t>(sel & 3)];
}

std::vector<uint8_t> sim_fpga::matrix(int sel) const
{
    std::lock_guard<std::mutex> g(lock_);
    return matrices_[static_cast<size_t>(sel & 1)];
}

std::vector<uint8_t> sim_fpga::bypass_mask(int slot) const
{
    std::lock_guard<std::mutex> g(lock_);
    return masks_[static_cast<size_t>(slot & 1)];
}

// Rebuilt only when screen_changes_ has moved since the last build, and otherwise shared. Bit 0 of
// the bypass control turns bypass on and bit 2 chooses the mask shown. The screen uses matrix 0
// and screen_lut_, never a LUT that is still arriving.
std::shared_ptr<const sim_fpga_screen> sim_fpga::screen() const
{
    std::lock_guard<std::mutex> g(lock_);
    if (!screen_ || screen_built_ != screen_changes_) {
        const uint8_t control = regs_[REG_BYPASS_CONTROL];
        screen_ = std::make_shared<const sim_fpga_screen>(matrices_[0], screen_lut_, (control & 1) != 0,
                                                          masks_[(control >> 2) & 1]);
        screen_built_ = screen_changes_;
    }
    return screen_;
}

// Rebuilt when picture_changes_ has moved. It takes the register file, the scaler values latched
// by REG_ZOOM's edge rather than the raw REG_SCALE, and the leading meter bytes.
std::shared_ptr<const sim_fpga_picture> sim_fpga::picture() const
{
    std::lock_guard<std::mutex> g(lock_);
    if (!picture_ || picture_built_ != picture_changes_) {
        sim_fpga_video_regs state;
        state.regs = regs_;
        state.scaler_squeeze = scaler_squeeze_;
        state.scaler_zoom = scaler_zoom_;
        std::copy(meters_.begin(), meters_.begin() + static_cast<std::ptrdiff_t>(state.meters.size()),
                  state.meters.begin());
        picture_ = std::make_shared<const sim_fpga_picture>(state);
        picture_built_ = picture_changes_;
    }
    return picture_;
}

void sim_fpga::video_path(uint8_t *frame, int w, int h, size_t stride, uint64_t frame_number, int input_width) const
{
    // The picture is turned on its way in and scaled; the tools, guides and
    // scopes measure and draw on it then, belonging to the picture as it
    // came in and turning with it: upright on a panel that hangs upside
    // down, as the on-screen display is. The screen path lies on the way to
    // the panel (sim_panel.h), not here.
    const std::shared_ptr<const sim_fpga_picture> drawing = picture();
    // The flip applied is the value latched by REG_FLIP's rising edge, not REG_FLIP's current
    // bits.
    const int flip = picture_flip();
    sim_fpga_flip(frame, w, h, stride, flip);
    drawing->scale(frame, w, h, stride, input_width, flip);
    drawing->draw(frame, w, h, stride, frame_number, flip);
}

// The bytes last streamed into REG_AUDIO_CLOCK.
std::array<uint8_t, 3> sim_fpga::audio_clock() const
{
    std::lock_guard<std::mutex> g(lock_);
    return audio_clock_;
}

// Padded or cut to 64 bytes. Reads of REG_AUDIO_METERS then cycle through them.
void sim_fpga::set_audio_meters(const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> g(lock_);
    meters_ = bytes;
    meters_.resize(64, 0);
    ++picture_changes_;
}

int sim_fpga::flip_latches() const
{
    std::lock_guard<std::mutex> g(lock_);
    return flip_latches_;
}

int sim_fpga::picture_flip() const
{
    std::lock_guard<std::mutex> g(lock_);
    return picture_flip_;
}

int sim_fpga::scaler_updates() const
{
    std::lock_guard<std::mutex> g(lock_);
    return scaler_updates_;
}

int sim_fpga::uploads_completed() const
{
    std::lock_guard<std::mutex> g(lock_);
    return uploads_completed_;
}

// Arms a single fault. Writes to reg that carry a payload succeed after_writes times, and the next
// one returns -EIO and disarms the fault. For example, after_writes 2 makes the third such write
// fail. Pointer-only writes of one byte are not counted.
void sim_fpga::fail_stream_write(uint8_t reg, int after_writes)
{
    std::lock_guard<std::mutex> g(lock_);
    fault_reg_ = reg;
    fault_countdown_ = after_writes;
}

// The first byte sets the pointer, and meter_pos_ is reset so that the next meter read starts at
// byte 0. Streaming registers take the whole payload; other registers take it byte by byte with
// auto-increment.
int sim_fpga::on_write(const uint8_t *data, size_t len)
{
    std::lock_guard<std::mutex> g(lock_);
    if (len == 0)
        return 0;
    const uint8_t reg = data[0];
    // fault_reg_ is -1 when disarmed, which no register byte matches.
    if (reg == fault_reg_ && len > 1) {
        if (fault_countdown_-- == 0) {
            fault_reg_ = -1;
            return -EIO;
        }
    }
    const uint8_t *payload = data + 1;
    const size_t n = len - 1;
    pointer_ = reg;
    meter_pos_ = 0;
    switch (reg) {
    case REG_MATRIX_SCREEN:
    case REG_MATRIX_OUTPUT:
        // Each write replaces the matrix instead of appending. Only the screen matrix counts as a
        // screen change.
        matrices_[reg - REG_MATRIX_SCREEN].assign(payload, payload + n);
        screen_changes_ += reg == REG_MATRIX_SCREEN;
        return 0;
    case REG_LUT_DATA: {
        // Payloads append across writes until REG_LUT_SELECT clears the LUT. LUT 0 is copied to
        // the screen only when its size reaches kLutBytes exactly.
        const int sel = regs_[REG_LUT_SELECT] & 3;
        auto &lut = luts_[sel];
        lut.insert(lut.end(), payload, payload + n);
        // The screen keeps its LUT until a new one has arrived whole.
        if (sel == 0 && lut.size() == sim_fpga_screen::kLutBytes) {
            screen_lut_ = lut;
            ++screen_changes_;
        }
        return 0;
    }
    case REG_BYPASS_DATA: {
        // A pointer-only write leaves both the mask and the restart flag untouched.
        if (n == 0)
            return 0;
        // Bit 1 of the control chooses the slot being written, independent of bit 2, which chooses
        // the slot shown. After a control write the first data replaces the mask and later data
        // appends to it.
        auto &mask = masks_[(regs_[REG_BYPASS_CONTROL] >> 1) & 1];
        if (mask_restart_)
            mask.clear();
        mask_restart_ = false;
        mask.insert(mask.end(), payload, payload + n);
        ++screen_changes_;
        return 0;
    }
    case REG_AUDIO_CLOCK:
        // At most three bytes are taken. A shorter payload leaves the remaining bytes as they
        // were.
        for (size_t i = 0; i < n && i < audio_clock_.size(); ++i)
            audio_clock_[i] = payload[i];
        return 0;
    case REG_UPLOAD_DATA: upload_data(payload, n); return 0;
    default: break;
    }
    // pointer_ is a uint8_t, so auto-increment wraps from 0xff to 0x00.
    for (size_t i = 0; i < n; ++i) {
        write_reg(pointer_, payload[i]);
        if (auto_increment(pointer_))
            ++pointer_;
    }
    return 0;
}

// The meter register streams meters_ cyclically without moving the pointer. Other reads
// auto-increment, so four bytes read from REG_CRC_MAIN give the main CRC low byte first.
int sim_fpga::on_read(uint8_t *buf, size_t len)
{
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < len; ++i) {
        if (pointer_ == REG_AUDIO_METERS) {
            buf[i] = meters_[meter_pos_++ % meters_.size()];
            continue;
        }
        buf[i] = read_reg(pointer_);
        if (auto_increment(pointer_))
            ++pointer_;
    }
    return 0;
}

// Streaming registers keep the pointer, so consecutive bytes all go to the same register.
bool sim_fpga::auto_increment(uint8_t reg) const
{
    switch (reg) {
    case REG_UPLOAD_DATA:
    case REG_MATRIX_SCREEN:
    case REG_MATRIX_OUTPUT:
    case REG_LUT_DATA:
    case REG_AUDIO_CLOCK:
    case REG_AUDIO_METERS:
    case REG_BYPASS_DATA: return false;
    default: return true;
    }
}

// CRCs the whole slot, not just the uploaded length, so the erased bytes after an image count too.
uint32_t sim_fpga::crc_of(uint32_t addr)
{
    auto image = flash_->read(addr, kSimFpgaImageSize);
    return static_cast<uint32_t>(crc32(0L, image.data(), static_cast<uInt>(image.size())));
}

uint8_t sim_fpga::read_reg(uint8_t reg)
{
    // Main CRC at 0x62-0x65 and golden at 0x66-0x69, low byte first; e.g. 0x67 gives bits 8-15 of
    // the golden CRC. Both are recomputed together only after the flash generation has changed.
    if (reg >= REG_CRC_MAIN && reg < REG_CRC_GOLDEN + 4) {
        if (crc_generation_ != flash_->generation()) {
            crc_generation_ = flash_->generation();
            crc_main_ = crc_of(kSimFpgaMainImage);
            crc_golden_ = crc_of(kSimFpgaGoldenImage);
        }
        const uint32_t crc = reg < REG_CRC_GOLDEN ? crc_main_ : crc_golden_;
        return static_cast<uint8_t>(crc >> (8 * ((reg - REG_CRC_MAIN) % 4)));
    }
    return regs_[reg];
}

void sim_fpga::write_reg(uint8_t reg, uint8_t value)
{
    // The old value is needed for edge detection and for the upload idle check.
    const uint8_t old = regs_[reg];
    switch (reg) {
    case REG_REV_MINOR:
    case REG_REV_MAJOR:
    case REG_REV_BUILD:
    // Returning here skips both the store and the change counter.
    case REG_AUDIO_LEVEL: return; // read only
    case REG_UPLOAD:
        // While an upload is busy, writes here are ignored.
        if (!(old & kUploadIdle))
            return; // an upload is under way
        // Whole sectors are erased from the slot base, one sector at a time, until
        // upload_image_size is covered, so a partly covered last sector is erased whole.
        // REG_UPLOAD then shows busy-ready rather than the type written, because the code returns
        // before the value is stored.
        if (value == kTypeGolden || value == kTypeMain) {
            // The FPGA erases the image's region itself, then takes the
            // data through the data register.
            const uint32_t base = value == kTypeGolden ? kSimFpgaGoldenImage : kSimFpgaMainImage;
            const uint32_t size = static_cast<uint32_t>(config_.upload_image_size);
            for (uint32_t s = base; s < base + size; s += sim_spi_flash::kSector)
                flash_->erase_sector(s);
            upload_type_ = value;
            upload_pos_ = 0;
            regs_[REG_UPLOAD] = kUploadBusyReady;
        } else if (value == kTypeJump) {
            // A jump upload finishes at once and REG_UPLOAD stays idle. Any other value written
            // here is ignored.
            flash_->erase_sector(kJumpAddr);
            flash_->program(kJumpAddr, kJumpTable, sizeof(kJumpTable));
            ++uploads_completed_;
        }
        return;
    // Selecting a LUT clears it so its data starts fresh; the selector value is then stored.
    case REG_LUT_SELECT: luts_[value & 3].clear(); break;
    // The next REG_BYPASS_DATA write will replace the chosen mask instead of appending.
    case REG_BYPASS_CONTROL:
        mask_restart_ = true;
        ++screen_changes_;
        break;
    case REG_FLIP:
        // The flip bits take effect on the latch's rising edge only, so a
        // half-written change never reaches the picture.
        if (!(old & 0x80) && (value & 0x80)) {
            ++flip_latches_;
            picture_flip_ = value & 3;
        }
        break;
    case REG_ZOOM:
        // The scaler takes its zoom and de-squeeze on the update's rising
        // edge, as the flip takes the latch's.
        if (!(old & 0x20) && (value & 0x20)) {
            ++scaler_updates_;
            scaler_squeeze_ = regs_[REG_SCALE];
            scaler_zoom_ = value;
        }
        break;
    default: break;
    }
    // Every other register is stored and bumps picture_changes_, even when the value is unchanged.
    regs_[reg] = value;
    ++picture_changes_;
}

// Ignored unless a golden or main upload is under way.
void sim_fpga::upload_data(const uint8_t *data, size_t len)
{
    if (upload_type_ == 0)
        return;
    const uint32_t base = upload_type_ == kTypeGolden ? kSimFpgaGoldenImage : kSimFpgaMainImage;
    const uint32_t size = static_cast<uint32_t>(config_.upload_image_size);
    // Chunks never cross a flash page boundary, since program wraps within one page. For example,
    // if at lies 16 bytes before a page end, the first chunk is at most 16 bytes. Bytes beyond
    // upload_image_size are dropped.
    for (size_t i = 0; i < len && upload_pos_ < size;) {
        const uint32_t at = base + upload_pos_;
        const size_t n = std::min({len - i, static_cast<size_t>(sim_spi_flash::kPage - at % sim_spi_flash::kPage),
                                   static_cast<size_t>(size - upload_pos_)});
        flash_->program(at, data + i, n);
        upload_pos_ += static_cast<uint32_t>(n);
        i += n;
    }
    // Reaching the configured size returns REG_UPLOAD to idle, so another upload can start.
    if (upload_pos_ >= size) {
        upload_type_ = 0;
        regs_[REG_UPLOAD] = kUploadIdle;
        ++uploads_completed_;
    }
}

// --- bridge ---

sim_spi_bridge::sim_spi_bridge(std::shared_ptr<sim_spi_flash> flash, int busy_polls)
    : flash_(std::move(flash)), busy_polls_(busy_polls)
{
}

// The number of status reads that report busy after a program or erase; a negative count stays
// busy until the value is changed.
void sim_spi_bridge::set_busy_polls(int polls)
{
    std::lock_guard<std::mutex> g(lock_);
    busy_polls_ = polls;
}

// Returns a copy of the text log of executed and ignored commands.
std::vector<std::string> sim_spi_bridge::commands() const
{
    std::lock_guard<std::mutex> g(lock_);
    return commands_;
}

// Also resets the count of status reads, so a test can measure one operation's polling.
void sim_spi_bridge::clear_commands()
{
    std::lock_guard<std::mutex> g(lock_);
    commands_.clear();
    status_reads_ = 0;
}

int sim_spi_bridge::status_reads() const
{
    std::lock_guard<std::mutex> g(lock_);
    return status_reads_;
}

void sim_spi_bridge::note(const std::string &text) { commands_.push_back(text); }

// The first byte written after this becomes the opcode.
void sim_spi_bridge::begin_transfer()
{
    std::lock_guard<std::mutex> g(lock_);
    opcode_ = -1;
    data_.clear();
    read_pos_ = 0;
}

// The address bytes must come in the same write as the opcode, most significant byte first. Bytes
// from later writes in the same transfer are appended to data_.
int sim_spi_bridge::on_write(const uint8_t *data, size_t len)
{
    std::lock_guard<std::mutex> g(lock_);
    if (len == 0)
        return 0;
    size_t used = 0;
    if (opcode_ < 0) {
        opcode_ = data[0];
        used = 1;
        if (opcode_ == SPI_READ || opcode_ == SPI_PROGRAM || opcode_ == SPI_ERASE) {
            if (len < 4)
                return -EIO; // the flash needs its three address bytes
            addr_ = static_cast<uint32_t>(data[1] << 16 | data[2] << 8 | data[3]);
            used = 4;
        }
    }
    data_.insert(data_.end(), data + used, data + len);
    return 0;
}

int sim_spi_bridge::on_read(uint8_t *buf, size_t len)
{
    std::lock_guard<std::mutex> g(lock_);
    // Every byte read carries the same status. Each status read while busy uses up one busy poll.
    if (opcode_ == SPI_STATUS) {
        ++status_reads_;
        uint8_t status = write_enabled_ ? kStatusWriteEnabled : 0;
        if (busy_left_ != 0) {
            status |= kStatusBusy;
            if (busy_left_ > 0)
                --busy_left_;
        }
        std::fill(buf, buf + len, status);
        return 0;
    }
    // Consecutive reads within one transfer continue from read_pos_, and only the first is logged.
    // A read while busy is logged as ignored and returns 0xff.
    if (opcode_ == SPI_READ && busy_left_ == 0) {
        if (read_pos_ == 0)
            note("read " + hex_addr(addr_) + " " + std::to_string(len));
        auto bytes = flash_->read(addr_ + read_pos_, len);
        std::copy(bytes.begin(), bytes.end(), buf);
        read_pos_ += static_cast<uint32_t>(len);
        return 0;
    }
    if (opcode_ == SPI_READ)
        note("ignored read " + hex_addr(addr_));
    // No command that answers: the data line floats high.
    std::fill(buf, buf + len, 0xff);
    return 0;
}

// Program, erase and write-enable act here, when the transfer ends. Clearing opcode_ makes later
// reads float high.
void sim_spi_bridge::end_transfer()
{
    std::lock_guard<std::mutex> g(lock_);
    execute_pending();
    opcode_ = -1;
}

// The caller must hold lock_. An accepted program or erase uses up the write-enable latch; a
// rejected one leaves it as it was.
bool sim_spi_bridge::accept_write_command(const char *what)
{
    if (busy_left_ != 0 || !write_enabled_) {
        note(std::string("ignored ") + what + " " + hex_addr(addr_) + (busy_left_ != 0 ? " busy" : " not enabled"));
        return false;
    }
    write_enabled_ = false;
    return true;
}

void sim_spi_bridge::execute_pending()
{
    switch (opcode_) {
    case SPI_WREN:
        if (busy_left_ != 0) {
            note("ignored wren busy");
            return;
        }
        write_enabled_ = true;
        note("wren");
        return;
    case SPI_PROGRAM:
        if (!accept_write_command("program"))
            return;
        note("program " + hex_addr(addr_) + " " + std::to_string(data_.size()));
        flash_->program(addr_, data_.data(), data_.size());
        // The flash changes at once, and the busy polls that follow only mimic the device's write
        // time.
        busy_left_ = busy_polls_;
        return;
    case SPI_ERASE:
        if (!accept_write_command("erase"))
            return;
        note("erase " + hex_addr(addr_));
        flash_->erase_sector(addr_);
        busy_left_ = busy_polls_;
        return;
    case SPI_READ:
    case SPI_STATUS:
    // These act during the transfer, so nothing is left to do at its end.
    case -1: return;
    default: {
        char text[32];
        snprintf(text, sizeof(text), "unknown %02x", opcode_);
        note(text);
        return;
    }
    }
}

// --- installation ---

namespace
{

// The register file 0x00-0x7f, sixteen to a line.
std::string fpga_registers(const sim_fpga &fpga)
{
    std::string out;
    char text[8];
    // Uses reg(), so the CRC registers show their stored bytes, not the computed CRCs.
    for (int r = 0; r < 0x80; ++r) {
        if (r % 16 == 0) {
            snprintf(text, sizeof(text), "%02x:", r);
            out += text;
        }
        snprintf(text, sizeof(text), " %02x", fpga.reg(static_cast<uint8_t>(r)));
        out += text;
        if (r % 16 == 15)
            out += "\n";
    }
    return out;
}

// With no arguments it gives a summary, with "regs" it gives the register dump, and anything else
// is a usage error.
std::string describe_fpga(sim_platform &sim, const std::vector<std::string> &args)
{
    auto fpga = sim_fpga_get(sim);
    if (!fpga)
        return "fpga: absent\n";
    if (args.size() == 1 && args[0] == "regs")
        return fpga_registers(*fpga);
    if (!args.empty())
        return "error: usage: fpga [regs]\n";
    std::ostringstream out;
    // Bit 7 of the major revision marks the recovery (golden) image.
    const uint8_t major = fpga->reg(REG_REV_MAJOR);
    out << "fpga: revision " << (major & 0x7f) << "." << int(fpga->reg(REG_REV_MINOR)) << "."
        << int(fpga->reg(REG_REV_BUILD)) << ((major & 0x80) ? " (recovery image)" : "") << "\n";
    out << "fpga: input 0x" << std::hex << int(fpga->reg(0x00)) << std::dec << ", flips " << fpga->flip_latches()
        << ", scaler updates " << fpga->scaler_updates() << "\n";
    // A checksum per table, so that what was loaded can be compared with
    // what the application built.
    auto table = [&](const char *what, int n, const std::vector<uint8_t> &bytes) {
        char crc[16];
        snprintf(crc, sizeof(crc), "0x%08lx", crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
        out << "fpga: " << what << " " << n << ": " << bytes.size() << " bytes, crc32 " << crc << "\n";
    };
    for (int sel = 0; sel < 4; ++sel)
        table("lut", sel, fpga->lut(sel));
    for (int sel = 0; sel < 2; ++sel)
        table("matrix", sel, fpga->matrix(sel));
    for (int slot = 0; slot < 2; ++slot)
        table("bypass mask", slot, fpga->bypass_mask(slot));
    const uint8_t bypass = fpga->reg(REG_BYPASS_CONTROL);
    out << "fpga: bypass " << ((bypass & 1) ? "on" : "off") << ", showing mask " << ((bypass >> 2) & 1) << "\n";
    out << "fpga: bridge " << (sim_spi_bridge_get(sim) ? "present" : "absent") << ", flash " << fpga->flash()->path()
        << "\n";
    return out.str();
}

} // namespace

// Does nothing without an I2C adapter. The FPGA and the optional bridge share one flash, so
// programming through the bridge changes the CRCs the FPGA reports. The reset handler holds only a
// weak pointer, so it does not keep the FPGA alive. The control command is registered once per
// process and finds the FPGA through the platform it is given.
void sim_fpga_install(sim_platform &sim)
{
    auto bus = sim_i2c_get_adapter(sim);
    if (!bus)
        return;
    const sim_fpga_config config = sim_fpga_read_config(sim.root());
    auto flash = std::make_shared<sim_spi_flash>(sim.root() + "/.sim/fpga-flash.bin");
    auto fpga = std::make_shared<sim_fpga>(config, flash);
    bus->attach(0x50, fpga);
    // The MSP430 holds the FPGA's reset line.
    if (auto msp430 = sim_msp430_get(sim))
        msp430->set_fpga_reset_handler([weak = std::weak_ptr<sim_fpga>(fpga)] {
            if (auto f = weak.lock())
                f->reset();
        });
    if (config.bridge)
        bus->attach(0x60, std::make_shared<sim_spi_bridge>(flash, config.flash_busy_polls));
    static std::once_flag once;
    std::call_once(once, [] {
        sim_control_add_command("fpga",
                                "the FPGA's revision, input, loaded tables with their CRC-32 and the LUT bypass; "
                                "'fpga regs': its registers",
                                describe_fpga);
    });
}

std::shared_ptr<sim_fpga> sim_fpga_get(sim_platform &sim)
{
    auto bus = sim_i2c_get_adapter(sim);
    // Null when no I2C adapter exists.
    return bus ? bus->slave_as<sim_fpga>(0x50) : nullptr;
}

std::shared_ptr<sim_spi_bridge> sim_spi_bridge_get(sim_platform &sim)
{
    auto bus = sim_i2c_get_adapter(sim);
    return bus ? bus->slave_as<sim_spi_bridge>(0x60) : nullptr;
}

std::shared_ptr<sim_spi_flash> sim_spi_flash_get(sim_platform &sim)
{
    auto fpga = sim_fpga_get(sim);
    // The flash is reached through the FPGA, so there is none without an installed FPGA.
    return fpga ? fpga->flash() : nullptr;
}
