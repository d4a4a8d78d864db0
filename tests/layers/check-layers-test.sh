#!/usr/bin/env bash
# The layer check on small trees: each case is one include line in one file, and whether the check
# must accept it.
set -u
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
# file | include | accepted
while IFS='|' read -r file include accepted; do
    tree=$scratch/tree
    rm -rf "$tree"
    mkdir -p "$tree/$(dirname "$file")" "$tree/resources" "$tree/report"
    touch "$tree/resources/ResourceIds.h" "$tree/report/Beside.h"
    printf '#include "%s"\n' "$include" >"$tree/$file"
    if bash "$check" "$tree" >/dev/null 2>&1; then got=yes; else got=no; fi
    if [ "$got" != "$accepted" ]; then
        echo "FAIL: $file including \"$include\": accepted=$got, expected $accepted"
        failed=1
    fi
done <<'CASES'
report/A.cpp|platform/Types.h|yes
report/A.cpp|report/Texts.h|yes
report/A.cpp|file/DiskFile.h|no
platform/Memory.h|report/ExitStatus.h|no
platform/win32/X.cpp|platform/Types.h|yes
crypt/A.cpp|file/DiskFile.h|yes
archive/A.h|extract/PackedStream.h|no
extract/A.cpp|archive/ArchiveReader.h|yes
extract/A.cpp|shell/Script.h|no
shell/win32/A.cpp|textview/win32/HtmlView.h|yes
shell/win32/A.cpp|ResourceIds.h|yes
textview/A.cpp|report/Texts.h|yes
textview/win32/A.cpp|resources/ResourceIds.h|yes
textview/A.cpp|extract/ExtractRun.h|no
textview/A.cpp|shell/Script.h|no
report/A.cpp|Beside.h|yes
report/A.cpp|Elsewhere.h|no
report/A.cpp|ResourceIds.h|no
CASES
exit $failed
