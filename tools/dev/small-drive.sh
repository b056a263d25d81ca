#!/usr/bin/env bash
# Gives the test prefix a 16 MiB drive Q: (a tmpfs), for the installer's free-space question.
#   tools/dev/small-drive.sh up|down      (inside tools/dev/wine-env.sh, which sets WINEPREFIX)
# Without the right to mount, "up" leaves Q: absent and the test that needs it is skipped. The
# drive is writable by its owner only (not the usual world-writable tmpfs), as a volume that only
# administrators can change, so that the installer accepts it as a parent.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
mountpoint="$here/build/smalldrive"
link="$WINEPREFIX/dosdevices/q:"
case "${1:-}" in
up)
    mkdir -p "$mountpoint"
    mountpoint -q "$mountpoint" || mount -t tmpfs -o size=16m,mode=0755 corvel-smalldrive "$mountpoint" 2>/dev/null || {
        echo "small-drive: cannot mount a tmpfs here; the free-space test will be skipped"
        exit 0
    }
    mkdir -p "$mountpoint/AppData"
    ln -sfn "$mountpoint" "$link"
    ;;
down)
    rm -f "$link"
    mountpoint -q "$mountpoint" && umount "$mountpoint"
    rmdir "$mountpoint" 2>/dev/null
    ;;
*)
    echo "usage: $0 up|down" >&2
    exit 2
    ;;
esac
exit 0
