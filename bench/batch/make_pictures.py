#!/usr/bin/python3
"""Writes COUNT 24-bit BMP pictures of 1024 x 768 into FOLDER, made from the
sample photographs: each is a sample tiled over the picture from a shifted
origin, with its brightness moved a little, so that no two are the same.
Also writes FOLDER/list, one path a line.
   make_pictures.py SAMPLES FOLDER [COUNT]   (COUNT 1000 by default)"""
import os
import sys

import cv2
import numpy as np

samples_dir, folder = sys.argv[1], sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
samples = [cv2.imread(os.path.join(samples_dir, n)) for n in ("brick.bmp", "camera.bmp", "rocket.bmp")]
os.makedirs(folder, exist_ok=True)
paths = []
for i in range(count):
    s = samples[i % 3]
    h, w = s.shape[:2]
    dy, dx = (i * 37) % h, (i * 53) % w
    tiled = np.tile(s, (768 // h + 2, 1024 // w + 2, 1))[dy:dy + 768, dx:dx + 1024]
    shift = (i // 3) % 9 - 4
    picture = np.clip(tiled.astype(np.int16) + shift, 0, 255).astype(np.uint8)
    path = os.path.join(folder, "p%04d.bmp" % i)
    cv2.imwrite(path, picture)
    paths.append(path)
with open(os.path.join(folder, "list"), "w") as f:
    f.write("".join(p + "\n" for p in paths))
