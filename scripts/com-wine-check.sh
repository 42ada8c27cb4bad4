#!/usr/bin/env bash
# The Windows terminal front end through the COM backend, under wine: the
# simulated JIG behind a pseudo-terminal (zjig-pty-jig, tests/pty_jig, a
# Linux program) and the prefix's dosdevices/com9 a link to that
# pseudo-terminal, so the program's CreateFile, SetCommState, ReadFile and
# WaitCommEvent go through wine's serial layer to a real tty. No ftd2xx.dll
# lies beside the program: it uses the COM ports.
# 1. Every family's check, read, write and verify with --port COM9: the log
#    (timestamps, the run's folder, the first line, which names the driver,
#    and the driver's version aside), the exit status and every file made
#    must equal the Linux program's through the same bridge (--port on the
#    pseudo-terminal), line by line and byte for byte.
# 2. The port found without --port: wine gives a COM port at most a value
#    under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM ("\Device\Serial8"="COM9",
#    made by its mount manager for the ports it finds or is told of under
#    HKLM\Software\Wine\Ports; a dosdevices link alone gets none) and never
#    a device node, so no USB vendor; the program looks for FTDI's (0403)
#    among the "Ports" devices.
#    What FTDI's driver writes when it installs a port stands in: a device
#    node FTDIBUS\VID_0403+PID_6001+... of the Ports class naming COM9, and
#    its driver key with the driver's version. Without it the program must
#    say that it finds no FTDI COM port.
# 3. The faults: the JIG unplugged (the pseudo-terminal hung up) in the
#    middle of a read and of a write, a silent JIG.
# Prints one line per run: name, backend, result, first difference.
#   ZJIG_WIN_BUILD  the Windows build folder (default build-win)
#   ZJIG_LINUX_CLI  the Linux program (default build/bin/zoltrav-jig-cli)
#   ZJIG_PTY_JIG    the bridge program (default build/bin/zjig-pty-jig)
set -euo pipefail
# A command that fails outside the checks' own reports ends the check: say
# which, so that the end is never silent.
set -E
trap 'echo "com-wine-check: line $LINENO: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
bin=$out/zjig/bin
source "$src/scripts/linux-cli.sh"
source "$src/scripts/wine-env.sh"
[ -f "$bin/zoltrav-jig-cli.exe" ] || { echo "com-wine-check: $bin/zoltrav-jig-cli.exe is not built" >&2; exit 1; }
pty_jig=${ZJIG_PTY_JIG:-$src/build/bin/zjig-pty-jig}
if [ ! -x "$pty_jig" ]; then
    if [ -f "$src/build/build.ninja" ]; then
        nice ninja -C "$src/build" zjig-pty-jig >/dev/null
    else
        cmake -S "$src" -B "$out/linux-pty" -G Ninja -DZJIG_ENGINE_ONLY=ON -DZJIG_BENCHMARKS=OFF \
            -DZJIG_ENGINE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
        nice ninja -C "$out/linux-pty" zjig-pty-jig >/dev/null
        pty_jig=$out/linux-pty/bin/zjig-pty-jig
    fi
fi

work=$(mktemp -d)
# The bridge behind COM9 while a Windows run uses it.
com_jig=""
cleanup() {
    [ -z "$com_jig" ] || stop_jig "$com_jig"
    rm -f "$com9"
    wine_reg delete 'HKLM\System\CurrentControlSet\Enum\FTDIBUS' || true
    [ -n "${ZJIG_KEEP:-}" ] || rm -rf "$work"
}
com9=$WINEPREFIX/dosdevices/com9
trap cleanup EXIT
[ -z "${ZJIG_KEEP:-}" ] || echo "com-wine-check: the runs are kept in $work"
# The program alone in a folder of its own: no ftd2xx.dll beside it.
prog=$work/program
mkdir -p "$prog" "$work/data" "$work/links"
cp "$bin/zoltrav-jig-cli.exe" "$prog/"
cp data/*.txt data/*.vss "$work/data/"
(cd "$work" && python3 - <<'PY'
def pattern(n, a=13, b=5): return bytes((i * a + b) & 0xFF for i in range(n))
open("image.bin", "wb").write(pattern(70000))
open("edid.bin", "wb").write(pattern(256))
open("ite.bin", "wb").write(pattern(70000, 7, 3))
PY
)

wine_reg() { "$ZJIG_WINE" reg "$@" /f >/dev/null 2>&1; }

# The wine server opens the port's tty for the program: the first
# pseudo-terminal it opens becomes its controlling terminal, and the bridge's
# hang-up at the end of a run sends it SIGHUP, on which it writes a dump of
# its objects to its standard error. Started here, that goes to a file of its
# own, not into the log of the run that would start it. It stays 10 s after
# its last program.
"$(dirname "$ZJIG_WINE")/wineserver" -p10 </dev/null >"$work/wineserver.log" 2>&1 || true

# start_jig SETTINGS LINK: the simulated JIG behind a new pseudo-terminal,
# LINK made a link to it; returns once the link is there, with the bridge's
# process id in $jig_pid.
start_jig() {
    local settings=$1 link=$2
    local err
    err=$work/links/$(basename "$link").err
    rm -f "$link"
    "$pty_jig" "$settings" "$link" >/dev/null 2>"$err" &
    jig_pid=$!
    local tries=0
    until [ -L "$link" ]; do
        if ! kill -0 "$jig_pid" 2>/dev/null || [ $((tries += 1)) -gt 1000 ]; then
            echo "com-wine-check: zjig-pty-jig did not start: $(cat "$err")" >&2
            exit 1
        fi
        sleep 0.01
    done
}
stop_jig() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

mask_driver_version=1
source scripts/windows-compare.sh

# The far limit of one run: a run that hangs fails.
limit=120
# run_linux DIR SETTINGS ARGS...: the Linux program on a JIG of its own
# behind a pseudo-terminal, in the background (beside the Windows run);
# linux_wait DIR waits for it and sets $linux_status to its exit status.
run_linux() {
    local dir=$1 settings=$2
    shift 2
    local link
    link=$work/links/$(basename "$(dirname "$dir")")-$(basename "$dir")
    (
        start_jig "$settings" "$link"
        status=0
        (cd "$dir" && timeout "$limit" "$linux_cli" --no-record --port "$link" \
            --data-dir "$dir/data" "$@" >log.raw 2>&1) || status=$?
        stop_jig "$jig_pid"
        normalise "$dir" <"$dir/log.raw" >"$dir/log.txt"
        echo "$status" >"$dir.status"
    ) &
    linux_job=$!
}
linux_wait() {
    wait "$linux_job" || true
    linux_status=$(cat "$1.status" 2>/dev/null) || { echo "com-wine-check: the Linux run in $1 did not end" >&2; exit 1; }
}
# run_windows DIR SETTINGS ARGS...: the Windows program under wine on a JIG
# behind COM9; the exit status in $run_status, the seconds it took in
# $run_seconds, the port driver's version it logged in $run_driver.
run_windows() {
    local dir=$1 settings=$2
    shift 2
    start_jig "$settings" "$com9"
    com_jig=$jig_pid
    local start
    start=$(date +%s.%N)
    run_status=0
    (cd "$dir" && timeout "$limit" "$ZJIG_WINE" "$prog/zoltrav-jig-cli.exe" --no-record \
        --data-dir "Z:${dir//\//\\}\\data" "$@" >log.raw 2>&1) || run_status=$?
    run_seconds=$(printf '%.1f' "$(echo "$(date +%s.%N) - $start" | bc)")
    stop_jig "$com_jig"
    com_jig=""
    run_driver=$(tr -d '\r' <"$dir/log.raw" | sed -n -E 's/^FTDI driver version ([0-9A-F]+)$/\1/p' | head -n 1)
    normalise "$dir" <"$dir/log.raw" >"$dir/log.txt"
}

# ---- 1. every family through COM9, against Linux ----
# compare NAME SETTINGS COMMAND...: the same command on both programs, each
# on a JIG of the settings (zjig-pty-jig's), with --port COM9 on Windows.
# With found=1 the Windows program gets no --port and must find the port.
ENE=(--board LA-8681P --cable 30)
ITE=(--board "Example ITE board A" --cable 30)
compare() {
    local name=$1 settings=$2
    shift 2
    local lin=$work/linux/$name win=$work/windows/$name
    prepare "$lin"
    prepare "$win"
    run_linux "$lin" "$settings" "$@"
    local port=(--port COM9) want_first="Driver: COM port COM9 (--port)" skip=1 driver_wanted=0000
    if [ -n "${found:-}" ]; then
        port=()
        want_first="Driver: COM ports (FTDI virtual COM port driver)"
        skip=2
        driver_wanted=21236
    fi
    run_windows "$win" "$settings" "${port[@]}" "$@"
    linux_wait "$lin"
    made "$lin" >"$lin/files"
    local retried=""
    if ! judge; then
        # A run that did not end within the limit fails at once.
        if [ "$run_status" = 124 ]; then
            fail "$name" COM "did not end within $limit s; $verdict"
            return
        fi
        # The program's own limits are real time (200 ms for the JIG's
        # version, for one): on a machine loaded well beyond its cores the
        # answer through wine's server and the bridge can come later. One
        # more run, on a new JIG; the row says so, the first run is kept
        # beside it.
        retried=" (first run: $verdict)"
        mv "$win" "$win.first-run"
        prepare "$win"
        run_windows "$win" "$settings" "${port[@]}" "$@"
        judge || { fail "$name" COM "$verdict$retried"; return; }
    fi
    local version=""
    [ -z "$run_driver" ] || version=" but the driver's version ($run_driver)"
    report "$name" COM ok "same log$version, files and exit status ($linux_status); ${run_seconds} s$retried"
}
# judge: whether the Windows run in $win equals the Linux run in $lin (what
# compare set); why not in $verdict.
judge() {
    local first diff
    first=$(head -n 1 "$win/log.txt")
    verdict=""
    if [ "$first" != "$want_first" ]; then
        verdict="first line: $first"
    elif [ -n "${found:-}" ] && ! sed -n 2p "$win/log.txt" | grep -q "^No D2XX library (ftd2xx.dll not found)"; then
        verdict="second line: $(sed -n 2p "$win/log.txt")"
    else
        tail -n +$((skip + 1)) "$win/log.txt" >"$win/log.body"
        made "$win" >"$win/files"
        if [ "$linux_status" != "$run_status" ]; then
            verdict="exit status $run_status, on Linux $linux_status; log: $(tail -n 2 "$win/log.txt" | tr '\n' ' ')"
        elif ! diff=$(diff "$lin/log.txt" "$win/log.body" | head -n 3); then
            verdict="log: $(tr '\n' ' ' <<<"$diff")"
        elif ! diff=$(diff "$lin/files" "$win/files" | head -n 3); then
            verdict="files: $(tr '\n' ' ' <<<"$diff")"
        elif grep -q "^FTDI driver version" "$win/log.txt" && [ "$run_driver" != "$driver_wanted" ]; then
            verdict="the port driver's version logged as $run_driver, not $driver_wanted"
        fi
    fi
    [ -z "$verdict" ]
}

# The image a Linux run read, for the runs after it: a verify of what the
# chip holds (a verify of another image is the failure path).
keep_read() {
    cp "$work/linux/$1/$2" "$work/$2" ||
        { echo "com-wine-check: the Linux run $1 made no $2" >&2; exit 1; }
}

echo "== every family through COM9 (wine's serial layer, a pseudo-terminal), against Linux through the same bridge"
report RUN BACKEND RESULT "FIRST DIFFERENCE FROM LINUX"
compare ene-check "" ene check "${ENE[@]}"
compare ene-read "" ene read ene-chip "${ENE[@]}"
compare ene-write "" ene write image.bin "${ENE[@]}"
keep_read ene-read ene-chip.bin
compare ene-verify "" ene verify ene-chip.bin "${ENE[@]}"
# A verify of another image: the ranges that differ, exit status 1.
compare ene-verify-differs "" ene verify image.bin "${ENE[@]}"
compare ite-check "" ite check "${ITE[@]}"
compare ite-read "" ite read ite-chip "${ITE[@]}"
compare ite-write "" ite write ite.bin "${ITE[@]}"
keep_read ite-read ite-chip.bin
compare ite-verify "" ite verify ite-chip.bin "${ITE[@]}"
compare npce-spi-check "" nuvoton-spi check
compare npce-spi-read "" nuvoton-spi read npce
compare npce-spi-write "" nuvoton-spi write image.bin
keep_read npce-spi-read npce.bin
compare npce-spi-verify "" nuvoton-spi verify npce.bin
compare npce-jtag-check "" nuvoton-jtag check --board JKB1
compare npce-jtag-read "" nuvoton-jtag read npce-jtag --board JKB1
compare npce-jtag-write "" nuvoton-jtag write image.bin --board JKB1
keep_read npce-jtag-read npce-jtag.bin
compare npce-jtag-verify "" nuvoton-jtag verify npce-jtag.bin --board JKB1
compare mec-check "" mec check --mec-chip A256
compare mec-read "" mec read mec-chip --mec-chip A256
compare mec-write "" mec write image.bin --mec-chip A256
keep_read mec-read mec-chip.bin
compare mec-verify "" mec verify mec-chip.bin --mec-chip A256
compare edid-check "" edid check
compare edid-read "" edid read panel
compare edid-write "" edid write edid.bin
keep_read edid-read panel.bin
compare edid-verify "" edid verify panel.bin
# At the wire's pace the answers come in pieces: the arrival wait
# (WaitCommEvent) wakes the program's waits.
compare ene-read-wire-pace "timing=wire" ene read ene-chip "${ENE[@]}"
compare other-firmware "firmware=M328_EPM240_v19" edid check

# ---- 2. the port found without --port ----
echo "== the port found without --port"
wine_reg delete 'HKLM\System\CurrentControlSet\Enum\FTDIBUS' || true
# What wine gives (the dosdevices link, no device node): the program finds no
# FTDI port.
dir=$work/found/no-device-node
prepare "$dir"
run_windows "$dir" "" ene check "${ENE[@]}"
if [ "$run_status" = 0 ] || [ "$run_status" = 124 ] ||
    ! grep -qF "no COM port of an FTDI device (USB vendor 0403)" "$dir/log.txt"; then
    fail no-ftdi-port COM "exit status $run_status; log: $(head -n 5 "$dir/log.txt" | tr '\n' ' ')"
else
    report no-ftdi-port COM ok "wine's port alone (no USB vendor): \"no COM port of an FTDI device\"; ${run_seconds} s"
fi
# FTDI's driver's entries for COM9: the device node (hardware ID with the
# vendor, the Ports class, the port's name) and its driver key (the version),
# imported at once (one wine process).
python3 - "$work/ftdi-com9.reg" <<'PY'
import sys
ports = "{4D36E978-E325-11CE-BFC1-08002BE10318}"
node = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+ZJ000001A\0000"
def multi(*texts):
    data = "".join(t + "\0" for t in texts).encode("utf-16-le") + b"\0\0"
    return "hex(7):" + ",".join("%02x" % b for b in data)
lines = ["Windows Registry Editor Version 5.00", "",
         "[%s]" % node,
         '"ClassGUID"="%s"' % ports, '"Class"="Ports"',
         '"HardwareID"=' + multi(r"FTDIBUS\COMPORT&VID_0403&PID_6001"),
         '"FriendlyName"="USB Serial Port (COM9)"',
         '"Driver"="%s\\\\0090"' % ports, "",
         "[%s\\Device Parameters]" % node, '"PortName"="COM9"', "",
         "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class\\%s\\0090]" % ports,
         '"DriverVersion"="2.12.36.4"', ""]
open(sys.argv[1], "w", encoding="utf-16").write("\r\n".join(lines))
PY
"$ZJIG_WINE" reg import "Z:${work//\//\\}\\ftdi-com9.reg" >/dev/null 2>&1
found=1 compare found-ene-check "" ene check "${ENE[@]}"
found=1 compare found-ene-read "" ene read ene-chip "${ENE[@]}"
found=1 compare found-edid-write "" edid write edid.bin
wine_reg delete 'HKLM\System\CurrentControlSet\Enum\FTDIBUS' || true

# ---- 3. the faults ----
# fault NAME SETTINGS LINES COMMAND...: a run that must fail within the limit
# with each line of LINES (fixed strings) in its log; the Linux run on the
# same fault is run too, and the first difference of the logs shown.
fault() {
    local name=$1 settings=$2 lines=$3
    shift 3
    local lin=$work/faults/linux/$name win=$work/faults/windows/$name
    prepare "$lin"
    prepare "$win"
    run_linux "$lin" "$settings" "$@"
    run_windows "$win" "$settings" --port COM9 "$@"
    linux_wait "$lin"
    fault_dir=$win
    if [ "$run_status" = 0 ] || [ "$run_status" = 124 ]; then
        fail "$name" COM "exit status $run_status (a failure expected, within the limit)"
        return 1
    fi
    local line
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        if ! grep -qF -- "$line" "$win/log.txt"; then
            fail "$name" COM "no line \"$line\"; log: $(tail -n 4 "$win/log.txt" | tr '\n' ' ')"
            return 1
        fi
    done <<<"$lines"
    tail -n +2 "$win/log.txt" >"$win/log.body"
    local diff
    fault_difference="same log as Linux"
    if [ "$linux_status" != "$run_status" ]; then
        fault_difference="exit status $run_status, on Linux $linux_status"
    elif ! diff=$(diff "$lin/log.txt" "$win/log.body" | head -n 3); then
        fault_difference="log: $(tr '\n' ' ' <<<"$diff")"
    fi
}
# prefix_check NAME FILE WHOLE: whatever file is left is a prefix of WHOLE.
prefix_check() {
    local name=$1 file=$2 whole=$3
    if [ ! -e "$file" ]; then
        report "$name" COM ok "failed, no file left; $fault_difference; ${run_seconds} s"
    elif cmp -s -n "$(stat -c %s "$file")" "$file" "$whole"; then
        report "$name" COM ok "failed; the file left ($(stat -c %s "$file") bytes) a prefix of the chip's contents; $fault_difference; ${run_seconds} s"
    else
        fail "$name" COM "the file left is not a prefix of the chip's contents"
    fi
}
echo "== faults"
lost="Lost Communication with ENE or timeout!"
chip=$work/linux/ene-read/ene-chip.bin
if fault unplugged-mid-read "fault=unplug-after:4096" "$lost" ene read cut "${ENE[@]}"; then
    prefix_check unplugged-mid-read "$fault_dir/cut.bin" "$chip"
fi
# The write's backup reads the chip first: the JIG goes once the host has
# written past the backup's read.
if fault unplugged-mid-write "fault=unplug-after-host:40000" "$lost" ene write image.bin "${ENE[@]}"; then
    backup=$(find "$fault_dir/data" -path '*backups*' -type f | head -n 1)
    prefix_check unplugged-mid-write "${backup:-$fault_dir/none}" "$chip"
fi
if fault silent-jig "fault=silent" "FTDI found, programmer not respond !" ene check "${ENE[@]}"; then
    report silent-jig COM ok "the check fails; $fault_difference; ${run_seconds} s"
fi

if [ "$failed" != 0 ]; then
    echo "com-wine-check: failed" >&2
    exit 1
fi
echo "com-wine-check: all passed"
