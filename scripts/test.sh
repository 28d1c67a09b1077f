#!/bin/sh
# Installs what is missing, builds everything with warnings as errors and
# runs every test. --sanitize does the same in a separate build with
# AddressSanitizer and UndefinedBehaviorSanitizer, --tsan with
# ThreadSanitizer (races between the program's threads and the simulator's).
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh

build=build
flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
case "${1:-}" in
  --sanitize)
    build=build-sanitize
    flags="-DCMAKE_BUILD_TYPE=Debug -DKT9_SANITIZE=ON"
    ;;
  --tsan)
    build=build-tsan
    flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT9_TSAN=ON"
    ;;
esac

sh scripts/check-source.sh

# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DKT9_WERROR=ON -DKT9_BUILD_BENCH=ON $flags >/dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
