#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine: installs what is missing, builds, then starts the
# program ("run [FOLDER]") or runs every test ("test"). Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

packages=(build-essential cmake pkg-config libjpeg62-turbo-dev libpng-dev zlib1g-dev
          liblcms2-dev libheif-dev libwebp-dev libtiff-dev
          qt6-base-dev libgtest-dev libgmock-dev desktop-file-utils libglib2.0-bin
          fonts-liberation2)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
    run)
        shift
        install_missing
        cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPQ_BUILD_TESTS=OFF >/dev/null
        cmake --build build -j "$jobs" --target pixelquetscher
        exec ./build/app/pixelquetscher "$@"
        ;;
    test)
        install_missing
        # The whole suite runs with AddressSanitizer and UndefinedBehaviorSanitizer.
        cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DPQ_SANITIZE=ON >/dev/null
        cmake --build build-test -j "$jobs"
        cd build-test
        ctest --output-on-failure -j "$jobs"
        ;;
    *)
        echo "usage: $0 run [FOLDER] | test" >&2
        exit 2
        ;;
esac
