#!/usr/bin/python3
"""The peer of `linefinder-cli --out-dir OUT edges lines`: the same work in
one Python process through OpenCV. For each picture of LIST: cv2.imread, the
same one-pixel replicated border, the edge filter with the kernel and its
transpose, the same threshold (a pixel is black where 8 x strength > the
largest strength), cv2.HoughLines over the black pixels with 1024 angles
over a half turn and distances of one pixel, the 10 strongest lines drawn in
red, cv2.imwrite to OUT as PNG.
   opencv_batch.py LIST OUT [--edges]   (--edges: writes the edge maps instead)"""
import os
import sys

import cv2
import numpy as np

KERNEL = np.array([[1, 1, 1], [0, 0, 0], [-1, -1, -1]], dtype=np.float32)


def edge_map(picture):
    bordered = cv2.copyMakeBorder(picture, 1, 1, 1, 1, cv2.BORDER_REPLICATE)
    d = np.abs(cv2.filter2D(bordered, cv2.CV_16S, KERNEL)).astype(np.int32).sum(axis=2)
    t = np.abs(cv2.filter2D(bordered, cv2.CV_16S, KERNEL.T)).astype(np.int32).sum(axis=2)
    s = np.maximum(d, t)
    s[0, :] = s[-1, :] = 0
    s[:, 0] = s[:, -1] = 0
    black = 8 * s > s.max()
    return np.where(black, 0, 255).astype(np.uint8)


def main():
    listing, out = sys.argv[1], sys.argv[2]
    edges_only = "--edges" in sys.argv[3:]
    os.makedirs(out, exist_ok=True)
    cv2.setNumThreads(2)  # both cores, as the batch tool with --jobs 2
    for path in open(listing).read().split("\n"):
        if not path:
            continue
        grey = edge_map(cv2.imread(path))
        picture = cv2.cvtColor(grey, cv2.COLOR_GRAY2BGR)
        if not edges_only:
            lines = cv2.HoughLines(255 - grey, 1, np.pi / 1024, 1)
            for rho, theta in (lines[:10, 0] if lines is not None else []):
                a, b = np.cos(theta), np.sin(theta)
                x0, y0 = a * rho, b * rho
                p1 = (int(x0 - 2000 * b), int(y0 + 2000 * a))
                p2 = (int(x0 + 2000 * b), int(y0 - 2000 * a))
                cv2.line(picture, p1, p2, (0, 0, 255), 1)
        name = os.path.splitext(os.path.basename(path))[0] + ".png"
        cv2.imwrite(os.path.join(out, name), picture)


main()
