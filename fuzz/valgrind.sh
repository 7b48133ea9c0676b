#!/usr/bin/env bash
# Runs pixelquetscher-batch under valgrind's memcheck over the fuzz corpora and over mutated
# pictures of every format, and fails on memory that no decoder filled reaching a copy, which
# memcheck reports where the copy's scaler or encoder branches on it or where the copy is
# written ("Syscall param write(buf) points to uninitialised byte(s)", with --track-origins
# naming the allocation it came from), and on every other report about a picture with a copy.
#
#   fuzz/valgrind.sh [-n MUTANTS] [-s SEED] [-j JOBS] [FOLDER...]
#
# MUTANTS: mutated files per format (default 300); SEED: of the mutations (default 1), the same
# files for the same seed; JOBS: the batch command's --jobs (default 2). FOLDERs: more pictures
# to run over (a public corpus, say), each copied, never written to.
#
# The inputs: every folder of tests/fault/crashers/, fuzz/corpus-work/ where fuzz/run.sh left
# one, the shared test pictures (../shared/testdata, PQ_TESTDATA_DIR), the seeds that
# fault_hostile_writer makes (small pictures of every format and kind, the damaged ones of the
# tests among them) and their mutations. Each folder is run twice: shrunk while decoding
# (--pixels 48:) and decoded whole (--raw --percent 100:100).
#
# A report of memcheck counts against a copy when it comes while the copy's picture is decoded,
# scaled or written; reports on pictures that get no copy (damaged ones a library gives up on)
# are listed, not counted. Builds build-valgrind (RelWithDebInfo, no sanitizers); works in
# build-valgrind/valgrind/, where logs/ keeps memcheck's logs and the JSON lines of every run.
# Exit code 1 when a report falls on a copy or the program died.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

mutants=300
seed=1
jobs=2
while getopts "n:s:j:" opt; do
    case "$opt" in
        n) mutants="$OPTARG" ;;
        s) seed="$OPTARG" ;;
        j) jobs="$OPTARG" ;;
        *) echo "usage: $0 [-n MUTANTS] [-s SEED] [-j JOBS] [FOLDER...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)" >&2; exit 2; }

build=build-valgrind
launchers=()
if command -v ccache >/dev/null; then
    launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launchers[@]}" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target pixelquetscher-batch fault_hostile_writer
batch="$build/cli/pixelquetscher-batch"
writer="$build/tests/fault/fault_hostile_writer"

work="$build/valgrind"
rm -rf "$work"
mkdir -p "$work/in" "$work/logs"

# Copies the files of folder $2 (not its sub-folders) into in/$1; a name without an extension
# the batch command takes gets $3.
add() {
    local group="$1" from="$2" suffix="${3:-}" n=0
    [ -d "$from" ] || { echo "not found, left out: $from" >&2; return 0; }
    mkdir -p "$work/in/$group"
    for f in "$from"/*; do
        [ -f "$f" ] || continue
        local name
        name=$(basename "$f")
        case "${name,,}" in
            *.jpg | *.jpeg | *.png | *.bmp | *.heic | *.heif | *.avif | *.webp | *.tif | *.tiff) ;;
            *) name="$name$suffix" ;;
        esac
        cp "$f" "$work/in/$group/$name"
        n=$((n + 1))
    done
    [ "$n" -gt 0 ] || rmdir "$work/in/$group"
}

suffix_of() {
    case "$1" in
        jpeg | picture) echo .jpg ;;
        png) echo .png ;;
        bmp) echo .bmp ;;
        heif) echo .heic ;;
        webp) echo .webp ;;
        tiff) echo .tif ;;
        *) echo .jpg ;;
    esac
}

for d in tests/fault/crashers/*/; do
    t=$(basename "$d")
    add "crashers-$t" "$d" "$(suffix_of "$t")"
done
if [ -d fuzz/corpus-work ]; then
    for d in fuzz/corpus-work/*/; do
        t=$(basename "$d")
        [ "$t" = settings ] && continue
        add "corpus-$t" "$d" "$(suffix_of "$t")"
    done
fi
testdata="${PQ_TESTDATA_DIR:-$here/../shared/testdata}"
for t in jpeg pngsuite pngsuite/interlaced png-crashers bmpsuite; do
    add "testdata-${t//\//-}" "$testdata/$t" .jpg
done
"$writer" seeds "$work/seeds" >/dev/null
"$writer" mutate "$work/seeds" "$work/mutants" "$mutants" "$seed"
for d in "$work"/seeds/*/; do add "seeds-$(basename "$d")" "$d"; done
for d in "$work"/mutants/*/; do add "mutants-$(basename "$d")" "$d"; done
i=0
for extra in "$@"; do
    i=$((i + 1))
    add "extra$i-$(basename "$extra")" "$extra" .jpg
done

# memcheck on the batch command over folder $1 with the size options after $3, its log in $2
# (--log-file=FILE, or --log-fd=1 to have it between the JSON lines); the JSON lines on the
# standard output. Fewer instructions a translated block: dav1d's long vector code otherwise
# overflows valgrind 3.19's translation storage and stops it.
memcheck() {
    local dir="$1" logging="$2" jobs_="$3"
    shift 3
    valgrind --tool=memcheck --track-origins=yes --error-exitcode=99 --leak-check=no \
        --num-callers=40 --vex-guest-max-insns=25 "$logging" \
        "$batch" --jobs "$jobs_" --json "$@" "$dir"
}

# The reports of memcheck that belong to copies, for folder $1 whose run ($2: its log's stem)
# had some; size options follow. The folder runs again with one job, memcheck's log between the
# JSON lines, each printed as its picture is done: the reports before a picture's line are its
# own. memcheck prints each kind of report only the first time, so the pictures without a copy
# that had reports are taken out and the rest run again, until a report falls on a copy or none
# is left. Reports after the last line count as a copy's. Prints their number.
attribute() {
    local dir="$1" stem="$2"
    shift 2
    local scratch="$work/attribute" round=0 copies=0 culprits
    rm -rf "$scratch"
    cp -r "$dir" "$scratch"
    while [ "$round" -lt 100 ]; do
        round=$((round + 1))
        rm -rf "$scratch/verkleinert"
        memcheck "$scratch" --log-fd=1 1 "$@" >"$stem.attributed-$round" 2>/dev/null || true
        culprits=$(awk '
            /^==[0-9]+== (Conditional jump|Use of uninitialised|Invalid (read|write|free)|Syscall param|Mismatched|Source and destination overlap|Argument)/ { pending++ }
            /^\{"source":/ {
                if (pending > 0) {
                    if ($0 ~ /"written":true/) copies += pending
                    else { name = $0; sub(/^\{"source":"/, "", name); sub(/".*/, "", name); n = split(name, part, "/"); print part[n] }
                }
                pending = 0
            }
            END { print "copies " copies + pending }' "$stem.attributed-$round")
        copies=$(sed -n 's/^copies //p' <<<"$culprits")
        culprits=$(grep -v '^copies ' <<<"$culprits" || true)
        [ "$copies" -eq 0 ] && [ -n "$culprits" ] || break
        while IFS= read -r c; do
            echo "  no copy, left out: $c" >&2
            rm -f "$scratch/$c"
        done <<<"$culprits"
    done
    rm -rf "$scratch"
    echo "$copies"
}

status=0
printf '%-26s %6s %8s %11s %11s %7s %7s\n' folder files written incomplete not-loaded errors copies
for dir in "$work"/in/*/; do
    group=$(basename "$dir")
    files=$(find "$dir" -maxdepth 1 -type f | wc -l)
    errors=0
    incopies=0
    written=0
    incomplete=0
    notloaded=0
    for mode in shrunk whole; do
        if [ "$mode" = shrunk ]; then size=(--pixels 48:); else size=(--raw --percent 100:100); fi
        rm -rf "$dir/verkleinert"
        log="$work/logs/$group-$mode"
        set +e
        memcheck "$dir" --log-file="$log.memcheck" "$jobs" "${size[@]}" >"$log.jsonl" 2>"$log.err"
        code=$?
        set -e
        n=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log.memcheck" | tail -n 1)
        errors=$((errors + ${n:-0}))
        written=$((written + $(grep -c '"written":true' "$log.jsonl" || true)))
        incomplete=$((incomplete + $(grep -c '"incomplete":true' "$log.jsonl" || true)))
        notloaded=$((notloaded + $(grep -c '"reason":"not-loaded"' "$log.jsonl" || true)))
        if [ "$code" -ne 0 ] && [ "$code" -ne 1 ] && [ "$code" -ne 99 ]; then
            echo "$group ($mode): exit code $code, see $log.*" >&2
            status=1
        fi
        # valgrind stopping on its own also ends with exit code 1; then no summary is written,
        # and pictures are missing from the JSON lines.
        if [ -z "$n" ] || [ "$(wc -l <"$log.jsonl")" -ne "$files" ]; then
            echo "$group ($mode): the run did not finish, see $log.memcheck" >&2
            status=1
        fi
        if [ "${n:-0}" -gt 0 ]; then
            echo "$group ($mode): $n memcheck errors, see $log.memcheck" >&2
            grep -m 3 -E 'uninitialised|Invalid (read|write)' "$log.memcheck" >&2 || true
            c=$(attribute "$dir" "$log" "${size[@]}")
            incopies=$((incopies + c))
            if [ "$c" -gt 0 ]; then
                echo "$group ($mode): $c of them in copies, see $log.attributed-*" >&2
                status=1
            fi
        fi
    done
    printf '%-26s %6d %8d %11d %11d %7d %7d\n' "$group" "$files" "$written" "$incomplete" \
        "$notloaded" "$errors" "$incopies"
done
[ "$status" -eq 0 ] && echo "memcheck: nothing in any copy" || echo "memcheck: findings above" >&2
exit "$status"
