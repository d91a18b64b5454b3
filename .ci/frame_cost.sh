#!/usr/bin/env bash
# Instructions per frame on every build of the cost table (x86-64 under
# callgrind, aarch64 under qemu with the project's counting plugin), printed
# into the log, and the aarch64 count of a steady run twice: the same
# figures, span by span.
set -Eeuo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly BUILD_ROOT=build-ci-cost
bash bench/frame_cost_table.sh --build-root "$BUILD_ROOT" --jobs "$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for run in 1 2; do
    qemu-aarch64 -cpu cortex-a76 \
        -plugin "$BUILD_ROOT/x86_64-gcc/bench/qemu-count/libzwmot_qemu_count.so,out=$work/run$run.txt,each=on" \
        "$BUILD_ROOT/aarch64-gcc/bench/zwmot_frame_cost" steady 60 > /dev/null 2>&1
    grep -q '^spans=60 .* unbalanced=0 ' "$work/run$run.txt" || { cat "$work/run$run.txt" >&2; exit 1; }
done
cmp "$work/run1.txt" "$work/run2.txt" || { echo "frame_cost: two runs counted differently" >&2; exit 1; }
echo "frame_cost: the same count twice: $(head -1 "$work/run1.txt")"
