#!/usr/bin/env bash
# Prints the benchmark table. Runs inside tools/dev/wine-env.sh (see `make bench`).
set -euo pipefail
cd "$(dirname "$0")/.."
wine build/win/bin/utils_bench.exe
echo
echo "| payload extraction | ours | reference | ratio | extra memory during the copy (goal <= 4 MiB) | goal 0.8 x |"
echo "|---|---|---|---|---|---|"
wine build/win/bin/payload_bench.exe
