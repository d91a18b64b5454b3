#!/usr/bin/env bash
# Builds and runs examples/ against the installed package: through
# find_package(ZwMotV2), through pkg-config with an rpath, and through
# pkg-config with LD_LIBRARY_PATH. Usage: bash .ci/examples.sh [build dir]
set -Eeuo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
# Info lines of the library off: the outputs hold the examples' own lines.
quiet() { env vendor.camera.qlx.mot.logi.disable=1 "$@"; }

cmake --install "$build" --prefix "$prefix" > /dev/null
libdir="$(dirname "$(find "$prefix" -name libZwMotV2.so -print -quit)")"
[[ -n "$libdir" && -d "$libdir" ]] || { echo "examples: no installed libZwMotV2.so" >&2; exit 1; }

echo "examples: find_package(ZwMotV2)"
cmake -S examples -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$work/cmake" > /dev/null
quiet "$work/cmake/zwmot_minimal" > "$work/cmake.out"
tail -1 "$work/cmake.out"

echo "examples: pkg-config, rpath"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
read -r -a flags <<< "$(pkg-config --cflags --libs zwmotv2)"
cc -std=c99 -Wall -Wextra -Werror examples/minimal.c "${flags[@]}" \
    -Wl,-rpath,"$(pkg-config --variable=libdir zwmotv2)" -o "$work/minimal-rpath"
quiet "$work/minimal-rpath" > "$work/rpath.out"

echo "examples: pkg-config, LD_LIBRARY_PATH"
cc -std=c99 -Wall -Wextra -Werror examples/minimal.c "${flags[@]}" -o "$work/minimal-plain"
LD_LIBRARY_PATH="$libdir" quiet "$work/minimal-plain" > "$work/plain.out"

cmp "$work/cmake.out" "$work/rpath.out"
cmp "$work/cmake.out" "$work/plain.out"
echo "examples: all three builds ran and agree ($(wc -l < "$work/cmake.out") lines)"
