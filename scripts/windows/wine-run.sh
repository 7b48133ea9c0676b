#!/usr/bin/env bash
# Runs one Windows program under Wine in a prefix and home of its own (PQ_WINE_ROOT, made on first
# use), so that nothing lands in the real home and runs do not depend on the user's Wine set-up.
# Standard output comes with LF line ends.
#   PQ_WINE_ROOT=DIR scripts/windows/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
root="${PQ_WINE_ROOT:?PQ_WINE_ROOT names the folder for the Wine prefix}"
mkdir -p "$root"
root="$(cd "$root" && pwd)"

export WINEPREFIX="$root/prefix"
export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
# No Mono or Gecko installer dialogs, no menu entries or file associations in the real desktop.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine maps Unix names through the locale: non-ASCII names need a UTF-8 one.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$HOME"

# Tests run in parallel: the first one makes the prefix while the others wait.
exec 9>"$root/.lock"
flock 9
if [ ! -f "$WINEPREFIX/.ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || wine wineboot -i >/dev/null 2>&1
    wineserver -w
    # Wine has no Arial, the windows' one typeface: its metric twin from fontconfig stands in under
    # that name, as Arial itself does on Windows.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ \
        /d 'Liberation Sans' /f >/dev/null 2>&1 || true
    # Wine has no font fallback of its own for scripts its faces lack: Chinese and Japanese names
    # would show as boxes. Debian's Droid Sans Fallback (fonts-droid-fallback), when installed, is
    # linked behind the windows' typeface as Windows links its own CJK fonts.
    if fc-list 2>/dev/null | grep -q DroidSansFallbackFull.ttf; then
        for face in Arial 'Liberation Sans'; do
            wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
                /v "$face" /t REG_MULTI_SZ /d 'DroidSansFallbackFull.ttf,Droid Sans Fallback' /f \
                >/dev/null 2>&1 || true
        done
    fi
    wineserver -w
    touch "$WINEPREFIX/.ready"
fi
# Wine's own fonts (Debian's fonts-wine): Marlett draws the title bars' buttons, Tahoma is the
# dialogs' face. Copied on every start, so a prefix made before they were installed gets them too.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp -u /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
# A server that outlives each program for a minute: a test start then takes a fraction of a second.
# It and Wine's background services are started here with no output of theirs, as they would
# otherwise hold the program's output pipe open until they end.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
flock -u 9
exec 9>&-

# The program writes into files, not into the caller's pipes: services the program wakes (COM's
# rpcss among them) inherit its handles and live as long as the server, and a pipe held by them
# would keep the caller (CTest) waiting after the program has ended.
# A Windows program's text output ends its lines with CR LF; the Linux tools that read it (CTest's
# test discovery among them) want LF. The exit code is the program's.
out=$(mktemp "$root/out.XXXXXX")
err=$(mktemp "$root/err.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
rc=0
wine "$@" >"$out" 2>"$err" || rc=$?
tr -d '\r' <"$out"
tr -d '\r' <"$err" >&2
exit "$rc"
