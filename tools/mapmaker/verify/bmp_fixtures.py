#!/usr/bin/env python3
"""BMP fixtures for the engine's picture composition, made with Pillow and
ImageMagick (`bmp3:`), and what the composition must give, computed from
Pillow's decoding of the same files.

Writes into OUT_DIR the BMP files and cases.json: a list of
{background, arrow (a single magenta pixel for a background alone), composed: true/false, width, height,
expected: file of the composed picture as 3 bytes (blue, green, red) per
pixel in the BMP's stored row order (bottom row first), rows padded to 4}.

Composition (the engine's): the background to 24 bits (8 bits through the
palette, 16 bits 5-5-5 shifted to 8 bits, 24 copied, 32 by its colour
bytes, alpha ignored); the arrow over it from the corner of the first
stored row where the two overlap: magenta (255, 0, 255) skipped for 8, 16
(0x7C1F) and 24 bits, 32 bits blended by alpha.  A 16-bit picture with a
compression field is refused as a background and not drawn as an arrow.

Usage: bmp_fixtures.py OUT_DIR
"""
import json
import os
import struct
import subprocess
import sys

from PIL import Image


def stored_rows(path):
    """Pillow's pixels of a BMP as (r, g, b), bottom row first (the stored
    order of a bottom-up file)."""
    image = Image.open(path).convert("RGB")
    w, h = image.size
    px = list(image.getdata())
    return [px[y * w:(y + 1) * w] for y in range(h - 1, -1, -1)]


def head(path):
    d = open(path, "rb").read()
    offset, _, width, height, _, bits, compression = struct.unpack_from("<IIiiHHI", d, 10)
    return d, offset, width, height, bits, compression


def alpha_rows(path):
    """The fourth byte of each pixel of a 32-bit BMP, bottom row first."""
    d, offset, w, h, bits, _ = head(path)
    assert bits == 32
    return [[d[offset + y * w * 4 + 4 * x + 3] for x in range(w)] for y in range(h)]


def compose(background, arrow):
    _, _, w, h, bits, compression = head(background)
    if bits == 16 and compression != 0:
        return None
    rows = stored_rows(background)
    if bits == 16:  # Pillow widens by repeating high bits; the engine shifts
        rows = [[tuple(c & 0xF8 for c in p) for p in row] for row in rows]
    if arrow:
        _, _, aw, ah, abits, acomp = head(arrow)
        if not (abits == 16 and acomp != 0):
            top = stored_rows(arrow)
            if abits == 16:
                top = [[tuple(c & 0xF8 for c in p) for p in row] for row in top]
            alpha = alpha_rows(arrow) if abits == 32 else None
            for y in range(min(h, ah)):
                for x in range(min(w, aw)):
                    p = top[y][x]
                    if abits == 32:
                        a = alpha[y][x]
                        if a == 0:
                            continue
                        if a < 255:
                            p = tuple(((255 - a) * b + a * c) // 255 for b, c in zip(rows[y][x], p))
                    elif p == (255, 0, 255) or (abits == 16 and p == (248, 0, 248)):
                        continue
                    rows[y][x] = p
    stride = (w * 3 + 3) & ~3
    out = b""
    for row in rows:
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        out += line + bytes(stride - len(line))
    return out


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)  # noqa: E731

    # Backgrounds: odd widths everywhere, so every row is padded.
    colours = Image.new("RGB", (7, 5))
    colours.putdata([(i * 37 % 256, i * 71 % 256, i * 91 % 256) for i in range(35)])
    colours.save(p("bg24-pillow.bmp"))
    colours.save(p("source.png"))
    subprocess.run(["convert", p("source.png"), "-type", "Palette", "-compress", "None", "bmp3:" + p("bg8-im.bmp")],
                   check=True)
    subprocess.run(["convert", p("source.png"), "-type", "TrueColor", "bmp3:" + p("bg24-im.bmp")], check=True)
    colours.quantize(12).save(p("bg8-pillow.bmp"))
    white = Image.new("RGB", (7, 5), (255, 255, 255))
    white.save(p("white.bmp"))
    # 16 bits 5-5-5 without compression: Pillow does not write these, so by
    # hand (Pillow reads them).
    words = [(i * 0x0421 + 0x1000) & 0x7FFF for i in range(35)]
    stride = (7 * 2 + 3) & ~3
    rows = b"".join(b"".join(struct.pack("<H", words[y * 7 + x]) for x in range(7)).ljust(stride, b"\0")
                    for y in range(5))
    open(p("bg16.bmp"), "wb").write(b"BM" + struct.pack("<IIIIiiHHIIiiII", 54 + len(rows), 0, 54, 40, 7, 5, 1, 16, 0,
                                                         len(rows), 2835, 2835, 0, 0) + rows)
    # ImageMagick's 16-bit bmp3 carries a bit-field compression field.
    subprocess.run(["convert", p("source.png"), "-define", "bmp:subtype=RGB565", "bmp3:" + p("bg16-bitfields.bmp")],
                   check=True)
    # 32 bits with alpha: ImageMagick keeps it when asked; the engine ignores it.
    rgba = Image.new("RGBA", (7, 5))
    rgba.putdata([(i * 37 % 256, i * 71 % 256, i * 91 % 256, (0, 128, 255)[i % 3]) for i in range(35)])
    rgba.save(p("alpha.png"))
    subprocess.run(["convert", p("alpha.png"), "-define", "bmp3:alpha=true", "bmp3:" + p("bg32-im.bmp")], check=True)

    # Arrows: magenta-keyed 24 and 8 bits, 32 bits with alpha 0/128/255,
    # one larger than the backgrounds (drawn only where they overlap).
    key = Image.new("RGB", (9, 6), (255, 0, 255))
    for x in range(9):
        key.putpixel((x, x % 6), (10, 200, 30))
        key.putpixel((x, 5 - x % 6), (250, 250, 10))
    key.save(p("arrow24-pillow.bmp"))
    key.convert("P", palette=Image.ADAPTIVE, colors=3).save(p("arrow8-pillow.bmp"))
    key.save(p("key.png"))
    subprocess.run(["convert", p("key.png"), "-type", "TrueColor", "bmp3:" + p("arrow24-im.bmp")], check=True)
    subprocess.run(["convert", p("alpha.png"), "-define", "bmp3:alpha=true", "bmp3:" + p("arrow32-im.bmp")],
                   check=True)
    small = Image.new("RGB", (3, 2), (255, 0, 255))
    small.putpixel((1, 0), (1, 2, 3))
    small.save(p("arrow24-small.bmp"))
    Image.new("RGB", (1, 1), (255, 0, 255)).save(p("nothing.bmp"))  # for a background alone

    cases = []
    pairs = [(bg, "nothing.bmp") for bg in ("bg8-im.bmp", "bg8-pillow.bmp", "bg16.bmp", "bg24-pillow.bmp", "bg24-im.bmp",
                                   "bg32-im.bmp", "bg16-bitfields.bmp")]
    pairs += [(bg, arrow) for bg in ("bg24-pillow.bmp", "bg16.bmp", "bg8-im.bmp")
              for arrow in ("arrow24-pillow.bmp", "arrow8-pillow.bmp", "arrow24-im.bmp", "arrow32-im.bmp",
                            "arrow24-small.bmp", "bg16-bitfields.bmp")]
    pairs += [("white.bmp", "arrow32-im.bmp")]  # the 128-over-white blend
    for n, (bg, arrow) in enumerate(pairs):
        composed = compose(p(bg), p(arrow) if arrow else None)
        _, _, w, h, _, _ = head(p(bg))
        case = {"background": bg, "arrow": arrow, "composed": composed is not None, "width": w, "height": h}
        if composed is not None:
            case["expected"] = f"expected-{n}.rgb"
            open(p(case["expected"]), "wb").write(composed)
        cases.append(case)
    json.dump(cases, open(p("cases.json"), "w"), indent=1)


if __name__ == "__main__":
    main()
