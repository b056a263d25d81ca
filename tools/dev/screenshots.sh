#!/usr/bin/env bash
# Regenerates docs/screenshots/: each page of the installer at 96 DPI and the Hyper-V page at
# 144 DPI as well, the installation page during the import and the removal window at both, and
# the starter's windows at 96 and 144 DPI. Always on a private Xvfb display, so nothing else is in the picture.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=docs/screenshots
mkdir -p "$out"
raw=build/screenshots
rm -rf "$raw" && mkdir -p "$raw"

set_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
}

tour() { wine build/win/bin/installer_tour.exe "$(winepath -w "$raw")" "$@"; }
starter() { wine build/win/bin/starter_tour.exe "$(winepath -w "$raw")" "$@"; }

# The starter must find no VBoxManage at first, to show its error window; the installer's tour
# installs the VirtualBox stand-ins.
no_virtualbox() { rm -rf "$WINEPREFIX/drive_c/Program Files/Oracle/VirtualBox"; }

# The installer's VirtualBox stand-in installs into this folder; a VBoxManage stand-in there paces
# its import, so that the installation page can be seen during it.
paced_import() {
    local vbox="$WINEPREFIX/drive_c/Program Files/Oracle/VirtualBox"
    mkdir -p "$vbox" && echo 250 > "$vbox/standin-progress-ms.txt"
}

run_all() {
    no_virtualbox
    set_dpi 96
    paced_import
    tour
    tour --removal
    no_virtualbox
    starter
    set_dpi 144
    tour --hyperv-only --suffix -144dpi
    no_virtualbox
    paced_import
    tour --suffix -144dpi-run
    tour --removal --suffix -144dpi
    no_virtualbox
    starter --suffix -144dpi
    set_dpi 96
}
# The wizard as it opens on the commonest laptop screens, the whole screen in the picture.
whole_screen() {
    set_dpi "$1"
    wine build/win/bin/CorvelInstaller.exe &
    timeout 60 xdotool search --sync --onlyvisible --name '^Corvel Installer$' >/dev/null || echo "screenshots: the wizard did not show on $2" >&2
    sleep 1 # its first paint
    import -window root "$raw/on-screen-$2.bmp"
    wineserver -k >/dev/null 2>&1 || true
    set_dpi 96
}
# The person's theme as its system colours: Windows' black and white high-contrast schemes, or
# none (the prefix's own). Wine keeps no high-contrast flag, so the windows show the scheme's
# colours and the details keep their dark ones.
set_scheme() {
    local key='HKCU\Control Panel\Colors' names=(ButtonFace ButtonText Window WindowText GrayText HotTrackingColor Hilight HilightText)
    local values
    case "$1" in
    hc-black) values=("0 0 0" "255 255 255" "0 0 0" "255 255 255" "63 242 63" "255 255 0" "26 235 255" "0 0 0") ;;
    hc-white) values=("255 255 255" "0 0 0" "255 255 255" "0 0 0" "96 0 0" "0 0 159" "55 0 110" "255 255 255") ;;
    *) values=() ;;
    esac
    for i in "${!names[@]}"; do
        if [ ${#values[@]} -gt 0 ]; then
            wine reg add "$key" /v "${names[$i]}" /t REG_SZ /d "${values[$i]}" /f >/dev/null 2>&1
        else
            wine reg delete "$key" /v "${names[$i]}" /f >/dev/null 2>&1 || true
        fi
    done
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
}
# Windows' "Make text bigger", in percent.
set_text() {
    if [ "$1" = 100 ]; then
        wine reg delete 'HKCU\Software\Microsoft\Accessibility' /v TextScaleFactor /f >/dev/null 2>&1 || true
    else
        wine reg add 'HKCU\Software\Microsoft\Accessibility' /v TextScaleFactor /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    fi
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
}
# The wizard's five pages, the removal window and the starter in one look (a scheme, a text size).
one_look() {
    no_virtualbox
    paced_import
    tour --suffix "-$1"
    tour --removal --suffix "-$1"
    no_virtualbox
    starter --suffix "-$1"
}
looks() {
    set_dpi 96
    for scheme in hc-black hc-white; do
        set_scheme "$scheme"
        one_look "high-contrast-${scheme#hc-}"
    done
    set_scheme none
    set_text 225
    one_look text-225
    set_text 100
}
export -f set_dpi tour starter no_virtualbox paced_import run_all whole_screen set_scheme set_text one_look looks
export raw
env -u DISPLAY tools/dev/wine-env.sh bash -c run_all
CORVEL_SCREEN=1366x768 env -u DISPLAY tools/dev/wine-env.sh bash -c 'whole_screen 96 1366x768'
CORVEL_SCREEN=1920x1080 env -u DISPLAY tools/dev/wine-env.sh bash -c looks
CORVEL_SCREEN=1920x1080 env -u DISPLAY tools/dev/wine-env.sh bash -c 'whole_screen 144 1920x1080-150'

# Of the second run at 144 DPI only the page during the import is kept.
for bmp in "$raw"/*-144dpi-run.bmp; do
    case "$bmp" in
    *4-import-144dpi-run.bmp) mv "$bmp" "${bmp%-run.bmp}.bmp" ;;
    *) rm -f "$bmp" ;;
    esac
done
# Of each look, the wizard's five pages, the removal window and the starter's main window.
for bmp in "$raw"/*-high-contrast-*.bmp "$raw"/*-text-225.bmp; do
    [ -e "$bmp" ] || continue
    case "$(basename "$bmp")" in
    1-license-* | 2-configuration-* | 3-hyperv-high-contrast-* | 3-hyperv-text-* | 4-import-* | 5-complete-* | 6-removal-* | starter-main-*) ;;
    *) rm -f "$bmp" ;;
    esac
done
for bmp in "$raw"/*.bmp; do
    name=$(basename "${bmp%.bmp}")
    case "$name" in starter-*) ;; *) name="installer-$name" ;; esac
    convert "$bmp" "$out/$name.png"
done
ls -1 "$out"
