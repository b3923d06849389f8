"""OpenCV's segment finders on the bench pictures, one thread.

- HoughLinesP, rho 1, theta pi/180, on the dark-pixel mask (drawings: grey
  below 128) or on Canny's edges (scenes: thresholds 50 and 150, aperture 3);
  its threshold, minLineLength and maxLineGap come from a grid.
- createLineSegmentDetector() with its defaults, on the grey picture.

Each time is a picture already in memory (BGR, as imread gives it) to its
segments, the grey conversion, the mask or Canny included; the least of a
few rounds. Run as a script for the times (pin it with taskset):
  peers.py time ROUNDS LIST.json   (LIST: [{"png", "kind", "finder", "params"}])
"""

import json
import sys
import time

import cv2
import numpy as np

cv2.setNumThreads(1)

CANNY = (50, 150)
GRID = {
    "threshold": [10, 20, 30, 40, 50, 60, 70, 80],
    "minLineLength": [10, 20, 30, 40],
    "maxLineGap": [2, 4, 6, 8, 10],
}


def grid():
    return [{"threshold": t, "minLineLength": m, "maxLineGap": g}
            for t in GRID["threshold"] for m in GRID["minLineLength"] for g in GRID["maxLineGap"]]


def houghp_input(bgr, kind):
    grey = cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY)
    if kind == "drawing":
        return np.where(grey < 128, np.uint8(255), np.uint8(0))
    return cv2.Canny(grey, *CANNY)


def houghp_on(edges, params):
    found = cv2.HoughLinesP(edges, 1, np.pi / 180, params["threshold"],
                            minLineLength=params["minLineLength"], maxLineGap=params["maxLineGap"])
    return np.zeros((0, 4)) if found is None else found.reshape(-1, 4).astype(np.float64)


def houghp(bgr, kind, params):
    return houghp_on(houghp_input(bgr, kind), params)


_lsd = None


def lsd(bgr, kind=None, params=None):
    global _lsd
    if _lsd is None:
        _lsd = cv2.createLineSegmentDetector()
    found = _lsd.detect(cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY))[0]
    return np.zeros((0, 4)) if found is None else found.reshape(-1, 4).astype(np.float64)


FINDERS = {"HoughLinesP": houghp, "LSD": lsd}


def timed(finder, bgr, kind, params, rounds):
    best, found = float("inf"), None
    for _ in range(rounds):
        start = time.perf_counter()
        found = FINDERS[finder](bgr, kind, params)
        best = min(best, time.perf_counter() - start)
    return best * 1000, found


if __name__ == "__main__" and sys.argv[1:2] == ["time"]:
    rounds = int(sys.argv[2])
    with open(sys.argv[3]) as f:
        work = json.load(f)
    for item in work:
        bgr = cv2.imread(item["png"], cv2.IMREAD_COLOR)
        ms, found = timed(item["finder"], bgr, item["kind"], item.get("params"), rounds)
        print(json.dumps({"png": item["png"], "finder": item["finder"], "ms": ms,
                          "segments": found.tolist()}), flush=True)
