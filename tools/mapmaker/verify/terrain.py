"""An independent reader of terrain files (".mimg"), written from the format
description: 48-byte header "COND", 40-byte contour and relief level
records, 16-byte contour and 4-byte relief index entries, contour blocks of
8-byte line headers and int32 point pairs, relief blocks of blue-green-red
rows stored bottom row first.  decode() gives the same JSON shape as
`mapmaker dump --profile terrain`."""
import struct


class Damaged(Exception):
    pass


def _get(data, fmt, at):
    size = struct.calcsize("<" + fmt)
    if at < 0 or at + size > len(data):
        raise Damaged(f"read of {size} bytes at {at} past the end ({len(data)})")
    return struct.unpack_from("<" + fmt, data, at)


def decode(data):
    if len(data) < 48 or data[:4] != b"COND":
        raise Damaged("no COND header")
    extent = list(_get(data, "4i", 12))
    (ncont,) = _get(data, "H", 28)
    (ctable,) = _get(data, "I", 36)
    (nrel,) = _get(data, "H", 40)
    (rtable,) = _get(data, "I", 44)
    out = {"extent": extent, "contour_levels": [], "relief_levels": []}
    for i in range(ncont if ctable else 0):
        at = ctable + 40 * i
        cols, rows = _get(data, "HH", at + 4)
        tw, th = _get(data, "dd", at + 16)
        (interval,) = _get(data, "H", at + 32)
        (index,) = _get(data, "I", at + 36)
        tiles = []
        for t in range(cols * rows):
            offset, size, nlines = _get(data, "IIH", index + 16 * t + 4)
            if offset == 0:
                tiles.append(None)
                continue
            block = data[offset:offset + size]
            if len(block) != size:
                raise Damaged("contour block past the end")
            lines = []
            for k in range(nlines):
                elevation, npts, first = _get(block, "hHI", 8 * k)
                pts = [list(_get(block, "2i", first + 8 * p)) for p in range(npts)]
                lines.append({"elevation": elevation, "points": pts})
            tiles.append(lines)
        out["contour_levels"].append({"columns": cols, "rows": rows, "tile_width": tw, "tile_height": th,
                                      "interval": interval, "tiles": tiles})
    for i in range(nrel if rtable else 0):
        at = rtable + 40 * i
        cols, rows, w, h = _get(data, "HHHH", at + 4)
        tw, th = _get(data, "dd", at + 16)
        (index,) = _get(data, "I", at + 32)
        tiles = []
        for t in range(cols * rows):
            (offset,) = _get(data, "I", index + 4 * t)
            if offset == 0:
                tiles.append(None)
                continue
            block = data[offset:offset + w * h * 3]
            if len(block) != w * h * 3:
                raise Damaged("relief block past the end")
            row = w * 3
            tiles.append(b"".join(block[row * y:row * (y + 1)] for y in reversed(range(h))).hex())
        out["relief_levels"].append({"columns": cols, "rows": rows, "image_width": w, "image_height": h,
                                     "tile_width": tw, "tile_height": th, "tiles": tiles})
    return out


def tile_rect(extent, tw, th, c, r):
    """(left, top, right, bottom) of tile (c, r): origin truncated, size rounded half away from zero."""
    def rnd(v):
        return int(v + 0.5) if v >= 0 else -int(-v + 0.5)
    left = extent[0] + int(c * tw)
    bottom = extent[3] + int(r * th)
    return (left, bottom + rnd(th), left + rnd(tw), bottom)
