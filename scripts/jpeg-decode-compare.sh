#!/bin/sh
# Decodes one JPEG with the monitor's codec (to interleaved 4:2:2, through
# image_decoder_process_buffer) and with libjpeg-turbo's own benchmark
# program (tjbench, decompressing to planar YUV), by turns, and prints the
# times of both and how many times faster ours is (tjbench's time divided
# by ours: 1.0 or more keeps up with it).
#
#   sh scripts/jpeg-decode-compare.sh [--rounds N] [FILE.jpg]
#
# Without a file it decodes the 1280 x 720 4:2:2 frame of BM_JpegDecode720p,
# as our encoder writes it. Both run on this machine at once with whatever
# else runs on it, by turns, so that load falls on both alike; each time
# is the median of the rounds (3 unless given), and the ratio is also given
# round by round (median, lowest and highest), as a round's two runs meet
# the same load and a slow spell moves both. tjbench gives wall time
# only, so the figures mean something on an otherwise idle machine. Needs tjbench (Debian's
# libjpeg-turbo-progs), used for this measurement only. Builds kt9_bench in
# build-release/ (Release; $KT9_BENCH_BUILD names another directory).
set -eu
cd "$(dirname "$0")/.."

rounds=3
while [ $# -gt 0 ]; do
  case $1 in
  --rounds)
    [ $# -ge 2 ] || { echo "jpeg-decode-compare: --rounds needs a number" >&2; exit 2; }
    rounds=$2
    shift 2
    ;;
  -h | --help)
    sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*) echo "jpeg-decode-compare: unknown option $1" >&2; exit 2 ;;
  *) break ;;
  esac
done
case $rounds in
'' | *[!0-9]* | 0) echo "jpeg-decode-compare: --rounds needs a number above 0" >&2; exit 2 ;;
esac
if ! command -v tjbench >/dev/null; then
  echo "jpeg-decode-compare: no tjbench (Debian: apt-get install libjpeg-turbo-progs)" >&2
  exit 2
fi

build=${KT9_BENCH_BUILD:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT9_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target kt9_bench -j "${KT9_JOBS:-4}" >/dev/null
bench=$build/bench/kt9_bench

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ $# -gt 0 ]; then
  file=$1
  [ -f "$file" ] || { echo "jpeg-decode-compare: no file $file" >&2; exit 2; }
else
  file=$tmp/frame.jpg
  KT9_JPEG_SAVE=$file "$bench" --benchmark_filter='^BM_JpegDecode720p$' --benchmark_min_time=0.01 >/dev/null
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$tmp/tj"
: >"$tmp/ours"
i=0
while [ $i -lt "$rounds" ]; do
  tjbench "$file" -yuv -nowrite -benchtime 2 -warmup 0.5 |
    awk '/Decomp to YUV/ { print 1000 / $(NF - 1) }' >>"$tmp/tj"
  KT9_JPEG_FILE=$file "$bench" --benchmark_filter='^BM_JpegDecodeFile$' --benchmark_min_time=2 \
    --benchmark_format=csv 2>/dev/null | awk -F, '$1 ~ /BM_JpegDecodeFile/ { print $3 }' >>"$tmp/ours"
  i=$((i + 1))
done
tj=$(median <"$tmp/tj")
ours=$(median <"$tmp/ours")
if [ -z "$tj" ] || [ -z "$ours" ] || [ "$(wc -l <"$tmp/tj")" -ne "$rounds" ] ||
  [ "$(wc -l <"$tmp/ours")" -ne "$rounds" ]; then
  echo "jpeg-decode-compare: a decoder did not run on $file" >&2
  exit 1
fi
paste "$tmp/tj" "$tmp/ours" | awk '{ print $1 / $2 }' | sort -n >"$tmp/ratio"
each=$(median <"$tmp/ratio")
low=$(head -n 1 "$tmp/ratio")
high=$(tail -n 1 "$tmp/ratio")
awk -v f="$file" -v tj="$tj" -v ours="$ours" -v n="$rounds" -v each="$each" -v low="$low" -v high="$high" 'BEGIN {
  printf "%s, median of %d rounds:\n", f, n
  printf "  tjbench, decompress to planar YUV: %.2f ms\n", tj
  printf "  kt9 codec, decode to UYVY:         %.2f ms\n", ours
  printf "  ratio (tjbench / kt9):             %.2f x\n", tj / ours
  printf "  ratio round by round:              %.2f x (%.2f to %.2f)\n", each, low, high
}'
