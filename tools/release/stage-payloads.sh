#!/usr/bin/env bash
# Gathers what the installer carries into STAGE: the vendors' installers from installer/payloads
# (or stand-ins when the maker has not put them there), the starter's package, the appliance
# (installer/payloads/corvel.ova, or the sample appliance), OVAINFO with the appliance's
# exact size and SHA-256, and the resource script that carries them. With RELEASE=1 it refuses any stand-in and an appliance whose machine names are
# not the ones the installer and the starter use.
# It also decides where the appliance goes (layout.txt): appended while the installer with it stays
# at or below APPEND_LIMIT bytes, otherwise a companion file beside the installer.
#   stage-payloads.sh STAGE SOURCE_DIR VCREDIST_STANDIN VBOX_STANDIN STARTER_MSI SAMPLE_OVA OVA_TOOL RELEASE
#                     [APPEND_LIMIT] [VIRTUALBOX_LEAST]
# The VirtualBox installer's version (from its version resource) and the least version Corvel's
# machines need go into OVAINFO too, for the installer's decision on a VirtualBox it finds.
set -euo pipefail
stage=$1 src=$2 vcredist_standin=$3 vbox_standin=$4 starter_msi=$5 sample_ova=$6 ova_tool=$7 release=$8
append_limit=${9:-2147483648}
virtualbox_least=${10:-}
payloads="$src/installer/payloads"
mkdir -p "$stage"
problems=()

warn() { echo "stage-payloads: WARNING: $*" >&2; }
# The file names are the product's facts, which the appliance tool knows.
name_of() { "$ova_tool" payload-file "$1"; }
vcredist=$(name_of VCREDIST) vbox=$(name_of VBOX) starter=$(name_of STARTER) maker_appliance=$(name_of APPLIANCE)
ovainfo=$(name_of OVAINFO)

take() { # take NAME WHAT STANDIN
    if [ -f "$payloads/$1" ]; then
        cp "$payloads/$1" "$stage/$1"
    else
        cp "$3" "$stage/$1"
        warn "installer/payloads/$1 ($2) is missing: the installer carries a test stand-in in its place"
        problems+=("stand-in for $1")
    fi
}
take "$vcredist" "the Microsoft Visual C++ runtime installer" "$vcredist_standin"
take "$vbox" "the Oracle VirtualBox installer" "$vbox_standin"

if [ -f "$payloads/$maker_appliance" ]; then
    appliance="$payloads/$maker_appliance"
else
    appliance="$sample_ova"
    warn "installer/payloads/$maker_appliance is missing: the installer carries the sample appliance"
    problems+=("sample appliance")
fi
if ! names=$("$ova_tool" names "$appliance"); then
    echo "stage-payloads: the appliance $appliance is damaged" >&2
    exit 1
fi
expected=$("$ova_tool" expected-names)
if [ "$names" != "$expected" ]; then
    warn "the appliance declares the machines [$(echo $names)]; the installer and the starter use" \
         "[$(echo $expected)] (virtual systems 0 and 1)"
    problems+=("machine names")
fi

if [ "$release" = "1" ] || [ "$release" = "ON" ]; then
    if [ ${#problems[@]} -gt 0 ]; then
        echo "stage-payloads: release build refused: ${problems[*]}" >&2
        exit 1
    fi
fi

cp "$starter_msi" "$stage/$starter"
cp "$appliance" "$stage/appliance.ova"
payload_bytes=$(( $(stat -c %s "$stage/$vcredist") + $(stat -c %s "$stage/$vbox") + $(stat -c %s "$stage/$starter") ))
if ! layout=$("$ova_tool" layout "$payload_bytes" "$(stat -c %s "$appliance")" "$append_limit"); then
    echo "stage-payloads: no installer can be built" >&2
    exit 1
fi
echo "$layout" > "$stage/layout.txt"
sha=$(sha256sum "$appliance" | cut -d' ' -f1)
if [ "$layout" = companion ]; then
    "$ova_tool" ovainfo "$appliance" "$stage/$ovainfo" "$sha" companion
    echo "stage-payloads: the installer with its appliance would be larger than $append_limit bytes:" \
         "the appliance goes beside it as a companion file"
else
    "$ova_tool" ovainfo "$appliance" "$stage/$ovainfo" "$sha"
fi
if vbox_version=$("$ova_tool" pe-version "$stage/$vbox"); then
    "$ova_tool" virtualbox-record "$vbox_version" "$virtualbox_least" >> "$stage/$ovainfo"
else
    warn "$vbox has no version resource: the installer keeps any VirtualBox it finds, whatever its version"
fi
"$ova_tool" payload-script "$stage" "$payloads" "$stage/Payloads.rc"
echo "stage-payloads: appliance of $(stat -c %s "$appliance") bytes, machines: $(echo $names)"
