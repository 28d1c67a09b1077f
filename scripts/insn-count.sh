#!/bin/sh
# Counts the instructions the unit's build executes in each hot routine,
# and the data-cache line fills and dirty-line write-backs it causes, under
# emulation of its ARM926 (qemu-arm with a counting plugin that simulates
# its 16 KiB data cache), and prints them per pixel (per byte, per build or
# per call where the routine works on other things) with the time on the
# unit: the instructions at 454 MHz and one instruction per cycle, plus
# 100 ns for each line filled or written back.
#
#   sh scripts/insn-count.sh [--check] [--frame FILE] [--program FILE] [ROUTINE...]
#
# --frame counts the routines that work on a camera frame (the four scopes,
# the UYVY conversions and flip, and the JPEG decode of the frame as frame
# saving writes it) on FILE, a 1280 x 720 UYVY frame, instead of the
# workload's own picture; the others (the blends and the OSD work on ARGB
# layers, the LUT work on looks and files) do not run. The build makes two
# such frames into build-armel/bench/frames/: photo-1280x720.uyvy, a
# natural photograph (python-matplotlib-data's sample portrait), and
# noise-1280x720.uyvy, uniform noise in every byte.
#
# --check compares each count with its budget in bench/insn-budget.txt
# (instructions; line fills and write-backs where a third and a fourth
# column give them) and fails when one is above it: every routine on the
# workload, then on the photograph and on the noise frame each routine
# that has a budget there (a row ROUTINE:photo or ROUTINE:noise). It
# counts those three pictures itself, so it takes no --frame. The counts
# do not depend on this machine's load, so the budgets can be tight.
# --program counts another armel build of kt9_insn_work (an older one, to
# compare) instead of build-armel's.
#
# The counter is a qemu plugin of this repository
# (bench/counting/armel_counter.c), built here into build-armel/. The armel
# build is build-armel/, configured by scripts/configure.sh --armel.
set -eu
here=$(pwd)
cd "$(dirname "$0")/.."
top=$(pwd)

budget_file=bench/insn-budget.txt
# Repeats of the longer run; the shorter one runs each routine once.
extra=2

# The runs of one table, each a log of its own (ROUTINE.REPEATS).
runs=build-armel/insn-runs

one() { # routine repeats -> "instructions fills write-backs" of its run, nothing when it failed
  log=$runs/$1.$2
  if [ -f "$log.failed" ]; then
    sed '/^kt9-count: /d' "$log" >&2
  else
    sed -n 's/^kt9-count: instructions \([0-9]*\) fills \([0-9]*\) .* write-backs \([0-9]*\).*/\1 \2 \3/p' "$log" |
      tail -n 1
  fi
}

# Runs the program and arguments it is given on the unit's core with the
# counter ($KT9_COUNTER): a command of its own, which xargs starts too.
counted='qemu-arm -cpu arm926 -L "${KT9_ARMEL_SYSROOT:-/opt/kt9-armel-sysroot}" -plugin "$KT9_COUNTER" -d plugin "$@"'
count() { sh -c "$counted" count "$@"; }

check=no
program=
frame=
while [ $# -gt 0 ]; do
  case $1 in
  --check) check=yes; shift ;;
  --program)
    [ $# -ge 2 ] || { echo "insn-count: --program needs a file" >&2; exit 2; }
    program=$2
    shift 2
    ;;
  --frame)
    [ $# -ge 2 ] || { echo "insn-count: --frame needs a file" >&2; exit 2; }
    # The program runs from the top of the tree; the name may be
    # relative to where the script was called from.
    case $2 in /*) frame=$2 ;; *) frame=$here/$2 ;; esac
    [ -f "$frame" ] || { echo "insn-count: no frame file $2" >&2; exit 2; }
    shift 2
    ;;
  -h | --help)
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
    exit 0
    ;;
  -*) echo "insn-count: unknown option $1" >&2; exit 2 ;;
  *) break ;;
  esac
done
if [ "$check" = yes ] && [ -n "$frame" ]; then
  echo "insn-count: --check counts its own three pictures; it takes no --frame" >&2
  exit 2
fi

sh scripts/deps-armel.sh
mkdir -p build-armel
plugin=build-armel/armel_counter.so
source=bench/counting/armel_counter.c
header=/opt/kt9-qemu-plugin/include/qemu-plugin.h
if [ ! -f "$plugin" ] || [ "$source" -nt "$plugin" ] || [ "$header" -nt "$plugin" ]; then
  cc -O2 -Wall -Wextra -Werror -shared -fPIC -fvisibility=hidden -I "$(dirname "$header")" \
    -o "$plugin" "$source"
fi
export KT9_COUNTER="$top/$plugin"

frames=build-armel/bench/frames
# The program and the photograph and noise frames; with --program, the
# frames alone, which --check counts on.
if [ -z "$program" ] || [ "$check" = yes ]; then
  [ -f build-armel/build.ninja ] || sh scripts/configure.sh --armel >/dev/null
  targets=kt9_insn_frame_files
  [ -n "$program" ] || targets="kt9_insn_work $targets"
  # shellcheck disable=SC2086
  cmake --build build-armel --target $targets -j "${KT9_JOBS:-$(nproc)}" >/dev/null
  program=${program:-build-armel/bench/kt9_insn_work}
fi
wanted=$*

# Counts and prints the table of one picture: its argument is the frame
# file, or nothing for the workload's own picture. With --check, a frame
# file's routines are those with a budget row ROUTINE:NAME, NAME the file's
# name up to its first "-" (photo, noise), against which they are checked.
table() {
  picture=${1:+--frame $1}
  suffix=
  if [ -n "${1:-}" ] && [ "$check" = yes ]; then
    suffix=:$(basename "$1" | sed 's/[-.].*//')
  fi
  # shellcheck disable=SC2086
  list=$(count "$program" $picture --list 2>/dev/null)
  if [ -n "$wanted" ]; then
    list=$(echo "$list" | while read -r name unit units; do
      for w in $wanted; do
        if [ "$w" = "$name" ]; then echo "$name $unit $units"; fi
      done
    done)
  fi
  if [ -n "$suffix" ]; then
    list=$(echo "$list" | while read -r name unit units; do
      if awk -v n="$name$suffix" '$1 == n { found = 1 } END { exit !found }' "$budget_file"; then
        echo "$name $unit $units"
      fi
    done)
  fi
  # Every run of the table first, as many at a time as there are cores:
  # each is one program on one emulated core, whose counts do not depend
  # on what runs beside it.
  rm -rf "$runs"
  mkdir -p "$runs"
  echo "$list" | while read -r name unit units; do
    [ -z "$name" ] || echo "$name 1 $name $((1 + extra))"
  done | KT9_PROGRAM=$program KT9_PICTURE=${1:-} xargs -n 2 -P "$(nproc)" sh -c '
    log=$0/$1.$2
    set -- "$KT9_PROGRAM" ${KT9_PICTURE:+--frame "$KT9_PICTURE"} "$1" "$2"
    '"$counted"' >/dev/null 2>"$log" || : >"$log.failed"' "$runs"
  echo "| routine | instructions | line fills | write-backs | per | unit time |"
  echo "|---|---|---|---|---|---|"
  echo "$list" | while read -r name unit units; do
    [ -n "$name" ] || continue
    short=$(one "$name" 1)
    long=$(one "$name" $((1 + extra)))
    if [ -z "$short" ] || [ -z "$long" ]; then
      echo "| $name | failed | | | | |"
      echo "insn-count: $name did not run" >&2
      echo fail >>"$top/build-armel/insn-count.failed"
      continue
    fi
    # shellcheck disable=SC2086
    set -- $short $long
    awk -v n="$name" -v u="$unit" -v units="$units" -v s="$1" -v l="$4" -v fs="$2" -v fl="$5" -v ws="$3" -v wl="$6" \
      -v k="$extra" 'BEGIN {
      per = (l - s) / k / units
      fills = (fl - fs) / k / units
      wbs = (wl - ws) / k / units
      # A build or a call is timed alone; pixels and bytes as the frame or
      # file they make up. 454 MHz, and 100 ns a line moved either way.
      whole = u == "build" || u == "call" ? 1 : units
      ms = whole * (per / 454000 + (fills + wbs) * 0.0001)
      if (u == "pixel" || u == "byte") c = sprintf("%.1f", per)
      else c = sprintf("%.2f M", per / 1e6)
      if (u == "pixel" || u == "byte") f = sprintf("%.3f", fills)
      else f = sprintf("%.0f", fills)
      if (u == "pixel" || u == "byte") w = sprintf("%.3f", wbs)
      else w = sprintf("%.0f", wbs)
      t = ms >= 1000 ? sprintf("%.2f s", ms / 1000) : sprintf("%.1f ms", ms)
      printf "| `%s` | %s | %s | %s | %s | %s |\n", n, c, f, w, u, t
    }'
    [ "$check" = yes ] || continue
    key=$name$suffix
    budget=$(awk -v n="$key" '$1 == n { print $2 }' "$budget_file")
    fill_budget=$(awk -v n="$key" '$1 == n { print $3 }' "$budget_file")
    wb_budget=$(awk -v n="$key" '$1 == n { print $4 }' "$budget_file")
    if [ -z "$budget" ]; then
      echo "insn-count: no budget for $key in $budget_file" >&2
      echo fail >>"$top/build-armel/insn-count.failed"
    elif ! awk -v units="$units" -v s="$1" -v l="$4" -v k="$extra" -v b="$budget" \
      'BEGIN { exit !((l - s) / k / units <= b) }'; then
      echo "insn-count: $key is above its budget of $budget instructions per $unit" >&2
      echo fail >>"$top/build-armel/insn-count.failed"
    fi
    if [ -n "$fill_budget" ] && ! awk -v units="$units" -v s="$2" -v l="$5" -v k="$extra" -v b="$fill_budget" \
      'BEGIN { exit !((l - s) / k / units <= b) }'; then
      echo "insn-count: $key is above its budget of $fill_budget line fills per $unit" >&2
      echo fail >>"$top/build-armel/insn-count.failed"
    fi
    if [ -n "$wb_budget" ] && ! awk -v units="$units" -v s="$3" -v l="$6" -v k="$extra" -v b="$wb_budget" \
      'BEGIN { exit !((l - s) / k / units <= b) }'; then
      echo "insn-count: $key is above its budget of $wb_budget write-backs per $unit" >&2
      echo fail >>"$top/build-armel/insn-count.failed"
    fi
  done
}

rm -f build-armel/insn-count.failed
if [ "$check" = yes ]; then
  echo "On the workload's picture:"
  table ""
  for f in photo noise; do
    echo
    echo "On $frames/$f-1280x720.uyvy:"
    table "$top/$frames/$f-1280x720.uyvy"
  done
else
  table "$frame"
fi
if [ -f build-armel/insn-count.failed ]; then
  rm -f build-armel/insn-count.failed
  exit 1
fi
