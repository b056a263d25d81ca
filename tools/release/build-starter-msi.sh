#!/usr/bin/env bash
# Builds CorvelStarter.msi from starter/CorvelStarter.wxs with wixl, then completes two tables
# that wixl cannot express: the per-user registry key that is the start-menu component's key
# path (a key with no value), and the inclusive upper bound of the major upgrade.
#   tools/release/build-starter-msi.sh STARTER_EXE ICON OUTPUT_MSI
set -euo pipefail
exe=$1 icon=$2 out=$3
src="$(cd "$(dirname "$0")/../.." && pwd)/starter/CorvelStarter.wxs"
out=$(realpath -m "$out")
tmp="$out.tmp"
rm -f "$tmp"
# wixl takes sources by paths relative to the .wxs: stage the three files together.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/CorvelStarter.exe"
cp "$icon" "$stage/Corvel.ico"
cp "$src" "$stage/CorvelStarter.wxs"
(cd "$stage" && wixl -a x64 -o "$tmp" CorvelStarter.wxs 2>&1 | { grep -v -e 'has no property named' -e 'unimplemented' -e '^$' >&2 || true; })
[ -f "$tmp" ] || { echo "build-starter-msi: wixl made no package" >&2; exit 1; }
# Root 1 is HKEY_CURRENT_USER; the name "*" with no value makes the key on install and removes
# it on uninstall. Attributes 768 make both version bounds inclusive.
msibuild "$tmp" -q "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Component_\`) VALUES ('CorvelStarterKey', 1, 'Software\\Corvel\\CorvelStarter', '*', 'StartMenuEntries')"
# wixl sequences the registry actions only for keys it made itself.
msibuild "$tmp" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveRegistryValues', 2600)"
msibuild "$tmp" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteRegistryValues', 5000)"
# 260: a 64-bit component (256) whose key path is a registry entry (4).
msibuild "$tmp" -q "UPDATE \`Component\` SET \`KeyPath\` = 'CorvelStarterKey', \`Attributes\` = 260 WHERE \`Component\` = 'StartMenuEntries'"
# Attributes is part of the Upgrade table's key, so the row is replaced rather than updated.
msibuild "$tmp" -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'OLDERVERSIONBEINGUPGRADED'"
msibuild "$tmp" -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('{6B1E9F4C-3D1A-4E0B-9A57-2C8D4F6E1A30}', '0.0.1', '2.0.0', 768, 'OLDERVERSIONBEINGUPGRADED')"
mv "$tmp" "$out"
