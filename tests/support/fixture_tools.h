// Fixtures made at test time by producers independent of our code: dtc
// (device-tree-compiler) for update bundles and srec_cat (srecord) for
// TI-TXT images. Their paths are found when the build is configured; a test
// skips with a clear message where a tool is missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Paths of the tools, empty when the configuration did not find them.
extern const char *const kDtcPath;
extern const char *const kSrecCatPath;
extern const char *const kFdtgetPath;

// Skips the test when `path` names no tool.
#define KT9_REQUIRE_TOOL(path, package)                                                                                \
    do {                                                                                                               \
        if (std::string(path).empty()) {                                                                               \
            GTEST_SKIP() << "needs " #path " from the Debian package " package " (sh scripts/deps.sh installs it)";    \
        }                                                                                                              \
    } while (0)

// Runs a tool of this machine in `dir`; 0, or its exit status after adding
// a test failure that shows its standard error.
int run_tool(const std::vector<std::string> &argv, const std::string &dir = "");

// `n` bytes from a seeded generator, the same on every run and machine.
std::string seeded_bytes(size_t n, uint32_t seed);

void write_host_file(const std::string &path, const std::string &content);

// An update bundle made with dtc: the payloads (node name, bytes) go into a
// bundle, the bundle into an update file's "update_bundle" node. Returns the
// update file's host path, or "" after a test failure. `dir` receives the
// sources and payloads.
struct bundle_payload {
    std::string node;
    std::string bytes;
};
std::string make_update_file(const std::string &dir, const std::vector<bundle_payload> &payloads,
                             const std::string &name = "kt9-test-update.bin");
// A device tree blob made with dtc from `dts` source text in `dir`; its
// bytes, or "" after a test failure.
std::string dtc_blob(const std::string &dir, const std::string &name, const std::string &dts);

// A TI-TXT text made with srec_cat from binary pieces placed at addresses;
// `extra` are further srec_cat output options (-Output_Block_Size ...).
struct ti_txt_piece {
    uint32_t address;
    std::string bytes;
};
std::string srec_ti_txt(const std::string &dir, const std::vector<ti_txt_piece> &pieces,
                        const std::vector<std::string> &extra = {});
// The flat image srec_cat makes from TI-TXT `text`: [from, to) filled with
// 0xFF where the text has no data.
std::string srec_flat_image(const std::string &dir, const std::string &text, uint32_t from, uint32_t to);
