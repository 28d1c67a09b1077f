// The TI-TXT reader. Firmware is the one input here where a silently
// skipped byte shifts everything after it, so the reader refuses what it
// cannot read exactly (stray characters, runs of more than two digits,
// addresses that overflow) instead of guessing.
#include "brenmar/update/msp_txt_loader.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"

namespace
{

unsigned char image[MSP_IMAGE_SIZE];
int lowest = -1;
int highest = -1;

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }
bool is_space(uint8_t c) { return is_blank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// DOS-era tools close a text file with Ctrl-Z; one at the very end is the
// file's end, not data.
constexpr uint8_t kCtrlZ = 0x1a;

int hex_value(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class line_parser
{
public:
    line_parser(const uint8_t *text, size_t len) : text_(text), len_(len) {}

    // The address line's value, or -1 (after the message) when it is not
    // one hex number that fits the address type.
    long long address() const
    {
        size_t i = 1;
        while (i < len_ && is_blank(text_[i]))
            ++i;
        if (i >= len_ || hex_value(text_[i]) < 0)
            return bad_value(i);
        long long value = 0;
        const size_t digits = i;
        for (; i < len_ && hex_value(text_[i]) >= 0; ++i) {
            value = value * 16 + hex_value(text_[i]);
            if (value > INT_MAX)
                return bad_value(digits);
        }
        while (i < len_ && is_blank(text_[i]))
            ++i;
        return i == len_ ? value : bad_value(i);
    }

    // Stores the data line's bytes from `*address` on; false after the
    // message.
    bool data(long long *address) const
    {
        for (size_t i = 0;;) {
            while (i < len_ && is_blank(text_[i]))
                ++i;
            if (i == len_)
                return true;
            const size_t run = i;
            int value = 0;
            // The whole run is read to find its end, but only a byte's two
            // digits count: a longer run is refused below and must not
            // overflow on the way there.
            for (; i < len_ && hex_value(text_[i]) >= 0; ++i)
                if (i - run < 2)
                    value = value * 16 + hex_value(text_[i]);
            // One byte is one or two digits; anything else would lose data.
            if (i == run || i - run > 2 || (i < len_ && !is_blank(text_[i]))) {
                bad_value(run);
                return false;
            }
            if (*address < 0) {
                printf("Address %d (0x%x) not valid\n", -1, static_cast<unsigned>(-1));
                return false;
            }
            if (*address >= MSP_IMAGE_SIZE) {
                puts("Outside legal image");
                return false;
            }
            const int at = static_cast<int>(*address);
            image[at] = static_cast<unsigned char>(value);
            if (lowest < 0 || at < lowest)
                lowest = at;
            if (at > highest)
                highest = at;
            ++*address;
        }
    }

private:
    // The rest of the line by its codes where raw bytes would vanish
    // between the quotes.
    long long bad_value(size_t from) const
    {
        printf("Bad hex value in buffer \"%s\"\n",
               log_printable(reinterpret_cast<const char *>(text_ + from), len_ - from).c_str());
        return -1;
    }

    const uint8_t *text_;
    size_t len_;
};

} // namespace

int msp_load_txt_from_buf(const uint8_t *inbuf, int insize, int pad_byte)
{
    memset(image, pad_byte & 0xff, sizeof(image));
    lowest = highest = -1;
    if (insize < 0 || (insize > 0 && !inbuf))
        return -1;

    size_t size = static_cast<size_t>(insize);
    while (size > 0 && (inbuf[size - 1] == kCtrlZ || is_space(inbuf[size - 1])))
        --size;
    long long address = -1;
    for (size_t pos = 0; pos < size;) {
        while (pos < size && is_space(inbuf[pos]))
            ++pos;
        if (pos == size)
            break;
        size_t end = pos;
        while (end < size && inbuf[end] != '\r' && inbuf[end] != '\n')
            ++end;
        line_parser line(inbuf + pos, end - pos);
        // Both cases of the end marker occur in the wild.
        if (inbuf[pos] == 'q' || inbuf[pos] == 'Q')
            break;
        const bool ok = inbuf[pos] == '@' ? (address = line.address()) >= 0 : line.data(&address);
        if (!ok) {
            // Nothing of a text that failed may be uploaded.
            lowest = highest = -1;
            return -1;
        }
        pos = end;
    }

    const int result = highest < 0 ? 0 : (highest + 15) & ~15;
    printf("txt data in address range 0x%x to 0x%x\n", lowest < 0 ? 0u : static_cast<unsigned>(lowest & ~15),
           static_cast<unsigned>(result));
    return result;
}

int msp_load_txt_from_file(const char *name, int pad_byte)
{
    unique_fd fd(plat_open(name, O_RDONLY));
    if (!fd) {
        printf("Unable to open %s\n", name);
        return -1;
    }
    struct stat st;
    if (plat_fstat(fd.get(), &st) != 0) {
        puts("Error reading txt file");
        return -1;
    }
    if (st.st_size == 0) {
        puts("txt file missing");
        return -1;
    }
    const int size = st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
    std::unique_ptr<uint8_t[]> text(st.st_size > INT_MAX ? nullptr : new (std::nothrow) uint8_t[size]);
    if (!text) {
        printf("Failed to allocate buffer of size %d\n", size);
        return -1;
    }
    const ssize_t got = plat_read_full(fd.get(), text.get(), static_cast<size_t>(size));
    if (got != size) {
        puts("Error reading txt file");
        return -1;
    }
    return msp_load_txt_from_buf(text.get(), size, pad_byte);
}

int msp_data_highest(void) { return highest; }

int msp_data_end(void) { return highest < 0 ? 0 : (highest | 15) + 1; }

unsigned char *msp_data_get_buf(int offset, int size)
{
    if (offset < 0 || offset >= MSP_IMAGE_SIZE || size < 0 || size > MSP_IMAGE_SIZE - offset)
        return nullptr;
    return image + offset;
}

void msp_data_close(void) {}
