#!/usr/bin/env bash
# The real program's command line from outside: what goes to standard output,
# what to standard error, and the exit status; no window is ever opened.
# Usage: program_command_line.sh PROGRAM
set -uo pipefail
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# check STATUS STDOUT STDERR ARGUMENT...: STDOUT is a grep -E pattern for the
# first line of standard output, STDERR the whole of standard error; an empty
# STDOUT or STDERR means that nothing may be written there.
check() {
  local status=$1 out_pattern=$2 err_text=$3
  shift 3
  "$program" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
  local got=$? ok=1
  [ "$got" -eq "$status" ] || ok=0
  if [ -n "$out_pattern" ]; then
    head -n 1 "$scratch/out" | grep -Eq -- "$out_pattern" || ok=0
  else
    [ ! -s "$scratch/out" ] || ok=0
  fi
  if [ -n "$err_text" ]; then
    [ "$(cat "$scratch/err")" = "$err_text" ] || ok=0
  else
    [ ! -s "$scratch/err" ] || ok=0
  fi
  if [ "$ok" -eq 0 ]; then
    echo "FAILED: velocity_profile $* (DISPLAY=${DISPLAY-unset})"
    echo "  exit $got (expected $status)"
    echo "  stdout: $(head -n 3 "$scratch/out")"
    echo "  stderr: $(cat "$scratch/err")"
    failures=$((failures + 1))
  fi
}

check 0 '^velocity_profile [0-9]+\.[0-9]+\.[0-9]+$' '' --version
check 0 '^velocity_profile [0-9]+\.[0-9]+\.[0-9]+$' '' -V
check 0 '^Usage: velocity_profile \[--terminal\]$' '' --help
check 0 '^Usage: velocity_profile compute ' '' compute --help
try="Try 'velocity_profile --help' for more information."
check 2 "" "velocity_profile: unrecognized option '--bogus'
$try" --bogus
check 2 '' "velocity_profile: invalid argument 'xml' for '--format' (text, csv or json)
$try" compute --format xml
check 2 '' "velocity_profile: option '--report' requires a non-empty argument
$try" compute --report= "$scratch/out"
# Without a display: one line, and the status of a window that cannot open.
DISPLAY=:9999 check 1 '' 'velocity_profile: cannot open the X display ":9999"; use --terminal to run in this terminal'
unset DISPLAY
check 1 '' 'velocity_profile: cannot open the X display ""; use --terminal to run in this terminal'

exit $((failures > 0))
