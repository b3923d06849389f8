"""The errors linefinder raises, each also one of Python's own kinds."""


class Error(Exception):
    """Any failure of linefinder's routines; str(error) is the message the
    batch tool prints for it (without the tool's and the command's names)."""


class FileError(Error, OSError):
    """A file that can't be opened, read or written; the message names it."""


class InvalidPictureError(Error, ValueError):
    """A file that isn't a picture the readers accept; the message names the
    file and the reason."""


class IntOverflowError(Error, OverflowError):
    """A count or a product that leaves its integer type: a Hough cell past
    65535 votes, or a binarize threshold whose 7-fold leaves 32 bits."""


class RangeError(Error, OverflowError):
    """A computed coordinate or size outside the range it must fit."""


class OutOfMemoryError(Error, MemoryError):
    """The memory a picture or an accumulator needs could not be had."""
