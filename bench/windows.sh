#!/usr/bin/env bash
# Times the Windows batch command under Wine against the Linux one on the same pictures: 21 JPEGs
# and 21 PNGs of Debian's plasma wallpapers (the largest file of each wallpaper, then the second
# largest of the first ones until there are 21), each set to exactly 800 x 600 as compare.sh does.
# Rounds alternate Linux and Windows; Wine's server is kept running for the whole bench, so no run
# pays for starting it. Prints per set the median wall and CPU time (user + system of the
# program's process) of each build and their ratios, and what Wine itself costs: the CPU time of
# its server during the Windows runs (not in the program's figure) and the start of a program
# that does nothing but print its version.
#
#   bash bench/windows.sh [ROUNDS [LINUX_PROGRAM WINDOWS_PROGRAM]]
# (default 7 rounds of this tree's programs, built here in release mode with the libraries of
# scripts/windows/libraries.sh; two programs given, e.g. an older build's, are timed instead)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-7}"
linux="${2:-}"
windows="${3:-}"
wallpapers=/usr/share/wallpapers

need=()
[ -x /usr/bin/time ] || need+=(time)
[ -d "$wallpapers" ] || need+=(plasma-workspace-wallpapers)
if [ ${#need[@]} -gt 0 ]; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

if [ -z "$windows" ]; then
    # Both programs in release mode, the Windows one as scripts/windows/build.sh configures it.
    cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DPQ_BUILD_TESTS=OFF >/dev/null
    cmake --build "$here/build-release" -j 2 --target pixelquetscher-batch >/dev/null
    prefix="$(bash "$here/scripts/windows/libraries.sh" | tail -n 1)"
    cmake -S "$here" -B "$here/build-win64" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/scripts/windows/toolchain-win64.cmake" \
        -DPQ_WIN64_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$here/build-win64" -j 2 --target pixelquetscher-batch >/dev/null
    linux="$here/build-release/cli/pixelquetscher-batch"
    windows="$here/build-win64/cli/pixelquetscher-batch.exe"
fi

work="$(mktemp -d)"
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

for ext in jpg png; do
    mkdir -p "$work/$ext"
    python3 - "$wallpapers" "$ext" "$work/$ext" <<'PY'
import glob, os, shutil, sys
root, ext, dest = sys.argv[1:]
per = {}
for d in sorted(os.listdir(root)):
    files = sorted(glob.glob(f"{root}/{d}/**/*.{ext}", recursive=True),
                   key=lambda f: (-os.path.getsize(f), f))
    if files:
        per[d] = files
chosen = [(d, fs[0]) for d, fs in per.items()]
chosen += [(d, fs[1]) for d, fs in per.items() if len(fs) > 1][:max(0, 21 - len(chosen))]
for d, f in chosen[:21]:
    shutil.copy(f, f"{dest}/{d}-{os.path.basename(f)}")
PY
done

# Wine in a prefix of its own, its server started here in the foreground of a background job, so
# its CPU time can be read and it ends with the bench.
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
wineboot -i >/dev/null 2>&1 || true
wineserver -w
wineserver -f -p >/dev/null 2>&1 &
server=$!
wine cmd.exe /c exit >/dev/null 2>&1 || true

server_ticks() {
    awk '{print $14 + $15}' "/proc/$server/stat"
}

# measure NAME CMD... : appends "NAME wall cpu server_cpu" to $work/times
measure() {
    local name="$1" before after
    shift
    before=$(server_ticks)
    /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >/dev/null 2>&1 || { echo "$name failed" >&2; return 1; }
    after=$(server_ticks)
    read -r wall user sys <"$work/t"
    echo "$name $wall $(echo "$user + $sys" | bc) $(echo "($after - $before) / $(getconf CLK_TCK)" | bc -l)" \
        >>"$work/times"
}

args=(--preset 800x600 --no-orientation --quality 8 --prefix "" --target bench-out)
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $(wine --version)"
echo "Sets: $(ls "$work/jpg" | wc -l) JPEGs ($(du -sh "$work/jpg" | cut -f1)), $(ls "$work/png" | wc -l) PNGs ($(du -sh "$work/png" | cut -f1))"
echo "Load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/times"
for ((r = 1; r <= rounds; r++)); do
    for ext in jpg png; do
        rm -rf "$work/$ext/bench-out"
        measure "linux-$ext" "$linux" "${args[@]}" "$work/$ext"
        rm -rf "$work/$ext/bench-out"
        measure "windows-$ext" wine "$windows" "${args[@]}" "Z:${work//\//\\}\\$ext"
    done
    measure linux-start "$linux" --version
    measure windows-start wine "$windows" --version
done
echo "Load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

python3 - "$work/times" "$rounds" <<'PY'
import collections, statistics, sys
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    name, wall, cpu, server = line.split()
    times[name].append((float(wall), float(cpu), float(server)))
def med(name, i):
    return statistics.median(t[i] for t in times[name])
print(f"Medians of {sys.argv[2]} alternating rounds.\n")
print("| set | Linux wall s | Linux CPU s | Windows wall s | Windows CPU s | wineserver CPU s "
      "| wall Windows/Linux | CPU Windows/Linux | goal wall / CPU | met |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---|---|")
for ext, title in (("jpg", "21 JPEGs"), ("png", "21 PNGs")):
    lw, lc = med(f"linux-{ext}", 0), med(f"linux-{ext}", 1)
    ww, wc, ws = med(f"windows-{ext}", 0), med(f"windows-{ext}", 1), med(f"windows-{ext}", 2)
    met = ww / lw <= 1.25 and wc / lc <= 1.10
    print(f"| {title} | {lw:.2f} | {lc:.2f} | {ww:.2f} | {wc:.2f} | {ws:.2f} | {ww / lw:.2f} "
          f"| {wc / lc:.2f} | 1.25 / 1.10 | {'yes' if met else 'no'} |")
lw, lc = med("linux-start", 0), med("linux-start", 1)
ww, wc, ws = med("windows-start", 0), med("windows-start", 1), med("windows-start", 2)
print(f"| `--version` alone (Wine's start and end) | {lw:.2f} | {lc:.2f} | {ww:.2f} | {wc:.2f} "
      f"| {ws:.2f} | | | | |")
print()
for name in sorted(times):
    print(name, " ".join(f"{w:.2f}/{c:.2f}" for w, c, _ in times[name]))
PY
