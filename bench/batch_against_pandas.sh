#!/bin/bash
# The batch command beside bench/pandas_reference.py on the same CSV of
# 50,000 profiles of 20 points (1,000,000 points), in one run: wall time and
# peak resident size of each (GNU time). Usage: batch_against_pandas.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/profiles.csv" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    out.write("profile,H,B,Z,Y,V\n")
    for p in range(50000):
        for i in range(20):
            out.write(f"P{p},2.5,3,1.5,{0.05 + i * 0.12:.2f},{0.3 + i * 0.02 + (p % 7) * 0.01:.3f}\n")
PY
# Debian's python3 (with python3-pandas and python3-numpy), whatever else is on PATH.
# Three rounds, the two taking turns; each line: wall time, CPU time (user +
# system, all threads), peak resident size.
measure() {
  /usr/bin/time -f "%e %U %S %M" "$@" 2>&1 >/dev/null | tail -1
}
report() {  # name, then wall user system peak
  awk -v name="$1" -v wall="$2" -v user="$3" -v kernel="$4" -v peak="$5" \
    'BEGIN { printf "%-38s %s s wall, %.2f s CPU, %d KiB peak\n", name ":", wall, user + kernel, peak }'
}
best_command=1e9 best_script=1e9
for round in 1 2 3; do
  read -r wall user system peak < <(measure "$build/app/velocity_profile" compute --format csv "$work/profiles.csv")
  report "velocity_profile compute --format csv" "$wall" "$user" "$system" "$peak"
  best_command=$(awk -v a="$best_command" -v b="$wall" 'BEGIN { print (b < a ? b : a) }')
  read -r wall user system peak < <(measure /usr/bin/python3 "$here/pandas_reference.py" "$work/profiles.csv")
  report "pandas + numpy script" "$wall" "$user" "$system" "$peak"
  best_script=$(awk -v a="$best_script" -v b="$wall" 'BEGIN { print (b < a ? b : a) }')
done
awk -v command="$best_command" -v script="$best_script" \
  'BEGIN { printf "best of 3 (wall): command %s s, script %s s: the command %.1f x faster\n", command, script, script / command }'
