#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the package need
# (quiet and quick when they are already there), and the packages given as
# arguments (scripts/build-sanitized.sh: clang-14 libclang-rt-14-dev).
set -euo pipefail
PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev qt6-base-dev
          libcli11-dev zlib1g-dev libssl-dev
          fonts-liberation fonts-dejavu-core fonts-crosextra-carlito
          dpkg-dev file lintian "$@")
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
