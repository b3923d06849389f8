"""lines' angle band, vote floor and clearing window, hough's band, and
segments, against plain references and the batch tool."""

import itertools
import json
import numbers
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

import linefinder
from conftest import cli_json_lines, line_tuples, run_cli, write_png
from test_arguments import BANDS_TAKEN

STEPS = linefinder._core.ANGLE_STEPS


def band_steps(angles):
    """The steps a band holds, read from its definition: those whose exact
    angle step * 180 / 1024 lies within FROM..TO, both held, or, when FROM >
    TO, at or above FROM or at or below TO."""
    if angles is None:
        return set(range(STEPS))
    low, high = (Fraction(int(end) if isinstance(end, numbers.Integral) else float(end)) for end in angles)
    within = [(low <= Fraction(180 * s, STEPS) <= high) for s in range(STEPS)]
    if low > high:
        within = [Fraction(180 * s, STEPS) >= low or Fraction(180 * s, STEPS) <= high for s in range(STEPS)]
    return {s for s in range(STEPS) if within[s]}


def first_last(steps):
    return set(range(steps[0], steps[1] + 1)) if steps[0] <= steps[1] else set(range(steps[0], STEPS)) | set(range(steps[1] + 1))


# One dark pixel near the top-left corner votes once in every row.
DOT = np.full((6, 8), 255, dtype=np.uint8)
DOT[4, 3] = 0


def _random_bands():
    rng = np.random.default_rng(37)
    exact = [Fraction(180 * s, STEPS) for s in rng.integers(0, STEPS, 40)]
    bands = [(float(a), float(b)) for a, b in zip(exact[::2], exact[1::2])]  # ends on steps' angles
    bands += [(float(a) + d, float(a) - d) for a, d in zip(exact[:10], [1e-9, 1e-12] * 5)]  # just past them
    bands += [tuple(rng.uniform(0, 180, 2)) for _ in range(40)]
    bands += [(float(rng.uniform(0, 180)), float(rng.uniform(0, 180))) for _ in range(20)]
    bands += [(int(a), int(b)) for a, b in rng.integers(0, 181, (20, 2))]
    return bands


@pytest.mark.parametrize("angles", [case for case, _ in BANDS_TAKEN] + _random_bands(), ids=repr)
def test_a_band_holds_the_steps_whose_angle_lies_within_it(angles):
    wanted = band_steps(angles)
    if not wanted:
        with pytest.raises(ValueError, match="^angles must be None or a pair"):
            linefinder.hough(DOT, angles=angles)
        return
    rows = linefinder.hough(DOT, angles=angles).votes.sum(axis=1)
    assert set(np.flatnonzero(rows)) == wanted
    assert set(rows) <= {0, 1}


@pytest.mark.parametrize("angles,steps", BANDS_TAKEN, ids=[repr(a) for a, _ in BANDS_TAKEN])
def test_the_bands_of_the_argument_table_are_their_first_and_last_steps(angles, steps):
    assert band_steps(angles) == first_last(steps)
    text = "all" if angles is None else ":".join(format(Decimal(float(end)), "f") for end in angles)
    value = linefinder._core.parse_value("lines", "angles", text)
    # As the batch tool writes it back, the text reads as the same steps.
    text = linefinder._core.value_text("lines", "angles", value)
    assert linefinder._core.parse_value("lines", "angles", text) == value


def _strokes(height, width, seed, noise=0.01):
    """Black strokes of many lengths and slants, and specks, on white."""
    rng = np.random.default_rng(seed)
    image = np.full((height, width, 3), 255, dtype=np.uint8)
    image[rng.random((height, width)) < noise] = 0
    for _ in range(14):
        x0, y0, x1, y1 = rng.integers(0, width), rng.integers(0, height), rng.integers(0, width), rng.integers(0, height)
        n = max(abs(x1 - x0), abs(y1 - y0)) + 1
        image[np.linspace(y0, y1, n).round().astype(int), np.linspace(x0, x1, n).round().astype(int)] = 0
    image[height // 3, width // 5 : width - 3] = 0
    image[3 : height - 5, width // 2] = 0
    return image


PICTURES = {"small": _strokes(60, 90, 1), "wide": _strokes(120, 300, 2, 0.03), "tall": _strokes(260, 70, 3)}
BANDS = [(85, 95), (175, 5), (90, 90), (30, 150), (0, 0), (179.9, 10)]


@pytest.mark.parametrize("distances", ["designed", "all"])
@pytest.mark.parametrize("angles", BANDS, ids=repr)
@pytest.mark.parametrize("picture", PICTURES)
def test_hough_with_a_band_counts_its_rows_as_without_and_the_others_not(picture, angles, distances):
    image = PICTURES[picture]
    full = linefinder.hough(image, distances=distances)
    banded = linefinder.hough(image, angles=angles, distances=distances)
    inside = sorted(band_steps(angles))
    outside = sorted(set(range(STEPS)) - set(inside))
    assert banded.votes.shape == full.votes.shape
    np.testing.assert_array_equal(banded.distances, full.distances)
    np.testing.assert_array_equal(banded.votes[inside], full.votes[inside])
    assert not banded.votes[outside].any()


@pytest.mark.parametrize("distances", ["designed", "all"])
@pytest.mark.parametrize("angles", BANDS, ids=repr)
@pytest.mark.parametrize("picture", PICTURES)
def test_lines_within_a_band_are_on_its_steps_strongest_first(picture, angles, distances):
    image = PICTURES[picture]
    inside = sorted(band_steps(angles))
    _, found = linefinder.lines(image, 25, angles=angles, distances=distances)
    assert found and {l.step for l in found} <= set(inside)
    full = linefinder.hough(image, distances=distances)
    assert found[0].votes == full.votes[inside].max()
    # A cell is found before any clearing reaches it: its count is the one
    # it has without the band.
    first = int(full.distances[0])
    assert [l.votes for l in found] == [int(full.votes[l.step, l.distance - first]) for l in found]


@pytest.mark.parametrize("floor", [1, 2, 5, 9, 14, 30, 61, 200])
@pytest.mark.parametrize("picture", PICTURES)
def test_lines_with_a_vote_floor_are_the_lines_without_it_up_to_the_first_below(picture, floor):
    image = PICTURES[picture]
    shown, every = linefinder.lines(image, 200)
    floored, found = linefinder.lines(image, 200, min_votes=floor)
    wanted = list(itertools.takewhile(lambda l: l.votes >= floor, every))
    assert found == wanted
    np.testing.assert_array_equal(floored, linefinder.lines(image, len(wanted))[0])


@pytest.mark.parametrize("picture", PICTURES)
def test_the_defaults_are_todays_lines(picture):
    image = PICTURES[picture]
    shown, found = linefinder.lines(image)
    for kwargs in [
        dict(angles=None, min_votes=1, min_angle=20, min_distance=10, distances="designed"),
        dict(angles=(0, 180)),
        dict(angles=(180, 180 - 1e-9)),  # wraps over every step
    ]:
        again, same = linefinder.lines(image, 10, **kwargs)
        assert same == found, kwargs
        np.testing.assert_array_equal(again, shown)
    np.testing.assert_array_equal(linefinder.hough(image, angles=(0, 180)).votes, linefinder.hough(image).votes)


# (the batch tool's lines command, lines' keywords for it)
LINES_LIKE_CLI = [
    ("lines=30,angles=85:95", dict(count=30, angles=(85, 95))),
    ("lines=30,angles=175:5", dict(count=30, angles=(175, 5))),
    ("lines=30,angles=87.1875:87.1875", dict(count=30, angles=(87.1875, 87.1875))),
    ("lines=200,min-votes=12", dict(count=200, min_votes=12)),
    ("lines=40,min-angle=0,min-distance=0", dict(count=40, min_angle=0, min_distance=0)),
    ("lines=40,min-angle=3,min-distance=40", dict(count=40, min_angle=3, min_distance=40)),
    ("lines=40,min-angle=511,min-distance=10000000", dict(count=40, min_angle=511, min_distance=10_000_000)),
    ("lines=60,distances=all,angles=170:10,min-votes=8,min-angle=5", dict(count=60, distances="all", angles=(170, 10), min_votes=8, min_angle=5)),
]


@pytest.mark.parametrize("command,kwargs", LINES_LIKE_CLI, ids=[c for c, _ in LINES_LIKE_CLI])
def test_lines_parameters_like_cli(tmp_path, command, kwargs):
    image = PICTURES["wide"]
    write_png(tmp_path / "in.png", image)
    _, stdout, _ = run_cli("--json", tmp_path / "in.png", tmp_path / "out.png", "edges", command)
    shown, found = linefinder.lines(linefinder.edges(image), **kwargs)
    assert [line_tuples(found)] == cli_json_lines(stdout)
    np.testing.assert_array_equal(shown, linefinder.read(tmp_path / "out.png"))


# The segment search is still a stand-in that finds nothing on this branch.
RED = (255, 0, 0)


def _stroke_picture():
    """A 50 x 80 white picture with one black row of pixels, x 10 to 69 at y 20."""
    image = np.full((50, 80, 3), 255, dtype=np.uint8)
    image[20, 10:70] = 0
    return image


def test_one_stroke_is_one_segment_between_its_ends():
    shown, found = linefinder.segments(_stroke_picture(), min_votes=10)
    assert len(found) == 1
    (s,) = found
    assert isinstance(s, linefinder.Segment) and isinstance(s, tuple)
    assert s.start == pytest.approx((10, 20), abs=0.5) and s.end == pytest.approx((69, 20), abs=0.5)
    assert s.length == pytest.approx(59, abs=1)
    assert s.pixels == 60 and s.votes == 60 and s.distance == 20
    assert s.degrees == s.step * 180 / 1024 and 80 < s.degrees < 100
    red = np.all(shown == RED, axis=2)
    assert set(np.flatnonzero(red.any(axis=1))) == {20}
    assert red[20, 11:69].all() and not red[20, :9].any() and not red[20, 71:].any()
    assert s._asdict()["start"] == s.start


@pytest.mark.parametrize("max_gap,pieces", [(0, 2), (3, 2), (12, 1), (1000, 1)])
def test_a_gap_longer_than_max_gap_splits_the_stroke(max_gap, pieces):
    image = _stroke_picture()
    image[20, 40:46] = 255  # 6 missing pixels
    _, found = linefinder.segments(image, max_gap=max_gap, min_votes=10)
    assert len(found) == pieces
    assert sum(s.pixels for s in found) == 54
    ends = sorted(x for s in found for x in (s.start[0], s.end[0]))
    assert ends[0] == pytest.approx(10, abs=0.5) and ends[-1] == pytest.approx(69, abs=0.5)


def test_the_ends_of_an_edge_map_s_segments_are_one_pixel_off_the_photograph_s():
    photo = np.full((60, 90, 3), 255, dtype=np.uint8)
    photo[20:40, 15:65] = (40, 60, 200)
    _, found = linefinder.segments(linefinder.edges(photo), min_length=15, min_votes=10)
    assert found
    for s in found:
        for x, y in (s.start, s.end):
            x, y = x - 1, y - 1  # on the photograph
            near_side = min(abs(x - 14.5), abs(x - 64.5)) <= 1.5 and 18 <= y <= 41
            near_top_or_bottom = min(abs(y - 19.5), abs(y - 39.5)) <= 1.5 and 13 <= x <= 66
            assert near_side or near_top_or_bottom, (s, x, y)


# (keywords, the segments of the one stroke)
# The stroke's 60 votes are below the default floor of 80.
SEGMENT_LIMITS = [
    (dict(count=0, min_votes=10), 0),
    (dict(min_votes=61), 0),  # the strongest cell has 60 votes
    (dict(min_length=100, min_votes=10), 0),
    (dict(count=1, min_votes=10), 1),
    (dict(min_length=50, min_votes=10), 1),
    (dict(min_votes=60), 1),
    (dict(), 0),
]


@pytest.mark.parametrize("kwargs,wanted", SEGMENT_LIMITS)
def test_segments_limits(kwargs, wanted):
    image = _stroke_picture()
    shown, found = linefinder.segments(image, **kwargs)
    assert len(found) == wanted
    if not wanted:
        np.testing.assert_array_equal(shown, image)


@pytest.mark.parametrize("picture", PICTURES)
def test_segments_of_a_mask_are_those_of_its_black_on_white_picture(picture):
    mask = np.all(PICTURES[picture] < 128, axis=2)
    black_on_white = np.where(mask, 0, 255).astype(np.uint8)
    shown, found = linefinder.segments(mask, min_length=5)
    again, same = linefinder.segments(black_on_white, min_length=5)
    assert found == same
    np.testing.assert_array_equal(shown, again)
    _, first = linefinder.segments(mask, 3, min_length=5)
    assert first == found[:3]
    for s in found:
        assert s.start <= s.end and s.pixels >= 2 and s.length >= 5 - 1e-9


def test_segments_like_cli_json(tmp_path):
    image = PICTURES["wide"]
    write_png(tmp_path / "in.png", image)
    _, stdout, _ = run_cli("--json", tmp_path / "in.png", tmp_path / "out.png", "segments=20,min-length=8")
    (report,) = [json.loads(row) for row in stdout.splitlines()]
    shown, found = linefinder.segments(image, 20, min_length=8)
    assert found and len(report["segments"]) == len(found)
    for s, j in zip(found, report["segments"]):
        assert (s.step, s.distance, s.votes, s.pixels) == (j["step"], j["distance"], j["votes"], j["pixels"])
        assert s.start == pytest.approx((j["from"]["x"], j["from"]["y"]), abs=0.005)
        assert s.end == pytest.approx((j["to"]["x"], j["to"]["y"]), abs=0.005)
        assert s.length == pytest.approx(j["length"], abs=0.005)
    np.testing.assert_array_equal(shown, linefinder.read(tmp_path / "out.png"))


@pytest.mark.parametrize("kwargs", [{}, dict(min_length=3, max_gap=0), dict(min_votes=20, angles=(175, 5)), dict(distances="all")], ids=repr)
@pytest.mark.parametrize("picture", PICTURES)
def test_what_every_segment_found_holds(picture, kwargs):
    image = PICTURES[picture]
    dark = np.argwhere(image[..., 0] < 128)[:, ::-1]  # (x, y)
    shown, found = linefinder.segments(image, **kwargs)
    least_votes = kwargs.get("min_votes", linefinder.segments.__kwdefaults__["min_votes"])
    least_length = kwargs.get("min_length", linefinder.segments.__kwdefaults__["min_length"])
    band = band_steps(kwargs.get("angles"))
    # Taking pixels only lowers counts: the strongest cell never grows.
    assert [s.votes for s in found] == sorted((s.votes for s in found), reverse=True)
    assert sum(s.pixels for s in found) <= len(dark)
    for s in found:
        assert s.votes >= least_votes and s.step in band and s.degrees == s.step * 180 / 1024
        assert s.length >= least_length - 1e-9 and s.length == pytest.approx(np.hypot(s.end[0] - s.start[0], s.end[1] - s.start[1]))
        assert s.start <= s.end
        # An outermost pixel projected onto the fitted line, which crosses the
        # corridor of 3 bins either side: no farther than its width, 7.5.
        for end in (s.start, s.end):
            assert np.hypot(*(dark - end).T).min() <= 7.5, (s, end)
