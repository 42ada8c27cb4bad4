#!/usr/bin/env bash
# Builds everything and runs the whole test suite: in build/ the window tests,
# the layer rule, the format check and the fuzz targets' corpora; then the
# engine suite (with the end-to-end runs of the terminal front end) under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang). The engine suite is
# built once, in the sanitizer build only: compiling it for build/ as well
# would double the suite's build.
set -euo pipefail
cd "$(dirname "$0")/.."
ZJIG_ENGINE_TESTS=OFF bash scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j4 --timeout 300)
# The sanitizer build (clang) builds the fuzz targets too: scripts/fuzz.sh
# runs them from the same build.
bash scripts/build-sanitized.sh
# The layer rule and the format check ran in build/ already.
(cd build-asan && ctest --output-on-failure -j4 --timeout 300 -E '^(layers|format)\.')
