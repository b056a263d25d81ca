#!/usr/bin/env bash
# Builds both trees, runs every test layer and ends with one summary line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."

log=$(mktemp)
prefix_log=$(mktemp)
native_log=$(mktemp)
release_log=$(mktemp)
wine_log=$(mktemp)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -f "$log" "$prefix_log" "$native_log" "$release_log" "$wine_log"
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
# The Wine tests run in two streams (below), each in a prefix of its own. The prefixes are made
# while the two trees build: making them mostly waits, building computes.
second_prefix=$PWD/build/wineprefix-2
(tools/dev/wine-env.sh true && CORVEL_WINEPREFIX=$second_prefix tools/dev/wine-env.sh true) > "$prefix_log" 2>&1 &
prefix_pid=$!
pids+=("$prefix_pid")
make --no-print-directory build || status=1
wait "$prefix_pid" || { echo "=== Wine prefixes"; cat "$prefix_log"; }
pids=()
if [ "$status" -ne 0 ]; then
    echo "the build failed"
    echo
    echo "0 passed, 1 failed"
    exit 1
fi

# A file out of the house style fails the run, named with the command that formats it.
run_layer "formatting" tools/dev/check-format.sh || status=1
# The Wine tests mostly wait on windows and child programs, so everything else runs beside them,
# each into a log of its own that is shown when it is done: the native unit tests; the release
# layer (a second Windows tree, compared with build/win, then signed with a throw-away
# certificate, then built with its appliance beside it); and the Wine tests themselves in two
# streams, each with its own prefix, Wine server and display: the installer's in build/wineprefix,
# the others in build/wineprefix-2 (the label "installer" in tests/win/CMakeLists.txt says which
# are which). The two Wine cases that run the installers the release layer leaves come after it.
ctest --test-dir build/native -V > "$native_log" 2>&1 &
native_pid=$!
build/native/tests/release/release_build_tests > "$release_log" 2>&1 &
release_pid=$!
CORVEL_WINEPREFIX=$second_prefix tools/dev/wine-env.sh ctest --test-dir build/win -LE '^installer$' -V \
    > "$wine_log" 2>&1 &
wine_pid=$!
pids=("$native_pid" "$release_pid" "$wine_pid")
uses_release='InstallerSteps.ASignedInstallerUnpacksTheApplianceByteForByte'
uses_release+=':InstallerSteps.AnApplianceBesideTheInstallerIsInstalledAndChecked'
GTEST_FILTER="-$uses_release" run_layer "Windows tests under Wine: the installer" \
    tools/dev/wine-env.sh ctest --test-dir build/win -L '^installer$' -V || status=1
native_status=0 release_status=0 wine_status=0
wait "$wine_pid" || wine_status=$?
wait "$native_pid" || native_status=$?
wait "$release_pid" || release_status=$?
pids=()
run_layer "Windows tests under Wine: the starter, the scripts, the utilities, the stand-ins" cat "$wine_log"
[ "$wine_status" -eq 0 ] || status=1
run_layer "native unit tests" cat "$native_log"
[ "$native_status" -eq 0 ] || status=1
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
