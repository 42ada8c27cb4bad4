#!/usr/bin/env bash
# Runs the terminal front end on the simulated JIG over a table of commands
# (every mode and action, the usage errors, the benches that fail) and writes
# each command's standard output, standard error and exit status into OUT/,
# one file a command. Two trees of transcripts compared with `diff -r` show
# whether a change of the engine changed what a technician sees:
#
#   scripts/cli-transcripts.sh /tmp/before      # on the old tree
#   scripts/cli-transcripts.sh /tmp/after       # on the new tree
#   diff -r /tmp/before /tmp/after
#
# BIN names the folder of zoltrav-jig-cli (default: build/bin). The commands
# run in a scratch folder with a copy of the data files; the date and time in
# backup names and record headers are replaced by fixed text.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/cli-transcripts.sh OUT}
bin=$(realpath "${BIN:-build/bin}")
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"
cp data/*.txt data/*.vss "$work/data/"
cd "$work"
# Images to write and verify: 70000 bytes of a counting pattern (ENE, ITE,
# Nuvoton), 256 bytes (EDID), and the MEC's size.
python3 - <<'PY'
def pattern(n, a=13, b=5): return bytes((i * a + b) & 0xFF for i in range(n))
open("image.bin", "wb").write(pattern(70000))
open("edid.bin", "wb").write(pattern(256))
open("ite.bin", "wb").write(pattern(70000, 7, 3))
open("empty.bin", "wb").write(b"")
PY

ENE=(--board LA-8681P --cable 30)
ITE=(--board "Example ITE board A" --cable 30)
n=0
# Dates and times: "12/13/26 19:18:49", "2026-12-13", "-191849" in backup names.
# The keyboard test's colour changes depend on how long it ran: its first
# line only.
normalise() {
    awk '!/^pair \(/ || !seen++' | sed -E -e "s#$work#WORK#g" \
        -e 's#[0-9]{2}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}#DATE TIME#g' \
        -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}#DATE-TIME#g' \
        -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2}#DATE#g'
}
run() {
    local name=$1
    shift
    n=$((n + 1))
    local status=0 file
    file=$out/$(printf '%03d' "$n")-$name.txt
    touch "$work/.before"
    sleep 0.01
    "$bin/zoltrav-jig-cli" --simulate --no-record --data-dir "$work/data" "$@" \
        >"$work/.stdout" 2>"$work/.stderr" </dev/null || status=$?
    {
        printf '$ zoltrav-jig-cli'
        printf ' %q' "$@"
        printf '\n-- exit status %s\n-- stdout\n' "$status"
        cat "$work/.stdout"
        printf '\n-- stderr\n'
        cat "$work/.stderr"
        # The files the command made or changed, with their contents' digest.
        printf '\n-- files\n'
        (cd "$work" && find . -type f -newer .before ! -name '.*' -printf '%P\n' | sort |
            while read -r f; do printf '%s %s\n' "$(sha256sum <"$f" | cut -c1-16)" "$f"; done)
    } | normalise >"$file"
}

# Usage errors.
run no-action edid
run unknown-mode flash check
run read-without-file edid read
run keyboard-with-action keyboard read x
run mec-without-chip mec check --board LA
run bad-cable ene check --cable 27
run no-such-board ene settings --board LA-0000 --cable 30
run verify-missing-file edid verify missing.bin
# ENE.
run ene-settings ene settings "${ENE[@]}"
run ene-check ene check "${ENE[@]}"
run ene-read ene read ene-chip "${ENE[@]}"
run ene-read-twice ene read ene-twice "${ENE[@]}" --read-twice
run ene-verify ene verify image.bin "${ENE[@]}"
run ene-write ene write image.bin "${ENE[@]}"
run ene-write-no-backup ene write image.bin "${ENE[@]}" --no-backup
run ene-verify-after-write ene verify image.bin "${ENE[@]}"
run ene-write-empty ene write empty.bin "${ENE[@]}"
run ene-mirrored-box ene check "${ENE[@]}" --mirrored
run ene-mirrored-cable --sim-bench motherboard-mirrored-cable ene check "${ENE[@]}" --mirrored
run ene-soldered --sim-bench motherboard-soldered ene check --board LA-8681P --cable soldering
run ene-nothing --sim-bench nothing ene read x "${ENE[@]}"
run ene-loose --sim-bench motherboard-loose-contact ene read loose "${ENE[@]}" --read-twice
run external-ene-read --sim-bench external-ene-mirrored external-ene read ext-ene
run external-ene-missing external-ene check
# ITE.
run ite-check ite check "${ITE[@]}"
run ite-read ite read ite-chip "${ITE[@]}"
run ite-write ite write ite.bin "${ITE[@]}"
run ite-verify ite verify ite.bin "${ITE[@]}"
run ite-8386-read --sim-bench motherboard-ite-8386 ite read ite-8386 "${ITE[@]}"
run ite-8580-write --sim-bench motherboard-ite-8580 ite write ite.bin "${ITE[@]}"
run ite-nothing --sim-bench nothing ite read x "${ITE[@]}"
run external-ite-write --sim-bench external-ite external-ite write ite.bin
run external-ite-missing external-ite check
# Nuvoton over SPI.
run npce-spi-check nuvoton-spi check
run npce-spi-read nuvoton-spi read npce
run npce-spi-write nuvoton-spi write image.bin
run npce-spi-verify nuvoton-spi verify image.bin
run npce-spi-nothing --sim-bench nothing nuvoton-spi read x
run external-npce-read --sim-bench external-nuvoton external-nuvoton read ext-npce
run external-npce-write --sim-bench external-nuvoton external-nuvoton write image.bin
run external-npce-missing external-nuvoton check
# Nuvoton over JTAG.
run npce-jtag-settings nuvoton-jtag settings --board JKB1
run npce-jtag-check nuvoton-jtag check --board JKB1
run npce-jtag-cable nuvoton-jtag check --cable 30
run npce-jtag-read nuvoton-jtag read npce-jtag --board JKB1
run npce-jtag-write nuvoton-jtag write image.bin --board JKB1
run npce-jtag-nothing --sim-bench nothing nuvoton-jtag check --board JKB1
# MEC.
run mec-check mec check --mec-chip A256
run mec-read mec read mec-chip --mec-chip A256
run mec-read-info mec read mec-info --mec-chip A256 --mec-region flash+info
run mec-write mec write image.bin --mec-chip A256
run mec-unknown-chip mec check --mec-chip NOSUCH
run mec-nothing --sim-bench nothing mec check --mec-chip A256
# EDID.
run edid-check edid check
run edid-read edid read panel
run edid-write edid write edid.bin
run edid-verify edid verify edid.bin
run edid-write-too-long edid write image.bin
run edid-nothing --sim-bench nothing edid read x
# The keyboard test and the firmware update.
run keyboard keyboard --seconds 0.3
run firmware-update --sim-firmware M328_EPM240_v19 edid check
# Commands on image files alone (the JIG options run() passes are unused).
run compare-same compare image.bin image.bin
run compare-differ compare image.bin ite.bin
run compare-longer compare edid.bin image.bin
run compare-missing compare image.bin missing.bin
run inspect-image inspect image.bin
run inspect-empty inspect empty.bin
run inspect-missing inspect missing.bin
echo "$n transcripts in $out"
