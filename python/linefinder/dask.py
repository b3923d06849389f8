"""linefinder over collections of picture files, with dask.bag.

    import linefinder, linefinder.dask

    def find(image):
        return linefinder.lines(linefinder.edges(image))

    if __name__ == "__main__":     # the worker processes import this file again
        bag = linefinder.dask.map_files(find, inputs, outputs)
        for path, item in zip(inputs, bag.compute()):    # in the order of inputs
            if isinstance(item, linefinder.dask.Failed):
                print(item.input, "failed:", item.message)
            else:
                print(path, item)      # the list of Line of that picture

Each task reads its input, runs the function on the picture and writes the
picture it returns to the matching output, through a temporary file as
linefinder.write does, so an output is never left half-written. Anything
the function returns beside the picture is the bag's item for that file.
A file that fails, as in the batch tool, fails alone: its item is a Failed
and the other files are done.

The bag runs wherever dask runs it. By default dask.bag computes on worker
processes: dask's multiprocessing scheduler starts them afresh ("spawn"),
and each imports the main script again, so a script must build and compute
the bag under `if __name__ == "__main__":`, or every worker runs the script
from the top and the computation fails. bag.compute(scheduler="threads")
keeps the work on threads of this process instead (each linefinder call
lets go of the GIL), and once a distributed.Client is made, such as
Client("tcp://scheduler:8786") for workers started with `dask worker`, or
Client() for a cluster on this machine (which needs the same guard), the
bag runs on its workers. Workers must be able to import linefinder and the
function, and read and write the paths.
"""

from __future__ import annotations

import os
from typing import Any, Callable, Iterable, Literal, NamedTuple, Optional, Tuple, Union

import dask.bag

from . import Error, PathLike, _path_bytes, _thread_count, _thread_default, read, write

__all__ = ["Failed", "map_files"]

# The default partitions: one file each up to this many files.
_MOST_PARTITIONS = 10_000


class Failed(NamedTuple):
    """The bag's item for an input that failed: its picture couldn't be read
    or written, or the function raised a linefinder.Error. input is the
    input's path as given (after os.fspath), message the error's message, as
    the batch tool's manifest gives it in "error". Nothing was written to
    its output."""

    input: Union[str, bytes]
    message: str


def _run_one(
    paths: Tuple[Union[str, bytes], Union[str, bytes]], function: Callable[[Any], Any], threads: int, keep_failures: bool
) -> Any:
    source, target = paths
    try:
        with _thread_default(threads):
            result = function(read(source))
            if isinstance(result, tuple):
                picture, *rest = result
                extra = rest[0] if len(rest) == 1 else tuple(rest)
            else:
                picture, extra = result, None
            write(target, picture)
    except Error as e:
        if not keep_failures:
            raise
        return Failed(source, str(e))
    return extra


def map_files(
    function: Callable[[Any], Any],
    inputs: Iterable[PathLike],
    outputs: Iterable[PathLike],
    *,
    threads: Optional[int] = 1,
    errors: Literal["failed", "raise"] = "failed",
    npartitions: Optional[int] = None,
    partition_size: Optional[int] = None,
) -> dask.bag.Bag:
    """A dask bag that applies function to every picture file in inputs.

    Computing it reads each file of inputs with linefinder.read, calls
    function(picture) and writes what it returns, or the first item of the
    tuple it returns, with linefinder.write to the output at the same
    position in outputs (the format by the output's name). The bag's items
    are, in the order of inputs, None for a function that returns a picture
    alone, the second item for (picture, extra) (lines() returns
    (picture, lines)), and a tuple of the rest for longer tuples.

    threads is the number of threads the task's reading and writing, and
    each linefinder call within function unless the call gives its own, may
    use: 1 by default, since a Dask worker already runs one task per thread
    it has, or None for the cores the worker's process may use; it is
    checked as linefinder's calls check theirs. npartitions and
    partition_size are dask.bag.from_sequence's. By default a partition
    holds one file, so that a worker takes the next file as soon as it has
    done one and every worker stays busy to the end, whatever the number of
    workers; past 10,000 files, partitions of ceil(files / 10,000) files
    (at most 10,000 of them), which keeps the scheduler's work small and
    leaves at most a ten-thousandth of the files for the last round.

    errors says what an input that fails gives, one whose picture can't
    be read or written or whose function raises a linefinder.Error:
    "failed" (the default, the batch tool's rule) puts Failed(input,
    message) in the bag in its place, writes no output for it and does
    every other input; "raise" fails its task with that error, which
    bag.compute() raises. Any other exception, such as a TypeError of the
    function itself, always fails the task.
    """
    sources = [os.fspath(p) for p in inputs]
    targets = [os.fspath(p) for p in outputs]
    if len(sources) != len(targets):
        raise ValueError(f"{len(sources)} inputs but {len(targets)} outputs")
    count = _thread_count(threads)
    # Refused here, as linefinder.read and write refuse them, rather than
    # in a worker once the computation runs.
    for path in sources + targets:
        _path_bytes(path)
    if errors not in ("failed", "raise"):
        raise ValueError(f'errors must be "failed" or "raise", not {errors!r}')
    if npartitions is None and partition_size is None:
        npartitions = max(1, min(_MOST_PARTITIONS, len(sources)))
    bag = dask.bag.from_sequence(
        list(zip(sources, targets)), npartitions=npartitions, partition_size=partition_size
    )
    return bag.map(_run_one, function, 0 if count is None else count, errors == "failed")
