from typing import Any, Dict, List, Literal, Optional, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

# A parameter's row of the command table.
class ParameterRow(TypedDict):
    name: str
    keyword: str
    kind: Literal["whole", "choice", "band"]
    least: int
    most: int
    words: Tuple[str, ...]
    no_limit: bool
    default: Union[int, str, None]
    help: str
    range: str

# Every command, in the table's order, with its parameters' rows.
COMMANDS: Dict[str, Tuple[ParameterRow, ...]]
THREADS_RANGE: str
LARGEST_SKEW: float
LARGEST_SAFE_THRESHOLD: int
ANGLE_STEPS: int
NO_LIMIT: int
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
# (start, end, length, pixels, step, degrees, distance, votes)
_SegmentTuple = Tuple[Tuple[float, float], Tuple[float, float], float, int, int, float, int, int]

def read(path: bytes, threads: int) -> _Picture: ...
def decode(data: bytes, source: str, threads: int) -> _Picture: ...
def write(path: bytes, image: _Array, threads: int) -> None: ...

# The picture; for lines (picture, lines); for segments (picture, segments);
# with votes (counts, the distance of their first column).
def run(
    command: str, image: _Array, values: List[int], threads: int, votes: bool = False
) -> Union[
    _Picture,
    Tuple[_Picture, List[_LineTuple]],
    Tuple[_Picture, List[_SegmentTuple]],
    Tuple[npt.NDArray[np.uint16], int],
]: ...
def skew(image: _Array, threads: int) -> Tuple[float, float]: ...
def straighten(image: _Array, degrees: float, threads: int) -> _Picture: ...
def angles() -> npt.NDArray[np.float64]: ...

# The value the batch tool's text gives a command's parameter (keyword in
# Python's spelling), None when it gives none; and a value as the batch tool
# writes it.
def parse_value(command: str, keyword: str, text: str) -> Optional[int]: ...
def value_text(command: str, keyword: str, value: int) -> str: ...
def convert_only(image: _Array, threads: int) -> None: ...
