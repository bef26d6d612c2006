#!/usr/bin/env python3
"""Draws the images of the engine configuration folder ("\\APP\\cfg2") and
one vehicle icon set, all plainly simple and our own:

  wp/1 .. wp/5            five coloured flags (PNG with alpha), 16 x 16
  cursor/1                a cross-hair (PNG with alpha), 17 x 17
  center/1                a ring (24-bit BMP, magenta key), 17 x 17
  vehicle2d/1 .. 24       an arrow turned in 15 degree steps, frame k
                          heading (k - 1) x 15 degrees clockwise from north
                          (PNG with alpha), 24 x 24
  vehicle3d/1             a larger arrow (PNG with alpha), 32 x 32
  real2d/1 .. 24          the same turns as a filled car outline (24-bit
                          BMP, magenta key), 24 x 24
  real3d/1                a larger car outline (24-bit BMP), 32 x 32
  dir/1                   the direction marker, a narrow arrow (PNG), 16 x 16
  veh/arrow.veh           a vehicle icon set: a zip of frames show0 .. show23
                          (PNG), the arrow turning once round
  areastart/1             the area map's start marker, a green pin whose tip
                          is pixel (10, 29) (PNG with alpha), 21 x 30; the
                          program looks for it as "\\APP\\icon\\icon\\1.png",
                          where scripts/device-tree.sh and make-demo copy it

Deterministic: the same files every run (fixed zip dates, no PNG time).
Usage: cfgimages.py OUT_DIR     (OUT_DIR is written as the folder "cfg2")
"""
import io
import math
import os
import sys
import zipfile

from PIL import Image, ImageDraw

MAGENTA = (255, 0, 255)
FLAG_COLOURS = [(220, 40, 40), (40, 160, 60), (40, 90, 220), (240, 180, 20), (150, 60, 190)]


def turned(points, degrees, centre):
    """Points of a shape drawn heading north, turned clockwise."""
    a = math.radians(degrees)
    cx, cy = centre
    return [(cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a)) for x, y in points]


def arrow(size, degrees, fill, outline, background):
    s = size / 24.0
    shape = [(0, -10 * s), (7 * s, 8 * s), (0, 4 * s), (-7 * s, 8 * s)]
    image = Image.new("RGBA" if len(background) == 4 else "RGB", (size, size), background)
    ImageDraw.Draw(image).polygon(turned(shape, degrees, (size / 2, size / 2)), fill=fill, outline=outline)
    return image


def car(size, degrees):
    s = size / 24.0
    body = [(-5 * s, -10 * s), (5 * s, -10 * s), (6 * s, 9 * s), (-6 * s, 9 * s)]
    image = Image.new("RGB", (size, size), MAGENTA)
    draw = ImageDraw.Draw(image)
    draw.polygon(turned(body, degrees, (size / 2, size / 2)), fill=(200, 40, 40), outline=(60, 0, 0))
    window = [(-4 * s, -6 * s), (4 * s, -6 * s), (4 * s, -2 * s), (-4 * s, -2 * s)]
    draw.polygon(turned(window, degrees, (size / 2, size / 2)), fill=(180, 220, 250))
    return image


def flag(colour):
    image = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, 1, 15], fill=(40, 40, 40, 255))  # the pole, its foot at the bottom-left
    draw.polygon([(2, 0), (15, 4), (2, 8)], fill=colour + (255,), outline=(0, 0, 0, 255))
    return image


def cross_hair():
    image = Image.new("RGBA", (17, 17), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for width, colour in ((3, (255, 255, 255, 160)), (1, (0, 0, 0, 255))):
        draw.line([(8, 0), (8, 16)], fill=colour, width=width)
        draw.line([(0, 8), (16, 8)], fill=colour, width=width)
    return image


def ring():
    image = Image.new("RGB", (17, 17), MAGENTA)
    draw = ImageDraw.Draw(image)
    draw.ellipse([1, 1, 15, 15], outline=(0, 0, 0), width=2)
    draw.ellipse([4, 4, 12, 12], outline=(230, 30, 30), width=2)
    return image


def pin():
    """A map pin: a round head and a point whose tip is pixel (10, 29)."""
    image = Image.new("RGBA", (21, 30), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    outline, fill = (0, 60, 20, 255), (40, 170, 70, 255)
    draw.polygon([(3, 14), (17, 14), (10, 29)], fill=outline)
    draw.polygon([(5, 14), (15, 14), (10, 26)], fill=fill)
    draw.ellipse([0, 0, 20, 20], fill=fill, outline=outline, width=2)
    draw.ellipse([6, 6, 14, 14], fill=(255, 255, 255, 255))
    return image


def png(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=False)
    return out.getvalue()


def bmp(image):
    out = io.BytesIO()
    image.convert("RGB").save(out, "BMP")
    return out.getvalue()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def images():
    """(path below cfg2, bytes) of every file."""
    out = []
    for i, colour in enumerate(FLAG_COLOURS, 1):
        out.append((f"wp/{i}.png", png(flag(colour))))
    out.append(("cursor/1.png", png(cross_hair())))
    out.append(("center/1.bmp", bmp(ring())))
    for k in range(1, 25):
        out.append((f"vehicle2d/{k}.png", png(arrow(24, (k - 1) * 15, (30, 110, 230, 255), (0, 0, 0, 255), (0, 0, 0, 0)))))
        out.append((f"real2d/{k}.bmp", bmp(car(24, (k - 1) * 15))))
    out.append(("vehicle3d/1.png", png(arrow(32, 0, (30, 110, 230, 255), (0, 0, 0, 255), (0, 0, 0, 0)))))
    out.append(("real3d/1.bmp", bmp(car(32, 0))))
    out.append(("dir/1.png", png(arrow(16, 0, (240, 120, 0, 255), (90, 40, 0, 255), (0, 0, 0, 0)))))
    out.append(("areastart/1.png", png(pin())))
    veh = io.BytesIO()
    with zipfile.ZipFile(veh, "w", zipfile.ZIP_DEFLATED) as z:
        for k in range(24):
            info = zipfile.ZipInfo(f"show{k}.png", date_time=(2013, 8, 3, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, png(arrow(24, k * 15, (20, 170, 90, 255), (0, 0, 0, 255), (0, 0, 0, 0))))
    out.append(("veh/arrow.veh", veh.getvalue()))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: cfgimages.py OUT_DIR")
    root = sys.argv[1]
    files = images()
    for name, data in files:
        write(os.path.join(root, name), data)
    listing = "".join(f"{name}\t{len(data)}\n" for name, data in files)
    write(os.path.join(root, "IMAGES.tsv"), ("# file\tbytes (tools/cfgimages/cfgimages.py; our own drawings)\n" +
                                             listing).encode())
    print(f"cfgimages: {len(files)} files written to {root}")


if __name__ == "__main__":
    main()
