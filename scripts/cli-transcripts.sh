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
# The commands of each mode are in its folder (chips/<family>/transcripts.sh,
# keyboard/, maintenance/), which the loop below sources in the order of the
# terminal's modes; a new family adds its file and its folder to that loop.
# BIN names the folder of zoltrav-jig-cli (default: build/bin). The commands
# run in a scratch folder with a copy of the data files; the date and time in
# backup names and record headers are replaced by fixed text.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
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
# Each mode's commands, from its folder (transcripts.sh beside its record), in
# the order of the terminal's modes.
for part in chips/ene chips/ite chips/nuvoton_spi chips/nuvoton_jtag chips/mec chips/edid \
    keyboard maintenance; do
    # shellcheck source=/dev/null
    . "$src/$part/transcripts.sh"
done
# Commands on image files alone (the JIG options run() passes are unused).
run compare-same compare image.bin image.bin
run compare-differ compare image.bin ite.bin
run compare-longer compare edid.bin image.bin
run compare-missing compare image.bin missing.bin
run inspect-image inspect image.bin
run inspect-empty inspect empty.bin
run inspect-missing inspect missing.bin
echo "$n transcripts in $out"
