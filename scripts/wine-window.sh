# Sourced by the Windows scripts that drive the window program under wine on a
# virtual X display (Xvfb), as a technician does with mouse and keys (xdotool):
# starting it, picking list items, pressing buttons, answering the file
# dialogs, and waiting for what it writes into its record of the operations.
# Needs: out (the Windows build folder); scripts/wine-env.sh sourced before.
# Every wait ends on what it waits for, or fails after a limit far above any
# loaded run.

# The client-area positions of the main window's controls (its fixed layout).
WW_SELECTOR=(220 27)
WW_CHECK=(248 75)
WW_READ=(124 134)
WW_WRITE=(372 134)
WW_BOARD_ARROW=(463 237)
WW_CABLE_ARROW=(167 270)
WW_EXTERNAL_ENE=(30 374)
WW_SEND=(248 568)
WW_GAUGE=(248 623)

# ww_begin: a temporary folder (work, removed at the end), a virtual display,
# and whatever happens the program and the display ended when the script ends.
ww_begin() {
    work=$(mktemp -d)
    trap 'ww_close_hard; ww_stop_display; rm -rf "$work"' EXIT
    ww_start_display
}

# The Windows name of a Linux path.
ww_wine_path() { "$ZJIG_WINE" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# Starts Xvfb on a free display (or the one ZJIG_XVFB_DISPLAY names, as :101)
# and exports DISPLAY.
ww_start_display() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    local at=()
    [ -n "${ZJIG_XVFB_DISPLAY:-}" ] && at=("$ZJIG_XVFB_DISPLAY")
    Xvfb "${at[@]}" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    WW_XVFB=$!
    local n
    read -r -t 60 n <"$fifo" || { rm -f "$fifo"; echo "wine-window: Xvfb did not start" >&2; return 1; }
    rm -f "$fifo"
    export DISPLAY=:$n
}

ww_stop_display() {
    if [ -n "${WW_XVFB:-}" ]; then
        kill "$WW_XVFB" 2>/dev/null || true
        wait "$WW_XVFB" 2>/dev/null || true
        WW_XVFB=
    fi
}

# ww_start RECORD_DIR ARGS...: starts zoltrav-jig.exe with ARGS (the
# environment as the caller sets it) and waits for its main window; RECORD_DIR
# is the folder of its record (%LOCALAPPDATA%\zoltrav-jig\log as a Linux path).
ww_start() {
    WW_RECORD_DIR=$1
    shift
    # A wine session keeps the display and the user it started with: one
    # started headless or for another user (by what ran before) would show no
    # window or use another profile. Wait until it has ended.
    "$(dirname "$ZJIG_WINE")/wineserver" -w 2>/dev/null || true
    "$ZJIG_WINE" "${WW_PROGRAM:-$out/zjig/bin/zoltrav-jig.exe}" "$@" >"$out/window.log" 2>&1 &
    WW_PID=$!
    WW_WINDOW=$(timeout 120 xdotool search --sync --name "^Zoltrav JIG ver\. " | head -1) ||
        ww_fail "the main window did not appear"
}

# Writes what the window shows and the record, then stops the script.
ww_fail() {
    echo "wine-window: $*" >&2
    if command -v import >/dev/null; then
        import -window root "$out/window-failure.png" 2>/dev/null &&
            echo "wine-window: the screen is in $out/window-failure.png" >&2
    fi
    cat "$WW_RECORD_DIR"/*.log >&2 2>/dev/null || true
    ww_close_hard
    exit 1
}

ww_close_hard() {
    if [ -n "${WW_PID:-}" ]; then
        kill "$WW_PID" 2>/dev/null || true
        wait "$WW_PID" 2>/dev/null || true
        WW_PID=
    fi
}

# Closes the main window as the user does (a click into it, on the gauge,
# makes it the active window; then Alt+F4) and waits for the program to end.
ww_close() {
    ww_click "${WW_GAUGE[@]}"
    xdotool key alt+F4
    local i
    for ((i = 0; i < 600; i++)); do
        kill -0 "$WW_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$WW_PID" 2>/dev/null && ww_fail "the program did not end after Alt+F4"
    wait "$WW_PID" || ww_fail "the program ended with status $?"
    WW_PID=
}

# The record's text so far.
ww_record() { cat "$WW_RECORD_DIR"/*.log 2>/dev/null || true; }

# ww_wait_record TEXT [SECONDS]: waits until the record holds a line with TEXT.
ww_wait_record() {
    local text=$1 limit=${2:-120} i
    for ((i = 0; i < limit * 10; i++)); do
        ww_record | grep -qF -- "$text" && return 0
        kill -0 "$WW_PID" 2>/dev/null || ww_fail "the program ended while waiting for \"$text\""
        sleep 0.1
    done
    ww_fail "no \"$text\" in the record after $limit s"
}

# ww_click X Y: a click at X, Y in the main window's client area.
ww_click() { xdotool mousemove --window "$WW_WINDOW" "$1" "$2" click 1; }

# The open drop-down list of a list box: an untitled window of the program,
# which the windows system names after the application.
ww_list_open() { xdotool search --onlyvisible --name '^Zoltrav JIG$' >/dev/null 2>&1; }

# ww_pick X Y DOWNS: opens the list box whose arrow lies at X, Y, moves DOWNS
# items down from the current one and takes that item; waits for the list to
# open and to close again. The pointer moves on to the gauge at once (no hint
# there, and below the lists), so that no hint pops up as a second window.
ww_pick() {
    local i
    ww_click "$1" "$2"
    xdotool mousemove --window "$WW_WINDOW" "${WW_GAUGE[@]}"
    for ((i = 0; i < 600; i++)); do
        ww_list_open && break
        sleep 0.1
    done
    ((i < 600)) || ww_fail "the list at $1,$2 did not open"
    local keys=()
    for ((i = 0; i < $3; i++)); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
    for ((i = 0; i < 600; i++)); do
        ww_list_open || return 0
        sleep 0.1
    done
    ww_fail "the list at $1,$2 did not close"
}

# ww_answer_dialog TITLE WINDOWS_PATH: waits for the file dialog TITLE and
# answers it with the file WINDOWS_PATH (pasted, so that any letters go in).
ww_answer_dialog() {
    local dialog
    dialog=$(timeout 120 xdotool search --sync --onlyvisible --name "^$1\$" | head -1) ||
        ww_fail "no \"$1\" dialog"
    printf '%s' "$2" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
    local clip=$! i
    # The clipboard is ours once xclip has taken the selection.
    for ((i = 0; i < 600; i++)); do
        [ "$(xclip -o -selection clipboard 2>/dev/null)" == "$2" ] && break
        sleep 0.1
    done
    xdotool windowfocus --sync "$dialog" key ctrl+a ctrl+v Return
    for ((i = 0; i < 600; i++)); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || break
        sleep 0.1
    done
    kill "$clip" 2>/dev/null || true
    wait "$clip" 2>/dev/null || true
    ((i < 600)) && return 0
    ww_fail "the \"$1\" dialog stayed open"
}
