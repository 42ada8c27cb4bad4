#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and tests them under
# wine, headless: the engine test suite, the ENE read compared with the Linux
# build's (scripts/compare-windows-read.sh), and the start without the FTDI
# library (the COM ports are used and the log says what to install).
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
shards=${ZJIG_WINE_TEST_SHARDS:-4}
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
echo "test-windows: all passed"
