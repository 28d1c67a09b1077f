// A simulated GPIO input line as sysfs shows it: "/sys/class/gpio/gpioN/value"
// reads "1\n" or "0\n", and "/sys/class/gpio/gpioN/edge" selects which
// changes of the level are events ("none", "rising", "falling", "both").
// As with sysfs, poll reports POLLPRI | POLLERR on an open value file when
// an event happened since that file was last read (or opened); reading
// the file again acknowledges it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class sim_platform;

class sim_gpio_line : public std::enable_shared_from_this<sim_gpio_line>
{
public:
    sim_gpio_line(sim_platform &sim, int number);

    int number() const { return number_; }
    // Drives the line; an event wakes the pollers.
    void set_level(bool high);
    bool level() const;
    std::string edge() const;
    // Events so far (level changes that matched the edge setting).
    uint64_t events() const;

    // The value and edge nodes under "/sys/class/gpio/gpioN/".
    void install();

    // Used by the nodes.
    bool set_edge(const std::string &edge);

private:
    sim_platform &sim_;
    int number_;
    mutable std::mutex lock_;
    bool level_ = false;
    std::string edge_ = "none";
    uint64_t events_ = 0;
};
