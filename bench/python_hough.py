"""linefinder.hough against scikit-image's hough_line and OpenCV's
HoughLines on the same 2048 x 2048 picture with 5 % dark pixels, in one
process; the array conversion's share of a call; and two Python threads
against one. Run by bench/python.sh, which builds the package in release
mode.

    PYTHONPATH=build-pybench/python /usr/bin/python3 bench/python_hough.py [REPEATS]
"""

import math
import os
import sys
import threading
import time

import cv2
import numpy as np
import skimage
from skimage.transform import hough_line

import linefinder
from linefinder import _core

SIZE, DARK = 2048, 0.05


def picture(seed):
    rng = np.random.default_rng(seed)
    dark = rng.random((SIZE, SIZE)) < DARK
    image = np.full((SIZE, SIZE, 3), 255, dtype=np.uint8)
    image[dark] = 0
    return image, dark


def best(repeats, work):
    """The fastest of repeats runs of work(), in seconds; fastest because the
    two cores are shared and slower runs measure the neighbours."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    image, dark = picture(1)
    ours = linefinder.hough(image)
    angles = ours.angles

    # Equal results before timing. scikit-image's accumulator covers every
    # distance; its rows -500..499 must equal ours cell by cell. OpenCV gives
    # no accumulator but its peaks with their counts, from single-precision
    # angle tables that drift by up to 1e-5 rad over the half turn, so its
    # counts are near ours, not equal: most of its peaks in our distance
    # range must be within 3 votes of ours.
    np.testing.assert_array_equal(linefinder.hough(image, threads=1).votes, ours.votes)
    hspace, _, sk_distances = hough_line(dark, theta=angles)
    first = int(np.searchsorted(sk_distances, -500))
    assert sk_distances[first] == -500 and sk_distances[first + 999] == 499
    sk_equal = np.array_equal(hspace[first : first + 1000, :].T, ours.votes)
    mask = dark.astype(np.uint8) * 255
    peaks = cv2.HoughLinesWithAccumulator(mask, 1, math.pi / 1024, 140)[:, 0, :]
    inside = peaks[(peaks[:, 0] >= -500) & (peaks[:, 0] <= 499)]
    steps = np.rint(inside[:, 1] / (math.pi / 1024)).astype(int)
    apart = np.abs(ours.votes[steps, inside[:, 0].astype(int) + 500].astype(int) - inside[:, 2].astype(int))
    cv_exact, cv_near = np.mean(apart == 0), np.mean(apart <= 3)
    match = sk_equal and cv_near >= 0.9
    print(f"match: scikit-image {'equal in every cell' if sk_equal else 'DIFFERENT'}; OpenCV: of its "
          f"{len(inside)} peaks, {cv_exact:.1%} equal to ours, {cv_near:.1%} within 3 votes "
          f"-> {'yes' if match else 'NO'}")
    if not match:
        sys.exit("results differ; not timing")

    cv2.setNumThreads(2)
    threshold = SIZE * SIZE + 1  # above any count: voting only, no lines
    t_ours = best(repeats, lambda: linefinder.hough(image))
    t_ours1 = best(repeats, lambda: linefinder.hough(image, threads=1))
    t_convert = best(repeats, lambda: _core.convert_only(image, 0))
    t_convert1 = best(repeats, lambda: _core.convert_only(image, 1))
    t_sk = best(max(1, repeats // 2), lambda: hough_line(dark, theta=angles))
    t_cv = best(max(1, repeats // 2), lambda: cv2.HoughLines(mask, 1, math.pi / 1024, threshold))

    # Throughput: the same number of calls by one thread, and split between
    # two threads on different pictures, threads=1 each.
    second, _ = picture(2)
    calls = 2 * repeats

    def loop(im, n):
        for _ in range(n):
            linefinder.hough(im, threads=1)

    def two_threads():
        ts = [threading.Thread(target=loop, args=(im, calls // 2)) for im in (image, second)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    def cores_used(work):
        """work's wall time and the cores the process used meanwhile (CPU
        time over wall time): what the neighbours left us, and whether the
        threads ran at once."""
        before, start = os.times(), time.perf_counter()
        work()
        wall, after = time.perf_counter() - start, os.times()
        return wall, (after.user - before.user + after.system - before.system) / wall

    t_one, cores_one = min(cores_used(lambda: loop(image, calls)) for _ in range(3))
    t_two, cores_two = min(cores_used(two_threads) for _ in range(3))

    ms = lambda s: f"{s * 1e3:8.1f} ms"
    print(f"scikit-image {skimage.__version__}, OpenCV {cv2.__version__}, numpy {np.__version__}; "
          f"{SIZE} x {SIZE}, {np.count_nonzero(dark)} dark pixels, best of {repeats}")
    print(f"linefinder.hough              {ms(t_ours)}")
    print(f"linefinder.hough threads=1    {ms(t_ours1)}")
    print(f"skimage hough_line (1024)     {ms(t_sk)}   {t_sk / t_ours:6.1f} x ours")
    print(f"cv2.HoughLines (1024 angles)  {ms(t_cv)}   {t_cv / t_ours:6.1f} x ours")
    print(f"array conversion              {ms(t_convert)}   {t_convert / t_ours:6.1%} of the call")
    print(f"array conversion threads=1    {ms(t_convert1)}   {t_convert1 / t_ours1:6.1%} of the call")
    print(f"{calls} calls threads=1: one thread {ms(t_one)}, two threads {ms(t_two)}: "
          f"{t_one / t_two:.2f} x the throughput (cores used: {cores_one:.2f} and {cores_two:.2f}; "
          f"load average {os.getloadavg()[0]:.1f})")


if __name__ == "__main__":
    main()
