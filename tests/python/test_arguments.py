"""The package's arguments as the command table gives them: the keywords,
defaults, checks and docstrings of every command's parameters, and the one
check of threads everywhere."""

import inspect
import typing

import numpy as np
import pytest

import linefinder
import linefinder.dask

MOST = linefinder._core.MOST_THREADS
IMAGE = np.full((6, 8, 3), 255, dtype=np.uint8)
IMAGE[2] = 0


def _takes_threads():
    """Every function of the package with a threads keyword, called on a
    small picture (map_files: its bag of one file computed here)."""
    calls = {
        name: (lambda f: lambda threads: f(IMAGE, threads=threads))(getattr(linefinder, name))
        for name in linefinder.__all__
        if inspect.isfunction(getattr(linefinder, name))
        and "threads" in inspect.signature(getattr(linefinder, name)).parameters
    }
    calls["deskew-by-degrees"] = lambda threads: linefinder.deskew(IMAGE, 2.0, threads=threads)
    calls["dask.map_files"] = None  # needs the folder; see the test
    return calls


TAKES_THREADS = _takes_threads()


def test_the_functions_taking_threads_are_found():
    assert set(TAKES_THREADS) == {
        "binarize",
        "edges",
        "lines",
        "hough",
        "segments",
        "skew",
        "deskew",
        "deskew-by-degrees",
        "dask.map_files",
    }


THREADS = [
    # (threads, None when taken, else the error and the end of its message)
    (None, None),
    (1, None),
    (MOST, None),
    (np.int64(2), None),
    (0, (ValueError, f"from 1 to {MOST}, not 0")),
    (MOST + 1, (ValueError, f"from 1 to {MOST}, not {MOST + 1}")),
    (-2, (ValueError, f"from 1 to {MOST}, not -2")),
    (True, (TypeError, f"from 1 to {MOST}, not bool")),
    (2.5, (TypeError, f"from 1 to {MOST}, not float")),
    (2.0, (TypeError, f"from 1 to {MOST}, not float")),
    ("2", (TypeError, f"from 1 to {MOST}, not str")),
]


@pytest.mark.parametrize("function", TAKES_THREADS)
@pytest.mark.parametrize("threads,refused", THREADS, ids=[repr(t) for t, _ in THREADS])
def test_threads_are_checked_one_way_everywhere(tmp_path, function, threads, refused):
    if function == "dask.map_files":
        source = tmp_path / "in.png"
        linefinder.write(source, IMAGE)

        def call(threads):
            bag = linefinder.dask.map_files(linefinder.edges, [source], [tmp_path / "out.png"], threads=threads)
            return bag.compute(scheduler="sync")

    else:
        call = TAKES_THREADS[function]
    if refused is None:
        call(threads)
        return
    kind, words = refused
    with pytest.raises(kind) as caught:
        call(threads)
    assert str(caught.value) == f"threads must be None or a whole number {words}"
    assert not isinstance(caught.value, linefinder.Error)


# Of lines' parameters, those hough takes: it draws no line, so it has
# nothing to search.
HOUGH_TAKES = {"angles", "distances"}


def _parameters():
    """(function, parameter) for every parameter a function of the package
    takes from the table: hough takes lines' band and reach."""
    found = []
    for name, rows in linefinder._core.COMMANDS.items():
        for function in (name, "hough") if name == "lines" else (name,):
            for row in rows:
                if function != "hough" or row["keyword"] in HOUGH_TAKES:
                    found.append((function, row))
    return found


PARAMETERS = _parameters()


def _ids(case):
    return case["keyword"] if isinstance(case, dict) else case


def test_the_known_parameters_are_all_found():
    assert {(f, row["keyword"]) for f, row in PARAMETERS} >= {
        ("binarize", "threshold"),
        ("lines", "count"),
        ("lines", "distances"),
        ("lines", "angles"),
        ("lines", "min_votes"),
        ("lines", "min_angle"),
        ("lines", "min_distance"),
        ("hough", "angles"),
        ("hough", "distances"),
        ("segments", "count"),
        ("segments", "min_length"),
        ("segments", "max_gap"),
        ("segments", "min_votes"),
        ("segments", "angles"),
        ("segments", "distances"),
    }
    assert {k for f, row in PARAMETERS if f == "hough" for k in [row["keyword"]]} == HOUGH_TAKES


def test_hough_takes_no_search_parameter():
    for keyword in ("count", "min_votes", "min_angle", "min_distance"):
        assert keyword not in inspect.signature(linefinder.hough).parameters
        with pytest.raises(TypeError):
            linefinder.hough(IMAGE, **{keyword: 1})


@pytest.mark.parametrize("function,row", PARAMETERS, ids=_ids)
def test_signatures_defaults_and_docstrings_are_the_table_rows(function, row):
    f = getattr(linefinder, function)
    parameter = inspect.signature(f).parameters[row["keyword"]]
    assert parameter.default == row["default"]
    hint = typing.get_type_hints(f)[row["keyword"]]
    if row["kind"] == "choice":
        assert typing.get_origin(hint) is typing.Literal and typing.get_args(hint) == row["words"]
        assert row["default"] in row["words"]
    elif row["kind"] == "band":
        assert hint == typing.Optional[typing.Tuple[float, float]] and row["default"] is None
    elif row["no_limit"]:
        assert hint == typing.Optional[int] and row["default"] is None
    else:
        assert hint is int and row["least"] <= row["default"] <= row["most"]
    doc = " ".join(f.__doc__.split())
    assert " ".join(row["help"].split()) in doc
    assert f"{row['range'][1:]}; {row['default']!r} by default." in doc


# (angles, the steps of the band as (first, last)), every form a pair takes.
BANDS_TAKEN = [
    (None, (0, 1023)),
    ((0, 180), (0, 1023)),
    ([0, 180], (0, 1023)),
    ((85, 95), (484, 540)),
    ((85.0, 95.0), (484, 540)),
    ((np.float32(85), np.int16(95)), (484, 540)),
    ((87.1875, 87.1875), (496, 496)),  # one step's exact angle
    ((175, 5), (996, 28)),  # wrapped through 0
    ((180, 0), (0, 0)),  # 180 is step 1024, which is none; 0 is step 0
    ((179.8, 0.2), (1023, 1)),
    ((179.9, 0.1), (0, 0)),  # 179.9 is above step 1023's 179.82421875
    ((1e-30, 5), (1, 28)),  # read to its last digit: above step 0's angle
    ((0, 0), (0, 0)),
    ((90, 90), (512, 512)),
]

# (angles, the error, how the message shows it)
BANDS_REFUSED = [
    ((10.1, 10.15), ValueError, "(10.1, 10.15)"),  # between steps 57 and 58
    ((180, 180), ValueError, "(180, 180)"),
    ((-1, 5), ValueError, "(-1, 5)"),
    ((5, 180.5), ValueError, "(5, 180.5)"),
    ((float("nan"), 5), ValueError, "(nan, 5)"),
    ((5, float("inf")), ValueError, "(5, inf)"),
    ("85:95", TypeError, "'85:95'"),
    ("all", TypeError, "'all'"),
    ((85,), TypeError, "(85,)"),
    ((85, 90, 95), TypeError, "(85, 90, 95)"),
    ((True, 5), TypeError, "(True, 5)"),
    (("85", "95"), TypeError, "('85', '95')"),
    (85, TypeError, "85"),
]


def _call(function, keyword, value):
    return getattr(linefinder, function)(IMAGE, **{keyword: value})


@pytest.mark.parametrize("function,row", PARAMETERS, ids=_ids)
def test_each_parameter_takes_its_range_and_refuses_beyond_it(function, row):
    keyword = row["keyword"]
    if row["kind"] == "choice":
        taken = list(row["words"])
        refused = [(word.upper(), ValueError, repr(word.upper())) for word in row["words"]]
        refused += [("", ValueError, "''"), (None, ValueError, "None"), (1, ValueError, "1")]
    elif row["kind"] == "band":
        taken, refused = [case for case, _ in BANDS_TAKEN], BANDS_REFUSED
    else:
        taken = [row["least"], row["most"]]
        refused = [(row["least"] - 1, ValueError, str(row["least"] - 1)), (row["most"] + 1, ValueError, str(row["most"] + 1))]
        refused += [(float(row["least"]), TypeError, "float"), (True, TypeError, "bool"), (str(row["least"]), TypeError, "str")]
        if row["no_limit"]:
            taken.append(None)
        else:
            refused.append((None, TypeError, "NoneType"))
    for value in taken:
        try:
            _call(function, keyword, value)
        except linefinder.Error:
            pass  # the command's own failure, past the check (binarize's overflow)
    for value, kind, shown in refused:
        with pytest.raises(kind) as caught:
            _call(function, keyword, value)
        assert str(caught.value) == f"{keyword} must be {row['range']}, not {shown}", value
        assert not isinstance(caught.value, linefinder.Error)


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda: linefinder.binarize(IMAGE, 2**31), "threshold must be a whole number from 0 to 2147483647, not 2147483648"),
        (lambda: linefinder.binarize(IMAGE, -1), "threshold must be a whole number from 0 to 2147483647, not -1"),
        (lambda: linefinder.lines(IMAGE, 1_000_001), "count must be a whole number from 0 to 1000000, not 1000001"),
        (lambda: linefinder.lines(IMAGE, 2.5), "count must be a whole number from 0 to 1000000, not float"),
        (lambda: linefinder.lines(IMAGE, distances="every"), "distances must be 'designed' or 'all', not 'every'"),
        (lambda: linefinder.hough(IMAGE, distances=b"all"), "distances must be 'designed' or 'all', not b'all'"),
    ],
)
def test_messages_name_the_parameter_and_its_range(call, message):
    with pytest.raises((ValueError, TypeError)) as caught:
        call()
    assert str(caught.value) == message


def test_binarize_overflow_names_the_threshold_and_the_range_that_works():
    safe = linefinder._core.LARGEST_SAFE_THRESHOLD
    assert 7 * safe <= 2**31 - 1 < 7 * (safe + 1)
    linefinder.binarize(IMAGE, safe)
    with pytest.raises(linefinder.IntOverflowError) as caught:
        linefinder.binarize(IMAGE, safe + 1)
    assert str(caught.value) == (
        f"Integer overflow: 7 x {safe + 1} leaves the 32-bit range; a threshold can be 0 to {safe}"
    )


def test_a_parameter_the_table_gains_is_one_declaration(monkeypatch):
    # A row with a parameter more, as the table grows: a function that
    # declares it with the table's default gets its default and docstring
    # sentence, and passes its checked value; one that doesn't runs it at
    # its default.
    row = dict(linefinder._core.COMMANDS["lines"][0])
    extra = dict(row, name="most-votes", keyword="most_votes", least=1, most=9, default=3, help="the fewest votes.",
                 range="a whole number from 1 to 9")
    command = linefinder._table_command("lines")._replace(
        parameters=linefinder._table_command("lines").parameters + (linefinder._Parameter(**extra),)
    )
    ran = []
    monkeypatch.setitem(linefinder._COMMANDS, "find", command)
    monkeypatch.setattr(linefinder._core, "run", lambda name, image, values, threads, votes: ran.append((name, values)))

    @linefinder._from_table
    def find(image, count=linefinder._TABLE, *, most_votes=linefinder._TABLE, threads=None):
        """Finds."""
        return linefinder._run("find", locals())

    assert inspect.signature(find).parameters["most_votes"].default == 3
    assert "most_votes  the fewest votes. A whole number from 1 to 9; 3 by default." in find.__doc__
    find(IMAGE, 4, most_votes=9)
    with pytest.raises(ValueError, match="^most_votes must be a whole number from 1 to 9, not 10$"):
        find(IMAGE, most_votes=10)

    @linefinder._from_table
    def find(image, count=linefinder._TABLE, *, threads=None):
        """Finds."""
        return linefinder._run("find", locals())

    find(IMAGE)
    every = linefinder._core.parse_value("lines", "angles", "all")
    assert ran == [("lines", [4, 0, every, 1, 20, 10, 9]), ("lines", [10, 0, every, 1, 20, 10, 3])]

    with pytest.raises(TypeError, match="no parameter least_angle"):

        @linefinder._from_table
        def find(image, *, least_angle=linefinder._TABLE):
            """Finds."""
