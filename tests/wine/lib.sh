# Shared by the Wine cases that drive the installer's dialogs: source it from a case.
#
#   drive PLAN OUT     runs the test driver over PLAN (its steps: tests/wine/programs/Driver.cpp),
#                      writing what it saw to OUT; takes the screenshots it asks for into
#                      $QOR_SHOTS_DIR. Returns the driver's exit code. A "shot NAME" step is also
#                      a point where the case acts on the world: a function on_shot_NAME, when
#                      the case defines one, runs after the picture and before the driver goes on.
#   wpath PATH         the Windows form of a host path
#   expect OUT TEXT    fails the case unless OUT has a line containing TEXT
#   reject OUT TEXT    fails the case if OUT has a line containing TEXT

#   qorpack, module    the host qorpack and the module under test
#   record             with QOR_RECORD exported: the file the recorder program writes, for cases
#                      whose installers carry it ($recorder)

qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
recorder="$QOR_WIN32_DIR/test-programs/qor_recorder.exe"
record="$QOR_CASE_DIR/record.txt"
driver="$QOR_WIN32_DIR/test-programs/qordriver.exe"
[ -f "$driver" ] || { echo "missing $driver"; exit 1; }
mkdir -p "${QOR_SHOTS_DIR:=$QOR_CASE_DIR/shots}"

wpath() { winepath -w "$1" 2>/dev/null; }

QOR_RECORD=$(wpath "$record")
export QOR_RECORD

drive() {
    local plan=$1 out=$2 line name status
    : >"$out"
    # The driver asks for a screenshot with "SHOT NAME" and waits for NAME.done.
    while IFS= read -r line; do
        line=${line%$'\r'}
        printf '%s\n' "$line" >>"$out"
        printf '    %s\n' "$line"
        case "$line" in
            "SHOT "*)
                name=${line#SHOT }
                import -window root "$QOR_SHOTS_DIR/$(basename "$QOR_CASE_DIR")-$name.png" 2>/dev/null ||
                    echo "    (screenshot $name failed)"
                if declare -F "on_shot_$name" >/dev/null; then "on_shot_$name"; fi
                : >"$name.done"
                ;;
        esac
    done < <(timeout 180 wine "$driver" "$plan" 2>/dev/null; echo "DRIVER-EXIT $?")
    status=$(sed -n 's/^DRIVER-EXIT //p' "$out")
    return "${status:-1}"
}

expect() {
    grep -qF -- "$2" "$1" || { echo "expected a line with: $2"; exit 1; }
}

reject() {
    if grep -qF -- "$2" "$1"; then echo "unexpected line with: $2"; exit 1; fi
}

# The demo installer script (title, text, license, a fixed destination) written to FILE.
demo_script() {
    cat >"$1" <<SCRIPT
Title=Demo Setup
Text
{
Welcome to the <b>demo</b>.
}
License=Demo license
{
You may use this demo.
}
Path=$(wpath "$2")
SCRIPT
}
