// Settings files of the simulated chips ("<root>/.sim/msp430.conf",
// "<root>/.sim/fpga.conf"): one "key value" pair a line, "#" lines and
// lines without a value skipped. A missing file holds no settings.
#pragma once

#include <functional>
#include <string>

void sim_read_settings(const std::string &file,
                       const std::function<void(const std::string &key, const std::string &value)> &setting);
