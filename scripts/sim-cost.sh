#!/bin/sh
# Measures what the simulated monitor costs this machine while kt9_app
# idles with every picture tool off: the share of one core the program takes
# headless on the moving colour bars and on a still picture of noise, and
# with its panel window on the moving bars; and how soon a button press
# reaches the window. docs/performance.md keeps a run. The window needs an X server:
# with none at $DISPLAY it starts Xvfb (Debian's xvfb package, installed by
# hand for measuring; nothing else needs it). Each program runs on a fresh
# root under /tmp and ends through its event pipe.
#   sim-cost.sh [seconds per measurement, 20 by default]
set -eu
cd "$(dirname "$0")/.."
case ${1:-} in
-h | --help)
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
  ;;
esac
seconds=${1:-20}
case $seconds in
'' | *[!0-9]* | 0) echo "sim-cost: the seconds per measurement must be a number above 0 (try --help)" >&2; exit 2 ;;
esac
build=$(sh scripts/configure.sh)
cmake --build "$build" --target kt9_app >/dev/null
app=$PWD/$build/app/kt9_app
work=$(mktemp -d /tmp/kt9-sim-cost.XXXXXX)
xvfb=
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# start <name> [environment...]: kt9_app on a root of its own.
start() {
  name=$1
  shift
  mkdir -p "$work/$name"
  env KT9_SIM_ROOT="$work/$name" "$@" "$app" </dev/null >"$work/$name.log" 2>&1 &
  pid=$!
  sleep 8 # start-up: modules, looks, the first frames
}

stop() {
  echo exit >"$work/$name/tmp/kt9-event"
  wait "$pid" || true
  pid=
}

# The program's processor time over $seconds, in % of one core.
cpu() {
  ticks=$(getconf CLK_TCK)
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v a="$a" -v b="$b" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", (b - a) * 100 / t / s }'
}

start headless KT9_SIM_HEADLESS=1
echo "headless, moving bars:         $(cpu) % of a core"
stop

head -c $((1280 * 720 * 2)) /dev/urandom >"$work/noise.uyvy"
start still KT9_SIM_HEADLESS=1 KT9_SIM_CAMERA_SOURCE="host:$work/noise.uyvy"
echo "headless, still noisy picture: $(cpu) % of a core"
stop

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "no DISPLAY and no Xvfb (apt-get install xvfb): window not measured"; exit 0; }
  Xvfb :97 -screen 0 1600x1000x24 >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:97
  sleep 2
fi
start window
echo "window, moving bars:           $(cpu) % of a core"
# Press to window: the control channel presses button 1; the panel command
# says when the window last showed a change of the OSD (the host's
# monotonic clock, as Python's time.monotonic_ns reads it).
python3 - "$work/window/.sim" <<'PY'
import os, re, sys, time
sim = sys.argv[1]
ctl, out = sim + '/control', sim + '/control.out'
def command(line):
    size = os.path.getsize(out) if os.path.exists(out) else 0
    with open(ctl, 'w') as f:
        f.write(line + '\n')
    while True:
        time.sleep(0.005)
        if os.path.exists(out) and os.path.getsize(out) > size:
            text = open(out).read()[size:]
            if not line.startswith('panel') or 'window:' in text:
                return text
def osd_shown():
    m = re.search(r'window: \d+ frames shown, (\d+) with a change of the OSD, the last at (\d+) ns', command('panel'))
    return int(m.group(1)), int(m.group(2))
samples = []
for i in range(40):
    count, _ = osd_shown()
    start = time.monotonic_ns()
    with open(ctl, 'w') as f:
        f.write('press 1\n')
    for _ in range(100):
        time.sleep(0.02)
        now, at = osd_shown()
        if now > count:
            samples.append((at - start) / 1e6)
            break
    command('release 1')
    time.sleep(0.3 + (i % 7) * 0.0023)  # presses fall anywhere in a frame
samples.sort()
if samples:
    n = len(samples)
    print('press to window:               %d presses, median %.1f ms, mean %.1f ms, 90 %% within %.1f ms, longest %.1f ms'
          % (n, samples[n // 2], sum(samples) / n, samples[(9 * n) // 10 - 1], samples[-1]))
else:
    print('press to window: no change of the OSD seen')
PY
stop
