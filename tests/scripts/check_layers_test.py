#!/usr/bin/env python3
"""The layer check on a scratch tree: every kind of violation it exists
for, planted in a file of its own, fails the check with that file named,
and the files that keep the rules are not named.

The scratch tree has the real area table (docs/architecture.md), headers
of a few areas and sources that each break one rule; a Ninja build of its
own compiles them, so the check reads the compiler's dependency records
and the objects' symbols as it does in the real build.

  check_layers_test.py --compiler CXX [--nm NM] [--objdump OBJDUMP] [--ninja NINJA]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

HEADERS = {
    "app/include/app/menu/menu.h": "#pragma once\ninline int menu_depth() { return 1; }\n",
    "app/include/app/base/tasks.h": "#pragma once\ninline int tasks_count() { return 0; }\n",
    "app/include/app/looks/look.h": "#pragma once\n#include \"app/base/tasks.h\"\n",
    "app/include/app/base/up_header.h": "#pragma once\n#include \"app/menu/menu.h\"\n",
    "sim/include/sim/sim_clock.h": "#pragma once\ninline int sim_now() { return 0; }\n",
    "kt9-updater/include/updater/engine/update.h": "#pragma once\ninline int update_step() { return 0; }\n",
    "libbrenmar/include/brenmar/base/platform.h": "#pragma once\n",
    "libbrenmar/src/devices/chip_internal.h": "#pragma once\ninline int chip_register() { return 2; }\n",
}

# Files that keep the rules: none of them may be named.
CLEAN = {
    "app/src/color/uses_looks.cpp": '#include "app/looks/look.h"\nint uses_looks() { return tasks_count(); }\n',
    "app/src/color/color_thing.cpp": "void color_thing() {}\n",
    "app/src/main/main.cpp": '#include "sim/sim_clock.h"\nvoid color_thing();\n'
    "int main() { color_thing(); return sim_now(); }\n",
    "libbrenmar/src/base/platform_device.cpp": "#include <fcntl.h>\n#include <unistd.h>\n"
    "int device_open(const char *p) { int fd = ::open(p, O_RDONLY); ::close(fd); return fd; }\n",
    "libbrenmar/src/devices/chip.cpp": '#include "chip_internal.h"\nint chip() { return chip_register(); }\n',
    "sim/src/sim_files.cpp": '#include <fcntl.h>\n#include "brenmar/base/platform.h"\n'
    "int sim_open(const char *p) { return ::open(p, O_RDONLY); }\n",
}

# file: (source, what the check must say of it)
PLANTED = {
    "app/src/base/up_relative.cpp": (
        '#include "../../include/app/menu/menu.h"\nint a() { return menu_depth(); }\n',
        "app/src/base/up_relative.cpp:1: app/base may not use app/menu",
    ),
    "app/src/base/up_comment.cpp": (
        '#include /* c */ "app/menu/menu.h"\nint b() { return menu_depth(); }\n',
        "app/src/base/up_comment.cpp:1: app/base may not use app/menu",
    ),
    "app/src/base/uses_header.cpp": ('#include "app/base/up_header.h"\n', None),
    "app/src/loose.cpp": ("int loose() { return 0; }\n", "app/src/loose.cpp: is in no area"),
    "app/src/newarea/new.cpp": (
        '#include "app/base/tasks.h"\n',
        "app/src/newarea/new.cpp:1: area app/newarea is not in the area table",
    ),
    "app/src/base/sim_user.cpp": (
        '#include "sim/sim_clock.h"\n',
        "app/src/base/sim_user.cpp:1: only a program's main.cpp may use the simulator",
    ),
    "sim/src/sim_up.cpp": ('#include "app/base/tasks.h"\n', "sim/src/sim_up.cpp:1: sim may not use app/base"),
    "libbrenmar/src/base/up.cpp": (
        '#include <cstdio>\n#include "app/base/tasks.h"\n',
        "libbrenmar/src/base/up.cpp:2: libbrenmar/base may not use app/base",
    ),
    "kt9-updater/src/treeprop/up.cpp": (
        '#include "updater/engine/update.h"\n',
        "kt9-updater/src/treeprop/up.cpp:1: kt9-updater/treeprop may not use kt9-updater/engine",
    ),
    # No include shows this one: only the symbols do.
    "app/src/looks/calls_up.cpp": (
        "void color_thing();\nvoid calls_up() { color_thing(); }\n",
        "app/src/looks/calls_up.cpp: app/looks may not use app/color (uses color_thing(), "
        "defined in app/src/color/color_thing.cpp)",
    ),
    # libbrenmar/unit may use libbrenmar/devices, but not what it keeps to itself.
    "libbrenmar/src/unit/uses_private.cpp": (
        '#include "../devices/chip_internal.h"\nint uses_private() { return chip_register(); }\n',
        "libbrenmar/src/unit/uses_private.cpp:1: libbrenmar/unit may not use a header private to libbrenmar/devices",
    ),
}
# The header's own include is the one named, not the source that reaches it.
HEADER_PLANT = "app/include/app/base/up_header.h:2: app/base may not use app/menu"

SYSTEM_CALLS = {
    "open": '#include <fcntl.h>\nint f() { return ::open("/x", O_RDONLY); }\n',
    "openat": '#include <fcntl.h>\nint f() { return ::openat(3, "x", O_RDONLY); }\n',
    "read": "#include <unistd.h>\nlong f(char *b) { return ::read(0, b, 1); }\n",
    "write": "#include <unistd.h>\nlong f(const char *b) { return ::write(1, b, 1); }\n",
    "close": "#include <unistd.h>\nint f() { return ::close(3); }\n",
    "fsync": "#include <unistd.h>\nint f() { return ::fsync(3); }\n",
    "ioctl": "#include <sys/ioctl.h>\nint f() { return ::ioctl(3, 0); }\n",
    "mmap": "#include <sys/mman.h>\nvoid *f() { return ::mmap(nullptr, 1, PROT_READ, MAP_PRIVATE, 3, 0); }\n",
    "tcsetattr": "#include <termios.h>\nint f(const termios *t) { return ::tcsetattr(0, TCSANOW, t); }\n",
    "getpid": "#include <unistd.h>\nint f() { return ::getpid(); }\n",
    "fopen": '#include <cstdio>\nvoid *f() { return std::fopen("/x", "r"); }\n',
    "ofstream": '#include <fstream>\nbool f() { std::ofstream o("/x"); o << 1; return o.good(); }\n',
    "dlopen": '#include <dlfcn.h>\nvoid *f() { return ::dlopen("libx.so", RTLD_NOW); }\n',
    "dlsym": '#include <dlfcn.h>\nvoid *f(void *h) { return ::dlsym(h, "x"); }\n',
    # On the simulator these would act on this machine's path, not the root.
    "remove": '#include <cstdio>\nint f() { return std::remove("/x"); }\n',
    "mkstemp": "#include <cstdlib>\nint f(char *t) { return ::mkstemp(t); }\n",
}
for name, text in SYSTEM_CALLS.items():
    PLANTED[f"app/src/base/sys_{name}.cpp"] = (text, f"app/src/base/sys_{name}.cpp: calls ")
# A system call made by the instruction itself: there is no call to name.
PLANTED["app/src/base/sys_asm.cpp"] = (
    "long f()\n{\n    long r = 0;\n"
    "#if defined(__x86_64__)\n    asm volatile(\"syscall\" : \"=a\"(r) : \"a\"(39L) : \"rcx\", \"r11\", \"memory\");\n"
    "#elif defined(__i386__)\n    asm volatile(\"int $0x80\" : \"=a\"(r) : \"a\"(20L) : \"memory\");\n"
    "#elif defined(__arm__) || defined(__aarch64__)\n    asm volatile(\"svc 0\" ::: \"memory\");\n"
    "#else\n#error no system-call instruction known for this machine\n#endif\n    return r;\n}\n",
    "app/src/base/sys_asm.cpp: makes a system call itself",
)


def make_tree(root, sources, compiler, ninja):
    shutil.copytree(os.path.join(REPO, "docs"), os.path.join(root, "docs"))
    for path, text in {**HEADERS, **sources}.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    build = os.path.join(root, "build")
    os.makedirs(build)
    flags = ["-std=c++20", "-O1"] + [
        "-I" + os.path.join(root, d)
        for d in ("app/include", "libbrenmar/include", "sim/include", "kt9-updater/include")
    ]
    rules = [
        "rule cxx",
        f"  command = {compiler} {' '.join(flags)} -MD -MF $out.d -o $out -c $in",
        "  depfile = $out.d",
        "  deps = gcc",
    ]
    commands = []
    for path in sources:
        obj = "obj/" + path + ".o"
        src = os.path.join(root, path)
        rules.append(f"build {obj}: cxx {src}")
        commands.append(
            {"directory": build, "file": src, "command": " ".join([compiler, *flags, "-o", obj, "-c", src])}
        )
    with open(os.path.join(build, "build.ninja"), "w") as f:
        f.write("\n".join(rules) + "\n")
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(commands, f)
    subprocess.run([ninja, "-C", build, "-j", "2"], check=True, stdout=subprocess.DEVNULL)
    return build


def check(root, build, nm, objdump):
    r = subprocess.run(
        [
            sys.executable,
            os.path.join(REPO, "scripts/check-layers.py"),
            *("--root", root, "--build", build, "--nm", nm, "--objdump", objdump),
        ],
        capture_output=True,
        text=True,
    )
    return r.returncode, r.stdout + r.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--compiler", required=True)
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--objdump", default="objdump")
    ap.add_argument("--ninja", default="ninja")
    opt = ap.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="kt9-layers-") as scratch:
        clean_root = os.path.join(scratch, "clean")
        rc, out = check(clean_root, make_tree(clean_root, CLEAN, opt.compiler, opt.ninja), opt.nm, opt.objdump)
        if rc != 0 or "layer check passed" not in out:
            failures.append(f"a tree that keeps the rules fails the check (exit {rc}):\n{out}")

        planted_root = os.path.join(scratch, "planted")
        sources = {**CLEAN, **{p: text for p, (text, _) in PLANTED.items()}}
        rc, out = check(planted_root, make_tree(planted_root, sources, opt.compiler, opt.ninja), opt.nm, opt.objdump)
        if rc == 0:
            failures.append("the planted violations pass the check")
        lines = out.split("\n")
        expected = [want for _, want in PLANTED.values() if want] + [HEADER_PLANT]
        for want in expected:
            if not any(line.startswith(want) for line in lines):
                failures.append(f"not reported: {want}")
        for path in CLEAN:
            if any(line.startswith(path) for line in lines):
                failures.append(f"a file that keeps the rules is named: {path}")
        if failures:
            failures.append("the check said:\n" + out)
    for f in failures:
        print(f)
    print("planted violations: " + ("FAILED" if failures else "each one fails the check, naming its file"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
