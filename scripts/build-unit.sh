#!/bin/sh
# Builds the programs for the unit: Debian armel (ARM926EJ-S), the device
# backend of the platform seam, no tests. Installs the cross compiler and
# the armel sysroot first when they are missing. The programs land in
# build-unit/ (kt9_app in build-unit/app/).
set -eu
. "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
sh scripts/deps-armel.sh
cmake -S . -B build-unit -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armel-toolchain.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT9_BACKEND=device -DKT9_BUILD_TESTS=OFF -DKT9_WERROR=ON >/dev/null
cmake --build build-unit -j "$(nproc)"
