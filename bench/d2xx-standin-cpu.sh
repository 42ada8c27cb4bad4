#!/usr/bin/env bash
# Processor time of the Windows terminal front end's waits on the D2XX
# library's arrival event, under wine: the ENE read of 128 KiB at the wire's
# pace (921600 baud) through the stand-in ftd2xx.dll (tests/d2xx_standin),
# without --simulate. The process's user and system time is read from
# /proc/PID/stat every 0.1 s until it ends (the last tenth of a second is not
# counted) and given as a share of one core over the run. It holds the
# simulated JIG inside the stand-in too, so it is an upper bound of what the
# program's waits cost. A wait that polled would keep a core busy.
#   ZJIG_WIN_BUILD  the Windows build folder (default build-win; it needs
#                   zoltrav-jig-cli and ftd2xx_standin built)
# Run: bench/d2xx-standin-cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
source "$src/scripts/wine-env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/run"
cp "$out/zjig/bin/zoltrav-jig-cli.exe" "$out/zjig/d2xx-standin/ftd2xx.dll" "$work/program/"
cp -r data "$work/data"
data_win=$("$ZJIG_WINE" winepath -w "$work/data" 2>/dev/null | tr -d '\r')

start=$(date +%s.%N)
(cd "$work/run" && ZJIG_STANDIN="timing=wire" "$ZJIG_WINE" "$work/program/zoltrav-jig-cli.exe" \
    --no-record --data-dir "$data_win" ene read chip --board LA-8681P --cable 30 >log.txt 2>&1) &
launcher=$!
ticks=""
while kill -0 "$launcher" 2>/dev/null; do
    pid=$(pgrep -f "$work/program/zoltrav-jig-cli.exe" | head -n 1 || true)
    if [ -n "$pid" ] && stat=$(cat "/proc/$pid/stat" 2>/dev/null); then
        ticks=$(awk '{ print $12 + $13 }' <<<"${stat##*) }")
    fi
    sleep 0.1
done
wait "$launcher" || { cat "$work/run/log.txt"; echo "d2xx-standin-cpu: the read failed" >&2; exit 1; }
seconds=$(echo "$(date +%s.%N) - $start" | bc)
size=$(stat -c %s "$work/run/chip.bin")
hz=$(getconf CLK_TCK)
awk -v t="${ticks:-0}" -v hz="$hz" -v s="$seconds" -v n="$size" 'BEGIN {
    printf "ENE read of %d bytes at the wire pace through the stand-in ftd2xx.dll: %.1f s, " \
        "%.2f s of processor time, %.1f %% of one core\n", n, s, t / hz, 100 * t / hz / s }'
