"""linefinder.dask on a local cluster of two worker processes, against the
batch tool file by file."""

import json
import os
import sys
from pathlib import Path

import cloudpickle
import numpy as np
import pytest

distributed = pytest.importorskip("distributed")

import linefinder
import linefinder.dask
from conftest import cli_json_lines, line_tuples, run_cli, write_png

# The workers can't import this test module; the functions travel by value.
cloudpickle.register_pickle_by_value(sys.modules[__name__])


def find_lines(image):
    shown, found = linefinder.lines(linefinder.edges(image), 5)
    return shown, line_tuples(found)


def black_and_white(image):
    return linefinder.binarize(image, 150)


def strongest_lines(image):
    shown, found = linefinder.lines(image, 5)
    return shown, line_tuples(found)


def no_picture(image):
    return "not a picture"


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
    bag = linefinder.dask.map_files(black_and_white, [inputs[0], missing], outputs[:2], errors="raise")
    with pytest.raises(linefinder.FileError, match="missing.png"):
        bag.compute()
    with pytest.raises(ValueError, match="errors"):
        linefinder.dask.map_files(black_and_white, inputs, outputs, errors="ignore")
    with pytest.raises(ValueError):
        linefinder.dask.map_files(black_and_white, inputs, outputs[:1])


def test_a_failed_file_fails_alone_like_the_batch_tool(tmp_path, client):
    good = pictures(tmp_path, 6)
    (tmp_path / "empty.bmp").write_bytes(b"")
    (tmp_path / "text.png").write_text("not a picture\n")
    write_png(tmp_path / "row.png", np.zeros((1, 70000), dtype=np.uint8))  # a cell past 65535 votes
    unread = [tmp_path / "empty.bmp", tmp_path / "text.png", tmp_path / "missing.png", tmp_path / "row.png"]
    inputs = good[:2] + unread[:2] + good[2:4] + unread[2:] + good[4:]
    out = tmp_path / "out"
    out.mkdir()
    outputs = [out / (p.stem + ".png") for p in inputs]
    # Two good pictures whose outputs can't be written.
    outputs[0] = tmp_path / "no-such-folder" / "a.png"
    outputs[5] = out / "a.gif"

    found = linefinder.dask.map_files(strongest_lines, inputs, outputs).compute()
    assert len(client.scheduler_info()["workers"]) == 2

    batch = tmp_path / "batch"
    _, manifest, _ = run_cli("--out-dir", batch, "lines=5", "--", *inputs, check=False)
    assert len(manifest.splitlines()) == len(inputs), manifest
    for i, (source, target, item, row) in enumerate(zip(inputs, outputs, found, map(json.loads, manifest.splitlines()))):
        assert row["input"] == str(source)
        if i in (0, 5):
            assert isinstance(item, linefinder.dask.Failed) and item.input == str(source), source.name
            assert str(target) in item.message, item.message
            assert not target.exists()
        elif row["status"] == "failed":
            assert item == linefinder.dask.Failed(str(source), item.message), source.name
            # The batch tool names the command that failed a picture.
            assert row["error"] in (item.message, f"lines=5: {item.message}"), source.name
            assert not target.exists()
        else:
            assert not isinstance(item, linefinder.dask.Failed), item
            assert item == [tuple(l[k] if k not in ("from", "to") else (l[k]["x"], l[k]["y"]) for k in
                                  ("step", "degrees", "distance", "votes", "from", "to")) for l in row["lines"]]
            assert target.read_bytes() == Path(row["output"]).read_bytes(), source.name
    assert sum(isinstance(item, linefinder.dask.Failed) for item in found) == 6
    assert "Integer overflow" in found[inputs.index(tmp_path / "row.png")].message

    # An error that is not linefinder's is a fault of the function: it fails the bag.
    with pytest.raises(TypeError):
        linefinder.dask.map_files(no_picture, good[:2], outputs[1:3]).compute()


@pytest.mark.parametrize("files", [1, 7, 10_000, 25_001])
def test_a_partition_holds_one_file_until_ten_thousand(files):
    # A worker then takes the next file as soon as it is done with one, and
    # none waits at the end for another's last files; past 10,000 files the
    # partitions grow instead of their number. Given sizes are kept.
    inputs = [f"in{i}.png" for i in range(files)]
    outputs = [f"out{i}.png" for i in range(files)]
    bag = linefinder.dask.map_files(find_lines, inputs, outputs)
    if files <= 10_000:
        assert bag.npartitions == files
    else:
        assert 5_000 < bag.npartitions <= 10_000
    assert linefinder.dask.map_files(find_lines, inputs, outputs, partition_size=4).npartitions == -(-files // 4)


def _has_profile(dask_worker):
    return "profile" in dask_worker.periodic_callbacks


def test_workers_started_quiet_have_no_profile_and_running_ones_stop_theirs(client):
    import yaml

    # distributed's own keys, as its configuration file declares them.
    declared = yaml.safe_load((Path(distributed.__file__).parent / "distributed.yaml").read_text())
    assert linefinder.dask.QUIET_WORKERS.keys() <= set(_config_keys(declared))
    assert all(client.run(_has_profile).values())
    workers = sorted(client.scheduler_info()["workers"])
    assert linefinder.dask.stop_profiling(client) == workers
    assert not any(client.run(_has_profile).values())
    assert linefinder.dask.stop_profiling(client) == []

    import dask

    before = dask.config.get("distributed.worker.profile.enabled")
    with dask.config.set(linefinder.dask.QUIET_WORKERS):
        with distributed.LocalCluster(
            n_workers=1, threads_per_worker=1, processes=True, dashboard_address=":0"
        ) as cluster, distributed.Client(cluster, set_as_default=False) as quiet:
            assert not any(quiet.run(_has_profile).values())
            assert linefinder.dask.stop_profiling(quiet) == []
    assert dask.config.get("distributed.worker.profile.enabled") == before


def _config_keys(tree, prefix=""):
    for key, value in (tree.items() if isinstance(tree, dict) else ()):
        yield prefix + key
        yield from _config_keys(value, prefix + key + ".")


def _age(path, ns):
    os.utime(path, ns=(ns, ns))


def test_resume_skips_the_inputs_whose_outputs_are_newer(tmp_path, client):
    inputs = pictures(tmp_path, 7)
    outputs = [tmp_path / f"out{i}.png" for i in range(7)]
    t = 1_700_000_000_000_000_000
    for source in inputs:
        _age(source, t)
    stale = b"an output left as it was"
    for i, age in [(0, t + 1), (1, t + 10**9), (2, t - 1), (3, t), (4, t + 10**9)]:
        outputs[i].write_bytes(b"" if i == 4 else stale)
        _age(outputs[i], age)
    # 5 has no output; 6's input is gone, its output newer than nothing.
    inputs[6].unlink()
    outputs[6].write_bytes(stale)
    bag = linefinder.dask.map_files(black_and_white, inputs, outputs, resume=True)
    found = bag.compute()
    assert found[:2] == [linefinder.dask.Skipped(str(inputs[0])), linefinder.dask.Skipped(str(inputs[1]))]
    assert found[2:6] == [None] * 4  # older, as old, empty, missing: done again
    assert isinstance(found[6], linefinder.dask.Failed) and str(inputs[6]) in found[6].message
    assert linefinder.dask.tally(found) == linefinder.dask.Tally(done=4, skipped=2, failed=1)
    for i in range(7):
        wanted = stale if i in (0, 1, 6) else None
        if wanted is None:
            np.testing.assert_array_equal(linefinder.read(outputs[i]), black_and_white(linefinder.read(inputs[i])))
        else:
            assert outputs[i].read_bytes() == wanted
    # Without resume every input is done again; with it, now none.
    assert linefinder.dask.tally(linefinder.dask.map_files(black_and_white, inputs[:6], outputs[:6]).compute()) == (6, 0, 0)
    assert linefinder.dask.tally(
        linefinder.dask.map_files(black_and_white, inputs[:6], outputs[:6], resume=True).compute()
    ) == (0, 6, 0)
    with pytest.raises(TypeError, match="^resume must be True or False, not str$"):
        linefinder.dask.map_files(black_and_white, inputs, outputs, resume="yes")


@pytest.mark.parametrize("size", [1, 3, 7, 10])
def test_partitions_of_several_files_give_the_same_items_in_order(tmp_path, client, size):
    inputs = pictures(tmp_path, 7)
    outputs = [tmp_path / f"out{i}.png" for i in range(7)]
    bag = linefinder.dask.map_files(strongest_lines, inputs, outputs, partition_size=size)
    assert bag.npartitions == -(-7 // size)
    found = bag.compute()
    assert found == [strongest_lines(linefinder.read(p))[1] for p in inputs]


def edges_and_thread(image):
    import threading

    return linefinder.edges(image), (os.getpid(), threading.get_ident())


def test_each_worker_runs_every_task_on_the_same_thread_whose_buffers_stay(tmp_path, client):
    # A thread keeps its buffers between calls; the tasks of a one-thread
    # worker all run on one thread, so it takes them once, not once a file.
    inputs = pictures(tmp_path, 12)
    outputs = [tmp_path / f"out{i}.png" for i in range(12)]
    threads = linefinder.dask.map_files(edges_and_thread, inputs, outputs).compute()
    assert len(set(threads)) == len({pid for pid, _ in threads}) <= 2
