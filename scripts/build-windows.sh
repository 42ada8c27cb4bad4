#!/usr/bin/env bash
# Cross-builds the engine, the simulated JIG, zoltrav-jig-cli.exe and the
# engine test suite for 64-bit Windows with Debian's mingw-w64, into
# build-win/ (or the folder named by ZJIG_WIN_BUILD). GoogleTest is built from
# Debian's sources (/usr/src/googletest) with the same compiler. The programs
# are linked statically with the compiler's runtime: they need no DLL beside them.
# Extra arguments go to ninja (targets).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
bash scripts/deps-windows.sh
toolchain=$src/cmake/mingw-w64-x86_64.cmake
mkdir -p "$out"

gtest_prefix=$out/googletest-install
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
        -Dgtest_disable_pthreads=OFF >/dev/null
    nice ninja -C "$out/googletest" install >/dev/null
fi

# CLI11 is header-only: its headers alone, seen by the cross compiler
# through a folder of their own (never the build machine's /usr/include).
cli11=$out/cli11
mkdir -p "$cli11/include"
ln -sfn /usr/include/CLI "$cli11/include/CLI"
cat >"$cli11/CLI11Config.cmake" <<'CFG'
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/include")
CFG

# -O1 and no benchmarks keep the CI's share of the two cores small.
cmake -S "$src" -B "$out/zjig" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
    -DZJIG_ENGINE_ONLY=ON -DZJIG_BENCHMARKS=OFF -DZJIG_WERROR=ON \
    -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" -DCLI11_DIR="$cli11" >/dev/null
[ $# -gt 0 ] || set -- zoltrav-jig-cli zjig_tests
nice ninja -C "$out/zjig" "$@"
