"""Velocity profiles of open channels, with the calculator's exact numbers.

From a velocity profile measured at N points over the depth of a trapezoidal
channel, compute the flow area, the mean velocity VM, the Coriolis (ALFA) and
Boussinesq (BETA) coefficients and the discharge, with the same arithmetic and
the same roundings as ``velocity_profile compute``: every number equals the
one the command prints.

Units: depths, widths and heights in metres (m), velocities in metres per
second (m/s), areas in square metres (m²), discharges in cubic metres per
second (m³/s); the side slope Z is horizontal per 1 vertical.

    >>> import velocity_profile as vp
    >>> p = vp.compute([0.5, 0.7, 0.8, 0.85, 0.9], [0.1, 0.3, 0.6, 0.9, 1.2],
    ...                depth=1.2, bottom_width=3, side_slope=1.5)
    >>> p.VM, p.ALFA, p.BETA
    (0.7541667222976685, 1.1675996780395508, 1.074211597442627)

``compute_table`` computes every profile of a CSV file or a data frame,
``section`` a cross-section by the mid-section method.
"""

from __future__ import annotations

import math
import numbers
import os
from dataclasses import dataclass, fields
from typing import Any, Mapping, Optional, Sequence, Tuple

import numpy as np

from . import _core

try:
    import pandas as _pandas
except ImportError:  # the tables are then dictionaries of arrays
    _pandas = None

__all__ = ["compute", "compute_table", "section", "Profile", "InputError", "CalculatorError"]

_TOPS = ("power", "constant", "none")
_BOTTOMS = ("power", "none")
_LARGEST_SINGLE = "3.4028235E+38"


class InputError(ValueError):
    """Input that the command would refuse, with the command's message.

    ``messages`` holds every fault found (the message is the first, or all of
    them on separate lines for a table).
    """

    def __init__(self, messages: Sequence[str] | str) -> None:
        if isinstance(messages, str):
            messages = [messages]
        self.messages: Tuple[str, ...] = tuple(messages)
        super().__init__("\n".join(self.messages))


class CalculatorError(ValueError):
    """A profile for which the calculator gives not one figure.

    The calculator stops with a runtime error (zero depth: "Illegal function
    call at statement 48") and nothing else can be computed. ``profile`` holds
    what is known (T, A, the warnings).
    """

    def __init__(self, message: str, profile: "Profile") -> None:
        super().__init__(message)
        self.profile = profile


@dataclass(frozen=True)
class Profile:
    """One profile's figures, each equal to the one the command prints.

    The calculator's figures are singles widened exactly to Python floats;
    the extended figures (``VM_x`` and the rest) are doubles. ``None`` where
    the command prints nothing.

    Attributes:
        N: the number of points.
        H: the flow depth (m).
        B: the bottom width (m).
        Z: the side slope (horizontal per 1 vertical).
        T: the width at the water surface (m).
        A: the flow area (m²).
        VM: the mean velocity (m/s), integrated over the points' span.
        ALFA: the Coriolis coefficient.
        BETA: the Boussinesq coefficient.
        Q: the discharge VM·A (m³/s).
        m: the reciprocal of the exponent of the power law fitted to the points.
        ALFA_m, BETA_m: the coefficients of the fitted power law.
        VM_x: the mean velocity of the profile extended to the bed and the surface (m/s).
        Q_x: its discharge (m³/s).
        ALFA_x, BETA_x: its coefficients.
        coverage: the share of the depth between the lowest and the highest point.
        warnings: what the command warns of, as texts.
    """

    N: int
    H: float
    B: float
    Z: float
    T: float
    A: float
    VM: Optional[float]
    ALFA: Optional[float]
    BETA: Optional[float]
    Q: Optional[float]
    m: Optional[float]
    ALFA_m: Optional[float]
    BETA_m: Optional[float]
    VM_x: Optional[float]
    Q_x: Optional[float]
    ALFA_x: Optional[float]
    BETA_x: Optional[float]
    coverage: float
    warnings: Tuple[str, ...]

    def as_dict(self) -> dict:
        """The figures by name, in the order of the command's columns."""
        return {field.name: getattr(self, field.name) for field in fields(self)}

    def __repr__(self) -> str:
        # The calculator's singles in the short form the command prints.
        parts = []
        for field in fields(self):
            value = getattr(self, field.name)
            calculator_figure = isinstance(value, float) and not field.name.endswith("_x")
            parts.append(f"{field.name}={_single_text(value) if calculator_figure else repr(value)}")
        return "Profile(" + ", ".join(parts) + ")"


def _single_text(value: float) -> str:
    """A widened single in the shortest form that reads back to it."""
    return str(np.float32(value))


def _check_options(top: str, bottom: str, exponent: float) -> Tuple[str, str, float]:
    """The extended profile's rules, checked."""
    if top not in _TOPS:
        raise InputError(f"top must be one of {', '.join(_TOPS)} (found {top!r})")
    if bottom not in _BOTTOMS:
        raise InputError(f"bottom must be one of {', '.join(_BOTTOMS)} (found {bottom!r})")
    if not isinstance(exponent, numbers.Real) or not 0 < exponent <= 1:
        raise InputError(f"exponent must be above 0 and at most 1 (found {exponent!r})")
    return top, bottom, float(exponent)


def _is_empty(value: Any) -> bool:
    if value is None:
        return True
    if isinstance(value, str):
        return value.strip() == ""
    if isinstance(value, float):
        return math.isnan(value)
    return _pandas is not None and value is _pandas.NA


def _text_fault(text: str) -> Optional[str]:
    """Why a text cannot stand in a file, as a sentence's end, or None:
    the command refuses NUL, and a lone surrogate is no character at all."""
    if "\x00" in text:
        return "it holds a NUL character"
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        return "it holds a lone surrogate, not a character"
    return None


def _is_masked(value: Any) -> bool:
    return isinstance(value, np.ma.MaskedArray) and bool(np.ma.getmaskarray(value).any())


def _refuse_masked(values: Any, where) -> Any:
    """values without their mask, refused where any element is masked: a
    masked element has no value to compute with."""
    if isinstance(values, np.ma.MaskedArray):
        mask = np.ma.getmaskarray(values)
        if mask.any():
            raise InputError(f"{where(int(np.flatnonzero(mask.ravel())[0]) if mask.ndim else None)} is masked: "
                             "a value was expected")
        return np.ma.getdata(values)
    if isinstance(values, (list, tuple)):
        for i, value in enumerate(values):
            if _is_masked(value):
                raise InputError(f"{where(i)} is masked: a value was expected")
    return values


def _digits(value: int) -> int:
    """The decimal digits of an integer, however large (str() refuses the largest)."""
    value = abs(value)
    count = max(1, int((value.bit_length() - 1) * 0.30102999566398120) + 1)
    while value >= 10**count:
        count += 1
    while count > 1 and value < 10 ** (count - 1):
        count -= 1
    return count


def _out_of_range(where: str, value: Any) -> InputError:
    shown = f"an integer of {_digits(value)} digits" if isinstance(value, numbers.Integral) else repr(value)
    return InputError(f"{where} is out of range for a single ({shown}): at most {_LARGEST_SINGLE} in size")


def _singles(values: Any, where, empty_allowed: bool) -> np.ndarray:
    """Values as singles: numbers rounded once to the nearest, texts read as
    the command reads a decimal; NaN for empty cells where they are allowed.
    where(i) names element i in messages (where(None) the whole)."""
    values = _refuse_masked(values, where)
    if isinstance(values, np.ndarray):
        array = values
    elif hasattr(values, "to_numpy"):  # a pandas Series
        array = values.to_numpy()
    else:
        try:
            array = np.asarray(values)
            # Texts are kept as they are (numpy drops their trailing NULs),
            # and numbers among texts as numbers.
            if array.dtype.kind in "US":
                array = np.asarray(values, dtype=object)
        except (ValueError, TypeError, OverflowError):  # ragged nesting
            raise InputError(f"{where(None)}: a sequence of numbers was expected") from None
    if array.ndim != 1:
        raise InputError(f"{where(None)}: a sequence of numbers was expected")
    if array.dtype.kind in "fiu":
        doubles = array.astype(np.float64, copy=False)
    elif array.dtype.kind in "OUS":
        doubles = np.empty(len(array), dtype=np.float64)
        texts, positions = [], []
        for i, value in enumerate(array.tolist()):
            given = value
            if isinstance(value, bytes):
                value = value.decode("utf-8", "replace")
            if empty_allowed and _is_empty(value):
                doubles[i] = math.nan
            elif isinstance(value, str):
                fault = _text_fault(value)
                if fault is not None:
                    raise InputError(f"{where(i)} is not a number ({given!r}): {fault}")
                texts.append(value.strip())
                positions.append(i)
            elif isinstance(value, numbers.Real) and not isinstance(value, bool):
                try:
                    doubles[i] = float(value)
                except OverflowError:
                    raise _out_of_range(where(i), value) from None
            else:
                raise InputError(f"{where(i)} is not a number ({value!r})")
        if texts:
            try:
                doubles[positions] = _core.read_decimals(texts)
            except ValueError as error:
                index = int(str(error).split("\n")[0])
                raise InputError(f"{where(positions[index])} is not a number ({texts[index]})") from None
    else:
        raise InputError(f"{where(None)}: numbers were expected, not {array.dtype}")
    singles, bad = _core.singles(doubles, empty_allowed)
    if bad >= 0:
        value = doubles[bad]
        if math.isnan(value):
            raise InputError(f"{where(bad)} is not a number (nan)")
        raise _out_of_range(where(bad), value)
    return singles


def _single(value: Any, name: str) -> float:
    return float(_singles([value], lambda i: name, empty_allowed=False)[0])


def _profile(figures: dict) -> Profile:
    return Profile(**{field.name: figures[field.name] for field in fields(Profile)})


def compute(
    velocities: Sequence[Any],
    heights: Sequence[Any],
    depth: Any,
    bottom_width: Any,
    side_slope: Any = 0.0,
    *,
    top: str = "power",
    bottom: str = "power",
    exponent: float = 1 / 6,
) -> Profile:
    """One profile's figures, as ``velocity_profile compute`` gives them.

    Args:
        velocities: the velocity at each point (m/s), in the order measured.
        heights: the height of each point above the bed (m), same length.
        depth: the flow depth H (m).
        bottom_width: the bottom width B (m).
        side_slope: the side slope Z, horizontal per 1 vertical.
        top, bottom, exponent: how the extended figures continue the profile
            to the surface ('power', 'constant', 'none') and to the bed
            ('power', 'none'), and the power law's exponent (0 < p <= 1).

    Every input may be a number (a double, rounded once to single, to nearest)
    or a text (read as the command reads a decimal from a file); sequences may
    be lists or numpy arrays.

    Raises:
        InputError: for input the command refuses.
        CalculatorError: when the calculator gives not one figure (zero
            depth). Where it refuses only its own road (a 1-point vertical),
            the profile comes back with VM, ALFA, BETA and Q as None and the
            error among its warnings.
    """
    rules = _check_options(top, bottom, exponent)
    v = _singles(velocities, lambda i: "velocities" if i is None else f"velocities[{i}]", empty_allowed=False)
    y = _singles(heights, lambda i: "heights" if i is None else f"heights[{i}]", empty_allowed=False)
    if len(v) != len(y):
        raise InputError(f"velocities and heights differ in length ({len(v)} and {len(y)})")
    H = _single(depth, "depth")
    B = _single(bottom_width, "bottom_width")
    Z = _single(side_slope, "side_slope")
    figures = _core.compute(v, y, H, B, Z, *rules)
    profile = _profile(figures)
    if not figures["has_figure"]:
        raise CalculatorError(figures["calculator_error"], profile)
    return profile


def _headings(data: Any, name: str) -> list:
    """(label, column, scaled by a unit) of each column of a data frame or a
    mapping of sequences that the command's header rules recognise (names in
    English or Portuguese, any case, a unit in brackets), in order; a unit
    the column does not take, or a column named twice, refused as the
    command refuses them."""
    found, seen = [], set()
    for label in data.keys():
        if not isinstance(label, str) or _text_fault(label) is not None:
            continue  # no file's header can hold it: no column of the command's
        try:
            column, scaled = _core.table_heading(label.strip())
        except ValueError as error:
            raise InputError(f"{name}: {error}") from None
        if column is None:
            continue
        if column in seen:
            raise InputError(f"{name}: column {column} is named twice")
        seen.add(column)
        found.append((label, column, scaled))
    return found


def _columns_of(data: Any, name: str) -> Tuple[dict, bool, list]:
    """The profile table's columns of a data frame, by column; whether the
    frame needs the command's text reader (a unit that scales, or D giving
    the points); and its headings."""
    headings = _headings(data, name)
    found = {column: data[label] for label, column, _ in headings if column not in ("station", "section")}
    scaled = any(scaled for _, column, scaled in headings if column in found)
    if "Y" in found and "D" in found:
        raise InputError(f"{name}: columns Y and D both place the points: give one of them")
    for column in ("H", "B", "Z", "V"):
        if column not in found:
            raise InputError(f"{name}: missing column {column}")
    if "Y" not in found and "D" not in found:
        raise InputError(f"{name}: missing column Y (or D, the depth below the surface)")
    return found, scaled or "D" in found, headings


def _profile_indexes(column: Any) -> Tuple[np.ndarray, list]:
    """Each row's profile as an index into a list of names: a run of equal
    names is one profile; an empty cell is the profile named ''."""
    values = np.array(column, dtype=object)
    if len(values) == 0:
        return np.zeros(0, dtype=np.int64), []
    if _pandas is not None:
        # Texts, None and NaN (the usual column) are read in one pass.
        runs = _core.profile_runs(values)
        if runs is not None:
            return runs
        empty = _pandas.isna(values) | (values == "")
    else:
        empty = np.frompyfunc(_is_empty, 1, 1)(values).astype(bool)
    values[empty] = ""
    starts = np.flatnonzero(np.concatenate(([True], values[1:] != values[:-1])))
    codes = np.repeat(np.arange(len(starts), dtype=np.int64), np.diff(np.append(starts, len(values))))
    return codes, [value if isinstance(value, str) else str(value) for value in values[starts].tolist()]


def _name_runs(column: Any, where) -> Tuple[np.ndarray, list]:
    """_profile_indexes of a column of names, each name one a file can hold."""
    codes, names = _profile_indexes(_refuse_masked(column, where))
    if _text_fault("".join(names)) is None:  # all at once: the usual case
        return codes, names
    for run, name in enumerate(names):
        fault = _text_fault(name)
        if fault is not None:
            raise InputError(f"{where(int(np.searchsorted(codes, run)))} is not a name ({name!r}): {fault}")
    return codes, names


def _rules(options: dict, function: str) -> Tuple[str, str, float]:
    rules = _check_options(options.pop("top", "power"), options.pop("bottom", "power"), options.pop("exponent", 1 / 6))
    if options:
        raise TypeError(f"{function}() got unexpected options: {', '.join(options)}")
    return rules


def _frame(columns: dict) -> Any:
    return _pandas.DataFrame(columns) if _pandas is not None else columns


def _table(result: tuple, names: Optional[list] = None) -> Any:
    """The table's columns as a frame; names, where given, are its profiles'
    names in order (those the reader read stood in for them)."""
    columns, messages, failed = result
    if failed:
        raise InputError(messages or ["the input could not be read"])
    if names is not None and len(names) == len(columns["profile"]):
        columns["profile"] = list(names)
    columns = {
        name: (np.array(values, dtype=object) if isinstance(values, list) else values) for name, values in columns.items()
    }
    return _frame(columns)


# A frame's texts reach the command's reader as CSV fields, where a quote,
# a separator or a leading # is syntax, a line end ends the row whatever
# the quotes, and the spaces at a field's ends are taken off. Such texts
# are quoted; a name that no field holds as it is (a line end, spaces at
# its ends) is written as a stand-in, and the reader's profiles and
# sections take their names back by their order. Long names too, so that
# no row nears the reader's longest line (1 MiB).
_LONGEST_WRITTEN_NAME = 4096


def _quoted(text: str) -> str:
    return '"' + text.replace('"', '""') + '"'


def _field(text: str) -> str:
    """A text, stripped, as a CSV field the reader reads back as it is."""
    if text[:1] == "#" or '"' in text or "," in text or ";" in text or "\t" in text:
        return _quoted(text)
    return text


def _written_names(names: list) -> list:
    """Each run's name as a field: the name itself where the reader reads it
    back as it is, else a readable stand-in that differs from the names
    beside it (so that runs stay apart)."""
    written: list = []
    for run, name in enumerate(names):
        if ("\n" not in name and "\r" not in name and name.strip(" \t") == name and
                len(name) <= _LONGEST_WRITTEN_NAME):
            written.append(name)
            continue
        stand_in = name[:60].replace("\r", "?").replace("\n", "?").strip(" \t")
        following = names[run + 1] if run + 1 < len(names) else None
        while stand_in in (following, written[-1] if written else None):
            stand_in += "~"
        written.append(stand_in)
    return [_field(text) if text else "" for text in written]


def _number_text(value: float) -> str:
    """A double as the shortest decimal of its single (so that it reads back
    as that single); beyond a single's range, as it is."""
    if value != value:
        return ""
    single = np.float32(value) if math.isfinite(value) and abs(value) <= 3.4028235e38 else value
    return np.format_float_positional(single, unique=True, trim="-") if math.isfinite(single) else repr(value)


def _cell_text(value: Any, where, row: int) -> str:
    """A number's cell as a file would hold it: numbers as _number_text, NaN
    and None as empty, texts as they are without the spaces at their ends;
    a text that no field can hold (a NUL, a line end) refused."""
    if type(value) is float:  # the usual cell, first
        return _number_text(value)
    if value is None or _is_empty(value):
        return ""
    if _is_masked(value):
        raise InputError(f"{where(row)} is masked: a value was expected")
    given = value
    if isinstance(value, bytes):
        value = value.decode("utf-8", "replace")
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        if abs(value) > 10**39:  # str() refuses the largest
            raise _out_of_range(where(row), value)
        return str(value)
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        return _number_text(float(value))
    text = value if isinstance(value, str) else str(value)
    fault = _text_fault(text)
    text = text.strip()
    if fault is None and ("\n" in text or "\r" in text):
        fault = "it holds a line end"
    if fault is not None:
        raise InputError(f"{where(row)} is not a number ({given!r}): {fault}")
    return _field(text)


def _as_text(data: Any, name: str, headings: list, read: Tuple[str, ...], name_column: str) -> Tuple[str, Optional[list]]:
    """A data frame (or a mapping of sequences) as the command's CSV input,
    with the columns of read that it has; and the names of the reader's
    items (its runs of name_column) in order, None without that column.
    Faults name "NAME:LINE", as the reader's messages do."""
    def where(column: str):
        return lambda i: f"{name}: column {column}" if i is None else f"{name}:{i + 2}: column {column}"

    labels, cells, names, rows = [], [], None, set()
    for label, column, _ in headings:
        if column not in read:
            continue
        values = _refuse_masked(data[label], where(column))
        values = values.tolist() if hasattr(values, "tolist") else list(values)
        rows.add(len(values))
        labels.append(_field(label.strip()))
        if column == name_column:
            codes, names = _name_runs(values, where(column))
            written = _written_names(names)
            cells.append([written[code] for code in codes.tolist()])
        else:
            shown = where(column)
            cells.append([_cell_text(value, shown, row) for row, value in enumerate(values)])
    if len(rows) > 1:
        raise InputError(f"{name}: the columns are not of one length")
    lines = [",".join(labels)]
    for row in zip(*cells):
        line = ",".join(row)
        # A row of empty cells is still a row: written empty, a file's line would be passed over.
        lines.append(line if line.strip(",") else '""' + line)
    return "\n".join(lines) + "\n", names


def _path(data: Any) -> bytes:
    """A path as the system names the file: a name that is not UTF-8 keeps
    its bytes (os.fsdecode's surrogates)."""
    try:
        path = os.fsencode(data)
    except UnicodeEncodeError:
        raise InputError(f"path: a path the system can name was expected ({data!r}): it holds a lone surrogate") from None
    if b"\x00" in path:
        raise InputError(f"path: a path without NUL characters was expected ({os.fsdecode(path)!r})")
    return path


def section(data: Any, *, method: str = "mid-section", verticals: bool = False, **options: Any) -> dict:
    """A cross-section's figures from its verticals, as ``velocity_profile
    compute --section`` gives them.

    ``data`` is a path to a CSV file or a data frame with one row per
    measured point: ``station`` (distance across the section, m), ``H``
    (the depth at that vertical, m), ``Y`` (height above the bed, m) or
    ``D`` (depth below the surface, m) and ``V`` (m/s); a row with H = 0
    and no point is a bank or an edge. One section only (an optional
    ``section`` column names it). Options ``top``, ``bottom`` and
    ``exponent`` extend each vertical's profile as for ``compute``.

    Returns a dictionary: ``width`` (m, first to last station), ``A`` (m²),
    ``Q`` (m³/s), ``V`` (m/s), ``ALFA``, ``BETA``, ``verticals`` (their
    number), and with ``verticals=True`` also ``vertical_table``: each
    vertical's station, depth H, width b (m), unit discharge q (m²/s), mean
    velocity v (m/s), share of Q and rule (how v was found: ``one-point``,
    ``two-point``, ``three-point``, ``five-point``, ``six-point``,
    ``profile``, ``bank``; a vertical whose points form one of the
    standard's layouts takes the standard's rule). Figures are NaN where
    nothing was measured.

    Raises:
        InputError: for input the command refuses, with its messages.
    """
    if method != "mid-section":
        raise InputError(f"method must be mid-section (found {method!r})")
    rules = _rules(options, "section")
    if isinstance(data, (str, bytes, os.PathLike)):
        names = None
        result = _core.sections_file(_path(data), *rules)
    elif isinstance(data, Mapping) or (_pandas is not None and isinstance(data, _pandas.DataFrame)):
        name = "DataFrame"
        text, names = _as_text(data, name, _headings(data, name), ("section", "station", "H", "Y", "D", "V"), "section")
        result = _core.sections_text(text, name, *rules)
    else:
        raise TypeError("section() takes a path or a data frame")
    sections, messages, failed = result
    if failed:
        raise InputError(messages or ["the input could not be read"])
    if names is not None and len(names) == len(sections):
        for found, section_name in zip(sections, names):
            found["section"] = section_name
    if len(sections) != 1:
        names = ", ".join(s["section"] for s in sections)
        raise InputError(f"{len(sections)} sections ({names}) where section() takes one: select one first")
    found = sections[0]
    figures = {name: found[name] for name in ("width", "A", "Q", "V", "ALFA", "BETA", "verticals")}
    if verticals:
        figures["vertical_table"] = _frame(found["vertical_columns"])
    return figures


def compute_table(data: Any, **options: Any) -> Any:
    """Every profile of a table, one row each in input order, with the
    command's CSV columns (NaN where the command prints nothing).

    ``data`` is a path to a CSV file, read by the command's own reader, or a
    data frame (or a mapping of sequences) with the columns the command
    accepts, named as its header names them (any case, English or
    Portuguese, a unit in brackets such as ``Altura (cm)``): ``profile``
    (optional), ``H``, ``B``, ``Z``, ``Y`` or ``D`` (depth below the
    surface), ``V``; one row per measured point; H, B and Z may be given on
    a profile's first row only. Points given from the surface down are read
    from the bed up. Options as for ``compute``.

    Returns a pandas DataFrame, or a dictionary of numpy arrays when pandas
    is not installed.

    Raises:
        InputError: when a row is refused, with the command's messages (every
            fault found, one per line).
    """
    rules = _rules(options, "compute_table")
    if isinstance(data, (str, bytes, os.PathLike)):
        return _table(_core.table_file(_path(data), *rules))
    if not isinstance(data, Mapping) and not (_pandas is not None and isinstance(data, _pandas.DataFrame)):
        raise TypeError("compute_table() takes a path or a data frame")
    name = "DataFrame"
    columns, by_text, headings = _columns_of(data, name)
    if by_text:
        # Units are scaled and H - D formed exactly from the decimals, as the
        # command does, so these frames go through its reader.
        text, names = _as_text(data, name, headings, ("profile", "H", "B", "Z", "Y", "D", "V"), "profile")
        return _table(_core.table_text(text, name, *rules), ["profile"] if names is None else names)

    def where(column: str):
        return lambda i: f"{name}: column {column}" if i is None else f"{name} row {i}: column {column}"

    def singles_of(column: str) -> np.ndarray:
        values = columns[column]
        if _pandas is not None and isinstance(values, _pandas.Series):
            if values.dtype.kind in "fiu":
                values = values.to_numpy(dtype=np.float64, na_value=np.nan)
            else:
                values = values.to_numpy(dtype=object)
        elif not isinstance(values, np.ndarray):
            values = np.asarray(values, dtype=object)
        if values.dtype.kind in "fiu":
            values = values.astype(np.float64)
        return _singles(values, where(column), empty_allowed=True)

    numbers_by_column = {column: singles_of(column) for column in ("H", "B", "Z", "Y", "V")}
    if "profile" in columns:
        codes, names = _name_runs(columns["profile"], where("profile"))
    else:
        codes, names = None, ["profile"]
    return _table(
        _core.table_columns(
            name,
            codes,
            names,
            numbers_by_column["H"],
            numbers_by_column["B"],
            numbers_by_column["Z"],
            numbers_by_column["Y"],
            numbers_by_column["V"],
            *rules,
        )
    )
