# Sourced by the Wine scripts: a headless X screen and a throw-away Wine prefix with a virtual
# desktop. Call wine_env_start once; wine_env_stop runs on exit (the caller's EXIT trap).
#
# The virtual desktop matters twice: display-mode changes resize the desktop window instead of the
# X screen (Xvfb cannot change its mode), and wine then reports the program's own exit code.

wine_env_start() {
    local width=${1:-1024} height=${2:-768}
    WINE_ENV_DIR=$(mktemp -d "${TMPDIR:-/tmp}/gfxdd7-wine.XXXXXX")
    export WINEPREFIX="$WINE_ENV_DIR/prefix"
    export WINEDEBUG=${WINEDEBUG_OVERRIDE:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # Xvfb picks a free display itself and writes its number to the descriptor.
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$WINE_ENV_DIR/display" \
        >"$WINE_ENV_DIR/xvfb.log" 2>&1 &
    WINE_ENV_XVFB_PID=$!
    local i
    for i in $(seq 100); do
        [ -s "$WINE_ENV_DIR/display" ] && break
        sleep 0.1
    done
    [ -s "$WINE_ENV_DIR/display" ] || { echo "wine: Xvfb did not start" >&2; cat "$WINE_ENV_DIR/xvfb.log" >&2; return 1; }
    export DISPLAY=":$(cat "$WINE_ENV_DIR/display")"

    wineboot -i >"$WINE_ENV_DIR/wineboot.log" 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "${width}x${height}" /f >/dev/null 2>&1
    # A crash ends the program with its code instead of waiting in the debugger.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
    wineserver -w
}

wine_env_stop() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
    [ -n "${WINE_ENV_XVFB_PID:-}" ] && kill "$WINE_ENV_XVFB_PID" 2>/dev/null && wait "$WINE_ENV_XVFB_PID" 2>/dev/null
    [ -n "${WINE_ENV_DIR:-}" ] && rm -rf "$WINE_ENV_DIR"
    WINE_ENV_XVFB_PID=
    WINE_ENV_DIR=
    return 0
}

# Runs a Windows program under the prepared prefix and returns its exit code.
wine_run() {
    local status=0
    wine "$@" </dev/null || status=$?
    wineserver -w
    return "$status"
}
