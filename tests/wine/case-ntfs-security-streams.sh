#!/usr/bin/env bash
# Security descriptors and named streams under Wine, in three steps:
#  1. What Wine does with the calls, read back through the system by a test program.
#  2. An installer whose archive carries streams and a descriptor behind its files (written by
#     the archive writer in that program) restores them when run silently.
#  3. qorpack.exe stores the descriptors of files under Wine (--ntfs-security, --ntfs-streams),
#     and the installer it makes, and qorpack.exe extract, give the extracted files the same
#     descriptors; the host qorpack extracts the files and counts what it left out.
#
# What Wine 8 implements, as this case finds it (it fails when that changes, so the notes below
# stay true):
#  - SetFileSecurityW succeeds, but Wine keeps no descriptor: it maps the DACL onto the Unix
#    mode bits, and GetFileSecurityW builds a descriptor from those bits again (owner and group
#    are always the current user's, SYSTEM always has full access). A DACL that lets the owner
#    only read reads back as such, without the Everyone entry.
#  - Named streams do not exist: CreateFileW("f:s") makes a separate Unix file named "f:s"
#    beside f, which reads back by that name; FindFirstStreamW fails (ERROR_HANDLE_EOF, the
#    "no streams" answer). So the module's stream writes land in those files, and qorpack.exe
#    finds no streams to store. That a real NTFS volume takes them as streams of the base file
#    (and that the base file's read-only attribute and last write time are kept around writing
#    one) rests on the API contract only.
set -eu -o pipefail
tool="$QOR_WIN32_DIR/test-programs/ntfs_win32_test.exe"
qorpack_exe="$QOR_WIN32_DIR/qorpack.exe"
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
for f in "$tool" "$qorpack_exe" "$qorpack" "$module"; do
    [ -f "$f" ] || { echo "missing $f"; exit 1; }
done
cd "$QOR_CASE_DIR"

t() { timeout 120 wine "$tool" "$@" | tr -d '\r'; }
wpath() { winepath -w "$1" 2>/dev/null; }
fail() { echo "$1"; exit 1; }
same() { [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"; }

# 1. The calls themselves.
mkdir probe
t write probe/f.txt base >/dev/null
default=$(t sddl probe/f.txt)
echo "descriptor of a new file: $default"
user=${default#O:}
user=${user%%G:*}
group=${default#*G:}
group=${group%%D:*}
[ -n "$user" ] && [ -n "$group" ] || fail "no owner or group in '$default'"
case "$default" in *";;;WD)"*) ;; *) fail "a new file has no Everyone entry" ;; esac
locked="O:${user}G:${group}D:P(A;;FR;;;${user})"
t set-sddl probe/f.txt "$locked" || fail "SetFileSecurityW failed"
restricted=$(t sddl probe/f.txt)
echo "read back after an owner-read-only DACL: $restricted"
case "$restricted" in *";;;WD)"*) fail "the Everyone entry survived SetFileSecurityW" ;; esac
case "$restricted" in *"(A;;FA;;;${user})"*) fail "the owner kept full access" ;; esac
case "$(stat -c %A probe/f.txt)" in *w*) fail "the file is still writable on the Unix side" ;; esac

t write probe/g.txt base >/dev/null
t write probe/g.txt:s "stream data" >/dev/null || fail "a stream could not be created"
same "stream read back" "$(t read probe/g.txt:s)" "stream data"
same "base after the stream" "$(t read probe/g.txt)" "base"
[ -f "probe/g.txt:s" ] && echo "Wine keeps the stream g.txt:s as a file of that name"
streams=$(t streams probe/g.txt || true)
echo "FindFirstStreamW on g.txt: $streams"

# 2. An installer with streams and a descriptor behind its files.
t installer "$(wpath "$module")" setup1.exe "$locked" || fail "the installer was not written"
"$qorpack" list --verbose setup1.exe
mkdir out1
set +e
( cd out1 && timeout 120 wine ../setup1.exe -s )
code=$?
set -e
same "installer exit code" "$code" 0
same "s.txt" "$(t read out1/s.txt)" "base"
same "stream :one" "$(t read out1/s.txt:one)" "first stream"
same "stream :two:\$DATA" "$(t read 'out1/s.txt:two:$DATA')" "second stream"
# ".\a:s", the one-character name: "a:s" would have named drive A.
same "stream of a" "$(t read out1/a:s)" "short name"
same "stream of r.txt" "$(t read out1/r.txt:s)" "read-only base"
case "$(stat -c %A out1/r.txt)" in *w*) fail "r.txt lost its read-only attribute" ;; esac
same "r.txt time" "$(date -u -d "@$(stat -c %Y out1/r.txt)" '+%F %T')" "2020-06-07 08:09:10"
same "descriptor of l.txt" "$(t sddl out1/l.txt)" "$restricted"
same "descriptor of p.txt" "$(t sddl out1/p.txt)" "$default"

# 3. qorpack.exe stores what Wine gives and the installer it builds restores it.
mkdir -p src/sub
printf 'plain\n' > src/plain.txt
printf 'locked\n' > src/sub/locked.txt
t set-sddl src/sub/locked.txt "$locked"
source_locked=$(t sddl src/sub/locked.txt)
timeout 120 wine "$qorpack_exe" create --ntfs-security --ntfs-streams --sfx "$(wpath "$module")" \
    setup2.exe -C src . || fail "qorpack.exe create failed"
listing=$(timeout 120 wine "$qorpack_exe" list setup2.exe | tr -d '\r')
echo "$listing"
grep -q 'locked.txt  \[security\]$' <<<"$listing" || fail "the listing shows no descriptor for locked.txt"
grep -q 'plain.txt  \[security\]$' <<<"$listing" || fail "the listing shows no descriptor for plain.txt"
mkdir out2
set +e
( cd out2 && timeout 120 wine ../setup2.exe -s )
code=$?
set -e
same "installer exit code" "$code" 0
diff -r src out2 || fail "the extracted tree differs"
same "descriptor of locked.txt" "$(t sddl out2/sub/locked.txt)" "$source_locked"
same "descriptor of plain.txt" "$(t sddl out2/plain.txt)" "$(t sddl src/plain.txt)"

# qorpack.exe extract restores them as the installer does.
timeout 120 wine "$qorpack_exe" extract -q setup2.exe -C exe-out || fail "qorpack.exe extract failed"
same "descriptor of locked.txt from qorpack.exe" "$(t sddl exe-out/sub/locked.txt)" "$source_locked"
timeout 120 wine "$qorpack_exe" extract -q setup1.exe -C exe-out1 || fail "qorpack.exe extract failed"
same "stream :one from qorpack.exe" "$(t read exe-out1/s.txt:one)" "first stream"
same "descriptor of l.txt from qorpack.exe" "$(t sddl exe-out1/l.txt)" "$restricted"

# The host qorpack extracts the files and says what it could not restore.
"$qorpack" extract setup2.exe -C host-out 2>host.err
cat host.err
grep -q 'not restored: this system has neither' host.err || fail "the host said nothing about the descriptors"
diff -r src host-out || fail "the host extraction differs"
echo "descriptors and streams restored as far as Wine keeps them"
