#!/usr/bin/env bash
# The Windows packages' check (CI, after scripts/test-windows.sh): makes the zip
# and the installer (scripts/package-windows.sh), checks what the zip holds
# (stripped programs that need only the system's DLLs, the licences),
# checks that the installer refuses Windows 8.1 and installs nothing, installs
# silently under wine as Windows 10 (setup.exe /S), checks the installed files, the
# Start-menu entry and the uninstaller's entry in "Apps & features", reads the
# simulated ENE chip with the installed terminal front end (131072 bytes),
# checks that the installer wrote nothing into %LOCALAPPDATA%, the installed
# program's default data folder (%LOCALAPPDATA%\zoltrav-jig) and its one line
# of what to do when that folder holds no list,
# uninstalls silently (uninstall.exe /S) and checks that nothing is left.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
export ZJIG_WIN_BUILD=$out
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package-windows-check: $*" >&2; exit 1; }

bash scripts/package-windows.sh "$tmp/dist"
version=$(sed -n 's/^project(zoltrav_jig VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$tmp/dist/zoltrav-jig-$version-windows-x64.zip
setup=$tmp/dist/zoltrav-jig-$version-setup.exe
source "$src/scripts/wine-env.sh"
wine() { "$ZJIG_WINE" "$@"; }
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }

echo "== the zip"
listing=$(unzip -Z1 "$zip")
for f in zoltrav-jig.exe zoltrav-jig-cli.exe README.md LICENSE.txt THIRD-PARTY-NOTICES.md \
         LGPL-3.txt Qt-copyright.txt "MB connection ENE.txt" "MEC settings.txt" NUVOTON.vss; do
    grep -qxF "zoltrav-jig-$version-windows-x64/$f" <<<"$listing" || fail "the zip lacks $f"
done
# The tests' stand-in D2XX library (tests/d2xx_standin) is never shipped.
if grep -qi "ftd2xx" <<<"$listing"; then fail "the zip holds an ftd2xx library"; fi

echo "== the programs are stripped and need only the system's DLLs"
unzip -q "$zip" -d "$tmp/zip"
for exe in "$tmp/zip/zoltrav-jig-$version-windows-x64"/*.exe; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
    # Qt, the compiler's runtime and zlib are linked in; nothing may name them.
    if grep -iE "^(qt|lib|zlib|icu)" <<<"$dlls"; then fail "$(basename "$exe") needs a DLL beside it"; fi
    x86_64-w64-mingw32-nm "$exe" 2>&1 | grep -q "no symbols" || fail "$(basename "$exe") is not stripped"
done

# Asked again when wine's cmd gives no answer (it failed once on a loaded
# machine, which ended the check without a word).
local_data=
for attempt in 1 2 3; do
    local_data=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r') && [ -n "$local_data" ] && break
    timeout 60 "$(dirname "$ZJIG_WINE")/wineserver" -w 2>/dev/null || true
done
[ -n "$local_data" ] || fail "wine's cmd did not say where %LOCALAPPDATA% is"
local_unix=$(unix_path "$local_data")
[ -n "$local_unix" ] || fail "no Linux path for $local_data"
# The test prefix is shared with the other Windows runs: what lies in the
# user's folder before the installation is the reference.
local_files() {
    if [ -d "$local_unix/zoltrav-jig" ]; then
        (cd "$local_unix/zoltrav-jig" && find . -print | LC_ALL=C sort)
    fi
}
local_files >"$tmp/local-before.txt"

programs=$(unix_path 'C:\Program Files')
dir="$programs/Zoltrav JIG"
menu=$(unix_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\zoltrav-jig'
[ ! -e "$dir" ] || fail "$dir exists before the installation"

echo "== the installer refuses a Windows older than 10"
# The Windows version wine reports is the prefix's; it is put back at the end.
winver=$(wine winecfg -v 2>/dev/null | tr -d '\r')
[ -n "$winver" ] || fail "wine's winecfg did not say which Windows the prefix reports"
trap 'wine winecfg -v "$winver" >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
wine winecfg -v win81 >/dev/null 2>&1
if wine "$setup" /S; then fail "the installer ran on Windows 8.1"; fi
"$(dirname "$ZJIG_WINE")/wineserver" -w
[ ! -e "$dir" ] || fail "the installer refused Windows 8.1 but installed into $dir"

echo "== wine setup.exe /S (as Windows 10)"
wine winecfg -v win10 >/dev/null 2>&1
wine "$setup" /S
"$(dirname "$ZJIG_WINE")/wineserver" -w
for f in zoltrav-jig.exe zoltrav-jig-cli.exe uninstall.exe docs/README.txt docs/LICENSE.txt \
         docs/THIRD-PARTY-NOTICES.md "docs/examples/MB connection ENE.txt" docs/examples/NUVOTON.vss; do
    [ -f "$dir/$f" ] || fail "the installer did not install $f"
done
[ -z "$(find "$dir" -iname 'ftd2xx*')" ] || fail "the installer installed an ftd2xx library"
[ -f "$menu/Zoltrav JIG.lnk" ] || fail "no Start-menu entry"
local_files | diff "$tmp/local-before.txt" - >&2 || fail "the installer wrote into $local_data\\zoltrav-jig"
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
for value in "DisplayName    REG_SZ    Zoltrav JIG" "DisplayVersion    REG_SZ    $version" \
             "Publisher    REG_SZ    The Zoltrav JIG developers" "EstimatedSize    REG_DWORD" \
             "DisplayIcon    REG_SZ    C:\\Program Files\\Zoltrav JIG\\zoltrav-jig.exe,0" \
             "UninstallString    REG_SZ    \"C:\\Program Files\\Zoltrav JIG\\uninstall.exe\""; do
    grep -qF "$value" <<<"$entry" || fail "the uninstaller's entry lacks: $value"$'\n'"$entry"
done

echo "== the installed program reads the simulated ENE chip"
mkdir "$tmp/data" "$tmp/run"
cp "$dir"/docs/examples/*.txt "$dir"/docs/examples/*.vss "$tmp/data/"
(cd "$tmp/run" && wine "$dir/zoltrav-jig-cli.exe" --simulate --data-dir "$(wine winepath -w "$tmp/data" 2>/dev/null | tr -d '\r')" \
    ene read chip --board LA-8681P --cable 30 >log.txt 2>&1) || { cat "$tmp/run/log.txt"; fail "the read failed"; }
size=$(stat -c %s "$tmp/run/chip.bin" 2>/dev/null || echo none)
[ "$size" == 131072 ] || fail "chip.bin is $size bytes, not 131072"

echo "== the installed program's data folder is the user's own, and its first start says what to do"
# A folder another run chose in the window would be used instead.
rm -f "$local_unix/zoltrav-jig/settings.txt"
out_text=$(cd "$tmp/run" && wine "$dir/zoltrav-jig-cli.exe" --simulate ene read none --board LA-8681P \
    --cable 30 2>&1 | tr -d '\r' || true)
grep -qF "Looked in: $local_data\\zoltrav-jig (choose another folder with --data-dir)" <<<"$out_text" ||
    fail "no \"Looked in\" line naming $local_data\\zoltrav-jig: $out_text"
grep -qF "None of the JIG's lists is in $local_data\\zoltrav-jig: put them there (examples lie in C:\\Program Files\\Zoltrav JIG\\docs\\examples), or choose their folder with --data-dir" <<<"$out_text" ||
    fail "no line of what to do without the lists: $out_text"

echo "== wine uninstall.exe /S"
wine "$dir/uninstall.exe" /S
"$(dirname "$ZJIG_WINE")/wineserver" -w
[ ! -e "$dir" ] || fail "the uninstaller left $(find "$dir" | head -5)"
[ ! -e "$menu/Zoltrav JIG.lnk" ] || fail "the uninstaller left the Start-menu entry"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstaller left its registry entry"; fi
echo "package-windows-check: passed"
