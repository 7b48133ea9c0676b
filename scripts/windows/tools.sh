#!/usr/bin/env bash
# Installs what the Windows cross-build, its tests under Wine and its packages need on the build
# machine, from Debian's packages; does nothing when all of it is there.
#   bash scripts/windows/tools.sh
# Kept apart from libraries.sh, whose text keys the library cache: a tool added here does not
# rebuild the libraries.
set -euo pipefail

# fonts-wine: Wine's own fonts (Marlett draws the title bars' buttons, Tahoma is the dialogs'
# face); wine-run.sh copies them into each prefix.
tools=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
       mingw-w64-tools nasm meson ninja-build cmake pkg-config dpkg-dev make wine wine64 fonts-wine
       xvfb nsis zip)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "tools: installing ${missing[*]}" >&2
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
