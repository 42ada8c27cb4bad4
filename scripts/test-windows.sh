#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and tests them under
# wine: the engine test suite and the window tests (Qt Test on the offscreen
# platform), headless; the ENE read compared with the Linux build's
# (scripts/compare-windows-read.sh); the terminal front end's start without the
# FTDI library (the COM ports are used and the log says what to install); the
# terminal front end through the stand-in D2XX library
# (scripts/d2xx-standin-check.sh) and through a COM port of wine's serial
# layer on the simulated JIG (scripts/com-wine-check.sh); and the window
# program on a virtual X display, driven through READ and WRITE
# (scripts/window-check-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
export ZJIG_WIN_BUILD=$out
bash scripts/build-windows.sh
source "$src/scripts/wine-env.sh"
bin=$out/zjig/bin

# The suite spends its time waiting for the simulated JIG, not computing:
# its shards run side by side.
shards=${ZJIG_WINE_TEST_SHARDS:-8}
echo "== engine test suite under wine ($shards shards)"
pids=()
for ((i = 0; i < shards; i++)); do
    (cd "$bin" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
        "$ZJIG_WINE" ./zjig_tests.exe --gtest_brief=1 >"$out/zjig_tests-shard-$i.log" 2>&1) &
    pids+=($!)
done
failed=0
for ((i = 0; i < shards; i++)); do
    if ! wait "${pids[$i]}"; then
        failed=1
        cat "$out/zjig_tests-shard-$i.log"
    fi
    grep -h "tests ran\|PASSED" "$out/zjig_tests-shard-$i.log" || true
done
if [ "$failed" != 0 ]; then
    echo "test-windows: the engine test suite failed under wine" >&2
    exit 1
fi

# The window tests measure text: the offscreen platform finds no font of the
# system under wine, so it gets the metric-compatible stand-ins of the
# windows' fonts (Carlito, Liberation, DejaVu) in a folder of its own. Wine
# passes no QT_* variable from Linux: the variable is set inside wine.
echo "== window tests under wine (offscreen)"
fonts=$out/fonts
mkdir -p "$fonts"
cp /usr/share/fonts/truetype/crosextra/Carlito-*.ttf /usr/share/fonts/truetype/liberation/Liberation*.ttf \
    /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$fonts/"
fonts_win=$("$ZJIG_WINE" winepath -w "$fonts" 2>/dev/null | tr -d '\r')
# The window tests the Windows build makes (tests/gui; those of Linux's own
# end in _posix_test).
gui_tests=()
for test_source in tests/gui/*_test.cpp; do
    t=$(basename "$test_source" .cpp)
    [[ $t == *_posix_test ]] || gui_tests+=("$t")
done
pids=()
for t in "${gui_tests[@]}"; do
    rm -f "$bin/$t.txt"
    (cd "$bin" && "$ZJIG_WINE" cmd /c "set QT_QPA_FONTDIR=$fonts_win&& $t.exe -platform offscreen -o $t.txt,txt" \
        >"$out/$t.console" 2>&1) &
    pids+=($!)
done
for ((i = 0; i < ${#gui_tests[@]}; i++)); do
    t=${gui_tests[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    totals=$(grep -h "^Totals:" "$bin/$t.txt" 2>/dev/null || true)
    echo "$t: ${totals:-no result}"
    if [ "$status" != 0 ] || ! grep -q " 0 failed" <<<"$totals"; then
        cat "$bin/$t.txt" "$out/$t.console" 2>/dev/null || true
        failed=1
    fi
done
if [ "$failed" != 0 ]; then
    echo "test-windows: the window tests failed under wine" >&2
    exit 1
fi

echo "== ENE read: Windows and Linux"
bash scripts/compare-windows-read.sh

echo "== start without ftd2xx.dll"
# The console's line ends are "\r\n".
mkdir -p "$out/no-ftd2xx"
log=$(cd "$out/no-ftd2xx" && "$ZJIG_WINE" "$bin/zoltrav-jig-cli.exe" ene check --board LA-8681P \
    --cable 30 2>&1 | tr -d '\r' || true)
first=${log%%$'\n'*}
if [ "$first" != "Driver: COM ports (FTDI virtual COM port driver)" ] ||
    ! grep -q "^No D2XX library (ftd2xx.dll.*install FTDI's CDM driver" <<<"$log"; then
    printf '%s\n' "$log"
    echo "test-windows: the start without ftd2xx.dll did not say what was used and what to install" >&2
    exit 1
fi
echo "== the terminal front end through the stand-in ftd2xx.dll"
bash scripts/d2xx-standin-check.sh
echo "== the terminal front end through COM9 (wine's serial layer)"
bash scripts/com-wine-check.sh
echo "== the window program on a virtual display"
bash scripts/window-check-windows.sh
echo "test-windows: all passed"
