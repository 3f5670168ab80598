from os import PathLike
from typing import Any, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

Number = Union[float, int, str, np.floating, np.integer]

class InputError(ValueError):
    messages: Tuple[str, ...]
    def __init__(self, messages: Union[Sequence[str], str]) -> None: ...

class CalculatorError(ValueError):
    profile: Profile
    def __init__(self, message: str, profile: Profile) -> None: ...

class Profile:
    N: int
    H: float  # m
    B: float  # m
    Z: float  # horizontal per 1 vertical
    T: float  # m
    A: float  # m²
    VM: Optional[float]  # m/s
    ALFA: Optional[float]
    BETA: Optional[float]
    Q: Optional[float]  # m³/s
    m: Optional[float]
    ALFA_m: Optional[float]
    BETA_m: Optional[float]
    VM_x: Optional[float]  # m/s
    Q_x: Optional[float]  # m³/s
    ALFA_x: Optional[float]
    BETA_x: Optional[float]
    coverage: float
    warnings: Tuple[str, ...]
    def as_dict(self) -> dict[str, Any]: ...

def compute(
    velocities: Union[Sequence[Number], np.ndarray],
    heights: Union[Sequence[Number], np.ndarray],
    depth: Number,
    bottom_width: Number,
    side_slope: Number = 0.0,
    *,
    top: str = "power",
    bottom: str = "power",
    exponent: float = 1 / 6,
) -> Profile: ...
def compute_table(
    data: Union[str, bytes, PathLike[str], Mapping[str, Any], Any],
    *,
    top: str = "power",
    bottom: str = "power",
    exponent: float = 1 / 6,
) -> Any: ...
def section(
    data: Union[str, bytes, PathLike[str], Mapping[str, Any], Any],
    *,
    method: str = "mid-section",
    verticals: bool = False,
    top: str = "power",
    bottom: str = "power",
    exponent: float = 1 / 6,
) -> dict[str, Any]: ...
