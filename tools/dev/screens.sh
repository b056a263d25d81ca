#!/usr/bin/env bash
# Runs the screen tests on Xvfb screens of the sizes and scales people's laptops have, each on a
# display of its own in the current Wine prefix at that scale, then puts the prefix's scale and
# its Wine server back as they were.
#   tools/dev/screens.sh PATH/screen_fit_tests.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tests=$1
# width x height, the scale as Windows' LogPixels (100 %, 150 %, 125 %, 200 %), and the text size
# of Windows' "Make text bigger" in percent.
screens=("1366x768 96 100" "1920x1080 144 100" "1280x720 120 100" "1920x1080 192 100" "1536x864 96 100"
    "1366x768 96 150" "1920x1080 144 225")

stop_wine() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
}
# Programs read the scale when they start, and Wine keeps it while its server lives.
set_scale() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    if [ "${2:-100}" = 100 ]; then
        wine reg delete 'HKCU\Software\Microsoft\Accessibility' /v TextScaleFactor /f >/dev/null 2>&1
    else
        wine reg add 'HKCU\Software\Microsoft\Accessibility' /v TextScaleFactor /t REG_DWORD /d "$2" /f >/dev/null 2>&1
    fi
    stop_wine
}
export -f stop_wine set_scale

status=0
for screen in "${screens[@]}"; do
    read -r size dpi text <<<"$screen"
    echo "=== screen $size at $dpi DPI, text at $text %"
    # A Wine server knows one display: the one of this stream stops before another's starts.
    stop_wine
    CORVEL_SCREEN=$size env -u DISPLAY "$here/wine-env.sh" bash -c 'set_scale "$0" "$1" && wine "$2"' "$dpi" "$text" "$tests" ||
        status=1
done
stop_wine
set_scale 96 100
# The stream goes on as it began: a Wine server that stays between its programs, and the prefix's
# services started here, away from the output of the test that comes next (ctest would wait for
# them to close it).
wineserver -p >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
exit "$status"
