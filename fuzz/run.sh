#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a time budget, seeded from the shared
# test pictures (read where they lie, never copied). New inputs collect in fuzz/corpus-work/,
# crashes, hangs and leaks in build-fuzz/fuzz-artifacts/<target>/, logs in build-fuzz/fuzz-logs/.
#
#   fuzz/run.sh [-t SECONDS] [-p PARALLEL] [TARGET...]
#                     targets: bmp jpeg png heif webp tiff picture settings
#
# SECONDS is the budget of each target (default 600); PARALLEL targets run at once (default 1).
# Exit code 1 when any target found something.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

budget=600
parallel=1
while getopts "t:p:" opt; do
    case "$opt" in
        t) budget="$OPTARG" ;;
        p) parallel="$OPTARG" ;;
        *) echo "usage: $0 [-t SECONDS] [-p PARALLEL] [TARGET...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bmp jpeg png heif webp tiff picture settings)

testdata="${PQ_TESTDATA_DIR:-$here/../shared/testdata}"
build=build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPQ_FUZZ=ON \
        -DPQ_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target "${targets[@]/#/fuzz_}"

# Seeds per target: folders of the shared pictures (libFuzzer reads them recursively).
seeds() {
    case "$1" in
        bmp) echo "$testdata/bmpsuite" ;;
        jpeg) echo "$testdata/jpeg" ;;
        png) echo "$testdata/pngsuite $testdata/png-crashers" ;;
        picture) echo "$testdata/jpeg $testdata/bmpsuite $testdata/pngsuite $testdata/png-crashers" ;;
        heif | webp | tiff) echo "$build/fuzz-seeds/$1" ;;
        settings) echo "" ;;
    esac
}

# The read-only formats have no shared samples: a few small ones are made from the shared JPEGs
# with vips (libvips-tools), where it is installed; without it those targets start empty.
format_seeds() {
    local name="$1" dir="$build/fuzz-seeds/$1"
    mkdir -p "$dir"
    command -v vips >/dev/null || { echo "no vips: $name starts without seeds" >&2; return 0; }
    local i=0
    for f in "$testdata"/jpeg/*.jpg; do
        [ -f "$f" ] || continue
        i=$((i + 1)); [ "$i" -le 6 ] || break
        local b="$dir/seed$i"
        case "$name" in
            heif) vips thumbnail "$f" "$b.heic[Q=40]" 64 2>/dev/null || true
                  vips thumbnail "$f" "$b.avif[Q=40,compression=av1]" 64 2>/dev/null || true ;;
            webp) vips thumbnail "$f" "$b.webp[Q=50]" 64 2>/dev/null || true
                  vips thumbnail "$f" "$b-lossless.webp[lossless]" 32 2>/dev/null || true ;;
            tiff) vips thumbnail "$f" "$b.tif" 64 2>/dev/null || true
                  vips thumbnail "$f" "$b-tiles.tif[tile,tile-width=16,tile-height=16,compression=lzw]" 64 2>/dev/null || true ;;
        esac
    done
}

# The settings reader has no shared samples: a few records are made here.
settings_seeds() {
    local dir="$1"
    printf '/home/anna/Bilder/\r\n800\r\n600\r\n50\r\n50\r\nk-\r\nverkleinert\r\n\0\0\1\0\0\0\1\0\1\7' \
        >"$dir/seed-full"
    printf '/tmp/\n1024\n\n\n\nx\n\n\1\0\0\0\0\0\0\1\0\12' >"$dir/seed-lf"
    printf 'nur eine Zeile' >"$dir/seed-short"
}

run_one() {
    local name="$1"
    local corpus="fuzz/corpus-work/$name"
    local artifacts="$build/fuzz-artifacts/$name/"
    mkdir -p "$corpus" "$artifacts" "$build/fuzz-logs"
    [ "$name" = settings ] && settings_seeds "$corpus"
    case "$name" in heif | webp | tiff) format_seeds "$name" ;; esac
    local dirs=()
    for d in $(seeds "$name"); do
        if [ -d "$d" ]; then dirs+=("$d"); else echo "no seed folder $d" >&2; fi
    done
    local log="$build/fuzz-logs/$name.log"
    echo "fuzz_$name: ${budget}s, log $log"
    # -timeout: a picture that takes longer than this is a hang worth keeping.
    "$build/fuzz/fuzz_$name" "$corpus" "${dirs[@]}" -max_total_time="$budget" -timeout=10 \
        -rss_limit_mb=2560 -max_len=262144 -print_final_stats=1 \
        -artifact_prefix="$artifacts" >"$log" 2>&1
}

# Leaks inside the system's libraries that no caller can free (tests/lsan.supp) are not findings.
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"

status=0
running=0
for t in "${targets[@]}"; do
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done

for t in "${targets[@]}"; do
    log="$build/fuzz-logs/$t.log"
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    found=$(ls "$build/fuzz-artifacts/$t/" 2>/dev/null | wc -l)
    echo "fuzz_$t: ${runs:-?} executions, $found artifacts"
done
exit "$status"
