#!/usr/bin/env bash
# Runs every fuzz harness of tests/fuzz under libFuzzer within a fixed
# budget of wall-clock time, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (bash .ci/fuzz.sh [budget in seconds, default
# 300]). The harnesses share the budget: with J of them running at once
# (ZWMOT_CI_JOBS, or one per core) each gets budget * J / harnesses seconds,
# at least 10, so two cores give every harness about 35 s of fuzzing after
# its corpus is loaded. Starts from the corpora in the repository; new
# inputs go to a scratch directory. Any crash, leak, timeout, out-of-memory
# or sanitizer report fails the run and leaves the input in
# build-ci-clang/artifacts (replay it with the harness's _replay program to
# read the failed check).
set -Eeuo pipefail
trap 'echo "FUZZ FAILED: command at line $LINENO exited with $?" >&2' ERR

cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly BUDGET="${1:-300}"
readonly JOBS="${ZWMOT_CI_JOBS:-$(nproc)}"
readonly BUILD=build-ci-clang

# The whole tree gets libFuzzer's coverage instrumentation, so the library
# under the harnesses is explored, not only the harnesses. The same
# configuration as .ci/clang.sh: after it, only the harnesses are linked.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DZWMOT_WERROR=ON -DZWMOT_SANITIZE=address,undefined \
    -DZWMOT_BUILD_BENCH=ON -DZWMOT_BUILD_FUZZERS=ON \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
mapfile -t fuzzers < "$BUILD/tests/fuzz/fuzzers.txt"
at_once=$((JOBS < ${#fuzzers[@]} ? JOBS : ${#fuzzers[@]}))
SECONDS_EACH=$((BUDGET * at_once / ${#fuzzers[@]}))
((SECONDS_EACH >= 10)) || SECONDS_EACH=10
readonly SECONDS_EACH
names=()
for line in "${fuzzers[@]}"; do names+=("${line%% *}"); done
cmake --build "$BUILD" -j "$JOBS" --target "${names[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$BUILD/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {  # <name> <corpus>
    local name="$1" corpus="$2"
    mkdir -p "$work/$name"
    # -close_fd_mask=2: the library logs every frame to standard error;
    # libFuzzer and the sanitizers keep a copy of it for their reports.
    if timeout $((SECONDS_EACH + 120)) "$BUILD/tests/fuzz/$name" -max_total_time="$SECONDS_EACH" \
            -timeout=10 -rss_limit_mb=2048 -max_len=2048 -close_fd_mask=2 -print_final_stats=1 \
            -artifact_prefix="$PWD/$BUILD/artifacts/$name-" "$work/$name" "$corpus" > "$work/$name.log" 2>&1; then
        printf '  %-22s %10s runs  ok\n' "$name" \
            "$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || echo '?')"
        return 0
    fi
    echo "  $name FAILED:"
    tail -60 "$work/$name.log"
    return 1
}

echo "fuzzing ${#fuzzers[@]} harnesses for ${SECONDS_EACH}s each, $JOBS at a time (budget ${BUDGET}s)"
pids=()
failed=0
for line in "${fuzzers[@]}"; do
    run_one ${line} &
    pids+=($!)
    if ((${#pids[@]} >= JOBS)); then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
if ((failed)); then
    echo "FUZZ FAILED: see the reports above; inputs in $BUILD/artifacts" >&2
    exit 1
fi
echo "fuzzing passed"
