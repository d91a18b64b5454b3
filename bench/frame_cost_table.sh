#!/usr/bin/env bash
# Instructions per frame inside MotAlgoProcess, for every scenario of
# zwmot_frame_cost, on x86-64 (callgrind) and on aarch64 (qemu-aarch64 with
# the counting plugin of bench/qemu-count), printed as one Markdown table.
#
#   bash bench/frame_cost_table.sh [--scenarios "steady worst ..."] [--columns "x86_64-gcc ..."]
#                                  [--build-root DIR] [--jobs N]
#
# Each column is a Release build of its own under the build root (default
# build-cost/ in the source tree), configured once and brought up to date on
# every run. A column whose compiler or counter is not installed is left out
# with a note; the portable aarch64 column only when --columns names it.
# Progress and notes go to stderr, the table to stdout.
set -Eeuo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_ROOT="$ROOT/build-cost"
JOBS="$(($(nproc) < 8 ? $(nproc) : 8))"
SCENARIOS=(steady worst churn scene mot17 copy)
WANTED=()

usage() {
    sed -n '2,13s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
    exit 2
}
while (($# > 0)); do
    case "$1" in
        --scenarios) [[ $# -ge 2 ]] || usage; read -r -a SCENARIOS <<< "$2"; shift 2 ;;
        --columns) [[ $# -ge 2 ]] || usage; read -r -a WANTED <<< "$2"; shift 2 ;;
        --build-root) [[ $# -ge 2 ]] || usage; BUILD_ROOT="$2"; shift 2 ;;
        --jobs) [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || usage; JOBS="$2"; shift 2 ;;
        -h | --help) usage ;;
        *) echo "frame_cost_table.sh: unknown argument '$1'" >&2; usage ;;
    esac
done
for s in "${SCENARIOS[@]}"; do
    case "$s" in
        steady | worst | churn | scene | mot17 | copy) ;;
        *) echo "frame_cost_table.sh: unknown scenario '$s'" >&2; exit 2 ;;
    esac
done

declare -A ROW_NAME=(
    [steady]="steady, 180 objects"
    [worst]="worst case"
    [churn]="churn (leave right, enter left)"
    [scene]="bundled scene"
    [mot17]="MOT17-04-DPM frame"
    [copy]="one 60512-byte list copy (unit)"
)

# The columns: id | heading | counter | toolchain file (or -) | required program | extra CMake arguments (;-separated).
# The first builds the plugin the qemu columns use.
COLUMNS=(
    "x86_64-gcc|x86-64 GCC -O3|callgrind|-|g++|"
    "x86_64-gcc-portable|x86-64 GCC -O3, portable|callgrind|-|g++|-DZWMOT_SIMD=portable"
    "aarch64-gcc|aarch64 GCC -O3|qemu|cmake/toolchain-aarch64-linux-gnu.cmake|aarch64-linux-gnu-g++|"
    "aarch64-clang|aarch64 clang -O2|qemu|cmake/toolchain-aarch64-linux-gnu-clang.cmake|clang++|-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG;-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
    "aarch64-gcc-portable|aarch64 GCC -O3, portable|qemu|cmake/toolchain-aarch64-linux-gnu.cmake|aarch64-linux-gnu-g++|-DZWMOT_SIMD=portable"
)
# Measured only when named in --columns: one more build and run each.
ON_REQUEST=(aarch64-gcc-portable)

note() { echo "frame_cost_table: $*" >&2; }
die() {
    note "error: $*"
    exit 1
}

build() {  # <dir> <toolchain or -> <extra args>; builds the driver (and, natively, the plugin)
    local dir="$1" toolchain="$2" extra="$3" targets=(zwmot_frame_cost)
    local args=(-DCMAKE_BUILD_TYPE=Release -DZWMOT_BUILD_BENCH=ON -DZWMOT_BUILD_TESTS=OFF -DZWMOT_BUILD_TOOLS=ON)
    if [[ "$toolchain" != "-" ]]; then
        args+=("-DCMAKE_TOOLCHAIN_FILE=$ROOT/$toolchain")
    else
        targets+=(zwmot_qemu_count)
    fi
    if [[ -n "$extra" ]]; then
        local -a more
        IFS=';' read -r -a more <<< "$extra"
        args+=("${more[@]}")
    fi
    if [[ ! -f "$dir/CMakeCache.txt" ]]; then
        cmake -S "$ROOT" -B "$dir" "${args[@]}" > "$dir.configure.log" 2>&1 ||
            die "configuring $dir failed; see $dir.configure.log"
    fi
    cmake --build "$dir" -j "$JOBS" --target "${targets[@]}" > "$dir.build.log" 2>&1 ||
        die "building $dir failed; see $dir.build.log"
}

# Prints the number of frames a run of the driver measured (from its stdout file).
measured_frames() {
    sed -n 's/^[a-z0-9]*: \([0-9]*\) frames measured after.*/\1/p' "$1"
}

count_callgrind() {  # <dir> <scenario> <work dir>; prints instructions per frame
    local dir="$1" s="$2" work="$3"
    # Callgrind counts every iteration of a rep-prefixed string instruction,
    # which glibc's memcpy and memset use above a few KiB: keep them on the
    # vector loops, the shape of the aarch64 libc's copies.
    GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=1099511627776:glibc.cpu.x86_rep_stosb_threshold=1099511627776 \
        valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/$s.cg" \
        "$dir/bench/zwmot_frame_cost" "$s" > "$work/$s.out" 2> "$work/$s.err" || return 1
    local frames total
    frames="$(measured_frames "$work/$s.out")"
    total="$(sed -n 's/^summary: \([0-9]*\)$/\1/p' "$work/$s.cg")"
    [[ -n "$frames" && "$frames" -gt 0 && -n "$total" && "$total" -gt 0 ]] || return 1
    awk -v t="$total" -v f="$frames" 'BEGIN { printf "%.0f\n", t / f }'
}

count_qemu() {  # <dir> <scenario> <work dir>; prints instructions per frame
    local dir="$1" s="$2" work="$3"
    # A fixed processor, so that the libc picks the same string routines
    # whatever qemu's newest model offers: a phone's big core.
    qemu-aarch64 -cpu cortex-a76 -plugin "$PLUGIN,out=$work/$s.count" "$dir/bench/zwmot_frame_cost" "$s" \
        > "$work/$s.out" 2> "$work/$s.err" || return 1
    local frames line spans unbalanced inside
    frames="$(measured_frames "$work/$s.out")"
    line="$(head -1 "$work/$s.count")"
    spans="$(sed -n 's/.*spans=\([0-9]*\).*/\1/p' <<< "$line")"
    unbalanced="$(sed -n 's/.*unbalanced=\([0-9]*\).*/\1/p' <<< "$line")"
    inside="$(sed -n 's/.*instructions=\([0-9]*\).*/\1/p' <<< "$line")"
    # Every measured call must have been one closed span.
    [[ -n "$frames" && "$frames" -gt 0 && "$spans" == "$frames" && "$unbalanced" == 0 ]] || return 1
    awk -v t="$inside" -v f="$frames" 'BEGIN { printf "%.0f\n", t / f }'
}

group_digits() {  # 1234567 -> 1,234,567
    sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<< "$1"
}

mkdir -p "$BUILD_ROOT"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
command -v cmake > /dev/null || die "cmake is not installed"

# The native build makes the plugin every qemu column uses.
PLUGIN="$BUILD_ROOT/x86_64-gcc/bench/qemu-count/libzwmot_qemu_count.so"
declare -a HEADINGS=() IDS=() COUNTERS=()
declare -A RESULT=()
for wanted in "${WANTED[@]}"; do
    printf '%s\n' "${COLUMNS[@]}" | grep -q "^$wanted|" || die "unknown column '$wanted'"
done
for column in "${COLUMNS[@]}"; do
    IFS='|' read -r id heading counter toolchain program extra <<< "$column"
    if ((${#WANTED[@]} == 0)) && [[ " ${ON_REQUEST[*]} " == *" $id "* ]]; then
        continue
    fi
    if ((${#WANTED[@]} > 0)) && [[ " ${WANTED[*]} " != *" $id "* ]]; then
        [[ "$id" == x86_64-gcc ]] || continue
        # Not measured, but built: it makes the plugin.
        command -v "$program" > /dev/null && build "$BUILD_ROOT/$id" "$toolchain" "$extra"
        continue
    fi
    if ! command -v "$program" > /dev/null; then
        note "left out '$heading': $program is not installed"
        continue
    fi
    tool=valgrind
    [[ "$counter" == qemu ]] && tool=qemu-aarch64
    if ! command -v "$tool" > /dev/null; then
        note "left out '$heading': $tool is not installed"
        continue
    fi
    if [[ "$counter" == qemu && ! -f "$PLUGIN" ]]; then
        note "left out '$heading': no native build made the plugin"
        continue
    fi
    note "building $heading in $BUILD_ROOT/$id"
    build "$BUILD_ROOT/$id" "$toolchain" "$extra"
    HEADINGS+=("$heading")
    IDS+=("$id")
    COUNTERS+=("$counter")
    mkdir -p "$WORK/$id"
    for s in "${SCENARIOS[@]}"; do
        note "  $s"
        if value="$("count_$counter" "$BUILD_ROOT/$id" "$s" "$WORK/$id")"; then
            RESULT["$id/$s"]="$(group_digits "$value")"
        elif grep -q "no MOT17-04-DPM" "$WORK/$id/$s.err" 2> /dev/null; then
            RESULT["$id/$s"]="n/a"
            note "  $s: no MOT17-04-DPM detections (set ZWMOT_SHARED_DATA)"
        else
            tail -5 "$WORK/$id/$s.err" >&2 || true
            die "$heading, $s: the run failed or its count is incomplete"
        fi
    done
done
((${#IDS[@]} > 0)) || die "no column could be measured"

header="| instructions per frame |"
rule="|---|"
for h in "${HEADINGS[@]}"; do
    header+=" $h |"
    rule+="---:|"
done
echo "$header"
echo "$rule"
for s in "${SCENARIOS[@]}"; do
    row="| ${ROW_NAME[$s]} |"
    for id in "${IDS[@]}"; do row+=" ${RESULT[$id/$s]} |"; done
    echo "$row"
done
