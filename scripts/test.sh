#!/usr/bin/env bash
# Builds everything and runs the whole test suite: in build/ the window tests,
# the layer rule, the format check and the fuzz targets' corpora; then the
# engine suite (with the end-to-end runs of the terminal front end) under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang), and beside it every
# fuzz target for a short while. The engine suite is built once, in the
# sanitizer build only: compiling it for build/ as well would double the
# suite's build.
set -euo pipefail
cd "$(dirname "$0")/.."
ZJIG_ENGINE_TESTS=OFF bash scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j4 --timeout 300)
# The sanitizer build (clang) builds the fuzz targets too.
bash scripts/build-sanitized.sh
# Every fuzz target runs for ZJIG_FUZZ_SECONDS (30; 0: none), two at a time,
# beside the engine suite and at a lower priority: the suite spends most of
# its time waiting for the simulated JIG.
fuzz_seconds=${ZJIG_FUZZ_SECONDS:-30}
fuzz_pid=
if [ "$fuzz_seconds" != 0 ]; then
  ZJIG_FUZZ_BUILT=1 ZJIG_FUZZ_JOBS=${ZJIG_FUZZ_JOBS:-2} nice -n 10 \
    bash scripts/fuzz.sh all "$fuzz_seconds" >build-asan/fuzz-run.log 2>&1 &
  fuzz_pid=$!
fi
status=0
# The layer rule and the format check ran in build/ already.
(cd build-asan && ctest --output-on-failure -j4 --timeout 300 -E '^(layers|format)\.') || status=1
if [ -n "$fuzz_pid" ]; then
  fuzz_status=0
  wait "$fuzz_pid" || fuzz_status=$?
  echo "== fuzzing, ${fuzz_seconds} s a target"
  if [ "$fuzz_status" = 0 ]; then
    grep -E '^[a-z_]+: ' build-asan/fuzz-run.log
  else
    cat build-asan/fuzz-run.log
    status=1
  fi
fi
exit $status
