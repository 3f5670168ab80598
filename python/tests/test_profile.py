"""compute(): one profile's figures, its inputs, its errors, its threads."""

import ctypes
import math
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest

import velocity_profile as vp
from conftest import single

TRAPEZOID = dict(velocities=[0.5, 0.7, 0.8, 0.85, 0.9], heights=[0.1, 0.3, 0.6, 0.9, 1.2],
                 depth=1.2, bottom_width=3, side_slope=1.5)


@pytest.mark.parametrize(
    "inputs, expected",
    [
        # the trapezoidal channel measured at five points
        (TRAPEZOID,
         dict(N=5, H="1.2", B="3", Z="1.5", T="6.6000004", A="5.76", VM="0.7541667", ALFA="1.1675997",
              BETA="1.0742116", Q="4.3440003", m="4.2807875", ALFA_m="1.0791354", BETA_m="1.0285833",
              VM_x=0.7776900262043653, Q_x=4.479494795685938, ALFA_x=1.0746021373971861, BETA_x=1.0272791184274208,
              coverage="0.9166667", warnings=())),
        # a rectangular channel: VM is 0.5625 exactly
        (dict(velocities=[0.4, 0.6, 0.7, 0.75], heights=[0.2, 0.8, 1.4, 2.0], depth=2, bottom_width=10),
         dict(N=4, T="10", A="20", VM="0.5625", ALFA="1.3517433", BETA="1.1484444", VM_x=0.5967857190327984,
              Q_x=11.935714380655968, ALFA_x=1.1519699570605215, BETA_x=1.0539706242217262)),
        # two points: no power law is fitted, and the command prints nothing there
        (dict(velocities=[0.5, 0.9], heights=[0.1, 1.2], depth=1.2, bottom_width=3, side_slope=1.5),
         dict(VM="0.72473955", ALFA="1.3103557", BETA="1.1218423", Q="4.1745", m=None, ALFA_m=None, BETA_m=None,
              VM_x=0.7482629223832301)),
    ],
)
def test_the_worked_examples_are_exact(inputs, expected):
    # Texts are the calculator's singles as the command prints them; the
    # extended figures are doubles.
    profile = vp.compute(**inputs)
    for name, value in expected.items():
        if isinstance(value, str):
            value = single(value)
        assert getattr(profile, name) == value, name


def test_the_extended_profile_follows_its_rules():
    power = vp.compute(**TRAPEZOID)
    bare_bed = vp.compute(**TRAPEZOID, bottom="none")
    steeper = vp.compute(**TRAPEZOID, exponent=0.5)
    assert len({power.Q_x, bare_bed.Q_x, steeper.Q_x}) == 3 and bare_bed.Q_x < power.Q_x
    # The points reach the surface: no top part, whatever its rule.
    assert vp.compute(**TRAPEZOID, top="constant") == vp.compute(**TRAPEZOID, top="none") == power
    assert (bare_bed.VM, steeper.VM) == (power.VM, power.VM)  # the calculator's own figures are unchanged


def test_texts_and_arrays_of_any_width_give_the_same_singles():
    numbers = vp.compute(**TRAPEZOID)
    texts = vp.compute(["0.5", "0.7", "0.8", "0.85", "0.9"], ["0.1", "0.3", "0.6", "0.9", "1.2"], "1.2", "3", "1.5")
    float32 = vp.compute(np.array(TRAPEZOID["velocities"], dtype=np.float32),
                         np.array(TRAPEZOID["heights"], dtype=np.float32), np.float32(1.2), 3, 1.5)
    mixed = vp.compute(np.array(["0.5", "0.7", "0.8", "0.85", "0.9"]), (0.1, "0.3", 0.6, "0.9", 1.2), 1.2, 3, 1.5)
    series = vp.compute(pd.Series(TRAPEZOID["velocities"]), pd.Series(TRAPEZOID["heights"], dtype=object), 1.2, 3, 1.5)
    assert texts == numbers == float32 == mixed == series


def test_a_number_among_texts_is_rounded_as_a_number_not_read_as_its_text():
    # Exactly halfway between two singles: as a number it goes to the even
    # (lower) one; its printed decimal lies just above halfway.
    halfway = 0.30000002682209015
    assert vp.compute([1, 1], [halfway, "1"], 1, 1).coverage == vp.compute([1, 1], [halfway, 1.0], 1, 1).coverage
    assert vp.compute([1, 1], [halfway, 1.0], 1, 1).coverage == float(np.float32(1 - float(np.float32(halfway))))


@pytest.mark.parametrize(
    "depth, single_value",
    [
        (1 + 2.0**-24, 1.0),  # halfway between two singles: to the even one
        (1 + 2.0**-24 + 2.0**-52, 1 + 2.0**-23),  # just above halfway: up
        (1 + 3 * 2.0**-24, 1 + 4 * 2.0**-24),  # halfway again, and the even one is above
    ],
)
def test_each_double_is_rounded_once_to_the_nearest_single(depth, single_value):
    assert vp.compute([1, 1], [0, 1], depth=depth, bottom_width=1).H == single_value


def test_as_dict_and_repr_show_the_command_figures():
    profile = vp.compute(**TRAPEZOID)
    values = profile.as_dict()
    assert list(values)[:3] == ["N", "H", "B"] and values["VM"] == profile.VM
    assert list(values)[-1] == "warnings"
    text = repr(profile)
    assert text.startswith("Profile(N=5, H=1.2, B=3.0, Z=1.5, T=6.6000004, A=5.76, VM=0.7541667,")
    assert "m=4.2807875" in text and "VM_x=0.7776900262043653" in text


def test_zero_depth_gives_no_figure_at_all():
    with pytest.raises(vp.CalculatorError, match="^Illegal function call at statement 48$") as raised:
        vp.compute([1, 1], [0, 0], depth=0, bottom_width=2, side_slope=1)
    assert isinstance(raised.value, ValueError)
    profile = raised.value.profile
    assert (profile.VM, profile.ALFA, profile.BETA, profile.Q) == (None, None, None, None)
    assert profile.A == 0 and "Illegal function call at statement 48" in profile.warnings


@pytest.mark.parametrize(
    "change, message",
    [
        (dict(velocities=["0.5", "0.5m", "1"], heights=[0, 1, 2]), r"^velocities\[1\] is not a number \(0.5m\)$"),
        (dict(velocities=[0.5, math.nan, 1], heights=[0, 1, 2]), r"^velocities\[1\] is not a number \(nan\)$"),
        (dict(heights=[0.1, 0.3, 1e39, 0.9, 1.2]), r"^heights\[2\] is out of range for a single"),
        (dict(heights=[0.1, 0.3, 0.6, 0.9, math.inf]), r"^heights\[4\] is out of range for a single"),
        (dict(heights=[0.1, 0.3]), r"^velocities and heights differ in length \(5 and 2\)$"),
        (dict(depth="1,2"), r"^depth is not a number \(1,2\)$"),
        (dict(bottom_width=None), r"^bottom_width is not a number \(None\)$"),
        (dict(velocities=[[1, 2], [3, 4]]), r"^velocities: a sequence of numbers was expected$"),
        (dict(velocities=[[1, 2], [3]]), r"^velocities: a sequence of numbers was expected$"),
        (dict(depth=10**400), r"^depth is out of range for a single \(an integer of 401 digits\)"),
        (dict(heights=[0.1, 0.3, -10**400, 0.9, 1.2]), r"^heights\[2\] is out of range for a single"),
        (dict(depth="1.2\ud800"), r"^depth is not a number \('1.2\\ud800'\): it holds a lone surrogate, not a character$"),
        (dict(velocities=["0.5", "0.7", "\udc80", "0.85", "0.9"]), r"^velocities\[2\] is not a number"),
        (dict(depth="1.2\x00"), r"^depth is not a number \('1.2\\x00'\): it holds a NUL character$"),
        (dict(bottom_width="3\x00"), r"^bottom_width is not a number \('3\\x00'\): it holds a NUL character$"),
        (dict(side_slope=b"1.5\x00"), r"^side_slope is not a number \(b'1.5\\x00'\): it holds a NUL character$"),
        (dict(heights=["0.1", "0.3", "0\x00.6", "0.9", "1.2"]), r"^heights\[2\] is not a number .*NUL character$"),
        (dict(velocities=np.ma.array([0.5, 0.7, 0.8, 0.85, 0.9], mask=[0, 0, 1, 0, 0])),
         r"^velocities\[2\] is masked: a value was expected$"),
        (dict(velocities=[0.5, 0.7, np.ma.masked, 0.85, 0.9]), r"^velocities\[2\] is masked: a value was expected$"),
        (dict(depth=np.ma.masked), r"^depth is masked: a value was expected$"),
        (dict(top="linear"), r"^top must be one of power, constant, none \(found 'linear'\)$"),
        (dict(bottom="constant"), r"^bottom must be one of power, none"),
        (dict(exponent=0), r"^exponent must be above 0 and at most 1 \(found 0\)$"),
        # channels no water can stand in, refused as the command refuses them
        (dict(depth=-1.2), r"^H is negative$"),
        (dict(bottom_width=-3), r"^B is negative$"),
        (dict(bottom_width=1, side_slope=-1), r"^the top width T = B \+ 2 Z H is not above 0$"),
        (dict(bottom_width=0, side_slope=0), r"^the top width T = B \+ 2 Z H is not above 0$"),
        (dict(depth=0), r"^H is 0 but a point lies above it$"),
    ],
)
def test_bad_input_is_an_input_error_with_the_reason(change, message):
    with pytest.raises(vp.InputError, match=message) as raised:
        vp.compute(**{**TRAPEZOID, **change})
    assert isinstance(raised.value, ValueError)


def test_where_the_calculator_refuses_its_road_the_other_figures_are_given():
    for inputs in [
        dict(velocities=[1], heights=[0.5], depth=1, bottom_width=2),                # one point
        dict(velocities=[0, 0], heights=[0, 1], depth=1, bottom_width=2),            # all velocities zero
        dict(velocities=[3.4e38, 3.4e38], heights=[0, 1], depth=1, bottom_width=2),  # the cube overflows
    ]:
        profile = vp.compute(**inputs)
        assert (profile.VM, profile.ALFA, profile.BETA, profile.Q) == (None, None, None, None)
        assert profile.warnings.count("Illegal function call at statement 48") == 1
        assert math.isfinite(profile.VM_x)


def test_the_interpreter_survives_every_refused_profile():
    refused = [
        (dict(velocities=[1, 1], heights=[0, 0], depth=0, bottom_width=2), vp.CalculatorError),  # zero depth
        (dict(velocities=[], heights=[], depth=1, bottom_width=2), vp.CalculatorError),          # no point
        (dict(velocities=[1, 1], heights=[0, 1], depth=1, bottom_width=0), vp.InputError),       # no width
        (dict(velocities=[1, 1], heights=[0, 1], depth=0, bottom_width=2), vp.InputError),       # water above H = 0
    ]
    for _ in range(50):
        for inputs, error in refused:
            with pytest.raises(error):
                vp.compute(**inputs)
    assert vp.compute(**TRAPEZOID).VM == single("0.7541667")


def test_threads_at_once_give_the_same_numbers():
    rng = np.random.default_rng(7)
    profiles = [(rng.uniform(0.1, 2, 200), np.sort(rng.uniform(0, 3, 200)), 3.0, 2.0, 0.5) for _ in range(32)]
    alone = [vp.compute(*profile) for profile in profiles]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(4):
            assert list(pool.map(lambda profile: vp.compute(*profile), profiles)) == alone


def test_the_callers_rounding_mode_is_restored_and_does_not_change_the_numbers():
    libm = ctypes.CDLL("libm.so.6")
    to_nearest, toward_zero = 0, 0xC00
    expected = vp.compute(**TRAPEZOID)
    assert libm.fesetround(toward_zero) == 0
    try:
        profile = vp.compute(**TRAPEZOID)
        mode_after = libm.fegetround()
    finally:
        libm.fesetround(to_nearest)
    assert mode_after == toward_zero
    assert profile == expected
