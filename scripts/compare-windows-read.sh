#!/usr/bin/env bash
# The Windows build reads the same chip as the Linux build: the ENE read of
# the simulated JIG's example board, once with each zoltrav-jig-cli, must give
# the same 131072 bytes.
#   ZJIG_WIN_BUILD  the Windows build folder (default build-win)
#   ZJIG_LINUX_CLI  the Linux program (default build/bin/zoltrav-jig-cli; built
#                   engine-only into the Windows build folder when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${ZJIG_WIN_BUILD:-$src/build-win}
exe=$out/zjig/bin/zoltrav-jig-cli.exe
source "$src/scripts/linux-cli.sh"
source "$src/scripts/wine-env.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"
args=(--simulate ene read chip --board LA-8681P --cable 30)
(cd "$work/linux" && "$linux_cli" "${args[@]}" >log.txt 2>&1) ||
    { cat "$work/linux/log.txt"; echo "compare-windows-read: the Linux read failed" >&2; exit 1; }
(cd "$work/windows" && "$ZJIG_WINE" "$exe" "${args[@]}" >log.txt 2>&1) ||
    { cat "$work/windows/log.txt"; echo "compare-windows-read: the Windows read failed" >&2; exit 1; }

for side in linux windows; do
    size=$(stat -c %s "$work/$side/chip.bin" 2>/dev/null || echo missing)
    if [ "$size" != 131072 ]; then
        echo "compare-windows-read: the $side read wrote $size bytes, not 131072" >&2
        exit 1
    fi
done
if ! cmp "$work/linux/chip.bin" "$work/windows/chip.bin"; then
    echo "compare-windows-read: the two reads differ" >&2
    exit 1
fi
echo "compare-windows-read: Linux and Windows read the same 131072 bytes"
