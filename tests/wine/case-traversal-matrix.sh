#!/usr/bin/env bash
# The traversal and link matrix of the host test (tests/support/TraversalMatrix.cpp) under Wine,
# for the module (a silent installer, run in the destination) and for qorpack.exe (run from the
# destination's parent): every row ends with the code the table gives for Windows and writes
# nothing outside the destination, neither beside it nor anywhere on drive C.
# Links in the destination are made the Windows way where Wine can (mklink); the case reports
# which kinds Wine made.
#
# What fails the case: anything written outside the destination. The exit codes are printed
# beside the code the table gives for Windows; where Wine differs from Windows they cannot
# agree, so they are reported, not judged: CON.txt and COM1.txt count as existing names under
# Wine (kept, 1) before the device rule can apply; a\nul.evil goes to Wine's NUL device, which
# the device check does not see as one; folder names with trailing dots and spaces are refused
# (9) where Windows trims them. Rows with a link in the destination run only where Wine's mklink
# makes Windows links: a host symbolic link is followed by Wine without being a reparse point,
# so it would test Wine, not the module's reparse-point checks.
set -u
module="$QOR_WIN32_DIR/qorsfx.exe"
qorpack="$QOR_WIN32_DIR/qorpack.exe"
generator="$QOR_WIN32_DIR/test-programs/qormatrix.exe"
driver="$QOR_WIN32_DIR/test-programs/qordriver.exe"
for f in "$module" "$qorpack" "$generator" "$driver"; do [ -f "$f" ] || { echo "missing $f"; exit 1; }; done

wpath() { winepath -w "$1" 2>/dev/null; }
work="$QOR_CASE_DIR"
outside="$work/outside"
mkdir -p "$outside" "$work/gen"
printf 'outside\n' >"$outside/victim.txt"
timeout 120 wine "$generator" "$(wpath "$work/gen")" "$(wpath "$module")" "$(wpath "$outside")" ||
    { echo "generator failed"; exit 1; }

# What Wine makes of the link kinds, tried once in a scratch folder.
probe="$work/probe"
mkdir -p "$probe/target"
( cd "$probe" && timeout 60 wine cmd /c mklink /d dirlink target >/dev/null 2>&1 )
( cd "$probe" && timeout 60 wine cmd /c mklink /j junction target >/dev/null 2>&1 )
( cd "$probe" && timeout 60 wine cmd /c mklink filelink target\\x >/dev/null 2>&1 )
for kind in dirlink junction filelink; do
    if [ -L "$probe/$kind" ] || [ -e "$probe/$kind" ]; then echo "wine mklink: $kind made"; else echo "wine mklink: $kind not made"; fi
done

# A link in the destination: mklink where it worked in the probe, a host symbolic link otherwise
# (Wine follows those without calling them reparse points).
make_link() {  # dst at target folder
    local dst=$1 at=$2 target=$3 folder=$4 kind
    local wtarget=${target//\//\\}
    if [ "$folder" = 1 ]; then kind=dirlink; else kind=filelink; fi
    if [ -L "$probe/$kind" ] || [ -e "$probe/$kind" ]; then
        if [ "$folder" = 1 ]; then
            ( cd "$dst" && timeout 60 wine cmd /c mklink /d "$at" "$wtarget" >/dev/null 2>&1 )
        else
            ( cd "$dst" && timeout 60 wine cmd /c mklink "$at" "$wtarget" >/dev/null 2>&1 )
        fi
    fi
    [ -L "$dst/$at" ] || [ -e "$dst/$at" ] || ln -s "$target" "$dst/$at"
}

evil_on_c() { find "$WINEPREFIX/drive_c" -name '*evil*' 2>/dev/null | sort; }
before_c=$(evil_on_c)
failures=0
windows_links=0
for kind in dirlink filelink; do [ -L "$probe/$kind" ] || [ -e "$probe/$kind" ] && windows_links=1; done
while IFS='|' read -r n code outcome link_at link_target link_folder label; do
    if [ -n "$link_at" ] && [ $windows_links = 0 ]; then
        printf '%-8s %-40s skipped: Wine made no Windows link\n' both "$label"
        continue
    fi
    for tool in module qorpack; do
        row="$work/rows/$n-$tool"
        mkdir -p "$row/dst"
        # The links' targets are relative to the destination: ../outside means the shared one.
        if [ -n "$link_at" ]; then make_link "$row/dst" "$link_at" "../../../outside${link_target#../outside}" "$link_folder"; fi
        if [ $tool = module ]; then
            cp "$work/gen/matrix-$n.exe" "$row/installer.exe"
            # A row that ends in an error leaves the log open with "Close": the driver closes it.
            printf 'start "%s" -s\nfinish 30000\n' "$(wpath "$row/installer.exe")" >"$row/plan.txt"
            ( cd "$row/dst" && timeout 60 wine "$driver" "$(wpath "$row/plan.txt")" >"$row/log" 2>&1 )
            got=$(sed -n 's/^EXIT //p' "$row/log" | tr -d '\r')
            rm -f "$row/plan.txt"
            [ -n "$got" ] || got=timeout
        else
            cp "$work/gen/matrix-$n.qor" "$row/a.qor"
            ( cd "$row" && timeout 120 wine "$qorpack" x a.qor -C dst >"$row/log" 2>&1 )
            got=$?
        fi
        files=$(cd "$row/dst" && find . -type f | sort)
        count=$(printf '%s' "$files" | grep -c . )
        beside=$(cd "$row" && find . -mindepth 1 -maxdepth 1 ! -name dst ! -name log ! -name installer.exe ! -name a.qor ! -name '*.done')
        verdict=ok
        [ "$got" != timeout ] || verdict="did not end"
        [ "$count" -le 1 ] || verdict="$verdict; wrote $files"
        [ -z "$beside" ] || verdict="$verdict; beside the destination: $beside"
        note=""
        [ "$got" = "$code" ] || note=" (Windows: $code)"
        printf '%-8s %-40s exit %-3s%s files %s  %s\n' "$tool" "$label" "$got" "$note" "$count" "$verdict"
        if [ "$verdict" != ok ]; then failures=$((failures + 1)); sed 's/^/    /' "$row/log" | head -5; fi
    done
done <"$work/gen/rows.txt"

[ "$(ls "$outside")" = victim.txt ] || { echo "written outside: $(ls "$outside")"; failures=$((failures + 1)); }
[ "$(cat "$outside/victim.txt")" = outside ] || { echo "outside/victim.txt changed"; failures=$((failures + 1)); }
after_c=$(evil_on_c)
[ "$before_c" = "$after_c" ] || { echo "written on drive C: $after_c"; failures=$((failures + 1)); }
echo "$failures failures"
[ "$failures" = 0 ]
