/*
 * Builds a run-length bypass mask from at most 32 rectangles on a screen whose line width must be
 * set first, since set_width also resets the records and the count. Each rectangle becomes one
 * record that steps through its line starts and line ends in pixel-index order. Rendering sweeps
 * these events and counts how many rectangles cover the current pixel. It then writes alternating
 * outside and inside runs as packed 12-bit codes, and uses up the records.
 */
#include "app/color/lut_bypass_mask.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

constexpr int kMaxRects = 32;
constexpr int64_t kMaxRun = 2048;

struct record {
    int64_t position; // pixel index of the next event
    int64_t width;
    int64_t events_left; // even: the next event starts a run on a line
};

int64_t line_width = 0;
std::vector<record> records; // kept sorted: by position, ends before starts
int rects_held = 0;

bool before(const record &a, const record &b)
{
    if (a.position != b.position)
        return a.position < b.position;
    // An odd events_left is an end and an even one is a start, so at a shared position ends sort
    // ahead of starts. Because insert uses upper_bound, a record goes after every equal one.
    return (a.events_left & 1) && !(b.events_left & 1);
}

void insert(const record &r) { records.insert(std::upper_bound(records.begin(), records.end(), r, before), r); }

// Writes 12-bit codes, two in three bytes with the nibbles big-endian.
class code_writer
{
public:
    // Bytes that cannot hold a whole code are never written: len = 4 gives 32 / 12 = 2 slots,
    // which use only bytes 0 to 2.
    code_writer(uint8_t *buf, size_t len) : buf_(buf), slots_(len * 8 / 12) {}

    bool full() const { return slot_ >= slots_; }
    size_t slots() const { return slots_; }

    // Writes a run; false when the buffer filled up (the last code then
    // carries no inside flag).
    bool run(int64_t len, bool inside)
    {
        while (len > 0 && !full()) {
            int64_t n = std::min(len, kMaxRun);
            // The low 11 bits hold the length minus one and the top bit holds the inside flag. An
            // inside run of 5000 becomes 2047|0x800, 2047|0x800 and 903|0x800.
            unsigned code = static_cast<unsigned>(n - 1) | (inside ? 0x800u : 0u);
            len -= n;
            if (slot_ == slots_ - 1) {
                put(code & 0x7FF);
                return false;
            }
            put(code);
        }
        return !full() || len == 0;
    }

    void pad()
    {
        // 0x7FF is an outside run of 2048, so the padding reads as uncovered pixels.
        while (!full())
            put(0x7FF);
    }

private:
    void put(unsigned code)
    {
        uint8_t *p = buf_ + (slot_ / 2) * 3;
        if (slot_ % 2 == 0) {
            p[0] = static_cast<uint8_t>(code >> 4);
            p[1] = static_cast<uint8_t>((p[1] & 0x0F) | ((code & 0xF) << 4));
        } else {
            p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (code >> 8));
            p[2] = static_cast<uint8_t>(code);
        }
        slot_++;
    }

    uint8_t *buf_;
    size_t slots_;
    size_t slot_ = 0;
};

} // namespace

void lut_bypass_mask_set_width(int width)
{
    line_width = width;
    records.clear();
    rects_held = 0;
}

int lut_bypass_mask_add_rect(const rect_t *rect)
{
    if (rects_held >= kMaxRects)
        return 0;
    if (!rect)
        return 1;
    int64_t x = rect->orig.x, y = rect->orig.y, w = rect->size.w, h = rect->size.h;
    int64_t x1 = std::max<int64_t>(x, 0);
    // Clips the left edge, the right edge and the top, but not the bottom. With line_width 100, x
    // = -10, w = 50 gives x1 = 0, w1 = 40, and x = 90, w = 20 gives w1 = 10. After clipping, a
    // width never exceeds the line width.
    int64_t w1 = x + w > line_width ? line_width - x1 : w + std::min<int64_t>(x, 0);
    int64_t h1 = h + std::min<int64_t>(y, 0);
    if (w1 <= 0 || h1 <= 0)
        return 1;
    rects_held++;
    insert(record{x1 + std::max<int64_t>(y, 0) * line_width, w1, 2 * h1});
    return 1;
}

int lut_bypass_mask_render(uint8_t *buf, size_t len)
{
    // The rectangles are used up, but they still count against the 32
    // until the next mask starts.
    code_writer out(buf, buf ? len : 0);
    if (out.slots() == 0) {
        records.clear();
        return 0;
    }
    int64_t written = 0; // end of the last run written
    int64_t run_start = 0;
    int active = 0;
    bool ok = true;
    // With line_width 10, one rectangle at x = 2, y = 1, w = 3, h = 2 yields events at 12, 15, 22
    // and 25. The output is then outside 12, inside 3, outside 7, inside 3, followed by padding.
    while (!records.empty() && ok) {
        int64_t p = records.front().position;
        // A gap is written only while nothing covers it; p equal to written means the two runs
        // abut.
        if (active == 0 && p > written) {
            ok = out.run(p - written, false);
            written = p;
            if (!ok)
                break;
        }
        int was_active = active;
        while (!records.empty() && records.front().position == p) {
            record r = records.front();
            records.erase(records.begin());
            bool start = (r.events_left & 1) == 0;
            r.events_left--;
            if (start) {
                active++;
                r.position = p + r.width;
            } else {
                active--;
                if (r.events_left == 0)
                    continue;
                // Moves on to the next line's start. For a full-width rectangle this is p again,
                // so the start is reinserted at p and handled in this same inner loop. Active
                // never drops to zero there, so consecutive lines form one run.
                r.position += line_width - r.width;
            }
            insert(r);
        }
        if (was_active == 0 && active > 0)
            run_start = p;
        if (was_active > 0 && active == 0) {
            ok = out.run(p - run_start, true);
            written = p;
        }
    }
    records.clear();
    if (!ok)
        return 0;
    out.pad();
    return 1;
}
