/*
 * Runs the host's dtc and srec_cat to make fixture files, working through files in a directory the
 * caller gives. Each producer writes its inputs into `dir` with write_host_file, runs the tool
 * there through run_tool with relative file names, and reads the output back. Each producer
 * returns an empty string when a tool fails, after run_tool has added a test failure, so callers
 * can stop on an empty result. make_update_file nests two dtc runs: the payloads go into a bundle,
 * and the bundle into the update file.
 */
#include "fixture_tools.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "sim_fixture.h"

namespace fs = std::filesystem;

// The paths come from KT9_* macros set when the build is configured.
const char *const kDtcPath = KT9_DTC_PATH;
const char *const kSrecCatPath = KT9_SREC_CAT_PATH;
const char *const kFdtgetPath = KT9_FDTGET_PATH;

int run_tool(const std::vector<std::string> &argv, const std::string &dir)
{
    std::vector<std::string> args = argv;
    if (!dir.empty()) {
        // run_process has no working directory: a shell changes to it.
        std::string cmd = "cd '" + dir + "' && exec";
        for (auto &a : argv)
            cmd += " '" + a + "'";
        args = {"/bin/sh", "-c", cmd};
    }
    process_result r = run_process(args);
    if (r.status != 0)
        ADD_FAILURE() << argv[0] << " failed (" << r.status << "): " << r.err;
    return r.status;
}

std::string seeded_bytes(size_t n, uint32_t seed)
{
    // The standard fixes std::mt19937's output sequence, so a seed gives the same bytes on every
    // machine; each byte is the low 8 bits of one draw.
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto &c : out)
        c = static_cast<char>(gen() & 0xff);
    return out;
}

void write_host_file(const std::string &path, const std::string &content)
{
    // Missing parent directories are created first, and binary mode writes the bytes untranslated.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string dtc_blob(const std::string &dir, const std::string &name, const std::string &dts)
{
    write_host_file(dir + "/" + name + ".dts", dts);
    // Run inside `dir` so that the relative names, and any /incbin/ paths in the source, resolve
    // there.
    if (run_tool({kDtcPath, "-q", "-I", "dts", "-O", "dtb", "-o", name, name + ".dts"}, dir) != 0)
        return "";
    return read_host_file(dir + "/" + name);
}

std::string make_update_file(const std::string &dir, const std::vector<bundle_payload> &payloads,
                             const std::string &name)
{
    std::string bundle = "/dts-v1/;\n/ {\n";
    for (auto &p : payloads) {
        write_host_file(dir + "/" + p.node + ".payload", p.bytes);
        // A payload for node kernel writes kernel.payload and adds the line: kernel { data =
        // /incbin/("kernel.payload"); };
        bundle += "    " + p.node + " { data = /incbin/(\"" + p.node + ".payload\"); };\n";
    }
    bundle += "};\n";
    // The bundle's source is written as bundle.dtb.dts and its blob as bundle.dtb, the name the
    // update source below includes.
    if (dtc_blob(dir, "bundle.dtb", bundle).empty())
        return "";
    std::string update = "/dts-v1/;\n/ {\n    description = \"test update\";\n"
                         "    update_bundle { data = /incbin/(\"bundle.dtb\"); };\n};\n";
    if (dtc_blob(dir, name, update).empty())
        return "";
    return dir + "/" + name;
}

std::string srec_ti_txt(const std::string &dir, const std::vector<ti_txt_piece> &pieces,
                        const std::vector<std::string> &extra)
{
    std::vector<std::string> argv = {kSrecCatPath};
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string file = "piece" + std::to_string(i) + ".bin";
        write_host_file(dir + "/" + file, pieces[i].bytes);
        char offset[16];
        snprintf(offset, sizeof(offset), "0x%x", pieces[i].address);
        // Each piece adds "pieceN.bin -binary -offset 0xADDR", so piece 0 at 0x4400 is read as raw
        // bytes placed from address 0x4400 on.
        argv.insert(argv.end(), {file, "-binary", "-offset", offset});
    }
    argv.insert(argv.end(), {"-o", "image.txt", "-Texas_Instruments_TeXT"});
    // The extra options come after the output format, so srec_cat applies them to the output.
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (run_tool(argv, dir) != 0)
        return "";
    return read_host_file(dir + "/image.txt");
}

std::string srec_flat_image(const std::string &dir, const std::string &text, uint32_t from, uint32_t to)
{
    write_host_file(dir + "/flat-in.txt", text);
    char f[16], t[16], back[16];
    snprintf(f, sizeof(f), "0x%x", from);
    snprintf(t, sizeof(t), "0x%x", to);
    snprintf(back, sizeof(back), "-0x%x", from);
    // Addresses in [from, to) with no data become 0xFF, everything outside is cropped away, and
    // the negative offset moves `from` to 0: from 0x4400 to 0x4410 yields 16 bytes, with address
    // 0x4405 at byte 5.
    if (run_tool({kSrecCatPath, "flat-in.txt", "-Texas_Instruments_TeXT", "-fill", "0xFF", f, t, "-crop", f, t,
                  "-offset", back, "-o", "flat.bin", "-binary"},
                 dir) != 0)
        return "";
    return read_host_file(dir + "/flat.bin");
}
