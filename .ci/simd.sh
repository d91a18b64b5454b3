#!/usr/bin/env bash
# The plain vector form (ZWMOT_SIMD=portable) beside the vector builds: the
# whole suite with the goldens on x86-64 and on aarch64 under qemu, and the
# shared MOT files replayed by all four builds, byte-identical.
#
#   bash .ci/simd.sh <x86-64 vector build> <aarch64 vector build> <MOT dir>
#
# The vector builds are the ones .ci/run made already; this adds the two
# portable builds (tools and tests) and reuses the others' outputs.
set -Eeuo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly VECTOR_X86="$1" VECTOR_ARM="$2" MOT_DIR="$3"
readonly JOBS="$(nproc)"
readonly PORTABLE_X86=build-ci-portable PORTABLE_ARM=build-ci-arm64-portable

cmake -S . -B "$PORTABLE_X86" -DZWMOT_WERROR=ON -DZWMOT_SIMD=portable
cmake --build "$PORTABLE_X86" -j "$JOBS"
ctest --test-dir "$PORTABLE_X86" --output-on-failure -j "$JOBS" -LE soak --no-tests=error

cmake -S . -B "$PORTABLE_ARM" -DZWMOT_WERROR=ON -DZWMOT_SIMD=portable \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
cmake --build "$PORTABLE_ARM" -j "$JOBS"
ctest --test-dir "$PORTABLE_ARM" --output-on-failure -j "$JOBS" -LE soak --no-tests=error

out_dir="$(mktemp -d)"
trap 'rm -rf "$out_dir"' EXIT
compared=0
for det in "$MOT_DIR"/*/det.txt; do
    name="$(basename "$(dirname "$det")")"
    declare -A sha=()
    for build in "$VECTOR_X86" "$PORTABLE_X86" "$VECTOR_ARM" "$PORTABLE_ARM"; do
        runner=()
        if [[ "$build" == "$VECTOR_ARM" || "$build" == "$PORTABLE_ARM" ]]; then runner=(qemu-aarch64); fi
        out="$out_dir/$name.$(basename "$build")"
        tool="$build/tools/zwmot-track"
        [[ "$tool" == /* ]] || tool="./$tool"  # a build named from the source tree or by its full path
        if ! "${runner[@]}" "$tool" --input "$det" --format mot --output "$out" 2> "$out_dir/log"; then
            tail -20 "$out_dir/log"
            echo "zwmot-track of $build failed on $det" >&2
            exit 1
        fi
        sha[$build]="$(sha256sum < "$out" | cut -d' ' -f1)"
    done
    for build in "$PORTABLE_X86" "$VECTOR_ARM" "$PORTABLE_ARM"; do
        if [[ "${sha[$build]}" != "${sha[$VECTOR_X86]}" ]]; then
            diff "$out_dir/$name.$(basename "$VECTOR_X86")" "$out_dir/$name.$(basename "$build")" | head -20 || true
            echo "zwmot-track output for $name differs between $VECTOR_X86 and $build" >&2
            exit 1
        fi
    done
    printf '  %-16s %s (4 builds)\n' "$name" "${sha[$VECTOR_X86]}"
    unset sha
    compared=$((compared + 1))
done
[[ $compared -gt 0 ]] || { echo "no MOT files in $MOT_DIR" >&2; exit 1; }
echo "identical on the four builds: $compared files"
