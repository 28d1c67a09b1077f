#!/bin/sh
# Decodes JPEG files with the monitor's codec (to packed 4:2:2 UYVY,
# through image_decoder_process_buffer) and with libjpeg-turbo's own decode
# (its TurboJPEG library decompressing to planar YUV, the call its tjbench
# times), by turns, and prints for each file the CPU time of each and ours
# as a fraction of libjpeg-turbo's: 1.0 or less keeps up with it.
#
#   sh scripts/jpeg-decode-compare.sh [--time S] [--cpu N] [FILE...]
#
# A FILE named .jpg or .jpeg is decoded as it is; any other is a 1280 x 720
# UYVY frame, which our encoder first writes as frame saving does (quality
# 90). Without files it compares the frame kinds: the camera's 75 % bars,
# the colour bands of BM_JpegDecode720p, and the natural photograph and
# the uniform noise the build makes for the instruction counter
# (bench/frames/ of the build), or the 1280 x 720 UYVY frames (*.uyvy) in
# the folder KT9_JPEG_FRAMES names.
#
# libjpeg-turbo is timed twice: to its planes alone, and charged for the
# interleave it does not do (its planes packed into the picture ours
# writes, by our decoder's interleave, and checked to be that picture
# byte for byte). All three decode the same file, already in memory, into
# output buffers already allocated, by turns in one process (kt9_bench's
# BM_JpegDecodeFileRounds) for S seconds a file (5 unless given): a round
# is about 5 ms of decodes of each, the first of the three changing from
# round to round, so that the three meet the same load, which the
# machine's other work changes over seconds. Each time is the median of
# the rounds', each ratio the median of the rounds' ratios. CPU time
# leaves out the waits for a core, but caches and memory still feel other
# work: the figures mean most on a quiet core, which --cpu N pins the
# decodes to (the build before them keeps every core).
# Needs libturbojpeg.so.0 (Debian's libturbojpeg0, which
# libjpeg-turbo-progs brings too), used for this measurement only. Builds
# kt9_bench in build-release/ (Release; $KT9_BENCH_BUILD names another
# directory).
set -eu
. "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."

seconds=5
cpu=
while [ $# -gt 0 ]; do
  case $1 in
  --cpu)
    case ${2:-} in
    '' | *[!0-9]*) echo "jpeg-decode-compare: --cpu needs a core's number" >&2; exit 2 ;;
    esac
    cpu=$2
    shift 2
    ;;
  --time)
    if [ $# -lt 2 ] || ! awk -v v="$2" 'BEGIN { exit !(v ~ /^([0-9]+[.]?[0-9]*|[.][0-9]+)$/ && v + 0 > 0) }'; then
      echo "jpeg-decode-compare: --time needs a number of seconds above 0" >&2
      exit 2
    fi
    seconds=$2
    shift 2
    ;;
  --) shift; break ;;
  -*) echo "jpeg-decode-compare: unknown option $1" >&2; exit 2 ;;
  *) break ;;
  esac
done
for file in "$@"; do
  [ -f "$file" ] || { echo "jpeg-decode-compare: no file $file" >&2; exit 2; }
done
pin=
if [ -n "$cpu" ]; then
  pin="taskset -c $cpu"
  $pin true 2>/dev/null || { echo "jpeg-decode-compare: cannot run on core $cpu" >&2; exit 2; }
fi
if ! ldconfig -p | grep -q 'libturbojpeg\.so\.0 '; then
  echo "jpeg-decode-compare: no libturbojpeg.so.0 (Debian: apt-get install libturbojpeg0)" >&2
  exit 2
fi

build=${KT9_BENCH_BUILD:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT9_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target kt9_bench -j "${KT9_JOBS:-$(nproc)}" >/dev/null
bench=$build/bench/kt9_bench

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Our encoder's file of a frame: the built-in picture of a benchmark, or
# the UYVY file $3.
encode() {
  if [ -n "${3:-}" ]; then
    KT9_JPEG_FRAME=$3 KT9_JPEG_SAVE=$2 "$bench" --benchmark_filter="^$1\$" --benchmark_min_time=0.01 >/dev/null 2>&1
  else
    KT9_JPEG_SAVE=$2 "$bench" --benchmark_filter="^$1\$" --benchmark_min_time=0.01 >/dev/null 2>&1
  fi
  [ -s "$2" ] || { echo "jpeg-decode-compare: our encoder wrote no file of ${3:-$1}" >&2; exit 1; }
}

# The files, one a line: name, then path.
: >"$tmp/files"
n=0
add() {
  n=$((n + 1))
  printf '%s\t%s\n' "$1" "$2" >>"$tmp/files"
}
if [ $# -eq 0 ]; then
  encode BM_JpegDecode720pBars "$tmp/bars.jpg"
  add bars "$tmp/bars.jpg"
  encode BM_JpegDecode720p "$tmp/bands.jpg"
  add bands "$tmp/bands.jpg"
  frames=${KT9_JPEG_FRAMES:-}
  if [ -z "$frames" ]; then
    frames=$build/bench/frames
    if ! cmake --build "$build" --target kt9_insn_frame_files -j "${KT9_JOBS:-$(nproc)}" >"$tmp/frames.log" 2>&1; then
      echo "jpeg-decode-compare: the build made no photograph and noise frames, so bars and bands only:" >&2
      tail -n 3 "$tmp/frames.log" >&2
    fi
  fi
  for frame in "$frames"/*.uyvy; do
    [ -f "$frame" ] || continue
    kind=$(basename "$frame" .uyvy)
    encode BM_JpegDecode720p "$tmp/$n.jpg" "$frame"
    add "${kind%-1280x720}" "$tmp/$n.jpg"
  done
else
  for file in "$@"; do
    case $file in
    *.jpg | *.jpeg | *.JPG | *.JPEG) add "$file" "$file" ;;
    *)
      if [ "$(wc -c <"$file")" -ne 1843200 ]; then
        echo "jpeg-decode-compare: $file is neither a .jpg nor a 1280 x 720 UYVY frame" >&2
        exit 2
      fi
      encode BM_JpegDecode720p "$tmp/$n.jpg" "$file"
      add "$file" "$tmp/$n.jpg"
      ;;
    esac
  done
fi

echo "CPU time of one decode, the median of the rounds'; kt9 / libjpeg-turbo, the median of the rounds' ratios"
printf '%-12s %7s %14s %14s %10s %10s %10s\n' file rounds 'lj-turbo planes' 'lj-turbo UYVY' kt9 'kt9/planes' 'kt9/UYVY'
while IFS='	' read -r name path; do
  KT9_JPEG_FILE=$path $pin "$bench" --benchmark_filter='^BM_JpegDecodeFileRounds$' --benchmark_min_time="$seconds" \
    --benchmark_format=csv >"$tmp/out.csv" 2>"$tmp/err"
  # The columns by their names in the header line.
  line=$(awk -F, '/^name,/ { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); col[$i] = i }; next }
    /BM_JpegDecodeFileRounds/ && col["kt9_ms"] {
      if ($col["error_occurred"] == "true") { gsub(/"/, "", $col["error_message"]); print "error", $col["error_message"]; exit }
      print $col["rounds"], $col["planes_ms"], $col["uyvy_ms"], $col["kt9_ms"], $col["kt9_to_planes"], $col["kt9_to_uyvy"] }' "$tmp/out.csv")
  case $line in
  '' | error*)
    echo "jpeg-decode-compare: no comparison on $name: ${line#error }" >&2
    tail -n 3 "$tmp/err" >&2
    exit 1
    ;;
  esac
  echo "$line" | awk -v f="$name" '{ printf "%-12s %7d %11.3f ms %11.3f ms %7.3f ms %10.3f %10.3f\n", f, $1, $2, $3, $4, $5, $6 }'
done <"$tmp/files"
