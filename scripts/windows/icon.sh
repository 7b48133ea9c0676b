#!/usr/bin/env bash
# Writes an icon file (.ico) of one image to standard output: the given 32 x 32 PNG picture as it
# is, since Windows and NSIS read PNG icon images.
#   bash scripts/windows/icon.sh common/icon.png >program.ico
set -euo pipefail
png="${1:?the PNG picture}"
size=$(stat -c %s "$png")
# A number as four bytes, the lowest first.
le32() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))\\$(printf %03o $(($1 >> 16 & 255)))\\$(printf %03o $(($1 >> 24 & 255)))"; }
# The icon directory: reserved, type 1 (icon), one image.
printf '\000\000\001\000\001\000'
# Its one entry: 32 x 32, no palette, reserved, one plane, 32 bits, the image's size and where it
# starts (after the 6 + 16 bytes of directory).
printf '\040\040\000\000\001\000\040\000'
le32 "$size"
le32 22
cat "$png"
