from typing import Any, Dict, List, Literal, Optional, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

# A parameter's row of the command table.
class ParameterRow(TypedDict):
    name: str
    keyword: str
    kind: Literal["whole", "choice"]
    least: int
    most: int
    words: Tuple[str, ...]
    default: Union[int, str]
    help: str
    range: str

# Every command, in the table's order, with its parameters' rows.
COMMANDS: Dict[str, Tuple[ParameterRow, ...]]
THREADS_RANGE: str
LARGEST_SKEW: float
LARGEST_SAFE_THRESHOLD: int
ANGLE_STEPS: int
DISTANCE_BINS: int
DISTANCE_OFFSET: int
USABLE_CORES: int
MOST_THREADS: int
VERSION: str

# A (height, width, 3) RGB, (height, width) grey or (height, width, 4) RGBA
# uint8 array, or a bool mask where a command takes one.
_Array = Any
_Picture = npt.NDArray[np.uint8]
# (step, degrees, distance, votes, start, end)
_LineTuple = Tuple[int, float, int, int, Optional[Tuple[int, int]], Optional[Tuple[int, int]]]

def read(path: bytes, threads: int) -> _Picture: ...
def decode(data: bytes, source: str, threads: int) -> _Picture: ...
def write(path: bytes, image: _Array, threads: int) -> None: ...

# The picture; for lines (picture, lines); with votes (counts, the distance
# of their first column).
def run(
    command: str, image: _Array, values: List[int], threads: int, votes: bool = False
) -> Union[_Picture, Tuple[_Picture, List[_LineTuple]], Tuple[npt.NDArray[np.uint16], int]]: ...
def skew(image: _Array, threads: int) -> Tuple[float, float]: ...
def straighten(image: _Array, degrees: float, threads: int) -> _Picture: ...
def angles() -> npt.NDArray[np.float64]: ...
def convert_only(image: _Array, threads: int) -> None: ...
