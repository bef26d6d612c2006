"""Decoders of grid files and of the compressed textures their tiles hold,
written from the formats' definitions (not from the engine's code).
Used by the engine's tests as a second opinion.

    texture.py pvrtc WIDTH HEIGHT BPP IN OUT   raw PVRTC data -> RGBA bytes
    texture.py etc1 WIDTH HEIGHT IN OUT        raw ETC1 data -> RGBA bytes
    texture.py grid FILE OUT                   every tile of every level, in
                                               level-table and tile-table
                                               order, as 24-bit B, G, R
                                               (absent tiles left out); prints
                                               "level column row" per tile

PVRTC: blocks of 8 bytes (a little-endian modulation word, then the colour
word) in Morton order, 4 x 4 pixels at 4 bits per pixel, 8 x 4 at 2.  Each
block holds two low-resolution colours A and B; the full-resolution A and B
images are bilinear upscales whose samples sit at the block centres, the
texture repeating at its borders; each pixel blends them by its modulation
weight out of 8.
"""
import struct
import sys

WEIGHTS = (0, 3, 5, 8)


def twiddle(xb, yb, x, y):
    """Morton number of block (x, y): y bits in the even places, x bits in the
    odd ones, over the smaller side; the longer side's high bits on top."""
    small = min(xb, yb)
    out, bit, shift = 0, 1, 0
    while bit < small:
        if y & bit:
            out |= 1 << (2 * shift)
        if x & bit:
            out |= 1 << (2 * shift + 1)
        bit <<= 1
        shift += 1
    rest = (x if yb < xb else y) >> shift
    return out | (rest << (2 * shift))


def colour_a(w):
    """5-bit red, green, blue and 4-bit alpha of colour A (bits 1..15)."""
    if w & 0x8000:
        b4 = (w >> 1) & 0xF
        return ((w >> 10) & 31, (w >> 5) & 31, (b4 << 1) | (b4 >> 3), 15)
    a3, r4, g4, b3 = (w >> 12) & 7, (w >> 8) & 0xF, (w >> 4) & 0xF, (w >> 1) & 7
    return ((r4 << 1) | (r4 >> 3), (g4 << 1) | (g4 >> 3), (b3 << 2) | (b3 >> 1), a3 << 1)


def colour_b(w):
    """Colour B (bits 16..31)."""
    if w & 0x80000000:
        return ((w >> 26) & 31, (w >> 21) & 31, (w >> 16) & 31, 15)
    a3, r4, g4, b4 = (w >> 28) & 7, (w >> 24) & 0xF, (w >> 20) & 0xF, (w >> 16) & 0xF
    return ((r4 << 1) | (r4 >> 3), (g4 << 1) | (g4 >> 3), (b4 << 1) | (b4 >> 3), a3 << 1)


def decode_pvrtc(data, width, height, bpp):
    bw, bh = (8, 4) if bpp == 2 else (4, 4)
    xb, yb = width // bw, height // bh
    if len(data) < xb * yb * 8:
        raise ValueError("short PVRTC data")
    ca, cb, mode = {}, {}, {}
    weight = [[0] * width for _ in range(height)]
    for by in range(yb):
        for bx in range(xb):
            mod, col = struct.unpack_from("<II", data, 8 * twiddle(xb, yb, bx, by))
            ca[bx, by], cb[bx, by] = colour_a(col & 0xFFFF), colour_b(col)
            flag = col & 1
            if bpp == 4:
                for i in range(16):
                    v = (mod >> (2 * i)) & 3
                    w = (0, 4, 14, 8)[v] if flag else WEIGHTS[v]
                    weight[by * 4 + i // 4][bx * 4 + i % 4] = w
                continue
            if not flag:
                mode[bx, by] = 0
                for i in range(32):
                    weight[by * 4 + i // 8][bx * 8 + i % 8] = 8 if (mod >> i) & 1 else 0
                continue
            m = 1
            if mod & 1:
                m = 3 if mod & (1 << 20) else 2
                mod = (mod | (1 << 20)) if mod & (1 << 21) else (mod & ~(1 << 20))
            mod = (mod | 1) if mod & 2 else (mod & ~1)
            mode[bx, by] = m
            k = 0
            for py in range(4):
                for px in range(8):
                    if (px ^ py) & 1 == 0:
                        weight[by * 4 + py][bx * 8 + px] = WEIGHTS[(mod >> (2 * k)) & 3]
                        k += 1

    def w(px, py):
        return weight[py % height][px % width]

    out = bytearray(width * height * 4)
    total = bw * bh
    for py in range(height):
        fy = (py - bh // 2) % height
        wy, oy = fy // bh, fy % bh
        for px in range(width):
            fx = (px - bw // 2) % width
            wx, ox = fx // bw, fx % bw
            corners = [((wx, wy), (bw - ox) * (bh - oy)), (((wx + 1) % xb, wy), ox * (bh - oy)),
                       ((wx, (wy + 1) % yb), (bw - ox) * oy), (((wx + 1) % xb, (wy + 1) % yb), ox * oy)]

            def up(colours, ch):
                v = sum(colours[k][ch] * f for k, f in corners)
                # v is a 5-bit colour (4-bit alpha) times `total`; widen to 8 bits
                # as c << 3 | c >> 2 (alpha a * 17) would for an exact value.
                if ch == 3:
                    return v * 16 // total + v // total
                return v * 8 // total + v // (total * 4)

            a = [up(ca, ch) for ch in range(4)]
            b = [up(cb, ch) for ch in range(4)]
            own = (px // bw, py // bh)
            if bpp == 4 or mode[own] == 0 or (px ^ py) & 1 == 0:
                m = w(px, py)
            elif mode[own] == 1:
                m = (w(px, py - 1) + w(px, py + 1) + w(px - 1, py) + w(px + 1, py) + 2) // 4
            elif mode[own] == 2:
                m = (w(px - 1, py) + w(px + 1, py) + 1) // 2
            else:
                m = (w(px, py - 1) + w(px, py + 1) + 1) // 2
            punch = m > 10
            if punch:
                m -= 10
            o = 4 * (py * width + px)
            for ch in range(3):
                out[o + ch] = (a[ch] * (8 - m) + b[ch] * m) // 8
            out[o + 3] = 0 if punch else (a[3] * (8 - m) + b[3] * m) // 8
    return bytes(out)


ETC_TABLES = ((2, 8), (5, 17), (9, 29), (13, 42), (18, 60), (24, 80), (33, 106), (47, 183))


def decode_etc1(data, width, height):
    bw, bh = (width + 3) // 4, (height + 3) // 4
    if len(data) < bw * bh * 8:
        raise ValueError("short ETC1 data")
    out = bytearray(width * height * 4)
    for by in range(bh):
        for bx in range(bw):
            blk = data[8 * (by * bw + bx):8 * (by * bw + bx) + 8]
            diff, flip = blk[3] & 2, blk[3] & 1
            bases = [[0] * 3, [0] * 3]
            for c in range(3):
                if diff:
                    v = blk[c] >> 3
                    d = blk[c] & 7
                    v2 = (v + (d - 8 if d >= 4 else d)) & 31
                    bases[0][c], bases[1][c] = (v << 3) | (v >> 2), (v2 << 3) | (v2 >> 2)
                else:
                    bases[0][c], bases[1][c] = (blk[c] >> 4) * 17, (blk[c] & 15) * 17
            tables = ((blk[3] >> 5) & 7, (blk[3] >> 2) & 7)
            bits = int.from_bytes(blk[4:8], "big")
            for x in range(4):
                for y in range(4):
                    px, py = bx * 4 + x, by * 4 + y
                    if px >= width or py >= height:
                        continue
                    i = x * 4 + y
                    idx = ((bits >> (16 + i)) & 1) << 1 | ((bits >> i) & 1)
                    sub = (y >= 2) if flip else (x >= 2)
                    a, b = ETC_TABLES[tables[sub]]
                    delta = (a, b, -a, -b)[idx]
                    o = 4 * (py * width + px)
                    for c in range(3):
                        out[o + c] = max(0, min(255, bases[sub][c] + delta))
                    out[o + 3] = 255
    return bytes(out)


TRANSPARENT = bytes((0xD0, 0xF0, 0xF0))


def grid_tiles(data):
    """(level, column, row, pixels) of every present tile of a grid file."""
    if len(data) < 48 or not data[12] & 2:
        raise ValueError("not a grid file")
    n, compressed, fmt = data[13], data[17], data[18]
    width, height = struct.unpack_from("<HH", data, 24)
    for i in range(n):
        level, maxc, maxr, minc, minr, table = struct.unpack_from("<B3xIIIII", data, 48 + 24 * i)
        for r in range(minr, maxr + 1):
            for c in range(minc, maxc + 1):
                k = (r - minr) * (maxc - minc + 1) + (c - minc)
                off, size = struct.unpack_from("<II", data, table + 8 * k)
                if off == 0 or size == 0 or off + size > len(data):
                    continue
                tile = data[off:off + size]
                out = bytearray()
                if not compressed:
                    if fmt == 3 and size == width * height * 3:
                        out = bytearray(tile)
                    elif fmt < 3 and size == width * height * 2:
                        for (v,) in struct.iter_unpack("<H", tile):
                            if fmt == 0:
                                out += bytes(((v >> 8) & 0xF0, (v >> 4) & 0xF0, v & 0xF0))
                            elif fmt == 1:
                                out += bytes(((v >> 8) & 0xF8, ((v >> 6) & 0x1F) << 3, ((v >> 1) & 0x1F) << 3)) if v & 1 else TRANSPARENT
                            else:
                                out += bytes(((v >> 8) & 0xF8, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3))
                    else:
                        continue
                else:
                    if size < 52 or size > 52 + width * height * 4:
                        continue
                    hsize, h, w = struct.unpack_from("<III", tile, 0)
                    flags = struct.unpack_from("<I", tile, 16)[0]
                    ptype, twiddled = flags & 0xFF, flags & 0x200
                    if hsize not in (44, 52) or (twiddled and ptype not in (24, 25)) or (w, h) != (width, height):
                        continue
                    body = tile[hsize:]
                    try:
                        if ptype in (24, 25):
                            rgba = decode_pvrtc(body, w, h, 2 if ptype == 24 else 4)
                        elif ptype == 54:
                            rgba = decode_etc1(body, w, h)
                        else:
                            continue
                    except ValueError:
                        continue
                    for p in range(w * h):
                        r_, g_, b_, a_ = rgba[4 * p:4 * p + 4]
                        out += bytes((b_, g_, r_)) if a_ else TRANSPARENT
                yield level, c, r, bytes(out)


def main(argv):
    if argv[1] == "grid":
        with open(argv[2], "rb") as f:
            data = f.read()
        with open(argv[3], "wb") as out:
            for level, c, r, pixels in grid_tiles(data):
                out.write(pixels)
                print(level, c, r)
        return
    kind = argv[1]
    if kind == "pvrtc":
        w, h, bpp = int(argv[2]), int(argv[3]), int(argv[4])
        with open(argv[5], "rb") as f:
            data = f.read()
        pixels = decode_pvrtc(data, w, h, bpp)
        out = argv[6]
    elif kind == "etc1":
        w, h = int(argv[2]), int(argv[3])
        with open(argv[4], "rb") as f:
            data = f.read()
        pixels = decode_etc1(data, w, h)
        out = argv[5]
    else:
        raise SystemExit("usage: texture.py pvrtc|etc1 ...")
    with open(out, "wb") as f:
        f.write(pixels)


if __name__ == "__main__":
    main(sys.argv)
