#!/usr/bin/env python3
"""trkstats: recomputes the statistics of ".trk" files and compares them with
their headers, field by field and bit for bit.

The rules, in single precision step by step (every float operation rounded to
binary32 as it happens):
  dist      float sum of the great-circle distances of consecutive points
            (law of cosines on coordinates in 1e-5 degree, 111230 m a degree)
  area      signed area of the ring on the sphere of 30.9220807759 m an
            arc-second (double, as float): a shoelace sum over the longitude and
            the sine of the latitude, each edge the shorter way east (an edge
            of exactly 180° not across the 180° meridian), a ring round a
            pole the smaller part; positive counter-clockwise
  descend / ascend totals, highest (from 0) and lowest (from 999999) height
  averages  summed height change / summed time over pairs whose time grows
            (0 when no pair qualifies)
  max descend and min ascend speed over those pairs (from 0 and 999999)

Usage: trkstats.py FILE...   prints "ok N" or the fields that differ; exit 1
on any difference.
"""
import math
import struct
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
import trkcheck  # noqa: E402


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


K_PI = 3.14159265358979
K_DEG_PER_RAD = 57.29577951308239


def calc_dist(x1, y1, x2, y2):
    k = 1e-5 * K_PI * 0.005555555555555556
    lon1, lat1, lon2, lat2 = x1 * k, y1 * k, x2 * k, y2 * k
    q = math.cos(lon2 - lon1) * math.cos(lat2) * math.cos(lat1) + math.sin(lat2) * math.sin(lat1)
    angle = 0.0 if q > 1 else (K_PI if q < -1 else math.acos(q))
    return abs(angle * K_DEG_PER_RAD * 111230.0)


def _normal(lon):
    r = math.fmod(lon + 180.0, 360.0)
    return (r + 360.0 if r < 0 else r) - 180.0


def _step_east(lon, start):
    d = lon - start
    d -= 360.0 * math.floor((d + 180.0) / 360.0)
    if d == -180.0:
        d = _normal(lon) - _normal(start)
    return d


def _sine(lat):
    return math.sin(lat * 3.14159265358979323846 / 180.0)


def ring_area(ring, square_metres_per_square_degree):
    """Signed area of a ring of (lon, lat) in degrees, in the same steps as
    the engine, so the float result matches bit for bit."""
    if len(ring) < 2:
        return 0.0
    east = total = 0.0
    for (lon0, lat0), (lon1, lat1) in zip(ring, ring[1:]):
        step = _step_east(lon1, lon0)
        east += step
        total += step * (_sine(lat0) + _sine(lat1)) * 0.5
    (lon0, lat0), (lon1, lat1) = ring[-1], ring[0]
    closing = _step_east(lon1, lon0)
    total = total + closing * (_sine(lat0) + _sine(lat1)) * 0.5
    winding = 360.0 * round((east + closing) / 360.0)
    part = -total
    if winding != 0:
        left, right = winding - total, -(winding + total)
        part = left if abs(left) <= abs(right) else right
    return part * square_metres_per_square_degree * 180.0 / 3.14159265358979323846


def statistics(points):
    n = len(points)
    dist = 0.0
    for a, b in zip(points, points[1:]):
        dist = f32(dist + f32(calc_dist(a["x"] * 100000, a["y"] * 100000, b["x"] * 100000, b["y"] * 100000)))
    area = f32(ring_area([(p["x"], p["y"]) for p in points], (30.9220807759 * 3600.0) ** 2))
    descend = ascend = 0.0
    max_h, min_h = 0.0, f32(999999.0)
    dh_down = dt_down = dh_up = dt_up = 0.0
    max_down, min_up = 0.0, f32(999999.0)
    for p in points:
        max_h = p["height"] if p["height"] > max_h else max_h
        min_h = p["height"] if p["height"] < min_h else min_h
    for a, b in zip(points, points[1:]):
        h0, h1 = a["height"], b["height"]
        later = a["time"] < b["time"]
        dt = f32(float((b["time"] - a["time"]) & 0xFFFFFFFF))
        if h0 > h1:
            d = f32(h0 - h1)
            descend = f32(descend + d)
            if later:
                dh_down, dt_down = f32(dh_down + d), f32(dt_down + dt)
                max_down = max(max_down, f32(d / dt))
        elif h0 < h1:
            d = f32(h1 - h0)
            ascend = f32(ascend + d)
            if later:
                dh_up, dt_up = f32(dh_up + d), f32(dt_up + dt)
                min_up = min(min_up, f32(d / dt))
    return {
        "dist": dist, "area": area, "trackPointCount": n,
        "descendDistInTotal": descend, "ascendDistInTotal": ascend,
        "maxHeight": max_h, "minHeight": min_h,
        "averageDescendSpeed": f32(dh_down / dt_down) if dt_down > 0 else 0.0,
        "averageAscendSpeed": f32(dh_up / dt_up) if dt_up > 0 else 0.0,
        "maxDescendSpeed": max_down, "minAscendSpeed": min_up,
    }


def main(paths):
    bad = 0
    for path in paths:
        with open(path, "rb") as f:
            track = trkcheck.read(f.read())
        want = statistics(track["points"])
        for field, value in want.items():
            got = track["header"][field]
            if got != value:
                bad += 1
                print("%s: %s %r, recomputed %r" % (path, field, got, value))
    if not bad:
        print("ok %d" % len(paths))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
