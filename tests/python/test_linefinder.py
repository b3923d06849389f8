"""The package against the batch tool: the same pictures, files and lines."""

import ast
import concurrent.futures
import os
from pathlib import Path

import numpy as np
import pytest

import linefinder
from conftest import (
    REPO,
    SAMPLE_FILES,
    cli_json_lines,
    line_tuples,
    run_cli,
    votes_picture,
    write_png,
)


def run_package(image, commands, threads=None):
    """The batch tool's COMMAND... on an array: binarize and edges start from
    the loaded picture, lines from the one before it. Returns the final
    picture, the line lists, and the picture the last lines command ran on."""
    shown, reports, voted = image, [], None
    for command in commands:
        name, _, value = command.partition("=")
        if name == "binarize":
            shown = linefinder.binarize(image, int(value or 180), threads=threads)
        elif name == "edges":
            shown = linefinder.edges(image, threads=threads)
        else:
            voted = shown
            shown, found = linefinder.lines(shown, int(value or 10), threads=threads)
            reports.append(line_tuples(found))
    return shown, reports, voted


def check_like_cli(tmp_path, source_file, image, commands, suffix=".png"):
    """Runs the batch tool on source_file and the package on image (the same
    pixels) and compares pictures, written files, lines and votes."""
    out, votes = tmp_path / f"cli{suffix}", tmp_path / "votes.png"
    lines_wanted = any(c.startswith("lines") for c in commands)
    extra = ["--votes", votes] if lines_wanted else []
    _, stdout, _ = run_cli("--json", *extra, source_file, out, *commands)
    shown, reports, voted = run_package(image, commands)

    mine = tmp_path / f"mine{suffix}"
    linefinder.write(mine, shown)
    assert mine.read_bytes() == out.read_bytes()
    np.testing.assert_array_equal(shown, linefinder.read(out))
    assert reports == cli_json_lines(stdout)
    if lines_wanted:
        counts = linefinder.hough(voted)
        np.testing.assert_array_equal(votes_picture(counts.votes), linefinder.read(votes))


CHAINS = [
    (["binarize"], ".bmp"),
    (["binarize=100", "lines=3"], ".png"),
    (["edges"], ".png"),
    (["edges", "lines", "lines=20"], ".bmp"),
]


@pytest.mark.parametrize("sample", SAMPLE_FILES, ids=lambda p: p.stem)
@pytest.mark.parametrize("commands,suffix", CHAINS, ids=lambda c: "+".join(c) if isinstance(c, list) else c[1:])
def test_samples_like_cli(tmp_path, sample, commands, suffix):
    check_like_cli(tmp_path, sample, linefinder.read(sample), commands, suffix)


def test_samples_are_found():
    assert len(SAMPLE_FILES) == 3


@pytest.mark.parametrize("sample", SAMPLE_FILES, ids=lambda p: p.stem)
def test_read_and_write_like_cli(tmp_path, sample):
    # lines=0 writes the loaded picture unchanged.
    image = linefinder.read(sample)
    assert image.shape[2] == 3 and image.dtype == np.uint8 and image.flags.c_contiguous
    for suffix in (".png", ".bmp", ".jpg", ".JPEG"):
        run_cli(sample, tmp_path / f"cli{suffix}", "lines=0")
        linefinder.write(tmp_path / f"mine{suffix}", image)
        assert (tmp_path / f"mine{suffix}").read_bytes() == (tmp_path / f"cli{suffix}").read_bytes()
    np.testing.assert_array_equal(linefinder.read(tmp_path / "cli.png"), image)
    # A JPEG file is read as the batch tool reads it.
    run_cli(tmp_path / "cli.jpg", tmp_path / "from-jpeg.png", "lines=0")
    np.testing.assert_array_equal(linefinder.read(tmp_path / "cli.jpg"), linefinder.read(tmp_path / "from-jpeg.png"))


def _tricky():
    rng = np.random.default_rng(7)
    rgb = rng.integers(0, 256, (9, 13, 3), dtype=np.uint8)
    rgb[4, :, 0] = 20  # a dark row, so that lines find one line clearly
    big = rng.integers(0, 256, (20, 40, 3), dtype=np.uint8)
    grey = rng.integers(0, 256, (9, 13), dtype=np.uint8)
    rgba = rng.integers(0, 256, (9, 13, 4), dtype=np.uint8)
    bgr = np.ascontiguousarray(rgb[..., ::-1])
    pixel = np.array([90, 200, 30], dtype=np.uint8)
    return {
        "rgb": rgb,
        "grey": grey,
        "rgba": rgba,
        "flipped": rgb[::-1, ::-1],
        "transposed": rgb.transpose(1, 0, 2),
        "fortran": np.asfortranarray(rgb),
        "strided": big[1::2, ::3],
        "bgr-reversed": bgr[..., ::-1],
        "grey-transposed": grey.T,
        "rgba-strided": rgba[::2, ::-2],
        "broadcast": np.broadcast_to(pixel, (5, 6, 3)),
        "one-pixel": rgb[:1, :1],
        "one-column": rgb[:, 2:3],
    }


TRICKY = _tricky()


@pytest.mark.parametrize("form", TRICKY)
def test_tricky_arrays_like_cli(tmp_path, form):
    image = TRICKY[form]
    # The batch tool reads the same pixels from a PNG of the array's own
    # colour type: grey and RGBA files are read as the arrays are taken.
    write_png(tmp_path / "in.png", image)
    expected = image[..., :3] if image.ndim == 3 else np.repeat(image[..., None], 3, axis=2)
    np.testing.assert_array_equal(linefinder.read(tmp_path / "in.png"), expected)
    for commands in (["binarize", "lines=4"], ["edges", "lines=4"], ["binarize=0"]):
        check_like_cli(tmp_path, tmp_path / "in.png", image, commands)


def test_results_do_not_depend_on_threads():
    image = linefinder.read(SAMPLE_FILES[0])
    wanted = run_package(image, ["edges", "lines"])
    wanted_votes = linefinder.hough(image).votes
    for threads in (1, 2, 64):
        got = run_package(image, ["edges", "lines"], threads=threads)
        np.testing.assert_array_equal(got[0], wanted[0])
        assert got[1] == wanted[1]
        np.testing.assert_array_equal(linefinder.hough(image, threads=threads).votes, wanted_votes)


def test_threads_side_by_side_give_the_serial_results():
    images = [linefinder.read(p) for p in SAMPLE_FILES] * 3
    serial = [run_package(im, ["edges", "lines"], threads=1) for im in images]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        parallel = list(pool.map(lambda im: run_package(im, ["edges", "lines"], threads=1), images))
    for (a, la, _), (b, lb, _) in zip(serial, parallel):
        np.testing.assert_array_equal(a, b)
        assert la == lb


def test_hough_axes_and_orientation():
    image = np.full((30, 40), 255, dtype=np.uint8)
    image[:, 7] = 0  # the column x = 7: step 0, distance 7
    counts = linefinder.hough(image)
    assert counts.votes.shape == (1024, 1000) and counts.votes.dtype == np.uint16
    assert counts.votes[0, 7 + 500] == 30
    assert np.unravel_index(counts.votes.argmax(), counts.votes.shape) == (0, 507)
    np.testing.assert_array_equal(counts.distances, np.arange(-500, 500))
    np.testing.assert_allclose(counts.angles, np.arange(1024) * np.pi / 1024, rtol=0, atol=1e-15)
    image[:, 7] = 255
    image[12, :] = 0  # the row y = 12: a quarter turn, step 512
    counts = linefinder.hough(image)
    assert counts.votes[512, 12 + 500] == 40
    # Steps near a quarter turn tie with 40 votes; the first found is drawn.
    _, (line,) = linefinder.lines(image, 1)
    assert counts.votes[line.step, line.distance + 500] == line.votes == 40
    assert (line.start, line.end) == ((0, 12), (39, 12))


def test_wrong_arrays_name_the_expected_form():
    good = np.zeros((4, 5, 3), dtype=np.uint8)
    cases = [
        (good.astype(np.float32), TypeError),
        (good.astype(np.uint16), TypeError),
        (good.astype(bool), TypeError),
        (good.astype(np.int8), TypeError),
        ([[0, 1], [2, 3]], TypeError),  # int64 once an array
        (np.zeros(5, dtype=np.uint8), ValueError),
        (np.zeros((2, 2, 3, 1), dtype=np.uint8), ValueError),
        (np.zeros((4, 5, 2), dtype=np.uint8), ValueError),
        (np.zeros((4, 5, 1), dtype=np.uint8), ValueError),
        (np.zeros((0, 5, 3), dtype=np.uint8), ValueError),
        (np.zeros((4, 0), dtype=np.uint8), ValueError),
    ]
    calls = [
        linefinder.binarize,
        linefinder.edges,
        linefinder.lines,
        linefinder.hough,
        lambda im: linefinder.write("/nonexistent/never.png", im),
    ]
    for image, kind in cases:
        for call in calls:
            with pytest.raises(kind) as caught:
                call(image)
            assert not isinstance(caught.value, linefinder.Error)
            assert "(height, width, 3)" in str(caught.value) or "at least one row" in str(caught.value)


def test_wrong_arguments():
    image = np.zeros((4, 5, 3), dtype=np.uint8)
    for call, kind in [
        (lambda: linefinder.binarize(image, -1), ValueError),
        (lambda: linefinder.binarize(image, 2**31), ValueError),
        (lambda: linefinder.binarize(image, 1.5), TypeError),
        (lambda: linefinder.lines(image, -1), ValueError),
        (lambda: linefinder.lines(image, 1_000_001), ValueError),
        (lambda: linefinder.edges(image, threads=0), ValueError),
        (lambda: linefinder.hough(image, threads=-2), ValueError),
        (lambda: linefinder.hough(image, threads="2"), TypeError),
    ]:
        with pytest.raises(kind):
            call()


def test_core_errors_are_python_kinds_with_the_cli_messages(tmp_path):
    (tmp_path / "junk.bmp").write_bytes(b"BM not really a bitmap")
    (tmp_path / "short.png").write_bytes(b"\x89PNG\r\n\x1a\n\0\0")
    dark_row = np.zeros((1, 70000), dtype=np.uint8)  # 70000 votes in one cell
    write_png(tmp_path / "row.png", dark_row)
    image = np.zeros((4, 5, 3), dtype=np.uint8)
    out = tmp_path / "out.png"
    cases = [
        # (package call, batch tool arguments, kinds)
        (lambda: linefinder.read(tmp_path / "missing.bmp"), [tmp_path / "missing.bmp", out, "edges"],
         (linefinder.FileError, OSError)),
        (lambda: linefinder.read(tmp_path), [tmp_path, out, "edges"], (linefinder.FileError, OSError)),
        (lambda: linefinder.read(tmp_path / "junk.bmp"), [tmp_path / "junk.bmp", out, "edges"],
         (linefinder.InvalidPictureError, ValueError)),
        (lambda: linefinder.read(tmp_path / "short.png"), [tmp_path / "short.png", out, "edges"],
         (linefinder.InvalidPictureError, ValueError)),
        (lambda: linefinder.binarize(image, 306783379), [tmp_path / "row.png", out, "binarize=306783379"],
         (linefinder.IntOverflowError, OverflowError)),
        (lambda: linefinder.lines(dark_row), [tmp_path / "row.png", out, "lines"],
         (linefinder.IntOverflowError, OverflowError)),
        (lambda: linefinder.hough(dark_row), [tmp_path / "row.png", out, "lines"],
         (linefinder.IntOverflowError, OverflowError)),
        (lambda: linefinder.write(tmp_path / "no" / "out.png", image), [tmp_path / "row.png", tmp_path / "no" / "out.png", "binarize"],
         (linefinder.FileError, OSError)),
    ]
    for call, cli_args, kinds in cases:
        with pytest.raises(kinds[0]) as caught:
            call()
        assert all(isinstance(caught.value, k) for k in kinds + (linefinder.Error,))
        status, _, stderr = run_cli(*cli_args, check=False)
        assert status == 1
        # The tool adds its name, and the command for a command's failure.
        message = stderr.removeprefix("linefinder-cli: ").rstrip("\n")
        if cli_args[2] in message.split(": ")[0]:
            message = message.split(": ", 1)[1]
        assert str(caught.value) == message
    assert not out.exists()


def test_write_replaces_whole_files_only(tmp_path):
    target = tmp_path / "kept.png"
    target.write_bytes(b"old")
    with pytest.raises(TypeError):
        linefinder.write(target, np.zeros((2, 2, 3), dtype=np.float64))
    assert target.read_bytes() == b"old"
    linefinder.write(target, np.zeros((2, 2), dtype=np.uint8))
    np.testing.assert_array_equal(linefinder.read(target), np.zeros((2, 2, 3), dtype=np.uint8))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.png"]


def test_paths_of_every_kind(tmp_path):
    image = TRICKY["rgb"]
    odd = os.fsencode(tmp_path) + b"/\xff\xfe.png"  # not UTF-8
    for path in (tmp_path / "a.png", str(tmp_path / "b.bmp"), odd):
        linefinder.write(path, image)
        np.testing.assert_array_equal(linefinder.read(path), image)
    with pytest.raises(linefinder.FileError) as caught:
        linefinder.read(odd + b".missing")
    assert os.fsdecode(odd + b".missing") in str(caught.value)


def test_stubs_cover_the_public_names():
    stub = ast.parse((REPO / "python" / "linefinder" / "__init__.pyi").read_text())
    stubbed = {n.name for n in stub.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    assert set(linefinder.__all__) <= stubbed
    assert (Path(linefinder.__file__).parent / "py.typed").exists()
    assert "RGB" in linefinder.lines.__doc__ and "BGR" in linefinder.lines.__doc__
