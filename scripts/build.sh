#!/usr/bin/env bash
# Configures and builds the program, the command-line front end, the tests
# and the benchmarks into build/; a compiler warning stops the build.
# ZJIG_ENGINE_TESTS=OFF leaves the engine suite out (scripts/test.sh builds and
# runs it in its sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The preset "default" (CMakePresets.json): optimised, with line tables for
# stack traces (-g1; full debug information would cost over a third more
# compile time on every build), warnings as errors.
cmake --preset default -DZJIG_ENGINE_TESTS="${ZJIG_ENGINE_TESTS:-ON}" >/dev/null
ninja -C build "$@"
