#!/usr/bin/env bash
# Sets up and builds everything (tools/setup.sh --sanitize), then runs every
# test: with GCC the unit tests, the end-to-end tests in a real window under
# Xvfb and in a terminal under tmux, and the Debian package's test; the
# runtime built for WebAssembly with its unit tests under Node and the web
# page in headless Chromium; with Clang the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzzer for a
# bounded number of inputs; and the unit tests and headless whole-program
# runs with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --sanitize

echo "== Tests (GCC build: unit, end-to-end, package)"
ctest --test-dir build --output-on-failure -j2

echo "== The runtime as WebAssembly: its unit tests and the calculator's digest under Node, the page in headless Chromium"
bash tools/web.sh --test

echo "== Unit tests (Clang build) with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j2

echo "== Fuzzers over their seeds, a bounded number of inputs each"
bash fuzz/run.sh build-sanitize -runs=10000 -max_total_time=15

echo "== Configuring and building build-tsan/ (ThreadSanitizer)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVP_TSAN=ON -DVP_WINDOW=OFF -DVP_BENCH=OFF -DVP_WERROR=ON
cmake --build build-tsan -j"$(nproc)"

echo "== Unit tests and headless whole-program runs with ThreadSanitizer"
# Any report fails the test that caused it; no suppressions are needed.
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j2

echo "== Every test passed"
