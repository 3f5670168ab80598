#!/usr/bin/python3
"""What a user would write instead of the batch command: read a profile CSV
(profile,H,B,Z,Y,V) with pandas' C parser and compute, per profile, the
trapezoid sums of V, V^2 and V^3 over the depth with numpy segment
reductions (no Python loop over profiles). Prints one line per profile
count and the wall time; used by bench/batch_against_pandas.sh."""
import sys
import time

start = time.perf_counter()
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

table = pd.read_csv(sys.argv[1], engine="c",
                    dtype={"profile": str, "H": np.float64, "B": np.float64, "Z": np.float64,
                           "Y": np.float64, "V": np.float64})
names = table["profile"].to_numpy()
y = table["Y"].to_numpy()
v = table["V"].to_numpy()
# A profile is a run of equal names.
starts = np.flatnonzero(np.concatenate(([True], names[1:] != names[:-1])))
# Segment i joins rows i and i + 1; segments across two profiles count nothing.
same = np.ones(len(y), dtype=bool)
same[starts[1:] - 1] = False
same[-1] = False
dy = np.where(same, np.diff(y, append=y[-1]), 0.0)
v_next = np.append(v[1:], v[-1])
sums = [np.add.reduceat(dy * (v ** k + v_next ** k) / 2, starts) for k in (1, 2, 3)]
depth = np.add.reduceat(dy, starts)
mean = sums[0] / depth
alfa = sums[2] / depth / mean ** 3
beta = sums[1] / depth / mean ** 2
print(f"{len(starts)} profiles, {len(y)} points, {time.perf_counter() - start:.3f} s")
