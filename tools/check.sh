#!/usr/bin/env bash
# Sets up and builds everything (tools/setup.sh --sanitize), then runs every
# test: with GCC the unit tests, the end-to-end tests in a real window under
# Xvfb and the Debian package's test; with Clang the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --sanitize

echo "== Tests (GCC build: unit, end-to-end, package)"
ctest --test-dir build --output-on-failure -j2

echo "== Unit tests (Clang build) with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j2
