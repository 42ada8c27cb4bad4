# Sourced by the Windows scripts: runs Windows programs headless under wine,
# in a wine prefix of its own under the Windows build folder (created once).
# Needs: out (the Windows build folder).
: "${out:?the Windows build folder}"
ZJIG_WINE=${ZJIG_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
# No window system: wine needs none for console programs.
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$ZJIG_WINE" wineboot -i >/dev/null 2>&1
    "$(dirname "$ZJIG_WINE")/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null || true
fi
