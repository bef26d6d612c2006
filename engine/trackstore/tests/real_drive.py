#!/usr/bin/env python3
"""A seeded drive along the real roads of an OpenStreetMap extract, written
as a 1 Hz NMEA log (GGA and RMC with valid checksums).

The roads are the extract's highway lines (read with GDAL's ogr2ogr); two
ways meet where they share a vertex.  The drive starts on a primary road
and at every junction takes a random way on (never straight back unless it
must), at a speed by road class; heights follow a seeded smooth profile.
One fix a second for the given duration.

Usage: real_drive.py EXTRACT.osm.pbf SECONDS SEED OUT.nmea
"""
import json
import math
import random
import subprocess
import sys

SPEEDS = {"motorway": 30.0, "trunk": 25.0, "primary": 20.0, "secondary": 16.0, "tertiary": 13.0}
CLASSES = ("motorway", "trunk", "primary", "secondary", "tertiary", "unclassified", "residential")


def roads(extract):
    where = " OR ".join("highway = '%s'" % c for c in CLASSES)
    out = subprocess.run(["ogr2ogr", "-f", "GeoJSON", "/vsistdout/", extract, "lines", "-where", where,
                          "-select", "highway"], capture_output=True, text=True, check=True).stdout
    ways = []
    for f in json.loads(out)["features"]:
        g = f["geometry"]
        if g and g["type"] == "LineString" and len(g["coordinates"]) >= 2:
            ways.append((f["properties"]["highway"], [tuple(c) for c in g["coordinates"]]))
    return ways


def metres(a, b):
    lat = math.radians((a[1] + b[1]) / 2)
    dx = (b[0] - a[0]) * 111320.0 * math.cos(lat)
    dy = (b[1] - a[1]) * 110540.0
    return math.hypot(dx, dy)


def build_graph(ways):
    """Edges between consecutive vertices; a vertex is a node of the graph."""
    key = lambda c: (round(c[0], 7), round(c[1], 7))  # noqa: E731
    adj = {}
    for cls, pts in ways:
        speed = SPEEDS.get(cls, 9.0)
        for a, b in zip(pts, pts[1:]):
            ka, kb = key(a), key(b)
            if ka == kb:
                continue
            adj.setdefault(ka, []).append((kb, speed))
            adj.setdefault(kb, []).append((ka, speed))
    return adj


def nmea(body):
    c = 0
    for ch in body:
        c ^= ord(ch)
    return "$%s*%02X\r\n" % (body, c)


def dm(value, lat):
    a = abs(value)
    d = int(a)
    m = (a - d) * 60
    hemi = ("N" if value >= 0 else "S") if lat else ("E" if value >= 0 else "W")
    return ("%02d%09.6f" % (d, m) if lat else "%03d%09.6f" % (d, m)), hemi


def main():
    extract, seconds, seed, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    rng = random.Random(seed)
    ways = roads(extract)
    adj = build_graph(ways)
    primaries = [pts for cls, pts in ways if cls == "primary"]
    start = primaries[rng.randrange(len(primaries))]
    prev = None
    here = (round(start[0][0], 7), round(start[0][1], 7))
    pos, speed = here, 15.0
    t0 = 1718438400  # 2024-06-15 08:00:00 UTC
    phase = [rng.uniform(0, 6.28) for _ in range(3)]
    with open(out, "w", newline="") as f:
        target, leg_speed = None, 15.0
        for s in range(seconds):
            # Advance one second along the graph.
            budget = speed
            while budget > 0:
                if target is None:
                    options = adj.get(here, [])
                    onward = [o for o in options if o[0] != prev] or options
                    if not onward:
                        break
                    target, leg_speed = onward[rng.randrange(len(onward))]
                d = metres(pos, target)
                if d <= budget:
                    budget -= d
                    prev, here, pos = here, target, target
                    target = None
                else:
                    k = budget / d
                    pos = (pos[0] + (target[0] - pos[0]) * k, pos[1] + (target[1] - pos[1]) * k)
                    budget = 0
            speed += max(-2.0, min(2.0, leg_speed - speed))
            height = 600 + 150 * math.sin(s / 900.0 + phase[0]) + 40 * math.sin(s / 97.0 + phase[1]) \
                + 5 * math.sin(s / 13.0 + phase[2])
            t = t0 + s
            hh, mm, ss = (t // 3600) % 24, (t // 60) % 60, t % 60
            lat, ns = dm(pos[1], True)
            lon, ew = dm(pos[0], False)
            f.write(nmea("GPGGA,%02d%02d%02d.00,%s,%s,%s,%s,1,09,0.9,%.1f,M,47.0,M,," %
                         (hh, mm, ss, lat, ns, lon, ew, height)))
            f.write(nmea("GPRMC,%02d%02d%02d.00,A,%s,%s,%s,%s,%.2f,0.0,150624,,,A" %
                         (hh, mm, ss, lat, ns, lon, ew, speed / 0.514444)))


if __name__ == "__main__":
    main()
