#!/usr/bin/env bash
# Installs on Debian what scripts/demo.sh and scripts/test.sh need and nothing more: CMake and
# Ninja, the host and MinGW compilers, GoogleTest, clang with its runtime libraries (libFuzzer
# among them) for the fuzz targets, Wine and Xvfb for the Windows cases, ImageMagick for their
# screenshots, python3 for their fixtures, openssl and osslsigncode for the signed installer
# (run as root; safe to run again).
# Touches apt only when something is missing, and never asks a question.
#   scripts/install-deps.sh [--bench]   --bench adds the benchmarks' peers: Google Benchmark,
#                                       zlib, liblzma, xz, gzip, zstd, OpenSSL, NSIS,
#                                       libdeflate, GNU time (peak memory)
set -eu

packages=(cmake ninja-build g++ libgtest-dev g++-mingw-w64-i686 wine wine32:i386 xvfb
          imagemagick python3 clang libclang-rt-dev openssl osslsigncode)
case ${1:-} in
    '') ;;
    --bench) packages+=(libbenchmark-dev zlib1g-dev liblzma-dev xz-utils gzip zstd openssl nsis
                        libdeflate-tools time) ;;
    *) echo "usage: $0 [--bench]" >&2; exit 2 ;;
esac

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: everything is installed"
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing ${missing[*]}; run this script as root" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# Wine's 32-bit half comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
apt-get update -q
apt-get install -y -q "${missing[@]}" </dev/null
