#!/usr/bin/env bash
# The ThreadSanitizer pass: configures and builds build-tsan/ (the engine, no
# Qt, with clang 14 under ThreadSanitizer; the preset "tsan" in
# CMakePresets.json), then runs the engine suite and the replays of the fuzz
# corpora (fuzz_corpus.<target>) there. A data race or a lock-order inversion
# that ThreadSanitizer reports fails the test that showed it. The arguments go
# to ctest (for example -R 'TransferStart|fuzz_corpus.jig_ene').
# ZJIG_TSAN_SCOPE=corpora builds and runs only the corpora's replays (the
# runs that found the link race; CI runs this scope: the whole suite under
# ThreadSanitizer does not fit in CI's time beside the other passes).
# ZJIG_TSAN_JOBS sets the parallel jobs of the build (default 2),
# ZJIG_TSAN_TEST_JOBS those of the run (default 8: the tests spend most of
# their time waiting for the simulated JIG; on two cores eight at a time use
# about 1.7 of them and take 143 s where two at a time take 328 s).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang-14 libclang-rt-14-dev
jobs=${ZJIG_TSAN_JOBS:-2}
cmake --preset tsan >/dev/null
filter=()
if [ "${ZJIG_TSAN_SCOPE:-all}" = corpora ]; then
    nice ninja -C build-tsan -j"$jobs" $(ninja -C build-tsan -t targets all |
        sed -nE 's#^(tests/fuzz/)?(replay_[a-z_]+): phony$#\2#p' | sort -u)
    filter=(-R '^fuzz_corpus\.')
else
    nice ninja -C build-tsan -j"$jobs"
fi
# Every report fails its program (exit status 66), also when the program's
# own checks passed; both stacks of a lock-order inversion are shown.
export TSAN_OPTIONS="${TSAN_OPTIONS:-} exitcode=66 second_deadlock_stack=1"
cd build-tsan
ctest --output-on-failure -j"${ZJIG_TSAN_TEST_JOBS:-8}" --timeout 600 -E '^(layers|format)\.' \
    "${filter[@]}" "$@"
