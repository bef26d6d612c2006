#!/usr/bin/env python3
"""Signed turn angles of routes, from their geometry alone.

stdin: JSON list of routes {points: [[x, y], ...], turns: [index, ...]}:
the path points in travel order in map units (longitude and latitude times
100000) and the point indexes of the manoeuvres to measure.

At a manoeuvre point the way in runs from the nearest earlier point at a
different position to the point, the way out from the point to the nearest
later point at a different position; both are taken in a local flat frame
(east scaled by the cosine of the latitude).  The angle is the turn from the
way in to the way out: positive to the left (counter-clockwise), negative
to the right, in degrees from -180 to 180.

Output: one line per manoeuvre in input order: the angle with one decimal,
or "none" when the point has no distinct neighbour on one side.
"""
import json
import math
import sys


def neighbour(points, index, step):
    here = points[index]
    i = index + step
    while 0 <= i < len(points):
        if points[i] != here:
            return points[i]
        i += step
    return None


def flat(a, b):
    lat = math.radians((a[1] + b[1]) / 2 / 1e5)
    return ((b[0] - a[0]) * math.cos(lat), b[1] - a[1])


def angle(points, index):
    if not 0 <= index < len(points):
        return None
    before = neighbour(points, index, -1)
    after = neighbour(points, index, 1)
    if before is None or after is None:
        return None
    ix, iy = flat(before, points[index])
    ox, oy = flat(points[index], after)
    return math.degrees(math.atan2(ix * oy - iy * ox, ix * ox + iy * oy))


def main():
    out = []
    for route in json.load(sys.stdin):
        points = [tuple(p) for p in route["points"]]
        for index in route["turns"]:
            a = angle(points, index)
            out.append("none" if a is None else "%.1f" % a)
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
