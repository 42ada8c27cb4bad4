#!/usr/bin/env bash
# The window program zoltrav-jig.exe under wine on a virtual X display, driven
# with the mouse and keys (xdotool) and watched through its record of the
# operations:
#  1. without ftd2xx.dll and without a JIG it starts, the first lines of its
#     log name the driver (the COM ports) and what to install, "Check
#     connection" reports that no JIG answers, and it closes;
#  2. on the simulated JIG, for a user with a Cyrillic name (so the record
#     lies under C:\users\Техник\AppData\Local) with the lists in a Cyrillic
#     data folder: mode ENE, the example board, 30 pin, "Send settings to the
#     programmer", READ into a Cyrillic file name, then WRITE of another image.
#     The read must equal the Linux build's read of the same chip, the backup
#     before the write must hold the chip as it was, and the write must have
#     verified the image (its fingerprint line);
#  3. the same READ and WRITE without --simulate, through the stand-in
#     ftd2xx.dll beside the program (tests/d2xx_standin).
#   ZJIG_WIN_BUILD  the Windows build folder (default build-win), built
#   ZJIG_LINUX_CLI  the Linux terminal front end (see scripts/linux-cli.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
source "$src/scripts/linux-cli.sh"
source "$src/scripts/wine-env.sh"
source "$src/scripts/wine-window.sh"

ww_begin

echo "== the window without ftd2xx.dll and without a JIG"
# Wine names the user's profile after $USER.
profile=$WINEPREFIX/drive_c/users/${USER:-$(id -un)}
rm -rf "$profile/AppData/Local/zoltrav-jig"
cd "$work"
ww_start "$profile/AppData/Local/zoltrav-jig/log"
ww_wait_record "No D2XX library" 60
first=$(ww_record | head -1)
[ "$first" == "Driver: COM ports (FTDI virtual COM port driver)" ] ||
    ww_fail "the first log line is \"$first\", not the driver"
ww_record | sed -n 2p | grep -q "install FTDI's CDM driver" ||
    ww_fail "the second log line does not say what to install"
ww_click "${WW_CHECK[@]}"
ww_wait_record "Not found FTDI device" 60
ww_close
echo "window-check: started without ftd2xx.dll, named the driver and what to install"

echo "== READ and WRITE of ENE on the simulated JIG, Cyrillic user and folders"
cd "$src"
user=Техник
data="$work/Данные ремонта"
mkdir -p "$data"
cp data/*.txt data/*.vss "$data/"
# The user's profile as wine makes it (Documents and the other folders the
# file dialogs start from), once per wine prefix.
export LANG=C.UTF-8 USER=$user
if [ ! -d "$WINEPREFIX/drive_c/users/$user/Documents" ]; then
    "$ZJIG_WINE" wineboot -u >/dev/null 2>&1
    "$(dirname "$ZJIG_WINE")/wineserver" -w 2>/dev/null || true
fi
record=$WINEPREFIX/drive_c/users/$user/AppData/Local/zoltrav-jig/log
rm -rf "$WINEPREFIX/drive_c/users/$user/AppData/Local/zoltrav-jig"
image="$data/Образ KB9012.bin"
other="$data/Новый образ.bin"
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 13 + 5) & 255 for i in range(131072)))' \
    >"$other"

# The mode, the board and the cable, the settings, READ into $image and WRITE
# of $other on the JIG the window was started on ($1: the first log line it
# must show), compared with the Linux build's read of the same chip.
read_and_write() {
    local first=$1
    rm -rf "$data/backups" "$image"
    ww_pick "${WW_SELECTOR[@]}" 5
    ww_wait_record "Mode selected --> ENE  (KB90XX)" 60
    [ -z "$first" ] || [ "$(ww_record | head -1)" == "$first" ] ||
        ww_fail "the first log line is \"$(ww_record | head -1)\", not \"$first\""
    ww_pick "${WW_BOARD_ARROW[@]}" 1
    ww_pick "${WW_CABLE_ARROW[@]}" 6
    ww_click "${WW_SEND[@]}"
    ww_wait_record "Settings sent successfully!" 60
    ww_record | grep -qF "LA-8681P (JKB1)" || ww_fail "the settings were not for the example board"
    ww_record | grep -qF "1 to 1 (30 pin FFC)" || ww_fail "the settings were not for 30 pin"

    ww_click "${WW_READ[@]}"
    ww_answer_dialog "Save file" "$(ww_wine_path "$image")"
    ww_wait_record "Reading completed successfully." 120
    (cd "$work" && "$linux_cli" --simulate ene read linux.bin --board LA-8681P --cable 30 >/dev/null) ||
        ww_fail "the Linux read failed"
    cmp "$work/linux.bin" "$image" || ww_fail "the window's read differs from the Linux build's"

    ww_click "${WW_WRITE[@]}"
    ww_answer_dialog "Read file" "$(ww_wine_path "$other")"
    ww_wait_record "Writing and verify is OK !" 180
    backups=("$data"/backups/*.bin)
    [ ${#backups[@]} == 1 ] || ww_fail "${#backups[@]} backups, not one"
    cmp "$work/linux.bin" "${backups[0]}" || ww_fail "the backup does not hold the chip as read"
    sha=$(sha256sum <"$other" | cut -d' ' -f1)
    ww_record | grep -qF "Image 131072 bytes, CRC32 " || ww_fail "no fingerprint line after the write"
    ww_record | tail -3 | grep -qF "SHA-256 $sha" || ww_fail "the write's fingerprint is not the image's"
    ww_close
}

cd "$data"
ww_start "$record" --simulate --sim-timing instant --data-dir "$(ww_wine_path "$data")"
read_and_write ""
echo "window-check: READ equal to the Linux build's, WRITE verified, backup and record in Cyrillic folders"

echo "== READ and WRITE of ENE through the stand-in ftd2xx.dll, without --simulate"
# The window program with the stand-in D2XX library (tests/d2xx_standin)
# beside it, in a folder of its own; the simulated JIG is inside the library.
standin=$work/with-ftd2xx
mkdir -p "$standin"
cp "$out/zjig/bin/zoltrav-jig.exe" "$out/zjig/d2xx-standin/ftd2xx.dll" "$standin/"
rm -rf "$WINEPREFIX/drive_c/users/$user/AppData/Local/zoltrav-jig"
WW_PROGRAM=$standin/zoltrav-jig.exe ww_start "$record" --data-dir "$(ww_wine_path "$data")"
read_and_write "Driver: FTDI D2XX library (ftd2xx.dll), 1 device"
echo "window-check: through the D2XX library, READ equal to the Linux build's, WRITE verified"
