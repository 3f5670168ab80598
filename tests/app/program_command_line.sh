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

# The batch command, the help, the version and a wrong command line start
# with the C and C++ runtime alone: no window, terminal or drawing library is
# loaded (the front ends and Cairo come from modules, loaded when needed).
printf 'profile,H,B,Z,D,V\np,1,2,0,0.5,0.4\np,1,2,0,0.9,0.5\n' >"$scratch/small.csv"
for arguments in "compute --format csv $scratch/small.csv" "compute --plot $scratch/plots $scratch/small.csv" \
  --version --help --bogus; do
  # shellcheck disable=SC2086
  loaded=$(LD_DEBUG=libs "$program" $arguments 2>&1 >/dev/null </dev/null | sed -n 's/.*calling init: //p' |
    xargs -r -n 1 basename | grep -Ev '^(ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1)$')
  if [ -n "$loaded" ]; then
    echo "FAILED: velocity_profile $arguments loads more than the C and C++ runtime:" $loaded
    failures=$((failures + 1))
  fi
done

# A program whose modules are missing says which one it cannot load and
# fails; the batch command without a report still runs.
mkdir "$scratch/alone"
cp "$program" "$scratch/alone/velocity_profile"
program=$scratch/alone/velocity_profile
missing="cannot load $scratch/alone/\.\./lib/.*velocity_profile"
for mode in --terminal ""; do
  # shellcheck disable=SC2086
  "$program" $mode >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  if [ "$status" -ne 1 ] || ! grep -q "^velocity_profile: $missing/velocity_profile_interactive.so: .*No such file" "$scratch/err"; then
    echo "FAILED: velocity_profile $mode without its module: exit $status, stderr: $(cat "$scratch/err")"
    failures=$((failures + 1))
  fi
done
"$program" compute --report "$scratch/report.pdf" "$scratch/small.csv" >"$scratch/out" 2>"$scratch/err"
status=$?
if [ "$status" -ne 1 ] || ! grep -q "$missing/velocity_profile_cairo.so: .*No such file" "$scratch/err" ||
  [ -e "$scratch/report.pdf" ]; then
  echo "FAILED: a report without the Cairo module: exit $status, stderr: $(cat "$scratch/err")"
  failures=$((failures + 1))
fi
check 0 '^profile,' '' compute --format csv "$scratch/small.csv"

exit $((failures > 0))
