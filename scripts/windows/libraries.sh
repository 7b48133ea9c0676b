#!/usr/bin/env bash
# Cross-builds the picture libraries (and GoogleTest) for 64-bit Windows from Debian's own source
# packages, static, into a cache folder outside the clone; prints that folder as its last line.
# The folder is keyed by the pinned versions and this script (not by the tools' list, which is in
# tools.sh), so a second run takes seconds.
#   bash scripts/windows/libraries.sh [--tools-only]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Debian 12's source packages, pinned at the latest point release's level (the security suite's
# newer sources could not be fetched from the build machine's mirror).
sources=(
    "zlib=1:1.2.13.dfsg-1"
    "libjpeg-turbo=1:2.1.5-2"
    "libpng1.6=1.6.39-2+deb12u5"
    "lcms2=2.14-2+deb12u1"
    "libwebp=1.2.4-0.2+deb12u1"
    "tiff=4.5.0-6+deb12u4"
    "libde265=1.0.11-1+deb12u2"
    "dav1d=1.0.0-2+deb12u1"
    "libheif=1.15.1-1+deb12u1"
    "googletest=1.12.1-0.2"
)
triple=x86_64-w64-mingw32
jobs=$(nproc 2>/dev/null || echo 2)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
log() { echo "libraries: $*" >&2; }

# apt-get source needs deb-src entries; the security suite gives the installed patch level.
ensure_source_entries() {
    local list=/etc/apt/sources.list.d/pixelquetscher-src.sources
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ &&
        [ -n "$(apt-cache showsrc zlib 2>/dev/null)" ]; then
        return 0
    fi
    log "adding deb-src entries for bookworm and bookworm-security ($list)"
    "${sudo[@]}" tee "$list" >/dev/null <<'EOF'
# Source packages for the Windows cross-build of Pixelquetscher (scripts/windows/libraries.sh).
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

cache_root() {
    if [ -n "${PQ_WIN64_CACHE:-}" ]; then
        echo "$PQ_WIN64_CACHE"
    elif mkdir -p /var/cache/pixelquetscher-win64 2>/dev/null && [ -w /var/cache/pixelquetscher-win64 ]; then
        echo /var/cache/pixelquetscher-win64
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/pixelquetscher-win64"
    fi
}

# The tools first (tools.sh); --tools-only stops there.
bash "$here/tools.sh"
[ "${1:-}" = --tools-only ] && exit 0

root="$(cache_root)"
key="$(
    {
        printf '%s\n' "${sources[@]}"
        cat "$here/libraries.sh" "$here/toolchain-win64.cmake"
        dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix
    } | sha256sum | cut -c1-16
)"
prefix="$root/$key"
if [ -f "$prefix/.complete" ]; then
    log "cached in $prefix"
    echo "$prefix"
    exit 0
fi

ensure_source_entries
log "building into $prefix (takes some minutes on two cores)"
mkdir -p "$root/downloads"
work="$root/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
trap 'log "failed; the log is in $work"' ERR

export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=""
export PQ_WIN64_PREFIX="$prefix"
cc=$triple-gcc-posix
cxx=$triple-g++-posix
# Libraries built the same way as the programs that use them; the flags keep the build reproducible.
cflags="-O2 -g0 -ffile-prefix-map=$work=."
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/toolchain-win64.cmake" -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
              -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW
              -Wno-dev)
autotools_common=(--host=$triple --prefix="$prefix" --disable-shared --enable-static
                  CC=$cc CXX=$cxx AR=$triple-gcc-ar-posix RANLIB=$triple-gcc-ranlib-posix
                  CFLAGS="$cflags" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib")

# Unpacks one pinned source package (with Debian's patches) and prints its folder.
unpack() {
    local spec=$1 name=${1%%=*}
    local version=${spec#*=}
    version=${version#*:}
    local dsc="$root/downloads/${name}_${version}.dsc"
    if [ ! -f "$dsc" ]; then
        (cd "$root/downloads" && apt-get source --download-only --only-source "$spec" >&2)
    fi
    (cd "$work" && dpkg-source --no-check -x "$dsc" "$name" >&2)
    echo "$work/$name"
}

cmake_lib() {
    local src=$1
    shift
    cmake -S "$src" -B "$src/build-win64" "${cmake_common[@]}" "$@" >&2
    cmake --build "$src/build-win64" -j "$jobs" >&2
    cmake --install "$src/build-win64" >&2
}

build_zlib() {
    local src
    src=$(unpack "${sources[0]}")
    # Debian's tarball has no Windows makefile; the static library is these files and no more.
    local objects=()
    for f in adler32 crc32 deflate infback inffast inflate inftrees trees zutil compress uncompr \
        gzclose gzlib gzread gzwrite; do
        $cc $cflags -D_LARGEFILE64_SOURCE=1 -c "$src/$f.c" -o "$src/$f.o"
        objects+=("$src/$f.o")
    done
    mkdir -p "$prefix/lib"
    $triple-ar rcs "$prefix/lib/libz.a" "${objects[@]}"
    install -D -m644 -t "$prefix/include" "$src/zlib.h" "$src/zconf.h"
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

build_jpeg() {
    local src
    src=$(unpack "${sources[1]}")
    cmake_lib "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
        -DCMAKE_ASM_NASM_COMPILER=nasm
}

build_png() {
    local src
    src=$(unpack "${sources[2]}")
    cmake_lib "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_autotools() {
    local src=$1
    shift
    (cd "$src" && ./configure "${autotools_common[@]}" "$@" >&2 && make -j "$jobs" >&2 && make install >&2)
}

build_lcms2() {
    local src
    src=$(unpack "${sources[3]}")
    build_autotools "$src" --without-jpeg --without-tiff --with-zlib="$prefix"
    # C++17 dropped the register keyword that lcms2.h uses unless told otherwise.
    sed -i 's|^Cflags:.*|& -DCMS_NO_REGISTER_KEYWORD|' "$prefix/lib/pkgconfig/lcms2.pc"
}

build_webp() {
    local src
    src=$(unpack "${sources[4]}")
    build_autotools "$src" --enable-libwebpmux --enable-libwebpdemux \
        --disable-libwebpdecoder --disable-libwebpextras --disable-png --disable-jpeg --disable-tiff \
        --disable-gif --disable-wic --disable-gl --disable-sdl
}

build_tiff() {
    local src
    src=$(unpack "${sources[5]}")
    cmake_lib "$src" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
        -Dtiff-docs=OFF -Dcxx=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF \
        -Dlerc=OFF -Djpeg12=OFF -Djpeg=ON -Dzlib=ON -DCMAKE_INSTALL_LIBDIR=lib
}

build_de265() {
    local src
    src=$(unpack "${sources[6]}")
    cmake_lib "$src" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF \
        -DCMAKE_INSTALL_LIBDIR=lib
}

build_dav1d() {
    local src
    src=$(unpack "${sources[7]}")
    cat >"$work/meson-cross.txt" <<EOF
[binaries]
c = '$cc'
ar = '$triple-gcc-ar-posix'
strip = '$triple-strip'
windres = '$triple-windres'
nasm = 'nasm'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
    meson setup "$src/build-win64" "$src" --cross-file "$work/meson-cross.txt" --prefix "$prefix" \
        --libdir lib --buildtype release --default-library static -Denable_tools=false \
        -Denable_tests=false -Denable_examples=false -Dc_args="$cflags" >&2
    ninja -C "$src/build-win64" -j "$jobs" install >&2
}

build_heif() {
    # The codecs are linked in: there is no plugin folder to load them from on Windows.
    local src
    src=$(unpack "${sources[8]}")
    cmake_lib "$src" -DWITH_LIBDE265=ON -DWITH_DAV1D=ON -DWITH_X265=OFF \
        -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF \
        -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF -DWITH_OpenJPEG_DECODER=OFF \
        -DWITH_OpenJPEG_ENCODER=OFF -DWITH_LIBSHARPYUV=OFF -DENABLE_PLUGIN_LOADING=OFF \
        -DWITH_EXAMPLES=OFF -DWITH_GDK_PIXBUF=OFF -DBUILD_TESTING=OFF -DWITH_FUZZERS=OFF \
        -DCMAKE_C_FLAGS="$cflags -DLIBDE265_STATIC_BUILD" -DCMAKE_CXX_FLAGS="$cflags -DLIBDE265_STATIC_BUILD" \
        -DCMAKE_INSTALL_LIBDIR=lib
}

build_gtest() {
    local src
    src=$(unpack "${sources[9]}")
    cmake_lib "$src" -DCMAKE_CXX_STANDARD=20 -DBUILD_GMOCK=ON \
        -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF -DCMAKE_INSTALL_LIBDIR=lib
}

for step in zlib jpeg png lcms2 webp tiff de265 dav1d heif gtest; do
    log "$step"
    start=$SECONDS
    # Started apart and waited for, so that set -e stops the step at its first failing command.
    "build_$step" >"$work/$step.log" 2>&1 &
    if ! wait $!; then
        log "$step failed:"
        tail -30 "$work/$step.log" >&2
        exit 1
    fi
    log "$step done in $((SECONDS - start)) s"
done

# Every library where the programs' build looks for it (a build system that installs elsewhere
# than asked would otherwise show only when the programs are linked).
for lib in z jpeg png16 lcms2 webp webpdemux webpmux tiff de265 dav1d heif gtest gmock; do
    [ -f "$prefix/lib/lib$lib.a" ] || { log "lib$lib.a is missing in $prefix/lib"; exit 1; }
done

# Only static libraries live in the prefix, so what pkg-config calls private is always needed.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
    sed -i -e 's/^Libs\.private:/Libs:/' -e 's/^Requires\.private:/Requires:/' "$pc"
    # Two Libs or Requires lines now: join them, pkg-config would keep only the last.
    awk '/^Libs:/{libs = libs " " substr($0, 6); next} /^Requires:/{req = req " " substr($0, 10); next}
         {print} END{print "Libs:" libs; if (req) print "Requires:" req}' "$pc" >"$pc.new"
    mv "$pc.new" "$pc"
    # -lpthread would make CMake pick winpthread's import library and the programs need its DLL;
    # the programs' own thread flags link it statically.
    sed -i -e 's/ -l\?pthread\b//g' "$pc"
done

# The licences go into the Windows packages beside the programs.
mkdir -p "$prefix/licences"
for spec in "${sources[@]}"; do
    name=${spec%%=*}
    [ "$name" = googletest ] && continue
    cp "$work/$name/debian/copyright" "$prefix/licences/$name.txt"
done
printf '%s\n' "${sources[@]}" >"$prefix/versions.txt"
rm -rf "$work"
touch "$prefix/.complete"
log "built in $SECONDS s, $(du -sh "$prefix" | cut -f1) installed"
echo "$prefix"
