#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, ASan+UBSan, build/fuzz), makes their seed
# corpora from archives qorpack makes, and runs every target for a bounded time. Prints the
# executions of each target; exits non-zero when a target found a crash, a leak, a timeout or an
# allocation over the cap (the input is kept under build/fuzz/artifacts/<target>/).
#
#   bash scripts/fuzz.sh HOURS          the long run: every target for HOURS (may be a fraction),
#                                       going on past what it finds
#   bash scripts/fuzz.sh --seconds N    every target for N seconds (what scripts/test.sh runs)
#   bash scripts/fuzz.sh --minimise     the seed corpora, minimised again with what the corpora
#                                       under build/fuzz have learnt
#
# Targets run side by side, as many at a time as QOR_FUZZ_JOBS (default: the number of cores,
# at most 8). Each first replays its seed corpus (tests/fuzz/seeds/<target>/, small and
# minimised, kept in the repository) and its regression inputs; a failure there ends the target
# before its timed run. Corpora grow in build/fuzz/corpus/<target>/ and are kept between runs;
# `bash scripts/fuzz.sh --minimise` folds them into the seed corpora. A crash found becomes a
# regression input: copy it to tests/fuzz/regressions/<target>/, where the host-asan tests
# replay it.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=
minimise=
long=
case ${1:-} in
    --seconds) seconds=${2:?--seconds needs a number} ;;
    --minimise) minimise=1 ;;
    ''|-h|--help) sed -n '2,20p' "$0"; exit 2 ;;
    *) seconds=$(python3 -c "import sys; print(max(1, int(float(sys.argv[1]) * 3600)))" "$1") || exit 2
       long=1 ;;
esac
cores=$(nproc 2>/dev/null || echo 2)
jobs=${QOR_FUZZ_JOBS:-$(( cores < 8 ? cores : 8 ))}

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs" >/dev/null || {
    echo "fuzz: build failed" >&2
    cmake --build --preset fuzz -j "$jobs" 2>&1 | grep -E 'error|FAILED' | head -20 >&2
    exit 1
}
bin=build/fuzz/fuzz
bash tests/fuzz/make-seeds.sh build/fuzz/qorpack build/fuzz/seeds "$bin/fuzz_lz_seeds" >/dev/null || {
    echo "fuzz: making the seeds failed" >&2
    exit 1
}

# Allocation caps: no single allocation beyond 512 MB (the largest model a stream may claim is
# 256 MB), no process beyond 2 GB.
caps=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=30)
# The kept inputs are replayed for crashes and sanitizer reports under the process cap only: an
# input kept for an allocation beyond the cap that is not mended yet must not keep its target
# from fuzzing.
replay_caps=(-rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=30)
# A long run goes on past what it finds (each in its own artifact), so that hours are not lost
# to the first finding; a bounded one stops at it.
keep_going=()
[ -n "$long" ] && keep_going=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)

run_target() {
    local t=$1
    local b=$root/build/fuzz
    local corpus=$b/corpus/$t artifacts=$b/artifacts/$t/ work=$b/work/$t
    mkdir -p "$corpus" "$artifacts" "$work"
    touch "$b/$t.started"
    local fixed=()
    [ -d "tests/fuzz/seeds/$t" ] && fixed+=("$root/tests/fuzz/seeds/$t")
    [ -d "tests/fuzz/regressions/$t" ] && fixed+=("$root/tests/fuzz/regressions/$t")
    # The kept inputs first, each once: what the repository holds must pass before new ground
    # is looked for.
    if [ ${#fixed[@]} -ne 0 ]; then
        (cd "$work" && "$b/fuzz/fuzz_$t" "${replay_caps[@]}" -runs=0 -artifact_prefix="$artifacts" "${fixed[@]}") \
            >"$b/$t.log" 2>&1 || { echo $? >"$b/$t.rc"; return; }
    fi
    # The seeds only feed the corpus; new inputs go to the first folder. Whatever a target might
    # write by a relative name lands in its work folder.
    local seeds=()
    [ -d "tests/fuzz/seeds/$t" ] && seeds+=("$root/tests/fuzz/seeds/$t")
    (cd "$work" && "$b/fuzz/fuzz_$t" "${caps[@]}" "${keep_going[@]}" -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" "$b/seeds/$t") >>"$b/$t.log" 2>&1
    echo $? >"$b/$t.rc"
}

mapfile -t targets <"$bin/targets.txt"
if [ -n "$minimise" ]; then
    # Only inputs that reach an edge no other reaches are kept (hit counts do not count), so
    # that the corpora stay small.
    for t in "${targets[@]}"; do
        fresh=build/fuzz/minimised/$t
        rm -rf "$fresh" && mkdir -p "$fresh" tests/fuzz/seeds/$t "build/fuzz/corpus/$t"
        mkdir -p "build/fuzz/artifacts/$t"
        "$bin/fuzz_$t" "${caps[@]}" -merge=1 -use_counters=0 -artifact_prefix="build/fuzz/artifacts/$t/" \
            "$fresh" "tests/fuzz/seeds/$t" \
            "build/fuzz/corpus/$t" "build/fuzz/seeds/$t" >"build/fuzz/$t.merge.log" 2>&1 || {
            echo "fuzz: minimising $t failed (build/fuzz/$t.merge.log)" >&2
            exit 1
        }
        rm -rf "tests/fuzz/seeds/$t" && mv "$fresh" "tests/fuzz/seeds/$t"
        echo "seeds: $t $(ls "tests/fuzz/seeds/$t" | wc -l) files, $(du -sb "tests/fuzz/seeds/$t" | cut -f1) bytes"
    done
    exit 0
fi

echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
    run_target "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

failed=()
printf '%-20s %14s %10s %8s  %s\n' target executions exec/s corpus result
for t in "${targets[@]}"; do
    log=build/fuzz/$t.log
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    # A long run (forked) reports on its progress lines only.
    [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\): .*/\1/p' "$log" | tail -1)
    [ -n "$rate" ] || rate=$(sed -n 's/^#[0-9]*: .*exec\/s \([0-9]*\).*/\1/p' "$log" | tail -1)
    corpus=$(ls "build/fuzz/corpus/$t" | wc -l)
    rc=$(cat "build/fuzz/$t.rc")
    found=$(find "build/fuzz/artifacts/$t" -type f -newer "build/fuzz/$t.started" 2>/dev/null | wc -l)
    result=ok
    if [ -n "$long" ] && [ "$found" != 0 ]; then
        result="FOUND: $found inputs in build/fuzz/artifacts/$t/ ($(grep -oE 'oom/timeout/crash: [0-9/]+' "$log" | tail -1))"
        failed+=("$t")
    elif [ "$rc" != 0 ]; then
        result="FOUND: $(grep -m1 -oE 'ERROR: [A-Za-z]+: [^ ]+( [^ ]+)?|ERROR: libFuzzer: [a-z-]+' "$log" || echo "exit $rc")"
        failed+=("$t")
    fi
    printf '%-20s %14s %10s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "$corpus" "$result"
done
if [ ${#failed[@]} -ne 0 ]; then
    for t in "${failed[@]}"; do
        echo "---- $t (build/fuzz/$t.log)"
        grep -E -A25 '^==[0-9]+==ERROR|runtime error|^SUMMARY|Test unit written' "build/fuzz/$t.log" | head -60
    done
    exit 1
fi
