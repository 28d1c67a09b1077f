#!/bin/sh
# The armel leg of CI: builds the programs for the unit (device backend),
# then the test suite for armel on the simulator backend, and runs it here
# under qemu-arm emulating the unit's ARM926. Prints how long each step took.
set -eu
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

cmake -S . -B build-armel -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armel-toolchain.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT9_WERROR=ON -DKT9_BUILD_BENCH=ON >/dev/null
cmake --build build-armel
step "build of the tests (simulator backend)"

(cd build-armel && ctest --output-on-failure -j "$(nproc)")
step "tests under qemu-arm"
