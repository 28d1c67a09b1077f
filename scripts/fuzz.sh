#!/bin/sh
# Builds the fuzz targets (tests/fuzz/<target>.cpp) with clang and libFuzzer,
# every library instrumented and checked by ASan and UBSan, in build-fuzz,
# and runs each for a bounded time from its kept inputs
# (tests/fuzz/corpus/<target>/). New inputs the fuzzer finds go to
# build-fuzz/corpus/<target>/, never into the tree; a crash leaves its
# reproducer in build-fuzz/crashes/<target>/ and fails the run. Keep a
# reproducer by copying it into the target's corpus folder with a name that
# says what it shows.
#   fuzz.sh                  every target, about a minute in all
#   fuzz.sh target...        only these targets, the minute shared among them
#   KT9_FUZZ_TOTAL_SECONDS=N the time shared among the targets (default 60)
#   KT9_FUZZ_SECONDS=N       N seconds for each target instead
set -eu
cd "$(dirname "$0")/.."

for arg in "$@"; do
  case $arg in
  -h | --help)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*) echo "fuzz: unknown option $arg (try --help)" >&2; exit 2 ;;
  *)
    [ -f "tests/fuzz/$arg.cpp" ] || {
      echo "fuzz: no target $arg; the targets are:" $(for f in tests/fuzz/*.cpp; do basename "$f" .cpp; done) >&2
      exit 2
    }
    ;;
  esac
done

# libFuzzer comes with clang only (GCC has none); Debian puts it in the
# compiler-rt package of clang's version, which clang only recommends.
sh scripts/deps.sh clang
sh scripts/deps.sh "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"

total=${KT9_FUZZ_TOTAL_SECONDS:-60}
build=build-fuzz
# Warnings are errors here too: this is CI's only clang build, and clang
# sees what GCC does not (dead code, char subscripts, empty formats) in
# every library the targets link.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT9_FUZZ=ON \
  -DKT9_WERROR=ON >/dev/null

if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(for f in tests/fuzz/*.cpp; do basename "$f" .cpp; done)
fi
# shellcheck disable=SC2046
cmake --build "$build" -j "${KT9_JOBS:-4}" --target $(for t in $targets; do echo "fuzz_$t"; done)

# Each target gets an equal share of what is left of the total, so that
# libFuzzer's start-up (loading the corpus) and a target that ends early
# come out of the same minute; every target runs at least a second.
count=$(echo "$targets" | wc -w)
began=$(date +%s)
deadline=$((began + total))
failed=""
for t in $targets; do
  if [ -n "${KT9_FUZZ_SECONDS:-}" ]; then
    seconds=$KT9_FUZZ_SECONDS
  else
    seconds=$(((deadline - $(date +%s)) / count))
    [ "$seconds" -ge 1 ] || seconds=1
  fi
  count=$((count - 1))
  work="$build/corpus/$t"
  crashes="$build/crashes/$t"
  rm -rf "$crashes"
  mkdir -p "$work" "$crashes"
  start=$(date +%s)
  # The first corpus folder receives what the fuzzer finds; the tree's
  # folder only seeds it. The console must not feed the event target.
  if "./$build/tests/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work" "tests/fuzz/corpus/$t" </dev/null >"$build/$t.log" 2>&1; then
    echo "fuzz: $t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$') runs in $(($(date +%s) - start)) s, no fault"
  else
    echo "fuzz: $t: FAULT after $(($(date +%s) - start)) s; reproducer in $crashes, log $build/$t.log"
    grep -E 'ERROR|SUMMARY|abort|runtime error' "$build/$t.log" | head -5
    failed="$failed $t"
  fi
done
echo "fuzz: $(echo "$targets" | wc -w) targets in $(($(date +%s) - began)) s"
if [ -n "$failed" ]; then
  echo "fuzz: faults in:$failed"
  exit 1
fi
