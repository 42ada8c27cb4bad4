#!/usr/bin/env bash
# Builds everything and runs the whole test suite: in build/ the window tests,
# the layer rule and the format check; then the engine suite (with the
# end-to-end runs of the terminal front end) under AddressSanitizer and
# UndefinedBehaviorSanitizer. The engine suite is built once, in the sanitizer
# build only: compiling it for build/ as well would double the suite's build.
set -euo pipefail
cd "$(dirname "$0")/.."
ZJIG_ENGINE_TESTS=OFF bash scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j4 --timeout 300)
# Line tables only (-g1): the sanitizers' reports name file and line, and the
# suite compiles and links faster than with full debug information.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DZJIG_ENGINE_ONLY=ON -DZJIG_SANITIZE=ON -DZJIG_WERROR=ON >/dev/null
ninja -C build-asan zjig_tests
# The layer rule and the format check ran in build/ already.
(cd build-asan && ctest --output-on-failure -j4 --timeout 300 -E '^(layers|format)\.')
