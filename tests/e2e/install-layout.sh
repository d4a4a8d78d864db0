#!/usr/bin/env bash
# cmake --install of a build: qorpack in bin/, the manual page, the bash completion (which
# completes in a plain bash too), and, where the build has a module to install, the module in
# share/qorsfx/, which the installed qorpack takes for --sfx default.
#   install-layout.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "$*"; exit 1; }
[ -x "$prefix/bin/qorpack" ] || fail "no bin/qorpack"
[ -f "$prefix/share/man/man1/qorpack.1" ] || fail "no manual page"
grep -q '^\.TH QORPACK 1' "$prefix/share/man/man1/qorpack.1" || fail "the manual page has no title line"
completion="$prefix/share/bash-completion/completions/qorpack"
[ -f "$completion" ] || fail "no bash completion"
got=$(bash -c 'source "$1"; COMP_WORDS=(qorpack create --exc); COMP_CWORD=2; _qorpack; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$got" = "--exclude --exclude-from" ] || fail "completion of --exc: '$got'"
"$prefix/bin/qorpack" --help | grep -q -- '--exclude PATTERN' || fail "the installed qorpack does not run"
if [ -f "$prefix/share/qorsfx/qorsfx.exe" ]; then
    mkdir -p "$prefix/src" && echo x > "$prefix/src/a.txt"
    "$prefix/bin/qorpack" create -q --sfx default "$prefix/setup.exe" -C "$prefix/src" . || fail "--sfx default failed"
    # The headers up to the PE checksum are the module's (qorpack stamps the checksum over the
    # whole installer, and may rewrite the manifest and version resources behind it).
    sum=$(( $(od -An -tu4 -j60 -N4 "$prefix/share/qorsfx/qorsfx.exe") + 88 ))
    cmp -n "$sum" "$prefix/setup.exe" "$prefix/share/qorsfx/qorsfx.exe" ||
        fail "the installer does not start with the installed module"
    "$prefix/bin/qorpack" test -q "$prefix/setup.exe" || fail "the installer does not test clean"
fi
echo "install layout as expected"
