"""The package and the batch tool from one build directory: LINEFINDER_BUILD,
or build/ of this checkout. Dask's worker processes find the package
through PYTHONPATH, set here for them."""

import json
import math
import os
import struct
import subprocess
import sys
import zlib
from pathlib import Path

import numpy as np
import pytest

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("LINEFINDER_BUILD", REPO / "build")).resolve()
CLI = BUILD / "bin" / "linefinder-cli"
SAMPLES = Path(os.environ.get("LINEFINDER_SAMPLES", REPO.parent / "shared" / "samples"))

_package = str(BUILD / "python")
sys.path.insert(0, _package)
os.environ["PYTHONPATH"] = os.pathsep.join(
    [_package] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
)

SAMPLE_FILES = sorted(SAMPLES.glob("*.bmp"))


def run_cli(*args, check=True):
    """The batch tool's exit status, standard output and standard error."""
    if not CLI.exists():
        pytest.fail(f"no batch tool at {CLI}: build first")
    r = subprocess.run([str(CLI), *map(str, args)], capture_output=True)
    if check and r.returncode != 0:
        pytest.fail(f"linefinder-cli {' '.join(map(str, args))}: {r.stderr.decode()}")
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def cli_json_lines(stdout):
    """The line lists of the batch tool's --json report, one per lines command,
    as tuples comparable with linefinder.Line's fields, and ("skew", degrees,
    confidence) for each deskew command."""
    result = []
    for row in stdout.splitlines():
        report = json.loads(row)
        if "skew" in report:
            result.append(("skew", report["skew"]["degrees"], report["skew"]["confidence"]))
            continue
        result.append(
            [
                (
                    l["step"],
                    l["degrees"],
                    l["distance"],
                    l["votes"],
                    None if l["from"] is None else (l["from"]["x"], l["from"]["y"]),
                    None if l["to"] is None else (l["to"]["x"], l["to"]["y"]),
                )
                for l in report["lines"]
            ]
        )
    return result


def line_tuples(found):
    return [(l.step, l.degrees, l.distance, l.votes, l.start, l.end) for l in found]


def write_png(path, image):
    """An 8-bit PNG of a (h, w) or (h, w, 1) grey, (h, w, 3) RGB or (h, w, 4)
    RGBA array, so the batch tool can read the same pixels the package gets."""
    image = np.ascontiguousarray(image, dtype=np.uint8)
    colour = {1: 0, 3: 2, 4: 6}[image.shape[2]] if image.ndim == 3 else 0
    h, w = image.shape[:2]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + image[y].tobytes() for y in range(h))
    Path(path).write_bytes(
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(rows))
        + chunk(b"IEND", b"")
    )


def votes_picture(votes):
    """The batch tool's --votes picture of these counts, as RGB."""
    most = int(votes.max())
    grey = np.zeros(most + 1, dtype=np.uint8)
    if most:
        scale = math.log2(1.0 + most)
        for c in range(1, most + 1):
            v = 255.0 * math.log2(1.0 + c) / scale
            grey[c] = math.floor(v) + (1 if v - math.floor(v) >= 0.5 else 0)
    return np.repeat(grey[votes][:, :, None], 3, axis=2)
