#!/usr/bin/env bash
# Prints the benchmark table. Runs inside tools/dev/wine-env.sh (see `make bench`).
set -euo pipefail
cd "$(dirname "$0")/.."
wine build/win/bin/utils_bench.exe
echo
echo "| payload extraction | ours | reference | ratio | extra memory during the copy (goal <= 4 MiB) | goal 0.8 x |"
echo "|---|---|---|---|---|---|"
wine build/win/bin/payload_bench.exe
start=$(date +%s.%N)
head -c 1073741824 /dev/zero | sha256sum > /dev/null
echo "(for the hashing row: the build machine's own sha256sum hashes 1 GiB at" \
     "$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", 1024 / (e - s) }') MiB/s)"

echo
wine build/win/bin/startup_bench.exe

# Sizes in KiB, as Windows shows them.
size_row() { # NAME FILE GOAL_KIB
    local bytes
    bytes=$(stat -c %s "$2")
    if [ -n "$3" ]; then
        echo "| $1 | $bytes | $(( (bytes + 1023) / 1024 )) | $3 | $([ $(( (bytes + 1023) / 1024 )) -le "$3" ] && echo met || echo MISSED) |"
    else
        echo "| $1 | $bytes | $(( (bytes + 1023) / 1024 )) | reference | |"
    fi
}
echo
echo "| program (stripped, built for size) | bytes | KiB | goal KiB | |"
echo "|---|---|---|---|---|"
size_row "CorvelStarter.exe" build/win/bin/CorvelStarter.exe 300
size_row "CorvelInstaller.exe without its payloads (code, icon, banner, licence, layout)" \
    build/win/bin/installer_without_payloads.exe 400
size_row "CorvelUninstall.exe, the removal program the installer carries" build/win/bin/CorvelUninstall.exe 300
size_row "empty NSIS 3 installer, same pages (amd64-unicode)" build/win/bench/EmptyNsisInstaller.exe ""
