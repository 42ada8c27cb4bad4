#!/usr/bin/env bash
# Makes the Windows packages into the folder given (default dist/):
#   zoltrav-jig-VERSION-windows-x64.zip  the portable zip: both programs with the
#       example lists beside them (where a program outside Program Files looks
#       for them), the README, the licence and the third-party notices;
#   zoltrav-jig-VERSION-setup.exe        the installer (NSIS): both programs into
#       Program Files, the README, the notices and the examples into its docs\,
#       a Start-menu entry, an uninstaller in "Apps & features".
# Builds with scripts/build-windows.sh first (nothing is compiled twice after
# scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
dist=${1:-dist}
out=${ZJIG_WIN_BUILD:-$src/build-win}
export ZJIG_WIN_BUILD=$out
bash scripts/build-windows.sh zoltrav-jig-cli zoltrav-jig
version=$(sed -n 's/^project(zoltrav_jig VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bin=$out/zjig/bin
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)

# Text files with Windows line ends.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
# The licence texts and notices both packages carry.
licences() {
    crlf LICENSE "$1/LICENSE.txt"
    crlf THIRD-PARTY-NOTICES.md "$1/THIRD-PARTY-NOTICES.md"
    crlf /usr/share/common-licenses/LGPL-3 "$1/LGPL-3.txt"
    crlf /usr/share/doc/libqt6core6/copyright "$1/Qt-copyright.txt"
    crlf /usr/share/doc/mingw-w64-x86-64-dev/copyright "$1/mingw-w64-copyright.txt"
}

rm -rf "$out/package"

# The zip.
name=zoltrav-jig-$version-windows-x64
stage=$out/package/$name
mkdir -p "$stage"
cp "$bin/zoltrav-jig.exe" "$bin/zoltrav-jig-cli.exe" "$stage/"
# The lists and the script byte for byte.
cp data/*.txt data/*.vss "$stage/"
crlf README.md "$stage/README.md"
crlf data/README.md "$stage/DATA-FILES.md"
licences "$stage"
rm -f "$dist/$name.zip"
(cd "$out/package" && zip -q -X -r "$dist/$name.zip" "$name")
ls -l "$dist/$name.zip"

# The installer.
setup=$out/package/setup
mkdir -p "$setup/docs/examples"
cp "$bin/zoltrav-jig.exe" "$bin/zoltrav-jig-cli.exe" "$out/zjig/windows/zoltrav-jig.ico" "$setup/"
# The pages' artwork from the program's icon: the welcome and finish pages'
# picture (164x314) and the other pages' header (150x57), 24-bit BMP.
rsvg-convert -w 128 -h 128 -o "$setup/icon-128.png" packaging/zoltrav-jig.svg
rsvg-convert -w 48 -h 48 -o "$setup/icon-48.png" packaging/zoltrav-jig.svg
convert -size 164x314 'xc:#124d2e' "$setup/icon-128.png" -gravity north -geometry +0+48 \
    -composite -type TrueColor BMP3:"$setup/welcome.bmp"
convert -size 150x57 xc:white "$setup/icon-48.png" -gravity east -geometry +6+0 \
    -composite -type TrueColor BMP3:"$setup/header.bmp"
rm "$setup/icon-128.png" "$setup/icon-48.png"
# The README as a text file Windows opens (the finish page shows it).
crlf README.md "$setup/docs/README.txt"
licences "$setup/docs"
cp data/*.txt data/*.vss "$setup/docs/examples/"
crlf data/README.md "$setup/docs/examples/README.md"
# The uninstaller removes exactly the files installed.
(
    cd "$setup"
    for f in docs/* docs/examples/*; do
        [ -f "$f" ] && printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
    done
) >"$setup/uninstall-docs.nsh"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$setup" \
    -DOUTFILE="$dist/zoltrav-jig-$version-setup.exe" packaging/windows/installer.nsi
ls -l "$dist/zoltrav-jig-$version-setup.exe"
