#!/bin/bash
# Runs the libFuzzer targets of fuzz/ for a given time each.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGET names from fuzz/CMakeLists.txt
# (default: all). Builds them with clang-14, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, starts each from its seed corpus
# (fuzz/corpus/TARGET) and the inputs found before (build-fuzz/fuzz-corpus),
# with the keywords of fuzz/velmora.dict, and prints the executions and
# coverage reached. An input that makes a target fail is left in
# build-fuzz/fuzz-artifacts/TARGET/; copy it into fuzz/regressions/TARGET/
# with the mend, so that CTest runs it from then on. Exit status 1 when a
# target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
# Every target of the table in fuzz/CMakeLists.txt ("NAME:libraries" lines).
all_targets=$(sed -n 's/^ *"\([a-z_]*\):.*/\1/p' fuzz/CMakeLists.txt | tr '\n' ' ')
targets=${*:-$all_targets}
build=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)

mkdir -p "$build"
cmake -S . -B "$build" -DVELMORA_FUZZ=ON -DVELMORA_BENCHMARKS=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >"$build/fuzz-cmake.log" 2>&1 ||
    { cat "$build/fuzz-cmake.log"; exit 1; }
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" --target $(for t in $targets; do printf '%s_fuzz ' "$t"; done) \
    >"$build/fuzz-build.log" 2>&1 || { tail -n 40 "$build/fuzz-build.log"; exit 1; }

failed=0
for target in $targets; do
    corpus=$build/fuzz-corpus/$target
    artifacts=$build/fuzz-artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    log=$build/fuzz-$target.log
    status=0
    # The raster job cancels itself after a little CPU time; 64 KB inputs
    # hold pages of every kind.
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/${target}_fuzz" "$corpus" "fuzz/corpus/$target" \
        -dict=fuzz/velmora.dict -max_total_time="$seconds" -max_len=65536 -timeout=20 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
    corpus_size=$(ls "$corpus" | wc -l)
    if [ "$status" -ne 0 ]; then
        failed=1
        echo "fuzz $target: FAILED after ${runs:-?} runs ($coverage); input in $artifacts/, log $log"
        grep -E 'ERROR|SUMMARY|abort|runtime error' "$log" | head -n 5
    else
        echo "fuzz $target: ${runs:-?} runs in ${seconds}s, ${coverage:-no coverage line}, corpus $corpus_size inputs"
    fi
done
exit "$failed"
