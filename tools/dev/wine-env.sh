#!/usr/bin/env bash
# Runs a command inside the project's own Wine environment: a private prefix in the build
# tree (never ~/.wine), created on first use with Windows 10 as the version, and a private
# Xvfb display when none is set (of CORVEL_SCREEN's size, 1920x1440 unless set). Stops the Wine
# server and Xvfb it started on the way out.
#   tools/dev/wine-env.sh COMMAND [ARGS...]
set -euo pipefail

# Wine's processes run with the address space laid out the same way each time. Debian's Wine has
# no preloader (the part that reserves Wine's address ranges before anything else is mapped), and
# with randomized layouts about one process start in ten thousand failed here: the new process
# exec'd Wine's loader and ended with status 1 before its first thread, and CreateProcessW said
# error 1359. Counted on this machine with a program that starts a stand-in again and again: five
# such failures in about 54,000 starts with randomized layouts, none in 51,200 without. Whatever
# this script starts inherits the setting.
if [ -z "${CORVEL_FIXED_LAYOUT:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    export CORVEL_FIXED_LAYOUT=1
    exec setarch "$(uname -m)" -R bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX="${CORVEL_WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG=-all
export WINEARCH=win64
unset WINEDLLOVERRIDES

xvfb_pid=""
cleanup() {
    # Gone for good before this script ends, so that a command run next starts its own.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" >/dev/null 2>&1 || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
    # Xvfb takes the first free display number itself and writes it to the file: two of these
    # scripts started at once never pick the same one.
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${CORVEL_SCREEN:-1920x1440}x24" -nolisten tcp -dpi 96 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 200); do
        grep -q '^[0-9][0-9]*$' "$display_file" 2>/dev/null && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    n=$(grep -m1 '^[0-9][0-9]*$' "$display_file" 2>/dev/null || true)
    rm -f "$display_file"
    [ -n "$n" ] || { echo "wine-env: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$n"
fi

ready="$WINEPREFIX/.corvel-ready-3"
if [ ! -f "$ready" ]; then
    echo "wine-env: preparing the Wine prefix $WINEPREFIX" >&2
    mkdir -p "$WINEPREFIX"
    # No Mono or Gecko: their install prompts would wait for a person.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
    wine winecfg -v win10 >/dev/null 2>&1
    # Without a window manager Wine waits for one whenever a framed window is hidden.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # Shortcuts made by tests stay in the prefix: no menu entries in the host's home...
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null 2>&1
    # A program that crashes prints its backtrace and ends; no dialog waits for a person.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    # ...and no desktop or documents folder that is really the host's home.
    for link in "$WINEPREFIX"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos,Templates}; do
        if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
    done
    touch "$ready"
fi

# One Wine server for the whole command, kept running between the programs it starts, instead
# of one started and stopped around each; the clean-up above stops it. The prefix's own services
# start here, away from the command's output: started by the first test they would hold its
# output pipe open, and ctest would wait for them.
wineserver -p || { echo "wine-env: the Wine server did not start" >&2; exit 1; }
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
status=0
"$@" || status=$?
exit "$status"
