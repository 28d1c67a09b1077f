// Lines of a byte stream that outside programs write (the event pipe, the
// simulator's control channel), each bounded: a line longer than the
// bound is dropped whole, however it arrives, and never costs more memory
// than the bound. Without the bound an endless line would grow the buffer
// without end, and cutting it into pieces would let its tail pass as a
// line of its own.
#pragma once

#include <cstddef>
#include <string>

class line_splitter
{
public:
    enum result {
        NEED_MORE, // no complete line in what came so far
        LINE,      // *text: a line, without its line end
        DROPPED,   // *text: the first bytes of a line over the bound, *length: its length with the line end
    };
    // How much of a dropped line `text` keeps, for a message about it.
    static constexpr size_t kDroppedStart = 40;

    // `max_line`: the longest line taken, line end included.
    explicit line_splitter(size_t max_line) : max_(max_line) {}

    void append(const char *data, size_t size);
    // The next line from what came so far.
    result next(std::string *text, size_t *length);
    // Once next() gave NEED_MORE: ends the line under way as if its end
    // had come (its writer has gone): LINE with what it had, DROPPED when
    // it was already over the bound, NEED_MORE when none was under way.
    result end_line(std::string *text, size_t *length);
    void clear();

private:
    void start_skipping(size_t from);

    size_t max_;
    std::string buf_;
    size_t pos_ = 0;
    bool skipping_ = false;
    size_t skipped_ = 0;
    std::string dropped_start_;
};
