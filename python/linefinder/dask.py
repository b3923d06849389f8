"""linefinder over collections of picture files, with dask.bag.

    import linefinder, linefinder.dask

    def find(image):
        return linefinder.lines(linefinder.edges(image))

    bag = linefinder.dask.map_files(find, inputs, outputs)
    found = bag.compute()          # one list of Line per input, in order

Each task reads its input, runs the function on the picture and writes the
picture it returns to the matching output, through a temporary file as
linefinder.write does, so an output is never left half-written. Anything
the function returns beside the picture is the bag's item for that file.

The bag runs wherever dask runs it: on threads of this process by default,
or on a cluster once a distributed.Client is made, such as
Client("tcp://scheduler:8786") for workers started with `dask worker`.
Workers must be able to import linefinder and read and write the paths.
"""

from __future__ import annotations

import os
from typing import Any, Callable, Iterable, Optional

import dask.bag

from . import _thread_default, read, write


def _run_one(paths: tuple, function: Callable[[Any], Any], threads: int) -> Any:
    source, target = paths
    with _thread_default(threads):
        result = function(read(source))
    if isinstance(result, tuple):
        picture, *rest = result
        extra = rest[0] if len(rest) == 1 else tuple(rest)
    else:
        picture, extra = result, None
    write(target, picture)
    return extra


def map_files(
    function: Callable[[Any], Any],
    inputs: Iterable,
    outputs: Iterable,
    *,
    threads: int = 1,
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

    threads is the number of threads each linefinder call within function
    may use unless the call gives its own: 1 by default, since a Dask
    worker already runs one task per thread it has. npartitions and
    partition_size are dask.bag.from_sequence's; by default a partition
    holds about 4 files when there are few, and there are at most 100
    partitions.

    A file that can't be read or written fails its task with the error
    linefinder raises (a linefinder.Error), which bag.compute() raises.
    """
    sources = [os.fspath(p) for p in inputs]
    targets = [os.fspath(p) for p in outputs]
    if len(sources) != len(targets):
        raise ValueError(f"{len(sources)} inputs but {len(targets)} outputs")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    if npartitions is None and partition_size is None:
        npartitions = max(1, min(100, (len(sources) + 3) // 4))
    bag = dask.bag.from_sequence(
        list(zip(sources, targets)), npartitions=npartitions, partition_size=partition_size
    )
    return bag.map(_run_one, function, threads)
