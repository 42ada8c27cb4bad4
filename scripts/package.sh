#!/usr/bin/env bash
# Makes the Debian package (zoltrav-jig_VERSION_ARCH.deb) into the folder
# given (default dist/). It builds in build/, as scripts/build.sh does, so
# after scripts/test.sh or scripts/demo.sh nothing is compiled twice; the
# package installs into /usr.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-dist}
bash scripts/deps.sh
cmake --preset default -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
rm -f build/zoltrav-jig_*.deb
cmake --build build --target package
mkdir -p "$OUT"
cp build/zoltrav-jig_*.deb "$OUT"/
ls "$OUT"/zoltrav-jig_*.deb
