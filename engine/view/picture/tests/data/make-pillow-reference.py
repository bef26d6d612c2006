#!/usr/bin/python3
"""Writes the resampling test's picture and Pillow's bilinear enlargements
of it (2x and 3.5x) as binary PPM files into this folder.

Run by hand when the test picture changes:
    /usr/bin/python3 make-pillow-reference.py
"""
import os
import random

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 40, 30


def picture():
    rnd = random.Random(20261213)
    img = Image.new("RGB", (W, H))
    px = img.load()
    for y in range(H):
        for x in range(W):
            # smooth ramps with a few hard edges and some noise
            r = (x * 255) // (W - 1)
            g = (y * 255) // (H - 1)
            b = 230 if (x // 8 + y // 6) % 2 else 30
            n = rnd.randint(-20, 20)
            px[x, y] = (max(0, min(255, r + n)), g, max(0, min(255, b - n)))
    return img


def main():
    src = picture()
    src.save(os.path.join(HERE, "resample-source.ppm"))
    src.resize((W * 2, H * 2), Image.BILINEAR).save(os.path.join(HERE, "resample-pil-2x.ppm"))
    src.resize((W * 7 // 2, H * 7 // 2), Image.BILINEAR).save(os.path.join(HERE, "resample-pil-3.5x.ppm"))


if __name__ == "__main__":
    main()
