#!/usr/bin/env bash
# The Windows build on a Debian 12 machine: the libraries (cached), both programs cross-built for
# 64-bit Windows, then the portable zip and the installer in out/. The last line names the zip.
#   bash scripts/windows/build.sh [--test]
# --test also builds the test programs and runs them under Wine, then tries the installer under
# Wine (installer-check.sh); both need an X display (.ci/run starts one).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$here"
run_tests=0
[ "${1:-}" = --test ] && run_tests=1

jobs=$(nproc 2>/dev/null || echo 2)
build=build-win64
log() { echo "windows: $*" >&2; }

{
    PQ_WIN64_PREFIX="$(bash scripts/windows/libraries.sh | tail -n 1)"
    export PQ_WIN64_PREFIX
    launchers=()
    if command -v ccache >/dev/null; then
        launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    tests=OFF
    [ $run_tests -eq 1 ] && tests=ON
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/scripts/windows/toolchain-win64.cmake" \
        -DPQ_WIN64_PREFIX="$PQ_WIN64_PREFIX" -DCMAKE_BUILD_TYPE=Release -DPQ_BUILD_TESTS=$tests \
        "${launchers[@]}" >/dev/null
    targets=(pixelquetscher pixelquetscher-batch)
    if [ $run_tests -eq 1 ]; then
        cmake --build "$build" -j "$jobs"
        (cd "$build" && ctest --output-on-failure -j "$jobs")
    else
        cmake --build "$build" -j "$jobs" --target "${targets[@]}"
    fi

    # The version the build took from debian/changelog.
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    [ -n "$version" ] || { log "no version in $build/CMakeCache.txt"; exit 1; }
    name="pixelquetscher-$version-win64"
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    stage="$scratch/$name"
    mkdir -p "$stage/licences"
    strip=x86_64-w64-mingw32-strip
    $strip -o "$stage/Pixelquetscher.exe" "$build/app/pixelquetscher.exe"
    $strip -o "$stage/pixelquetscher-batch.exe" "$build/cli/pixelquetscher-batch.exe"
    # The guide for users, in German; Windows' editor wants CRLF line ends, and the byte order
    # mark tells older versions of it that the text is UTF-8. The README is the developers' and
    # stays in the source.
    { printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/g; s/\$/\r/" scripts/windows/LIESMICH.txt; } >"$stage/LIESMICH.txt"
    for f in "$PQ_WIN64_PREFIX"/licences/*.txt; do
        sed 's/$/\r/' "$f" >"$stage/licences/$(basename "$f")"
    done
    sed 's/$/\r/' debian/copyright >"$stage/licences/pixelquetscher.txt"
    # The same bytes for the same tree: fixed times and order in the zip.
    find "$stage" -exec touch -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}" {} +
    mkdir -p out
    zip_path="$here/out/$name.zip"
    rm -f "$zip_path"
    (cd "$scratch" && find "$name" | LC_ALL=C sort | zip -X -q -9 "$zip_path" -@)
    setup_path="$here/out/pixelquetscher-$version-setup.exe"
    icon="$scratch/pixelquetscher.ico"
    bash scripts/windows/icon.sh common/icon.png >"$icon"
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup_path" -DICON="$icon" \
        scripts/windows/installer.nsi
    log "$(du -h "$zip_path" | cut -f1) zip, $(du -h "$setup_path" | cut -f1) installer"
    if [ $run_tests -eq 1 ]; then
        # The installer tried for real: install, start from the Start menu, uninstall.
        bash scripts/windows/installer-check.sh "$setup_path"
    fi
    log "installer: $setup_path"
} >&2
echo "$zip_path"
