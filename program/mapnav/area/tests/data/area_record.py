#!/usr/bin/env python3
# The area records of a "User.data" as the tests read them, apart from the
# program: one JSON object a line, newest first, with the record's row
# (name, length, area, areaUnit), its section sizes and its points decoded
# from the little-endian float blobs.  With --nmea FILE each record also
# says whether every point is (as single precision) a position of a fix in
# that NMEA log, in the log's order, and gives those fixes' positions unrounded
# ("fixes", [lon, lat] a point).  With --make NAME N it first stores a
# record of N points on a ring around Vaduz in the same tables (sections of
# 2000 points; the program recomputes length and area when it loads it).
#
#   area_record.py User.data [--nmea walk.nmea] [--make NAME N]
import argparse
import json
import math
import sqlite3
import struct


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def nmea_positions(path):
    """(lon, lat) of every GGA with a fix, in double precision, read as the
    receiver library reads them: longitude minutes from their first seven
    characters ("mm.mmmm"), latitude minutes whole."""
    out = []
    with open(path, encoding="ascii", errors="replace") as f:
        for line in f:
            p = line.strip().split(",")
            if not p[0].endswith("GGA") or len(p) < 7 or p[6] in ("", "0") or not p[2] or not p[4]:
                continue
            lat = int(p[2][:2]) + float(p[2][2:]) / 60.0
            lon = int(p[4][:3]) + float(p[4][3:10]) / 60.0
            lat = -lat if p[3] == "S" else lat
            lon = -lon if p[5] == "W" else lon
            out.append((lon, lat))
    return out


def in_order(points, fixes):
    """The fix each point is (within 4e-6 degree as floats: two float steps;
    the program parses the sentences its own way), fixes taken in order (a
    replayed log may start again from its beginning); None when a point is
    no fix."""
    i = 0
    matched = []
    for lon, lat, _ in points:
        found = None
        for near in (0.0, 4e-6):  # the same float first, then a neighbour
            for k in range(len(fixes) + 1):
                flon, flat = fixes[(i + k) % len(fixes)]
                if abs(f32(flon) - lon) <= near and abs(f32(flat) - lat) <= near:
                    found = i + k
                    break
            if found is not None:
                break
        if found is None:
            return None
        i = found
        matched.append(list(fixes[i % len(fixes)]))
    return matched


def make(db, name, n):
    pts = [(9.5215 + 0.004 * math.cos(2 * math.pi * k / n), 47.1405 + 0.003 * math.sin(2 * math.pi * k / n), 450.0)
           for k in range(n)]
    cur = db.execute("INSERT INTO areas (name, timeCol, length, area, areaUnit) VALUES (?, 0, 0, 0, 0)", (name,))
    rid = cur.lastrowid
    for section, first in enumerate(range(0, n, 2000)):
        chunk = pts[first:first + 2000]
        blob = b"".join(struct.pack("<3f", *p) for p in chunk)
        db.execute("INSERT INTO areaData (area_id, sectionID, ptCount, pts) VALUES (?, ?, ?, ?)",
                   (rid, section, len(chunk), blob))
    db.commit()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("db")
    ap.add_argument("--nmea")
    ap.add_argument("--make", nargs=2, metavar=("NAME", "N"))
    args = ap.parse_args()
    fixes = nmea_positions(args.nmea) if args.nmea else None
    db = sqlite3.connect(args.db)
    if args.make:
        make(db, args.make[0], int(args.make[1]))
    for rid, name, length, area, unit in db.execute(
            "SELECT id, name, length, area, areaUnit FROM areas ORDER BY id DESC"):
        sections, points = [], []
        for count, blob in db.execute(
                "SELECT ptCount, pts FROM areaData WHERE area_id = ? ORDER BY sectionID", (rid,)):
            sections.append(count)
            points += [struct.unpack_from("<3f", blob, 12 * k) for k in range(count)]
        rec = dict(name=name, length=length, area=area, unit=unit, sections=sections, points=points)
        if fixes is not None:
            matched = in_order(points, fixes) if points else None
            rec["fromLog"] = matched is not None
            if matched is not None:
                rec["fixes"] = matched
        print(json.dumps(rec))


if __name__ == "__main__":
    main()
