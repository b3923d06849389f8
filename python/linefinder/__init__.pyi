import os
from dataclasses import dataclass
from typing import BinaryIO, List, Literal, NamedTuple, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

PathLike = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# (height, width, 3) RGB, (height, width) or (height, width, 1) grey or
# (height, width, 4) RGBA, uint8.
Image = npt.NDArray[np.uint8]
# An Image, or a (height, width) bool mask whose True pixels vote.
ImageOrMask = Union[npt.NDArray[np.uint8], npt.NDArray[np.bool_]]

__version__: str

class Error(Exception): ...
class FileError(Error, OSError): ...
class InvalidPictureError(Error, ValueError): ...
class IntOverflowError(Error, OverflowError): ...
class RangeError(Error, OverflowError): ...
class OutOfMemoryError(Error, MemoryError): ...

@dataclass(frozen=True)
class Line:
    step: int
    degrees: float
    distance: int
    votes: int
    start: Optional[Tuple[int, int]]
    end: Optional[Tuple[int, int]]

class HoughVotes(NamedTuple):
    votes: npt.NDArray[np.uint16]
    angles: npt.NDArray[np.float64]
    distances: npt.NDArray[np.int64]

class Skew(NamedTuple):
    degrees: float
    confidence: float

def read(file: Union[PathLike, BinaryIO]) -> npt.NDArray[np.uint8]: ...
def write(path: PathLike, image: Image) -> None: ...
def binarize(image: Image, threshold: int = 180, *, threads: Optional[int] = None) -> npt.NDArray[np.uint8]: ...
def edges(image: Image, *, threads: Optional[int] = None) -> npt.NDArray[np.uint8]: ...
def lines(
    image: ImageOrMask,
    count: int = 10,
    *,
    threads: Optional[int] = None,
    distances: Literal["designed", "all"] = "designed",
) -> Tuple[npt.NDArray[np.uint8], List[Line]]: ...
def hough(
    image: ImageOrMask,
    *,
    threads: Optional[int] = None,
    distances: Literal["designed", "all"] = "designed",
) -> HoughVotes: ...
def skew(image: Image, *, threads: Optional[int] = None) -> Skew: ...
def deskew(
    image: Image, degrees: Optional[float] = None, *, threads: Optional[int] = None
) -> npt.NDArray[np.uint8]: ...
