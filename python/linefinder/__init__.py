"""Binarize pictures, map their edges, find their strongest straight lines
and segments, and straighten scanned pages.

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
values below 128). lines(), segments() and hough() also take a bool (height, width)
mask, as skimage.feature.canny and other edge detectors return it: its True
pixels vote, as skimage.transform.hough_line counts the non-zero pixels.

The keywords of binarize, lines and segments (and hough's, lines' angles
and distances), their ranges and their defaults are those of the batch
tool's commands of the same names, with _ for -; help() of each function
lists them. angles, FROM:TO in the batch tool, is a pair (FROM, TO) of
degrees here, read by the batch tool's rule. A value out of its
range raises ValueError, and one of the wrong type (a float or a bool for a
whole number) TypeError; threads, which takes what the batch tool's --jobs
takes, is checked the same way by every routine and linefinder.dask.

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
import decimal
import inspect
import io
import math
import numbers
import operator
import os
import textwrap
from dataclasses import dataclass
from typing import Any, BinaryIO, Callable, Dict, Iterator, List, Literal, Mapping, NamedTuple, Optional, Tuple, TypeVar, Union

import numpy as np
import numpy.typing as npt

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
    "Segment",
    "Skew",
    "binarize",
    "deskew",
    "edges",
    "hough",
    "lines",
    "read",
    "segments",
    "skew",
    "write",
]

__version__: str = _core.VERSION

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# (height, width, 3) RGB, (height, width) or (height, width, 1) grey or
# (height, width, 4) RGBA, uint8.
Image = npt.NDArray[np.uint8]
# An Image, or a (height, width) bool mask whose True pixels vote.
ImageOrMask = Union[npt.NDArray[np.uint8], npt.NDArray[np.bool_]]
# What every routine returns: a new C-ordered (height, width, 3) RGB array.
Picture = npt.NDArray[np.uint8]


# The budget of calls that don't give one, for the code running in one
# context (linefinder.dask's tasks); 0 is the cores the process may use.
_default_threads: contextvars.ContextVar[int] = contextvars.ContextVar("threads", default=0)


@contextlib.contextmanager
def _thread_default(threads: int) -> Iterator[None]:
    token = _default_threads.set(threads)
    try:
        yield
    finally:
        _default_threads.reset(token)


def _whole(keyword: str, given: Any, least: int, most: int, range_text: str) -> int:
    # operator.index takes what stands for a whole number (numpy's integers
    # too) and refuses floats and strings; a bool is a flag, not a count,
    # though operator.index takes it for 0 or 1.
    try:
        n = None if isinstance(given, bool) else operator.index(given)
    except TypeError:
        n = None
    if n is None:
        raise TypeError(f"{keyword} must be {range_text}, not {type(given).__name__}")
    if not least <= n <= most:
        raise ValueError(f"{keyword} must be {range_text}, not {n}")
    return n


_THREADS_RANGE = "None or " + _core.THREADS_RANGE


def _thread_count(threads: Optional[int]) -> Optional[int]:
    """threads once checked, for every routine that takes it: None, or a
    whole number from 1 to MOST_THREADS."""
    if threads is None:
        return None
    return _whole("threads", threads, 1, _core.MOST_THREADS, _THREADS_RANGE)


def _threads(threads: Optional[int]) -> int:
    n = _thread_count(threads)
    return _default_threads.get() if n is None else n


def _path_bytes(path: PathLike) -> bytes:
    # No file's path holds a NUL byte: the system would read it only up to
    # the NUL, which names another file. open() refuses it the same way.
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError(f"{os.fsdecode(encoded)!r}: a path can't hold a NUL byte")
    return encoded


class _Parameter(NamedTuple):
    """A parameter of a command, as its row in the command table has it."""

    name: str  # in the batch tool's chain: "min-votes"
    keyword: str  # this package's: "min_votes"
    kind: str  # "whole", "choice" or "band"
    least: int
    most: int
    words: Tuple[str, ...]  # a choice's; the core's value is the word's index
    no_limit: bool  # a whole number's None stands for no limit
    default: Union[int, str, None]  # as a caller gives it
    help: str
    range: str  # "a whole number from 0 to 1000000", "'designed' or 'all'"


def _take_whole(command: str, p: _Parameter, given: Any) -> int:
    if given is None and p.no_limit:
        return _core.NO_LIMIT
    return _whole(p.keyword, given, p.least, p.most, p.range)


def _take_choice(command: str, p: _Parameter, given: Any) -> int:
    if isinstance(given, str) and given in p.words:
        return p.words.index(given)
    raise ValueError(f"{p.keyword} must be {p.range}, not {given!r}")


def _degrees_text(given: Any) -> Optional[str]:
    """A real number as the exact decimal the batch tool's parser reads
    (a float's whole binary value, so that a step's angle, which a float
    holds exactly, stays on its step); None for anything that is no real
    number. Out of range or not finite gives text the parser refuses."""
    if isinstance(given, bool) or not isinstance(given, numbers.Real):
        return None
    exact = decimal.Decimal(int(given) if isinstance(given, numbers.Integral) else float(given))
    return format(exact, "f")


def _take_band(command: str, p: _Parameter, given: Any) -> int:
    # The steps are chosen by the command table's own reading of FROM:TO, so
    # that the band, and what it refuses, are the batch tool's.
    if given is None:
        text = "all"
    else:
        pair = tuple(given) if isinstance(given, (tuple, list)) else ()
        ends = [_degrees_text(end) for end in pair] if len(pair) == 2 else []
        if len(ends) != 2 or ends[0] is None or ends[1] is None:
            raise TypeError(f"{p.keyword} must be {p.range}, not {given!r}")
        text = f"{ends[0]}:{ends[1]}"
    value = _core.parse_value(command, p.keyword, text)
    if value is None:
        raise ValueError(f"{p.keyword} must be {p.range}, not {given!r}")
    return value


# The core's value of what a caller gives a parameter of a command, by the
# parameter's kind.
_TAKE: Dict[str, Callable[[str, _Parameter, Any], int]] = {
    "whole": _take_whole,
    "choice": _take_choice,
    "band": _take_band,
}


class _Command(NamedTuple):
    """What a function of the package runs: a command of the table, with the
    core's values of the parameters the function doesn't take."""

    name: str
    parameters: Tuple[_Parameter, ...]  # the row's, in its order
    fixed: Mapping[str, Any]  # keyword: the value it runs at, as a caller gives it
    votes: bool  # the counts instead of the picture (lines only)

    def taken(self) -> List[_Parameter]:
        return [p for p in self.parameters if p.keyword not in self.fixed]


def _table_command(name: str, fixed: Optional[Mapping[str, Any]] = None, votes: bool = False) -> _Command:
    return _Command(name, tuple(_Parameter(**row) for row in _core.COMMANDS[name]), fixed or {}, votes)


# The command of each function of the package, by the function's name: every
# command of the table, and hough, the counts of a lines command that draws
# no line, which costs no more than the voting; the search's parameters
# change nothing there, and run at their defaults.
_COMMANDS: Dict[str, _Command] = {name: _table_command(name) for name in _core.COMMANDS}
_COMMANDS["hough"] = _table_command(
    "lines",
    {"count": 0, **{p.keyword: p.default for p in _COMMANDS["lines"].parameters if p.keyword.startswith("min_")}},
    votes=True,
)


class _FromTable:
    def __repr__(self) -> str:
        return "<the command table's default>"


# The default of a function's parameter that the command table gives.
_TABLE: Any = _FromTable()

_Function = TypeVar("_Function", bound=Callable[..., Any])

_THREADS_HELP = (
    "None (the default) uses the cores the process may use, n at most n threads for this call; "
    + f"n is {_core.THREADS_RANGE}."
)


def _parameters_text(sentences: List[Tuple[str, str]]) -> str:
    width = max(len(name) for name, _ in sentences) + 2
    return "\n".join(
        textwrap.fill(
            text, 76, initial_indent=name.ljust(width), subsequent_indent=" " * width, break_on_hyphens=False
        )
        for name, text in sentences
    )


def _from_table(function: _Function) -> _Function:
    """Makes a function of the package from its command's row: the table's
    default for each parameter whose default is _TABLE, and a docstring
    ending with what each parameter means, takes and defaults to. A function
    that runs no command of the table (skew) gets the sentence of threads
    alone."""
    command = _COMMANDS.get(function.__name__)
    rows = {p.keyword: p for p in command.taken()} if command is not None else {}
    signature = inspect.signature(function)
    sentences = []
    for name, parameter in signature.parameters.items():
        if parameter.default is _TABLE and name not in rows:
            raise TypeError(f"{function.__name__}: the command table has no parameter {name} for it")
        if name in rows:
            p = rows[name]
            sentences.append((name, f"{p.help} {p.range[0].upper()}{p.range[1:]}; {p.default!r} by default."))
        elif name == "threads":
            sentences.append((name, _THREADS_HELP))

    def default(name: str, value: Any) -> Any:
        return rows[name].default if value is _TABLE else value

    positional = [
        p
        for p in signature.parameters.values()
        if p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD and p.default is not inspect.Parameter.empty
    ]
    if positional:
        function.__defaults__ = tuple(default(p.name, p.default) for p in positional)
    if function.__kwdefaults__:
        function.__kwdefaults__ = {name: default(name, value) for name, value in function.__kwdefaults__.items()}
    if sentences:
        function.__doc__ = (
            inspect.cleandoc(function.__doc__ or "") + "\n\n" + _parameters_text(sentences) + "\n"
        )
    return function


def _run(function: str, arguments: Mapping[str, Any]) -> Any:
    """What the command of the function named `function` gives for the
    function's arguments (its locals() before it assigns any), each checked
    against its row. A parameter of the row that the function doesn't take
    runs at its default."""
    command = _COMMANDS[function]
    values = [
        _TAKE[p.kind](command.name, p, command.fixed.get(p.keyword, arguments.get(p.keyword, p.default)))
        for p in command.parameters
    ]
    return _core.run(command.name, arguments["image"], values, _threads(arguments.get("threads")), command.votes)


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


class Segment(NamedTuple):
    """One segment found by segments().

    start     (x, y) of one end, the one with the smaller x (the smaller y at
              the same x), end the other: the segment's pixels'
              orthogonal least-squares line, its outermost pixels projected
              onto it; sub-pixel, in the pixels of the picture segments()
              ran on, x the column and y the row, (0, 0) the top-left
              pixel's centre. An edge map is 2 pixels larger than the
              picture it was made of: its (x + 1, y + 1) is that picture's
              (x, y), so subtract 1 from each coordinate to put a segment of
              edges(image) on image.
    end       (x, y) of the other end
    length    between the two ends, in pixels
    pixels    the dark pixels it holds
    step      0 to 1023, the angle step of the line it was found on
    degrees   step * 180 / 1024, as Line.degrees
    distance  that line's distance, as Line.distance
    votes     that line's votes when the segment was found
    These are the numbers of the batch tool's --json output (from, to,
    length, pixels, step, distance, votes). segment._asdict() is a dict of
    them, for json.dumps.
    """

    start: Tuple[float, float]
    end: Tuple[float, float]
    length: float
    pixels: int
    step: int
    degrees: float
    distance: int
    votes: int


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

    votes: npt.NDArray[np.uint16]
    angles: npt.NDArray[np.float64]
    distances: npt.NDArray[np.int64]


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


def read(file: Union[PathLike, BinaryIO]) -> Picture:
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


def write(path: PathLike, image: Image) -> None:
    """Write a picture to path, in the format its name asks for.

    As the batch tool does: .png (in any letter case) gives an 8-bit RGB PNG
    file, .jpg and .jpeg a JPEG file, a name with no picture format's suffix
    a 24-bit BMP file, and the suffix of a format that isn't written
    (.gif, .tif, .webp, ...) is refused with InvalidPictureError (a
    ValueError) naming the formats that are, before anything is written.
    The file is written under a temporary name in the same folder and
    renamed over path only when all of it was written, so path is never left
    half-written; a file it replaces keeps its permissions. A character
    device or a named pipe (/dev/null) is written into instead, as cp writes
    to one, never replaced; a socket or a block device is refused with
    FileError before the image is looked at. As for the batch
    tool's outputs, the file is left to the system to flush to the disk
    (os.sync() makes sure it is there). image is as
    everywhere in linefinder: (height, width, 3) uint8 RGB (not OpenCV's
    BGR), (height, width) grey or (height, width, 4) RGBA with the alpha
    dropped. Raises FileError (an OSError) naming path when it can't be
    written.
    """
    _core.write(_path_bytes(path), image, _default_threads.get())


@_from_table
def binarize(image: Image, threshold: int = _TABLE, *, threads: Optional[int] = None) -> Picture:
    """The picture in black and white: white where 2 R + 4 G + B > 7 * threshold.

    image is (height, width, 3) uint8 in RGB order (OpenCV's BGR arrays
    must be reversed: image[..., ::-1]), (height, width) grey or
    (height, width, 4) RGBA. A threshold whose 7-fold leaves 32 bits raises
    IntOverflowError (an OverflowError), as the batch tool fails. Returns a
    new (height, width, 3) array.
    """
    return _run("binarize", locals())


@_from_table
def edges(image: Image, *, threads: Optional[int] = None) -> Picture:
    """The black-on-white edge map of the picture, two pixels wider and higher.

    A 3 x 3 Prewitt pair on each colour channel of the picture with its
    border pixels repeated, the stronger direction kept, one eighth of the
    strongest edge as the threshold. image is (height, width, 3) uint8 RGB
    (not OpenCV's BGR), (height, width) grey or (height, width, 4) RGBA.
    Returns a new (height + 2, width + 2, 3) array.
    """
    return _run("edges", locals())


@_from_table
def lines(
    image: ImageOrMask,
    count: int = _TABLE,
    *,
    angles: Optional[Tuple[float, float]] = _TABLE,
    min_votes: int = _TABLE,
    min_angle: int = _TABLE,
    min_distance: int = _TABLE,
    distances: Literal["designed", "all"] = _TABLE,
    threads: Optional[int] = None,
) -> Tuple[Picture, List[Line]]:
    """Find the count strongest straight lines and draw them in red.

    Every pixel whose red value is below 128 votes, at each of 1024 angle
    steps over a half turn (only the steps within angles), for the distance
    of the line through it, -500..499 or with distances="all" every
    distance (see hough); then count times the cell with the most votes is
    drawn in red and the cells within min_angle steps and min_distance bins
    of it are cleared, until the strongest cell has fewer than min_votes
    votes. angles=(85, 95) keeps to near-level lines, (175, 5) to
    near-upright ones, as the batch tool's angles=85:95 and 175:5. image is
    (height, width, 3) uint8 RGB (not OpenCV's BGR), (height, width) grey,
    (height, width, 4) RGBA, or a bool (height, width) mask whose True
    pixels vote, drawn on white with the True pixels black (what the batch
    tool draws on that black-on-white picture).

    Returns (picture, found): a new (height, width, 3) array with the lines
    drawn, and a list of Line in the order they were found, as the batch
    tool's --json prints them (dataclasses.asdict(line) is a dict of one).
    """
    picture, found = _run("lines", locals())
    return picture, [Line(*line) for line in found]


@_from_table
def hough(
    image: ImageOrMask,
    *,
    angles: Optional[Tuple[float, float]] = _TABLE,
    distances: Literal["designed", "all"] = _TABLE,
    threads: Optional[int] = None,
) -> HoughVotes:
    """The Hough vote counts of the picture, as lines() finds them.

    Every pixel (x, y), x the column and y the row from the top-left pixel,
    whose red value is below 128 adds one vote at each angle step a =
    step * pi / 1024 (step 0..1023) to the distance round(x cos(a) +
    y sin(a)), halves to even, when that lies in -500..499. That is every
    line of a picture up to about 353 x 353 pixels, and on a photograph the
    lines through its top-left corner; distances="all" counts every
    distance a line through the picture can have, -D..D with
    D = ceil(sqrt((width - 1)**2 + (height - 1)**2)); a picture whose
    1024 x (2D + 1) counts would not fit the machine's memory raises
    OutOfMemoryError before any work.

    With angles, only the steps within the band vote; votes still has all
    1024 rows, those of the steps outside it 0, and a row within it the
    counts it has without the band.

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
    of its image.
    """
    votes, first = _run("hough", locals())
    columns = np.arange(first, first + votes.shape[1], dtype=np.int64)
    return HoughVotes(votes, _core.angles(), columns)


@_from_table
def segments(
    image: ImageOrMask,
    count: Optional[int] = _TABLE,
    *,
    min_length: int = _TABLE,
    max_gap: int = _TABLE,
    min_votes: int = _TABLE,
    angles: Optional[Tuple[float, float]] = _TABLE,
    distances: Literal["designed", "all"] = _TABLE,
    threads: Optional[int] = None,
) -> Tuple[Picture, List[Segment]]:
    """Find the straight segments of the dark pixels and draw them in red.

    The pixels vote as for lines(), with the same angles and distances;
    then the strongest line's dark pixels within a corridor around it are
    taken (they vote no more), ordered along the line and split where more
    than max_gap pixels along it hold none; each run at least min_length
    long is a segment. Then the next strongest line, until the strongest
    has fewer than min_votes votes or count segments are found (None: every
    one). image is as for lines(), a bool (height, width) mask too.

    The ends are in the pixels of the picture given, x the column and y
    the row from the top-left pixel's centre. An edge map is 2 pixels
    larger than its picture: the segments of edges(photo) have their
    (x + 1, y + 1) at the photograph's (x, y).

    Returns (picture, found): a new (height, width, 3) array with each
    segment drawn in red between its ends, and a list of Segment in the
    order they were found, the numbers of the batch tool's --json
    (segment._asdict() is a dict of one).
    """
    picture, found = _run("segments", locals())
    return picture, [Segment(*segment) for segment in found]


@_from_table
def skew(image: Image, *, threads: Optional[int] = None) -> Skew:
    """The skew of a scanned or photographed page, as the deskew command finds it.

    The page's darkness (0 where 2 R + 4 G + B is 7 * 192 or more, full at
    7 * 64 or less) is projected along lines at angles over -45..45 degrees,
    on reduced copies of the page first, and the angle at which the
    projection changes most sharply from row to row is taken, to about a
    hundredth of a degree on printed pages. image is (height, width, 3)
    uint8 RGB (not OpenCV's BGR), (height, width) grey or (height, width, 4)
    RGBA. Returns Skew(degrees, confidence).
    """
    degrees, confidence = _core.skew(image, _threads(threads))
    return Skew(degrees, confidence)


@_from_table
def deskew(image: Image, degrees: Optional[float] = None, *, threads: Optional[int] = None) -> Picture:
    """The page straightened, as the batch tool's deskew command does it.

    Turned clockwise by degrees (by default skew(image).degrees) about its
    centre ((width - 1) / 2, (height - 1) / 2), in its own size: each channel
    bilinear between the four pixels around the point, white where the turn
    brings in what lay outside. A page whose skew has confidence 0 comes
    back unchanged, so deskew(image) equals deskew(image,
    degrees=skew(image).degrees) always. degrees is any finite number
    (counter-clockwise positive, as skew gives it). image is (height, width,
    3) uint8 RGB (not OpenCV's BGR), (height, width) grey or (height, width,
    4) RGBA. Returns a new (height, width, 3) array.
    """
    if degrees is None:
        return _run("deskew", locals())
    if not isinstance(degrees, numbers.Real):
        raise TypeError(f"degrees must be None or a real number, not {type(degrees).__name__}")
    turn = float(degrees)
    if not math.isfinite(turn):
        raise ValueError(f"degrees must be a finite number, not {turn}")
    return _core.straighten(image, turn, _threads(threads))
