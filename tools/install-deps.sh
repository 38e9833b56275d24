#!/bin/sh
# Installs every build, test and benchmark dependency from Debian 12 packages.
# Idempotent: apt-get skips what is already there.
set -eu
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    build-essential clang libclang-rt-14-dev cmake ninja-build pkg-config git ca-certificates \
    juce-modules-source \
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libeigen3-dev libpugixml-dev \
    libpng-dev libjpeg-dev zlib1g-dev \
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev \
    libfreetype-dev libfontconfig1-dev libgl-dev \
    xvfb xauth x11-utils qemu-user imagemagick python3 \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    googletest dpkg-dev debian-archive-keyring bzip2 xz-utils \
    wine wine64 >/dev/null
