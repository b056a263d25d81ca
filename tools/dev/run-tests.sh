#!/usr/bin/env bash
# Runs every test layer and ends with one summary line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."

log=$(mktemp)
release_log=$(mktemp)
release_pid=""
cleanup() {
    [ -n "$release_pid" ] && kill "$release_pid" 2>/dev/null
    rm -f "$log" "$release_log"
}
trap cleanup EXIT

run_layer() {
    local name=$1
    shift
    echo "=== $name"
    "$@" 2>&1 | tee -a "$log"
    return "${PIPESTATUS[0]}"
}

status=0
# A file out of the house style fails the run, named with the command that formats it.
run_layer "formatting" tools/dev/check-format.sh || status=1
run_layer "native unit tests" ctest --test-dir build/native -V || status=1
# The release layer: a second Windows tree, compared with build/win, then signed with a
# throw-away certificate, then built with its appliance beside it. Its compiling keeps both cores
# busy while the Wine layer mostly waits on windows and child programs, so the two run side by
# side, the release layer into a log of its own that is shown when it is done. The two Wine
# cases that run the installers the release layer leaves come after it.
build/native/tests/release/release_build_tests > "$release_log" 2>&1 &
release_pid=$!
uses_release='InstallerSteps.ASignedInstallerUnpacksTheApplianceByteForByte'
uses_release+=':InstallerSteps.AnApplianceBesideTheInstallerIsInstalledAndChecked'
GTEST_FILTER="-$uses_release" run_layer "Windows tests under Wine" \
    tools/dev/wine-env.sh ctest --test-dir build/win -V || status=1
release_status=0
wait "$release_pid" || release_status=$?
release_pid=""
run_layer "release builds" cat "$release_log"
[ "$release_status" -eq 0 ] || status=1
windows_path() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }
export CORVEL_SIGNED_INSTALLER=$(windows_path build/release-check/signed-appended/CorvelInstaller.exe)
export CORVEL_COMPANION_INSTALLER=$(windows_path build/release-check/bin/CorvelInstaller.exe)
GTEST_FILTER="$uses_release" run_layer "Windows tests with the release builds' installers" \
    tools/dev/wine-env.sh ctest --test-dir build/win -R '^win\.installer_steps$' -V || status=1

# Every ctest test is a GoogleTest executable; count its cases.
passed=$(grep -hcE '^([0-9]+: )?\[ +OK \] ' "$log")
failed=$(grep -hcE '^([0-9]+: )?\[ +FAILED +\] [A-Za-z_0-9]+\.[A-Za-z_0-9/]+ \(' "$log")
crashed=$(grep -hcE '\*\*\*(Failed|Exception|Timeout|Not Run)' "$log")
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=$((crashed > 0 ? crashed : 1))
fi
echo
echo "$passed passed, $failed failed"
exit "$status"
