#!/usr/bin/env bash
# Prints the benchmark table. Runs inside tools/wine-env.sh (see `make bench`).
set -euo pipefail
cd "$(dirname "$0")/.."
wine build/win/bin/utils_bench.exe
