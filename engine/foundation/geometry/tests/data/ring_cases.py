#!/usr/bin/env python3
"""Rings with their areas from GeographicLib's Planimeter, for the tests of
every measurer of rings: a ring round a pole, a triangle with an edge of 180°
of longitude, a ring across the date line, small fields.

Usage: ring_cases.py METRES_PER_DEGREE
Prints one line per ring, from every vertex and both ways round:
  legend|lon lat lon lat ...|signed area in m² (counter-clockwise positive)
The outline handed to Planimeter (rhumb lines, on the sphere of the given
metres per degree) has a vertex every 0.25° along each edge, straight in
longitude and sine of latitude, each edge's step east as the table gives it
(an edge of 180° has two ways; the table says which one the map draws).
"""
import math
import subprocess
import sys

# legend, vertices (lon, lat), step east of each edge from its vertex
CASES = [
    ("round the north pole along 80 N", [(lon if lon < 180 else lon - 360, 80.0) for lon in range(0, 360, 30)],
     [30.0] * 12),
    ("triangle with an edge of 180 degrees along 10 N", [(-90.0, 10.0), (90.0, 10.0), (0.0, 50.0)],
     [180.0, -90.0, -90.0]),
    ("ring across the date line", [(179.95, -17.05), (-179.95, -17.05), (-179.95, -16.95), (179.95, -16.95)],
     [0.1, 0.0, -0.1, 0.0]),
    ("field of 750 m by 780 m near Vaduz", [(9.5209, 47.1410), (9.5309, 47.1410), (9.5309, 47.1480), (9.5209, 47.1480)],
     [0.01, 0.0, -0.01, 0.0]),
    ("pentagon near Vaduz", [(9.5000, 47.1200), (9.5150, 47.1250), (9.5120, 47.1350), (9.4980, 47.1310), (9.4950, 47.1260)],
     [0.015, -0.003, -0.014, -0.003, 0.005]),
]


def dense(ring, steps, every=0.25):
    out = []
    for i, (a, step) in enumerate(zip(ring, steps)):
        b = ring[(i + 1) % len(ring)]
        sa, sb = math.sin(math.radians(a[1])), math.sin(math.radians(b[1]))
        n = max(1, math.ceil(max(abs(step), abs(b[1] - a[1])) / every))
        for k in range(n):
            t = k / n
            out.append((a[0] + t * step, math.degrees(math.asin(sa + t * (sb - sa)))))
    return out


def planimeter(ring, radius):
    text = "".join("%.12f %.12f\n" % (lat, lon) for lon, lat in ring)
    out = subprocess.run(["Planimeter", "-R", "-e", repr(radius), "0"], input=text, capture_output=True,
                         text=True, check=True).stdout.split()
    return float(out[2])


def main():
    radius = float(sys.argv[1]) * 180.0 / math.pi
    for legend, ring, steps in CASES:
        area = planimeter(dense(ring, steps), radius)
        for start in range(len(ring)):
            turned = ring[start:] + ring[:start]
            for reverse in (False, True):
                pts = list(reversed(turned)) if reverse else turned
                name = "%s, from vertex %d%s" % (legend, start, " reversed" if reverse else "")
                coords = " ".join("%.17g %.17g" % p for p in pts)
                print("%s|%s|%.17g" % (name, coords, -area if reverse else area))


if __name__ == "__main__":
    main()
