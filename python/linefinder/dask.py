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

resume=True skips the inputs whose outputs are up to date, as the batch
tool's --resume does; their items are Skipped, and tally(items) counts
them.

On distributed's workers, three things bear on the cost of a task beside
the work itself:
- partition_size=k makes each task do k files, so that the scheduler
  handles a k-th of the tasks;
- each worker samples the stacks of its busy threads for its profile (every
  10 ms by default). QUIET_WORKERS is the configuration of workers without
  it, for the cluster's start, in the process that starts the workers:
      with dask.config.set(linefinder.dask.QUIET_WORKERS):
          cluster = LocalCluster(...)
  (for `dask worker`, DASK_DISTRIBUTED__WORKER__PROFILE__ENABLED=False in
  its environment); stop_profiling(client) stops it on workers already
  running, until they restart. Neither is done unless asked, since both
  change what the dashboard shows;
- every linefinder call keeps its buffers for the next call on the same
  thread, and a worker's threads live as long as the worker, so each
  thread's buffers are taken once, not once a file.
"""

from __future__ import annotations

import logging
import os
from typing import Any, Callable, Dict, Iterable, List, Literal, NamedTuple, Optional, Tuple, Union

import dask.bag

from . import Error, PathLike, _path_bytes, _thread_count, _thread_default, read, write

__all__ = ["QUIET_WORKERS", "Failed", "Skipped", "Tally", "map_files", "stop_profiling", "tally"]

_log = logging.getLogger(__name__)

# The configuration of workers that don't sample their threads' stacks for
# the dashboard's profile, the keys of distributed's own configuration.
QUIET_WORKERS: Dict[str, Any] = {"distributed.worker.profile.enabled": False}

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


class Skipped(NamedTuple):
    """The bag's item for an input that resume=True skipped, its output
    being up to date: input is the input's path as given (after
    os.fspath). Its output was left as it was."""

    input: Union[str, bytes]


class Tally(NamedTuple):
    """How many items of a computed bag are of each kind."""

    done: int
    skipped: int
    failed: int


def tally(items: Iterable[Any]) -> Tally:
    """The counts of a computed bag's items: Skipped ones, Failed ones and
    the others, the inputs done."""
    skipped = failed = done = 0
    for item in items:
        if isinstance(item, Skipped):
            skipped += 1
        elif isinstance(item, Failed):
            failed += 1
        else:
            done += 1
    return Tally(done, skipped, failed)


def _up_to_date(source: Union[str, bytes], target: Union[str, bytes]) -> bool:
    """Whether target exists, isn't empty and was modified after source, to
    the nanosecond, as the batch tool's --resume decides. An empty file is
    no picture linefinder writes: after a crash of the system it may be all
    that reached the disk of an output, since outputs aren't flushed."""
    try:
        before = os.stat(source).st_mtime_ns
        after = os.stat(target)
    except OSError:
        return False
    return after.st_size > 0 and after.st_mtime_ns > before


def _run_one(
    paths: Tuple[Union[str, bytes], Union[str, bytes]],
    function: Callable[[Any], Any],
    threads: int,
    keep_failures: bool,
    resume: bool,
) -> Any:
    source, target = paths
    # Decided where the file is done and when, as the batch tool decides it:
    # the workers see the paths, which the caller's machine may not.
    if resume and _up_to_date(source, target):
        _log.debug("skipped %s: %s is up to date", os.fsdecode(source), os.fsdecode(target))
        return Skipped(source)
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
    resume: bool = False,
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
    partition_size=k gives tasks of k files each (the last one fewer), which
    costs distributed's scheduler and workers a k-th of the tasks' overhead.

    resume=True skips an input whose output exists, isn't empty and was
    modified after the input (to the nanosecond), as the batch tool's
    --resume does, trusting its age alone: nothing is read or written for
    it and its item is Skipped(input), so that the items still match the
    inputs by position. Each task decides when it comes to the file, on the
    worker. tally(bag.compute()) counts the skipped, failed and done inputs;
    each skip is also logged at DEBUG level on the worker, by the logger
    "linefinder.dask".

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
    if not isinstance(resume, bool):
        raise TypeError(f"resume must be True or False, not {type(resume).__name__}")
    return bag.map(_run_one, function, 0 if count is None else count, errors == "failed", resume)


def _stop_own_profiling(dask_worker: Any) -> bool:
    """On a worker: stops its profile's sampling and cycling, on the
    worker's event loop, where its callbacks run. Whether it was on."""
    callbacks = [dask_worker.periodic_callbacks.pop(name, None) for name in ("profile", "profile-cycle")]
    for callback in callbacks:
        if callback is not None:
            dask_worker.loop.add_callback(callback.stop)
    return any(c is not None for c in callbacks)


def stop_profiling(client: Any) -> List[str]:
    """Stops the profile sampling of every worker of client's cluster that
    runs it (distributed.worker.profile.enabled), until the worker restarts;
    the dashboard's profile of those workers then stays as it was. Returns
    the addresses of the workers it stopped it on. Workers started with
    QUIET_WORKERS have none to stop."""
    stopped = client.run(_stop_own_profiling)
    return sorted(address for address, was_on in stopped.items() if was_on)
