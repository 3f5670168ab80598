#!/usr/bin/env bash
# Builds and runs the line-entry soak (bench/line_entry_soak.cpp): 10,000
# entry cycles through the real line entry, headless, with the resident
# memory after the first cycle and as the run goes. A key wakes the line
# entry at once, so the run takes well under a second. An argument sets
# the number of cycles.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)" --target line_entry_soak > /dev/null
build/bench/line_entry_soak "${1:-10000}"
