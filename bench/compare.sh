#!/usr/bin/env bash
# Times our batch command against vipsthumbnail, ImageMagick's mogrify and GraphicsMagick's
# gm mogrify on a folder of real photographs (Debian's plasma wallpapers): every JPEG to exactly
# 800 x 600 at quality 80, then every PNG. Prints wall time, CPU time and peak memory per tool,
# our ratio to each, the peak memory on the largest JPEG, and the smooth-mode quality check.
#
# Then the formats read but not written: HEIC, AVIF, WebP and TIFF pictures made from the
# wallpapers with vips, each format alone and all in one folder, against vipsthumbnail.
#
#   bash bench/compare.sh [ROUNDS] [formats]   (default 3 rounds; the best round of each tool
#                                               counts; "formats" runs only the second part)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-3}"
only="${2:-}"
wallpapers=/usr/share/wallpapers

need=()
command -v vipsthumbnail >/dev/null || need+=(libvips-tools)
command -v mogrify >/dev/null || need+=(imagemagick)
command -v gm >/dev/null || need+=(graphicsmagick)
[ -x /usr/bin/time ] || need+=(time)
[ -d "$wallpapers" ] || need+=(plasma-workspace-wallpapers)
if [ ${#need[@]} -gt 0 ]; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DPQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$here/build-release" -j 2 --target pixelquetscher-batch quality_check >/dev/null
ours="$here/build-release/cli/pixelquetscher-batch"
check="$here/build-release/bench/quality_check"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# measure NAME CMD... : appends "NAME wall cpu maxrss_kib" to $work/times
measure() {
    local name="$1"; shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/t" "$@" >/dev/null 2>&1 || { echo "$name failed" >&2; return 1; }
    read -r wall user sys rss < "$work/t"
    echo "$name $wall $(echo "$user + $sys" | bc) $rss" >> "$work/times"
}

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $(free -g | awk '/^Mem:/{print $2}') GiB"
echo "Load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

formats_part() {
    # The largest JPEG of the first eight wallpapers (by name), as phone and camera formats at
    # their full size: HEIC (x265) and AVIF (aom) at quality 80 through libheif, lossy WebP at
    # 80, TIFF with LZW in strips of 16 rows, as cameras and scanners write it.
    local src="$work/fmt-src" all="$work/fmt-all"
    mkdir -p "$src" "$all"
    local n=0
    for d in "$wallpapers"/*/; do
        f=$(find "$d" -type f -name "*.jpg" -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
        [ -n "$f" ] || continue
        n=$((n + 1)); [ "$n" -le 8 ] || break
        cp "$f" "$src/$(basename "$d").jpg"
    done
    local kinds=(heic avif webp tif)
    for k in "${kinds[@]}"; do mkdir -p "$work/fmt-$k"; done
    for f in "$src"/*.jpg; do
        b=$(basename "$f" .jpg)
        vips copy "$f" "$work/fmt-heic/$b.heic[Q=80,compression=hevc]"
        vips copy "$f" "$work/fmt-avif/$b.avif[Q=80,compression=av1]"
        vips copy "$f" "$work/fmt-webp/$b.webp[Q=80]"
        vips copy "$f" "$work/fmt-tif/$b.tif[compression=lzw,predictor=none]"
    done
    for k in "${kinds[@]}"; do cp "$work/fmt-$k"/* "$all/"; done
    echo "Formats set: $(ls "$src" | wc -l) wallpapers, $(ls "$all" | wc -l) files, $(du -sh "$all" | cut -f1)"
    : > "$work/times"
    for ((r = 1; r <= rounds; r++)); do
        for k in "${kinds[@]}" all; do
            local set="$work/fmt-$k" out="$work/fmt-out-vips-$k"
            rm -rf "$set/bench-out" "$out"; mkdir -p "$out"
            measure "ours-$k" "$ours" --preset 800x600 --no-orientation --quality 8 \
                --prefix "" --target bench-out "$set"
            # The same files in the same order, whatever the shell's sorting.
            mapfile -t files < <(find "$set" -maxdepth 1 -type f | sort)
            measure "vips-$k" vipsthumbnail -s '800x600!' -o "$out/%s.jpg[Q=80]" "${files[@]}"
        done
    done
    echo "Load average after the timed rounds: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo
    python3 - "$work/times" "$rounds" <<'PY'
import sys, collections
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    name, wall, cpu, rss = line.split()
    times[name].append((float(wall), float(cpu), int(rss)))
best = {k: min(v) for k, v in times.items()}
print(f"Best of {sys.argv[2]} alternating rounds per tool.\n")
print("| set | ours wall s | ours CPU s | ours peak MiB | vips wall s | vips CPU s | vips peak MiB | wall ratio | goal | met |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
for k, title, goal in (("heic", "HEIC", 1.0), ("avif", "AVIF", 1.0), ("webp", "WebP", 1.0),
                       ("tif", "TIFF", 1.0), ("all", "all four together", 0.6)):
    o, v = best[f"ours-{k}"], best[f"vips-{k}"]
    ratio = o[0] / v[0]
    print(f"| {title} | {o[0]:.2f} | {o[1]:.2f} | {o[2] / 1024:.0f} | {v[0]:.2f} | {v[1]:.2f} | "
          f"{v[2] / 1024:.0f} | {ratio:.2f} | {goal} | {'yes' if ratio <= goal else 'no'} |")
print()
PY
}

if [ "$only" = formats ]; then
    formats_part
    exit 0
fi
# The largest file of each wallpaper, per format, copied so every tool reads the same bytes.
for ext in jpg png; do
    mkdir -p "$work/set-$ext"
    for d in "$wallpapers"/*/; do
        f=$(find "$d" -type f -name "*.$ext" -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
        [ -n "$f" ] && cp "$f" "$work/set-$ext/$(basename "$d").$ext"
    done
done

run_tool() {  # run_tool TOOL EXT
    local tool="$1" ext="$2" out="$work/out-$1-$2"
    rm -rf "$out" "$work/set-$ext/bench-out"; mkdir -p "$out"
    case "$tool" in
        ours) measure "ours-$ext" "$ours" --preset 800x600 --no-orientation --quality 8 \
                  --prefix "" --target bench-out "$work/set-$ext" ;;
        vips) if [ "$ext" = jpg ]; then o="$out/%s.jpg[Q=80]"; else o="$out/%s.png"; fi
              measure "vips-$ext" vipsthumbnail -s '800x600!' -o "$o" "$work/set-$ext"/*."$ext" ;;
        im)   measure "im-$ext" mogrify -path "$out" -resize '800x600!' -quality 80 "$work/set-$ext"/*."$ext" ;;
        # gm keeps the path it was given below the output folder, so it gets bare names.
        gm)   (cd "$work/set-$ext" && measure "gm-$ext" gm mogrify -output-directory "$out" -resize '800x600!' -quality 80 ./*."$ext") ;;
    esac
}

: > "$work/times"
for ext in jpg png; do
    for ((r = 1; r <= rounds; r++)); do
        for tool in ours vips im gm; do run_tool "$tool" "$ext"; done
    done
done

# Peak memory on the single largest JPEG (by file size).
largest=$(ls -S "$work/set-jpg"/*.jpg | head -1)
mkdir -p "$work/one" && cp "$largest" "$work/one/"
: > "$work/peak"
/usr/bin/time -f "%M" -o "$work/t" "$ours" --preset 800x600 --no-orientation --quality 8 --target o "$work/one" >/dev/null 2>&1
echo "ours $(cat "$work/t")" >> "$work/peak"
/usr/bin/time -f "%M" -o "$work/t" vipsthumbnail -s '800x600!' -o "$work/one-vips.jpg[Q=80]" "$largest" >/dev/null 2>&1
echo "vips $(cat "$work/t")" >> "$work/peak"
/usr/bin/time -f "%M" -o "$work/t" convert "$largest" -resize '800x600!' -quality 80 "$work/one-im.jpg" >/dev/null 2>&1
echo "im $(cat "$work/t")" >> "$work/peak"
/usr/bin/time -f "%M" -o "$work/t" gm convert "$largest" -resize '800x600!' -quality 80 "$work/one-gm.jpg" >/dev/null 2>&1
echo "gm $(cat "$work/t")" >> "$work/peak"

echo "Load average after the timed rounds: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
python3 - "$work/times" "$work/peak" "$largest" "$rounds" <<'PY'
import sys, collections
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    name, wall, cpu, rss = line.split()
    times[name].append((float(wall), float(cpu), int(rss)))
best = {k: min(v) for k, v in times.items()}  # the round with the shortest wall time
print(f"Best of {sys.argv[4]} alternating rounds per tool.\n")
for ext, label in (("jpg", "JPEG set"), ("png", "PNG set")):
    print(f"### {label}\n")
    print("| tool | wall s | CPU s | peak MiB | our wall ratio |")
    print("|---|---:|---:|---:|---:|")
    ours = best[f"ours-{ext}"][0]
    for tool, title in (("ours", "pixelquetscher-batch"), ("vips", "vipsthumbnail"),
                        ("im", "ImageMagick mogrify"), ("gm", "GraphicsMagick gm mogrify")):
        w, c, r = best[f"{tool}-{ext}"]
        ratio = "" if tool == "ours" else f"{ours / w:.2f}"
        print(f"| {title} | {w:.2f} | {c:.2f} | {r / 1024:.0f} | {ratio} |")
    print()
peak = dict(line.split() for line in open(sys.argv[2]))
print(f"### Peak memory on the largest JPEG ({sys.argv[3].rsplit('/', 1)[1]})\n")
print("| tool | peak MiB | ours / tool |")
print("|---|---:|---:|")
for tool in ("ours", "vips", "im", "gm"):
    r = int(peak[tool])
    ratio = "" if tool == "ours" else f"{int(peak['ours']) / r:.2f}"
    print(f"| {tool} | {r / 1024:.0f} | {ratio} |")
print()
wall = {k: v[0] for k, v in best.items()}
checks = [
    ("JPEG set: ours / vipsthumbnail wall", wall["ours-jpg"] / wall["vips-jpg"], 0.5),
    ("JPEG set: ours / ImageMagick wall", wall["ours-jpg"] / wall["im-jpg"], 0.25),
    ("PNG set: ours / fastest other wall",
     wall["ours-png"] / min(wall["vips-png"], wall["im-png"], wall["gm-png"]), 0.5),
    ("largest JPEG: ours / vipsthumbnail peak memory", int(peak["ours"]) / int(peak["vips"]), 0.5),
]
print("### Targets\n")
print("| target | ratio | at most | met |")
print("|---|---:|---:|---|")
for what, ratio, limit in checks:
    print(f"| {what} | {ratio:.2f} | {limit} | {'yes' if ratio <= limit else 'no'} |")
print()
PY

echo "### Smooth-mode quality (PSNR of the fast path against the exact area average)"
echo
"$check" 800 600 "$work/set-jpg"/*.jpg "$work/set-png"/*.png

echo
echo "### Formats read but not written (HEIC, AVIF, WebP, TIFF)"
echo
formats_part
