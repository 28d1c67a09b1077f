/*
 * Copies the bytes of one property of one node out of a device tree file, into a file or to
 * standard output. treeprop_parse_args fills the global opts and returns -1 to go on, or an exit
 * status. treeprop_run then maps the input through fdt_init, finds the value with
 * fdt_find_node_property, writes it, and unmaps with fdt_close on every path after a successful
 * map. The mapping and its size are globals shared by fdt_init and fdt_close.
 */
#include "updater/treeprop/treeprop.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "brenmar/base/fdt_tiny.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"

namespace
{

// The command line as treeprop_parse_args read it (pointers into argv).
struct options {
    const char *input = nullptr, *output = nullptr, *node = nullptr, *property = nullptr;
};
options opts;

// MAP_FAILED means nothing is mapped, so fdt_close does nothing before a successful map and after
// a second call.
void *fdt_map = MAP_FAILED;
size_t fdt_size = 0;

int usage(const char *program)
{
    fprintf(stderr,
            "%s [options]\nExtracts a property from an fdt\n-f fdt-name : Name of fdt-file\n-o output file: Name of "
            "output file. Default stdout\n-n node name\n-p property name\n",
            program);
    return 1;
}

int bad_usage(const char *reason)
{
    fprintf(stderr, "%s\n", reason);
    return 1;
}

// Maps the file read-only; negative when it cannot be opened or mapped (an
// empty file cannot be mapped).
int fdt_init(const char *fname)
{
    unique_fd fd(plat_open(fname, O_RDONLY));
    if (!fd)
        return -1;
    struct stat st;
    // Size must be positive and fit size_t; a larger 64-bit size could not be passed to mmap on a
    // 32-bit platform.
    if (plat_fstat(fd.get(), &st) != 0 || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > SIZE_MAX) {
        return -1;
    }
    fdt_size = static_cast<size_t>(st.st_size);
    // The descriptor closes when fd leaves scope; the mapping stays valid after that.
    fdt_map = plat_mmap(nullptr, fdt_size, PROT_READ, MAP_SHARED, fd.get(), 0);
    return fdt_map == MAP_FAILED ? -1 : 0;
}

void fdt_close()
{
    if (fdt_map != MAP_FAILED)
        plat_munmap(fdt_map, fdt_size);
    fdt_map = MAP_FAILED;
    fdt_size = 0;
}

bool same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    // Device and inode together identify one file, even when the two paths differ in spelling or
    // come through links.
    return plat_stat(a, &sa) == 0 && plat_stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Writes the property's bytes; 0, or 1 after a message on standard error.
int write_property(const char *output, const unsigned char *bytes, size_t length)
{
    FILE *out = stdout;
    if (output) {
        out = plat_fopen(output, "w");
        if (!out) {
            fprintf(stderr, "could not create output file %s: %s\n", output, strerror(errno));
            return 1;
        }
    }
    bool ok = fwrite(bytes, 1, length, out) == length;
    // The stream is closed or flushed even after a short fwrite, and errors in buffered data only
    // show up at that point.
    ok = (output ? fclose(out) == 0 : fflush(out) == 0) && ok;
    if (!ok) {
        fprintf(stderr, "could not write %zu bytes to %s\n", length, output ? output : "standard output");
        return 1;
    }
    return 0;
}

} // namespace

int treeprop_parse_args(int argc, char **argv)
{
    // With an empty argv, usage still has a name to print.
    const char *program = argc > 0 ? argv[0] : "treeprop";
    opts = options{};
    // Resets getopt's scan so that a second call parses its arguments afresh.
    optind = 0;
    for (int c; (c = getopt(argc, argv, "f:o:n:p:h")) != -1;) {
        switch (c) {
        case 'f': opts.input = optarg; break;
        case 'o': opts.output = optarg; break;
        case 'n': opts.node = optarg; break;
        case 'p': opts.property = optarg; break;
        // Help ends the program with status 1, like usage errors.
        case 'h': return usage(program);
        default: return bad_usage("bad option. Try -h for help");
        }
    }
    if (!opts.input || !opts.node || !opts.property)
        return bad_usage("requires file name, node name and property name");
    // -1 tells the caller that the arguments are complete and the run should go on.
    return -1;
}

int treeprop_main(int argc, char **argv)
{
    int status = treeprop_parse_args(argc, argv);
    return status >= 0 ? status : treeprop_run();
}

int treeprop_run(void)
{
    if (fdt_init(opts.input) < 0)
        return bad_usage("Bad input file");

    int offset = 0, length = 0;
    // An offset of 0 is the blob's header, and an empty value has nothing to write; both count as
    // not found.
    if (fdt_find_node_property(fdt_map, fdt_size, opts.node, opts.property, &offset, &length) != 0 || offset == 0 ||
        length == 0) {
        fdt_close();
        return bad_usage("could not find requested property");
    }
    // Goes to standard error so that standard output carries only the value's bytes.
    fprintf(stderr, "Property at %d, length %d\n", offset, length);
    const auto *bytes = static_cast<const unsigned char *>(fdt_map) + offset;
    // Opening the output truncates it: when it is the input file, whose
    // mapping the bytes are in, they are copied out first.
    std::vector<unsigned char> copy;
    if (opts.output && same_file(opts.input, opts.output)) {
        copy.assign(bytes, bytes + length);
        bytes = copy.data();
    }
    int status = write_property(opts.output, bytes, static_cast<size_t>(length));
    fdt_close();
    return status;
}
