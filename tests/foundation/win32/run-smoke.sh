#!/bin/sh
# Builds the Windows platform smoke test with the MinGW cross compiler and runs it under Wine.
set -e
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/foundation-smoke}
mkdir -p "$out"
i686-w64-mingw32-g++ -std=c++20 -O1 -fno-exceptions -fno-rtti -static -I"$root" \
  "$root/tests/foundation/win32/PlatformSmoke.cpp" \
  "$root"/platform/*.cpp "$root"/platform/win32/*.cpp \
  "$root/shell/ExitStatus.cpp" "$root/shell/MessageLog.cpp" "$root/shell/Hooks.cpp" \
  "$root/shell/Texts.cpp" "$root/shell/ShellState.cpp" "$root/extract/DiskFile.cpp" \
  -o "$out/platform_smoke.exe"
WINEDEBUG=-all wine "$out/platform_smoke.exe"
