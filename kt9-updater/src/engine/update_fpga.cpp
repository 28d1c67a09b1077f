// The FPGA configuration writer. The flash path compares each 64 KiB block
// with the flash before writing it and reads it back after the last
// attempt: a bad image there makes the unit fall back to its golden image
// at the next power-up, which must not happen behind a reported success.
#include "updater/engine/update_fpga.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "brenmar/devices/fpga.h"
#include "updater/engine/update.h"
#include "updater/engine/update_verify.h"

namespace
{

constexpr int kChunk = 0x10000;

bool use_new_programming = false;
std::unique_ptr<unsigned char[]> read_back;

bool ensure_buffer()
{
    if (!read_back)
        read_back.reset(new (std::nothrow) unsigned char[kChunk]);
    return read_back != nullptr;
}

int new_programming_init()
{
    puts("new_programming_init()");
    if (!ensure_buffer())
        return -1;
    if (fpga_flash_read(0, read_back.get(), kChunk) < 0)
        return -1;
    for (int i = 0; i < kChunk; ++i)
        if (read_back[i] != 0xff)
            return fpga_flash_erase(0, kChunk, 0) < 0 ? -1 : 0;
    return 0;
}

int new_programming_send_data(int offset, int len, const unsigned char *data)
{
    if (!data || offset < 0 || len <= 0 || len > kChunk || offset > FPGA_IMAGE_SIZE - len || !ensure_buffer())
        return -1;
    const int address = FPGA_MAIN_IMAGE + offset;
    return update_block_write(
        "FPGA", static_cast<unsigned>(address), data, len, read_back.get(),
        [&] { return fpga_flash_read(address, read_back.get(), len) >= 0; },
        [&] { return fpga_flash_write(address, data, len, 1, 0) >= 0; });
}

} // namespace

int fpga_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size)
{
    switch (op) {
    case UPDATE_OP_START:
        puts("Start fpga programming");
        // The image region ends where the golden image begins.
        if (len < 0 || len > FPGA_IMAGE_SIZE) {
            printf("FPGA image of %d bytes is larger than %d\n", len, FPGA_IMAGE_SIZE);
            return -1;
        }
        if (requested_size)
            *requested_size = kChunk;
        use_new_programming = fpga_has_new_programming_mechanism() == 1;
        if (use_new_programming)
            return new_programming_init();
        return fpga_upload_start(FPGA_TYPE_MAIN) < 0 ? -1 : 0;
    case UPDATE_OP_DATA:
        if (use_new_programming)
            return new_programming_send_data(offset, len, buffer);
        return fpga_upload_send_data(buffer, len, 1024) < 0 ? -1 : 0;
    case UPDATE_OP_END:
        puts("End fpga programming");
        if (use_new_programming) {
            puts("new_programming_end()");
            return fpga_flash_write_jump(0) < 0 ? -1 : 0;
        }
        // Anything but 0 is an upload the FPGA did not finish.
        return fpga_upload_end() != 0 ? -1 : 0;
    default: return -1;
    }
}
