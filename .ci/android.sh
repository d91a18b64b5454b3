#!/usr/bin/env bash
# Android checks, called from .ci/run (or alone, as root: bash .ci/android.sh).
#
#  1. Android.bp parses and is in canonical form (bpfmt; syntax and layout
#     only: nothing here runs Soong), and its build-info genrule makes the
#     same header as the CMake build.
#  2. Android-triple build against bionic (../shared/android-sysroot beside
#     the repository: bionic's public headers and its symbol maps): every
#     library source and platform/android compiled by clang for
#     aarch64-linux-android<level> with -nostdlibinc against libc++'s and
#     bionic's headers only, with Soong's defaults (-fno-exceptions overridden
#     by -fexceptions, -fno-rtti) and -Werror, linked by lld into a shared
#     object with the version script. At the product's API level (29) and at
#     the lowest the library supports (21), each in both flavours: the platform
#     flavour with libcutils' trace, the NDK flavour with <android/trace.h>
#     (none below 23). Checked: an AArch64 ELF shared object; exactly the five
#     exported functions; every undefined name is either one of the
#     toolchain's static pieces (.ci/android/toolchain-static.txt), or a name
#     bionic's maps give such a module at that level on arm64
#     (.ci/android/bionic_symbols.py), or, if the maps know no such name at
#     all, in .ci/android/allowed-undefined.txt. A probe shows that the headers
#     and the maps refuse names bionic lacks at the chosen level. tinyxml2's
#     sources are not available reproducibly, so only the project's objects
#     are compiled; tinyxml2's names stay undefined.
#  3. The aarch64 cross build with ZWMOT_PLATFORM=android, linked against
#     Debian's arm64 liblog and libcutils, the whole suite under qemu-aarch64.
set -Eeuo pipefail
trap 'echo "ANDROID CHECKS FAILED: command at line $LINENO exited with $?" >&2' ERR

cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly ROOT="$PWD"
readonly JOBS="$(nproc)"
export DEBIAN_FRONTEND=noninteractive

fail() {
    echo "ANDROID CHECKS FAILED: $*" >&2
    exit 1
}
section() {
    echo
    echo "---- android: $*"
}

# ---- packages (.ci/run installs them; this is for running the script alone) --
PACKAGES=(clang lld libc++-dev libc++abi-dev blueprint-tools python3 python3-pytest
          android-liblog-dev android-libcutils-dev android-platform-system-core-headers
          android-platform-frameworks-native-headers
          android-liblog-dev:arm64 android-libcutils-dev:arm64
          g++-aarch64-linux-gnu qemu-user)
missing=()
for p in "${PACKAGES[@]}"; do
    arch="$(dpkg --print-architecture)"
    if [[ "$p" == *:* ]]; then arch="${p#*:}"; fi
    dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "${p%%:*}" 2>/dev/null |
        grep -qE "^installed ($arch|all)\$" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
    echo "installing: ${missing[*]}"
    apt-get -q -o Acquire::Retries=3 update
    apt-get -q -o Acquire::Retries=3 install -y --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# ---- 1. Android.bp ---------------------------------------------------------------
section "bpfmt -l Android.bp"
unformatted="$(bpfmt -l Android.bp)" || fail "bpfmt cannot parse Android.bp"
[[ -z "$unformatted" ]] || fail "Android.bp is not in bpfmt's canonical form (bpfmt -w Android.bp fixes it)"

section "Android.bp genrule: build-info header"
# The genrule's cmd, its string pieces joined, with Soong's substitutions made
# by hand: $(location X) -> X, $(out) -> the output, $$ -> $.
genrule_cmd="$(awk '
    /^genrule \{/ { in_rule = 1 }
    in_rule && /^\}/ { in_rule = 0 }
    in_rule && /^ *cmd:/ { in_cmd = 1; sub(/^ *cmd: */, "") }
    in_cmd {
        line = $0
        sub(/^ */, "", line)
        more = line ~ /\+$/
        sub(/ *\+$/, "", line); sub(/,$/, "", line)
        cmd = cmd substr(line, 2, length(line) - 2)
        if (!more) { in_cmd = 0 }
    }
    END { print cmd }' Android.bp)"
[[ -n "$genrule_cmd" ]] || fail "no genrule cmd in Android.bp"
genrule_cmd="${genrule_cmd//\\\"/\"}"
genrule_cmd="${genrule_cmd//\\\\/\\}"
genrule_cmd="$(sed -e 's/\$(location \([^)]*\))/\1/g' -e "s|\$(out)|$work/BuildInfo.h|g" -e 's/\$\$/$/g' <<< "$genrule_cmd")"
bash -c "$genrule_cmd" || fail "the Android.bp genrule command failed: $genrule_cmd"
cmake -S . -B "$work/cmake-info" -DZWMOT_BUILD_TESTS=OFF -DZWMOT_BUILD_TOOLS=OFF > "$work/cmake-info.log" ||
    { cat "$work/cmake-info.log"; fail "configuring for the build-info header"; }
if ! diff <(grep -vE 'ZWMOT_GIT_(COMMIT|BRANCH)' "$work/cmake-info/generated/BuildInfo.h") \
          <(grep -vE 'ZWMOT_GIT_(COMMIT|BRANCH)' "$work/BuildInfo.h"); then
    fail "the Android.bp genrule and CMake make different build-info headers"
fi
grep -q '^#define ZWMOT_GIT_COMMIT "0\{40\}"$' "$work/BuildInfo.h" || fail "genrule: commit placeholder"
echo "genrule header matches CMake's: $(grep ZWMOT_VERSION_INFO "$work/BuildInfo.h")"

# ---- 2. Android-triple build against bionic ---------------------------------------
# The product's API level, and the lowest one the library builds and links at
# (arm64's first; docs/android.md). Both are built, both flavours each.
# ZWMOT_ANDROID_API_LEVELS="$(seq 21 35)" bash .ci/android.sh checks others.
readonly PRODUCT_API=29
readonly MIN_API=21
read -r -a API_LEVELS <<< "$(tr -s '[:space:]' ' ' <<< "${ZWMOT_ANDROID_API_LEVELS:-$PRODUCT_API $MIN_API}")"
for api in "${API_LEVELS[@]}"; do
    [[ "$api" =~ ^[0-9]+$ ]] && ((api >= MIN_API)) || fail "ZWMOT_ANDROID_API_LEVELS: '$api' is not an API level of $MIN_API or more"
done
readonly SYSROOT="$ROOT/../shared/android-sysroot"
for f in libc/include/stdio.h libc/include/android/api-level.h libc/kernel/uapi/asm-arm64/asm/unistd.h \
         libc/libc.map.txt libm/libm.map.txt libdl/libdl.map.txt; do
    [[ -f "$SYSROOT/$f" ]] || fail "no bionic sysroot: $SYSROOT/$f is missing (bionic's headers and maps are expected in ../shared/android-sysroot beside the repository)"
done
readonly MAPS=("$SYSROOT/libc/libc.map.txt" "$SYSROOT/libm/libm.map.txt" "$SYSROOT/libdl/libdl.map.txt")
LIBCXX_INCLUDE="$(ls -d /usr/lib/llvm-*/include/c++/v1 2>/dev/null | sort -V | tail -1)"
[[ -d "$LIBCXX_INCLUDE" ]] || fail "no libc++ headers (libc++-dev)"
for f in cutils/trace.h android/log.h android/trace.h; do
    [[ -f "/usr/include/android/$f" ]] || fail "no /usr/include/android/$f (android-libcutils-dev, android-liblog-dev, android-platform-frameworks-native-headers)"
done
NM=aarch64-linux-gnu-nm
READELF=aarch64-linux-gnu-readelf
# Debian's Python, whatever python3 comes first on PATH.
readonly PY=/usr/bin/python3

section "bionic's symbol maps: the reader's own tests"
PYTHONDONTWRITEBYTECODE=1 "$PY" -m pytest -q -p no:cacheprovider .ci/android/test_bionic_symbols.py || fail "the map reader's tests"

# Only the headers the library may see, in bionic's order: libc++, bionic's
# libc and kernel headers, the stand-in <android/ndk-version.h>, then each
# flavour's platform headers, one by one (no host /usr/include): the platform
# flavour gets liblog's and libcutils' headers, the NDK flavour liblog's and
# <android/trace.h>. tinyxml2's header alone is taken from the host package.
mkdir -p "$work/aosp-include/android" "$work/ndk-include/android" "$work/tinyxml2-include"
ln -s /usr/include/android/cutils "$work/aosp-include/cutils"
ln -s /usr/include/android/android/log.h "$work/aosp-include/android/log.h"
ln -s /usr/include/android/android/log.h "$work/ndk-include/android/log.h"
ln -s /usr/include/android/android/trace.h "$work/ndk-include/android/trace.h"
ln -s /usr/include/tinyxml2.h "$work/tinyxml2-include/tinyxml2.h"

mapfile -t SOURCES < <(find src platform/android -name '*.cpp' | sort)
BIONIC_INCLUDE=(-nostdlibinc -isystem "$LIBCXX_INCLUDE"
                -isystem "$SYSROOT/libc/include" -isystem "$SYSROOT/libc/kernel/uapi"
                -isystem "$SYSROOT/libc/kernel/uapi/asm-arm64" -isystem "$SYSROOT/libc/kernel/android/uapi"
                -isystem "$ROOT/.ci/android/include" -isystem "$work/tinyxml2-include")
# Soong's defaults for C++ (-fno-exceptions -fno-rtti), the module's flags on
# top.
PROJECT_FLAGS=(-std=c++17 -Iinclude -Isrc -Iplatform -I"$work" -DZWMOTV2_BUILDING
               -fPIC -O2 -DNDEBUG -fno-exceptions -fno-rtti -fexceptions
               -fvisibility=hidden -fvisibility-inlines-hidden
               -Werror -Wall -Wextra -Wshadow -Wformat=2 -ffp-contract=off)
# Bionic has ELF TLS from API level 29 on, where Soong and the NDK use it;
# below, thread_local is emulated (__emutls_get_address), as the NDK does.
tls_flag() { if (($1 >= 29)); then echo -fno-emulated-tls; else echo -femulated-tls; fi; }

# ---- the symbol check: bionic's maps, the toolchain's static pieces, the rest --
mapfile -t STATIC_PIECES < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' .ci/android/toolchain-static.txt)
mapfile -t ALLOWED < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' .ci/android/allowed-undefined.txt)
"$PY" .ci/android/bionic_symbols.py --all "${MAPS[@]}" > "$work/bionic-any" ||
    fail "cannot read bionic's symbol maps"
bionic_names() {  # <api level> <ndk|vendor>: the file of names bionic gives such a module
    local file="$work/bionic-$1-$2"
    if [[ ! -f "$file" ]]; then
        local extra=()
        [[ "$2" == vendor ]] && extra=(--vendor)
        "$PY" .ci/android/bionic_symbols.py --arch arm64 --api "$1" "${extra[@]}" "${MAPS[@]}" > "$file" ||
            fail "cannot read bionic's symbol maps at API level $1"
    fi
    echo "$file"
}
matches_any() {  # <name> <patterns...>
    local name="$1" pattern
    shift
    for pattern in "$@"; do
        # shellcheck disable=SC2053  # the lists hold patterns
        if [[ "$name" == $pattern ]]; then return 0; fi
    done
    return 1
}
# Reads undefined names, one per line; prints "<name> <origin>" for each:
# static (toolchain-static.txt), bionic (the maps at the level), allowed
# (allowed-undefined.txt), or a refusal: lacking (bionic has it, but not for
# this module at this level) or unknown.
classify_undefined() {  # <api level> <ndk|vendor> < names
    local at_level name
    at_level="$(bionic_names "$1" "$2")"
    while read -r name; do
        name="${name%%@*}"
        [[ -n "$name" ]] || continue
        if matches_any "$name" "${STATIC_PIECES[@]}"; then
            echo "$name static"
        elif grep -qxF -- "$name" "$work/bionic-any"; then
            if grep -qxF -- "$name" "$at_level"; then echo "$name bionic"; else echo "$name lacking"; fi
        elif matches_any "$name" "${ALLOWED[@]}"; then
            echo "$name allowed"
        else
            echo "$name unknown"
        fi
    done
}

build_triple() {  # <flavour> <api level> <ndk|vendor> <extra flags...>
    local flavour="$1" api="$2" audience="$3"
    shift 3
    local out="$work/$flavour-$api" target="aarch64-linux-android$api"
    mkdir -p "$out"
    local src
    for src in "${SOURCES[@]}"; do
        printf '%s\0' "$src"
    done | xargs -0 -P "$JOBS" -I{} sh -c 'src="$0" out="$1"; shift; clang++ "$@" -c "$src" -o "$out/$(echo "$src" | tr / _).o"' {} "$out" \
        --target="$target" "${BIONIC_INCLUDE[@]}" "$@" "${PROJECT_FLAGS[@]}" "$(tls_flag "$api")" ||
        fail "$flavour: compiling for $target against bionic's headers"
    clang++ --target="$target" -fuse-ld=lld -shared -nostdlib -Wl,--version-script=cmake/ZwMotV2.map \
        -Wl,-soname,libZwMotV2.so -o "$out/libZwMotV2.so" "$out"/*.o || fail "$flavour: linking with lld"
    check_triple "$flavour-$api" "$out/libZwMotV2.so" "$api" "$audience"
}

check_triple() {  # <name> <library> <api level> <ndk|vendor>
    local name="$1" lib="$2" api="$3" audience="$4"
    "$READELF" -h "$lib" > "$work/header"
    grep -qE 'Class: +ELF64' "$work/header" || fail "$name: not ELF64"
    grep -qE 'Type: +DYN' "$work/header" || fail "$name: not a shared object"
    grep -qE 'Machine: +AArch64' "$work/header" || fail "$name: not AArch64"

    local exported
    exported="$("$NM" -D --defined-only "$lib" | awk '{print $2 " " $3}' | sort | tr '\n' ' ')"
    [[ "$exported" == "T GetVersion T MotAlgoDeinit T MotAlgoInit T MotAlgoProcess T MotAlgoReset " ]] ||
        fail "$name: exports are not exactly the five functions: $exported"

    "$NM" -D --undefined-only "$lib" | awk '{print $2}' | classify_undefined "$api" "$audience" > "$work/$name.origins"
    local refused
    refused="$(awk '$2 == "lacking" || $2 == "unknown" {printf "%s (%s) ", $1, $2}' "$work/$name.origins")"
    [[ -z "$refused" ]] || fail "$name: undefined names that bionic at API level $api does not give a module ($audience) and no list allows: $refused"
    echo "$name: AArch64 ELF shared object, exports the five functions;" \
        "undefined: $(awk '{n[$2]++} END {printf "%d from bionic'"'"'s maps, %d toolchain static, %d allowed", n["bionic"], n["static"], n["allowed"]}' "$work/$name.origins")" \
        "($(awk '$2 == "static" {printf "%s ", $1}' "$work/$name.origins" | sed 's/ $//'))"
}

# The checks must refuse what they are meant to catch. Headers: bionic hides a
# function introduced after the chosen level, so a call to it does not
# compile. Maps: each case is one undefined name, an API level and a module
# kind, and whether the check must take or refuse it.
section "Android-triple build: the checks refuse names bionic lacks at the chosen level"
cat > "$work/probe-header.cpp" <<'PROBE'
#include <sys/mman.h>
int Probe() { return memfd_create("probe", 0); }
PROBE
for api in "$PRODUCT_API" "$MIN_API"; do
    if clang++ --target=aarch64-linux-android$api "${BIONIC_INCLUDE[@]}" -std=c++17 -Werror \
            -c "$work/probe-header.cpp" -o "$work/probe-header.o" 2> "$work/probe-header.log"; then
        fail "bionic's headers at API level $api let through memfd_create (introduced at 30)"
    fi
    grep -q "memfd_create" "$work/probe-header.log" || { cat "$work/probe-header.log"; fail "the header probe failed for another reason"; }
done
clang++ --target=aarch64-linux-android30 "${BIONIC_INCLUDE[@]}" -std=c++17 -Werror \
    -c "$work/probe-header.cpp" -o "$work/probe-header.o" || fail "the header probe does not compile at API level 30"
echo "headers: memfd_create refused at API levels $PRODUCT_API and $MIN_API, taken at 30"

#     name                                  level module  expected   why
PROBE_CASES=(
    "memfd_create                            29  ndk     lacking    introduced=30 (node LIBC_R)"
    "memfd_create                            30  ndk     bionic     introduced=30"
    "getloadavg                              28  ndk     lacking    introduced=29 (node LIBC_Q)"
    "pthread_cond_timedwait_monotonic_np     27  ndk     lacking    introduced-arm64=28, arm at 9"
    "pthread_cond_timedwait_monotonic_np     28  ndk     bionic     introduced-arm64=28"
    "dlvsym                                  23  ndk     lacking    libdl, introduced=24"
    "__aeabi_memcpy                          35  ndk     lacking    32-bit arm only"
    "__system_property_add                   35  vendor  lacking    node LIBC_PLATFORM"
    "malloc_disable                          35  ndk     lacking    apex llndk: not for NDK code"
    "malloc_disable                          35  vendor  bionic     apex llndk: for vendor modules"
    "_Unwind_Resume                          21  ndk     static     the static unwinder"
    "atexit                                  21  ndk     static     crtbegin_so.o; libc has it on arm only"
    "__isoc99_sscanf                         29  ndk     unknown    glibc's, not bionic's"
    "__system_property_get                   21  vendor  bionic     untagged in LIBC"
    "atrace_begin_body                       29  vendor  allowed    libcutils"
)
printf '%s\n' "${PROBE_CASES[@]}" | awk '{print "extern \"C\" void " $1 "();"} END {print "void Probe() {"} {calls = calls "    " $1 "();\n"} END {printf "%s}\n", calls}' |
    awk '!seen[$0]++' > "$work/probe-names.cpp"
clang++ --target=aarch64-linux-android$PRODUCT_API -std=c++17 -nostdlibinc -O2 -c "$work/probe-names.cpp" -o "$work/probe-names.o"
"$NM" -u "$work/probe-names.o" | awk '{print $2}' | sort > "$work/probe-undefined"
for case in "${PROBE_CASES[@]}"; do
    read -r name api audience expected why <<< "$case"
    grep -qxF "$name" "$work/probe-undefined" || fail "probe: $name is not an undefined name of the probe object"
    got="$(echo "$name" | classify_undefined "$api" "$audience" | awk '{print $2}')"
    [[ "$got" == "$expected" ]] || fail "probe: $name at API level $api ($audience) is '$got', expected '$expected' ($why)"
    printf '  %-38s %2d %-6s -> %-8s %s\n' "$name" "$api" "$audience" "$got" "$why"
done

for api in "${API_LEVELS[@]}"; do
    section "Android-triple build, API level $api, platform flavour (liblog, libcutils)"
    build_triple aosp "$api" vendor -isystem "$work/aosp-include"
    grep -qx 'atrace_begin_body allowed' "$work/aosp-$api.origins" ||
        fail "aosp-$api: the library does not call libcutils' trace"

    section "Android-triple build, API level $api, NDK flavour (liblog; <android/trace.h> from 23 on)"
    if ((api >= 23)); then
        build_triple ndk "$api" ndk -isystem "$work/ndk-include" -DZWMOT_NDK_TRACE=1
        for call in ATrace_isEnabled ATrace_beginSection ATrace_endSection; do
            grep -qx "$call allowed" "$work/ndk-$api.origins" || fail "ndk-$api: the library does not call $call"
        done
    else
        build_triple ndk "$api" ndk -isystem "$work/ndk-include" -DZWMOT_NO_SYSTEM_TRACE=1
        # The NDK's trace is refused below 23 by the library's own check.
        if clang++ --target=aarch64-linux-android$api "${BIONIC_INCLUDE[@]}" -isystem "$work/ndk-include" \
                "${PROJECT_FLAGS[@]}" -DZWMOT_NDK_TRACE=1 -c src/diagnostics/Trace.cpp -o "$work/trace-probe.o" \
                2> "$work/trace-probe.log"; then
            fail "ndk-$api: the NDK's trace compiled below API level 23"
        fi
        grep -q "needs API level 23" "$work/trace-probe.log" || { cat "$work/trace-probe.log"; fail "ndk-$api: the trace probe failed for another reason"; }
    fi
    if grep -q '^atrace_' "$work/ndk-$api.origins"; then
        fail "ndk-$api: the library without libcutils still references libcutils' trace"
    fi
done

# ---- 3. real liblog and libcutils under qemu ------------------------------------
section "aarch64 cross build, ZWMOT_PLATFORM=android, under qemu-user"
readonly BUILD=build-ci-android-arm64
cmake -S . -B "$BUILD" -DZWMOT_WERROR=ON -DZWMOT_PLATFORM=android \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake > "$work/configure.log" ||
    { cat "$work/configure.log"; fail "configuring $BUILD"; }
grep 'ZwMotV2 platform' "$work/configure.log"
cmake --build "$BUILD" -j "$JOBS"

lib="$BUILD/libZwMotV2.so"
for needed in liblog.so.0 libcutils.so.0; do
    "$READELF" -d "$lib" | grep -q "(NEEDED).*\[$needed\]" || fail "$lib does not load $needed"
done
# The device's libc provides __system_property_get; here the program must,
# and nothing else may be missing: every other undefined name of the library
# is defined by a library it loads (one level deep, as the loader searches).
needed_defined() {
    local so path
    for so in $("$READELF" -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=""
        for dir in /usr/lib/aarch64-linux-gnu/android /usr/lib/aarch64-linux-gnu /lib/aarch64-linux-gnu; do
            if [[ -e "$dir/$so" ]]; then path="$dir/$so"; break; fi
        done
        [[ -n "$path" ]] || fail "$lib needs $so, which is not installed"
        "$NM" -D --defined-only "$path" | awk '{print $3}' | sed 's/@.*//'
        for sub in $("$READELF" -d "$path" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            for dir in /usr/lib/aarch64-linux-gnu/android /usr/lib/aarch64-linux-gnu /lib/aarch64-linux-gnu; do
                if [[ -e "$dir/$sub" ]]; then
                    "$NM" -D --defined-only "$dir/$sub" | awk '{print $3}' | sed 's/@.*//'
                    break
                fi
            done
        done
    done | sort -u
}
left_to_program="$(comm -23 \
    <("$NM" -D --undefined-only "$lib" | awk '$1 == "U" {print $2}' | sed 's/@.*//' | sort -u) \
    <(needed_defined) | tr '\n' ' ')"
[[ "$left_to_program" == "__system_property_get " ]] ||
    fail "$lib leaves to its program: ${left_to_program:-nothing}(expected only __system_property_get)"
echo "$lib: loads liblog.so.0 and libcutils.so.0; leaves only __system_property_get to its program"

ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -LE soak --no-tests=error

echo
echo "android checks passed"
