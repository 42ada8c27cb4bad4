#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer (clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer) of every input the program takes: the files a
# technician brings and the bytes the JIG sends (tests/fuzz/).
#
#   scripts/fuzz.sh --list                  the target names, one a line
#   scripts/fuzz.sh [TARGET|all] [SECONDS]  builds build-asan/ and fuzzes TARGET
#                                           (every target for "all" or none) for
#                                           SECONDS each (default 60)
#   scripts/fuzz.sh --seeds                 writes the JIG-answer targets' seeds
#                                           from the simulated JIG into
#                                           build-asan/fuzz/seeds/<target>/
#   scripts/fuzz.sh --merge TARGET DIR...   minimises DIR's inputs into the
#                                           target's corpus in the tree
#
# ZJIG_FUZZ_JOBS=N runs N targets at a time (default 1). Inputs the fuzzer
# finds are kept in build-asan/fuzz/corpus/<target>/ (not in the tree); an input
# that breaks a property lands in build-asan/fuzz/crashes/<target>/ and ends the
# script with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build-asan
WORK=$BUILD/fuzz
TARGETS=()
for f in tests/fuzz/targets/*.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done

if [[ "${1:-}" == "--list" ]]; then
  printf '%s\n' "${TARGETS[@]}"
  exit 0
fi

# The sanitizer build (clang 14, with libFuzzer's coverage feedback), shared
# with the engine test suite of scripts/test.sh.
# ZJIG_FUZZ_BUILT=1: the build is up to date already (scripts/test.sh).
build() {
  [[ "${ZJIG_FUZZ_BUILT:-}" == 1 ]] || bash scripts/build-sanitized.sh "$@"
}

# The target's dictionary (tests/fuzz/dict/), the JIG-answer targets' shared one.
dict_of() {
  local d="tests/fuzz/dict/$1.dict"
  [[ "$1" == jig_* ]] && d=tests/fuzz/dict/jig.dict
  [[ -f "$d" ]] && echo "-dict=$d"
  return 0
}

# One input runs in milliseconds (the JIG-answer targets on a virtual clock);
# the time-out is far above the slowest under the sanitizers on a loaded
# machine, so that only a real hang is reported. Memory: the JIG-answer
# targets hold a run's whole exchange (a few MB) besides the corpus.
LIMITS=(-timeout=60 -rss_limit_mb=2560)

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

if [[ "${1:-}" == "--seeds" ]]; then
  build fuzz_make_seeds
  rm -rf "$WORK/seeds"
  "$BUILD/bin/fuzz_make_seeds" "$WORK/seeds"
  exit 0
fi

if [[ "${1:-}" == "--merge" ]]; then
  target="$2"; shift 2
  build "fuzz_$target"
  mkdir -p "tests/fuzz/corpus/$target"
  "$BUILD/bin/fuzz_$target" -merge=1 "${LIMITS[@]}" $(dict_of "$target") \
    "tests/fuzz/corpus/$target" "$@"
  exit 0
fi

which="${1:-all}"
seconds="${2:-60}"
if [[ "$which" == all ]]; then
  chosen=("${TARGETS[@]}")
else
  chosen=("$which")
  [[ -f "tests/fuzz/targets/$which.cpp" ]] || { echo "no fuzz target $which (scripts/fuzz.sh --list)" >&2; exit 2; }
fi
build "${chosen[@]/#/fuzz_}"

run() {
  local t="$1"
  mkdir -p "$WORK/corpus/$t" "$WORK/crashes/$t" "$WORK/logs"
  if "$BUILD/bin/fuzz_$t" -max_total_time="$seconds" "${LIMITS[@]}" \
       -print_final_stats=1 -artifact_prefix="$WORK/crashes/$t/" $(dict_of "$t") \
       "$WORK/corpus/$t" "tests/fuzz/corpus/$t" >"$WORK/logs/$t.log" 2>&1; then
    echo "$t: $(grep -E '^stat::number_of_executed_units' "$WORK/logs/$t.log" | awk '{print $2}') runs in ${seconds} s, $(grep -Eo 'cov: [0-9]+' "$WORK/logs/$t.log" | tail -1), no crash, hang or leak"
  else
    echo "$t: FAILED (see $WORK/logs/$t.log and $WORK/crashes/$t/)"
    tail -40 "$WORK/logs/$t.log"
    return 1
  fi
}

jobs="${ZJIG_FUZZ_JOBS:-1}"
status=0
running=0
for t in "${chosen[@]}"; do
  run "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
