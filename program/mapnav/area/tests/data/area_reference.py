#!/usr/bin/env python3
# The area of a collected ring, written apart from the C++ code: points
# "lon lat" (degrees, already single precision) one a line on stdin; prints
# the area in square metres on the sphere of 30.9220807759 m per arc-second,
# each edge straight in longitude and sine of latitude, the shorter way east
# or west (an edge of exactly 180 degrees not across the 180th meridian); a
# ring winding round a pole gives the smaller of the two parts of the sphere.
import math
import sys

pts = [tuple(float(v) for v in line.split()) for line in sys.stdin if line.strip()]
R = 30.9220807759 * 3600.0 * 180.0 / math.pi


def wrap(lon):
    return (lon + 180.0) % 360.0 - 180.0


total = winding = 0.0
for i in range(len(pts)):
    (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % len(pts)]
    step = wrap(x2 - x1)
    if step == -180.0:
        step = wrap(x2) - wrap(x1)
    winding += step
    total += math.radians(step) * (math.sin(math.radians(y1)) + math.sin(math.radians(y2))) / 2.0
turns = round(winding / 360.0) * 2.0 * math.pi
area = min(abs(turns - total), abs(turns + total)) if turns else abs(total)
print("%.17g" % (area * R * R if len(pts) > 2 else 0.0))
