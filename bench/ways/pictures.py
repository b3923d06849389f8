"""COUNT pictures of 1024 x 768 made in code from fixed seeds: a shaded
background, filled and striped boxes, straight strokes at every angle and a little
noise, so that the edge maps and the line counts vary as they do for
photographs of buildings and scans. Written as 24-bit BMP files through
linefinder.write, with FOLDER/list naming them one a line."""

import os

import numpy as np

import linefinder

WIDTH, HEIGHT = 1024, 768


def picture(seed: int) -> np.ndarray:
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    base = rng.integers(60, 200, 3)
    slope = rng.uniform(-0.08, 0.08, (2, 3))
    image = base + x[..., None] * slope[0] + y[..., None] * slope[1]
    for _ in range(int(rng.integers(6, 14))):
        x0, x1 = np.sort(rng.integers(0, WIDTH, 2))
        y0, y1 = np.sort(rng.integers(0, HEIGHT, 2))
        image[y0:y1, x0:x1] = rng.integers(0, 256, 3)
    for _ in range(int(rng.integers(1, 3))):
        x0, x1 = np.sort(rng.integers(0, WIDTH, 2))
        y0, y1 = np.sort(rng.integers(0, HEIGHT, 2))
        period = rng.uniform(10, 30)
        fx, fy = rng.uniform(-1, 1, 2)
        stripes = ((x[y0:y1, x0:x1] * fx + y[y0:y1, x0:x1] * fy) % period < period / 2)
        image[y0:y1, x0:x1] = np.where(stripes[..., None], rng.integers(0, 256, 3), rng.integers(0, 256, 3))
    for _ in range(int(rng.integers(10, 30))):
        angle = rng.uniform(0, np.pi)
        distance = rng.uniform(-300, 900)
        width = rng.uniform(1, 4)
        near = np.abs(x * np.cos(angle) + y * np.sin(angle) - distance) < width
        image[near] = rng.integers(0, 256, 3)
    image += rng.normal(0, 6, image.shape)
    return np.clip(image, 0, 255).astype(np.uint8)


def make(folder: str, count: int) -> list:
    """The paths of the pictures, made once: a folder whose list names COUNT
    pictures is taken as it is."""
    os.makedirs(folder, exist_ok=True)
    listed = os.path.join(folder, "list")
    paths = [os.path.join(folder, "p%04d.bmp" % i) for i in range(count)]
    if os.path.exists(listed) and open(listed).read().split() == paths:
        return paths
    for i, path in enumerate(paths):
        linefinder.write(path, picture(1000 + i))
    with open(listed, "w") as f:
        f.write("".join(p + "\n" for p in paths))
    return paths
