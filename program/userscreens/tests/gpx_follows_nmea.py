#!/usr/bin/python3
"""Checks that every track point of a GPX file follows an NMEA log.

usage: gpx_follows_nmea.py FILE.gpx FILE.nmea
Each <trkpt> must carry a time within the log's fixes and lie within 3 m of
the log's path over the ten seconds either side of that time (the recorder
may average a run of fixes into one point); the times must increase.
Prints "ok N" with the number of points, or the first disagreement, and
exits 1 on failure.
"""
import sys
import xml.etree.ElementTree as ET
import math
from datetime import datetime, timedelta, timezone


def degrees(value, hemisphere, width):
    whole = int(value[:width])
    return (whole + float(value[width:]) / 60.0) * (-1 if hemisphere in "SW" else 1)


def fixes(path):
    out = {}
    for line in open(path, encoding="ascii", errors="replace"):
        line = line.strip()
        if not line.startswith("$GPRMC") or "*" not in line:
            continue
        f = line[1:line.index("*")].split(",")
        if len(f) < 10 or f[2] != "A":
            continue
        when = datetime.strptime(f[9] + f[1].split(".")[0], "%d%m%y%H%M%S").replace(tzinfo=timezone.utc)
        out[when] = (degrees(f[3], f[4], 2), degrees(f[5], f[6], 3))
    return out


def metres_to_path(lat, lon, path):
    """Distance in metres from a point to a polyline of (lat, lon), on a
    local plane (short distances)."""
    k = math.cos(math.radians(lat)) * 111320.0
    xy = [((b - lon) * k, (a - lat) * 110574.0) for a, b in path]
    if len(xy) == 1:
        return math.hypot(*xy[0])
    best = float("inf")
    for (x1, y1), (x2, y2) in zip(xy, xy[1:]):
        dx, dy = x2 - x1, y2 - y1
        d2 = dx * dx + dy * dy
        t = 0.0 if d2 == 0 else max(0.0, min(1.0, -(x1 * dx + y1 * dy) / d2))
        best = min(best, math.hypot(x1 + t * dx, y1 + t * dy))
    return best


def main():
    log = fixes(sys.argv[2])
    points = [e for e in ET.parse(sys.argv[1]).iter() if e.tag.endswith("trkpt")]
    last = None
    for n, p in enumerate(points):
        t = next((c.text for c in p if c.tag.endswith("time")), None)
        if t is None:
            print("point %d has no time" % n)
            return 1
        when = datetime.strptime(t.strip(), "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)
        if last is not None and when <= last:
            print("point %d: time %s does not increase" % (n, t))
            return 1
        last = when
        near = [log[w] for w in sorted(log) if abs(w - when) <= timedelta(seconds=10)]
        if not near or not min(log) <= when <= max(log):
            print("point %d: %s is outside the log's fixes" % (n, t))
            return 1
        lat, lon = float(p.get("lat")), float(p.get("lon"))
        off = metres_to_path(lat, lon, near)
        if off > 3.0:
            print("point %d at %s: %.7f %.7f lies %.1f m off the log's path" % (n, t, lat, lon, off))
            return 1
    print("ok %d" % len(points))
    return 0 if points else 1


if __name__ == "__main__":
    sys.exit(main())
