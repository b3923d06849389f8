from typing import Any, Callable, Iterable, Optional

import dask.bag

def map_files(
    function: Callable[[Any], Any],
    inputs: Iterable[Any],
    outputs: Iterable[Any],
    *,
    threads: int = 1,
    npartitions: Optional[int] = None,
    partition_size: Optional[int] = None,
) -> dask.bag.Bag: ...
