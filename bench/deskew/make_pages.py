#!/usr/bin/python3
"""The deskew bench's pages: A4 at 150 dpi, made from a fixed seed.

    /usr/bin/python3 bench/deskew/make_pages.py [DIR]     (default /tmp/linefinder-deskew)

Writes DIR/pages.tsv (name, degrees, kind) and one picture a page. A text page
is laid out straight, turned counter-clockwise by its angle (text rising to the
right for a positive one) about its centre with white filled in, then spoilt
the way scans are: noise, blur, JPEG, 1 bit. Two thirds of the angles are
spread over +-45 degrees, a third lie under 1 degree. Three pages have nothing
to go by (blank, noise, a photograph alone); they are listed with kind
"nothing" and their angle 0.

Needs Pillow and numpy (python3-pil, python3-numpy) and the fonts of
fonts-dejavu-core, fonts-liberation2 and fonts-ipafont-gothic. The photo blocks
come from ../shared/samples beside the project.
"""
import io
import os
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

SEED = 20261217
WIDTH, HEIGHT = 1240, 1754  # A4 at 150 dpi
TEXT_PAGES = 45
HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "samples"))

FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
]
WORDS = (
    "the of and to in is that for it as with was on be by this are from at or an have "
    "not which but all were when we there can been has more if will one would their "
    "line page scan skew straight angle picture detect edge vote table column paper "
    "office letter invoice report number total amount date account customer order "
    "measure result method value system process document reader printer margin"
).split()
JAPANESE = "直線を検出する画像ファイルを読み込む二値化表示されている文書の傾きを補正"
LAYOUTS = ["one column", "two columns", "table", "photo"]
SPOILS = ["clean", "noise", "blur", "jpeg", "1 bit", "noise+jpeg", "blur+1 bit"]


def sentence(rng, font_path):
    if font_path.endswith("ipag.ttf") and rng.random() < 0.5:
        n = rng.randint(4, 14)
        start = rng.randrange(len(JAPANESE) - n)
        return JAPANESE[start : start + n]
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))


def text_block(draw, rng, font, font_path, box, ragged=True):
    """Lines of words filling box = (x0, y0, x1, y1); returns the y after them."""
    x0, y0, x1, y1 = box
    ascent, descent = font.getmetrics()
    pitch = int((ascent + descent) * rng.uniform(1.15, 1.6))
    y = y0
    while y + pitch <= y1:
        if rng.random() < 0.08:  # a paragraph break
            y += pitch
            continue
        x = x0 + (rng.randint(0, 3) * pitch if rng.random() < 0.1 else 0)
        end = x1 - (rng.randint(0, (x1 - x0) // 2) if ragged and rng.random() < 0.2 else 0)
        while True:
            word = sentence(rng, font_path)
            w = draw.textlength(word + " ", font=font)
            if x + w > end:
                break
            draw.text((x, y), word, fill=0, font=font)
            x += w
        y += pitch
    return y


def photo_block(rng, w, h):
    names = sorted(n for n in os.listdir(SAMPLES) if n.lower().endswith((".bmp", ".png", ".jpg")))
    photo = Image.open(os.path.join(SAMPLES, rng.choice(names))).convert("L")
    scale = max(w / photo.width, h / photo.height)
    photo = photo.resize((max(w, int(photo.width * scale) + 1), max(h, int(photo.height * scale) + 1)))
    x, y = rng.randint(0, photo.width - w), rng.randint(0, photo.height - h)
    return photo.crop((x, y, x + w, y + h))


def straight_page(rng, layout):
    page = Image.new("L", (WIDTH, HEIGHT), 255)
    draw = ImageDraw.Draw(page)
    font_path = rng.choice(FONTS)
    points = rng.choice([8, 9, 10, 11, 12, 14, 16])
    font = ImageFont.truetype(font_path, round(points * 150 / 72))
    title = ImageFont.truetype(font_path, round(points * 1.8 * 150 / 72))
    margin = rng.randint(100, 180)
    left, right, top, bottom = margin, WIDTH - margin, margin, HEIGHT - margin
    if rng.random() < 0.7:
        draw.text((left, top), sentence(rng, font_path).title(), fill=0, font=title)
        top += int(sum(title.getmetrics()) * 1.8)
    if layout == "one column":
        text_block(draw, rng, font, font_path, (left, top, right, bottom))
    elif layout == "two columns":
        gap = rng.randint(30, 60)
        middle = (left + right) // 2
        text_block(draw, rng, font, font_path, (left, top, middle - gap // 2, bottom))
        text_block(draw, rng, font, font_path, (middle + gap // 2, top, right, bottom))
    elif layout == "table":
        y = text_block(draw, rng, font, font_path, (left, top, right, top + (bottom - top) // 4))
        rows, cols = rng.randint(8, 20), rng.randint(3, 6)
        row_h = int(sum(font.getmetrics()) * 1.7)
        widths = [rng.uniform(1, 3) for _ in range(cols)]
        xs = [left]
        for wv in widths:
            xs.append(xs[-1] + int((right - left) * wv / sum(widths)))
        ruled = rng.random() < 0.6
        for r in range(rows + 1):
            if ruled or r in (0, 1, rows):
                draw.line([(left, y + r * row_h), (xs[-1], y + r * row_h)], fill=0, width=2)
        if ruled:
            for x in xs:
                draw.line([(x, y), (x, y + rows * row_h)], fill=0, width=2)
        for r in range(rows):
            for c in range(cols):
                cell = rng.choice(WORDS) if c == 0 or rng.random() < 0.3 else str(rng.randint(1, 99999))
                draw.text((xs[c] + 8, y + r * row_h + row_h // 6), cell, fill=0, font=font)
        y += rows * row_h + row_h
        text_block(draw, rng, font, font_path, (left, y, right, bottom))
    else:  # photo
        pw, ph = rng.randint((right - left) // 3, right - left), rng.randint(250, 600)
        py_ = rng.randint(top, top + (bottom - top) // 3)
        px = left if pw > (right - left) * 0.7 else rng.choice([left, right - pw])
        page.paste(photo_block(rng, pw, ph), (px, py_))
        if px == left and pw < (right - left) * 0.7:
            text_block(draw, rng, font, font_path, (px + pw + 30, py_, right, py_ + ph))
        elif pw < (right - left) * 0.7:
            text_block(draw, rng, font, font_path, (left, py_, px - 30, py_ + ph))
        text_block(draw, rng, font, font_path, (left, top, right, py_ - 20))
        text_block(draw, rng, font, font_path, (left, py_ + ph + 30, right, bottom))
    return page


def spoil(rng, page, how):
    """The page as a scanner or camera leaves it; returns (image, suffix)."""
    if "blur" in how:
        page = page.filter(ImageFilter.GaussianBlur(rng.uniform(0.8, 2.0)))
    if "noise" in how:
        a = np.asarray(page, dtype=np.float32)
        noise = np.random.default_rng(rng.randrange(1 << 30)).normal(0, rng.uniform(10, 30), a.shape)
        page = Image.fromarray(np.clip(a + noise, 0, 255).astype(np.uint8))
    if "1 bit" in how:
        return page.point(lambda v: 255 if v > 150 else 0).convert("1"), ".png"
    if "jpeg" in how:
        out = io.BytesIO()
        page.convert("RGB").save(out, "JPEG", quality=rng.randint(40, 85))
        return Image.open(io.BytesIO(out.getvalue())), ".jpg"
    return page, ".png"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/linefinder-deskew"
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(SEED)
    rows = []
    for i in range(TEXT_PAGES):
        degrees = round(rng.uniform(-1, 1) if i % 3 == 0 else rng.uniform(-45, 45), 3)
        layout = LAYOUTS[i % len(LAYOUTS)]
        how = SPOILS[(i // len(LAYOUTS) + i) % len(SPOILS)]
        page = straight_page(rng, layout)
        turned = page.rotate(degrees, resample=Image.BICUBIC, fillcolor=255)
        image, suffix = spoil(rng, turned, how)
        name = f"page{i:02d}{suffix}"
        image.save(os.path.join(folder, name))
        rows.append((name, degrees, f"{layout}, {how}"))
    nothing = {
        "blank.png": Image.new("L", (WIDTH, HEIGHT), 255),
        "noise.png": Image.fromarray(
            np.random.default_rng(SEED).integers(0, 256, (HEIGHT, WIDTH), dtype=np.uint8)),
        "photo.png": photo_block(rng, WIDTH, HEIGHT),
    }
    for name, image in nothing.items():
        image.save(os.path.join(folder, name))
        rows.append((name, 0.0, "nothing"))
    with open(os.path.join(folder, "pages.tsv"), "w") as f:
        f.write("name\tdegrees\tkind\n")
        for name, degrees, kind in rows:
            f.write(f"{name}\t{degrees:.3f}\t{kind}\n")
    print(f"{len(rows)} pages in {folder}")


if __name__ == "__main__":
    main()
