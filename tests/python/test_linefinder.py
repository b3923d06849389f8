"""The package against the batch tool: the same pictures, files and lines."""

import ast
import concurrent.futures
import inspect
import io
import os
import re
import socket
import stat
import threading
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


def run_package(image, commands, threads=None, distances="designed"):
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
        elif name == "deskew":
            # The straight page replaces the loaded picture too.
            found = linefinder.skew(image, threads=threads)
            reports.append(("skew", float(f"{found.degrees:.3f}"), float(f"{found.confidence:.3f}")))
            image = shown = linefinder.deskew(image, threads=threads)
        else:
            voted = shown
            shown, found = linefinder.lines(shown, int(value or 10), threads=threads, distances=distances)
            reports.append(line_tuples(found))
    return shown, reports, voted


def check_like_cli(tmp_path, source_file, image, commands, suffix=".png", distances="designed"):
    """Runs the batch tool on source_file and the package on image (the same
    pixels) and compares pictures, written files, lines and votes."""
    out, votes = tmp_path / f"cli{suffix}", tmp_path / "votes.png"
    lines_wanted = any(c.startswith("lines") for c in commands)
    extra = ["--votes", votes] if lines_wanted else []
    if distances == "all":
        extra.append("--all-distances")
    _, stdout, _ = run_cli("--json", *extra, source_file, out, *commands)
    shown, reports, voted = run_package(image, commands, distances=distances)

    mine = tmp_path / f"mine{suffix}"
    linefinder.write(mine, shown)
    assert mine.read_bytes() == out.read_bytes()
    np.testing.assert_array_equal(shown, linefinder.read(out))
    assert reports == cli_json_lines(stdout)
    if lines_wanted:
        counts = linefinder.hough(voted, distances=distances)
        np.testing.assert_array_equal(votes_picture(counts.votes), linefinder.read(votes))


CHAINS = [
    (["binarize"], ".bmp"),
    (["binarize=100", "lines=3"], ".png"),
    (["edges"], ".png"),
    (["edges", "lines", "lines=20"], ".bmp"),
    (["deskew", "binarize"], ".png"),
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
        "grey-one-channel": grey[..., None],
        "grey-one-channel-strided": big[::3, 1::2, 1:2],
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
    expected = np.broadcast_to(image.reshape(*image.shape[:2], -1)[..., :3], (*image.shape[:2], 3))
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


@pytest.mark.parametrize("sample", SAMPLE_FILES, ids=lambda p: p.stem)
def test_every_distance_like_cli(tmp_path, sample):
    check_like_cli(tmp_path, sample, linefinder.read(sample), ["edges", "lines"], distances="all")


def test_every_distance_reaches_the_far_side_of_the_picture():
    image = np.full((700, 300), 255, dtype=np.uint8)
    image[650, :] = 0  # the row y = 650: a quarter turn, past the designed 499
    image[:, 20] = 0  # the column x = 20: step 0, distance 20
    d = int(np.ceil(np.hypot(299, 699)))
    every = linefinder.hough(image, distances="all")
    assert every.votes.shape == (1024, 2 * d + 1)
    np.testing.assert_array_equal(every.distances, np.arange(-d, d + 1))
    assert every.votes[512, 650 + d] == 300 and every.votes[0, 20 + d] == 700
    designed = linefinder.hough(image)
    assert designed.votes.shape == (1024, 1000) and designed.votes[512].sum() < 700
    # Where both reaches have a cell, -500..499 here, they count the same.
    np.testing.assert_array_equal(designed.votes, every.votes[:, d - 500 : d + 500])
    _, found = linefinder.lines(image, 2, distances="all")
    assert [(l.step, l.distance, l.votes) for l in found] == [(0, 20, 700), (512, 650, 300)]
    assert found[1].start == (0, 650) and found[1].end == (299, 650)
    _, designed_found = linefinder.lines(image, 2)
    assert all(l.distance <= 499 for l in designed_found)


@pytest.mark.parametrize("bad", ["every", "All", "", None, 1, b"all"])
def test_distances_names_both_choices(bad):
    image = np.zeros((4, 5, 3), dtype=np.uint8)
    for call in (lambda: linefinder.hough(image, distances=bad), lambda: linefinder.lines(image, distances=bad)):
        with pytest.raises(ValueError, match="distances must be 'designed' or 'all'"):
            call()


def test_wrong_arrays_name_the_expected_form():
    good = np.zeros((4, 5, 3), dtype=np.uint8)
    cases = [
        (good.astype(np.float32), TypeError),
        (good.astype(np.uint16), TypeError),
        (good.astype(bool), ValueError),  # a mask has one channel
        (good.astype(np.int8), TypeError),
        ([[0, 1], [2, 3]], TypeError),  # int64 once an array
        (np.zeros(5, dtype=np.uint8), ValueError),
        (np.zeros((2, 2, 3, 1), dtype=np.uint8), ValueError),
        (np.zeros((4, 5, 2), dtype=np.uint8), ValueError),
        (np.zeros((4, 5, 2), dtype=bool), ValueError),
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
            # Only hough and lines take bool arrays at all; the kind given is theirs.
            takes_masks = call in (linefinder.hough, linefinder.lines)
            mask_refused = np.asarray(image).dtype == bool and not takes_masks
            with pytest.raises(TypeError if mask_refused else kind) as caught:
                call(image)
            assert not isinstance(caught.value, linefinder.Error)
            assert "(height, width, 3)" in str(caught.value) or "at least one row" in str(caught.value)
    # A mask is no picture to binarize, map or write.
    mask = np.zeros((4, 5), dtype=bool)
    for call in calls[:2] + calls[4:]:
        with pytest.raises(TypeError, match="not an array of bool"):
            call(mask)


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


def test_paths_and_arguments_refused_as_python_refuses_them(tmp_path):
    # A NUL byte would end the path early, at another file's name; open()
    # refuses such a path with ValueError, and so does linefinder.
    import linefinder.dask
    image = np.zeros((4, 5, 3), dtype=np.uint8)
    good = tmp_path / "good.png"
    linefinder.write(good, image)
    with pytest.raises(ValueError):
        open(str(good) + "\0x", "rb")
    with open(good, encoding="utf-8") as text:  # its bytes aren't UTF-8
        cases = [
            (lambda: linefinder.read(str(good) + "\0x"), ValueError, "good.png\\x00x'"),
            (lambda: linefinder.read(os.fsencode(good) + b"\0x"), ValueError, "good.png\\x00x'"),
            (lambda: linefinder.write(str(tmp_path / "x.png") + "\0", image), ValueError, "x.png\\x00'"),
            (lambda: linefinder.edges(image, threads=2**40), ValueError, "from 1 to 1024, not 1099511627776"),
            (lambda: linefinder.binarize(image, threads=1025), ValueError, "from 1 to 1024, not 1025"),
            (lambda: linefinder.read(text), TypeError, "binary mode"),
            (lambda: linefinder.dask.map_files(linefinder.edges, [good], ["out\0.png"]), ValueError, "out\\x00.png'"),
            (lambda: linefinder.dask.map_files(linefinder.edges, [good], ["out.png"], threads=2**40),
             ValueError, "from 1 to 1024"),
        ]
        for call, kind, words in cases:
            with pytest.raises(kind) as caught:
                call()
            message = str(caught.value)
            assert not isinstance(caught.value, linefinder.Error), message
            assert words in message and len(message) < 200, message
    linefinder.edges(image, threads=1024)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["good.png"]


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


def test_the_extension_stub_declares_what_the_extension_has():
    # The pure-Python modules are typed where they are written; the extension
    # has its one stub file, shipped beside it with py.typed.
    home = Path(linefinder.__file__).parent
    assert (home / "py.typed").exists() and not list(home.glob("__init__.pyi")) and not list(home.glob("dask.pyi"))
    stub = ast.parse((home / "_core.pyi").read_text())
    declared = {n.name for n in stub.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    declared |= {t.id for n in stub.body if isinstance(n, ast.AnnAssign) for t in [n.target]}
    made = {name for name in vars(linefinder._core) if not name.startswith("_")}
    assert made <= declared, made - declared
    assert "RGB" in linefinder.lines.__doc__ and "BGR" in linefinder.lines.__doc__


def _masks():
    rng = np.random.default_rng(11)
    column = np.zeros((30, 40), dtype=bool)
    column[:, 7] = True
    diagonal = np.eye(25, 35, 3, dtype=bool)
    noisy = rng.random((40, 50)) < 0.08
    noisy[20, 5:45] = True
    # numpy takes any byte but 0 for True.
    odd_bytes = np.array([[0, 2, 0], [255, 0, 1]], dtype=np.uint8).view(bool)
    return {
        "column": column,
        "diagonal": diagonal,
        "noisy": noisy,
        "noisy-strided": noisy[::-2, 1::3],
        "noisy-one-channel": noisy[..., None],
        "all-true": np.ones((6, 9), dtype=bool),
        "all-false": np.zeros((6, 9), dtype=bool),
        "odd-bytes": odd_bytes,
    }


MASKS = _masks()


@pytest.mark.parametrize("form", MASKS)
def test_masks_vote_with_their_true_pixels(tmp_path, form):
    mask = MASKS[form]
    flat = mask.reshape(mask.shape[:2])
    votes = linefinder.hough(mask).votes
    # Every True pixel votes once at every angle step (these pictures are
    # small enough for every distance to fall in -500..499), and only they.
    np.testing.assert_array_equal(votes.sum(axis=1, dtype=np.int64), np.full(1024, np.count_nonzero(flat)))
    # The same as the batch tool on the black-on-white picture of the mask.
    black_on_white = np.where(flat, 0, 255).astype(np.uint8)
    write_png(tmp_path / "mask.png", black_on_white)
    np.testing.assert_array_equal(votes, linefinder.hough(black_on_white).votes)
    check_like_cli(tmp_path, tmp_path / "mask.png", mask, ["lines=3"])


def test_a_mask_column_is_a_quarter_turn_from_its_background():
    # The background voting instead (mask * 255 as a picture) finds a
    # slanted line; the mask's own line is the column.
    _, (line,) = linefinder.lines(MASKS["column"], 1)
    assert (line.step, line.distance, line.votes) == (0, 7, 30)
    _, (inverted,) = linefinder.lines((MASKS["column"] * 255).astype(np.uint8), 1)
    assert inverted.step != 0


def test_argument_bounds_from_both_sides_like_cli(tmp_path):
    image = np.full((6, 8, 3), 255, dtype=np.uint8)
    image[2] = 0
    write_png(tmp_path / "in.png", image)
    cases = [
        # (command, package call, what both do: None for success, else the kind)
        ("binarize=0", lambda: linefinder.binarize(image, 0), None),
        ("binarize=306783378", lambda: linefinder.binarize(image, 306783378), None),
        # Allowed as an argument; its 7-fold leaves 32 bits.
        ("binarize=2147483647", lambda: linefinder.binarize(image, 2**31 - 1), linefinder.IntOverflowError),
        ("binarize=2147483648", lambda: linefinder.binarize(image, 2**31), ValueError),
        ("binarize=-1", lambda: linefinder.binarize(image, -1), ValueError),
        ("lines=0", lambda: linefinder.lines(image, 0), None),
        ("lines=1000000", lambda: linefinder.lines(image, 1_000_000), None),
        ("lines=1000001", lambda: linefinder.lines(image, 1_000_001), ValueError),
        ("lines=-1", lambda: linefinder.lines(image, -1), ValueError),
    ]
    for command, call, outcome in cases:
        status, _, _ = run_cli(tmp_path / "in.png", tmp_path / "out.png", command, check=False)
        if outcome is None:
            call()
            assert status == 0, command
        else:
            with pytest.raises(outcome) as caught:
                call()
            # A refused argument is the caller's error, not linefinder's.
            assert isinstance(caught.value, linefinder.Error) == (outcome is linefinder.IntOverflowError), command
            assert status == (1 if outcome is linefinder.IntOverflowError else 2), command
    _, found = linefinder.lines(image, 1_000_000)
    assert 0 < len(found) < 1_000_000


@pytest.mark.parametrize("suffix", [".gif", ".TIF", ".webp"])
def test_write_refuses_formats_it_does_not_write_like_cli(tmp_path, suffix):
    target = tmp_path / f"out{suffix}"
    with pytest.raises(linefinder.InvalidPictureError) as caught:
        linefinder.write(target, np.zeros((2, 2, 3), dtype=np.uint8))
    assert isinstance(caught.value, ValueError) and not isinstance(caught.value, OSError)
    write_png(tmp_path / "in.png", np.zeros((2, 2), dtype=np.uint8))
    status, _, stderr = run_cli(tmp_path / "in.png", target, check=False)
    assert status != 0
    assert str(caught.value) == stderr.splitlines()[0].removeprefix("linefinder-cli: ")
    assert "PNG (.png)" in str(caught.value)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.png"]


def test_read_takes_binary_file_objects(tmp_path):
    path = SAMPLE_FILES[0]
    wanted = linefinder.read(path)
    data = path.read_bytes()
    with open(path, "rb") as f:
        np.testing.assert_array_equal(linefinder.read(f), wanted)
    np.testing.assert_array_equal(linefinder.read(io.BytesIO(data)), wanted)
    # From the current position, as Pillow reads a file object.
    stream = io.BytesIO(b"prefix" + data)
    stream.seek(6)
    np.testing.assert_array_equal(linefinder.read(stream), wanted)

    # Messages name the file by its name, as for a path, or as a file object.
    (tmp_path / "empty.png").write_bytes(b"")
    with open(tmp_path / "empty.png", "rb") as f, pytest.raises(linefinder.InvalidPictureError) as caught:
        linefinder.read(f)
    _, _, stderr = run_cli(tmp_path / "empty.png", tmp_path / "out.png", check=False)
    assert str(caught.value) == stderr.rstrip("\n").removeprefix("linefinder-cli: ")
    with pytest.raises(linefinder.InvalidPictureError, match="^file object: not a BMP, PNG or JPEG file$"):
        linefinder.read(io.BytesIO(b"GIF89a"))

    with open(path, encoding="latin-1") as f, pytest.raises(TypeError, match="binary mode"):
        linefinder.read(f)
    with pytest.raises(TypeError, match="path or a binary file object"):
        linefinder.read(12)


def test_one_version_for_the_package_and_the_programs():
    project = re.search(r"^project\(linefinder VERSION ([0-9.]+)", (REPO / "CMakeLists.txt").read_text(), re.M)
    assert linefinder.__version__ == project.group(1)
    status, stdout, _ = run_cli("--version", check=False)
    if status == 2:
        pytest.skip("this linefinder-cli has no --version")
    assert status == 0 and linefinder.__version__ in stdout.split()


def _skewed_page(degrees):
    """Rows of word-sized boxes on white, turned counter-clockwise by degrees."""
    rng = np.random.default_rng(5)
    page = np.full((420, 560, 3), 255, dtype=np.uint8)
    for top in range(40, 380, 21):
        x = 40
        while x < 500:
            word = int(rng.integers(12, 60))
            page[top : top + 9, x : min(x + word, 520)] = 0
            x += word + 8
    # deskew turns clockwise by its degrees: by -degrees it turns the other way.
    return linefinder.deskew(page, degrees=-degrees)


def test_skew_and_deskew_like_cli(tmp_path):
    page = _skewed_page(3.5)
    found = linefinder.skew(page)
    assert isinstance(found, linefinder.Skew) and found._fields == ("degrees", "confidence")
    assert abs(found.degrees - 3.5) < 0.1 and 0.5 <= found.confidence <= 1
    straight = linefinder.deskew(page)
    assert straight.shape == page.shape and straight.dtype == np.uint8 and straight.flags.c_contiguous
    np.testing.assert_array_equal(straight, linefinder.deskew(page, degrees=found.degrees))
    assert abs(linefinder.skew(straight).degrees) < 0.1
    source = tmp_path / "page.png"
    write_png(source, page)
    for commands in (["deskew"], ["deskew", "binarize", "lines=2"], ["binarize", "deskew", "edges"]):
        check_like_cli(tmp_path, source, page, commands)
    _, stdout, _ = run_cli("--skew", source)
    assert stdout == f"skew\t{found.degrees:.3f}\t{found.confidence:.3f}\n"


@pytest.mark.parametrize("name", ["blank", "noise", "grey", "one-pixel"])
def test_deskew_leaves_a_page_without_rows_unchanged(name):
    rng = np.random.default_rng(9)
    image = {
        "blank": np.full((50, 70, 3), 255, dtype=np.uint8),
        "noise": rng.integers(0, 256, (300, 200, 3), dtype=np.uint8),
        "grey": np.full((40, 30), 128, dtype=np.uint8),
        "one-pixel": np.zeros((1, 1, 3), dtype=np.uint8),
    }[name]
    assert linefinder.skew(image) == (0.0, 0.0)
    rgb = np.repeat(image[..., None], 3, axis=2) if image.ndim == 2 else image
    np.testing.assert_array_equal(linefinder.deskew(image), rgb)


def test_deskew_refuses_what_is_no_angle():
    page = np.full((8, 8, 3), 255, dtype=np.uint8)
    for bad in (float("nan"), float("inf"), -float("inf")):
        with pytest.raises(ValueError, match="degrees must be a finite number"):
            linefinder.deskew(page, degrees=bad)
    with pytest.raises(TypeError):
        linefinder.deskew(page, degrees="3")
    with pytest.raises(TypeError):
        linefinder.skew(page.astype(np.float32))


def test_every_command_of_the_table_is_a_function():
    for name in linefinder._core.COMMANDS:
        assert name in linefinder.__all__ and callable(getattr(linefinder, name)), name
    assert "degrees" in inspect.signature(linefinder.deskew).parameters
    assert "counter-clockwise" in linefinder.Skew.__doc__


def _large(height, width, seed):
    """A picture of strokes and blocks whose arrays are a megabyte and more,
    the size whose memory a thread keeps between calls."""
    rng = np.random.default_rng(seed)
    image = np.full((height, width, 3), 230, dtype=np.uint8)
    for _ in range(12):
        y, x = rng.integers(0, height - 20), rng.integers(0, width - 20)
        image[y : y + rng.integers(5, 200), x : x + rng.integers(5, 200)] = rng.integers(0, 256, 3)
    rows = np.arange(height)
    for _ in range(6):
        columns = (rows * rng.uniform(-2, 2) + rng.integers(0, width)).astype(int) % width
        image[rows, columns] = 0
    return image


def test_each_call_is_right_whatever_the_calls_before_it_on_the_thread(tmp_path):
    # Larger, smaller, larger again, a view of another shape: the kept
    # buffers are taken again, grown and cut, and every result is the batch
    # tool's.
    pictures = [_large(700, 600, 0), _large(31, 45, 1), _large(768, 1024, 2)]
    pictures += [_large(700, 600, 3).transpose(1, 0, 2), _large(700, 600, 4)]
    for i, image in enumerate(pictures):
        source = tmp_path / f"in{i}.png"
        write_png(source, image)
        check_like_cli(tmp_path, source, image, ["edges", "lines"])
        check_like_cli(tmp_path, source, image, ["binarize=120", "lines=3"], ".bmp")


def test_results_never_share_memory():
    # Results held while later calls free and take blocks keep their pixels,
    # and each is an array of its own.
    images = [_large(768, 1024, seed) for seed in range(3)]
    held = []
    for image in images:
        edges = linefinder.edges(image, threads=1)
        drawn, _ = linefinder.lines(edges, threads=1)
        results = [edges, drawn, linefinder.hough(edges, threads=1).votes, linefinder.binarize(image, threads=1)]
        held.append([(r, r.copy()) for r in results])
        del edges, drawn, results
        linefinder.lines(linefinder.edges(image, threads=1), threads=1)  # freed and taken again
    del held[1]
    for image in images:
        linefinder.hough(linefinder.edges(image, threads=1), threads=1)
    for pairs in held:
        for result, copy in pairs:
            assert result.flags.c_contiguous and result.flags.writeable
            np.testing.assert_array_equal(result, copy)
    first = held[0][0][0]
    first[:] = 7
    np.testing.assert_array_equal(held[1][0][0], held[1][0][1])


def test_results_outlive_the_threads_that_made_them():
    images = [_large(700, 600, seed) for seed in range(4)]
    serial = [linefinder.lines(linefinder.edges(im, threads=1), threads=1)[0] for im in images]
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        made = list(pool.map(lambda im: linefinder.lines(linefinder.edges(im, threads=1), threads=1)[0], images))
    # The pool's threads have ended; their results are freed here, and this
    # thread's calls take their memory.
    for a, b in zip(made, serial):
        np.testing.assert_array_equal(a, b)
    del made
    again = [linefinder.lines(linefinder.edges(im, threads=1), threads=1)[0] for im in images]
    for a, b in zip(again, serial):
        np.testing.assert_array_equal(a, b)


def _node_state(path):
    st = os.lstat(path)
    return st.st_mode, st.st_rdev, st.st_ino


def test_write_into_a_named_pipe_reaches_its_reader_and_keeps_the_pipe(tmp_path):
    image = np.arange(6 * 5 * 3, dtype=np.uint8).reshape(6, 5, 3)
    pipe = tmp_path / "pipe.png"
    os.mkfifo(pipe, 0o640)
    before = _node_state(pipe)
    got = []
    # A daemon: were the pipe replaced, its reader would wait for ever.
    reader = threading.Thread(target=lambda: got.append(pipe.read_bytes()), daemon=True)
    reader.start()
    linefinder.write(pipe, image)  # waits for the reader, as cp does
    assert _node_state(pipe) == before
    reader.join()
    linefinder.write(tmp_path / "file.png", image)
    assert got == [(tmp_path / "file.png").read_bytes()]
    assert sorted(os.listdir(tmp_path)) == ["file.png", "pipe.png"]


def test_write_into_a_character_device_keeps_the_device(tmp_path):
    node = tmp_path / "null"
    try:
        os.mknod(node, stat.S_IFCHR | 0o640, os.stat("/dev/null").st_rdev)
        os.chmod(node, 0o640)
        with open(node, "wb"):
            pass
    except OSError as e:
        pytest.skip(f"no device node can be made or opened here: {e}")
    before = _node_state(node)
    linefinder.write(node, np.zeros((3, 4, 3), dtype=np.uint8))
    assert _node_state(node) == before
    assert os.listdir(tmp_path) == ["null"]


@pytest.mark.parametrize("kind", ["a socket", "a block device"])
def test_write_refuses_a_socket_or_a_block_device_before_looking_at_the_image(tmp_path, kind):
    path = tmp_path / "node.png"
    if kind == "a socket":
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(str(path))
        server.close()
    else:
        try:
            os.mknod(path, stat.S_IFBLK | 0o640, os.makedev(7, 0))
        except OSError as e:
            pytest.skip(f"no block device node can be made here: {e}")
    before = _node_state(path)
    # Not an image at all: refusing the path must come first.
    with pytest.raises(linefinder.FileError) as caught:
        linefinder.write(path, "not an image")
    assert str(caught.value) == (
        f"{path}: {kind}; only a regular file, a character device or a named pipe is written to"
    )
    assert _node_state(path) == before
    assert os.listdir(tmp_path) == ["node.png"]
