#!/usr/bin/env bash
# The Windows terminal front end through the D2XX library, under wine: with
# the stand-in ftd2xx.dll (tests/d2xx_standin, the simulated JIG behind the
# library's calls) beside zoltrav-jig-cli.exe and no --simulate.
# 1. Every family's check, read, write and verify: the log (timestamps, the
#    run's folder and the first line, which names the driver, aside), the exit
#    status and every file made must equal the Linux program's on the
#    simulated JIG (--simulate), line by line and byte for byte.
# 2. The faults: no device, a device that cannot be opened, two devices, the
#    JIG unplugged in the middle of a read and of a write, a silent JIG, a JIG
#    with other firmware.
# 3. A library the program must refuse: none at all, a 32-bit one, one that
#    lacks a call; each named in a red line that says what to install, and the
#    program goes on with the COM ports.
# Prints one line per run: name, backend, result, first difference.
#   ZJIG_WIN_BUILD  the Windows build folder (default build-win)
#   ZJIG_LINUX_CLI  the Linux program (default build/bin/zoltrav-jig-cli)
set -euo pipefail
# A command that fails outside the checks' own reports ends the check: say
# which, so that the end is never silent.
set -E
trap 'echo "d2xx-standin-check: line $LINENO: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
bin=$out/zjig/bin
standin=$out/zjig/d2xx-standin/ftd2xx.dll
source "$src/scripts/linux-cli.sh"
source "$src/scripts/wine-env.sh"
for f in "$bin/zoltrav-jig-cli.exe" "$standin"; do
    [ -f "$f" ] || { echo "d2xx-standin-check: $f is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap '[ -n "${ZJIG_KEEP:-}" ] || rm -rf "$work"' EXIT
[ -z "${ZJIG_KEEP:-}" ] || echo "d2xx-standin-check: the runs are kept in $work"
# The program and the library in a folder of their own: the library beside
# the program is the one Windows loads.
prog=$work/program
mkdir -p "$prog"
cp "$bin/zoltrav-jig-cli.exe" "$standin" "$prog/"
mkdir -p "$work/data"
cp data/*.txt data/*.vss "$work/data/"
(cd "$work" && python3 - <<'PY'
def pattern(n, a=13, b=5): return bytes((i * a + b) & 0xFF for i in range(n))
open("image.bin", "wb").write(pattern(70000))
open("edid.bin", "wb").write(pattern(256))
open("ite.bin", "wb").write(pattern(70000, 7, 3))
PY
)

source scripts/windows-compare.sh

# One program run under wine with the stand-in set by ZJIG_STANDIN (exported
# by the caller); the exit status in $run_status, the seconds it took in
# $run_seconds.
run_windows() {
    local dir=$1
    shift
    local windir start
    windir=$("$ZJIG_WINE" winepath -w "$dir" 2>/dev/null | tr -d '\r')
    start=$(date +%s.%N)
    run_status=0
    (cd "$dir" && timeout 300 "$ZJIG_WINE" "$prog/zoltrav-jig-cli.exe" --no-record \
        --data-dir "$windir\\data" "$@" >log.raw 2>&1) || run_status=$?
    run_seconds=$(echo "$(date +%s.%N) - $start" | bc)
    run_seconds=$(printf '%.1f' "$run_seconds")
    normalise "$dir" <"$dir/log.raw" >"$dir/log.txt"
}

# ---- 1. every family through the D2XX library, against Linux ----
# compare NAME BENCH COMMAND...: the bench (empty: the default), and the
# firmware and timing of the simulated JIG from the variables of those names.
ENE=(--board LA-8681P --cable 30)
ITE=(--board "Example ITE board A" --cable 30)
compare() {
    local name=$1 bench=$2
    shift 2
    local lin=$work/linux/$name win=$work/windows/$name status=0
    prepare "$lin"
    prepare "$win"
    local simargs=(--simulate)
    [ -z "$bench" ] || simargs+=(--sim-bench "$bench")
    local firmware=${firmware:-}
    [ -z "$firmware" ] || simargs+=(--sim-firmware "$firmware")
    local timing=${timing:-}
    [ -z "$timing" ] || simargs+=(--sim-timing "$timing")
    (cd "$lin" && timeout 300 "$linux_cli" "${simargs[@]}" --no-record --data-dir "$lin/data" "$@" \
        >log.raw 2>&1) || status=$?
    normalise "$lin" <"$lin/log.raw" >"$lin/log.txt"
    local settings=""
    [ -z "$bench" ] || settings="bench=$bench"
    [ -z "$firmware" ] || settings="$settings;firmware=$firmware"
    [ -z "$timing" ] || settings="$settings;timing=$timing"
    ZJIG_STANDIN=$settings run_windows "$win" "$@"
    local first
    first=$(head -n 1 "$win/log.txt")
    if [ "$first" != "Driver: FTDI D2XX library (ftd2xx.dll), 1 device" ]; then
        fail "$name" "?" "first line: $first"
        return
    fi
    tail -n +2 "$win/log.txt" >"$win/log.body"
    made "$lin" >"$lin/files"
    made "$win" >"$win/files"
    local diff
    if [ "$status" != "$run_status" ]; then
        fail "$name" D2XX "exit status $run_status, on Linux $status"
    elif ! diff=$(diff "$lin/log.txt" "$win/log.body" | head -n 3); then
        fail "$name" D2XX "log: $(tr '\n' ' ' <<<"$diff")"
    elif ! diff=$(diff "$lin/files" "$win/files" | head -n 3); then
        fail "$name" D2XX "files: $(tr '\n' ' ' <<<"$diff")"
    else
        report "$name" D2XX ok "same log, files and exit status ($status) as Linux; ${run_seconds} s"
    fi
}

# The image a Linux run read, for the runs after it: a verify of what the
# chip holds (a verify of another image is the failure path).
keep_read() {
    cp "$work/linux/$1/$2" "$work/$2" ||
        { echo "d2xx-standin-check: the Linux run $1 made no $2" >&2; exit 1; }
}

echo "== every family through the stand-in ftd2xx.dll, against the Linux program on the simulated JIG"
report RUN BACKEND RESULT "FIRST DIFFERENCE FROM LINUX"
compare ene-check "" ene check "${ENE[@]}"
compare ene-read "" ene read ene-chip "${ENE[@]}"
# At the wire's pace the answers come in pieces: the arrival event wakes the
# program's waits.
timing=wire compare ene-read-wire-pace "" ene read ene-chip "${ENE[@]}"
compare ene-write "" ene write image.bin "${ENE[@]}"
compare ene-verify "" ene verify image.bin "${ENE[@]}"
keep_read ene-read ene-chip.bin
compare ene-verify-same "" ene verify ene-chip.bin "${ENE[@]}"
compare external-ene-read external-ene-mirrored external-ene read ext-ene
compare ite-check "" ite check "${ITE[@]}"
compare ite-read "" ite read ite-chip "${ITE[@]}"
compare ite-write "" ite write ite.bin "${ITE[@]}"
compare ite-verify "" ite verify ite.bin "${ITE[@]}"
keep_read ite-read ite-chip.bin
compare ite-verify-same "" ite verify ite-chip.bin "${ITE[@]}"
compare external-ite-write external-ite external-ite write ite.bin
compare npce-spi-check "" nuvoton-spi check
compare npce-spi-read "" nuvoton-spi read npce
compare npce-spi-write "" nuvoton-spi write image.bin
compare npce-spi-verify "" nuvoton-spi verify image.bin
keep_read npce-spi-read npce.bin
compare npce-spi-verify-same "" nuvoton-spi verify npce.bin
compare external-npce-read external-nuvoton external-nuvoton read ext-npce
compare external-npce-write external-nuvoton external-nuvoton write image.bin
compare npce-jtag-check "" nuvoton-jtag check --board JKB1
compare npce-jtag-read "" nuvoton-jtag read npce-jtag --board JKB1
compare npce-jtag-write "" nuvoton-jtag write image.bin --board JKB1
compare mec-check "" mec check --mec-chip A256
compare mec-read "" mec read mec-chip --mec-chip A256
compare mec-write "" mec write image.bin --mec-chip A256
compare edid-check "" edid check
compare edid-read "" edid read panel
compare edid-write "" edid write edid.bin
compare edid-verify "" edid verify edid.bin
keep_read edid-read panel.bin
compare edid-verify-same "" edid verify panel.bin
compare nothing-attached nothing ene read x "${ENE[@]}"
firmware=M328_EPM240_v19 compare other-firmware "" edid check

# ---- 2. the faults ----
# A fault's run under a far limit (timeout 300 s: a run that hangs fails): the stand-in's settings, what the log must hold (a
# fixed-string line each), and the exit status expected (0 or "fail").
expect() {
    local name=$1 settings=$2 status_wanted=$3 lines=$4
    shift 4
    local dir=$work/faults/$name
    prepare "$dir"
    ZJIG_STANDIN=$settings run_windows "$dir" "$@"
    local backend
    backend=$(head -n 1 "$dir/log.txt" | sed -E -e 's/^Driver: FTDI D2XX.*/D2XX/' -e 's/^Driver: COM.*/COM/')
    if [ "$status_wanted" = 0 ] && [ "$run_status" != 0 ]; then
        fail "$name" "$backend" "exit status $run_status; log: $(tail -n 2 "$dir/log.txt" | tr '\n' ' ')"
        return 1
    fi
    if [ "$status_wanted" = fail ] && { [ "$run_status" = 0 ] || [ "$run_status" = 124 ]; }; then
        fail "$name" "$backend" "exit status $run_status (a failure expected, within the limit)"
        return 1
    fi
    local line
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        if ! grep -qF -- "$line" "$dir/log.txt"; then
            fail "$name" "$backend" "no line \"$line\"; log: $(head -n 4 "$dir/log.txt" | tr '\n' ' ')"
            return 1
        fi
    done <<<"$lines"
    fault_dir=$dir
    fault_backend=$backend
}
passed() { report "$1" "$fault_backend" ok "$2; ${run_seconds} s"; }

echo "== faults"
if expect no-device "devices=" fail "Driver: COM ports (FTDI virtual COM port driver)
ftd2xx.dll sees no device." ene check "${ENE[@]}"; then
    passed no-device "the COM ports used, the check fails"
fi
if expect device-in-use "devices=busy" fail "Driver: FTDI D2XX library (ftd2xx.dll), 1 device
FT_DEVICE_NOT_OPENED" ene check "${ENE[@]}"; then
    passed device-in-use "the device named with FT_DEVICE_NOT_OPENED"
fi
# The program tries the last device of the list first, and goes on to the
# one before when a device does not open or does not answer as a JIG: the
# stand-in's trace of FT_Open (index, status) shows the order.
two_devices() {
    local order=$1 opens_wanted=$2
    local trace=$work/faults/trace-$order.txt trace_win
    trace_win=$("$ZJIG_WINE" winepath -w "$trace" 2>/dev/null | tr -d '\r')
    if expect "two-devices-$order" "devices=$order;trace=$trace_win" 0 \
        "Driver: FTDI D2XX library (ftd2xx.dll), 2 devices" ene read two "${ENE[@]}"; then
        local opens
        opens=$(tr -d '\r' <"$trace" 2>/dev/null | sed 's/^FT_Open //' | paste -sd, -)
        if ! cmp -s "$fault_dir/two.bin" "$work/linux/ene-read/ene-chip.bin"; then
            fail "two-devices-$order" D2XX "the image differs from Linux's"
        elif [ "$opens" != "$opens_wanted" ]; then
            fail "two-devices-$order" D2XX "FT_Open (index status): $opens, not $opens_wanted"
        else
            passed "two-devices-$order" "FT_Open (index status): $opens; the image equals Linux's"
        fi
    fi
}
mkdir -p "$work/faults"
# The read opens the link twice (the settings, then the read).
two_devices jig,silent "1 0,0 0,1 0,0 0"
two_devices silent,jig "1 0,1 0"
two_devices busy,jig "1 0,1 0"
two_devices jig,busy "1 3,0 0,1 3,0 0"

# Unplugged: every call fails from then on; whatever file is left is a
# prefix of the chip's contents.
prefix_check() {
    local name=$1 file=$2 whole=$3
    if [ ! -e "$file" ]; then
        passed "$name" "failed, no file left"
    elif cmp -s -n "$(stat -c %s "$file")" "$file" "$whole"; then
        passed "$name" "failed; the file left ($(stat -c %s "$file") bytes) a prefix of the chip's contents"
    else
        fail "$name" "$fault_backend" "the file left is not a prefix of the chip's contents"
    fi
}
lost="Lost Communication with ENE or timeout!
(JIG disconnected: "
if expect unplugged-mid-read "fault=unplug-after:4096" fail "$lost" ene read cut "${ENE[@]}"; then
    prefix_check unplugged-mid-read "$fault_dir/cut.bin" "$work/linux/ene-read/ene-chip.bin"
fi
# The write's backup reads the chip first: the JIG goes once the host has
# written past the backup's read.
if expect unplugged-mid-write "fault=unplug-after-host:40000" fail "$lost" ene write image.bin "${ENE[@]}"; then
    backup=$(find "$fault_dir/data" -path '*backups*' -type f | head -n 1)
    prefix_check unplugged-mid-write "${backup:-$fault_dir/none}" "$work/linux/ene-read/ene-chip.bin"
fi
if expect silent-jig "fault=silent" fail "FTDI found, programmer not respond !" ene check "${ENE[@]}"; then
    passed silent-jig "the check fails within the limit"
fi

# ---- 3. libraries the program must refuse ----
refused() {
    local name=$1 what=$2
    local dir=$work/refused/$name
    mkdir -p "$dir/program"
    cp "$bin/zoltrav-jig-cli.exe" "$dir/program/"
    [ "$name" = no-library ] || cp "$work/$name.dll" "$dir/program/ftd2xx.dll"
    touch "$dir/.before"
    local windir
    windir=$("$ZJIG_WINE" winepath -w "$dir" 2>/dev/null | tr -d '\r')
    run_status=0
    (cd "$dir" && timeout 300 "$ZJIG_WINE" "$dir/program/zoltrav-jig-cli.exe" --no-record \
        --data-dir "$windir" ene check "${ENE[@]}" >log.raw 2>&1) || run_status=$?
    tr -d '\r' <"$dir/log.raw" >"$dir/log.txt"
    local first second
    first=$(sed -n 1p "$dir/log.txt")
    second=$(sed -n 2p "$dir/log.txt")
    if [ "$first" != "Driver: COM ports (FTDI virtual COM port driver)" ]; then
        fail "$name" "?" "first line: $first"
    elif [[ "$second" != "No D2XX library ($what): install FTDI's CDM driver package"* ]]; then
        fail "$name" COM "second line: $second"
    elif [ "$run_status" = 124 ]; then
        fail "$name" COM "did not end"
    else
        report "$name" COM ok "$second"
    fi
}
x86_64-w64-mingw32-gcc-posix -shared -O1 -o "$work/missing-call.dll" tests/d2xx_standin/partial_library.c
refused no-library "ftd2xx.dll not found"
refused missing-call "Z:${work//\//\\}\\refused\\missing-call\\program\\ftd2xx.dll has no FT_SetEventNotification (an older or another library)"
if command -v i686-w64-mingw32-gcc-posix >/dev/null; then
    i686-w64-mingw32-gcc-posix -shared -O1 -DZJIG_EVERY_CALL -o "$work/32-bit.dll" \
        tests/d2xx_standin/partial_library.c
    refused 32-bit "Z:${work//\//\\}\\refused\\32-bit\\program\\ftd2xx.dll is a 32-bit library; this program needs the 64-bit one"
else
    fail 32-bit "-" "no i686-w64-mingw32-gcc-posix (scripts/deps-windows.sh installs it)"
fi

if [ "$failed" != 0 ]; then
    echo "d2xx-standin-check: failed" >&2
    exit 1
fi
echo "d2xx-standin-check: all passed"
