"""What a picture costs through linefinder.dask.map_files on distributed
against the batch tool on the same files and cores: `edges lines` on
PICTURES pictures of 1024 x 768 (made with numpy, written as PNG to a
temporary folder), a LocalCluster of 4 worker processes of one thread each
against `linefinder-cli --out-dir D --jobs 4 edges lines`. The cluster's
start and one warm-up run of each are left out; each figure is the median
of REPEATS runs. Run it on a quiet machine.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_dask_cost.py \\
        [--pictures N] [--repeats R] [--partition-size K] [--quiet-workers] [--cli PATH]

--partition-size K gives tasks of K files; --quiet-workers starts the
workers under linefinder.dask.QUIET_WORKERS (no profile sampling).
"""

import argparse
import contextlib
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import dask
import distributed
import numpy as np

import linefinder
import linefinder.dask

WIDTH, HEIGHT, WORKERS = 1024, 768, 4


def find_lines(image):
    return linefinder.lines(linefinder.edges(image))


def make_pictures(folder, n):
    """Shaded grounds with dark strokes and filled blocks, one seed a picture."""
    paths = []
    rows, columns = np.mgrid[0:HEIGHT, 0:WIDTH]
    for i in range(n):
        rng = np.random.default_rng(i)
        grey = (120 + 100 * np.sin(columns / rng.uniform(80, 300)) * np.cos(rows / rng.uniform(80, 300))).astype(np.uint8)
        image = np.repeat(grey[:, :, None], 3, axis=2)
        for _ in range(8):
            y, x = rng.integers(0, HEIGHT - 100), rng.integers(0, WIDTH - 100)
            image[y : y + rng.integers(10, 100), x : x + rng.integers(10, 100)] = rng.integers(0, 256, 3)
        for _ in range(6):
            ys = np.arange(HEIGHT)
            xs = (ys * rng.uniform(-1.5, 1.5) + rng.integers(0, WIDTH)).astype(int) % WIDTH
            image[ys, xs] = 0
        path = folder / f"in{i:04}.png"
        linefinder.write(path, image)
        paths.append(path)
    return paths


def median_seconds(repeats, work):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pictures", type=int, default=300)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--partition-size", type=int, default=None)
    parser.add_argument("--quiet-workers", action="store_true")
    parser.add_argument("--cli", type=Path, default=Path("build/bin/linefinder-cli"))
    options = parser.parse_args()
    if not options.cli.exists():
        sys.exit(f"no batch tool at {options.cli}: build first, or give --cli")

    with tempfile.TemporaryDirectory() as temporary:
        folder = Path(temporary)
        inputs = make_pictures(folder, options.pictures)
        (folder / "dask").mkdir()
        outputs = [folder / "dask" / p.name for p in inputs]
        batch_folder = folder / "cli"

        def batch():
            subprocess.run(
                [str(options.cli), "--out-dir", str(batch_folder), "--jobs", str(WORKERS), "edges", "lines", "--", *map(str, inputs)],
                check=True,
                stdout=subprocess.DEVNULL,
            )

        config = dask.config.set(linefinder.dask.QUIET_WORKERS) if options.quiet_workers else contextlib.nullcontext()
        with config, distributed.LocalCluster(
            n_workers=WORKERS, threads_per_worker=1, processes=True, dashboard_address=":0"
        ) as cluster, distributed.Client(cluster) as client:
            client.wait_for_workers(WORKERS)

            def through_dask():
                bag = linefinder.dask.map_files(find_lines, inputs, outputs, partition_size=options.partition_size)
                items = bag.compute()
                failed = linefinder.dask.tally(items).failed
                if failed:
                    sys.exit(f"{failed} pictures failed")

            through_dask()  # the warm-up: the workers import linefinder and take their buffers
            batch()
            on_dask = median_seconds(options.repeats, through_dask)
        on_cli = median_seconds(options.repeats, batch)

    n = options.pictures
    print(f"{n} pictures {WIDTH} x {HEIGHT}, {WORKERS} workers of one thread, median of {options.repeats}")
    print(f"partition size {options.partition_size or 1}, profile sampling {'off' if options.quiet_workers else 'on'}")
    print(f"map_files on distributed  {on_dask:8.3f} s  {1000 * on_dask / n:7.2f} ms a picture")
    print(f"linefinder-cli --jobs {WORKERS}   {on_cli:8.3f} s  {1000 * on_cli / n:7.2f} ms a picture")
    print(f"ratio                     {on_dask / on_cli:8.3f}")


if __name__ == "__main__":
    main()
