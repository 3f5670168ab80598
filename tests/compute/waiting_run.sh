# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # program and scratch come from the test, status goes back to it
# Sourced by the command's shell tests: a run of "$program" on a FIFO that
# is held open and never written, interrupted by SIGINT once it waits
# there. Leaves its exit status in $status, its standard error in
# $scratch/err.
interrupt_waiting_run() {
  rm -f "$scratch/waiting"
  mkfifo "$scratch/waiting"
  exec 3<>"$scratch/waiting"
  "$program" "$@" <"$scratch/waiting" >/dev/null 2>"$scratch/err" &
  local pid=$!
  # Wait (up to a minute) until it waits for input.
  for _ in $(seq 1 600); do
    [ "$(cat "/proc/$pid/wchan" 2>/dev/null)" = pipe_read ] && break
    sleep 0.1
  done
  kill -s INT "$pid"
  wait "$pid"
  status=$?
  exec 3>&-
}
