#!/usr/bin/env bash
# Builds CorvelStarter.msi from starter/CorvelStarter.wxs with wixl, then completes two tables
# that wixl cannot express: the per-user registry key that is the start-menu component's key
# path (a key with no value), and the inclusive upper bound of the major upgrade.
# The package is reproducible: its product code is a name-based UUID of the version, its package
# code one of the version and the program it carries, and every time stamp in it (the cabinet's
# file dates, the summary's creation and save times) is SOURCE_DATE_EPOCH.
#   tools/release/build-starter-msi.sh STARTER_EXE ICON OUTPUT_MSI OVA_TOOL SOURCE_DATE_EPOCH VERSION
#       UPGRADE_CODE EXE_COMPONENT_GUID MENU_COMPONENT_GUID
set -euo pipefail
exe=$1 icon=$2 out=$3 ova_tool=$4 epoch=$5 version=$6 upgrade_code=$7 exe_component=$8 menu_component=$9
src="$(cd "$(dirname "$0")/../.." && pwd)/starter/CorvelStarter.wxs"
out=$(realpath -m "$out")
tmp="$out.tmp"
rm -f "$tmp"

[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    { echo "build-starter-msi: the version '$version' is not of the form N.N.N" >&2; exit 1; }
guid='^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$'
for g in "$upgrade_code" "$exe_component" "$menu_component"; do
    [[ "$g" =~ $guid ]] || { echo "build-starter-msi: '$g' is not a GUID in upper case without braces" >&2; exit 1; }
done
product_code=$("$ova_tool" name-uuid "$upgrade_code" "CorvelStarter product $version")
package_code=$("$ova_tool" name-uuid "$upgrade_code" \
    "CorvelStarter package $version $(sha256sum "$exe" | cut -d' ' -f1)")
at_epoch() { faketime -f "@$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" "$@"; }

# wixl takes sources by paths relative to the .wxs: stage the three files together.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/CorvelStarter.exe"
cp "$icon" "$stage/Corvel.ico"
cp "$src" "$stage/CorvelStarter.wxs"
touch -d "@$epoch" "$stage"/*
(cd "$stage" && TZ=UTC at_epoch wixl -a x64 -D "ProductCode=$product_code" -D "Version=$version" -D "UpgradeCode=$upgrade_code" \
    -D "ExeComponent=$exe_component" -D "MenuComponent=$menu_component" -o "$tmp" CorvelStarter.wxs 2>&1 |
    { grep -v -e 'has no property named' -e 'unimplemented' -e '^$' >&2 || true; })
[ -f "$tmp" ] || { echo "build-starter-msi: wixl made no package" >&2; exit 1; }
msi() { TZ=UTC at_epoch msibuild "$tmp" "$@"; }
# Root 1 is HKEY_CURRENT_USER; the name "*" with no value makes the key on install and removes
# it on uninstall. Attributes 768 make both version bounds inclusive.
msi -q "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Component_\`) VALUES ('CorvelStarterKey', 1, 'Software\\Corvel\\CorvelStarter', '*', 'StartMenuEntries')"
# wixl sequences the registry actions only for keys it made itself.
msi -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveRegistryValues', 2600)"
msi -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteRegistryValues', 5000)"
# 260: a 64-bit component (256) whose key path is a registry entry (4).
msi -q "UPDATE \`Component\` SET \`KeyPath\` = 'CorvelStarterKey', \`Attributes\` = 260 WHERE \`Component\` = 'StartMenuEntries'"
# Attributes is part of the Upgrade table's key, so the row is replaced rather than updated.
msi -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'OLDERVERSIONBEINGUPGRADED'"
msi -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('{$upgrade_code}', '0.0.1', '$version', 768, 'OLDERVERSIONBEINGUPGRADED')"
# The package code (the summary's revision number) in place of wixl's random one.
msi -s "CorvelStarter" "Corvel" "x64;1033" "{$package_code}"
mv "$tmp" "$out"
