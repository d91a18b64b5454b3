#!/usr/bin/env bash
# Android checks, called from .ci/run (or alone, as root: bash .ci/android.sh).
#
#  1. Android.bp parses and is in canonical form (bpfmt; syntax and layout
#     only: nothing here runs Soong), and its build-info genrule makes the
#     same header as the CMake build.
#  2. Android-triple build: every library source and platform/android compiled
#     by clang for aarch64-linux-android29 against Debian's Android headers and
#     libc++'s headers, with Soong's defaults (-fno-exceptions overridden by
#     -fexceptions, -fno-rtti) and -Werror, linked by lld into a shared object
#     with the version script. Twice: with libcutils' trace (AOSP) and without
#     it (the NDK's flavour). Checked: an AArch64 ELF shared object; exactly
#     the five exported functions; every undefined symbol in
#     .ci/android/allowed-undefined.txt; no glibc-only name in the objects.
#     There is no bionic here: the C headers are glibc's for aarch64, plus
#     .ci/android/include for the one bionic declaration they lack. tinyxml2's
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
PACKAGES=(clang lld libc++-dev libc++abi-dev blueprint-tools
          android-liblog-dev android-libcutils-dev android-platform-system-core-headers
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

# ---- 2. Android-triple build ----------------------------------------------------
readonly TRIPLE=aarch64-linux-android29
LIBCXX_INCLUDE="$(ls -d /usr/lib/llvm-*/include/c++/v1 2>/dev/null | sort -V | tail -1)"
[[ -d "$LIBCXX_INCLUDE" ]] || fail "no libc++ headers (libc++-dev)"
[[ -d /usr/include/android/cutils ]] || fail "no Android headers in /usr/include/android"
NM=aarch64-linux-gnu-nm
READELF=aarch64-linux-gnu-readelf

# Only the headers the library may see: no host /usr/include. tinyxml2's
# header alone is taken from the host package; the NDK flavour gets
# <android/log.h> but no cutils.
mkdir -p "$work/tinyxml2-include" "$work/ndk-include"
ln -s /usr/include/tinyxml2.h "$work/tinyxml2-include/tinyxml2.h"
ln -s /usr/include/android/android "$work/ndk-include/android"

mapfile -t SOURCES < <(find src platform/android -name '*.cpp' | sort)
COMMON_FLAGS=(--target=$TRIPLE -std=c++17 -nostdlibinc -isystem "$LIBCXX_INCLUDE"
              -isystem "$ROOT/.ci/android/include" -isystem "$work/tinyxml2-include")
LIBC_INCLUDE=(-isystem /usr/aarch64-linux-gnu/include)
# Soong's defaults for C++ (-fno-exceptions -fno-rtti), the module's flags on
# top. Bionic has ELF TLS from API 29 on, which Soong and the NDK use there;
# this clang would otherwise emulate it (__emutls_get_address).
PROJECT_FLAGS=(-Iinclude -Isrc -Iplatform -I"$work" -DZWMOTV2_BUILDING
               -fPIC -O2 -DNDEBUG -fno-exceptions -fno-rtti -fexceptions -fno-emulated-tls
               -fvisibility=hidden -fvisibility-inlines-hidden
               -Werror -Wall -Wextra -Wshadow -Wformat=2 -ffp-contract=off)

build_triple() {  # <flavour> <extra flags...>
    local flavour="$1"
    shift
    local out="$work/$flavour"
    mkdir -p "$out"
    local src
    for src in "${SOURCES[@]}"; do
        printf '%s\0' "$src"
    done | xargs -0 -P "$JOBS" -I{} sh -c 'src="$0" out="$1"; shift; clang++ "$@" -c "$src" -o "$out/$(echo "$src" | tr / _).o"' {} "$out" \
        "${COMMON_FLAGS[@]}" "$@" "${LIBC_INCLUDE[@]}" "${PROJECT_FLAGS[@]}" ||
        fail "$flavour: compiling for $TRIPLE"
    clang++ --target=$TRIPLE -fuse-ld=lld -shared -nostdlib -Wl,--version-script=cmake/ZwMotV2.map \
        -Wl,-soname,libZwMotV2.so -o "$out/libZwMotV2.so" "$out"/*.o || fail "$flavour: linking with lld"
    check_triple "$flavour" "$out"
}

# Names of the undefined symbols in the given nm output ("U name" lines and
# the like) that .ci/android/allowed-undefined.txt does not allow.
mapfile -t ALLOWED < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' .ci/android/allowed-undefined.txt)
disallowed_undefined() {  # < nm --undefined-only output
    local name pattern ok
    while read -r _ name; do
        name="${name%%@*}"
        ok=0
        for pattern in "${ALLOWED[@]}"; do
            # shellcheck disable=SC2053  # the allow-list holds patterns
            if [[ "$name" == $pattern ]]; then ok=1; break; fi
        done
        ((ok)) || echo "$name"
    done
}

# Names that exist only in glibc (or only through its headers' macros and
# fortify wrappers) among the undefined symbols of the given objects.
glibc_only_names() {  # <object files...>
    "$NM" -u "$@" | awk 'NF == 2 {print $2}' | sort -u |
        grep -E '^(__isoc99_|__isoc23_|__ctype_|__xpg_|__gnu_|__libc_|__errno_location$|__assert_fail$|__fxstat|__xstat|__lxstat|__sysv_signal$|__.*_chk$|.*@GLIBC)' || true
}

check_triple() {  # <flavour> <dir>
    local flavour="$1" out="$2" lib="$2/libZwMotV2.so"
    "$READELF" -h "$lib" > "$work/header"
    grep -qE 'Class: +ELF64' "$work/header" || fail "$flavour: not ELF64"
    grep -qE 'Type: +DYN' "$work/header" || fail "$flavour: not a shared object"
    grep -qE 'Machine: +AArch64' "$work/header" || fail "$flavour: not AArch64"

    local exported
    exported="$("$NM" -D --defined-only "$lib" | awk '{print $2 " " $3}' | sort | tr '\n' ' ')"
    [[ "$exported" == "T GetVersion T MotAlgoDeinit T MotAlgoInit T MotAlgoProcess T MotAlgoReset " ]] ||
        fail "$flavour: exports are not exactly the five functions: $exported"

    local unexpected
    unexpected="$("$NM" -D --undefined-only "$lib" | disallowed_undefined | tr '\n' ' ')"
    [[ -z "$unexpected" ]] || fail "$flavour: undefined symbols not in .ci/android/allowed-undefined.txt: $unexpected"

    local glibc_only
    glibc_only="$(glibc_only_names "$out"/*.o | tr '\n' ' ')"
    [[ -z "$glibc_only" ]] || fail "$flavour: glibc-only names in the objects: $glibc_only"

    echo "$flavour: AArch64 ELF shared object, exports the five functions, $("$NM" -D --undefined-only "$lib" | wc -l) undefined symbols all allowed, no glibc-only names"
}

# The two symbol checks must see what they are meant to catch: a probe that
# uses sscanf and tolower through glibc's headers.
section "Android-triple build: the symbol checks catch a glibc-only object"
cat > "$work/probe.cpp" <<'PROBE'
#include <cctype>
#include <cstdio>
int Probe(const char* s) { int v = 0; std::sscanf(s, "%d", &v); return v + std::tolower(s[0]); }
PROBE
clang++ "${COMMON_FLAGS[@]}" "${LIBC_INCLUDE[@]}" -O2 -c "$work/probe.cpp" -o "$work/probe.o"
probe_glibc="$(glibc_only_names "$work/probe.o" | tr '\n' ' ')"
probe_disallowed="$("$NM" -u "$work/probe.o" | disallowed_undefined | tr '\n' ' ')"
[[ "$probe_glibc" == *__isoc99_sscanf* ]] || fail "the glibc-only check misses __isoc99_sscanf (found: $probe_glibc)"
[[ "$probe_disallowed" == *__isoc99_sscanf* ]] || fail "the allow-list check misses __isoc99_sscanf"
echo "probe caught: $probe_glibc"

section "Android-triple build, AOSP flavour (liblog, libcutils)"
build_triple aosp -isystem /usr/include/android
"$NM" -D --undefined-only "$work/aosp/libZwMotV2.so" | grep -q ' atrace_begin_body$' ||
    fail "aosp: the library does not call the system trace"

section "Android-triple build, NDK flavour (liblog, no libcutils)"
build_triple ndk -isystem "$work/ndk-include" -DZWMOT_NO_SYSTEM_TRACE=1
if "$NM" -D --undefined-only "$work/ndk/libZwMotV2.so" | grep -q ' atrace_'; then
    fail "ndk: the library without libcutils still references the system trace"
fi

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
