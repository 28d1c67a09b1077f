#!/bin/sh
# Installs the Debian packages the build and the tests need, or the ones
# named on the command line, when missing. device-tree-compiler (dtc,
# fdtget) and srecord (srec_cat) are tools the tests run to make update
# bundles and MSP430 images with producers independent of our code.
set -eu
PACKAGES="${*:-cmake ninja-build g++ pkg-config clang-format ccache
  libsdl1.2-dev libsdl-image1.2-dev libsdl-ttf2.0-dev zlib1g-dev libasound2-dev
  libjpeg62-turbo-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core device-tree-compiler srecord}"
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
