#!/usr/bin/env bash
# The memory budget, measured with pixelquetscher-batch in release mode (/usr/bin/time: wall
# seconds and the process's peak memory):
#  1. each file of at most a kilobyte that declares a huge picture, alone in a folder, with
#     --jobs 1 and --jobs 4 (target: under 0.5 s and 100 MB each);
#  2. eight 24-megapixel HEIC photos (a whole decode each) with --jobs 8 --memory 256: the peak
#     against 256 MB plus the program's fixed overhead, measured on one small picture; every copy
#     written;
#  3. the same folder with two small JPEGs beside it and --memory 64: what cannot fit is refused
#     ("zu groß"), the JPEGs are written.
#
#   bash bench/budget.sh [OTHER_BATCH_BINARY]   (a second binary, e.g. main's, is measured beside)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
other="${1:-}"
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

cmake -S "$here" -B "$here/build-rel" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build-rel" -j 2 --target pixelquetscher-batch fault_hostile_writer >/dev/null
ours="$here/build-rel/cli/pixelquetscher-batch"
writer="$here/build-rel/tests/fault/fault_hostile_writer"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run BINARY ARGS... : prints "wall_s peak_MB exit" of one run, its output kept in $work/out
run() {
    local rc=0
    /usr/bin/time -f "%e %M" -o "$work/t" "$@" >"$work/out" 2>&1 || rc=$?
    read -r wall kib < <(tail -1 "$work/t")  # after "Command exited with ..." when not 0
    printf '%s %.1f %s\n' "$wall" "$(echo "$kib / 1024" | bc -l)" "$rc"
}

echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/{print $2}') GiB; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo

echo "## 1. Hostile files (wall s / peak MB; copied or refused)"
"$writer" hostile "$work/hostile" > "$work/list"
printf '| file | bytes | jobs 1 | jobs 4 | outcome |%s\n' "${other:+ before, jobs 1 |}"
printf '|---|---:|---:|---:|---|%s\n' "${other:+---:|}"
while IFS=$'\t' read -r name bytes what; do
    dir="$work/one"; rm -rf "$dir"; mkdir -p "$dir"; cp "$work/hostile/$name" "$dir/"
    read -r w1 m1 rc1 < <(run "$ours" --jobs 1 --json "$dir")
    outcome=$(grep -o '"written":[a-z]*\|"text":"[^"]*"' "$work/out" | tail -1)
    rm -rf "$dir/verkleinert"
    read -r w4 m4 rc4 < <(run "$ours" --jobs 4 --json "$dir")
    before=""
    if [ -n "$other" ]; then
        rm -rf "$dir/verkleinert"
        read -r wb mb rcb < <(run timeout 60 "$other" --jobs 1 --json "$dir")
        before=" $wb s / $mb MB |"
    fi
    printf '| %s | %s | %s s / %s MB | %s s / %s MB | %s |%s\n' "$name" "$bytes" "$w1" "$m1" "$w4" "$m4" "$outcome" "$before"
done < "$work/list"
for jobs in 1 4; do
    rm -rf "$work/hostile/verkleinert"
    read -r wa ma rca < <(run "$ours" --jobs "$jobs" "$work/hostile")
    echo "all of them in one folder, --jobs $jobs: $wa s, peak $ma MB"
done
if [ -n "$other" ]; then
    rm -rf "$work/hostile/verkleinert"
    read -r wa ma rca < <(run timeout 120 "$other" --jobs 4 "$work/hostile")
    echo "before, all of them in one folder, --jobs 4: $wa s, peak $ma MB"
fi
echo

echo "## 2. Eight 24-megapixel HEIC photos, --jobs 8 --memory 256"
# Encoding the photo takes minutes on a busy machine: it is kept beside the build for next time.
cache="$here/build-rel/bench-budget-large"
[ -f "$cache/foto-8.heic" ] || "$writer" large "$cache" 8 6000 4000
mkdir -p "$work/large"
cp "$cache"/foto-*.heic "$work/large/"
mkdir -p "$work/tiny"
"$writer" jpeg "$work/tiny/klein.jpg" 64 48
read -r wt mt rct < <(run "$ours" --jobs 8 --memory 256 "$work/tiny")
echo "fixed overhead (one 64 x 48 JPEG, --jobs 8): $wt s, $mt MB"
read -r wl ml rcl < <(run "$ours" --jobs 8 --memory 256 "$work/large")
written=$(find "$work/large/verkleinert" -name '*.jpg' | wc -l)
echo "eight photos: $wl s, peak $ml MB, exit $rcl, copies written: $written of 8"
if [ -n "$other" ]; then
    rm -rf "$work/large/verkleinert"
    read -r wo mo rco < <(run "$other" --jobs 8 "$work/large")
    echo "before (no budget), --jobs 8: $wo s, peak $mo MB, exit $rco"
fi
echo

echo "## 3. The same folder with two small JPEGs, --jobs 8 --memory 64"
rm -rf "$work/large/verkleinert"
"$writer" jpeg "$work/large/klein-1.jpg" 640 480
"$writer" jpeg "$work/large/klein-2.jpg" 800 600
read -r ws ms rcs < <(run "$ours" --jobs 8 --memory 64 "$work/large")
echo "$ws s, peak $ms MB, exit $rcs; copies: $(ls "$work/large/verkleinert" | tr '\n' ' ')"
grep -c "zu groß" "$work/out" | sed 's/^/lines saying "zu groß": /'
tail -1 "$work/out"
