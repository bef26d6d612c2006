#!/usr/bin/env python3
"""trkcheck: an independent reader and writer of the engine's ".trk" track files.

Written from the format tables alone, so that the engine's store and this tool
check each other.  Layout (little-endian, no padding):

  offset 0    16 bytes  magic b"QELSDETRACKFILE\\0"
  offset 16  196 bytes  header
  offset 212  56 bytes  per point, trackPointCount of them, oldest first

Usage:
  trkcheck.py dump FILE        header and points as JSON on stdout; exit 1 with
                               a message when the file is not a well-formed track
  trkcheck.py write FILE       writes FILE from the JSON (same shape as dump) on
                               stdin; trackPointCount is the number of points
"""
import json
import struct
import sys

MAGIC = b"QELSDETRACKFILE\0"
# name, visible, color, dist, area, count, descend, ascend, maxH, minH,
# avgDescend, avgAscend, maxDescendSpeed, minAscendSpeed, user1, user2, reserved
HEADER = struct.Struct("<128sIIffIffffffffii8s")
# x, y, speed, time, height, magvar, keyPointId, reserved, keyPointInfo
POINT = struct.Struct("<dddIffHH16s")
assert HEADER.size == 196 and POINT.size == 56

HEADER_FIELDS = ["visible", "color", "dist", "area", "trackPointCount",
                 "descendDistInTotal", "ascendDistInTotal", "maxHeight", "minHeight",
                 "averageDescendSpeed", "averageAscendSpeed", "maxDescendSpeed",
                 "minAscendSpeed", "userData1", "userData2"]
POINT_FIELDS = ["x", "y", "speed", "time", "height", "magvar", "keyPointId", "reserved"]


def text_from(units):
    """UTF-16LE units up to the first NUL."""
    for i in range(0, len(units), 2):
        if units[i:i + 2] == b"\0\0":
            units = units[:i]
            break
    return units.decode("utf-16-le")


def text_to(text, size):
    raw = text.encode("utf-16-le")
    if len(raw) > size - 2:
        raise ValueError("text %r longer than %d units" % (text, size // 2 - 1))
    return raw + b"\0" * (size - len(raw))


def read(data):
    if len(data) < 16 + HEADER.size:
        raise ValueError("%d bytes: shorter than magic and header" % len(data))
    if data[:16] != MAGIC:
        raise ValueError("wrong magic %r" % data[:16])
    values = HEADER.unpack_from(data, 16)
    header = {"name": text_from(values[0]), "reserved": values[16].hex()}
    header.update(zip(HEADER_FIELDS, values[1:16]))
    count = header["trackPointCount"]
    if len(data) != 212 + POINT.size * count:
        raise ValueError("%d bytes for %d points" % (len(data), count))
    points = []
    for i in range(count):
        v = POINT.unpack_from(data, 212 + POINT.size * i)
        p = dict(zip(POINT_FIELDS, v[:8]))
        p["keyPointInfo"] = text_from(v[8])
        points.append(p)
    return {"header": header, "points": points}


def write(track):
    h = dict(track["header"])
    points = track.get("points", [])
    h["trackPointCount"] = len(points)
    out = bytearray(MAGIC)
    out += HEADER.pack(text_to(h.get("name", ""), 128),
                       *[h.get(f, 0x0000FF00 if f == "color" else 0) for f in HEADER_FIELDS],
                       bytes.fromhex(h.get("reserved", "00" * 8)))
    for p in points:
        out += POINT.pack(*[p.get(f, 0) for f in POINT_FIELDS], text_to(p.get("keyPointInfo", ""), 16))
    return bytes(out)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("dump", "write"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "dump":
        with open(argv[2], "rb") as f:
            data = f.read()
        try:
            track = read(data)
        except ValueError as e:
            sys.stderr.write("%s: %s\n" % (argv[2], e))
            return 1
        json.dump(track, sys.stdout, ensure_ascii=False, indent=1)
        sys.stdout.write("\n")
        return 0
    data = write(json.load(sys.stdin))
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
