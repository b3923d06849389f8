"""Pictures with segments at known places, made from fixed seeds.

Two kinds:
- drawings: dark strokes 1 to 5 px wide on a light ground (crossing strokes,
  dashed lines, ruled tables), among text-like marks, rings, salt noise and
  specks; every third one passed through JPEG. The true segments are the
  strokes' centre lines; a dashed line is one segment, its gaps (3 to 8 px)
  included, as a reader sees one line.
- scenes: filled quadrilaterals of different colours overlapping on a shaded
  ground, then blurred and grainy. The true segments are the stretches of
  their sides left visible by the ones on top, where the two sides of the
  border differ by at least 20 grey levels, 20 px long or more.

Pixel centres are at whole coordinates, (0, 0) the top-left pixel. Each
picture is NAME.png beside NAME.json ({"kind", "width", "height",
"segments": [[x0, y0, x1, y1], ...]}); set.json lists a set's pictures.
"""

import io
import json
import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

# The sets: (kind, how many, first seed). The held-out set's seeds are never
# used for tuning.
SETS = {
    "dev": [("drawing", 30, 1000), ("scene", 20, 2000)],
    "held": [("drawing", 30, 51000), ("scene", 20, 52000)],
}


def picture_size(rng):
    width = int(rng.integers(800, 2001))
    return width, int(round(width * 0.75))


def shaded_ground(rng, width, height, low, high):
    """A grey ground with a gentle slope and a faint tint, uint8 RGB."""
    base = rng.uniform(low, high)
    slope = rng.uniform(-1, 1, 2) * (high - low) / 2
    y, x = np.mgrid[0:height, 0:width]
    grey = base + slope[0] * (x / width - 0.5) + slope[1] * (y / height - 0.5)
    tint = rng.uniform(-6, 6, 3)
    rgb = grey[..., None] + tint[None, None, :]
    return np.clip(rgb, 0, 255).astype(np.uint8)


def random_segment(rng, width, height, shortest, longest, margin=12):
    for _ in range(1000):
        x0 = rng.uniform(margin, width - 1 - margin)
        y0 = rng.uniform(margin, height - 1 - margin)
        length = rng.uniform(shortest, longest)
        angle = rng.uniform(0, math.pi)
        x1, y1 = x0 + length * math.cos(angle), y0 + length * math.sin(angle)
        if margin <= x1 <= width - 1 - margin and margin <= y1 <= height - 1 - margin:
            return [round(x0), round(y0), round(x1), round(y1)]
    raise RuntimeError("no segment fits")


def ink(rng):
    v = int(rng.integers(0, 70))
    return (v, v, v)


def stroke(draw, seg, width, colour):
    draw.line([(seg[0], seg[1]), (seg[2], seg[3])], fill=colour, width=width)


def text_marks(rng, draw, x, y, glyphs, size):
    """A word-like row of glyphs, each a few strokes shorter than `size`."""
    colour = ink(rng)
    for _ in range(glyphs):
        w = size * rng.uniform(0.5, 0.8)
        for _ in range(int(rng.integers(1, 4))):
            ax, ay = x + rng.uniform(0, w), y + rng.uniform(0, size)
            bx, by = x + rng.uniform(0, w), y + rng.uniform(0, size)
            draw.line([(ax, ay), (bx, by)], fill=colour, width=int(rng.integers(1, 3)))
        if rng.random() < 0.3:
            r = rng.uniform(1, size / 4)
            cx, cy = x + w / 2, y + size / 2
            draw.ellipse([cx - r, cy - r, cx + r, cy + r], outline=colour, width=1)
        x += w + size * 0.2


def make_drawing(seed):
    rng = np.random.default_rng(seed)
    width, height = picture_size(rng)
    scale = math.sqrt(width * height / (800 * 600))
    picture = Image.fromarray(shaded_ground(rng, width, height, 215, 250))
    draw = ImageDraw.Draw(picture)
    truth = []
    short_side = min(width, height)

    if rng.random() < 0.6:  # a ruled table, with words in its cells
        rows, cols = int(rng.integers(3, 9)), int(rng.integers(2, 6))
        cell_h, cell_w = int(rng.integers(30, 61)), int(rng.integers(80, 201))
        cell_w = min(cell_w, (width - 60) // cols)
        cell_h = min(cell_h, (height - 60) // rows)
        left = int(rng.integers(20, width - cols * cell_w - 20))
        top = int(rng.integers(20, height - rows * cell_h - 20))
        right, bottom = left + cols * cell_w, top + rows * cell_h
        rule = int(rng.integers(1, 3))
        colour = ink(rng)
        for r in range(rows + 1):
            seg = [left, top + r * cell_h, right, top + r * cell_h]
            stroke(draw, seg, rule, colour)
            truth.append(seg)
        for c in range(cols + 1):
            seg = [left + c * cell_w, top, left + c * cell_w, bottom]
            stroke(draw, seg, rule, colour)
            truth.append(seg)
        for r in range(rows):
            for c in range(cols):
                if rng.random() < 0.7:
                    size = int(rng.integers(8, min(20, cell_h - 8) + 1))
                    glyphs = max(1, int((cell_w - 16) / (size * 0.85)) - int(rng.integers(0, 3)))
                    text_marks(rng, draw, left + c * cell_w + 6,
                               top + r * cell_h + (cell_h - size) / 2, glyphs, size)

    for _ in range(int(rng.integers(4, 9) * scale)):  # strokes crossing anywhere
        seg = random_segment(rng, width, height, 60, 0.8 * short_side)
        stroke(draw, seg, int(rng.integers(1, 6)), ink(rng))
        truth.append(seg)

    for _ in range(int(rng.integers(1, 4))):  # dashed lines
        seg = random_segment(rng, width, height, 150, 0.8 * short_side)
        x0, y0, x1, y1 = seg
        length = math.hypot(x1 - x0, y1 - y0)
        ux, uy = (x1 - x0) / length, (y1 - y0) / length
        dash, gap = rng.uniform(12, 40), rng.uniform(3, 8)
        w, colour = int(rng.integers(1, 4)), ink(rng)
        t = 0.0
        while t < length:
            e = min(length, t + dash)
            draw.line([(x0 + ux * t, y0 + uy * t), (x0 + ux * e, y0 + uy * e)], fill=colour, width=w)
            t = e + gap
        truth.append(seg)

    for _ in range(int(rng.integers(3, 9) * scale)):  # lines of words
        size = int(rng.integers(9, 22))
        glyphs = int(rng.integers(3, 12))
        x = rng.uniform(10, max(11, width - glyphs * size - 10))
        y = rng.uniform(10, height - size - 10)
        text_marks(rng, draw, x, y, glyphs, size)

    for _ in range(int(rng.integers(2, 7))):  # rings
        r = rng.uniform(15, 120)
        cx, cy = rng.uniform(r + 2, width - r - 2), rng.uniform(r + 2, height - r - 2)
        draw.ellipse([cx - r, cy - r, cx + r, cy + r], outline=ink(rng), width=int(rng.integers(1, 4)))

    for _ in range(int(rng.integers(20, 101) * scale)):  # specks
        r = rng.uniform(0.8, 3)
        cx, cy = rng.uniform(0, width), rng.uniform(0, height)
        draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=ink(rng))

    pixels = np.array(picture)
    salt = rng.random((height, width)) < rng.uniform(0.001, 0.005)
    pixels[salt] = rng.integers(0, 90, (int(salt.sum()), 1))
    picture = Image.fromarray(pixels)

    if seed % 3 == 0:  # through JPEG at a moderate quality
        buffer = io.BytesIO()
        picture.save(buffer, "JPEG", quality=int(rng.integers(50, 76)))
        picture = Image.open(io.BytesIO(buffer.getvalue())).convert("RGB")
    return picture, truth


def convex_quad(rng, width, height):
    radius = rng.uniform(70, min(width, height) / 3)
    cx = rng.uniform(radius * 0.5, width - radius * 0.5)
    cy = rng.uniform(radius * 0.5, height - radius * 0.5)
    while True:
        angles = np.sort(rng.uniform(0, 2 * math.pi, 4))
        gaps = np.diff(np.append(angles, angles[0] + 2 * math.pi))
        if gaps.min() > math.radians(45) and gaps.max() < math.radians(170):
            break
    radii = radius * rng.uniform(0.75, 1.15, 4)
    quad = [(cx + r * math.cos(a), cy + r * math.sin(a)) for r, a in zip(radii, angles)]
    return [(float(np.clip(x, 4, width - 5)), float(np.clip(y, 4, height - 5))) for x, y in quad]


def visible_sides(quads, label, grey, width, height):
    """The stretches of each quad's sides that show: its own fill inside,
    something else outside, and enough contrast across."""
    truth = []
    for k, quad in enumerate(quads):
        cx = sum(p[0] for p in quad) / 4
        cy = sum(p[1] for p in quad) / 4
        for i in range(4):
            (x0, y0), (x1, y1) = quad[i], quad[(i + 1) % 4]
            length = math.hypot(x1 - x0, y1 - y0)
            ux, uy = (x1 - x0) / length, (y1 - y0) / length
            nx, ny = -uy, ux
            if (cx - x0) * nx + (cy - y0) * ny < 0:
                nx, ny = -nx, -ny
            t = np.arange(0.0, length + 1e-9, 1.0)
            px, py = x0 + ux * t, y0 + uy * t
            ix, iy = np.rint(px + 3 * nx).astype(int), np.rint(py + 3 * ny).astype(int)
            ox, oy = np.rint(px - 3 * nx).astype(int), np.rint(py - 3 * ny).astype(int)
            inside = (ix >= 0) & (ix < width) & (iy >= 0) & (iy < height)
            inside &= (ox >= 0) & (ox < width) & (oy >= 0) & (oy < height)
            ix, iy = np.clip(ix, 0, width - 1), np.clip(iy, 0, height - 1)
            ox, oy = np.clip(ox, 0, width - 1), np.clip(oy, 0, height - 1)
            shows = inside & (label[iy, ix] == k + 1) & (label[oy, ox] != k + 1)
            shows &= np.abs(grey[iy, ix] - grey[oy, ox]) >= 20
            run_start = None
            for j in range(len(t) + 1):
                on = j < len(t) and shows[j]
                if on and run_start is None:
                    run_start = j
                elif not on and run_start is not None:
                    a, b = t[run_start], t[j - 1]
                    if b - a >= 20:
                        truth.append([round(x0 + ux * a, 2), round(y0 + uy * a, 2),
                                      round(x0 + ux * b, 2), round(y0 + uy * b, 2)])
                    run_start = None
    return truth


def make_scene(seed):
    rng = np.random.default_rng(seed)
    width, height = picture_size(rng)
    scale = math.sqrt(width * height / (800 * 600))
    picture = Image.fromarray(shaded_ground(rng, width, height, 70, 190))
    labels = Image.new("I", (width, height), 0)
    draw, draw_label = ImageDraw.Draw(picture), ImageDraw.Draw(labels)
    quads = []
    for k in range(int(rng.integers(5, 11) * scale)):
        quad = convex_quad(rng, width, height)
        colour = tuple(int(v) for v in rng.integers(0, 256, 3))
        draw.polygon(quad, fill=colour)
        draw_label.polygon(quad, fill=k + 1)
        quads.append(quad)
    clean = np.array(picture).astype(np.float64)
    grey = clean @ np.array([0.299, 0.587, 0.114])
    truth = visible_sides(quads, np.array(labels), grey, width, height)
    picture = picture.filter(ImageFilter.GaussianBlur(radius=rng.uniform(1.0, 2.0)))
    noisy = np.array(picture).astype(np.float64)
    noisy += rng.normal(0, rng.uniform(4, 18), noisy.shape)
    return Image.fromarray(np.clip(np.rint(noisy), 0, 255).astype(np.uint8)), truth


MAKERS = {"drawing": make_drawing, "scene": make_scene}


def make_set(folder, name):
    """Writes set `name` into folder/name unless it is there; returns its
    list of pictures: {"name", "kind", "png", "truth"}."""
    where = os.path.join(folder, name)
    listing = os.path.join(where, "set.json")
    if os.path.exists(listing):
        with open(listing) as f:
            return json.load(f)
    os.makedirs(where, exist_ok=True)
    pictures = []
    for kind, count, first_seed in SETS[name]:
        for seed in range(first_seed, first_seed + count):
            picture, truth = MAKERS[kind](seed)
            stem = os.path.join(where, f"{kind}-{seed}")
            picture.save(stem + ".png")
            with open(stem + ".json", "w") as f:
                json.dump({"kind": kind, "width": picture.width, "height": picture.height,
                           "segments": truth}, f)
            pictures.append({"name": f"{kind}-{seed}", "kind": kind, "png": stem + ".png",
                             "truth": truth})
    with open(listing + ".part", "w") as f:
        json.dump(pictures, f)
    os.replace(listing + ".part", listing)
    return pictures
