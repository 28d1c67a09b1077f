// An update bundle for tests, every part made by an independent producer:
// the MSP430 texts by srec_cat, the kernel blob and the bundle by dtc. The
// expected MSP430 uploads are srec_cat's own flat images of the texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixture_tools.h"

struct test_bundle {
    std::string uboot;
    std::string kernel;     // inside the Linux blob
    std::string linux_blob; // a device tree holding "kernel" and "version_blob" ("2.3|abc")
    std::string fpga;
    std::string msp430, msp430_oled; // TI-TXT
    std::string version;
    // What each MSP430 must receive: image[0x4400, end), made by srec_cat.
    std::string msp430_upload, msp430_oled_upload;

    // The payloads in the order the bundle holds them.
    std::vector<bundle_payload> payloads() const;
};

// Makes the parts in `dir` (empty strings after a test failure). `scale`
// sizes the binary payloads: 1 gives a few hundred KiB, 0 a few hundred
// bytes (for tests that damage the file many times).
test_bundle make_test_bundle(const std::string &dir, int scale = 1);

// The same bundle with `node`'s payload replaced, or removed when `bytes`
// is null.
std::vector<bundle_payload> with_payload(std::vector<bundle_payload> payloads, const std::string &node,
                                         const std::string *bytes);

// A flashed system partition ("/dev/mtd2") whose version blob holds
// `version` ("2.0|abc"): what the updater reads the flashed version from.
std::string system_partition_with_version(const std::string &version);

// The jump table as the configuration flash must hold it after an update.
inline const std::string kJumpTable =
    std::string(16, '\xff') + std::string("\xbd\xb3\xc4\x00\x00\x00\x00\x00\x00\x00\xfe"
                                          "\x00\x00\x00\x03\x2e\x00\x00",
                                          18);

// Bytes read back from a simulated flash, comparable with a payload.
inline std::string as_string(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }
