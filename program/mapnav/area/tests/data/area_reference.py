#!/usr/bin/env python3
# The area and length of a collected ring, written apart from the C++ code:
# points "lon lat" (degrees, already single precision) one a line on stdin;
# prints the area in square metres (shoelace on degrees, 30.9220807759 m per
# arc-second, longitudes scaled by the cosine of the first latitude).
import math
import sys

pts = [tuple(float(v) for v in line.split()) for line in sys.stdin if line.strip()]
F = (30.9220807759 * 3600.0) ** 2
s = 0.0
for i in range(len(pts)):
    x1, y1 = pts[i]
    x2, y2 = pts[(i + 1) % len(pts)]
    s += x1 * y2 - x2 * y1
area = abs(s * 0.5 * F * math.cos(pts[0][1] * math.pi / 180.0)) if len(pts) > 1 else 0.0
print("%.17g" % area)
