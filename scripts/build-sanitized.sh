#!/usr/bin/env bash
# Configures and builds build-asan/: the engine (no Qt) with clang 14 under
# AddressSanitizer and UndefinedBehaviorSanitizer, at -O1 with line tables,
# with libFuzzer's coverage feedback, so that one build serves both the engine
# test suite (scripts/test.sh) and the fuzz targets (scripts/fuzz.sh). The
# test programs are compiled without optimisation and without the coverage
# feedback. The arguments are ninja targets (none: everything).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang-14 libclang-rt-14-dev
# The preset "asan" (CMakePresets.json).
cmake --preset asan >/dev/null
ninja -C build-asan "$@"
