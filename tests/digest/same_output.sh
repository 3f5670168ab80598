#!/usr/bin/env bash
# same_output.sh FIRST SECOND [PROFILES]: both digest programs print the same text.
set -euo pipefail
first=$("$1" "${3:-1000000}")
second=$("$2" "${3:-1000000}")
printf '%s\n' "$first"
if [ "$first" != "$second" ]; then
  printf 'differs from:\n%s\n' "$second"
  exit 1
fi
