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
#   unattended OUT COMMAND...
#                      starts COMMAND (the installer's Windows path and its switches) through the
#                      driver as a run that must end by itself within a minute without ever
#                      showing a window; what the driver saw goes to OUT, the exit code to $code
#   log_ends LOG CODE  fails the case unless every line of the log file LOG starts with its time
#                      and the last one gives the exit code CODE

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

# What the module puts behind a message box's text so that its last character stays in sight.
nbsp=$(printf '\302\240')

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

unattended() {
    local out=$1
    shift
    printf 'start %s\nsilent 60000\n' "$*" >"$out.plan"
    drive "$out.plan" "$out" || { echo "the silent run did not end by itself without a window"; exit 1; }
    code=$(sed -n 's/^EXIT //p' "$out")
}

log_ends() {
    local log=$1 stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '
    [ -f "$log" ] || { echo "no log file $log"; exit 1; }
    if tr -d '\r' <"$log" | grep -qvE "$stamp"; then
        echo "log lines without their time:"
        tr -d '\r' <"$log" | grep -vE "$stamp"
        exit 1
    fi
    local last
    last=$(tail -n1 "$log" | tr -d '\r' | cut -d' ' -f3-)
    [ "$last" = "Exit code $2" ] || { echo "the log ends with '$last', not 'Exit code $2'"; exit 1; }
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
