#!/bin/bash
# The whole test suite, from a fresh Debian 12 machine: installs what is
# missing, builds with warnings as errors, runs every test (unit, integration
# and end-to-end through a private CUPS scheduler), then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit and
# integration tests in that build, and last runs each fuzz target for a few
# seconds (scripts/fuzz.sh; longer runs: scripts/fuzz.sh SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DVELMORA_WERROR=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure --timeout 600 -j"$jobs")

cmake -S . -B build-asan -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON -DVELMORA_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest -L 'unit|integration' --output-on-failure --timeout 600 -j"$jobs")

# Short fuzzing: a few seconds per target, from the seeds and what earlier
# runs in build-fuzz/ found.
scripts/fuzz.sh "${VELMORA_FUZZ_SECONDS:-5}"
