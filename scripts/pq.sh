#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine: installs what is missing, builds, then starts the
# program ("run [FOLDER]"), runs every test ("test"), runs the thread tests under
# ThreadSanitizer ("tsan"), builds the Debian package ("package", which prints the package's path
# as its last line) or the Windows zip and installer ("windows", the same). Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

# What the programs are built from; debian/control's Build-Depends must name each (a test checks).
build_packages=(cmake pkg-config libjpeg62-turbo-dev libpng-dev zlib1g-dev liblcms2-dev
                libheif-dev libde265-dev libwebp-dev libtiff-dev qt6-base-dev)
packages=(build-essential "${build_packages[@]}" libgtest-dev libgmock-dev desktop-file-utils
          libglib2.0-bin appstream man-db fonts-liberation2)
# What building the Debian package needs beyond the build dependencies in debian/control.
package_tools=(debhelper dpkg-dev fakeroot)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# Installs those of the given packages (default: the build's) that are not installed yet.
install_missing() {
    local wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${packages[@]}")
    local missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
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
    tsan)
        # The programs of the thread tests (the target thread_tests, label "threads") built with
        # ThreadSanitizer and run; the suppressions and the sanitizer's options come with the
        # tests (tests/fault/tsan.supp). ccache, with its cache outside the tree, keeps the next
        # build short; the hashes leave the tree's place out, so a fresh clone finds it too.
        install_missing
        install_missing ccache
        export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
        cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DPQ_TSAN=ON \
            -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
        cmake --build build-tsan -j "$jobs" --target thread_tests
        cd build-tsan
        ctest --output-on-failure -j "$jobs" -L threads
        ;;
    package)
        # Everything but the path of the package goes to standard error, so that
        # deb=$(bash scripts/pq.sh package) works.
        {
            install_missing "${package_tools[@]}"
            if ! dpkg-checkbuilddeps debian/control 2>/dev/null; then
                "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
                "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq ./
            fi
            version=$(dpkg-parsechangelog -S Version)
            scratch=$(mktemp -d)
            trap 'rm -rf "$scratch"' EXIT
            # A copy of the tree as it stands, so the build leaves the tree itself clean.
            src="$scratch/pixelquetscher-${version%-*}"
            mkdir "$src"
            tar -C "$here" --exclude-vcs --exclude='./build*' --exclude=./out \
                --exclude=./fuzz/corpus-work -cf - . | tar -C "$src" -xf -
            (cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b)
            mkdir -p "$here/out"
            deb="$here/out/pixelquetscher_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
            cp "$scratch"/pixelquetscher_"${version}"_*.deb "$deb"
            if command -v lintian >/dev/null; then
                lintian --info "$deb"
            fi
        } >&2
        echo "$deb"
        ;;
    windows)
        # Cross-builds both programs for 64-bit Windows; the last line names the zip.
        shift
        exec bash scripts/windows/build.sh "$@"
        ;;
    *)
        echo "usage: $0 run [FOLDER] | test | tsan | package | windows [--test]" >&2
        exit 2
        ;;
esac
