"""linefinder.hough on every core against one, on the pictures people bring
most: a noise field, a photograph's edge map scaled up to 4000 x 3000, and
the sample photographs' edge maps, each in both reaches. Interleaved runs,
best of REPEATS, so that a neighbour's burst costs both sides alike. Run by
bench/python.sh's package (build-pybench/python):

    PYTHONPATH=build-pybench/python /usr/bin/python3 bench/python_cores.py [REPEATS]

Prints a markdown table: the times, the speed-up and the goal of 0.75 x the
cores used (the cores counted up to 8).
"""

import os
import sys
import time

import numpy as np
from PIL import Image

import linefinder

SAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "shared", "samples")


def noise(side=2048, dark=0.05, seed=1):
    rng = np.random.default_rng(seed)
    image = np.full((side, side, 3), 255, dtype=np.uint8)
    image[rng.random((side, side)) < dark] = 0
    return image


def sample(name, size=None):
    picture = Image.open(os.path.join(SAMPLES, name)).convert("RGB")
    if size is not None:
        picture = picture.resize(size, Image.LANCZOS)
    return linefinder.edges(np.asarray(picture))


def best_pair(repeats, image, distances, cores):
    one, many = [], []
    for _ in range(repeats):
        for threads, times in ((1, one), (cores, many)):
            start = time.perf_counter()
            linefinder.hough(image, distances=distances, threads=threads)
            times.append(time.perf_counter() - start)
    return min(one), min(many)


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    cores = min(8, len(os.sched_getaffinity(0)))
    rows = [("2048 x 2048 noise, 5 % dark", noise())]
    rows.append(("rocket scaled to 4000 x 3000 (Lanczos), edge map", sample("rocket.bmp", (4000, 3000))))
    for name in sorted(os.listdir(SAMPLES)):
        if name.endswith(".bmp"):
            rows.append((f"{name[:-4]}, edge map", sample(name)))
    load = os.getloadavg()[0]
    print(f"{cores} cores, load {load:.2f} before the runs, best of {repeats}\n")
    print("| picture | reach | 1 thread | %d threads | speed-up | goal %.1f x |" % (cores, 0.75 * cores))
    print("|---|---|---|---|---|---|")
    for title, image in rows:
        for distances, reach in (("designed", "-500..499"), ("all", "every distance")):
            one, many = best_pair(repeats, image, distances, cores)
            ratio = one / many
            print(f"| {title} | {reach} | {one * 1e3:.1f} ms | {many * 1e3:.1f} ms | {ratio:.2f} x | "
                  f"{'met' if ratio >= 0.75 * cores else 'not met'} |")
    print(f"\nload {os.getloadavg()[0]:.2f} after the runs")


if __name__ == "__main__":
    main()
