#!/usr/bin/env bash
# Shortcut in a silent installer, one per folder kind, read back through the shell link object:
# the desktop link is named after the program with ".lnk" after its extension; the programs
# menu link goes into sub-folders created along its path with its description, name and icon;
# a quoted target keeps its spaces and passes what follows as arguments; a target found before
# a space or "/" passes the rest as arguments. Targets are full paths in the destination and the
# working folder is the target's.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src/My Tools"
cp "$recorder" "$src/app.exe"
cp "$recorder" "$src/My Tools/run.exe"
dest="$QOR_CASE_DIR/dest"
wdest=$(wpath "$dest")

# Unique names, so that links of earlier runs in the shared prefix cannot pass for these.
tag="QorCase$$"
cat >"$QOR_CASE_DIR/script.txt" <<SCRIPT
Path=$wdest
Shortcut=D, app.exe
Shortcut=P, "My Tools\\run.exe /x  y", $tag\\Sub, Run it, Runner, app.exe
Shortcut=s, """My Tools\\run.exe"" -v", , , $tag Quoted.LNK
Shortcut=T, app.exe/q, , , $tag Startup
SCRIPT
"$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/setup.exe" -C "$src" .

users=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows | grep -v /Public/ | head -n1)
profile=${users%/AppData/Roaming/Microsoft/Windows}
menu="$users/Start Menu"
desktop_link="$profile/Desktop/app.exe.lnk"
links=("$desktop_link" "$menu/Programs/$tag/Sub/Runner.lnk" "$menu/$tag Quoted.LNK"
       "$menu/Programs/StartUp/$tag Startup.lnk")
cleanup() { rm -rf "${links[@]}" "$menu/Programs/$tag"; }
trap cleanup EXIT
cleanup

set +e
timeout 120 wine "$QOR_CASE_DIR/setup.exe" -s
code=$?
set -e
[ "$code" -eq 0 ] || { echo "exit code $code"; exit 1; }

expect_line() { grep -qxF -- "$2" "$1" || { echo "expected the line: $2"; exit 1; }; }
readlink_() {  # link; the fields follow in $record
    [ -f "$1" ] || { echo "missing link $1"; ls -R "$menu" "$profile/Desktop"; exit 1; }
    rm -f "$record"
    timeout 120 wine "$dest/app.exe" readlink "$(wpath "$1")"
    cat "$record"
}

readlink_ "$desktop_link"
expect_line "$record" "target=$wdest\\app.exe"
expect_line "$record" "arguments="
expect_line "$record" "workdir=$wdest"

readlink_ "${links[1]}"
expect_line "$record" "target=$wdest\\My Tools\\run.exe"
expect_line "$record" "arguments=/x  y"
expect_line "$record" "description=Run it"
expect_line "$record" "workdir=$wdest\\My Tools"
expect_line "$record" "icon=app.exe"

readlink_ "${links[2]}"
expect_line "$record" "target=$wdest\\My Tools\\run.exe"
expect_line "$record" "arguments= -v"

readlink_ "${links[3]}"
expect_line "$record" "target=$wdest\\app.exe"
expect_line "$record" "arguments=/q"
echo "shortcuts made in every folder kind"
