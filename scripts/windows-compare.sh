# The parts of the Windows checks that run a program under wine and the Linux
# program on the same simulated JIG and compare them (sourced by
# scripts/d2xx-standin-check.sh and scripts/com-wine-check.sh; they set
# $work, the folder with the images and the lists).

failed=0
report() { printf '%-28s %-6s %-5s %s\n' "$1" "$2" "$3" "$4"; }
fail() {
    report "$1" "$2" FAIL "$3"
    failed=1
}

# A run's folder: the images and a copy of the lists (a write's backup goes
# into the data folder).
prepare() {
    mkdir -p "$1"
    cp "$work"/*.bin "$1/"
    cp -r "$work/data" "$1/data"
    touch "$1/.before"
    sleep 0.01
}
# The log as both programs are compared: no "\r", no timestamps (Windows
# writes them in the system's format: "12/14/2026 2:48:14 AM"), the run's
# folder as RUN, Windows' separators as "/"; with mask_driver_version=1 the
# port driver's version (the kernel's on Linux, FTDI's driver's on Windows)
# as V.
normalise() {
    local dir=$1 version='s#^FTDI driver version [0-9A-F]+$#FTDI driver version V#'
    [ "${mask_driver_version:-0}" = 1 ] || version='s#^$##'
    tr -d '\r' | sed -e 's#\\#/#g' | sed -E -e "s#(Z:)?$dir#RUN#g" \
        -e 's#[0-9]{1,2}/[0-9]{1,2}/[0-9]{2}([0-9]{2})? [0-9]{1,2}:[0-9]{2}:[0-9]{2}( [AP]M)?#DATE TIME#g' \
        -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}#DATE-TIME#g' \
        -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2}#DATE#g' \
        -e "$version"
}
# The files a run made, with their contents' digest (a backup's time in its
# name aside).
made() {
    (cd "$1" && find . -type f -newer .before ! -name '.*' ! -name 'log.*' ! -name files -printf '%P\n' |
        sort | while read -r f; do printf '%s %s\n' "$(sha256sum <"$f" | cut -c1-16)" "$f"; done) |
        sed -E 's#[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}#DATE-TIME#g'
}
