# shellcheck shell=bash
# shellcheck disable=SC2154  # program, scratch and fail come from batch_command.sh
# Sourced by batch_command.sh --heavy: the batch command on inputs large
# enough to show how its time grows (ctest label "heavy"): a cross-section
# of many verticals drawn, the plots of profiles whose names repeat, and a
# close signal while a large section is drawn. Bounds are CPU times,
# generous for a loaded machine, and each run has a deadline.

# cpu_seconds DEADLINE COMMAND...: runs the command (its output to
# $scratch/out and $scratch/err) for at most DEADLINE seconds; sets status
# and cpu (user + system seconds, as a whole number rounded up).
cpu_seconds() {
  local deadline=$1
  shift
  local TIMEFORMAT='%U %S'
  { time timeout -s KILL "$deadline" "$@" >"$scratch/out" 2>"$scratch/err"; } 2>"$scratch/time"
  status=$?
  cpu=$(awk '{ printf "%d", $1 + $2 + 0.999 }' "$scratch/time")
}

# section FILE VERTICALS: a section of that many verticals, banks at its ends.
section() {
  awk -v n="$2" 'BEGIN {
    print "section,station,H,Y,V"
    print "S,0,0,,"
    for (i = 1; i < n - 1; i++) {
      h = 1 + 0.5 * sin(i * 0.01)
      printf "S,%.1f,%.3f,%.3f,%.3f\nS,%.1f,%.3f,%.3f,%.3f\n", i / 10, h, 0.2 * h, 0.3 + 0.2 * sin(i * 0.003),
        i / 10, h, 0.8 * h, 0.5 + 0.2 * sin(i * 0.003)
    }
    printf "S,%.1f,0,,\n", (n - 1) / 10
  }' >"$1"
}

# ---- A section of 40,000 verticals drawn: its time grows as n log n --------
# (drawing went over every vertical for each cell: 40,000 took over a minute)
section "$scratch/wide.csv" 40000
cpu_seconds 300 "$program" compute --section --plot "$scratch/wide" "$scratch/wide.csv"
[ "$status" -eq 0 ] || fail "the wide section exits $status: $(head -c 300 "$scratch/err")"
[ "$cpu" -le 20 ] || fail "the wide section took $cpu s of CPU time"
cpu_wide=$cpu
xmllint --noout --huge "$scratch/wide/S.svg" || fail "the wide section's plot is not valid XML"
rm -rf "$scratch/wide"

# ---- Plots of profiles with the same two names, and with names all different
# (each repeat of a name once tried every number before its own)
for kind in alternating unique; do
  awk -v kind="$kind" 'BEGIN {
    print "profile,H,B,Z,Y,V"
    for (p = 0; p < 24000; p++) {
      name = kind == "unique" ? "P" p : (p % 2 ? "B" : "A")
      printf "%s,1.2,3,1.5,0.1,0.5\n%s,1.2,3,1.5,1.2,0.9\n", name, name
    }
  }' >"$scratch/$kind.csv"
  cpu_seconds 600 "$program" compute --plot "$scratch/$kind" "$scratch/$kind.csv"
  [ "$status" -eq 0 ] || fail "$kind names exit $status: $(head -c 300 "$scratch/err")"
  declare "cpu_$kind=$cpu"
done
[ -e "$scratch/alternating/A-12000.svg" ] && [ -e "$scratch/alternating/B-12000.svg" ] ||
  fail "the alternating names are not numbered to 12000: $(ls "$scratch/alternating" | tail -n 3)"
# shellcheck disable=SC2154 # set by declare
[ "$cpu_alternating" -le $((2 * cpu_unique + 3)) ] ||
  fail "alternating names took $cpu_alternating s of CPU time, unique ones $cpu_unique s"
rm -rf "$scratch/alternating" "$scratch/unique"

# ---- A close signal while a large section is drawn ------------------------
# The run stops within moments, with the shell's status and nothing
# half-written: no plot, no report, no staged file.
section "$scratch/huge.csv" 100000
mkdir -p "$scratch/signal"
# The deadline: a minute from the start (the run drew for minutes before,
# deaf to signals); timeout hands the run the signal it is sent.
timeout -s KILL 60 "$program" compute --section --plot "$scratch/signal/plots" --report "$scratch/signal/r.pdf" \
  "$scratch/huge.csv" >"$scratch/signal/table" 2>"$scratch/err" &
pid=$!
# Wait (up to the deadline) until the table is written: the drawing follows.
for _ in $(seq 1 600); do
  [ -s "$scratch/signal/table" ] && break
  sleep 0.1
done
kill -s TERM "$pid"
sent=$(date +%s%N)
wait "$pid"
status=$?
stopped=$(( ($(date +%s%N) - sent) / 1000000 ))
[ "$status" -eq 143 ] || fail "SIGTERM while drawing: exit $status after $stopped ms"
[ "$stopped" -le 10000 ] || fail "SIGTERM while drawing: stopped after $stopped ms"
[ "$(cat "$scratch/err")" = "velocity_profile: interrupted by SIGTERM; the outputs not finished were removed" ] ||
  fail "SIGTERM while drawing says: $(cat "$scratch/err")"
[ -z "$(find "$scratch/signal" -mindepth 1 ! -name table ! -name plots)" ] ||
  fail "SIGTERM while drawing left: $(find "$scratch/signal" -mindepth 1)"
echo "the wide section: $cpu_wide s; names: $cpu_alternating s alternating, $cpu_unique s unique; stopped in $stopped ms"
