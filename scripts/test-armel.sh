#!/bin/sh
# The armel leg of CI: builds the programs for the unit (device backend),
# then the test suite for armel on the simulator backend, and runs it here
# under qemu-arm emulating the unit's ARM926. Prints how long each step took.
set -eu
. "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."

start=$(date +%s)
step() {
  now=$(date +%s)
  echo "armel: $1 took $((now - start)) s"
  start=$now
}

sh scripts/deps-armel.sh
step "set-up"

sh scripts/build-unit.sh
step "build for the unit (device backend)"

build=$(sh scripts/configure.sh --armel)
cmake --build "$build" -j "$(nproc)"
step "build of the tests (simulator backend)"

(cd "$build" && ctest --output-on-failure -j "$(nproc)")
step "tests under qemu-arm"
