#!/usr/bin/env bash
# Cross-builds the picture libraries (and GoogleTest) for 64-bit Windows from Debian's own source
# packages, static, into a cache folder outside the clone; prints that folder as its last line.
# The folder is keyed by the pinned versions and this script (not by the tools' list, which is in
# tools.sh), so a second run takes seconds.
#   bash scripts/windows/libraries.sh [--tools-only]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Debian's source packages, the newest that the build machine's mirror serves (the security
# suites' sources are not among them): bookworm's main suite where that is the Linux system's
# level or newer (zlib, libjpeg-turbo, libpng, libwebp, dav1d; libdeflate, which the system's
# libtiff uses); Debian 13's main suite for lcms2, libtiff and libde265, which carry most of the
# fixes of bookworm's security updates and lcms2's newer ones; bookworm-backports for libheif.
# The README's Windows part says which fixes of the Linux system's packages these still lack.
sources=(
    "zlib=1:1.2.13.dfsg-1"
    "libjpeg-turbo=1:2.1.5-2"
    "libpng1.6=1.6.39-2+deb12u5"
    "lcms2=2.16-2+deb13u2"
    "libwebp=1.2.4-0.2+deb12u1"
    "libdeflate=1.14-1"
    "tiff=4.7.0-3+deb13u3"
    "libde265=1.0.15-1+deb13u2"
    "dav1d=1.0.0-2+deb12u1"
    "libheif=1.19.7-1~bpo12+1"
    "googletest=1.12.1-0.2"
)
# Packages whose .dsc the mirror does not serve: their tarballs come from the pool by name, checked
# against the SHA-256 sums of the suite's signed source index (apt-cache showsrc).
#   "NAME POOL-PATH SHA256"
pool_files=(
    "libheif pool/main/libh/libheif/libheif_1.19.7.orig.tar.gz 161c042d2102665fcee3ded851c78a0eb5f2d4bfe39fba48ba6e588fd6e964f3"
    "libheif pool/main/libh/libheif/libheif_1.19.7-1~bpo12+1.debian.tar.xz f64d633d5ee4bce915c259f264a7280b40bf9e121f8b6277b143fad661693101"
)
mirror=http://deb.debian.org/debian
triple=x86_64-w64-mingw32
jobs=$(nproc 2>/dev/null || echo 2)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
log() { echo "libraries: $*" >&2; }

# The version pinned for one source package.
pin() {
    local spec
    for spec in "${sources[@]}"; do
        [ "${spec%%=*}" = "$1" ] && { echo "${spec#*=}"; return 0; }
    done
    log "no pin for $1"
    return 1
}

fetched_from_pool() {
    local entry
    for entry in "${pool_files[@]}"; do
        [ "${entry%% *}" = "$1" ] && return 0
    done
    return 1
}

# Whether apt knows every pin that apt-get source fetches.
pins_known() {
    local spec name versions
    for spec in "${sources[@]}"; do
        name=${spec%%=*}
        fetched_from_pool "$name" && continue
        # Read whole first: grep -q would stop apt-cache early, which pipefail counts as failure.
        versions=$(apt-cache showsrc --only-source "$name" 2>/dev/null | sed -n 's/^Version: //p')
        grep -qxF "${spec#*=}" <<<"$versions" || return 1
    done
}

# apt-get source needs deb-src entries for the suites of the pins. Source entries alone change no
# installed package: apt takes binary packages only from the deb entries.
ensure_source_entries() {
    local list=/etc/apt/sources.list.d/pixelquetscher-src.sources
    pins_known && return 0
    log "adding deb-src entries for bookworm and trixie ($list)"
    "${sudo[@]}" tee "$list" >/dev/null <<'EOF'
# Source packages for the Windows cross-build of Pixelquetscher (scripts/windows/libraries.sh).
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    pins_known || { log "apt knows not every pinned source version"; exit 1; }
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
# Debian 12's dpkg-buildflags for amd64 with hardening=+all, less what only ELF has (PIE, RELRO):
# the flags the Linux system's libraries are built with. Each build adds what its debian/rules
# adds. The stack protector's runtime comes from GCC's libssp, which the toolchain file links.
debian_cflags="-O2 -fstack-protector-strong -Wformat -Werror=format-security"
debian_cppflags="-Wdate-time -D_FORTIFY_SOURCE=2"
# Reproducible objects: no debug information, no build folder in them.
repro="-g0 -ffile-prefix-map=$work=."
# For the build systems that take the preprocessor's flags with the compiler's, as Debian's
# CMake and Meson builds do.
cflags="$debian_cflags $debian_cppflags $repro"
# Build type None, as debhelper configures: only the flags above, no -O3 and no NDEBUG of CMake's own.
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/toolchain-win64.cmake" -DCMAKE_BUILD_TYPE=None
              -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
              -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW
              -Wno-dev)
autotools_common=(--host=$triple --prefix="$prefix" --disable-shared --enable-static
                  CC=$cc CXX=$cxx AR=$triple-gcc-ar-posix RANLIB=$triple-gcc-ranlib-posix
                  CPPFLAGS="-I$prefix/include $debian_cppflags" LDFLAGS="-L$prefix/lib")

# Fetches the tarballs of a package that pool_files lists, each checked against its sum.
fetch_from_pool() {
    local name=$1 entry file path sum
    for entry in "${pool_files[@]}"; do
        read -r file path sum <<<"$entry"
        [ "$file" = "$name" ] || continue
        file="$root/downloads/$(basename "$path")"
        if [ ! -f "$file" ] || ! echo "$sum  $file" | sha256sum -c --quiet - >/dev/null 2>&1; then
            rm -f "$file"
            /usr/lib/apt/apt-helper download-file "$mirror/$path" "$file" "SHA256:$sum" >&2
        fi
        echo "$file"
    done
}

# Unpacks one pinned source package with Debian's patches applied and prints its folder.
unpack() {
    local name=$1 version
    version=$(pin "$name")
    version=${version#*:}
    local dest="$work/$name"
    if fetched_from_pool "$name"; then
        # What dpkg-source does with a 3.0 (quilt) package: the upstream tarball, debian/ over
        # it, then the patches of debian/patches/series in order.
        local tarball
        mkdir -p "$dest"
        for tarball in $(fetch_from_pool "$name"); do
            case $tarball in
                *.debian.tar.*) tar -C "$dest" -xf "$tarball" ;;
                *) tar -C "$dest" --strip-components=1 -xf "$tarball" ;;
            esac
        done
        if [ -f "$dest/debian/patches/series" ]; then
            local patch options
            while read -r patch options; do
                case $patch in '' | '#'*) continue ;; esac
                (cd "$dest" && patch ${options:--p1} --no-backup-if-mismatch -F0 -s                     <"debian/patches/$patch") >&2
            done <"$dest/debian/patches/series"
        fi
    else
        local dsc="$root/downloads/${name}_${version}.dsc"
        if [ ! -f "$dsc" ]; then
            (cd "$root/downloads" && apt-get source --download-only --only-source "$name=$(pin "$name")" >&2)
        fi
        (cd "$work" && dpkg-source --no-check -x "$dsc" "$name" >&2)
    fi
    echo "$dest"
}

cmake_lib() {
    local src=$1
    shift
    cmake -S "$src" -B "$src/build-win64" "${cmake_common[@]}" "$@" >&2
    cmake --build "$src/build-win64" -j "$jobs" >&2
    cmake --install "$src/build-win64" >&2
}

build_autotools() {
    local src=$1
    shift
    (cd "$src" && ./configure "${autotools_common[@]}" "$@" >&2 && make -j "$jobs" >&2 && make install >&2)
}

build_zlib() {
    local src
    src=$(unpack zlib)
    # Debian's tarball has no Windows makefile; the static library is these files and no more.
    # -O3 and UNALIGNED_OK (x86's matcher reads two bytes at once) are Debian's rules'.
    local objects=()
    for f in adler32 crc32 deflate infback inffast inflate inftrees trees zutil compress uncompr \
        gzclose gzlib gzread gzwrite; do
        $cc $debian_cflags $debian_cppflags -Wall -D_REENTRANT -O3 -DUNALIGNED_OK $repro \
            -D_LARGEFILE64_SOURCE=1 -c "$src/$f.c" -o "$src/$f.o"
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
Version: $(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

build_jpeg() {
    local src
    src=$(unpack libjpeg-turbo)
    cmake_lib "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
        -DCMAKE_ASM_NASM_COMPILER=nasm -DCMAKE_C_FLAGS="$cflags -Wall -pedantic"
}

build_png() {
    local src
    src=$(unpack libpng1.6)
    # Configured as Debian does, with its defaults (no SSE2 row filters, as on Linux).
    build_autotools "$src" CFLAGS="$debian_cflags $debian_cppflags $repro"
}

build_lcms2() {
    local src
    src=$(unpack lcms2)
    build_autotools "$src" CFLAGS="$debian_cflags $repro" --without-jpeg --without-tiff \
        --with-zlib="$prefix" CPPFLAGS="-I$prefix/include $debian_cppflags -DCMS_PTR_ALIGNMENT=_Alignof\(double\)"
    # C++17 dropped the register keyword that lcms2.h uses unless told otherwise.
    sed -i 's|^Cflags:.*|& -DCMS_NO_REGISTER_KEYWORD|' "$prefix/lib/pkgconfig/lcms2.pc"
}

build_webp() {
    local src
    src=$(unpack libwebp)
    build_autotools "$src" CFLAGS="$debian_cflags $repro" --enable-libwebpmux --enable-libwebpdemux \
        --disable-libwebpdecoder --disable-libwebpextras --disable-png --disable-jpeg --disable-tiff \
        --disable-gif --disable-wic --disable-gl --disable-sdl
}

build_deflate() {
    local src
    src=$(unpack libdeflate)
    # Only the static library; its makefile names it for MSVC and would guess the archiver wrongly.
    make -C "$src" -j "$jobs" CC=$cc AR=$triple-gcc-ar-posix CFLAGS="$debian_cflags $repro" \
        CPPFLAGS="$debian_cppflags" libdeflatestatic.lib >&2
    install -D -m644 "$src/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
    install -D -m644 -t "$prefix/include" "$src/libdeflate.h"
    cat >"$prefix/lib/pkgconfig/libdeflate.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: $(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]*"\(.*\)"/\1/p' "$src/libdeflate.h")
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
EOF
}

build_tiff() {
    local src
    src=$(unpack tiff)
    # Deflate strips through libdeflate (zlib stays for what libdeflate cannot stream).
    cmake_lib "$src" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
        -Dtiff-docs=OFF -Dcxx=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=ON \
        -Dlerc=OFF -Djpeg12=OFF -Djpeg=ON -Dzlib=ON -DCMAKE_INSTALL_LIBDIR=lib \
        -DDeflate_INCLUDE_DIR="$prefix/include" -DDeflate_LIBRARY="$prefix/lib/libdeflate.a" \
        -DCMAKE_C_FLAGS="$cflags -Wall -pedantic -D_REENTRANT"
    grep -q '^#define LIBDEFLATE_SUPPORT 1' "$src/build-win64/libtiff/tiffconf.h" ||
        { log "libtiff was configured without libdeflate"; exit 1; }
}

build_de265() {
    local src
    src=$(unpack libde265)
    cmake_lib "$src" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF \
        -DCMAKE_INSTALL_LIBDIR=lib
}

build_dav1d() {
    local src
    src=$(unpack dav1d)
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
    # Build type plain, as debhelper configures Meson: the optimisation is the flags'.
    meson setup "$src/build-win64" "$src" --cross-file "$work/meson-cross.txt" --prefix "$prefix" \
        --libdir lib --buildtype plain --default-library static -Denable_tools=false \
        -Denable_tests=false -Denable_examples=false -Dc_args="$cflags" \
        -Dc_link_args="-fstack-protector-strong" >&2
    ninja -C "$src/build-win64" -j "$jobs" install >&2
}

build_heif() {
    # The codecs are linked in: there is no plugin folder to load them from on Windows. Only the
    # HEVC and AV1 decoders are built; the experimental formats stay off.
    local src
    src=$(unpack libheif)
    cmake_lib "$src" -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_DAV1D=ON \
        -DWITH_DAV1D_PLUGIN=OFF -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF \
        -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF -DWITH_KVAZAAR=OFF -DWITH_OpenH264_DECODER=OFF \
        -DWITH_FFMPEG_DECODER=OFF -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF \
        -DWITH_OpenJPEG_DECODER=OFF -DWITH_OpenJPEG_ENCODER=OFF -DWITH_OPENJPH_ENCODER=OFF \
        -DWITH_VVDEC=OFF -DWITH_VVENC=OFF -DWITH_UVG266=OFF -DWITH_UNCOMPRESSED_CODEC=OFF \
        -DWITH_HEADER_COMPRESSION=OFF -DWITH_LIBSHARPYUV=OFF -DENABLE_PLUGIN_LOADING=OFF \
        -DENABLE_EXPERIMENTAL_MINI_FORMAT=OFF -DWITH_EXAMPLES=OFF -DWITH_GDK_PIXBUF=OFF \
        -DBUILD_TESTING=OFF -DWITH_FUZZERS=OFF \
        -DCMAKE_C_FLAGS="$cflags -DLIBDE265_STATIC_BUILD" -DCMAKE_CXX_FLAGS="$cflags -DLIBDE265_STATIC_BUILD" \
        -DCMAKE_INSTALL_LIBDIR=lib
}

build_gtest() {
    local src
    src=$(unpack googletest)
    cmake_lib "$src" -DCMAKE_CXX_STANDARD=20 -DBUILD_GMOCK=ON \
        -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF -DCMAKE_INSTALL_LIBDIR=lib
}

for step in zlib jpeg png lcms2 webp deflate tiff de265 dav1d heif gtest; do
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
for lib in z jpeg png16 lcms2 webp webpdemux webpmux deflate tiff de265 dav1d heif gtest gmock; do
    [ -f "$prefix/lib/lib$lib.a" ] || { log "lib$lib.a is missing in $prefix/lib"; exit 1; }
done

# Only static libraries live in the prefix, so what pkg-config calls private is always needed.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
    # (libheif's private Cflags say it is static: without them its header asks for its DLL.)
    sed -i -e 's/^Libs\.private:/Libs:/' -e 's/^Requires\.private:/Requires:/' \
        -e 's/^Cflags\.private:/Cflags:/' "$pc"
    # Two Libs, Requires or Cflags lines now: join them, pkg-config would keep only the last.
    awk '/^Libs:/{libs = libs " " substr($0, 6); next} /^Requires:/{req = req " " substr($0, 10); next}
         /^Cflags:/{cflags = cflags " " substr($0, 8); next}
         {print} END{print "Libs:" libs; if (req) print "Requires:" req; if (cflags) print "Cflags:" cflags}' \
        "$pc" >"$pc.new"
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
