#!/usr/bin/env bash
# Assembles the installer from its linked image and the appliance the stage gathered, in the
# layout the stage decided (layout.txt): the appliance appended behind the image's last byte, or
# written beside the installer as its companion file (the installer's name with ".ova"). Then
# signs the installer, and keeps a copy of the appliance for the tests (appended.ova).
#   assemble-installer.sh IMAGE STAGE OUTPUT_EXE OVA_TOOL SIGNING_CONF
set -euo pipefail
image=$1 stage=$2 out=$3 ova_tool=$4 signing_conf=$5
here=$(dirname "$0")
# Windows does not start a program file larger than 4 GiB, and a signature cannot be placed
# beyond 4 GiB; the tool knows that wall, less room for the signature.
wall=$("$ova_tool" installer-wall)

# The installer finds an appended appliance where the image's headers say the image ends.
"$ova_tool" image-end "$image" > /dev/null
companion="${out%.*}.ova"
rm -f "$out.tmp" "$companion.tmp"
if [ "$(cat "$stage/layout.txt")" = companion ]; then
    cp "$image" "$out.tmp"
    cp "$stage/appliance.ova" "$companion.tmp"
else
    cat "$image" "$stage/appliance.ova" > "$out.tmp"
    rm -f "$companion"
fi
bash "$here/sign.sh" "$signing_conf" "$out.tmp" "$out.tmp"
if [ "$(stat -c %s "$out.tmp")" -gt "$wall" ]; then
    rm -f "$out.tmp" "$companion.tmp"
    echo "assemble-installer: the installer would be larger than 4 GiB, which Windows does not start;" \
         "lower the append limit (CORVEL_APPEND_LIMIT) so that the appliance goes beside it" >&2
    exit 1
fi
[ ! -f "$companion.tmp" ] || mv "$companion.tmp" "$companion"
mv "$out.tmp" "$out"
cp "$stage/appliance.ova" "$(dirname "$out")/appended.ova"
echo "assemble-installer: $(basename "$out") ($(stat -c %s "$out") bytes)$([ -f "$companion" ] && echo ", companion $(basename "$companion") ($(stat -c %s "$companion") bytes)")"
