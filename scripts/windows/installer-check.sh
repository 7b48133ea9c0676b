#!/usr/bin/env bash
# Tries the installer for real under Wine, in a prefix of its own that is removed afterwards: a
# silent install, the program started from its Start-menu entry (it writes its Send-To shortcut),
# closed as a user closes it, a silent uninstall, and then nothing of the program left.
#   bash scripts/windows/installer-check.sh SETUP.exe      (needs an X display in DISPLAY)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
setup="$(realpath "${1:?the installer to try}")"
: "${DISPLAY:?the program needs an X display}"
start=$SECONDS

PQ_WINE_ROOT="$(mktemp -d)"
export PQ_WINE_ROOT
cleanup() {
    WINEPREFIX="$PQ_WINE_ROOT/prefix" wineserver -k >/dev/null 2>&1 || true
    rm -rf "$PQ_WINE_ROOT"
}
trap cleanup EXIT

run() { bash "$here/wine-run.sh" "$@"; }
fail() {
    echo "installer-check: $*" >&2
    exit 1
}
# Waits up to `tenths` tenths of a second for the command to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}
exists() { [ -e "$1" ]; }
gone() { [ ! -e "$1" ]; }
# Is the program running in this prefix? (Other prefixes may run programs of that name.)
running() {
    local pid
    for pid in $(pgrep -f 'Pixelquetscher\.exe' || true); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null |
            grep -qxF "WINEPREFIX=$PQ_WINE_ROOT/prefix" && return 0
    done
    return 1
}
not_running() { ! running; }

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pixelquetscher'
exe='C:\Program Files\Pixelquetscher\Pixelquetscher.exe'
menu_entry='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Pixelquetscher.lnk'

user="$(run cmd /c echo %USERNAME%)"
drive="$PQ_WINE_ROOT/prefix/drive_c"
program="$drive/Program Files/Pixelquetscher"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Pixelquetscher.lnk"
roaming="$drive/users/$user/AppData/Roaming"
sendto="$roaming/Microsoft/Windows/SendTo/Pixelquetscher.lnk"
settings="$roaming/Pixelquetscher/quetscher.set"

# The installer and the uninstaller it writes show the program's icon: they hold its picture.
holds_icon() {
    local picture
    picture=$(od -An -tx1 -v "$here/../../common/icon.png" | tr -d ' \n')
    od -An -tx1 -v "$1" | tr -d ' \n' | grep -q "$picture"
}
holds_icon "$setup" || fail "the installer does not show the program's icon"

run "$setup" /S || fail "the silent install failed"
for f in Pixelquetscher.exe pixelquetscher-batch.exe LIESMICH.txt Deinstallieren.exe \
    licences/pixelquetscher.txt; do
    exists "$program/$f" || fail "not installed: $f"
done
# The guide for users: UTF-8 with its byte order mark, every line ending in CR LF.
[ "$(head -c 3 "$program/LIESMICH.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
    fail "LIESMICH.txt does not start with the UTF-8 byte order mark"
! grep -q -v $'\r$' "$program/LIESMICH.txt" || fail "LIESMICH.txt has a line without CR LF"
holds_icon "$program/Deinstallieren.exe" || fail "the uninstaller does not show the program's icon"
exists "$menu" || fail "no Start-menu entry"
# A shortcut keeps its target's path as plain text in its link information.
grep -a -q -F "$exe" "$menu" || fail "the Start-menu entry does not start $exe"
run reg query "$key" /v DisplayName | grep -q 'Pixelquetscher$' || fail "no uninstall entry"
# One version: the installed program's, the uninstall entry's and the guide's (the build takes it
# from debian/changelog into each).
version="$(run "$program/pixelquetscher-batch.exe" --version | sed -n 1p | tr -d '\r')"
version="${version#pixelquetscher-batch }"
[ -n "$version" ] || fail "the installed batch command names no version"
run reg query "$key" /v DisplayVersion | tr -d '\r' | grep -q " $version\$" ||
    fail "the uninstall entry does not show the version $version"
head -n 1 "$program/LIESMICH.txt" | tr -d '\r' | grep -q "Pixelquetscher $version\$" ||
    fail "LIESMICH.txt does not name the version $version"

# Started as the Start menu starts it; at every start the program writes its Send-To shortcut,
# which names the program's own path.
run start "$menu_entry" || fail "the Start-menu entry does not start"
running || wait_for 100 running || fail "the Start-menu entry started no Pixelquetscher.exe"
wait_for 300 exists "$sendto" || fail "the program started from the Start menu wrote no Send-To shortcut"
grep -a -q -F "$exe" "$sendto" || fail "the Send-To shortcut does not name $exe"
# Closed as a user closes its window: it saves its settings on the way out.
run taskkill /im Pixelquetscher.exe >/dev/null || fail "the program's window is not there to close"
wait_for 200 exists "$settings" || fail "the program saved no settings when closed"
wait_for 100 not_running || fail "the program did not end when its window was closed"

# The uninstaller copies itself away and returns at once: wait for it to finish its work.
run "$program/Deinstallieren.exe" /S || fail "the silent uninstall failed"
wait_for 200 gone "$program" || fail "the program folder is still there"
for left in "$menu" "$sendto" "$roaming/Pixelquetscher"; do
    gone "$left" || fail "left behind: $left"
done
if run reg query "$key" >/dev/null 2>&1; then
    fail "the uninstall entry is still there"
fi
leftovers="$(find "$drive" -iname '*pixelquetscher*')"
[ -z "$leftovers" ] || fail "left behind: $leftovers"

echo "installer-check: install, start from the Start menu, Send To, uninstall: all clean ($((SECONDS - start)) s)" >&2
