#!/usr/bin/env python3
# Road navigation's panel values for every fix of a receiver log that drives
# along one road to a destination on it, computed independently of the
# program from the road's points (the route's path points):
#   - the matched position: the fix (map units, truncated toward zero) put
#     on the nearest piece of the path, nearest in the plane of map units
#     as the matcher measures, then truncated to whole map units;
#   - the remaining distance: from the matched position to the destination
#     in a straight line, on the sphere of line_navi_reference.py;
#   - the distance to the next manoeuvre: a walk along the path points from
#     the matched position to the destination put on the path.
#   - the next turn of the path: the first path point ahead of the matched
#     position where the path turns by more than 30 degrees (the bends of
#     one road turn less), the walk to it and its angle (degrees, positive
#     to the right, on the local plane); the walk to the destination and 0
#     when there is none before it.
# Usage: road_navi_reference.py POINTS NMEA DEST_LAT DEST_LON
# POINTS: "latitude longitude" a line, "#" comments.
# Prints one line per RMC fix (sentences with a wrong checksum left out):
# "hhmmss remaining to_destination to_turn turn_angle".
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from line_navi_reference import dist_az, nmea_degrees, units_to_degrees  # noqa: E402


def metres(a, b):
    return dist_az(units_to_degrees(a[1]), units_to_degrees(a[0]), units_to_degrees(b[1]), units_to_degrees(b[0]))[0]


def project(path, p):
    """(piece index, fraction, point in map units) of the nearest point."""
    best = None
    for i in range(len(path) - 1):
        (ax, ay), (bx, by) = path[i], path[i + 1]
        dx, dy = bx - ax, by - ay
        t = 0.0 if dx == dy == 0 else ((p[0] - ax) * dx + (p[1] - ay) * dy) / (dx * dx + dy * dy)
        t = min(1.0, max(0.0, t))
        q = (ax + t * (bx - ax), ay + t * (by - ay))
        d = math.hypot(q[0] - p[0], q[1] - p[1])
        if best is None or d < best[0]:
            best = (d, i, t, q)
    return best[1], best[2], best[3]


def walk(path, a, b):
    """Metres along the path from projection a to projection b."""
    (i, _, p), (j, _, q) = a, b
    if (i, a[1]) > (j, b[1]):
        return 0.0
    if i == j:
        return metres(p, q)
    return metres(p, path[i + 1]) + sum(metres(path[n], path[n + 1]) for n in range(i + 1, j)) + metres(path[j], q)


def turn_angle(path, i):
    """Degrees the path turns at point i, positive to the right."""
    def heading(a, b):
        k = math.cos(math.radians(units_to_degrees(a[1])))
        return math.degrees(math.atan2((b[0] - a[0]) * k, b[1] - a[1]))
    return (heading(path[i], path[i + 1]) - heading(path[i - 1], path[i]) + 540.0) % 360.0 - 180.0


def checked(sentence):
    """True for "$body*HH" whose checksum is right, as the receiver takes it."""
    if not sentence.startswith("$") or len(sentence) < 4 or sentence[-3] != "*":
        return False
    total = 0
    for c in sentence[1:-3]:
        total ^= ord(c)
    return "%02X" % total == sentence[-2:].upper()


def main():
    points, nmea, dest_lat, dest_lon = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
    path = []
    for line in open(points, encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            lat, lon = (float(v) for v in line.split()[:2])
            path.append((round(lon * 1e5), round(lat * 1e5)))
    dest = (round(dest_lon * 1e5), round(dest_lat * 1e5))
    end = project(path, dest)
    for line in open(nmea, encoding="ascii", errors="replace"):
        if not checked(line.strip()):
            continue
        fields = line.strip().split("*")[0].lstrip("$").split(",")
        if not fields[0].endswith("RMC") or len(fields) < 7 or fields[2] != "A":
            continue
        fix = (int(nmea_degrees(fields[5], fields[6]) * 1e5), int(nmea_degrees(fields[3], fields[4]) * 1e5))
        here = project(path, fix)
        matched = (int(here[2][0]), int(here[2][1]))
        to_dest = walk(path, here, end)
        to_turn, angle = to_dest, 0.0
        for i in range(here[0] + 1, end[0] + 1):
            if abs(turn_angle(path, i)) > 30.0:
                to_turn, angle = walk(path, here, (i, 0.0, path[i])), turn_angle(path, i)
                break
        print("%s %.3f %.3f %.3f %.1f" % (fields[1][:6], metres(matched, dest), to_dest, to_turn, angle))


main()
