// treeprop as a program on the simulated unit, checked against dtc's input
// files and fdtget.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "sim_fixture.h"
#include "update_fixture.h"

namespace fs = std::filesystem;

namespace
{

// Each test gets a fresh unit root under dir_ and a host work directory work_, where the bundle
// and the update file are built. SetUp copies the update file into the unit as /tmp/update.bin.
class treeprop_test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KT9_REQUIRE_TOOL(kDtcPath, "device-tree-compiler");
        KT9_REQUIRE_TOOL(kSrecCatPath, "srecord");
        bundle_ = make_test_bundle(work_.path(), 0);
        update_file_ = make_update_file(work_.path(), bundle_.payloads());
        // An empty path means the update file was not made, so the test stops here rather than
        // running treeprop against nothing.
        ASSERT_FALSE(update_file_.empty());
        put("/tmp/update.bin", read_host_file(update_file_));
    }
    std::string root() const { return dir_.path() + "/root"; }
    // Unit paths are joined onto root(), so "/tmp/x" lands at dir_/root/tmp/x on the host.
    void put(const std::string &unit_path, const std::string &bytes) { write_host_file(root() + unit_path, bytes); }
    std::string unit_file(const std::string &unit_path) const { return read_host_file(root() + unit_path); }

    process_result treeprop(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {KT9_TREEPROP_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // KT9_SIM_ROOT points the program at the same root, so the paths in args are read as unit
        // paths.
        return run_process(argv, {"KT9_SIM_ROOT=" + root(), "KT9_SIM_HEADLESS=1"});
    }

    // The property's bytes as fdtget reads them ("-t bx": hex bytes).
    std::string fdtget(const std::string &file, const std::string &node, const std::string &property)
    {
        // fdtget runs on the host against host paths, not unit paths.
        process_result r = run_process({kFdtgetPath, "-t", "bx", file, node, property});
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::string bytes;
        // Each whitespace-separated hex token becomes one byte; for example, "d0 0d" yields the
        // two bytes 0xd0 and 0x0d. Reading stops at the end of the output or at the first token
        // that is not hex.
        for (unsigned v; in >> std::hex >> v;)
            bytes.push_back(static_cast<char>(v));
        return bytes;
    }

    // work_ holds host-side build files; dir_ holds the unit's root.
    temp_dir work_, dir_;
    test_bundle bundle_;
    std::string update_file_;
};

TEST_F(treeprop_test, ExtractsTheBundleAndThenItsSubfiles)
{
    KT9_REQUIRE_TOOL(kFdtgetPath, "device-tree-compiler");
    process_result outer = treeprop({"-f", "/tmp/update.bin", "-n", "update_bundle", "-p", "data", "-o", "/tmp/b.dtb"});
    EXPECT_EQ(outer.status, 0) << outer.err;
    const std::string bundle = unit_file("/tmp/b.dtb");
    EXPECT_TRUE(bundle == read_host_file(work_.path() + "/bundle.dtb")) << "the bundle dtc took in";
    EXPECT_TRUE(bundle == fdtget(update_file_, "/update_bundle", "data"));
    // at is the first offset where the bundle's bytes occur in the update file, and stderr must
    // report that offset and the byte count.
    const size_t at = read_host_file(update_file_).find(bundle);
    EXPECT_EQ(outer.err, "Property at " + std::to_string(at) + ", length " + std::to_string(bundle.size()) + "\n");

    // The extracted bundle is itself an fdt, so the same tool reads a subfile out of it.
    process_result inner = treeprop({"-f", "/tmp/b.dtb", "-n", "linux", "-p", "data", "-o", "/tmp/linux.dtb"});
    EXPECT_EQ(inner.status, 0) << inner.err;
    EXPECT_TRUE(unit_file("/tmp/linux.dtb") == bundle_.linux_blob);
    EXPECT_TRUE(unit_file("/tmp/linux.dtb") == fdtget(work_.path() + "/bundle.dtb", "/linux", "data"));

    // Without -o the bytes alone go to standard output.
    process_result piped = treeprop({"-f", "/tmp/b.dtb", "-n", "msp430", "-p", "data"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, bundle_.msp430);
    // rfind with position 0 only matches at the start, so this checks that the message is a prefix
    // of stderr.
    EXPECT_EQ(piped.err.rfind("Property at ", 0), 0u);
}

TEST_F(treeprop_test, ExitCodesAndMessages)
{
    const std::string usage = std::string(KT9_TREEPROP_PATH) +
                              " [options]\nExtracts a property from an fdt\n-f fdt-name : Name of fdt-file\n-o output "
                              "file: Name of output file. Default stdout\n-n node name\n-p property name\n";
    put("/tmp/empty.bin", "");
    // The first 300 bytes make a truncated fdt. It is expected to fail with "could not find
    // requested property" rather than "Bad input file".
    put("/tmp/cut.bin", read_host_file(update_file_).substr(0, 300));
    struct row {
        std::vector<std::string> args;
        std::string err;
    };
    const row rows[] = {
        {{"-h"}, usage},
        {{"-x"}, "bad option. Try -h for help\n"},
        {{"-f", "/tmp/update.bin", "-n", "update_bundle"}, "requires file name, node name and property name\n"},
        {{"-n", "a", "-p", "b"}, "requires file name, node name and property name\n"},
        {{"-f", "/tmp/absent.bin", "-n", "a", "-p", "b"}, "Bad input file\n"},
        {{"-f", "/tmp/empty.bin", "-n", "a", "-p", "b"}, "Bad input file\n"},
        {{"-f", "/tmp/update.bin", "-n", "linux", "-p", "data", "-o", "/tmp/x"}, "could not find requested property\n"},
        {{"-f", "/tmp/update.bin", "-n", "update_bundle", "-p", "size", "-o", "/tmp/x"},
         "could not find requested property\n"},
        {{"-f", "/tmp/cut.bin", "-n", "update_bundle", "-p", "data", "-o", "/tmp/x"},
         "could not find requested property\n"},
    };
    for (auto &r : rows) {
        // The first argument labels each row in failure output.
        SCOPED_TRACE(r.args[0]);
        process_result p = treeprop(r.args);
        EXPECT_EQ(p.status, 1);
        // getopt names an unknown option before our line.
        EXPECT_TRUE(p.err.size() >= r.err.size() &&
                    p.err.compare(p.err.size() - r.err.size(), r.err.size(), r.err) == 0)
            << p.err;
        EXPECT_TRUE(p.out.empty());
        // /tmp/x is named as the output in several rows and must never appear after a failure.
        EXPECT_FALSE(fs::exists(root() + "/tmp/x")) << "nothing written";
    }
}

// An output that cannot be made or takes the bytes short fails.
TEST_F(treeprop_test, AFailedOutputIsAFailure)
{
    process_result no_dir =
        treeprop({"-f", "/tmp/update.bin", "-n", "update_bundle", "-p", "data", "-o", "/tmp/no/such/dir/out"});
    EXPECT_EQ(no_dir.status, 1);
    EXPECT_NE(no_dir.err.find("could not create output file /tmp/no/such/dir/out"), std::string::npos) << no_dir.err;

    // The shell redirects stdout to /dev/full, where every write fails, so the program must report
    // the failed write.
    process_result full =
        run_process({"/bin/sh", "-c",
                     program_command(KT9_TREEPROP_PATH) + " -f /tmp/update.bin -n update_bundle -p data > /dev/full"},
                    {"KT9_SIM_ROOT=" + root(), "KT9_SIM_HEADLESS=1"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("could not write"), std::string::npos) << full.err;
}

// An engineer who names the input as the output gets the property in its
// place, not an emptied file.
TEST_F(treeprop_test, TheInputCanBeTheOutput)
{
    // The expected bytes are read before the run, because the run overwrites the input file.
    const std::string bundle = fdtget(update_file_, "/update_bundle", "data");
    ASSERT_FALSE(bundle.empty());
    process_result r =
        treeprop({"-f", "/tmp/update.bin", "-n", "update_bundle", "-p", "data", "-o", "/tmp/update.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(unit_file("/tmp/update.bin") == bundle) << "the file is the bundle's bytes";
}

} // namespace
