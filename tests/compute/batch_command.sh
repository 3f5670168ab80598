#!/usr/bin/env bash
# The real program's batch command on real files: the README's example,
# standard input, the files it writes, the help, and the exit statuses.
# Usage: batch_command.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

printf 'profile,H,B,Z,Y,V\nP1,1.2,3,1.5,0.1,0.5\nP1,1.2,3,1.5,1.2,0.9\n' >"$scratch/gauging.csv"
expected='profile,N,H,B,Z,T,A,VM,ALFA,BETA,Q,m,ALFA_m,BETA_m,VM_x,Q_x,ALFA_x,BETA_x,coverage,warnings
P1,2,1.2,3,1.5,6.6000004,5.76,0.72473955,1.3103557,1.1218423,4.1745,,,,0.7482629223832301,4.309994668415121,1.201599231236776,1.0708541021424567,0.9166667,'

# The README's example, with its plot and report.
out=$(cd "$scratch" && "$program" compute --format csv --plot plots --report report.pdf gauging.csv 2>"$scratch/err")
status=$?
[ "$status" -eq 0 ] || fail "the README's example exits $status: $(cat "$scratch/err")"
[ "$out" = "$expected" ] || fail "the README's example prints: $out"
[ -s "$scratch/plots/P1.svg" ] || fail "no plots/P1.svg"
[ -s "$scratch/report.pdf" ] || fail "no report.pdf"

# Standard input, without a file and as '-'; CSV is the default on a pipe.
[ "$("$program" compute <"$scratch/gauging.csv")" = "$expected" ] || fail "standard input without a file"
[ "$("$program" compute - <"$scratch/gauging.csv")" = "$expected" ] || fail "standard input as -"

# A fault: its message, the other profiles computed, status 1.
printf 'profile,H,B,Z,Y,V\nbad,1,2,1,0,x\ngood,1,2,1,0,1\ngood,1,2,1,1,1\n' >"$scratch/fault.csv"
"$program" compute "$scratch/fault.csv" >"$scratch/out" 2>"$scratch/err"
status=$?
[ "$status" -eq 1 ] || fail "a faulty profile exits $status"
[ "$(cat "$scratch/err")" = "$scratch/fault.csv:2: V is not a number (x)" ] || fail "the fault reads: $(cat "$scratch/err")"
grep -q '^good,2,' "$scratch/out" || fail "the good profile is missing: $(cat "$scratch/out")"

# Empty input is an error; a wrong command line is status 2.
"$program" compute </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 1 ] || fail "empty input exits $status"
"$program" compute --format xml "$scratch/gauging.csv" >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "a wrong format exits $status"

# The help explains the input with an example.
"$program" compute --help | grep -q '^  profile,H,B,Z,Y,V$' || fail "the help shows no example"

exit $((failures > 0))
