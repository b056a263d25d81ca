#!/usr/bin/env bash
# Fails when a C++ file of the project is not in the house style (.clang-format), naming each
# such file and the command that formats it.
set -uo pipefail
cd "$(dirname "$0")/../.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    files=$(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
checked=0 unformatted=0
for f in $files; do
    [ -f "$f" ] || continue
    checked=$((checked + 1))
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "not formatted: $f (clang-format -i $f)"
        unformatted=$((unformatted + 1))
    fi
done
echo "formatting: $checked files checked, $unformatted not formatted"
[ "$unformatted" -eq 0 ]
