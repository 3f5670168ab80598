#!/bin/bash
# The figures of docs/performance.md's table in one run, each beside the
# reference measured in the same run, and the machine's load before and
# after: the window waiting at a line entry, at the closing prompt and with
# an error box open; the terminal front end waiting at its first line
# entry; key press to changed pixels and exec to the title screen beside
# the minimal freeglut program (tests/e2e/reference_window.cpp); the frame
# step on an unchanged screen and a full redraw beside a plain copy of one
# frame. Takes about a minute and a half. The batch command against pandas
# is batch_against_pandas.sh.
#
# Usage: measure_all.sh [BUILD_DIR]   (a build with the benchmarks, VP_BENCH=ON)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
socket="vp-measure-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for needed in "$build/tests/e2e/e2e_tests" "$build/bench/benchmarks" "$build/app/velocity_profile"; do
  if [[ ! -x $needed ]]; then
    echo "measure_all.sh: $needed is missing: build the project with VP_BENCH=ON first" >&2
    exit 1
  fi
done

load_before=$(uptime)

# ---- The window (its own Xvfb): waiting, key to pixels, start ------------------------------
"$build/tests/e2e/e2e_tests" \
  --gtest_filter='program_window.keys_show*:program_window.waiting_*:program_start.*' \
  --gtest_output="json:$work/window.json" >"$work/window.log" 2>&1 || {
  cat "$work/window.log" >&2
  echo "measure_all.sh: the window measurements failed" >&2
  exit 1
}

# ---- The terminal front end in an 80 x 25 tmux pane, waiting at its first line entry -----------
# CPU time of every thread of the process from /proc/PID/task/*/schedstat (nanoseconds).
cpu_ns() {
  local total=0 used
  for stat in /proc/"$1"/task/*/schedstat; do
    read -r used _ <"$stat" || continue
    total=$((total + used))
  done
  echo "$total"
}
(
  cd "$work"
  export TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
  tmux -L "$socket" -f /dev/null new-session -d -s measure -x 80 -y 25 \
    "sh -c 'echo \$\$ > pid; exec $build/app/velocity_profile --terminal'"
)
terminal_ready=0
for _ in $(seq 300); do
  if tmux -L "$socket" capture-pane -p -t measure 2>/dev/null | grep -q '^N=?'; then
    terminal_ready=1
    break
  fi
  sleep 0.1
done
if [[ $terminal_ready != 1 || ! -s $work/pid ]]; then
  echo "measure_all.sh: the terminal front end did not reach its first line entry within 30 s" >&2
  exit 1
fi
terminal_pid=$(cat "$work/pid")
sleep 1  # the first pictures settle
terminal_span=20
before_ns=$(cpu_ns "$terminal_pid")
before_s=$(date +%s.%N)
sleep "$terminal_span"
after_ns=$(cpu_ns "$terminal_pid")
after_s=$(date +%s.%N)
tmux -L "$socket" kill-server
echo "{\"cpu_ns\": $((after_ns - before_ns)), \"start\": $before_s, \"end\": $after_s}" >"$work/terminal.json"

# ---- The frame step ---------------------------------------------------------------------------
"$build/bench/benchmarks" --benchmark_filter='copy_one_frame|frame_update_unchanged|frame_update_every_cell' \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/bench.json" 2>"$work/bench.log"

load_after=$(uptime)

/usr/bin/python3 - "$work" "$load_before" "$load_after" <<'PY'
import json, sys

work, load_before, load_after = sys.argv[1:4]

properties = {}
for suite in json.load(open(f"{work}/window.json"))["testsuites"]:
    for test in suite["testsuite"]:
        for key, value in test.items():
            try:
                properties[key] = float(value)
            except (TypeError, ValueError):
                pass
terminal = json.load(open(f"{work}/terminal.json"))
terminal["seconds"] = terminal["end"] - terminal["start"]
bench = {}
for entry in json.load(open(f"{work}/bench.json"))["benchmarks"]:
    if entry.get("aggregate_name") == "median":
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[entry["time_unit"]]
        bench[entry["run_name"]] = entry["cpu_time"] * scale

p = properties
terminal_share = terminal["cpu_ns"] / 1e9 / terminal["seconds"] * 100
rows = [
    ("CPU while waiting at a line entry, cursor blinking (10 s, whole process)",
     f"{p['idle_cpu_percent']:.2f} % of one core", "", "<= 0.5 %"),
    ("CPU while waiting at the closing prompt", f"{p['closing_prompt_cpu_percent']:.2f} %", "", "<= 0.5 %"),
    ("CPU while an error box waits for its answer", f"{p['error_box_cpu_percent']:.2f} %", "", "<= 0.5 %"),
    (f"CPU of the terminal front end waiting at the first line entry, 80 x 25 tmux pane "
     f"({terminal['seconds']:.0f} s, whole process)", f"{terminal_share:.2f} % of one core", "", "<= 0.2 %"),
    ("key press to changed pixels, 40 keys: median / 95th percentile",
     f"{p['key_latency_median_ms']:.1f} / {p['key_latency_p95_ms']:.1f} ms",
     f"{p['reference_latency_median_ms']:.1f} / {p['reference_latency_p95_ms']:.1f} ms", ""),
    ("key to pixels / minimal program: median / 95th percentile",
     f"{p['key_latency_median_ms'] / p['reference_latency_median_ms']:.2f} / "
     f"{p['key_latency_p95_ms'] / p['reference_latency_p95_ms']:.2f}", "", "<= 2 / 2.5"),
    ("exec to the title screen's first row, median of 5 starts", f"{p['start_to_title_ms']:.0f} ms",
     f"{p['reference_start_ms']:.0f} ms (exec to window)", ""),
    ("start / minimal program (medians)", f"{p['start_to_title_ms'] / p['reference_start_ms']:.2f}", "", "<= 1.5"),
    ("unchanged screen: the frame step (CPU)", f"{bench['frame_update_unchanged']:.3f} us", "", "<= 0.2 us"),
    ("full redraw (every cell changed) / plain copy of 1,024,000 bytes",
     f"{bench['frame_update_every_cell'] / bench['copy_one_frame']:.2f} "
     f"({bench['frame_update_every_cell']:.1f} / {bench['copy_one_frame']:.1f} us CPU)", "", "<= 2"),
]
print(f"load before: {load_before.strip()}")
print(f"load after:  {load_after.strip()}")
print()
print("| figure | now | reference, same run | goal |")
print("|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
PY
