/*
 * Models sysfs GPIO lines. Each sim_gpio_line keeps a level, an edge setting and a count of the
 * events that match that setting, all under one mutex. install publishes a value node and an edge
 * node for the line, and every open of a node makes a fresh file object with its own read
 * position. A value file compares the line's event count with the count it saw at its last read,
 * so a program polls for POLLPRI, then seeks to 0 and reads to clear the edge. set_level is the
 * only place where events are counted, and it wakes pollers.
 */
#include "sim/models/sim_gpio.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

#include "sim/sim_device.h"
#include "sim/sim_platform.h"

namespace
{

// One of these exists for each open of a value file. seen_ is the line's event count at this
// file's last read, and any gap between it and the current count is what poll reports as an edge.
class value_file final : public sim_open_file
{
public:
    // As sysfs does, a value file not yet read reports an edge at once: a
    // program that opens it while the line is already high (input that
    // arrived before it started) must still read it, or it would wait for
    // an edge that never comes.
    explicit value_file(std::shared_ptr<sim_gpio_line> line) : line_(std::move(line)), seen_(line_->events() - 1) {}

    ssize_t read(void *buf, size_t len) override
    {
        // Any read, even one at end of file, marks every event so far as seen, so the usual cycle
        // is poll, seek to 0, read.
        seen_ = line_->events();
        const char *text = line_->level() ? "1\n" : "0\n";
        if (pos_ >= 2 || len == 0)
            return 0;
        // A pos_ past 2 or an empty buffer reads nothing. For example, at pos_ 1 with len 8 only
        // the newline is copied.
        size_t n = std::min(len, static_cast<size_t>(2 - pos_));
        std::memcpy(buf, text + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    off_t lseek(off_t offset, int whence) override
    {
        // Only absolute seeks are taken. Any other whence, or a negative offset, fails with EINVAL
        // and leaves pos_ as it was.
        if (whence != SEEK_SET || offset < 0)
            return -EINVAL;
        pos_ = static_cast<size_t>(offset);
        return offset;
    }

    short poll_ready(short requested) override
    {
        // The file is readable whenever that is asked. The priority and error bits appear only
        // while events are unseen.
        short ready = static_cast<short>(requested & (POLLIN | POLLRDNORM));
        if (line_->events() != seen_)
            ready = static_cast<short>(ready | POLLPRI | POLLERR);
        return ready;
    }

private:
    std::shared_ptr<sim_gpio_line> line_;
    uint64_t seen_;
    size_t pos_ = 0;
};

class edge_file final : public sim_open_file
{
public:
    explicit edge_file(std::shared_ptr<sim_gpio_line> line) : line_(std::move(line)) {}

    ssize_t read(void *buf, size_t len) override
    {
        std::string text = line_->edge() + "\n";
        if (pos_ >= text.size())
            return 0;
        size_t n = std::min(len, text.size() - pos_);
        std::memcpy(buf, text.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    // sysfs takes the text up to a line end or a terminating zero.
    ssize_t write(const void *buf, size_t len) override
    {
        std::string text(static_cast<const char *>(buf), len);
        // For example, "rising\n" becomes "rising". On success the whole len is reported as
        // written, including the bytes after the cut.
        text = text.substr(0, text.find_first_of(std::string("\n\0", 2)));
        return line_->set_edge(text) ? static_cast<ssize_t>(len) : -EINVAL;
    }

private:
    std::shared_ptr<sim_gpio_line> line_;
    size_t pos_ = 0;
};

class line_node final : public sim_device
{
public:
    line_node(std::shared_ptr<sim_gpio_line> line, bool edge) : line_(std::move(line)), edge_(edge) {}
    mode_t mode() const override { return S_IFREG | 0644; }
    off_t size() const override { return 4096; }
    // Each open gets its own file object, so every opener keeps its own position and, for value
    // files, its own seen count.
    std::unique_ptr<sim_open_file> open(int, int *) override
    {
        if (edge_)
            return std::make_unique<edge_file>(line_);
        return std::make_unique<value_file>(line_);
    }

private:
    std::shared_ptr<sim_gpio_line> line_;
    bool edge_;
};

} // namespace

sim_gpio_line::sim_gpio_line(sim_platform &sim, int number) : sim_(sim), number_(number) {}

void sim_gpio_line::set_level(bool high)
{
    bool event;
    {
        std::lock_guard<std::mutex> g(lock_);
        // An unchanged level is no edge, so nothing is counted and no poller is woken.
        if (high == level_)
            return;
        level_ = high;
        // With edge "none", or a setting that does not match this direction, the level changes
        // without an event.
        event = edge_ == "both" || (high && edge_ == "rising") || (!high && edge_ == "falling");
        if (event)
            ++events_;
    }
    // Pollers are woken outside the lock, because poll_ready on this line's files takes that lock
    // through events().
    if (event)
        sim_.wake_pollers();
}

bool sim_gpio_line::level() const
{
    std::lock_guard<std::mutex> g(lock_);
    return level_;
}

std::string sim_gpio_line::edge() const
{
    std::lock_guard<std::mutex> g(lock_);
    return edge_;
}

uint64_t sim_gpio_line::events() const
{
    std::lock_guard<std::mutex> g(lock_);
    return events_;
}

bool sim_gpio_line::set_edge(const std::string &edge)
{
    if (edge != "none" && edge != "rising" && edge != "falling" && edge != "both")
        return false;
    std::lock_guard<std::mutex> g(lock_);
    edge_ = edge;
    return true;
}

void sim_gpio_line::install()
{
    // shared_from_this needs the line to be owned by a shared_ptr already, and both nodes share
    // that ownership. For example, number 5 gives /sys/class/gpio/gpio5/value and
    // /sys/class/gpio/gpio5/edge.
    std::string dir = "/sys/class/gpio/gpio" + std::to_string(number_) + "/";
    sim_.add_device(dir + "value", std::make_shared<line_node>(shared_from_this(), false));
    sim_.add_device(dir + "edge", std::make_shared<line_node>(shared_from_this(), true));
}
