#!/usr/bin/env python3
"""Layer check, read from a build.

The area table of docs/architecture.md is the rule: its rows run from the
bottom up, and each row's "may use" column names areas of rows above it in
the document (below it in the layering), so what it allows points down and
cannot form a cycle. An area may use what it names and, through them, what
they may use; only a program's main.cpp may use the simulator.

The edges come from the build, not from reading the sources: for every
source of libbrenmar, app, kt9-updater and sim in the build's
compile_commands.json, the headers its compiler read, as the compiler
wrote them into its dependency file and Ninja keeps them (ninja -t deps),
so every include counts as the compiler resolves it (relative paths,
comments, macros). A source that reaches a header it may not use is run
through the preprocessor again with its own command line, which prints
each header it enters and from where (-H): the message names the file
whose #include it is. A header named *_internal.h is private to its area:
only the area's own files include it. The areas' link edges come from the
objects: what one object leaves undefined (nm) and another defines. On the
same symbols, no object but the platform seam's own calls the C library's
file, device, process, terminal or dynamic-loading functions or opens a
file stream, and none makes a system call with the instruction itself
(objdump): everything outside goes through the seam.

  check-layers.py [--build DIR]           fails with the file of every include,
                                          link edge or call that breaks a rule
  check-layers.py --graph [--build DIR]   prints the include and link graph
                                          between areas, the edges the table
                                          does not allow and the cycles

DIR is the build directory (default build/), built: the check reads its
objects. --root DIR checks another tree laid out as this one.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

LAYERS_WITH_AREAS = ("libbrenmar", "app", "kt9-updater")
# Trees whose sources the check reads; resources/ only defines symbols
# that the simulator uses.
CHECKED = LAYERS_WITH_AREAS + ("sim",)
DEFINERS = CHECKED + ("resources",)
# The seam and its device backend make the plain calls; the simulator is
# the other backend.
SEAM = {
    "libbrenmar/src/base/platform.cpp",
    "libbrenmar/src/base/platform_device.cpp",
}
# The crash handler writes its report to the process's own stderr from the
# signal handler, where only async-signal-safe calls may run: not the
# seam, whose simulator backend takes locks.
SEAM_EXCEPTIONS = {
    ("libbrenmar/src/base/debug.cpp", "write"),
}

# Calls of the C library that reach files, devices, processes, the
# terminal or the clock. A 32-bit build names several of them with 64 in
# the end, a fortified one with __..._chk or _2. What the seam opened is
# read with the C library (readdir and closedir of a plat_opendir, the
# stdio calls on a plat_fopen), and the process's own stdout and stderr
# are written with stdio.
SYSTEM_CALLS = set(
    """
    open openat creat read pread readv write pwrite writev close fsync fdatasync
    lseek ftruncate truncate dup dup2 dup3 pipe pipe2 fcntl ioctl mmap munmap
    mprotect msync poll ppoll select pselect epoll_create epoll_create1 epoll_ctl
    epoll_wait eventfd timerfd_create signalfd inotify_init inotify_init1
    socket socketpair connect bind listen accept accept4 send sendto sendmsg recv
    recvfrom recvmsg shutdown setsockopt getsockopt
    stat lstat fstat fstatat statx access faccessat unlink unlinkat rename renameat
    renameat2 mkdir mkdirat rmdir link symlink readlink chmod fchmod chown fchown
    utime utimes utimensat mknod mkfifo opendir fdopendir scandir
    statfs statvfs fstatvfs chdir fchdir getcwd realpath sync syncfs
    mount umount umount2 sethostname gethostname init_module finit_module delete_module
    syscall fork vfork execv execve execvp execvpe execl execlp execle system popen
    pclose posix_spawn posix_spawnp wait waitpid waitid kill reboot
    getpid getppid getpgrp setsid setpgid
    tcsetattr tcgetattr tcgetpgrp tcsetpgrp tcflush tcdrain cfmakeraw cfsetispeed cfsetospeed
    isatty ttyname
    clock_gettime clock_nanosleep gettimeofday time nanosleep usleep sleep
    syslog vsyslog openlog closelog
    sched_setscheduler pthread_setschedparam
    fopen freopen fdopen tmpfile remove mkstemp mkstemps mkostemp mkostemps mkdtemp
    tmpnam tmpnam_r tempnam
    dlopen dlmopen dlsym dlvsym
    """.split()
)
# The instructions that enter the kernel, as objdump prints them: x86-64,
# 32-bit x86, and ARM (svc, named swi before the unified syntax, maybe
# conditional).
TRAP_INSTRUCTION = re.compile(
    r"^\s*[0-9a-f]+:\s+(syscall|sysenter|int\s+\$0x80|(?:svc|swi)(?:eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?)\b"
)
# File streams: the C++ library opens their files itself.
STREAM_PREFIXES = (
    "_ZNSt13basic_filebuf",
    "_ZNSt14basic_ofstream",
    "_ZNSt14basic_ifstream",
    "_ZNSt13basic_fstream",
    "_ZNKSt14basic_ofstream",
    "_ZNKSt14basic_ifstream",
    "_ZNKSt13basic_fstream",
    "_ZNKSt13basic_filebuf",
    "_ZNSt10filesystem",
    "_ZNKSt10filesystem",
)


def system_call(symbol):
    """The call a symbol stands for, or None."""
    if symbol.startswith(STREAM_PREFIXES):
        return symbol
    name = symbol
    m = re.fullmatch(r"__(\w+?)(_chk|_2)", name)
    if m:
        name = m.group(1)
    if name not in SYSTEM_CALLS and name.endswith("64"):
        name = name[:-2]
    return name if name in SYSTEM_CALLS else None


def demangle(symbols, cxxfilt):
    try:
        out = subprocess.run([cxxfilt], input="\n".join(symbols), capture_output=True, text=True, check=True).stdout
        names = out.split("\n")
        if len(names) >= len(symbols):
            return dict(zip(symbols, names))
    except (OSError, subprocess.CalledProcessError):
        pass
    return {s: s for s in symbols}


def area_of(path):
    """The area of a path relative to the root: "layer/area", "sim",
    "resources", "" for what no area holds (tests, generated files, the
    system), or None for a file of an area-split tree outside every area."""
    parts = path.split("/")
    layer = parts[0]
    if layer in LAYERS_WITH_AREAS:
        if len(parts) >= 2 and parts[1] == "src":
            return layer + "/" + parts[2] if len(parts) >= 4 else None
        if len(parts) >= 2 and parts[1] == "include":
            return layer + "/" + parts[3] if len(parts) >= 5 else None
        return ""
    if layer in ("sim", "resources"):
        return layer
    return ""


def is_program_main(path):
    parts = path.split("/")
    return (
        len(parts) == 4
        and parts[0] in LAYERS_WITH_AREAS
        and parts[1] == "src"
        and parts[3] == "main.cpp"
    )


class Table:
    """The area table of the architecture document."""

    def __init__(self, doc_path, doc_name):
        self.order = {}
        self.areas = []
        self.may = set()
        self.errors = []
        in_areas = False
        with open(doc_path, encoding="utf-8") as doc:
            for lineno, line in enumerate(doc, 1):
                line = line.rstrip("\n")
                if line.startswith("### Areas"):
                    in_areas = True
                    continue
                if in_areas and line.startswith("#"):
                    in_areas = False
                if not in_areas or not line.startswith("|"):
                    continue
                if re.match(r"^\| *area *\|", line) or re.fullmatch(r"\|[-| ]+\|", line):
                    continue
                self.row(line, f"{doc_name}:{lineno}")
        if not self.areas:
            self.errors.append(f'{doc_name}: no area table under "### Areas"')

    def row(self, line, where):
        cells = line.split("|")
        if len(cells) < 5:
            return
        name = cells[1].strip().strip("`")
        if not re.fullmatch(r"[a-z0-9-]+(/[a-z0-9-]+)?", name):
            self.errors.append(f"{where}: area names are layer/area, or a layer without areas: {cells[1]}")
            return
        if name in self.order:
            self.errors.append(f"{where}: area {name} listed twice")
            return
        uses = cells[-2].strip()
        self.order[name] = len(self.areas)
        self.areas.append(name)
        if uses == "-":
            return
        # Names only: commentary belongs in the "holds" column, where it
        # cannot be taken for a rule.
        if re.sub(r"[ ,]", "", re.sub(r"`[a-z0-9/-]+`", "", uses)):
            self.errors.append(f'{where}: the "may use" column of {name} holds only `area` names: {uses}')
            return
        layer = name.split("/")[0]
        for token in uses.split(","):
            t = token.strip().strip("`")
            found = False
            target = layer + "/" + t
            if target not in self.order:
                target = t
            if target in self.order:
                if target == name:
                    self.errors.append(f"{where}: {name} names itself")
                    continue
                self.allow(name, target)
                found = True
            else:
                for a in self.areas[:-1]:
                    if a.split("/")[0] == t:
                        self.allow(name, a)
                        found = True
            if not found:
                self.errors.append(f"{where}: {name} may use `{t}`, which is no area above it in the table")

    def allow(self, a, b):
        self.may.add((a, b))
        for c in self.areas:
            if (b, c) in self.may:
                self.may.add((a, c))

    def allows(self, a, b):
        return (a, b) in self.may


def compile_entries(root, build):
    path = os.path.join(build, "compile_commands.json")
    try:
        with open(path, encoding="utf-8") as f:
            entries = json.load(f)
    except OSError as e:
        sys.exit(f"check-layers: {path}: {e.strerror} (configure and build first)")
    out = []
    for e in entries:
        src = os.path.relpath(os.path.realpath(e["file"]), root)
        if src.split("/")[0] not in DEFINERS:
            continue
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        obj = None
        pp = [args[0]]
        i = 1
        while i < len(args):
            a = args[i]
            if a in ("-o", "-MT", "-MF", "-MQ"):
                if a == "-o":
                    obj = args[i + 1]
                i += 2
                continue
            if a in ("-c", "-MD", "-MMD") or a.startswith("-fsanitize") or a.startswith("-fprofile"):
                i += 1
                continue
            pp.append(a)
            i += 1
        if obj is None:
            continue
        out.append(
            {
                "src": src,
                "dir": e["directory"],
                "obj": os.path.normpath(os.path.join(e["directory"], obj)),
                "pp": pp + ["-E", "-H", "-o", os.devnull],
            }
        )
    return out


def includes_of(entry, root):
    """The includes the compiler follows from one source: (file, header)
    pairs, both relative to the root when inside it."""
    r = subprocess.run(entry["pp"], cwd=entry["dir"], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"{entry['src']}: the preprocessor failed:\n{r.stderr}")
    stack = [entry["src"]]
    edges = []
    for line in r.stderr.split("\n"):
        m = re.match(r"^(\.+) (.+)$", line)
        if not m:
            continue
        depth = len(m.group(1))
        header = os.path.normpath(os.path.join(entry["dir"], m.group(2)))
        rel = os.path.relpath(header, root)
        if rel.startswith(".."):
            rel = header
        del stack[depth:]
        edges.append((stack[-1], rel))
        stack.append(rel)
    return edges


def headers_read(build, root, ninja):
    """Object (absolute path) -> the files its compiler read, relative to
    the root where inside it; empty when Ninja keeps no record."""
    try:
        r = subprocess.run([ninja, "-C", build, "-t", "deps"], capture_output=True, text=True)
    except OSError:
        return {}
    if r.returncode != 0:
        return {}
    deps = {}
    current = None
    for line in r.stdout.split("\n"):
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = None
            m = re.match(r"^(.+): #deps \d+, deps mtime \d+ \((\w+)\)$", line)
            if m and m.group(2) == "VALID":
                current = deps.setdefault(os.path.normpath(os.path.join(build, m.group(1))), [])
            continue
        if current is not None:
            path = os.path.normpath(os.path.join(build, line.strip()))
            rel = os.path.relpath(path, root)
            current.append(path if rel.startswith("..") else rel)
    return deps


def symbols_of(entries, nm):
    """Per entry, the symbols its object defines (strongly) and leaves
    undefined. One nm for many objects: a process each costs more than
    reading them."""
    defined = {e["obj"]: set() for e in entries}
    undefined = {e["obj"]: set() for e in entries}
    objs = list(defined)
    for i in range(0, len(objs), 200):
        chunk = objs[i : i + 200]
        r = subprocess.run([nm, "-A", "-P", *chunk], capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"nm failed (is the build complete?):\n{r.stderr}")
        for line in r.stdout.split("\n"):
            obj, sep, rest = line.partition(": ")
            f = rest.split()
            if not sep or len(f) < 2 or obj not in defined:
                continue
            if f[1] == "U":
                undefined[obj].add(f[0])
            elif f[1] in "TDBRGS":
                defined[obj].add(f[0])
    return [(defined[e["obj"]], undefined[e["obj"]]) for e in entries]


def traps_of(objs, objdump):
    """Object -> the system-call instructions its code holds itself."""
    found = {}
    for i in range(0, len(objs), 200):
        chunk = objs[i : i + 200]
        r = subprocess.run([objdump, "-d", "--no-show-raw-insn", *chunk], capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"objdump failed (is the build complete?):\n{r.stderr}")
        current = None
        for line in r.stdout.split("\n"):
            m = re.match(r"^(.+):\s+file format ", line)
            if m:
                current = m.group(1)
                continue
            m = TRAP_INSTRUCTION.match(line)
            if m and current:
                found.setdefault(current, set()).add(re.sub(r"\s+", " ", m.group(1)))
    return found


def include_line(root, path, header):
    """The line of `path` whose #include names `header`'s file, if any."""
    base = os.path.basename(header)
    try:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for lineno, line in enumerate(f, 1):
                text = re.sub(r"/\*.*?\*/", "", line)
                m = re.match(r'^\s*#\s*include\s*["<]([^">]+)[">]', text)
                if m and os.path.basename(m.group(1)) == base:
                    return lineno
    except OSError:
        pass
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--graph", action="store_true")
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("--build")
    ap.add_argument("--nm", default=os.environ.get("NM", "nm"))
    ap.add_argument("--objdump", default=os.environ.get("OBJDUMP", "objdump"))
    ap.add_argument("--ninja", default="ninja")
    ap.add_argument("--cxxfilt", default="c++filt")
    ap.add_argument("--jobs", type=int, default=3)
    opt = ap.parse_args()
    root = os.path.realpath(opt.root)
    build = os.path.realpath(opt.build or os.path.join(root, "build"))
    doc = "docs/architecture.md"
    table = Table(os.path.join(root, doc), doc)

    entries = compile_entries(root, build)
    checked = [e for e in entries if e["src"].split("/")[0] in CHECKED]
    bad = []
    read = headers_read(build, root, opt.ninja)
    try:
        symbols = symbols_of(entries, opt.nm)
    except RuntimeError as e:
        sys.exit(f"check-layers: {e}")

    def run_all(work):
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opt.jobs)) as pool:
            jobs = [pool.submit(includes_of, e, root) for e in work]
            try:
                return [j.result() for j in jobs]
            except RuntimeError as e:
                sys.exit(f"check-layers: {e}")

    # area -> area -> (count, kind)
    graph = {}
    not_allowed = set()
    unplaced = set()

    def judge(path, to_area, what, header=""):
        """None when a file of `path` may reach `to_area` (through
        `header`, when it is an include), else why not."""
        from_area = area_of(path)
        if from_area is None:
            if path not in unplaced:
                unplaced.add(path)
                bad.append(f"{path}: is in no area: a source or header of {path.split('/')[0]} lies in a folder of an area")
            return None
        if not from_area or not to_area or from_area == to_area:
            return None
        graph.setdefault(from_area, {}).setdefault(to_area, [0, set()])
        graph[from_area][to_area][0] += 1
        graph[from_area][to_area][1].add(what)
        if header.endswith("_internal.h"):
            not_allowed.add((from_area, to_area))
            return f"{from_area} may not use a header private to {to_area}"
        if to_area == "sim":
            if is_program_main(path):
                return None
            not_allowed.add((from_area, to_area))
            return "only a program's main.cpp may use the simulator"
        if from_area not in table.order:
            return f"area {from_area} is not in the area table of {doc}"
        if not table.allows(from_area, to_area):
            not_allowed.add((from_area, to_area))
            return f"{from_area} may not use {to_area}"
        return None

    for e in checked:
        judge(e["src"], "", "")
    # What each source reaches, as its compiler read it; a source Ninja
    # keeps no record of is preprocessed here.
    unread = [e for e in checked if e["obj"] not in read]
    for e, edges in zip(unread, run_all(unread)):
        read[e["obj"]] = [h for _, h in edges]
    suspects = []
    for e in checked:
        reached = set()
        for header in read[e["obj"]]:
            if header == e["src"] or header in reached:
                continue
            reached.add(header)
            to_area = area_of(header)
            if to_area is None:
                judge(header, "", "include")
                continue
            if judge(e["src"], to_area, "include", header) and e not in suspects:
                suspects.append(e)
    # Which file's #include it is: the compiler's own include tree.
    named = set()
    for e, edges in zip(suspects, run_all(suspects)):
        for path, header in edges:
            to_area = area_of(header) or ""
            why = judge(path, to_area, "include", header) if area_of(path) is not None else None
            if why and (path, header) not in named:
                named.add((path, header))
                line = include_line(root, path, header)
                where = f"{path}:{line}" if line else path
                bad.append(f'{where}: {why} (#include of "{header}")')

    definer = {}
    for e, (defined, _) in zip(entries, symbols):
        for s in defined:
            definer.setdefault(s, e["src"])
    calls = []
    links = []
    for e, (_, undefined) in zip(entries, symbols):
        src = e["src"]
        if src.split("/")[0] not in CHECKED:
            continue
        for s in sorted(undefined):
            if s in definer:
                links.append((src, s, definer[s]))
            elif src.split("/")[0] != "sim" and src not in SEAM and system_call(s):
                if (src, system_call(s)) not in SEAM_EXCEPTIONS:
                    calls.append((src, s))
    names = demangle(sorted({s for _, s, _ in links} | {s for _, s in calls}), opt.cxxfilt)
    for src, s, other in links:
        why = judge(src, area_of(other), "link")
        if why:
            bad.append(f"{src}: {why} (uses {names[s]}, defined in {other})")
    by_file = {}
    for src, s in calls:
        by_file.setdefault(src, []).append(names[s])
    for src, called in by_file.items():
        bad.append(f"{src}: calls {', '.join(called)} outside the platform seam")
    # What no symbol shows: the instruction itself in an object's code.
    outside = [e for e in entries if e["src"].split("/")[0] in LAYERS_WITH_AREAS and e["src"] not in SEAM]
    try:
        traps = traps_of([e["obj"] for e in outside], opt.objdump)
    except (OSError, RuntimeError) as e:
        sys.exit(f"check-layers: {e}")
    for e in outside:
        if e["obj"] in traps:
            made = ", ".join(sorted(traps[e["obj"]]))
            bad.append(f"{e['src']}: makes a system call itself ({made}) outside the platform seam")

    if opt.graph:
        nodes = sorted(set(graph) | {b for a in graph for b in graph[a]})
        for a in nodes:
            for b in sorted(graph.get(a, {})):
                count, kinds = graph[a][b]
                flag = "  NOT ALLOWED" if (a, b) in not_allowed else ""
                print(f"{a} -> {b} ({count}, {'+'.join(sorted(kinds))}){flag}")
        reach = {(a, b) for a in graph for b in graph[a]}
        for k in nodes:
            for i in nodes:
                if (i, k) in reach:
                    for j in nodes:
                        if (k, j) in reach:
                            reach.add((i, j))
        grouped = set()
        cycles = 0
        for i, a in enumerate(nodes):
            if a in grouped or (a, a) not in reach:
                continue
            group = [a] + [b for b in nodes[i + 1 :] if (a, b) in reach and (b, a) in reach]
            grouped.update(group)
            print("cycle: " + " ".join(group))
            cycles += 1
        print(f"{cycles} cycles")
        return 0

    for line in table.errors + bad:
        print(line)
    if table.errors or bad:
        if bad:
            print(f"{len(bad)} includes, links or calls break the layers of {doc} or pass by the platform seam")
        return 1
    print(f"layer check passed ({len(checked)} sources)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
