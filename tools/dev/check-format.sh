#!/usr/bin/env bash
# Fails when a C++ file of the project is not in the house style (.clang-format), naming each
# such file and the command that formats it. One clang-format reads a batch of files (one for each
# file took twenty seconds), batches side by side on every core.
set -uo pipefail
cd "$(dirname "$0")/../.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
present=()
for f in "${files[@]}"; do
    [ -f "$f" ] && present+=("$f")
done
if ! command -v clang-format >/dev/null; then
    echo "formatting: clang-format is missing (make setup installs it)"
    exit 1
fi
# clang-format names each file it would change in an error of its own: "FILE:LINE:COL: error: ...".
report=$(printf '%s\0' "${present[@]}" |
    xargs -0 -r -n 25 -P "$(nproc)" clang-format --dry-run -Werror --ferror-limit=1 2>&1 >/dev/null)
status=$?
mapfile -t unformatted < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$report" |
    cut -d: -f1 | sort -u)
for f in "${unformatted[@]}"; do
    echo "not formatted: $f (clang-format -i $f)"
done
echo "formatting: ${#present[@]} files checked, ${#unformatted[@]} not formatted"
if [ "$status" -ne 0 ] && [ "${#unformatted[@]}" -eq 0 ]; then
    echo "formatting: clang-format failed:"
    echo "$report"
    exit 1
fi
[ "${#unformatted[@]}" -eq 0 ]
