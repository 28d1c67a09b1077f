#!/bin/sh
# Configures the host build the README's two commands share: build/ with
# warnings as errors, the tests and the benchmarks, so that running one
# command after the other rebuilds nothing that is up to date. Its programs
# and benchmarks are optimised as released (-O3), with debug information:
# GCC at -O3 inlines further and warns of what -O2 never sees, and this is
# the tree in which CI meets those warnings.
#   configure.sh                build/ with the tests and the benchmarks
#   configure.sh --app          build/ for the programs alone, which needs
#                               neither the tests' nor the benchmarks'
#                               libraries; a build/ that has them keeps them
#   configure.sh --sanitize     build-sanitize/ with clang, ASan and UBSan
#                               instead, the fuzz targets linked with
#                               libFuzzer
#   configure.sh --tsan         build-tsan/ with ThreadSanitizer instead
#   configure.sh --armel        build-armel/: the tests for armel, on the
#                               simulator backend, run under qemu-arm
#   configure.sh --release      build-release/: the programs and the
#                               benchmarks as released (-O3), without
#                               debug information or tests
# build/ and build-release/ build the benchmarks; the others build what
# their tests run (and build-armel the instruction-count workload on
# demand).
# Prints the build directory.
set -eu
. "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
build=build
optimised="-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DCMAKE_C_FLAGS=-g"
flags="$optimised -DKT9_BUILD_TESTS=ON -DKT9_BUILD_BENCH=ON"
case "${1:-}" in
  '') ;;
  --app)
    # Turning the tests off in a build/ that has them would only make the
    # next test run configure them again.
    if grep -qx 'KT9_BUILD_TESTS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
      flags="$optimised"
    else
      flags="$optimised -DKT9_BUILD_TESTS=OFF -DKT9_BUILD_BENCH=OFF"
    fi
    ;;
  --sanitize)
    build=build-sanitize
    # clang, so that the fuzz targets are linked with libFuzzer in the same
    # tree (scripts/fuzz.sh) and the libraries are compiled once for both.
    # Line tables are all a sanitizer's report needs, and cost less to
    # compile than full debug information.
    # libFuzzer comes with clang only (GCC has none); Debian puts it in the
    # compiler-rt package of clang's version, which clang only recommends.
    sh scripts/deps.sh clang >&2
    sh scripts/deps.sh "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev" >&2
    compilers="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
    # A tree first configured with another compiler is configured afresh.
    if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$build/CMakeCache.txt"; then
      compilers="--fresh $compilers"
    fi
    flags="$compilers -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DKT9_SANITIZE=ON -DKT9_FUZZ=ON -DKT9_JPEG_PUBLIC_ONLY=ON -DKT9_BUILD_BENCH=OFF"
    ;;
  --tsan)
    build=build-tsan
    flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT9_TSAN=ON -DKT9_BUILD_BENCH=OFF"
    ;;
  --armel)
    build=build-armel
    flags="-DCMAKE_TOOLCHAIN_FILE=cmake/armel-toolchain.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT9_BUILD_BENCH=OFF"
    ;;
  --release)
    build=build-release
    flags="-DCMAKE_BUILD_TYPE=Release -DKT9_BUILD_TESTS=OFF -DKT9_BUILD_BENCH=ON"
    ;;
  *)
    echo "configure.sh: unknown option $1 (try --help)" >&2
    exit 2
    ;;
esac
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DKT9_WERROR=ON $flags >/dev/null
echo "$build"
