#!/usr/bin/env python3
"""CI's entry point on a scratch tree whose steps only note that they ran:
asking for its usage, or giving it an argument, prints and starts nothing;
without arguments every step runs in order.

  ci_run_test.py
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

# Each step writes its name and arguments to the record.
STEP = '#!/bin/sh\necho "$(basename "$0") $*" >>"$KT9_CI_RECORD"\n'
STUBS = {
    "scripts/test.sh": STEP,
    "scripts/fuzz.sh": STEP,
    "scripts/test-armel.sh": STEP,
    "scripts/insn-count.sh": STEP,
}

FULL_RUN = [
    "test.sh ",
    "test.sh --sanitize",
    "fuzz.sh ",
    "test-armel.sh ",
    "insn-count.sh --check",
]


def run(tree, args, cwd):
    record = os.path.join(tree, "record")
    if os.path.exists(record):
        os.remove(record)
    env = dict(os.environ, KT9_CI_RECORD=record, PATH=os.path.join(tree, "bin") + os.pathsep + os.environ["PATH"])
    p = subprocess.run([os.path.join(tree, ".ci/run")] + args, cwd=cwd, env=env, capture_output=True, text=True,
                       timeout=60)
    steps = open(record).read().splitlines() if os.path.exists(record) else []
    return p, steps


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tree:
        for path, text in STUBS.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
            os.chmod(os.path.join(tree, path), 0o755)
        os.makedirs(os.path.join(tree, ".ci"))
        shutil.copy(os.path.join(REPO, ".ci/run"), os.path.join(tree, ".ci/run"))
        shutil.copy(os.path.join(REPO, "scripts/usage.sh"), os.path.join(tree, "scripts/usage.sh"))

        # (arguments, status, what it prints, where)
        cases = [
            (["--help"], 0, "CI: every test", "out"),
            (["-h"], 0, "CI: every test", "out"),
            (["--fast"], 2, "unknown argument --fast", "err"),
            (["sanitize"], 2, "unknown argument sanitize", "err"),
        ]
        for args, status, says, where in cases:
            # From another directory as well as from the checkout.
            for cwd in (tree, os.path.join(tree, "scripts")):
                p, steps = run(tree, args, cwd)
                text = p.stdout if where == "out" else p.stderr
                if p.returncode != status or says not in text or steps:
                    failures.append(f"{args} from {cwd}: status {p.returncode}, ran {steps}\n"
                                    f"out: {p.stdout}\nerr: {p.stderr}")
        p, steps = run(tree, [], tree)
        if p.returncode != 0 or steps != FULL_RUN:
            failures.append(f"a full run: status {p.returncode}, ran {steps}\nerr: {p.stderr}")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
