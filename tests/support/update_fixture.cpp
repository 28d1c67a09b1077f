/*
 * Builds update payloads for tests from seeded bytes and tool output written to a host directory,
 * and edits payload lists. Sizes depend on scale: nonzero uses 1024-byte units, zero 8-byte ones,
 * so the uboot blob is 102523 or 923 bytes.
 */
#include "update_fixture.h"

#include <gtest/gtest.h>

#include "fdt_builder.h"

std::vector<bundle_payload> test_bundle::payloads() const
{
    return {{"uboot", uboot},   {"linux", linux_blob},    {"fpga", fpga}, {"msp430_oled", msp430_oled},
            {"msp430", msp430}, {"version_blob", version}};
}

test_bundle make_test_bundle(const std::string &dir, int scale)
{
    test_bundle b;
    const size_t unit = scale ? 1024 : 8;
    b.uboot = seeded_bytes(100 * unit + 123, 11);
    b.kernel = seeded_bytes(300 * unit + 5, 12);
    b.fpga = seeded_bytes(200 * unit + 7, 13);
    b.version = "2.3|abc";
    // Written to disk because the linux device tree pulls it in by /incbin/ from the same
    // directory.
    write_host_file(dir + "/kernel.bin", b.kernel);
    // The version as bytes: a dts string would add its NUL to the length.
    b.linux_blob = dtc_blob(dir, "linux.dtb",
                            "/dts-v1/;\n/ {\n    kernel { data = /incbin/(\"kernel.bin\"); };\n"
                            "    version_blob { data = [32 2e 33 7c 61 62 63]; };\n};\n");
    b.msp430 = srec_ti_txt(dir, {{0x4400, seeded_bytes(6 * unit + 1, 14)}, {0xFFE0, seeded_bytes(32, 15)}});
    // When srec_ti_txt gives nothing, the upload image stays empty too.
    if (!b.msp430.empty())
        b.msp430_upload = srec_flat_image(dir, b.msp430, 0x4400, 0x10000);
    b.msp430_oled = srec_ti_txt(dir, {{0x4400, seeded_bytes(unit + 3, 16)}, {0xFFFE, std::string("\x00\x44", 2)}});
    if (!b.msp430_oled.empty())
        b.msp430_oled_upload = srec_flat_image(dir, b.msp430_oled, 0x4400, 0x10000);
    return b;
}

std::vector<bundle_payload> with_payload(std::vector<bundle_payload> payloads, const std::string &node,
                                         const std::string *bytes)
{
    // Replaces the first payload of that node, or removes it when bytes is null; otherwise
    // appends, so a null for an absent node changes nothing.
    for (auto it = payloads.begin(); it != payloads.end(); ++it) {
        if (it->node != node)
            continue;
        if (bytes)
            it->bytes = *bytes;
        else
            payloads.erase(it);
        return payloads;
    }
    if (bytes)
        payloads.push_back({node, *bytes});
    return payloads;
}

std::string system_partition_with_version(const std::string &version)
{
    // The version is stored with a trailing NUL, as a dts string property would be, unlike the
    // bytes form used in make_test_bundle.
    return fdt_builder()
        .begin_node("")
        .begin_node("version_blob")
        .property("data", version + std::string(1, '\0'))
        .end_node()
        .end_node()
        .build();
}
