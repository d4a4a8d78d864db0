#!/usr/bin/env bash
# A Shortcut folder stays below its menu or desktop, as Delete stays inside the destination: a
# folder with a parent step or an absolute folder makes no link and no folder anywhere (not
# beside the menu, not a drive-letter tree inside the desktop), while the other shortcuts of
# the script are still made.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
cp "$recorder" "$src/app.exe"
dest="$QOR_CASE_DIR/dest"
wdest=$(wpath "$dest")
tag="QorConfined$$"
abs="$QOR_CASE_DIR/absolute"
cat >"$QOR_CASE_DIR/script.txt" <<SCRIPT
Path=$wdest
Shortcut=P, app.exe, ..\\..\\..\\$tag-up, , $tag Up
Shortcut=D, app.exe, $tag\\..\\..\\$tag-up2, , $tag Up2
Shortcut=D, app.exe, $(wpath "$abs"), , $tag Abs
Shortcut=D, app.exe, $tag, , $tag Kept
SCRIPT
"$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/setup.exe" -C "$src" .

users=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows | grep -v /Public/ | head -n1)
profile=${users%/AppData/Roaming/Microsoft/Windows}
desktop="$profile/Desktop"
cleanup() { rm -rf "$desktop/$tag" "$desktop/Z:" "$desktop/z:"; find "$WINEPREFIX/drive_c" -depth -name "$tag-up*" -exec rm -rf {} + 2>/dev/null || true; }
trap cleanup EXIT
cleanup

set +e
timeout 120 wine "$QOR_CASE_DIR/setup.exe" -s
code=$?
set -e
[ "$code" -eq 0 ] || { echo "exit code $code"; exit 1; }

[ -f "$desktop/$tag/$tag Kept.lnk" ] || { echo "the confined shortcut was not made"; ls -R "$desktop"; exit 1; }
escaped=$(find "$WINEPREFIX/drive_c" -name "$tag-up*" 2>/dev/null)
[ -z "$escaped" ] || { echo "a parent step made: $escaped"; exit 1; }
[ ! -e "$abs" ] || { echo "an absolute folder was made"; exit 1; }
drives=$(find "$desktop" -maxdepth 1 -iname '?:' 2>/dev/null)
[ -z "$drives" ] || { echo "a drive-letter tree in the desktop: $drives"; exit 1; }
[ -z "$(find "$WINEPREFIX/drive_c" -name "$tag Up*.lnk" -o -name "$tag Abs.lnk" 2>/dev/null)" ] ||
    { echo "a link was made for an outside folder"; exit 1; }
echo "shortcut folders stayed below their menus"
