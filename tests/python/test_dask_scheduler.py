"""What linefinder.dask says about where a bag runs, held against dask
itself, and the documented script run as a user runs it."""

import re
import subprocess
import sys
import textwrap

import dask
import dask.bag
import dask.local
import dask.multiprocessing
import dask.threaded
import numpy as np

import linefinder
import linefinder.dask
from conftest import REPO


def _words(text):
    return " ".join(text.split())


def test_the_docstring_names_the_scheduler_dask_bag_uses_by_default():
    scheduler = dask.base.get_scheduler(collections=[dask.bag.from_sequence([1])])
    where = {
        dask.multiprocessing.get: "worker processes",
        dask.threaded.get: "threads of this process",
        dask.local.get_sync: "this thread",
    }[scheduler]
    doc = _words(linefinder.dask.__doc__)
    assert f"By default dask.bag computes on {where}" in doc
    if scheduler is dask.multiprocessing.get:
        assert 'if __name__ == "__main__":' in doc


def test_every_example_computes_under_a_main_guard():
    readme = (REPO / "README.md").read_text()
    section = readme.split("### Many files with Dask", 1)[1]
    examples = [re.search(r"```python\n(.*?)```", section, re.S).group(1), linefinder.dask.__doc__]
    for example in examples:
        guard = example.index('if __name__ == "__main__":')
        assert example.index(".compute()") > guard
        assert "map_files(" not in example[:guard]


def test_a_script_with_the_guard_runs_on_the_default_scheduler(tmp_path):
    image = np.full((20, 30, 3), 255, dtype=np.uint8)
    image[7] = 0
    inputs = [tmp_path / f"in{i}.png" for i in range(3)]
    for path in inputs:
        linefinder.write(path, image)
    script = tmp_path / "script.py"
    script.write_text(textwrap.dedent(f"""\
        import linefinder, linefinder.dask

        def find(image):
            return linefinder.lines(image, 1)

        if __name__ == "__main__":
            inputs = {[str(p) for p in inputs]!r}
            outputs = [p.replace("in", "out") for p in inputs]
            found = linefinder.dask.map_files(find, inputs, outputs).compute()
            print([item[0].votes for item in found])
        """))
    r = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout == "[30, 30, 30]\n"
    drawn, _ = linefinder.lines(image, 1)
    for i in range(3):
        np.testing.assert_array_equal(linefinder.read(tmp_path / f"out{i}.png"), drawn)
