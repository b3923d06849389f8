"""Binarize pictures, map their edges, find their strongest straight lines and
straighten scanned pages.

The routines of the linefinder window and of its batch tool linefinder-cli,
on numpy arrays, with the same results to the last pixel and the last vote.

Pictures are numpy arrays of shape (height, width, 3) and dtype uint8 in RGB
order, as scikit-image, Pillow (numpy.asarray of an RGB image) and
imageio give them. OpenCV's arrays are in BGR order: pass
image[..., ::-1] (no copy is needed). A (height, width) or (height, width, 1)
array is grey and stands for (g, g, g); the alpha of a (height, width, 4)
array is dropped, as the file readers drop it. Any strides are read in place.
Results are new C-ordered (height, width, 3) RGB arrays.

The pixels whose red value is below 128 vote for lines (in a grey array, the
values below 128). lines() and hough() also take a bool (height, width)
mask, as skimage.feature.canny and other edge detectors return it: its True
pixels vote, as skimage.transform.hough_line counts the non-zero pixels.

Every routine lets go of the GIL while it works and shares nothing with
other calls, so Python threads run them side by side. By default one call
uses the cores the process may use (as the batch tool does); threads=1
keeps it on one core, for callers such as thread pools and Dask workers
that run many calls at once. A thread keeps the buffers of its last call
(about three times the picture's size and the 2 MB accumulator) for its
next one until it ends, as each worker of the batch tool keeps its own, so
that a loop over many pictures costs per picture what the batch tool does.

Errors are linefinder.Error, with a subclass that is also the fitting
built-in kind: FileError (OSError), InvalidPictureError (ValueError),
IntOverflowError and RangeError (OverflowError), OutOfMemoryError
(MemoryError). A wrong array raises TypeError or ValueError naming the form
expected.

linefinder.dask maps these routines over collections of files with dask.bag.
"""

from __future__ import annotations

import contextlib
import contextvars
import io
import math
import numbers
import operator
import os
from dataclasses import dataclass
from typing import BinaryIO, NamedTuple, Optional, Tuple, List, Union

import numpy as np

from ._errors import (
    Error,
    FileError,
    IntOverflowError,
    InvalidPictureError,
    OutOfMemoryError,
    RangeError,
)
from . import _core

__all__ = [
    "Error",
    "FileError",
    "HoughVotes",
    "IntOverflowError",
    "InvalidPictureError",
    "Line",
    "OutOfMemoryError",
    "RangeError",
    "Skew",
    "binarize",
    "deskew",
    "edges",
    "hough",
    "lines",
    "read",
    "skew",
    "write",
]

__version__: str = _core.VERSION

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# The batch tool's defaults and ranges, from its table of commands.
_THRESHOLD, _MOST_THRESHOLD = _core.COMMANDS["binarize"]
_COUNT, _MOST_COUNT = _core.COMMANDS["lines"]


# The budget of calls that don't give one, for the code running in one
# context (linefinder.dask's tasks); 0 is the cores the process may use.
_default_threads: contextvars.ContextVar[int] = contextvars.ContextVar("threads", default=0)


@contextlib.contextmanager
def _thread_default(threads: int):
    token = _default_threads.set(threads)
    try:
        yield
    finally:
        _default_threads.reset(token)


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return _default_threads.get()
    n = operator.index(threads)
    if not 1 <= n <= _core.MOST_THREADS:
        raise ValueError(f"threads must be None or a whole number from 1 to {_core.MOST_THREADS}, not {n}")
    return n


def _path_bytes(path: PathLike) -> bytes:
    # No file's path holds a NUL byte: the system would read it only up to
    # the NUL, which names another file. open() refuses it the same way.
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError(f"{os.fsdecode(encoded)!r}: a path can't hold a NUL byte")
    return encoded


# The reaches of hough() and lines(): the distances -500..499 from the
# top-left pixel, or every distance a line through the picture can have.
_DISTANCES = ("designed", "all")


def _every_distance(distances: str) -> bool:
    if not isinstance(distances, str) or distances not in _DISTANCES:
        raise ValueError(f"distances must be 'designed' or 'all', not {distances!r}")
    return distances == "all"


def _whole(name: str, value: int, most: int) -> int:
    n = operator.index(value)
    if not 0 <= n <= most:
        raise ValueError(f"{name} must be a whole number from 0 to {most}, not {n}")
    return n


@dataclass(frozen=True)
class Line:
    """One drawn line: the points (x, y) with x cos(a) + y sin(a) = distance,
    where a = step * 180 / 1024 degrees, x the column and y the row counted
    from the top-left pixel.

    step      0 to 1023, the angle step
    degrees   step * 180 / 1024 (exact; the batch tool prints it with 8 decimals)
    distance  -500 to 499 (-D to D with distances="all")
    votes     the dark pixels that voted for the line
    start     (x, y) of the painted pixel farthest along the line on one side:
              the one with the smaller x, or the smaller y at the same x
    end       (x, y) of the other one
    start and end are None when the line paints no pixel of the picture.
    These are the fields of the batch tool's --json output (from, to).
    """

    step: int
    degrees: float
    distance: int
    votes: int
    start: Optional[Tuple[int, int]]
    end: Optional[Tuple[int, int]]


class HoughVotes(NamedTuple):
    """The accumulator of hough(), and the axes beside it.

    votes      uint16 array of shape (1024, 1000): votes[step, distance + 500];
               with distances="all", (1024, 2D + 1): votes[step, distance + D]
    angles     float64 array of the 1024 angles in radians, step * pi / 1024
               as the sine and cosine tables are made from it
    distances  int64 array -500..499 (or -D..D), the distance of each column

    scikit-image's hough_line returns (hspace, angles, distances) with hspace
    indexed [distance, angle]: votes is indexed the other way round,
    [angle, distance], as the batch tool's --votes picture shows it (one row
    per step). votes.T has scikit-image's orientation.
    """

    votes: np.ndarray
    angles: np.ndarray
    distances: np.ndarray


class Skew(NamedTuple):
    """How far a page's rows of text are turned from the horizontal.

    degrees     counter-clockwise positive (the rows rise to the right), from
                -45 to 45; 0 when confidence is 0
    confidence  0 (nothing to go by: a blank page, a photograph alone, noise)
                to 1; the batch tool prints both with three decimals
    """

    degrees: float
    confidence: float


def _source_name(file: BinaryIO) -> str:
    name = getattr(file, "name", None)
    if isinstance(name, (str, bytes, os.PathLike)):
        return os.fsdecode(name)
    return "file object"


def read(file: Union[PathLike, BinaryIO]) -> np.ndarray:
    """Read a picture file as a (height, width, 3) uint8 RGB array.

    file is a path or a binary file object (anything with a read() method
    that returns bytes, such as open(path, "rb") or io.BytesIO), read from
    its current position to its end. The format is told by the content,
    never by a name: Windows bitmaps of every common kind, PNG of every
    colour type and depth, and JPEG (turned upright by its EXIF
    orientation), as the batch tool reads them. Transparency is dropped
    (colours are kept as stored). Raises FileError (an OSError) when the
    file can't be read and InvalidPictureError (a ValueError) when it isn't
    a picture the readers accept; the message names the file (a file
    object by its name attribute, else "file object") and the reason.
    """
    if isinstance(file, (str, bytes, os.PathLike)):
        return _core.read(_path_bytes(file), _default_threads.get())
    if isinstance(file, io.TextIOBase):
        raise TypeError(f"file must be opened in binary mode, not as text ({type(file).__name__})")
    reader = getattr(file, "read", None)
    if reader is None:
        raise TypeError(f"file must be a path or a binary file object, not {type(file).__name__}")
    data = reader()
    if isinstance(data, (bytearray, memoryview)):
        data = bytes(data)
    if not isinstance(data, bytes):
        raise TypeError(f"file must be opened in binary mode: its read() gave {type(data).__name__}, not bytes")
    return _core.decode(data, _source_name(file), _default_threads.get())


def write(path: PathLike, image: np.ndarray) -> None:
    """Write a picture to path, in the format its name asks for.

    As the batch tool does: .png (in any letter case) gives an 8-bit RGB PNG
    file, .jpg and .jpeg a JPEG file, a name with no picture format's suffix
    a 24-bit BMP file, and the suffix of a format that isn't written
    (.gif, .tif, .webp, ...) is refused with InvalidPictureError (a
    ValueError) naming the formats that are, before anything is written.
    The file is written under a temporary name in the same folder and
    renamed over path only when all of it was written, so path is never left
    half-written; a file it replaces keeps its permissions. As for the batch
    tool's outputs, the file is left to the system to flush to the disk
    (os.sync() makes sure it is there). image is as
    everywhere in linefinder: (height, width, 3) uint8 RGB (not OpenCV's
    BGR), (height, width) grey or (height, width, 4) RGBA with the alpha
    dropped. Raises FileError (an OSError) naming path when it can't be
    written.
    """
    _core.write(_path_bytes(path), image, _default_threads.get())


def binarize(image: np.ndarray, threshold: int = _THRESHOLD, *, threads: Optional[int] = None) -> np.ndarray:
    """The picture in black and white: white where 2 R + 4 G + B > 7 * threshold.

    image is (height, width, 3) uint8 in RGB order (OpenCV's BGR arrays
    must be reversed: image[..., ::-1]), (height, width) grey or
    (height, width, 4) RGBA. threshold is 0 to 2147483647 (2**31 - 1; 180,
    the window's, by default); above 306783378, 7 * threshold leaves 32 bits and
    IntOverflowError (an OverflowError) is raised, as by the batch tool.
    Returns a new (height, width, 3) array. threads: None uses the cores the
    process may use, n at most n threads for this call.
    """
    t = _whole("threshold", threshold, _MOST_THRESHOLD)
    try:
        return _core.binarize(image, t, _threads(threads))
    except IntOverflowError:
        raise IntOverflowError(_core.threshold_overflow_text(t)) from None


def edges(image: np.ndarray, *, threads: Optional[int] = None) -> np.ndarray:
    """The black-on-white edge map of the picture, two pixels wider and higher.

    A 3 x 3 Prewitt pair on each colour channel of the picture with its
    border pixels repeated, the stronger direction kept, one eighth of the
    strongest edge as the threshold. image is (height, width, 3) uint8 RGB
    (not OpenCV's BGR), (height, width) grey or (height, width, 4) RGBA.
    Returns a new (height + 2, width + 2, 3) array. threads: None uses the
    cores the process may use, n at most n threads for this call.
    """
    return _core.edges(image, _threads(threads))


def lines(
    image: np.ndarray,
    count: int = _COUNT,
    *,
    threads: Optional[int] = None,
    distances: str = "designed",
) -> Tuple[np.ndarray, List[Line]]:
    """Find the count strongest straight lines and draw them in red.

    Every pixel whose red value is below 128 votes, at each of 1024 angle
    steps over a half turn, for the distance of the line through it, -500..499
    or with distances="all" every distance (see hough); then count times the cell with the most votes is drawn in
    red and the cells around it are cleared. Fewer lines are drawn when
    fewer are found. image is (height, width, 3) uint8 RGB (not OpenCV's
    BGR), (height, width) grey, (height, width, 4) RGBA, or a bool
    (height, width) mask whose True pixels vote, drawn on white with the
    True pixels black (what the batch tool draws on that black-on-white
    picture); count is 0 to 1000000 (10, the window's, by default).

    Returns (picture, found): a new (height, width, 3) array with the lines
    drawn, and a list of Line in the order they were found, as the batch
    tool's --json prints them. threads: None uses the cores the process may
    use, n at most n threads for this call.
    """
    n = _whole("count", count, _MOST_COUNT)
    picture, found = _core.lines(image, n, _threads(threads), _every_distance(distances))
    return picture, [
        Line(
            step,
            step * 180.0 / _core.ANGLE_STEPS,
            distance,
            votes,
            None if ends is None else (ends[0], ends[1]),
            None if ends is None else (ends[2], ends[3]),
        )
        for step, distance, votes, ends in found
    ]


def hough(image: np.ndarray, *, threads: Optional[int] = None, distances: str = "designed") -> HoughVotes:
    """The Hough vote counts of the picture, as lines() finds them.

    Every pixel (x, y), x the column and y the row from the top-left pixel,
    whose red value is below 128 adds one vote at each angle step a =
    step * pi / 1024 (step 0..1023) to the distance round(x cos(a) +
    y sin(a)), halves to even, when that lies in -500..499. That is every
    line of a picture up to about 353 x 353 pixels, and on a photograph the
    lines through its top-left corner; distances="all" counts every
    distance a line through the picture can have, -D..D with
    D = ceil(sqrt((width - 1)**2 + (height - 1)**2)). distances is
    "designed" (the default, as the window's button) or "all"; a picture
    whose 1024 x (2D + 1) counts would not fit the machine's memory raises
    OutOfMemoryError before any work.

    Returns HoughVotes(votes, angles, distances): votes a (1024, 1000) uint16
    array indexed [step, distance + 500], angles the 1024 angles in radians,
    distances -500..499. Note the orientation: scikit-image's
    skimage.transform.hough_line returns its accumulator as (distances,
    angles); votes.T is in that orientation. The batch tool's --votes
    picture shows these counts, one row per step. Raises IntOverflowError
    (an OverflowError) when a cell would pass 65535 votes. image is
    (height, width, 3) uint8 RGB (not OpenCV's BGR), (height, width) grey,
    (height, width, 4) RGBA, or a bool (height, width) mask whose True
    pixels vote, as skimage.transform.hough_line counts the non-zero pixels
    of its image. threads: None uses the cores the process may use, n at
    most n threads for this call.
    """
    votes, first = _core.hough(image, _threads(threads), _every_distance(distances))
    columns = np.arange(first, first + votes.shape[1], dtype=np.int64)
    return HoughVotes(votes, _core.angles(), columns)


def skew(image: np.ndarray, *, threads: Optional[int] = None) -> Skew:
    """The skew of a scanned or photographed page, as the deskew command finds it.

    The page's darkness (0 where 2 R + 4 G + B is 7 * 192 or more, full at
    7 * 64 or less) is projected along lines at angles over -45..45 degrees,
    on reduced copies of the page first, and the angle at which the
    projection changes most sharply from row to row is taken, to about a
    hundredth of a degree on printed pages. image is (height, width, 3)
    uint8 RGB (not OpenCV's BGR), (height, width) grey or (height, width, 4)
    RGBA. Returns Skew(degrees, confidence). threads: None uses the cores
    the process may use, n at most n threads for this call.
    """
    degrees, confidence = _core.skew(image, _threads(threads))
    return Skew(degrees, confidence)


def deskew(image: np.ndarray, degrees: Optional[float] = None, *, threads: Optional[int] = None) -> np.ndarray:
    """The page straightened, as the batch tool's deskew command does it.

    Turned clockwise by degrees (by default skew(image).degrees) about its
    centre ((width - 1) / 2, (height - 1) / 2), in its own size: each channel
    bilinear between the four pixels around the point, white where the turn
    brings in what lay outside. A page whose skew has confidence 0 comes
    back unchanged, so deskew(image) equals deskew(image,
    degrees=skew(image).degrees) always. degrees is any finite number
    (counter-clockwise positive, as skew gives it). image is (height, width,
    3) uint8 RGB (not OpenCV's BGR), (height, width) grey or (height, width,
    4) RGBA. Returns a new (height, width, 3) array. threads: None uses the
    cores the process may use, n at most n threads for this call.
    """
    if degrees is not None:
        if not isinstance(degrees, numbers.Real):
            raise TypeError(f"degrees must be None or a real number, not {type(degrees).__name__}")
        degrees = float(degrees)
        if not math.isfinite(degrees):
            raise ValueError(f"degrees must be a finite number, not {degrees}")
    return _core.deskew(image, degrees, _threads(threads))
