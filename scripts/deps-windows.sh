#!/usr/bin/env bash
# Installs the Debian packages the Windows build, its tests under wine and its
# packages need (quiet and quick when they are already there): the compiler,
# Qt's host tools (moc, rcc, uic of the static Qt's version), the icon's
# tools (rsvg-convert, icotool), the 32-bit compiler (a library of the wrong
# architecture for scripts/d2xx-standin-check.sh), wine with a virtual display, xdotool and xclip
# for driving the window program, the fonts the window tests measure with, zip and NSIS.
set -euo pipefail
PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          googletest libcli11-dev libz-mingw-w64-dev
          qt6-base-dev-tools librsvg2-bin icoutils
          wine wine64 xvfb xdotool xclip fonts-crosextra-carlito fonts-liberation fonts-dejavu-core
          zip nsis imagemagick)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  # CI has refreshed the package lists already (ZJIG_APT_UPDATED=1).
  [[ "${ZJIG_APT_UPDATED:-}" == 1 ]] || $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
