#!/usr/bin/env bash
# Describes the finished package for the tools that deploy it: gathers the facts of what the
# build made (each shipped and carried file's SHA-256 and version, the tool chain's versions) and
# hands them to package_tool, which writes winget's manifest, the Intune sheet and the bill of
# materials into OUT. With the appliance beside the installer it also makes OUT/CorvelInstaller.zip,
# the pair as one download, the same bytes from the same build.
#   describe-package.sh OUT BIN STAGE OVA_TOOL PACKAGE_TOOL EPOCH VERSION IDENTIFIER DOWNLOAD_URL
#                       PUBLISHER_URL SUPPORT_URL LICENSE DESCRIPTION
set -euo pipefail
out=$1 bin=$2 stage=$3 ova_tool=$4 package_tool=$5 epoch=$6 version=$7 identifier=$8 download_url=$9
publisher_url=${10} support_url=${11} license=${12} description=${13}
mkdir -p "$out"
facts=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$facts" "$work"' EXIT

sha() { sha256sum "$1" | cut -d' ' -f1; }
fact() { printf '%s\t%s\n' "$1" "$2" >> "$facts"; }
component() { # component KIND FILE NAME VERSION DESCRIPTION
    printf 'component\t%s\t%s\t%s\t%s\t%s\n' "$1" "$3" "$4" "$(sha "$2")" "$5" >> "$facts"
}
installer=CorvelInstaller.exe
layout=$(cat "$stage/layout.txt")

rm -f "$out/CorvelInstaller.zip"
if [ "$layout" = companion ]; then
    # Fixed times, order and attributes: a zip of the same two files is the same zip.
    cp "$bin/$installer" "$bin/CorvelInstaller.ova" "$work/"
    touch -d "@$epoch" "$work/$installer" "$work/CorvelInstaller.ova"
    (cd "$work" && TZ=UTC zip -X -q -D -0 "$out/CorvelInstaller.zip" "$installer" CorvelInstaller.ova)
    shipped=CorvelInstaller.zip shipped_path=$out/CorvelInstaller.zip
else
    shipped=$installer shipped_path=$bin/$installer
fi
fact identifier "$identifier"
fact url "${download_url%/}/$shipped"
fact publisher-url "$publisher_url"
fact support-url "$support_url"
fact license "$license"
fact description "$description"
fact shipped "$shipped"
fact shipped-sha256 "$(sha "$shipped_path")"
fact installer "$installer"
fact layout "$layout"
fact source-date-epoch "$epoch"

component application "$bin/$installer" "$installer" "$version" "the installer, run elevated"
component application "$bin/CorvelUninstall.exe" CorvelUninstall.exe "$version" \
    "the removal program, carried inside the installer and left below Program Files"
component application "$bin/CorvelStarter.exe" CorvelStarter.exe "$version" "Corvel Starter, inside its package"
# Each payload the installer carries, from the resource script it was built with.
while read -r resource kind path; do
    [ "$kind" = RCDATA ] || continue
    path=${path//\"/}
    name=$(basename "$path")
    case "$resource" in
        VCREDIST) what="the Microsoft Visual C++ runtime installer" type=application ;;
        VBOX) what="the Oracle VirtualBox installer" type=application ;;
        STARTER) what="Corvel Starter's Windows Installer package" type=file ;;
        DISABLEHYPERV) what="the script that switches Windows' hypervisor off" type=file ;;
        UNDODISABLEHYPERV) what="the script that switches Windows' hypervisor back on" type=file ;;
        OVAINFO) what="the appliance's record: its size, SHA-256 and what its machines need" type=data ;;
        *) what="carried as the resource $resource" type=data ;;
    esac
    payload_version=
    case "$name" in
        *.exe) payload_version=$("$ova_tool" pe-version "$path" || true) ;;
        *.msi) payload_version=$version ;;
    esac
    component "$type" "$path" "$name" "$payload_version" "$what"
done < "$stage/Payloads.rc"
if [ "$layout" = companion ]; then
    where="beside the installer as CorvelInstaller.ova"
else
    where="appended to the installer"
fi
component data "$stage/appliance.ova" "$("$ova_tool" payload-file APPLIANCE)" "" "Corvel's two virtual machines, $where"

fact_tool() { printf 'tool\t%s\t%s\n' "$1" "$2" >> "$facts"; }
fact_tool x86_64-w64-mingw32-g++ "$(x86_64-w64-mingw32-g++ -dumpfullversion 2>/dev/null || echo unknown)"
fact_tool mingw-w64 "$(dpkg-query -W -f '${Version}' mingw-w64-common 2>/dev/null || echo unknown)"
fact_tool wixl "$(wixl --version 2>/dev/null || echo unknown)"

"$package_tool" describe "$facts" "$out"
