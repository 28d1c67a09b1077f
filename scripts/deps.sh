#!/bin/sh
# Installs the Debian packages a command needs, when they are missing.
#   deps.sh --build [PACKAGE...]  what builds and runs the programs on the
#                                 simulator (and the packages named)
#   deps.sh --test [PACKAGE...]   that, and what the tests and benchmarks
#                                 need: GoogleTest, Google Benchmark,
#                                 clang-format, and device-tree-compiler
#                                 (dtc, fdtget) and srecord (srec_cat), the
#                                 producers of update bundles and MSP430
#                                 images independent of our code
#   deps.sh PACKAGE...            only the packages named
set -eu
. "$(dirname "$0")/usage.sh"
BUILD_PACKAGES="cmake ninja-build g++ pkg-config ccache libsdl1.2-dev
  libsdl-image1.2-dev libsdl-ttf2.0-dev zlib1g-dev libasound2-dev
  libjpeg62-turbo-dev libpng-dev fonts-dejavu-core"
TEST_PACKAGES="clang-format libgtest-dev libgmock-dev libbenchmark-dev
  device-tree-compiler srecord python3"
case "${1:-}" in
--build)
  shift
  PACKAGES="$BUILD_PACKAGES $*"
  ;;
--test)
  shift
  PACKAGES="$BUILD_PACKAGES $TEST_PACKAGES $*"
  ;;
'' | -*)
  echo "deps.sh: --build, --test or package names (try --help)" >&2
  exit 2
  ;;
*) PACKAGES="$*" ;;
esac
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
fi
