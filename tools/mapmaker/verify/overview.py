#!/usr/bin/env python3
"""Independent decoders of the overview layer "data.a4", the rich points
"automap.rpi" (integer and float formats) and the sea map "seamap.dat",
written from the layouts of the extra display layers:

data.a4: 128-byte head, 72-byte head whose bytes 24..27 hold the node
table size S; the node table at 200 (28-byte nodes: id, rectangle, leaf
flag, n, 2 bytes, offset; inner: children from offset / 28; leaf: n group
entries at 200 + S + offset); group entries of 16 bytes (u16 key: type =
key >> 9, sub-code = key & 0x1FF; 2 bytes; count; data offset; size);
records counted from the group's data: types 0, 9 and 1..3 are 24 bytes
(rectangle, u16 count, 2 bytes, points offset), types 4..8 20 bytes (x, y,
length 1, length 2, 2 bytes, text 1 offset, text 2 offset; UTF-16LE).

automap.rpi: 16-byte tag ("RichPoi_Display" and a NUL: integer format;
else containing "RichPoi": float format), extent, u32 count, records {u32
id, u8 kind, x, y, u8 n, n bytes of code page 936}; floats are degrees,
trunc(value * 100000) in single precision.

seamap.dat: 32 bytes, 13 directory entries of 12 bytes (+4 count, +8 offset),
records by id (0..4: 28 bytes, 5..8: 32, 9: 36, 10: 20, 11, 12: 16), points
and names at absolute offsets.

Each decoder returns the JSON shape of `mapmaker dump` for the file and
raises DecodeError on anything out of bounds.
"""
import math
import struct


class DecodeError(Exception):
    pass


def need(data, at, n, what):
    if at < 0 or n < 0 or at + n > len(data):
        raise DecodeError(f"{what}: bytes {at}..{at + n} outside {len(data)}")


def u8(d, at):
    need(d, at, 1, "u8")
    return d[at]


def u16(d, at):
    need(d, at, 2, "u16")
    return struct.unpack_from("<H", d, at)[0]


def u32(d, at):
    need(d, at, 4, "u32")
    return struct.unpack_from("<I", d, at)[0]


def i32(d, at):
    need(d, at, 4, "i32")
    return struct.unpack_from("<i", d, at)[0]


def rect(d, at):
    return [i32(d, at), i32(d, at + 4), i32(d, at + 8), i32(d, at + 12)]


def points(d, at, n, what):
    need(d, at, 8 * n, what)
    return [[i32(d, at + 8 * k), i32(d, at + 8 * k + 4)] for k in range(n)]


def utf16(d, at, units, what):
    need(d, at, 2 * units, what)
    return d[at:at + 2 * units].decode("utf-16-le")


def decode_a4(data):
    size = u32(data, 152)
    if size < 28 or size % 28:
        raise DecodeError(f"node table size {size}")
    need(data, 200, size, "node table")
    count = size // 28
    leaves = []
    seen = {0}
    stack = [0]
    root = None
    while stack:
        k = stack.pop()
        at = 200 + 28 * k
        node_id, r, leaf, n, offset = u32(data, at), rect(data, at + 4), data[at + 20], data[at + 21], u32(data, at + 24)
        if k == 0:
            root = r
        if not leaf:
            if offset % 28 or offset // 28 + n > count:
                raise DecodeError(f"node {k}: children outside the table")
            kids = list(range(offset // 28, offset // 28 + n))
            for c in kids:
                if c in seen:
                    raise DecodeError(f"node {c} reached twice")
                seen.add(c)
            stack.extend(reversed(kids))
            continue
        groups = []
        table = 200 + size + offset
        for g in range(n):
            e = table + 16 * g
            key, recs, data_at, data_size = u16(data, e), u32(data, e + 4), u32(data, e + 8), u32(data, e + 12)
            need(data, data_at, data_size, "group data")
            body = data[data_at:data_at + data_size]
            t = key >> 9
            records = []
            if t in (0, 1, 2, 3, 9):
                need(body, 0, 24 * recs, "shape records")
                for i in range(recs):
                    a = 24 * i
                    records.append({"rect": rect(body, a), "points": points(body, u32(body, a + 20), u16(body, a + 16), "points")})
            elif 4 <= t <= 8:
                need(body, 0, 20 * recs, "point records")
                for i in range(recs):
                    a = 20 * i
                    n1, n2 = body[a + 8], body[a + 9]
                    records.append({"x": i32(body, a), "y": i32(body, a + 4),
                                    "text1": utf16(body, u32(body, a + 12), n1, "text 1") if n1 else "",
                                    "text2": utf16(body, u32(body, a + 16), n2, "text 2") if n2 else ""})
            else:
                raise DecodeError(f"group type {t}")
            groups.append({"type": t, "subcode": key & 0x1FF, "records": records})
        leaves.append({"id": node_id, "rect": r, "groups": groups})
    return {"tableSize": size, "root": root, "leaves": leaves}


def f32_units(d, at):
    need(d, at, 4, "float")
    f = struct.unpack_from("<f", d, at)[0]
    # The product in single precision: the exact double product of two
    # floats rounded once to a float.
    v = struct.unpack("<f", struct.pack("<f", f * 100000.0))[0]
    if not math.isfinite(v) or not -2147483648.0 < v < 2147483648.0:
        raise DecodeError("float out of range")
    return int(v)


def decode_rpi(data):
    need(data, 0, 36, "head")
    tag = bytes(data[:16])
    if tag.split(b"\0", 1)[0] == b"RichPoi_Display":
        fmt = 1
        extent = rect(data, 16)
    elif b"RichPoi" in tag:
        fmt = 0
        x0, y0, x1, y1 = (f32_units(data, 16 + 4 * k) for k in range(4))
        extent = [x0, y1, x1, y0]
    else:
        raise DecodeError("tag")
    count = u32(data, 32)
    at = 36
    records = []
    for _ in range(count):
        rid, kind = u32(data, at), u8(data, at + 4)
        if fmt:
            x, y = i32(data, at + 5), i32(data, at + 9)
        else:
            x, y = f32_units(data, at + 5), f32_units(data, at + 9)
        n = u8(data, at + 13)
        need(data, at + 14, n, "name")
        records.append({"id": rid, "kind": kind, "x": x, "y": y, "name": bytes(data[at + 14:at + 14 + n]).hex()})
        at += 14 + n
    return {"format": fmt, "extent": extent, "records": records}


SEA_SIZES = [28] * 5 + [32] * 4 + [36, 20, 16, 16]


def decode_seamap(data):
    ids = []
    for i in range(13):
        count, offset = u32(data, 32 + 12 * i + 4), u32(data, 32 + 12 * i + 8)
        size = SEA_SIZES[i]
        need(data, offset, size * count, f"records of id {i}")
        recs = []
        for k in range(count):
            a = offset + size * k
            if i <= 9:
                rec = {"words": [i32(data, a + 4 * w) for w in range(4)],
                       "points": points(data, u32(data, a + 20), u16(data, a + 16), "sea points")}
                if i >= 5:
                    rec["value"] = i32(data, a + 28)
                if i == 9:
                    rec["value2"] = i32(data, a + 32)
            else:
                rec = {"x": i32(data, a), "y": i32(data, a + 4), "name": utf16(data, u32(data, a + 12), data[a + 8], "sea name")}
                if i == 10:
                    rec["value"] = i32(data, a + 16)
            recs.append(rec)
        ids.append({"id": i, "records": recs})
    return {"ids": ids}


DECODERS = {
    "map/data.a4": decode_a4,
    "map/automap.rpi": decode_rpi,
    "map/automap-float.rpi": decode_rpi,
    "synthetic/seamap.dat": decode_seamap,
}
