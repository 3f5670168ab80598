"""section(): a cross-section by the mid-section method, as `compute --section` gives it."""

import csv
import io
import math
import subprocess

import pandas as pd
import pytest

import velocity_profile as vp

RIVER = """section,station,H,Y,V
R1,0,0,,
R1,1,0.6,0.24,0.31
R1,2.5,1.2,0.24,0.42
R1,2.5,1.2,0.96,0.55
R1,4,1.5,0.3,0.5
R1,4,1.5,0.9,0.62
R1,4,1.5,1.2,0.65
R1,6,0.8,0.32,0.4
R1,8,0,,
"""
FIGURES = ("width", "A", "Q", "V", "ALFA", "BETA")


@pytest.fixture()
def river(tmp_path):
    path = tmp_path / "river.csv"
    path.write_text(RIVER)
    return path


def command_section(program, path, *options):
    run = subprocess.run([program, "compute", "--section", "--verticals", "--format", "csv", *options, str(path)],
                         capture_output=True, text=True, timeout=120)
    assert run.stderr == ""
    return list(csv.DictReader(io.StringIO(run.stdout)))


@pytest.mark.parametrize("options", [{}, {"top": "constant", "bottom": "none", "exponent": 0.25}])
def test_a_section_equals_the_command(program, river, options):
    flags = [f"--{name}={value}" for name, value in options.items()]
    rows = command_section(program, river, *flags)
    result = vp.section(river, verticals=True, **options)
    assert result["verticals"] == int(rows[0]["verticals"]) == 6
    for name in FIGURES:
        assert result[name] == float(rows[0][name]), name
    table = result["vertical_table"]
    for index, row in enumerate(rows):
        for name in ("station", "H", "b", "q", "v", "share"):
            # doubles throughout, stations and depths read from their decimals
            expected = float(row[name]) if row[name] else math.nan
            assert table[name][index] == expected or (math.isnan(expected) and math.isnan(table[name][index])), name
        assert table["rule"][index] == row["rule"]


def test_a_data_frame_gives_what_its_file_gives(river):
    from_file = vp.section(river, verticals=True)
    from_frame = vp.section(pd.read_csv(river), verticals=True)
    assert {name: from_frame[name] for name in FIGURES} == {name: from_file[name] for name in FIGURES}
    pd.testing.assert_frame_equal(from_frame["vertical_table"], from_file["vertical_table"])
    assert "vertical_table" not in vp.section(river)


@pytest.mark.parametrize(
    "text, message",
    [
        (RIVER.replace("R1,6,0.8", "R1,3,0.8"), r":9: stations do not increase across the section \(3\)$"),
        (RIVER + "R2,0,0,,\nR2,1,1,0.5,1\nR2,2,0,,\n", r"^2 sections \(R1, R2\) where section\(\) takes one"),
        (RIVER.replace("0.42", "fast"), r':4: column V is not a number \("fast"\)'),
    ],
)
def test_what_the_command_refuses_is_an_input_error(tmp_path, text, message):
    path = tmp_path / "river.csv"
    path.write_text(text)
    with pytest.raises(vp.InputError, match=message):
        vp.section(path)


@pytest.mark.parametrize(
    "column, names",
    [
        ("section", ["#R1"]),
        ("section", ['"R" 1,2']),
        ("section", ["R\n1"]),
        ("section", [" R1 "]),
        ("profile", ["#1"]),
        ("profile", ["a\nb"]),
        ("notes", ["#", "\r", '"']),
    ],
)
def test_texts_in_a_data_frame_are_data_never_syntax(river, column, names):
    # A section's frame goes through the command's reader, its texts with it.
    expected = vp.section(river, verticals=True)
    frame = pd.read_csv(river, dtype=str, keep_default_na=False).drop(columns="section")
    frame.insert(0, column, (names * len(frame))[: len(frame)])
    result = vp.section(frame, verticals=True)
    assert {name: result[name] for name in FIGURES} == {name: expected[name] for name in FIGURES}
    pd.testing.assert_frame_equal(result["vertical_table"], expected["vertical_table"])


def test_two_sections_are_named_as_the_frame_names_them():
    frame = pd.read_csv(io.StringIO(RIVER + "R2,0,0,,\nR2,1,1,0.5,1\nR2,2,0,,\n"))
    frame["section"] = frame["section"].map({"R1": "#R1", "R2": "R\n2"})
    with pytest.raises(vp.InputError, match=r"^2 sections \(#R1, R\n2\) where section\(\) takes one"):
        vp.section(frame)


def test_only_the_mid_section_method_is_known(river):
    with pytest.raises(vp.InputError, match="method must be mid-section"):
        vp.section(river, method="mean-section")
