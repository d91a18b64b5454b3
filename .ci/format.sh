#!/usr/bin/env bash
# The C and C++ sources are kept in the layout .clang-format describes
# (clang-format 14, as Debian 12 ships it). Lists every file that differs and
# fails; `bash .ci/format.sh --fix` rewrites them in place.
set -Eeuo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
command -v "$CLANG_FORMAT" > /dev/null || { echo "format: $CLANG_FORMAT not found" >&2; exit 1; }
# The layering check's fixture keeps its deliberately odd includes as written.
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v '^tests/structure/testdata/')
if [[ "${1:-}" == "--fix" ]]; then
    "$CLANG_FORMAT" -i "${files[@]}"
    exit 0
fi
bad=()
for f in "${files[@]}"; do
    if ! "$CLANG_FORMAT" --dry-run --Werror "$f" > /dev/null 2>&1; then bad+=("$f"); fi
done
if ((${#bad[@]} > 0)); then
    printf 'format: not formatted: %s\n' "${bad[@]}" >&2
    echo "format: run 'bash .ci/format.sh --fix' (clang-format $("$CLANG_FORMAT" --version | grep -o '[0-9][0-9.]*' | head -1))" >&2
    exit 1
fi
echo "format: ${#files[@]} files formatted"
