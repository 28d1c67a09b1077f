#!/bin/sh
# Builds kt9_app and starts it on the simulated monitor. The unit's file
# system lives in $KT9_SIM_ROOT (default ./kt9-sim-root); write "exit" to
# $KT9_SIM_ROOT/tmp/kt9-event, or press ESC, to end it.
#   sh scripts/run-sim.sh [kt9_app options]
set -eu
cd "$(dirname "$0")/.."
for arg in "$@"; do
  case $arg in
  -h | --help)
    # Help without a build: the program's own options when it is built.
    sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
    if [ -x build/app/kt9_app ]; then
      echo
      KT9_SIM_HEADLESS=1 ./build/app/kt9_app --help
    else
      echo "kt9_app --help lists its options once it is built."
    fi
    exit 0
    ;;
  esac
done
sh scripts/deps.sh --build
build=$(sh scripts/configure.sh --app)
cmake --build "$build" --target kt9_app
export KT9_SIM_ROOT="${KT9_SIM_ROOT:-$PWD/kt9-sim-root}"
echo "simulator root: $KT9_SIM_ROOT"
exec ./build/app/kt9_app --console "$@"
