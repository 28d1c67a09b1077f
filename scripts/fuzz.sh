#!/bin/sh
# Builds the fuzz targets (tests/fuzz/<target>.cpp) with clang and libFuzzer
# in the sanitizer build (build-sanitize), checked by ASan and UBSan and
# guided by the coverage of the modules each drives (tests/fuzz/driven.cmake),
# and runs each for a bounded time from its kept inputs
# (tests/fuzz/corpus/<target>/). New inputs the fuzzer finds go to
# build-sanitize/corpus/<target>/, never into the tree; a crash leaves its
# reproducer in build-sanitize/crashes/<target>/ and fails the run. Keep a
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
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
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

total=${KT9_FUZZ_TOTAL_SECONDS:-60}
# The sanitizer build links the targets with libFuzzer.
build=$(sh scripts/configure.sh --sanitize)

if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(for f in tests/fuzz/*.cpp; do basename "$f" .cpp; done)
fi
# shellcheck disable=SC2046
cmake --build "$build" -j "${KT9_JOBS:-$(nproc)}" --target $(for t in $targets; do echo "fuzz_$t"; done)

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
