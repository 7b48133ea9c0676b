#!/usr/bin/env bash
# Times a batch run in the real window (under Xvfb, "Los geht's" clicked with xdotool, until the
# "Fertig" box shows) against pixelquetscher-batch on the same folder, in alternating rounds, and
# the peak memory of both and of vipsthumbnail on one very large progressive JPEG. Writes its
# table into bench/RESULTS.md under the given label, replacing an older table of that label.
#
#   bash bench/window_vs_batch.sh [-r ROUNDS] [-l LABEL] [-s "1000 3000 10000"] [-n]
#     -r  rounds per folder (default 3; the 10,000 folder gets half of them, rounded up)
#     -l  label of the table in RESULTS.md (default: the current commit)
#     -s  sizes of the folders of small pictures (default "1000 3000 10000")
#     -n  print the table only, do not touch RESULTS.md
#
# Folders: N copies (hard links) of eight 1024 x 768 JPEGs made from the wallpapers; the largest
# JPEG of each wallpaper under /usr/share/wallpapers ("photos"); and one 5640 x 3172 progressive
# JPEG of quality 100 with 4:2:2 chroma, made with cjpeg from a wallpaper ("big").
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=3
label=""
sizes="1000 3000 10000"
write=1
while getopts "r:l:s:n" opt; do
    case "$opt" in
        r) rounds="$OPTARG" ;;
        l) label="$OPTARG" ;;
        s) sizes="$OPTARG" ;;
        n) write=0 ;;
        *) sed -n '2,14p' "$0"; exit 2 ;;
    esac
done
[ -n "$label" ] || label="$(git -C "$here" log -1 --format='%h %s' | cut -c1-60)"
wallpapers=/usr/share/wallpapers

need=()
command -v xdotool >/dev/null || need+=(xdotool)
command -v Xvfb >/dev/null || need+=(xvfb)
command -v vipsthumbnail >/dev/null || need+=(libvips-tools)
command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
[ -x /usr/bin/time ] || need+=(time)
[ -d "$wallpapers" ] || need+=(plasma-workspace-wallpapers)
if [ ${#need[@]} -gt 0 ]; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

build="$here/build-release"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target pixelquetscher pixelquetscher-batch >/dev/null

work="$(mktemp -d /var/tmp/pq-window-bench.XXXXXX)"
# Copies, so that a rebuild while the benchmark runs does not change what is measured.
mkdir -p "$work/bin"
cp "$build/app/pixelquetscher" "$build/cli/pixelquetscher-batch" "$work/bin/"
app="$work/bin/pixelquetscher"
batch="$work/bin/pixelquetscher-batch"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# ---- the folders
mkdir -p "$work/src"
i=0
for f in Volna/contents/images/5120x2880.jpg Flow/contents/images/5120x2880.jpg \
         Shell/contents/images/5120x2880.jpg Honeywave/contents/images/5120x2880.jpg \
         SafeLanding/contents/images/5120x2880.jpg Kite/contents/images/3200x2000.jpg \
         Opal/contents/images/3200x2000.jpg Path/contents/images/2560x1600.jpg; do
    src="$wallpapers/$f"
    [ -f "$src" ] || src="$(find "$wallpapers" -name '*.jpg' | sed -n "$((i + 1))p")"
    vipsthumbnail "$src" -s '1024x768!' -o "$work/src/v$i.jpg[Q=85]" 2>/dev/null
    i=$((i + 1))
done
for n in $sizes; do
    d="$work/small-$n"; mkdir -p "$d"
    for ((k = 0; k < n; k++)); do ln "$work/src/v$((k % 8)).jpg" "$(printf '%s/bild%05d.jpg' "$d" "$k")"; done
done
mkdir -p "$work/photos"
for d in "$wallpapers"/*/; do
    f=$(find "$d" -type f -name '*.jpg' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
    [ -n "$f" ] && cp "$f" "$work/photos/$(basename "$d").jpg"
done
photos=$(ls "$work/photos" | wc -l)
mkdir -p "$work/big"
vips resize "$wallpapers/SafeLanding/contents/images/5120x2880.jpg" "$work/big.ppm" 1.1016 --vscale 1.1014
cjpeg -quality 100 -sample 2x1 -progressive -outfile "$work/big/gross.jpg" "$work/big.ppm"
rm -f "$work/big.ppm"
big_info="$(vipsheader "$work/big/gross.jpg" | awk '{print $2}'), $(($(stat -c %s "$work/big/gross.jpg") / 1000000)) MB"

# ---- the display: the window's own private settings and file-manager folders
mkdir -p "$work/home" "$work/cwd"
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
tick=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hwm_kib() { awk '/^VmHWM/{print $2}' "/proc/$1/status"; }
now() { date +%s.%N; }

# window_run NAME FOLDER: appends "NAME window wall cpu peak_kib idle_cpu_percent start_kib"
window_run() {
    local name="$1" folder="$2"
    rm -rf "$folder/verkleinert"
    (cd "$work/cwd" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_DATA_HOME="$work/home/.local/share" QT_QPA_PLATFORM=xcb \
        exec "$app" "$folder/" >/dev/null 2>&1) &
    app_pid=$!
    local wid=""
    for _ in $(seq 300); do
        wid=$(xdotool search --onlyvisible --name 'Pixelquetscher' 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || { echo "window did not open" >&2; return 1; }
    sleep 2  # let the folder tree settle
    # Idle: the window with nothing to do, over 5 seconds.
    local c0 c1 t0 t1 start_kib
    c0=$(cpu_ticks "$app_pid"); t0=$(now); sleep 5; c1=$(cpu_ticks "$app_pid"); t1=$(now)
    local idle
    idle=$(echo "scale=2; 100 * ($c1 - $c0) / $tick / ($t1 - $t0)" | bc)
    start_kib=$(hwm_kib "$app_pid")
    # The start button lies at 220,420 (90 x 30) in the client area; without a window manager
    # the client area is the window.
    c0=$(cpu_ticks "$app_pid"); t0=$(now)
    xdotool mousemove --window "$wid" 265 435 click 1
    local box=""
    while [ -z "$box" ]; do
        sleep 0.05
        box=$(xdotool search --onlyvisible --name '^Fertig$' 2>/dev/null | head -1 || true)
        kill -0 "$app_pid" 2>/dev/null || { echo "window ended early" >&2; return 1; }
    done
    t1=$(now); c1=$(cpu_ticks "$app_pid")
    local peak; peak=$(hwm_kib "$app_pid")
    if [ -n "${PQ_BENCH_SHOT:-}" ] && command -v import >/dev/null; then
        import -window root "$PQ_BENCH_SHOT-$name.png" 2>/dev/null || true
    fi
    local copies; copies=$(ls "$folder/verkleinert" | wc -l)
    kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
    echo "$name window $(echo "$t1 - $t0" | bc) $(echo "scale=2; ($c1 - $c0) / $tick" | bc) $peak $idle $start_kib $copies" >> "$work/times"
}

# batch_run NAME FOLDER
batch_run() {
    local name="$1" folder="$2"
    rm -rf "$folder/verkleinert"
    /usr/bin/time -f "%e %U %S %M" -o "$work/t" "$batch" "$folder" >/dev/null 2>&1 || { echo "batch failed" >&2; return 1; }
    read -r wall user sys rss < "$work/t"
    local copies; copies=$(ls "$folder/verkleinert" | wc -l)
    echo "$name batch $wall $(echo "$user + $sys" | bc) $rss - - $copies" >> "$work/times"
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
: > "$work/times"
: > "$work/load"
sample_load() { while sleep 10; do cut -d' ' -f1 /proc/loadavg >> "$work/load"; done; }
sample_load &
sampler=$!
sets=("photos:$work/photos")
for n in $sizes; do sets+=("$n:$work/small-$n"); done
sets+=("big:$work/big")
for entry in "${sets[@]}"; do
    name="${entry%%:*}"; folder="${entry#*:}"
    r_here=$rounds
    [ "$name" = 10000 ] && r_here=$(((rounds + 1) / 2))
    for ((r = 1; r <= r_here; r++)); do
        if ((r % 2)); then window_run "$name" "$folder"; batch_run "$name" "$folder"
        else batch_run "$name" "$folder"; window_run "$name" "$folder"; fi
    done
    rm -rf "$folder/verkleinert"
done
/usr/bin/time -f "%M" -o "$work/t" vipsthumbnail -s 640x480 -o "$work/big-vips.jpg[Q=80]" "$work/big/gross.jpg" 2>/dev/null
echo "big vips - - $(cat "$work/t") - - 1" >> "$work/times"
kill "$sampler" 2>/dev/null || true
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

table="$(python3 - "$work/times" "$work/load" "$label" "$load_before" "$load_after" "$photos" "$big_info" <<'PY'
import sys, collections, statistics
times, loads, label, before, after, photos, big = sys.argv[1:8]
rows = collections.defaultdict(list)
for line in open(times):
    name, tool, wall, cpu, rss, idle, start, copies = line.split()
    rows[(name, tool)].append((wall, cpu, rss, idle, start, copies))
samples = [float(x) for x in open(loads).read().split()]
def med(vals):
    return statistics.median(vals)
out = []
out.append(f"### Window against batch command: {label}\n")
load = f"{min(samples):.1f} to {max(samples):.1f}" if samples else "n/a"
out.append(f"Load average (1 min): {before} before, {after} after; sampled every 10 s during the "
           f"run: {load}. Median of the rounds (wall and CPU each), peak = highest of the rounds.\n")
out.append("| folder | pictures | rounds | window wall s | window CPU s | batch wall s | batch CPU s "
           "| wall ratio | window ms/picture | window peak MiB | batch peak MiB |")
out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
names = []
for name, _ in rows:
    if name not in names and name != "":
        names.append(name)
per_picture = {}
for name in names:
    w = rows.get((name, "window"), [])
    b = rows.get((name, "batch"), [])
    if not w or not b:
        continue
    count = int(w[0][5])
    ww = med([float(x[0]) for x in w]); wc = med([float(x[1]) for x in w])
    bw = med([float(x[0]) for x in b]); bc = med([float(x[1]) for x in b])
    wp = max(int(x[2]) for x in w) / 1024; bp = max(int(x[2]) for x in b) / 1024
    per_picture[name] = 1000 * ww / max(count, 1)
    title = {"photos": "wallpaper photos", "big": f"one big JPEG ({big})"}.get(name, "1024 x 768 JPEGs")
    out.append(f"| {title} | {count} | {len(w)} | {ww:.2f} | {wc:.2f} | {bw:.2f} | {bc:.2f} | "
               f"{ww / bw:.2f} | {per_picture[name]:.2f} | {wp:.0f} | {bp:.0f} |")
out.append("")
small = [n for n in names if n.isdigit()]
if len(small) >= 2:
    lo, hi = small[0], small[-1]
    out.append(f"Time per picture in the window, {hi} against {lo} pictures: "
               f"{per_picture[hi] / per_picture[lo]:.2f} x.\n")
idle = [float(x[3]) for k, v in rows.items() if k[1] == "window" for x in v]
start = [int(x[4]) for k, v in rows.items() if k[1] == "window" for x in v]
if idle:
    out.append(f"Idle CPU of the window before each click (5 s each): median {med(idle):.1f} %, "
               f"highest {max(idle):.1f} % of one core. Peak memory of the window before the "
               f"click: {med(start) / 1024:.0f} MiB.\n")
if ("big", "vips") in rows:
    v = int(rows[("big", "vips")][0][2])
    b = max(int(x[2]) for x in rows.get(("big", "batch"), [("0",) * 6]))
    out.append(f"Big JPEG, peak memory: pixelquetscher-batch {b / 1024:.0f} MiB, vipsthumbnail "
               f"-s 640x480 {v / 1024:.0f} MiB, ratio {b / v:.2f}.\n")
print("\n".join(out))
PY
)"
echo "$table"
if [ "$write" = 1 ]; then
    python3 - "$here/bench/RESULTS.md" "$label" "$table" <<'PY'
import sys, re
path, label, table = sys.argv[1:4]
text = open(path).read()
begin, end = f"<!-- window-bench {label} -->", f"<!-- /window-bench {label} -->"
block = f"{begin}\n{table}\n{end}"
if begin in text and end in text:
    text = text[:text.index(begin)] + block + text[text.index(end) + len(end):]
else:
    text = text.rstrip("\n") + "\n\n" + block + "\n"
open(path, "w").write(text)
PY
fi
