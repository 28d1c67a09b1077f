/*
 * Cuts a byte stream, appended in chunks of any size, into lines ended by '\n'. next hands the
 * lines out one at a time, and end_line flushes a last line that has no line end. A line longer
 * than max_ (its '\n' counted) is reported as DROPPED with only its first kDroppedStart bytes and
 * its full length. Once the unended tail reaches max_ bytes, the buffer is emptied and only a
 * running count is kept, so such a line is never held whole.
 */
#include "brenmar/base/line_splitter.h"

void line_splitter::append(const char *data, size_t size) { buf_.append(data, size); }

// Keeps the first kDroppedStart bytes from `from` and their count, then empties the buffer, so
// later chunks of the same line only add to skipped_.
void line_splitter::start_skipping(size_t from)
{
    skipping_ = true;
    dropped_start_ = buf_.substr(from, kDroppedStart);
    skipped_ = buf_.size() - from;
    buf_.clear();
    pos_ = 0;
}

line_splitter::result line_splitter::next(std::string *text, size_t *length)
{
    const size_t eol = buf_.find('\n', pos_);
    if (skipping_) {
        if (eol == std::string::npos) {
            skipped_ += buf_.size() - pos_;
            buf_.clear();
            pos_ = 0;
            return NEED_MORE;
        }
        // The '\n' closes the dropped line, and its length adds this chunk's share to what was
        // discarded: 25 skipped and a '\n' at index 4 with pos_ 0 give 30.
        skipping_ = false;
        *length = skipped_ + eol + 1 - pos_;
        *text = std::move(dropped_start_);
        pos_ = eol + 1;
        return DROPPED;
    }
    if (eol == std::string::npos) {
        // No line end within the bound: whatever follows, the line is too
        // long.
        if (buf_.size() - pos_ >= max_) {
            start_skipping(pos_);
            return NEED_MORE;
        }
        // Discards the consumed lines so the partial line moves to the front and waits for the
        // next append.
        buf_.erase(0, pos_);
        pos_ = 0;
        return NEED_MORE;
    }
    const size_t line_length = eol + 1 - pos_;
    *length = line_length;
    // A line that arrived whole in one chunk can end in the buffer yet still exceed max_.
    if (line_length > max_) {
        *text = buf_.substr(pos_, kDroppedStart);
        pos_ = eol + 1;
        return DROPPED;
    }
    text->assign(buf_, pos_, line_length - 1);
    pos_ = eol + 1;
    return LINE;
}

line_splitter::result line_splitter::end_line(std::string *text, size_t *length)
{
    if (skipping_) {
        *length = skipped_ + buf_.size() - pos_;
        *text = std::move(dropped_start_);
        clear();
        return DROPPED;
    }
    // Everything up to the last '\n' is consumed, so there is no final line.
    if (pos_ == buf_.size()) {
        clear();
        return NEED_MORE;
    }
    *length = buf_.size() - pos_;
    if (*length > max_) {
        *text = buf_.substr(pos_, kDroppedStart);
        clear();
        return DROPPED;
    }
    text->assign(buf_, pos_, std::string::npos);
    clear();
    return LINE;
}

void line_splitter::clear()
{
    buf_.clear();
    pos_ = 0;
    skipping_ = false;
    skipped_ = 0;
    dropped_start_.clear();
}
