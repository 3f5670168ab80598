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
measure() {
  /usr/bin/time -f "%e s wall, %M KiB peak" "$@" 2>&1 >/dev/null | tail -1
}
echo "velocity_profile compute --format csv: $(measure "$build/app/velocity_profile" compute --format csv "$work/profiles.csv")"
echo "pandas + numpy script:                 $(measure /usr/bin/python3 "$here/pandas_reference.py" "$work/profiles.csv")"
