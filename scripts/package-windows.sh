#!/usr/bin/env bash
# Makes the Windows zip (zoltrav-jig-VERSION-windows-x64.zip) into the folder
# given (default dist/): zoltrav-jig-cli.exe, the README and the example
# lists beside the program, where it looks for them. Builds with
# scripts/build-windows.sh first (nothing is compiled twice after
# scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
dist=${1:-dist}
out=${ZJIG_WIN_BUILD:-$src/build-win}
export ZJIG_WIN_BUILD=$out
bash scripts/build-windows.sh zoltrav-jig-cli
version=$(sed -n 's/^project(zoltrav_jig VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=zoltrav-jig-$version-windows-x64
stage=$out/package/$name
rm -rf "$out/package"
mkdir -p "$stage" "$dist"
cp "$out/zjig/bin/zoltrav-jig-cli.exe" "$stage/"
# The lists and the script byte for byte; the two READMEs with Windows line ends.
cp data/*.txt data/*.vss "$stage/"
sed 's/\r*$/\r/' README.md >"$stage/README.md"
sed 's/\r*$/\r/' data/README.md >"$stage/DATA-FILES.md"
rm -f "$dist/$name.zip"
(cd "$out/package" && zip -q -X -r "$src/$dist/$name.zip" "$name")
ls -l "$dist/$name.zip"
