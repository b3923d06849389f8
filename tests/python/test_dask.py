"""linefinder.dask on a local cluster of two worker processes, against the
batch tool file by file."""

import sys

import cloudpickle
import numpy as np
import pytest

distributed = pytest.importorskip("distributed")

import linefinder
import linefinder.dask
from conftest import cli_json_lines, line_tuples, run_cli

# The workers can't import this test module; the functions travel by value.
cloudpickle.register_pickle_by_value(sys.modules[__name__])


def find_lines(image):
    shown, found = linefinder.lines(linefinder.edges(image), 5)
    return shown, line_tuples(found)


def black_and_white(image):
    return linefinder.binarize(image, 150)


def pictures(folder, n):
    """n small pictures of a few dark straight segments on noise, as BMP and
    PNG files."""
    rng = np.random.default_rng(2024)
    paths = []
    for i in range(n):
        h, w = rng.integers(30, 90, 2)
        image = rng.integers(150, 256, (h, w, 3), dtype=np.uint8)
        for _ in range(rng.integers(1, 4)):
            x0, x1 = rng.integers(0, w, 2)
            y0, y1 = rng.integers(0, h, 2)
            t = np.linspace(0, 1, 2 * max(w, h))
            image[(y0 + t * (y1 - y0)).astype(int), (x0 + t * (x1 - x0)).astype(int)] = rng.integers(0, 100, 3)
        path = folder / f"in{i:02}.{'png' if i % 2 else 'bmp'}"
        linefinder.write(path, image)
        paths.append(path)
    return paths


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0"
    ) as cluster, distributed.Client(cluster) as c:
        yield c


def test_cluster_matches_the_batch_tool(tmp_path, client):
    inputs = pictures(tmp_path, 50)
    outputs = [tmp_path / f"out{i:02}.{'bmp' if i % 3 else 'png'}" for i in range(len(inputs))]
    bag = linefinder.dask.map_files(find_lines, inputs, outputs)
    found = bag.compute()
    assert len(found) == len(inputs)
    assert len(client.scheduler_info()["workers"]) == 2
    for source, target, lines in zip(inputs, outputs, found):
        wanted = tmp_path / ("cli" + target.suffix)
        _, stdout, _ = run_cli("--json", source, wanted, "edges", "lines=5")
        assert target.read_bytes() == wanted.read_bytes(), source.name
        assert [lines] == cli_json_lines(stdout), source.name


def test_picture_only_functions_and_failures(tmp_path, client):
    inputs = pictures(tmp_path, 4)
    outputs = [tmp_path / f"bw{i}.png" for i in range(4)]
    assert linefinder.dask.map_files(black_and_white, inputs, outputs).compute() == [None] * 4
    for source, target in zip(inputs, outputs):
        run_cli(source, tmp_path / "cli.png", "binarize=150")
        assert target.read_bytes() == (tmp_path / "cli.png").read_bytes()

    missing = tmp_path / "missing.png"
    bag = linefinder.dask.map_files(black_and_white, [inputs[0], missing], outputs[:2])
    with pytest.raises(linefinder.FileError, match="missing.png"):
        bag.compute()
    with pytest.raises(ValueError):
        linefinder.dask.map_files(black_and_white, inputs, outputs[:1])
