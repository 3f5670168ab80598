"""Speed of the module, for docs/performance.md (a measurement, not a test):

    PYTHONPATH=build/python /usr/bin/python3 -P python/benchmark.py

- compute() on one profile of 10^6 points;
- compute_table() on a data frame of 10^5 profiles of 10 points;
- the same table with pandas groupby: each profile by a function (apply),
  and the integrals as whole-column operations (vectorised, in doubles).
Each figure is the best of a few runs (wall-clock time, and the CPU time of
all threads beside it).
"""

import time

import numpy as np
import pandas as pd

import velocity_profile as vp


cpu_times = {}


def best(function, runs):
    """The shortest wall-clock time of a few runs; the CPU time of every
    thread of that run is kept in cpu_times[function]."""
    times = []
    for _ in range(runs):
        start, cpu_start = time.perf_counter(), time.process_time()
        function()
        times.append((time.perf_counter() - start, time.process_time() - cpu_start))
    wall, cpu = min(times)
    cpu_times[function] = cpu
    return wall


def one_profile(points):
    heights = np.linspace(0.001, 2.0, points)
    velocities = 0.8 * (heights / 2.0) ** (1 / 6)
    return velocities, heights


def points_frame(profiles, points):
    rng = np.random.default_rng(1)
    heights = np.tile(np.linspace(0.1, 1.0, points), profiles) * np.repeat(rng.uniform(0.5, 3, profiles), points)
    return pd.DataFrame({
        "profile": np.repeat([f"P{i}" for i in range(profiles)], points),
        "H": np.repeat(heights[points - 1::points], points),
        "B": np.repeat(rng.uniform(1, 20, profiles), points),
        "Z": np.repeat(rng.uniform(0, 2, profiles), points),
        "Y": heights,
        "V": rng.uniform(0.1, 2, profiles * points),
    })


def figures(points):
    """VM, ALFA and BETA of one profile: the trapezoids of the products over the area."""
    width = points["B"].iloc[0] + 2 * points["Z"].iloc[0] * points["Y"]
    depth = points["H"].iloc[0]
    area = (points["B"].iloc[0] + points["Z"].iloc[0] * depth) * depth
    steps = np.diff(points["Y"].to_numpy())
    integrals = [np.sum(steps * (lambda f: (f[1:] + f[:-1]) / 2)((width * points["V"] ** k).to_numpy())) for k in (1, 2, 3)]
    mean = integrals[0] / area
    return pd.Series({"VM": mean, "ALFA": integrals[2] / (mean**3 * area), "BETA": integrals[1] / (mean**2 * area)})


def vectorised(frame):
    grouped = frame.groupby("profile", sort=False)
    width = frame["B"] + 2 * frame["Z"] * frame["Y"]
    step = grouped["Y"].shift(-1) - frame["Y"]
    sums = {}
    for k in (1, 2, 3):
        product = width * frame["V"] ** k
        sums[k] = (step * (product + product.groupby(frame["profile"], sort=False).shift(-1)) / 2).groupby(
            frame["profile"], sort=False).sum()
    first = grouped.first()
    area = (first["B"] + first["Z"] * first["H"]) * first["H"]
    mean = sums[1] / area
    return pd.DataFrame({"VM": mean, "ALFA": sums[3] / (mean**3 * area), "BETA": sums[2] / (mean**2 * area)})


def main():
    velocities, heights = one_profile(1_000_000)
    one = lambda: vp.compute(velocities, heights, 2.0, 3.0, 1.5)  # noqa: E731
    print(f"compute, 10^6 points: {best(one, 5) * 1e3:.0f} ms (CPU {cpu_times[one] * 1e3:.0f} ms)")
    frame = points_frame(100_000, 10)
    whole = lambda: vp.compute_table(frame)  # noqa: E731
    table = best(whole, 3)
    print(f"compute_table, 10^5 profiles x 10 points: {table:.3f} s (CPU of all threads {cpu_times[whole]:.3f} s)")
    small = frame.iloc[:10_000]  # 10^3 profiles: apply takes seconds
    apply = best(lambda: small.groupby("profile", sort=False).apply(figures), 1) * 100
    print(f"pandas groupby apply, the same (from 10^3 profiles, x 100): {apply:.1f} s ({apply / table:.0f} x slower)")
    vector = best(lambda: vectorised(frame), 3)
    print(f"pandas groupby vectorised, in doubles: {vector:.3f} s ({vector / table:.1f} x slower)")


if __name__ == "__main__":
    main()
