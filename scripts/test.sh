#!/bin/sh
# Installs what is missing, builds everything with warnings as errors and
# runs every test. --sanitize does the same in a separate build with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, --tsan with
# ThreadSanitizer (races between the program's threads and the simulator's).
#   sh scripts/test.sh [--sanitize | --tsan]
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
'' | --sanitize | --tsan) ;;
-h | --help)
  sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
  ;;
*)
  echo "test.sh: unknown option $1 (--sanitize, --tsan or none)" >&2
  exit 2
  ;;
esac
sh scripts/deps.sh --test

sh scripts/check-source.sh

build=$(sh scripts/configure.sh "$@")
# One compile job to a core, as ctest runs one test to a core below.
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
