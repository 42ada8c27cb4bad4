#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with Debian's mingw-w64, into build-win/ (or
# the folder named by ZJIG_WIN_BUILD): the engine, the simulated JIG, the
# window program zoltrav-jig.exe, the terminal front end zoltrav-jig-cli.exe,
# the engine test suite and the window tests, all in one build folder (the
# engine is compiled once for all of them). GoogleTest is built from Debian's
# sources (/usr/src/googletest) with the same compiler; Qt is the static Qt 6
# for mingw-w64 of the toolchains folder (ZJIG_QT_MINGW names the tarball when
# it lies elsewhere), unpacked into the build folder. The programs are linked
# statically: they need no DLL beside them.
# Extra arguments go to ninja (targets); without any, everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
bash scripts/deps-windows.sh
toolchain=$src/cmake/mingw-w64-x86_64.cmake
mkdir -p "$out"

# The static Qt (Qt 6.4.2 qtbase for mingw-w64, made by scripts/build-qt-mingw.sh):
# the published package, found in a toolchains folder beside the tree
# (../shared/toolchains, or in a folder above) and checked against its
# checksum, or the package ZJIG_QT_MINGW names (a Qt of your own). Unpacked
# into the build folder, again when the package changes.
qt_name=qt6.4.2-mingw-w64-static.tar.xz
qt_sha256=ca271972d63b4bafeec69a98b47ec92b657fad0cd3ac89e53902c685baa8f4f8
qt=$out/qt6-mingw
tarball=${ZJIG_QT_MINGW:-}
if [ -z "$tarball" ]; then
    dir=$src
    while [ "$dir" != / ]; do
        dir=$(dirname "$dir")
        if [ -f "$dir/shared/toolchains/$qt_name" ]; then
            tarball=$dir/shared/toolchains/$qt_name
            break
        fi
    done
    if [ -z "$tarball" ]; then
        echo "build-windows: $qt_name not found (looked for shared/toolchains/ in the folders" \
            "above $src); name it with ZJIG_QT_MINGW=PATH" >&2
        exit 1
    fi
fi
sha=$(sha256sum <"$tarball" | cut -d' ' -f1)
if [ -z "${ZJIG_QT_MINGW:-}" ] && [ "$sha" != "$qt_sha256" ]; then
    echo "build-windows: $tarball is not the published $qt_name (its sha256 differs)" >&2
    exit 1
fi
if [ ! -f "$qt/.unpacked-$sha" ]; then
    rm -rf "$qt"
    tar -C "$out" -xJf "$tarball"
    touch "$qt/.unpacked-$sha"
fi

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

# A build folder configured before with another toolchain file is configured
# anew (CMake keeps the first toolchain of a build folder).
cache=$out/zjig/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx "CMAKE_TOOLCHAIN_FILE:FILEPATH=$qt/lib/cmake/Qt6/qt.toolchain.cmake" "$cache"; then
    rm -rf "$cache" "$out/zjig/CMakeFiles"
fi
# The preset "windows" (CMakePresets.json): Qt's toolchain file loads ours;
# moc, rcc and uic are Debian's (the same Qt version). -O1 and no benchmarks
# keep the CI's share of the two cores small. The folders prepared above are
# named again for a build folder other than build-win/.
cmake --preset windows -S "$src" -B "$out/zjig" \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" -DCLI11_DIR="$cli11" >/dev/null
nice ninja -C "$out/zjig" "$@"
