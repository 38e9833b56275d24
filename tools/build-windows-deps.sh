#!/bin/sh
# Builds the static Windows x64 libraries the cross build links (zlib, libpng, libjpeg-turbo,
# pugixml, and with --benchmark Google Benchmark) from Debian's own source packages, and prints the
# prefix that holds them.
#
# Sources come through a private apt configuration that adds Debian's deb-src lines: the
# system's apt sources stay untouched. Each library is built once per source version and
# toolchain and kept in the cache (VANTREL_WINDOWS_DEPS_CACHE, default ~/.cache/vantrel/windows-deps),
# outside any build tree, so a clean build reuses it.
#
# Usage: build-windows-deps.sh [--benchmark]    (stdout: the prefix; progress goes to stderr)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake

with_benchmark=0
[ "${1:-}" = "--benchmark" ] && with_benchmark=1

cache=${VANTREL_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel/windows-deps}
triplet=x86_64-w64-mingw32
compiler_version=$($triplet-gcc-posix -dumpfullversion)
mkdir -p "$cache"

log() { echo "windows-deps: $*" >&2; }

# The version of a source package as the installed Linux development package has it: the key
# of the cache, known without the network.
installed_source_version() {
    dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

# --- private apt configuration ------------------------------------------------------------
apt_root=$cache/apt
apt_ready=0
private_apt() {
    if [ "$apt_ready" -eq 0 ]; then
        mkdir -p "$apt_root/etc/sources.list.d" "$apt_root/etc/preferences.d" \
                 "$apt_root/state/lists/partial" "$apt_root/cache/archives/partial"
        cat >"$apt_root/etc/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
EOF
        cat >"$apt_root/apt.conf" <<EOF
Dir::Etc::SourceList "$apt_root/etc/sources.list";
Dir::Etc::SourceParts "$apt_root/etc/sources.list.d";
Dir::Etc::Preferences "$apt_root/etc/preferences";
Dir::Etc::PreferencesParts "$apt_root/etc/preferences.d";
Dir::State "$apt_root/state";
Dir::State::Lists "$apt_root/state/lists";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt_root/cache";
Dir::Cache::archives "$apt_root/cache/archives";
APT::Sandbox::User "root";
EOF
        log "updating the private source index"
        APT_CONFIG=$apt_root/apt.conf apt-get update -qq >&2
        apt_ready=1
    fi
}

# fetch_source <source package> <wanted version> <dest dir>: unpacks the Debian source tree
# (with Debian's patches applied) into <dest dir>/src. Takes the installed version; where the
# archive cannot serve it (superseded, or a mirror without it), the next newest it has.
fetch_source() {
    private_apt
    rm -rf "$3"
    mkdir -p "$3"
    versions=$(APT_CONFIG=$apt_root/apt.conf apt-cache showsrc "$1" |
               awk '/^Version:/ { print $2 }' | sort -u | sort -r -V)
    (
        cd "$3"
        for version in "$2" $versions; do
            if APT_CONFIG=$apt_root/apt.conf apt-get source -qq "$1=$version" >"$3.apt.log" 2>&1; then
                [ "$version" = "$2" ] || log "$1 $2 could not be fetched; built $version instead"
                echo "$1 $version" >>"$prefix/SOURCES"
                for entry in */; do
                    [ -d "$entry" ] && mv "$entry" src && exit 0
                done
            fi
            rm -rf ./*
        done
        log "no version of $1 could be fetched:"
        cat "$3.apt.log" >&2
        exit 1
    )
}

cmake_cross() {
    # $1 = source dir, $2 = build dir, rest: options. Installs into $prefix.
    src=$1 bld=$2
    shift 2
    cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
          -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF "$@" >&2
    cmake --build "$bld" -j "${VANTREL_JOBS:-4}" >&2
    cmake --install "$bld" >&2
}

# The prefix is keyed by every input: the source versions and the compiler.
zlib_version=$(installed_source_version zlib1g-dev)
png_version=$(installed_source_version libpng-dev)
jpeg_version=$(installed_source_version libjpeg62-turbo-dev)
xml_version=$(installed_source_version libpugixml-dev)
[ -n "$zlib_version" ] && [ -n "$png_version" ] && [ -n "$jpeg_version" ] && [ -n "$xml_version" ] ||
    { log "install the Linux development packages first (tools/install-deps.sh)"; exit 1; }
key=$(printf '%s' "gcc $compiler_version zlib $zlib_version png $png_version jpeg $jpeg_version xml $xml_version" |
      sha256sum | cut -c1-16)
prefix=$cache/prefix-$key
work=$cache/work

if [ ! -f "$prefix/.complete" ]; then
    rm -rf "$prefix" "$work"
    mkdir -p "$prefix/include" "$prefix/lib" "$work"

    log "zlib $zlib_version"
    fetch_source zlib "$zlib_version" "$work/zlib"
    # The library is its top-level C files; Debian's source drops the Windows makefiles.
    (
        cd "$work/zlib/src"
        for source in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
                      inffast inflate inftrees trees uncompr zutil; do
            $triplet-gcc-posix -O2 -DNDEBUG -c "$source.c" -o "$source.o"
        done
        $triplet-ar rcs libz.a ./*.o
    ) >&2
    cp "$work/zlib/src/zlib.h" "$work/zlib/src/zconf.h" "$prefix/include/"
    cp "$work/zlib/src/libz.a" "$prefix/lib/"

    log "libpng $png_version"
    fetch_source libpng1.6 "$png_version" "$work/png"
    cmake_cross "$work/png/src" "$work/png/build" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"

    log "libjpeg-turbo $jpeg_version"
    fetch_source libjpeg-turbo "$jpeg_version" "$work/jpeg"
    cmake -S "$work/jpeg/src" -B "$work/jpeg/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
          -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >&2
    cmake --build "$work/jpeg/build" -j "${VANTREL_JOBS:-4}" --target jpeg-static >&2
    cp "$work/jpeg/build/libjpeg.a" "$prefix/lib/"
    cp "$work/jpeg/src/jpeglib.h" "$work/jpeg/src/jmorecfg.h" "$work/jpeg/src/jerror.h" "$work/jpeg/src/jpegint.h" \
       "$work/jpeg/build/jconfig.h" "$prefix/include/"
    # The Windows jconfig.h leaves out its `boolean` typedef once <windows.h> has brought in
    # rpcndr.h's. A loader that includes <jpeglib.h> inside a namespace then finds no `boolean`
    # there. Declaring the same typedef again is harmless, so make it unconditional.
    sed -i 's|^#ifndef __RPCNDR_H__ .*$|#if 1 /* declared even after rpcndr.h: includers may wrap this in a namespace */|' \
        "$prefix/include/jconfig.h"
    grep -q 'declared even after rpcndr.h' "$prefix/include/jconfig.h" ||
        { log "jconfig.h: its boolean typedef was not found"; exit 1; }

    log "pugixml $xml_version"
    fetch_source pugixml "$xml_version" "$work/pugixml"
    cmake_cross "$work/pugixml/src" "$work/pugixml/build" \
        -DPUGIXML_BUILD_TESTS=OFF -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include

    rm -rf "$work"
    touch "$prefix/.complete"
fi

if [ "$with_benchmark" -eq 1 ]; then
    bench_version=$(installed_source_version libbenchmark-dev)
    bench_prefix=$prefix/benchmark-$(printf '%s' "$bench_version" | tr -c 'A-Za-z0-9.\n' '_')
    if [ ! -f "$bench_prefix/.complete" ]; then
        rm -rf "$bench_prefix" "$work"
        log "benchmark $bench_version"
        fetch_source benchmark "$bench_version" "$work/benchmark"
        prefix_saved=$prefix
        prefix=$bench_prefix
        cmake_cross "$work/benchmark/src" "$work/benchmark/build" \
            -DGIT_VERSION="$(echo "$bench_version" | sed 's/^[0-9]*://; s/-[^-]*$//')" \
            -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
            -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
            -DCMAKE_INSTALL_LIBDIR=lib
        prefix=$prefix_saved
        rm -rf "$work"
        touch "$bench_prefix/.complete"
    fi
fi

echo "$prefix"
