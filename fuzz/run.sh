#!/usr/bin/env bash
# Runs every fuzzer of a build over its seed corpus, one after the other:
#   bash fuzz/run.sh BUILD_DIR [libFuzzer options...]
# e.g. bash fuzz/run.sh build-sanitize -runs=20000 -max_total_time=15
# The seeds in fuzz/corpus/<name>/ are only read: inputs that the fuzzer
# finds go to a scratch folder, and a crashing input is written to
# BUILD_DIR/fuzz/artifacts/. Stops at the first fuzzer that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz/run.sh BUILD_DIR [libFuzzer options...]}
shift
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

shopt -s nullglob
fuzzers=("$build"/fuzz/*_fuzz)
if ((${#fuzzers[@]} == 0)); then
  echo "no fuzzers in $build/fuzz (configure with -DVP_FUZZ=ON)" >&2
  exit 1
fi
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer" _fuzz)
  mkdir -p "$scratch/$name"
  echo "-- $name"
  # The first folder takes what is found; the seeds are read only.
  log="$scratch/$name.log"
  if "$fuzzer" "$scratch/$name" "fuzz/corpus/$name" -seed=1 -print_final_stats=1 \
    -artifact_prefix="$artifacts/${name}-" "$@" >"$log" 2>&1; then
    grep -E "^Done|^stat::(number_of_executed_units|new_units_added)" "$log"
  else
    status=$?
    tail -n 60 "$log" >&2
    echo "$name failed (exit $status); the input is in $artifacts/" >&2
    exit "$status"
  fi
done
