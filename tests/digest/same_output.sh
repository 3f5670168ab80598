#!/usr/bin/env bash
# same_output.sh EXPECTED PROFILES COMMAND...: the digest program that COMMAND
# starts prints EXPECTED for that many profiles.
set -euo pipefail
expected=$1 profiles=$2
shift 2
actual=$("$@" "$profiles")
printf '%s\n' "$actual"
if [ "$actual" != "$(cat "$expected")" ]; then
  printf 'expected:\n%s\n' "$(cat "$expected")"
  exit 1
fi
