#!/usr/bin/env bash
# Builds the picture engine benchmark in release mode and runs it on a 3840 x 2400 JPEG made
# from a wallpaper photograph (or a synthetic picture when none is installed).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPQ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j 2 --target image_bench >/dev/null
photo="${1:-/usr/share/wallpapers/SafeLanding/contents/images/5120x2880.jpg}"
[ -f "$photo" ] || photo=""
exec ./build-bench/bench/image_bench ${photo:+"$photo"}
