#!/usr/bin/env bash
# Sets up and builds everything (tools/setup.sh --sanitize), then runs every
# test: the unit tests and the end-to-end tests in a real window under Xvfb,
# the unit tests again with AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzzer for a bounded number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --sanitize

echo "== Tests (normal build, end-to-end included)"
ctest --test-dir build --output-on-failure -j2

echo "== Unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j2

echo "== Fuzzers over their seeds, a bounded number of inputs each"
bash fuzz/run.sh build-sanitize -runs=10000 -max_total_time=15
