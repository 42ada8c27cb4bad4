#!/usr/bin/env bash
# Configures and builds the program, the command-line front end, the tests
# and the benchmarks into build/; a compiler warning stops the build.
# ZJIG_ENGINE_TESTS=OFF leaves the engine suite out (scripts/test.sh builds and
# runs it in its sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Optimised, with line tables for stack traces (-g1): full debug information
# would cost over a third more compile time on every build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZJIG_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DZJIG_ENGINE_TESTS="${ZJIG_ENGINE_TESTS:-ON}" >/dev/null
ninja -C build "$@"
