#!/usr/bin/env bash
# Builds the whole tree with clang, warnings as errors, under
# AddressSanitizer + UndefinedBehaviorSanitizer, and runs the suite
# (without the soak benchmark) including the fuzz corpus replays. The build
# also carries libFuzzer's coverage instrumentation and the libFuzzer
# harnesses, so that .ci/fuzz.sh, configured the same, reuses it.
set -Eeuo pipefail
trap 'echo "CLANG FAILED: command at line $LINENO exited with $?" >&2' ERR

cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly JOBS="${ZWMOT_CI_JOBS:-$(nproc)}"
readonly BUILD=build-ci-clang

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DZWMOT_WERROR=ON -DZWMOT_SANITIZE=address,undefined \
    -DZWMOT_BUILD_BENCH=ON -DZWMOT_BUILD_FUZZERS=ON \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
cmake --build "$BUILD" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -LE soak --no-tests=error
