/*
 * Sets up three video decoder chips over I2C from tables of register and value pairs, sent one
 * pair at a time. Two of the tables are fixed. The TVP5150 table is built at each call, wrapping
 * an optional patch file between set-up and restore pairs; a missing or unusable file only leaves
 * the patch out. tvpxxxx_init sends the three tables in turn and reports failure when any chip
 * could not be opened or written.
 */
#include "app/video/tvpxxxx.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/devices/i2c.h"

namespace
{

constexpr int kAdapter = 1;
// 100000 ns gives a pause of 100 µs before each register write.
constexpr long kPairPauseNs = 100000;
// Far above any patch of the chip's program memory.
constexpr size_t kMaxPatch = 0x10000;
constexpr unsigned char kPatchPort = 0x7e;

const unsigned char tvp7002_data[] = {0x17, 0x00, 0x0d, 0x80, 0x0f, 0x2e};

const unsigned char tvp7353_data[] = {0x00, 0x00, 0x01, 0xd4, 0x02, 0xd4, 0x03,
                                      0xd4, 0x01, 0xd4, 0x02, 0xd4, 0x03, 0xd4};

// The TVP5150 table around its patch: power-up, patch address set-up, the
// patch bytes to the patch port, back to normal addressing, then the
// decoder settings.
const unsigned char tvp5150_head[] = {0x7f, 0x00, 0x03, 0x69};
const unsigned char tvp5150_patch_setup[] = {0x21, 0x51, 0x22, 0x50, 0x23, 0xff, 0x24, 0x04};
const unsigned char tvp5150_patch_done[] = {0x7f, 0x00, 0x21, 0x00, 0x22, 0x00, 0x23, 0xff, 0x24, 0x04};
const unsigned char tvp5150_tail[] = {0x03, 0xbf, 0x04, 0xfc, 0x07, 0x40, 0x0d, 0x07, 0x0f, 0x42, 0x12, 0x04};

const tvp_init_blob tvp7002_blob = {"TVP7002", 0x5c, tvp7002_data, static_cast<int>(sizeof(tvp7002_data))};
const tvp_init_blob tvp7353_blob = {"TVP7353", 0x2e, tvp7353_data, static_cast<int>(sizeof(tvp7353_data))};

std::vector<unsigned char> read_patch()
{
    std::vector<unsigned char> patch;
    FILE *f = plat_fopen(TVP5150_PATCH_PATH, "rb");
    if (!f) {
        LOGMSG(LOG_warn, "tvpxxxx: TVP5150: no patch file %s, patch skipped\n", TVP5150_PATCH_PATH);
        return patch;
    }
    // One byte more than the limit is asked for. A file larger than kMaxPatch then reads n ==
    // kMaxPatch + 1 and is refused rather than cut short.
    patch.resize(kMaxPatch + 1);
    size_t n = fread(patch.data(), 1, patch.size(), f);
    const bool bad = ferror(f) || n == 0 || n > kMaxPatch;
    fclose(f);
    if (bad) {
        LOGMSG(LOG_err, "tvpxxxx: TVP5150: unusable patch file %s, patch skipped\n", TVP5150_PATCH_PATH);
        patch.clear();
        return patch;
    }
    patch.resize(n);
    return patch;
}

void append(std::vector<unsigned char> &out, const unsigned char *data, size_t len)
{
    out.insert(out.end(), data, data + len);
}

std::vector<unsigned char> tvp5150_table()
{
    std::vector<unsigned char> table;
    append(table, tvp5150_head, sizeof(tvp5150_head));
    const std::vector<unsigned char> patch = read_patch();
    if (!patch.empty()) {
        append(table, tvp5150_patch_setup, sizeof(tvp5150_patch_setup));
        // Each patch byte becomes a pair aimed at the patch port, so the pair sender writes every
        // byte to that one register, in file order.
        for (unsigned char byte : patch) {
            table.push_back(kPatchPort);
            table.push_back(byte);
        }
        append(table, tvp5150_patch_done, sizeof(tvp5150_patch_done));
    }
    append(table, tvp5150_tail, sizeof(tvp5150_tail));
    return table;
}

// 0, or -1 when the chip could not be opened or a write failed.
int tvpxxxx_send_blob(const tvp_init_blob &blob)
{
    // An odd trailing byte of a table is never sent.
    const int pairs = blob.len / 2;
    LOGMSG(LOG_info, "tvpxxxx: %s: address 0x%02x, sending %d value pairs\n", blob.name, blob.addr, pairs);
    struct i2c_handle *h = i2c_init(kAdapter, blob.addr, 0);
    if (!h) {
        LOGMSG(LOG_err, "tvpxxxx: %s: cannot open address 0x%02x\n", blob.name, blob.addr);
        return -1;
    }
    int rc = 0;
    const struct timespec pause = {0, kPairPauseNs};
    // A failed write is logged and marks the result, but the remaining pairs are still sent.
    for (int i = 0; i < pairs; ++i) {
        const unsigned char reg = blob.data[2 * i];
        const char value = static_cast<char>(blob.data[2 * i + 1]);
        plat_nanosleep(&pause);
        if (i2c_write_to_reg(h, reg, &value, 1) != 0) {
            LOGMSG(LOG_info, "tvpxxxx: %s: send failed: sending byte %02x to reg %02x\n", blob.name,
                   blob.data[2 * i + 1], reg);
            rc = -1;
        }
    }
    i2c_uninit(h);
    return rc;
}

} // namespace

int tvpxxxx_init(void)
{
    const std::vector<unsigned char> tvp5150_data = tvp5150_table();
    // The blob points into tvp5150_data, which has to live until the loop below is done.
    const tvp_init_blob tvp5150_blob = {"TVP5150", 0x5d, tvp5150_data.data(), static_cast<int>(tvp5150_data.size())};
    // The null entry ends the walk. Every chip is tried even after one has failed.
    const tvp_init_blob *const tvp_init_blobs[] = {&tvp7002_blob, &tvp7353_blob, &tvp5150_blob, nullptr};

    int rc = 0;
    for (const tvp_init_blob *const *blob = tvp_init_blobs; *blob; ++blob)
        if (tvpxxxx_send_blob(**blob) != 0)
            rc = -1;
    LOGMSG(LOG_dbg, "tvpxxxx: init done\n");
    return rc;
}
