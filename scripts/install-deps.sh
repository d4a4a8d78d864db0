#!/usr/bin/env bash
# Installs what building and testing needs on Debian (clang and its runtime libraries, libFuzzer
# among them, build the fuzz targets) (run as root; safe to run again).
# Touches apt only when something is missing, and never asks a question.
#   scripts/install-deps.sh [--bench]   --bench adds the peers of bench/installer/run.sh
set -eu

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
          g++-mingw-w64-i686 wine wine32:i386 xvfb xauth python3 gzip xz-utils openssl
          imagemagick clang libclang-rt-dev)
if [ "${1:-}" = "--bench" ]; then
    packages+=(nsis libdeflate-tools)
fi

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
