#!/bin/sh
# Measures how long kt9_app takes to come up and how much memory it holds
# then: starts it headless on a prepared simulator root a number of times
# (10 unless given), each time from the fork until its "KT9 app ready" log
# line, and reads its resident memory at that line, with and without the
# display planes' memory (the simulated device memory of "/dev/fb0" to
# "/dev/fb3": the process's only mappings in huge pages, "hg" in smaps).
# Prints each run and the medians. The first start, which prepares the root,
# is not counted. A process run on this shared machine: other builds' load
# spreads the times; run it on an otherwise quiet machine for figures.
#
#   sh scripts/startup-time.sh [--runs N]
#
# Builds kt9_app in build/ (as the test command does) unless $KT9_APP names
# another program to measure.
set -eu
cd "$(dirname "$0")/.."

runs=10
while [ $# -gt 0 ]; do
  case $1 in
  --runs)
    [ $# -ge 2 ] || { echo "startup-time: --runs needs a number" >&2; exit 2; }
    runs=$2
    shift 2
    ;;
  -h | --help)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *) echo "startup-time: unknown argument $1" >&2; exit 2 ;;
  esac
done
case $runs in
'' | *[!0-9]* | 0) echo "startup-time: --runs needs a number above 0" >&2; exit 2 ;;
esac

if [ -n "${KT9_APP:-}" ]; then
  app=$KT9_APP
else
  build=$(sh scripts/configure.sh)
  cmake --build "$build" --target kt9_app >/dev/null
  app=$PWD/$build/app/kt9_app
fi
work=$(mktemp -d /tmp/kt9-startup.XXXXXX)
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
root=$work/root
mkdir -p "$root"
mkfifo "$work/out"

# The resident kilobytes of process $1: all of them, and those in huge
# pages' mappings.
rss() {
  awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}
planes() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { rss = 0 }
       /^Rss:/ { rss = $2 }
       /^VmFlags:/ { for (i = 2; i <= NF; ++i) if ($i == "hg") sum += rss }
       END { print sum + 0 }' "/proc/$1/smaps"
}

# One start: "<ms to ready> <ms the program logged> <RSS kB> <planes kB>".
run() {
  start=$(date +%s%N)
  # Line-buffered, so that the ready line leaves the program when it is
  # written.
  KT9_SIM_ROOT=$root KT9_SIM_HEADLESS=1 stdbuf -oL "$app" -c >"$work/out" 2>"$work/err" </dev/null &
  pid=$!
  result=
  while IFS= read -r line; do
    case $line in
    *"KT9 app ready ("*)
      now=$(date +%s%N)
      total=$(rss "$pid")
      fb=$(planes "$pid")
      logged=${line##*(}
      logged=${logged%%msec)*}
      result="$(((now - start) / 1000000)) $logged $total $fb"
      echo exit >"$root/tmp/kt9-event"
      ;;
    esac
  done <"$work/out"
  wait "$pid" || { echo "startup-time: kt9_app failed:" >&2; cat "$work/err" >&2; exit 1; }
  pid=
  [ -n "$result" ] || { echo "startup-time: no ready line" >&2; exit 1; }
  echo "$result"
}

run >/dev/null
echo "run  to ready  logged  RSS      planes   RSS without planes"
i=1
while [ "$i" -le "$runs" ]; do
  # shellcheck disable=SC2046 # the four figures, one word each
  set -- $(run)
  printf '%-4s %5s ms %5s ms %6s kB %6s kB %6s kB\n' "$i" "$1" "$2" "$3" "$4" "$(($3 - $4))"
  echo "$1 $2 $3 $4 $(($3 - $4))" >>"$work/all"
  i=$((i + 1))
done
median() {
  cut -d' ' -f"$1" "$work/all" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
awk -v t="$(median 1)" -v l="$(median 2)" -v r="$(median 3)" -v p="$(median 4)" -v o="$(median 5)" 'BEGIN {
  printf "median: %s ms to ready (%s ms logged), RSS %.1f MiB, planes %.1f MiB, RSS without planes %.1f MiB\n",
    t, l, r / 1024, p / 1024, o / 1024 }'
