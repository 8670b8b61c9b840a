#!/usr/bin/env bash
# Debian's JUCE has its bundled libpng and libjpeg removed and Debian ships no
# MinGW build of them: fetch Debian's own sources of both with apt-get source
# and cross-build static libraries. Everything, apt's lists included, stays
# inside <build>/image-libs; the machine's apt configuration is not touched.
# Usage: build-image-libs.sh <build folder> <toolchain file>
set -euo pipefail

build=$(realpath -m "$1")
toolchain=$(realpath "$2")
root="$build/image-libs"
prefix="$root/prefix"

if [ -f "$prefix/lib/libpng16.a" ] && [ -f "$prefix/lib/libjpeg.a" ]; then
    exit 0
fi

mkdir -p "$root/apt/lists/partial" "$root/apt/cache/archives/partial" "$root/apt/sources.d" "$root/src"
cat > "$root/apt/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
LIST

apt_options=(
    -o Dir::Etc::SourceList="$root/apt/sources.list"
    -o Dir::Etc::SourceParts="$root/apt/sources.d"
    -o Dir::State::Lists="$root/apt/lists"
    -o Dir::Cache="$root/apt/cache"
    -o Debug::NoLocking=1
    -o APT::Sandbox::User=root
)
apt-get "${apt_options[@]}" update -qq

cd "$root/src"
for package in libpng1.6 libjpeg-turbo; do
    ls -d "$root/src/$package"-*/ >/dev/null 2>&1 || apt-get "${apt_options[@]}" source -qq "$package"
done

cmake_options=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_PREFIX_PATH="$prefix"
    -DCMAKE_C_COMPILER_LAUNCHER=ccache
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
)

jpeg_source=$(ls -d "$root/src"/libjpeg-turbo-*/ | head -1)
cmake -S "$jpeg_source" -B "$root/build-jpeg" "${cmake_options[@]}" -Wno-dev \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF > /dev/null
cmake --build "$root/build-jpeg" --parallel "${ORVEL_JOBS:-6}" --target install > /dev/null
# JUCE reads libjpeg with JPEG_INTERNALS, as Debian's libjpeg-dev allows.
cp "$jpeg_source/jpegint.h" "$prefix/include/"
# JUCE includes jpeglib.h inside a namespace of its own, after windows.h: its
# boolean (unsigned char, as rpcndr.h's) must be declared there too.
sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1|' "$prefix/include/jconfig.h"

png_source=$(ls -d "$root/src"/libpng1.6-*/ | head -1)
cmake -S "$png_source" -B "$root/build-png" "${cmake_options[@]}" -Wno-dev \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include > /dev/null
cmake --build "$root/build-png" --parallel "${ORVEL_JOBS:-6}" --target install > /dev/null
