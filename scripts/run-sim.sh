#!/bin/sh
# Builds kt9_app and starts it on the simulated monitor. The unit's file
# system lives in $KT9_SIM_ROOT (default ./kt9-sim-root); write "exit" to
# $KT9_SIM_ROOT/tmp/kt9-event, or press ESC, to end it.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh
build=$(sh scripts/configure.sh)
cmake --build "$build" --target kt9_app
export KT9_SIM_ROOT="${KT9_SIM_ROOT:-$PWD/kt9-sim-root}"
echo "simulator root: $KT9_SIM_ROOT"
exec ./build/app/kt9_app --console "$@"
