"""compute_table(): files through the command's reader, data frames, their faults."""

import math
import os
import random

import numpy as np
import pandas as pd
import pytest

import velocity_profile as vp
from conftest import command_rows, single

HEADER = "profile,H,B,Z,Y,V\n"
REFUSED_COLUMNS = ("VM", "ALFA", "BETA", "Q")
EXTENDED_COLUMNS = ("VM_x", "Q_x", "ALFA_x", "BETA_x")  # doubles, printed in full


def decimal(rng, low, high, digits):
    """A value as a field crew's file writes it, in the forms the command reads."""
    value = f"{rng.uniform(low, high):.{digits}f}"
    if rng.random() < 0.05:
        mantissa, exponent = f"{float(value):.4E}".split("E")
        value = f"{mantissa}E{int(exponent)}"
    return value


@pytest.fixture(scope="module")
def generated(tmp_path_factory):
    """2,000 profiles of 1 to 12 points: rectangles and trapezoids, some
    points beyond the bed or the surface, a few of one point."""
    rng = random.Random(20)
    lines = [HEADER]
    for number in range(2000):
        depth = decimal(rng, 0.2, 6, rng.choice([1, 2, 3]))
        width = decimal(rng, 0.5, 40, rng.choice([0, 1, 2]))
        slope = rng.choice(["0", "0.5", "1", "1.5", decimal(rng, 0, 3, 2)])
        count = rng.choice([1, 2, 3, 5, 8, 12])
        heights = sorted({decimal(rng, 0, float(depth) * 1.05, 3) for _ in range(count)}, key=float)
        for i, height in enumerate(heights):
            section = f"{depth},{width},{slope}" if i == 0 or rng.random() < 0.5 else ",,"
            lines.append(f"G{number},{section},{height},{decimal(rng, 0.01, 3, rng.choice([2, 3, 4]))}\n")
    path = tmp_path_factory.mktemp("table") / "generated.csv"
    path.write_text("".join(lines))
    return path


def assert_equals_command(table, rows):
    """Every cell equals the command's: numbers as the singles it prints,
    a refused road as NaN with its error among the warnings."""
    assert list(table.columns) == list(rows[0].keys())
    assert len(table) == len(rows)
    for index, row in enumerate(rows):
        ours = table.iloc[index]
        refused = any(row[name] in ("inf", "-inf", "nan", "") for name in REFUSED_COLUMNS)
        for name, text in row.items():
            if name == "profile":
                assert ours[name] == text
            elif name == "warnings":
                expected = text
                if refused and "Illegal function call at statement 48" not in text:
                    expected = "; ".join(filter(None, [text, "Illegal function call at statement 48"]))
                assert ours[name] == expected, (index, name)
            elif name == "N":
                assert ours[name] == int(text)
            elif text == "" or (refused and name in REFUSED_COLUMNS):
                assert math.isnan(ours[name]), (index, name)
            elif name in EXTENDED_COLUMNS:
                assert ours[name] == float(text) or (math.isnan(ours[name]) and text == "nan"), (index, name, text)
            else:
                assert ours[name] == single(text), (index, name, text)


def test_a_generated_file_equals_the_command_number_for_number(program, generated):
    rows = command_rows(program, generated)
    table = vp.compute_table(generated)
    assert_equals_command(table, rows)
    # Each profile again one at a time, from the file's texts.
    frame = pd.read_csv(generated, dtype=str, keep_default_na=False)
    for (name, points), (_, expected) in zip(frame.groupby("profile", sort=False), table.iterrows()):
        first = points.iloc[0]
        try:
            profile = vp.compute(points["V"].tolist(), points["Y"].tolist(), first["H"], first["B"], first["Z"])
        except vp.CalculatorError as error:
            profile = error.profile
        for column, value in profile.as_dict().items():
            if column not in expected.index:
                assert value is None, (name, column)  # a figure the command does not print
            elif column == "warnings":
                assert "; ".join(value) == expected[column]
            elif value is None:
                assert math.isnan(expected[column]), (name, column)
            else:
                assert value == expected[column], (name, column)


def test_a_data_frame_gives_what_its_file_gives(generated):
    from_file = vp.compute_table(generated)
    as_texts = pd.read_csv(generated, dtype=str, keep_default_na=False)
    as_numbers = pd.read_csv(generated)
    pd.testing.assert_frame_equal(vp.compute_table(as_texts), from_file)
    pd.testing.assert_frame_equal(vp.compute_table(as_numbers), from_file)


@pytest.mark.parametrize(
    "text, messages",
    [
        ("profile,H,B,Z,Y\nP,1,2,0,0.5\n", ["{path}:1: missing column V (profile,H,B,Z,Y)"]),
        (HEADER + "P,1,2,0,0,1\nP,1,2,0,1,x\nQ,1,2,0,0,1\nQ,,,,1,1\nR,,2,0,0,1\n",
         ['{path}:3: column V is not a number ("x"): expected a plain decimal such as 0.85 or 8.5E-1',
          "{path}:6: no value for H on the profile's first row (R,,2,0,0,1)"]),
        ("", ["{path}: empty input: no header and point rows"]),
    ],
)
def test_a_file_with_faults_is_an_input_error_with_the_command_messages(tmp_path, text, messages):
    path = tmp_path / "field.csv"
    path.write_text(text)
    with pytest.raises(vp.InputError) as raised:
        vp.compute_table(path)
    assert list(raised.value.messages) == [message.format(path=path) for message in messages]


def test_a_missing_file_is_an_input_error(tmp_path):
    with pytest.raises(vp.InputError, match="missing.csv: cannot open \\(No such file or directory\\)"):
        vp.compute_table(str(tmp_path / "missing.csv"))


def test_a_path_is_read_as_the_system_names_it(tmp_path):
    # A file name that is not UTF-8 comes to Python with surrogates standing for its bytes.
    path = os.path.join(os.fsencode(tmp_path), b"campo\xe7.csv")
    with open(path, "w") as file:
        file.write(HEADER + "P,1.2,3,1.5,0.1,0.5\nP,,,,1.1,0.9\n")
    assert vp.compute_table(os.fsdecode(path))["N"].tolist() == [2]
    assert vp.compute_table(path)["N"].tolist() == [2]
    with pytest.raises(vp.InputError, match=r"gone\\xe7.csv: cannot open"):
        vp.compute_table(os.fsdecode(path).replace("campo", "gone"))
    with pytest.raises(vp.InputError, match=r"^path: a path without NUL characters was expected"):
        vp.compute_table(os.fsdecode(path) + "\x00.txt")


@pytest.mark.parametrize(
    "frame, message",
    [
        (pd.DataFrame({"H": [1], "B": [2], "Z": [0], "Y": [0.5]}), "DataFrame: missing column V"),
        (pd.DataFrame({"H": [1], "B": [2], "Z": [0], "Y": [0.5], "V": [1], "v ": [2]}), "DataFrame: column V is named twice"),
        (pd.DataFrame({"profile": ["P", "P"], "H": [1, 1.5], "B": [2, 2], "Z": [0, 0], "Y": [0, 1], "V": [1, 1]}),
         r"DataFrame row 1: H disagrees with the profile's first row, 1 \(1\.5\)"),
        (pd.DataFrame({"profile": ["P", "Q"], "H": [1, None], "B": [2, 2], "Z": [0, 0], "Y": [0, 1], "V": [1, 1]}),
         "DataFrame row 1: no value for H on the profile's first row"),
        (pd.DataFrame({"H": [1, 1], "B": [2, 2], "Z": [0, 0], "Y": [0, None], "V": [1, 1]}), "DataFrame row 1: no value for Y"),
        (pd.DataFrame({"H": ["1"], "B": ["2"], "Z": ["0"], "Y": ["0.5"], "V": ["1 m/s"]}),
         "DataFrame row 0: column V is not a number \\(1 m/s\\)"),
        (pd.DataFrame({"H": [1], "B": [2], "Z": [0], "Y": [0.5], "V": [1e40]}),
         "DataFrame row 0: column V is out of range for a single"),
        (pd.DataFrame({"H": [-1], "B": [2], "Z": [0], "Y": [0], "V": [1]}), "DataFrame row 0: H is negative"),
        (pd.DataFrame({"H": [1], "B": [0], "Z": [0], "Y": [0], "V": [1]}),
         r"DataFrame row 0: the top width T = B \+ 2 Z H is not above 0"),
        (pd.DataFrame({"H": [1.2, 1.2], "B": [-3, -3], "Z": [1.5, 1.5], "Y": [0.1, 1.2], "V": [0.5, 0.9]}),
         "DataFrame row 0: B is negative"),
        (pd.DataFrame({"H": [0, 0], "B": [2, 2], "Z": [1, 1], "Y": [0, 1], "V": [1, 1]}),
         "DataFrame row 1: H is 0 but a point lies above it"),
        (pd.DataFrame({"H": [1, 1], "B": [1, 1], "Z": [-1, -1], "Y": [0, 1], "V": [1, 1]}),
         r"DataFrame row 0: the top width T = B \+ 2 Z H is not above 0"),
        (pd.DataFrame({"H": [1], "B": [2], "Z": [0], "Y": [0], "D": [1], "V": [1]}),
         "DataFrame: columns Y and D both place the points"),
        (pd.DataFrame({"H": [1], "B": [2], "Z": [0], "Altura (kg)": [0], "V": [1]}),
         'DataFrame: unknown unit "kg" for column Y'),
        (pd.DataFrame({"H (cm)": [100], "B": [2], "Z": [0], "Y": ["x"], "V": [1]}),
         r"DataFrame:2: column Y is not a number \(\"x\"\)"),
        ({"H": [1], "B": [2], "Z": [0], "Y": np.ma.array([0.5], mask=[1]), "V": [1]},
         r"^DataFrame row 0: column Y is masked: a value was expected$"),
        ({"H (cm)": [100, None], "B": [2, None], "Z": [0, None], "Y": [0.5, 1], "V": np.ma.array([1, 2], mask=[0, 1])},
         r"^DataFrame:3: column V is masked: a value was expected$"),
        ({"H": [1], "B": [2], "Z": [0], "Y": [0.5], "V": [10**400]},
         r"^DataFrame row 0: column V is out of range for a single \(an integer of 401 digits\)"),
        ({"H": ["1\x00"], "B": [2], "Z": [0], "Y": [0.5], "V": [1]},
         r"^DataFrame row 0: column H is not a number \('1\\x00'\): it holds a NUL character$"),
        ({"D": ["0.5\x00"], "H": [1], "B": [2], "Z": [0], "V": [1]},
         r"^DataFrame:2: column D is not a number \('0.5\\x00'\): it holds a NUL character$"),
        ({"profile": ["P", "Q\x00"], "H": [1, 1], "B": [2, 2], "Z": [0, 0], "Y": [0.5, 0.5], "V": [1, 1]},
         r"^DataFrame row 1: column profile is not a name \('Q\\x00'\): it holds a NUL character$"),
        ({"profile": ["P\x00"], "H (cm)": [100], "B": [2], "Z": [0], "Y": [0.5], "V": [1]},
         r"^DataFrame:2: column profile is not a name \('P\\x00'\): it holds a NUL character$"),
        ({"profile": ["P\ud800"], "H": [1], "B": [2], "Z": [0], "Y": [0.5], "V": [1]},
         r"^DataFrame row 0: column profile is not a name .*: it holds a lone surrogate, not a character$"),
        ({"profile": ["P"], "H (cm)": [100], "B": [2], "Z": [0], "Y": ["\udc80"], "V": [1]},
         r"^DataFrame:2: column Y is not a number .*: it holds a lone surrogate, not a character$"),
        ({"H": [1, 1], "B": [2, 2], "Z": [0, 0], "Y": [[0.5, 1], [2]], "V": [1, 1]},
         r"^DataFrame row 0: column Y is not a number \(\[0.5, 1\]\)$"),
        ({"H (cm)": [100, 100], "B": [2], "Z": [0], "Y": [0.5, 1], "V": [1, 1]},
         r"^DataFrame: the columns are not of one length$"),
    ],
)
def test_a_data_frame_with_faults_is_an_input_error(frame, message):
    with pytest.raises(vp.InputError, match=message):
        vp.compute_table(frame)


IN_METRES = {"profile": ["P"] * 3, "H": [1.2] * 3, "B": [3] * 3, "Z": [1.5] * 3, "Y": [0.1, 0.6, 1.1], "V": [0.5, 0.8, 0.9]}


@pytest.mark.parametrize(
    "frame",
    [
        ({"Perfil": ["P"] * 3, "Profundidade": [1.2] * 3, "Largura do fundo": [3] * 3, "Talude": [1.5] * 3,
          "Altura": [0.1, 0.6, 1.1], "Velocidade": [0.5, 0.8, 0.9]}),
        ({"profile": ["P"] * 3, "H [cm]": [120] * 3, "B": [3] * 3, "Z": [1.5] * 3, "Y (mm)": [100, 600, 1100],
          "V (cm/s)": ["50", "80", "90"]}),
        ({**{k: v for k, v in IN_METRES.items() if k != "Y"}, "D": [1.1, 0.6, 0.1]}),
        ({**IN_METRES, "Y": [1.1, 0.6, 0.1], "V": [0.9, 0.8, 0.5]}),
    ],
)
def test_a_data_frame_is_read_by_the_command_header_rules(frame):
    expected = vp.compute_table(pd.DataFrame(IN_METRES))
    table = vp.compute_table(pd.DataFrame(frame))
    # points from the surface down (the last frame) are read so without a warning
    pd.testing.assert_frame_equal(table, expected)


def test_profiles_keep_their_order_and_names_and_a_return_starts_a_new_profile():
    frame = pd.DataFrame({
        "Profile": ["b", "b", "a", "a", "b", "b", None, None],
        "h": [1.0, None, 1.0, None, 2.0, None, 1.0, None],
        "B": [2, None, 2, None, 2, None, 2, None],
        "Z": [0, None, 0, None, 0, None, 0, None],
        "Y": [0, 1, 0, 1, 0, 2, 0, 1],
        "V": [1, 1, 2, 2, 1, 1, 1, 1],
        "notes": ["x"] * 8,
    })
    table = vp.compute_table(frame)
    assert table["profile"].tolist() == ["b", "a", "b", ""]
    assert table["VM"].tolist() == [1, 2, 1, 1]
    assert table["H"].tolist() == [1, 1, 2, 1]


# Texts a file would read as its own syntax (a comment's #, quotes,
# separators, line ends, spaces at the ends, a spreadsheet's sep= line, a
# byte-order mark, a workbook's first bytes, a line too long to read) and
# the empty name.
SYNTAX_TEXTS = ["#2", "#", '"q"', 'say "hi"', "a,b", "a;b", "a\tb", "x\ny", "x\r\ny", "r\rs", " P ", "\tP", "P ",
                "sep=;", "\ufeffP", "PK\x03\x04", "", "P" * (1 << 20)]
# Two profiles but for the points' heights.
TWO_PROFILES = {"profile": ["P1", "P1", "P2", "P2"], "H": [1.2, None, 1.2, None], "B": [3, None, 3, None],
                "Z": [1.5, None, 1.5, None], "V": [0.5, 0.9, 0.6, 0.8]}


@pytest.mark.parametrize("points", ["Y (cm)", "D"])
@pytest.mark.parametrize("name", SYNTAX_TEXTS, ids=lambda name: repr(name[:8]))
def test_names_in_a_data_frame_are_data_never_syntax(name, points):
    # Frames with a unit or D go through the command's reader, frames in metres do not: both give the same.
    frame = {"profile": ["P1", "P1", name, name, "P3", "P3"], "H": [1.2, None] * 3, "B": [3, None] * 3,
             "Z": [1.5, None] * 3, "Y": [0.1, 1.1] * 3, "V": [0.5, 0.9, 0.6, 0.8, 0.7, 1.0]}
    in_metres = vp.compute_table(pd.DataFrame(frame))
    assert in_metres["profile"].tolist() == ["P1", name, "P3"]
    placed = {"Y (cm)": [10, 110] * 3, "D": [1.1, 0.1] * 3}[points]
    frame.pop("Y")
    pd.testing.assert_frame_equal(vp.compute_table(pd.DataFrame({**frame, points: placed})), in_metres)


@pytest.mark.parametrize(
    "frame, message",
    [
        ({"#notes": ["a"] * 4, **TWO_PROFILES, "Y (cm)": [10, 110] * 2}, None),
        ({**TWO_PROFILES, "Y (cm)": [10, 110] * 2, "a;b;c;d;e;f;g;h": ["x"] * 4}, None),
        ({**TWO_PROFILES, "Y (cm)": [10, 110] * 2, "notes": ["line\nbreak", "\r", '"', "#"]}, None),
        ({**TWO_PROFILES, "D": [1.1, 0.1] * 2, "V": [" 0.5\n", "0.9\r\n", "\t0.6", "0.8 "]}, None),
        ({**TWO_PROFILES, "D": [1.1, 0.1] * 2, "V": ["0.5", "0.\n9", "0.6", "0.8"]},
         r"^DataFrame:3: column V is not a number"),
        ({"H (cm)": ["#120", None], "B": [3, None], "Z": [1.5, None], "Y": [0.1, 1.1], "V": [0.5, 0.9]},
         r'^DataFrame:2: column H is not a number \("#120"\)'),
        ({"H (cm)": [120, None, None], "B": [3, None, None], "Z": [1.5, None, None], "Y": [0.1, None, 1.1],
          "V": [0.5, None, 0.9]}, r"^DataFrame:3: no value for Y"),
    ],
)
def test_cells_and_labels_of_a_data_frame_are_data_never_syntax(frame, message):
    if message is not None:
        with pytest.raises(vp.InputError, match=message):
            vp.compute_table(pd.DataFrame(frame))
        return
    expected = vp.compute_table(pd.DataFrame({**TWO_PROFILES, "Y": [0.1, 1.1] * 2}))
    assert expected["profile"].tolist() == ["P1", "P2"]
    pd.testing.assert_frame_equal(vp.compute_table(pd.DataFrame(frame)), expected)


def test_a_frame_without_names_names_its_profile_alike_on_both_roads():
    in_metres = {"H": [1.2, None], "B": [3, None], "Z": [1.5, None], "Y": [0.1, 1.1], "V": [0.5, 0.9]}
    expected = vp.compute_table(pd.DataFrame(in_metres))
    assert expected["profile"].tolist() == ["profile"]
    in_cm = {**in_metres, "Y": [10, 110]}
    in_cm["Y (cm)"] = in_cm.pop("Y")
    pd.testing.assert_frame_equal(vp.compute_table(pd.DataFrame(in_cm)), expected)


@pytest.mark.parametrize("column", [
    ["b", "b", "a", "a", "b", None, float("nan"), "", "c"],
    [1.5, 1.5, "1.5", -0.0, 0.0, float("nan"), None, "x"],
    ["P1", pd.NA, pd.NA, "P2"],  # not read in one pass: the general reading
    [1, 1, 2],
])
def test_profile_runs_read_in_one_pass_equal_the_general_reading(monkeypatch, column):
    quick_codes, quick_names = vp._profile_indexes(pd.Series(column, dtype=object))
    monkeypatch.setattr(vp._core, "profile_runs", lambda values: None)
    codes, names = vp._profile_indexes(pd.Series(column, dtype=object))
    assert quick_codes.tolist() == codes.tolist() and quick_names == names


def test_without_pandas_the_table_is_a_dictionary_of_arrays(monkeypatch, tmp_path):
    monkeypatch.setattr(vp, "_pandas", None)
    table = vp.compute_table({"H": [1.2, None], "B": [3, None], "Z": [1.5, None], "Y": ["0.1", "1.2"], "V": [0.5, 0.9]})
    assert isinstance(table, dict) and isinstance(table["VM"], np.ndarray)
    assert table["profile"].tolist() == ["profile"]
    assert table["VM"][0] == single("0.72473955")
    assert table["m"][0] != table["m"][0]  # NaN: the command prints nothing
