#!/usr/bin/env bash
# Fails when a program imports a DLL that is not one of Windows' KnownDLLs. Windows loads any
# other statically imported DLL from the program's own folder first, before the program can
# limit the search: an elevated installer started from a Downloads folder would load a file of
# that name planted beside it. Such DLLs are loaded at run time from the system folder instead.
#   check-imports.sh PROGRAM.exe        the program's import table, read with objdump
#   check-imports.sh --names DLL...     the decision alone, for the given names
set -euo pipefail

# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs on Windows 10 and 11.
known="advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdi32full gdiplus imagehlp imm32
kernel32 kernelbase msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi
shcore shell32 shlwapi ucrtbase user32 win32u wldap32 ws2_32 wow64 wow64cpu wow64win"

if [ "${1:-}" = "--names" ]; then
    shift
    names=("$@")
    what="the names given"
else
    program=${1:?usage: check-imports.sh PROGRAM.exe | --names DLL...}
    mapfile -t names < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p')
    [ "${#names[@]}" -gt 0 ] || { echo "check-imports: no import table read from $program" >&2; exit 1; }
    what=$program
fi

bad=()
for name in "${names[@]}"; do
    base=$(echo "${name%.[dD][lL][lL]}" | tr '[:upper:]' '[:lower:]')
    if ! grep -qw -- "$base" <<<"$known"; then
        bad+=("$name")
    fi
done
if [ "${#bad[@]}" -gt 0 ]; then
    echo "check-imports: $what imports DLLs that are not KnownDLLs: ${bad[*]} (load them from the system folder at run time)" >&2
    exit 1
fi
