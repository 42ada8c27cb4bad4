#!/usr/bin/env bash
# Screenshots of the Windows window program under wine on a virtual display,
# for looking at: the start, every mode of the selector, the ENE and MEC
# soldering windows, the keyboard window, the external board, READ and WRITE,
# and the JIG firmware update. Needs ImageMagick's import (imagemagick) and a
# Windows build (scripts/build-windows.sh).
#   scripts/screenshots-windows.sh [FOLDER]   (default build-win/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
shots=${1:-$out/screenshots}
command -v import >/dev/null || { echo "screenshots-windows: needs import (apt-get install imagemagick)" >&2; exit 1; }
source "$src/scripts/wine-env.sh"
source "$src/scripts/wine-window.sh"
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
ww_begin

data=$work/data
mkdir -p "$data"
cp data/*.txt data/*.vss "$data/"
# A stand-in firmware file, only for showing the update.
head -c 32768 /dev/zero | tr '\0' 'Z' >"$data/M328_EPM240_v20.vss"
record=$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/zoltrav-jig/log

# Lets the window draw what it was asked to, then takes the whole screen.
shot() {
    sleep 1
    import -window root "$shots/$1.png"
    echo "$shots/$1.png"
}
start() {
    rm -rf "$record"
    cd "$data"
    ww_start "$record" --simulate --data-dir "$(ww_wine_path "$data")" "$@"
    cd "$src"
}
# The mode selector's items, top down.
mode() { ww_pick "${WW_SELECTOR[@]}" "$1"; }

start
echo "caption: $(xdotool getwindowname "$WW_WINDOW")"
shot 01-start
for m in "1 02-edid" "3 03-nuvoton-spi" "4 04-nuvoton-jtag" "5 05-ene" "6 06-ite"; do
    set -- $m
    ww_close
    start
    mode "$1"
    shot "$2"
done
ww_close

# The external board with an ENE chip on it: chosen, the settings sent.
start --sim-bench external-ene
mode 8
shot 07-external-board
ww_click "${WW_EXTERNAL_ENE[@]}"
shot 08-external-ene
ww_click "${WW_SEND[@]}"
ww_wait_record "sent successfully!" 60
shot 09-external-ene-settings-sent
ww_close

start
mode 5
ww_pick "${WW_BOARD_ARROW[@]}" 1
ww_pick "${WW_CABLE_ARROW[@]}" 1
shot 10-ene-soldering-window
ww_close

start
mode 7
shot 11-mec-soldering-window
ww_close

start
mode 2
shot 12-keyboard-test
ww_close_hard

start --sim-timing wire
mode 5
ww_pick "${WW_BOARD_ARROW[@]}" 1
ww_pick "${WW_CABLE_ARROW[@]}" 6
ww_click "${WW_SEND[@]}"
ww_wait_record "Settings sent successfully!" 60
ww_click "${WW_READ[@]}"
ww_answer_dialog "Save file" "$(ww_wine_path "$work/chip.bin")"
ww_wait_record "Reading KB90XX" 60
sleep 2
shot 13-ene-reading
ww_wait_record "Reading completed successfully." 120
shot 14-ene-read-done
ww_click "${WW_WRITE[@]}"
ww_answer_dialog "Read file" "$(ww_wine_path "$work/chip.bin")"
ww_wait_record "Writing and verify is OK !" 180
shot 15-ene-written
ww_close

start --sim-firmware M328_EPM240_v19 --sim-timing wire
mode 1
ww_click "${WW_CHECK[@]}"
ww_wait_record "Loaded to buffer bytes" 60
shot 16-firmware-update
ww_wait_record "UPDATE completed successfully." 300
shot 17-firmware-updated
ww_close
