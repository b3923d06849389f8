from typing import Any, Callable, Iterable, Literal, NamedTuple, Optional, Union

import dask.bag

class Failed(NamedTuple):
    input: Union[str, bytes]
    message: str

def map_files(
    function: Callable[[Any], Any],
    inputs: Iterable[Any],
    outputs: Iterable[Any],
    *,
    threads: int = 1,
    errors: Literal["failed", "raise"] = "failed",
    npartitions: Optional[int] = None,
    partition_size: Optional[int] = None,
) -> dask.bag.Bag: ...
