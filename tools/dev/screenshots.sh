#!/usr/bin/env bash
# Regenerates docs/screenshots/: each page of the installer at 96 DPI and the Hyper-V page at
# 144 DPI as well, and the starter's two windows at 96 and 144 DPI. Always on a private Xvfb display, so nothing else is in the picture.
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

run_all() {
    no_virtualbox
    set_dpi 96
    tour
    no_virtualbox
    starter
    set_dpi 144
    tour --hyperv-only --suffix -144dpi
    no_virtualbox
    starter --suffix -144dpi
    set_dpi 96
}
export -f set_dpi tour starter no_virtualbox run_all
export raw
env -u DISPLAY tools/dev/wine-env.sh bash -c run_all

for bmp in "$raw"/*.bmp; do
    name=$(basename "${bmp%.bmp}")
    case "$name" in starter-*) ;; *) name="installer-$name" ;; esac
    convert "$bmp" "$out/$name.png"
done
ls -1 "$out"
