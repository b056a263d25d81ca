#!/usr/bin/env bash
# Signs a program or a package with Authenticode (SHA-256, with an RFC 3161 time stamp when a
# server is given) when the build was given a certificate; otherwise leaves it as it is.
# The password is read from its file by osslsigncode and never appears on a command line.
#   sign.sh SIGNING_CONF INPUT OUTPUT      (INPUT and OUTPUT may be the same file)
set -euo pipefail
conf=$1 in=$2 out=$3
setting() { sed -n "s/^$1=//p" "$conf" | head -n 1; }
pfx=$(setting pfx)
pass_file=$(setting pass_file)
timestamp_url=$(setting timestamp_url)

if [ -z "$pfx" ]; then
    [ "$in" -ef "$out" ] || cp "$in" "$out"
    exit 0
fi
args=(sign -pkcs12 "$pfx" -h sha256 -n "Corvel" -in "$in" -out "$out.signing")
if [ -n "$pass_file" ]; then
    args+=(-readpass "$pass_file")
else
    args+=(-pass "")
fi
[ -z "$timestamp_url" ] || args+=(-ts "$timestamp_url")
rm -f "$out.signing"
if ! log=$(osslsigncode "${args[@]}" </dev/null 2>&1); then
    echo "sign: could not sign $in:" >&2
    echo "$log" >&2
    rm -f "$out.signing"
    exit 1
fi
mv "$out.signing" "$out"
name=$(basename "$out")
echo "sign: signed ${name%.tmp}"
