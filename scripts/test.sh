#!/bin/sh
# Installs what is missing, builds everything with warnings as errors and
# runs every test. --sanitize does the same in a separate build with
# AddressSanitizer and UndefinedBehaviorSanitizer, --tsan with
# ThreadSanitizer (races between the program's threads and the simulator's).
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh

sh scripts/check-source.sh

build=$(sh scripts/configure.sh "$@")
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
