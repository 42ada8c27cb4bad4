#!/usr/bin/env bash
# Checks that every C++ source of the tree follows .clang-format. The style's
# output differs between clang-format versions, so the check runs with the
# version the tree was formatted with and is skipped (exit 77) without it.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(command -v clang-format-14 || true)
if [ -z "$tool" ]; then
    echo "clang-format-14 not found: format check skipped"
    exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout: format check skipped"
    exit 77
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! "$tool" --dry-run --Werror "${files[@]}"; then
    echo "Run: clang-format-14 -i <the files above>" >&2
    exit 1
fi
echo "${#files[@]} files follow .clang-format"
