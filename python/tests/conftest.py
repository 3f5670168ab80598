"""Shared helpers: the batch command run on a file, its CSV read back."""

import csv
import io
import os
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def program():
    """The program built beside the module (VP_PROGRAM, set by ctest)."""
    path = os.environ.get("VP_PROGRAM")
    if not path:
        pytest.skip("VP_PROGRAM names no program to compare with")
    return path


def command_rows(program, path):
    """The rows `compute --format csv` prints for a file, as dictionaries of texts."""
    run = subprocess.run([program, "compute", "--format", "csv", str(path)], capture_output=True, text=True, timeout=300)
    assert run.stderr == ""
    return list(csv.DictReader(io.StringIO(run.stdout)))


def single(text):
    """The value a printed number stands for: the single widened exactly."""
    return float(np.float32(text))
