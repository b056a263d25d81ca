#!/bin/bash
# Rewrites an icon with every image PNG-compressed (Windows reads PNG images in icons of every
# size since Vista): the product's seven-size icon goes from about 30 KB to about 8 KB in each
# of the three programs and the starter's package. The pictures themselves are unchanged.
# Usage: compress-icon.sh <icon.ico> <output.ico>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <icon.ico> <output.ico>" >&2; exit 2; }
in=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
icotool -x -o "$work" "$in"
# icotool names each image <name>_<index>_<w>x<h>x<bits>.png; the index keeps the icon's order.
mapfile -t images < <(cd "$work" && ls -1 *.png | sort -t_ -k2,2n)
[ ${#images[@]} -gt 0 ] || { echo "$in: no images in the icon" >&2; exit 1; }
args=()
for image in "${images[@]}"; do args+=(-r "$work/$image"); done
icotool -c -o "$out.tmp" "${args[@]}"
# The same images, in the same order and sizes, or the build stops.
diff <(icotool -l "$in" | sed 's/--palette-size=[0-9]*//') <(icotool -l "$out.tmp" | sed 's/--palette-size=[0-9]*//') >&2 \
    || { echo "$in: the compressed icon does not list the same images" >&2; rm -f "$out.tmp"; exit 1; }
mv "$out.tmp" "$out"
