// What every fuzz target shares: the readers run on a simulated monitor in
// a temporary root of their own for the whole run, with every log level
// formatted (so that a bad format or argument shows) and written nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Sets the simulator up on the first call; later calls do nothing. The
// root is removed when the process ends normally.
void fuzz_sim_setup(void);

// The host path of a path of the unit.
std::string fuzz_host_path(const char *unit_path);

// Writes `size` bytes as the whole content of a file of the unit, creating
// its directories; aborts when the file cannot be written, since a target
// that silently read nothing would fuzz nothing.
void fuzz_write_unit_file(const char *unit_path, const uint8_t *data, size_t size);
