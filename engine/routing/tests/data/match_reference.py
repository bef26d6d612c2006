#!/usr/bin/env python3
"""Independent reference of the map matcher's per-fix radii and heading
estimate.

argv[1] = "radii": prints one line per case of a grid of accuracy figure x
speed x seconds since the last fix x tolerant flag:
    "a s t tolerant R D C"
R, the search radius: 10 when tolerant; else the accuracy raised to 3 below
1 m/s, to 2 below 7 m/s, to 1.5 below 10 m/s, capped at 10, times 20, or
twice the speed when larger.  D, the jump distance: t at least 1, then
within 3..12; the accuracy raised to 3 below 7 m/s, to 2 below 10 m/s;
a * t * s * 1.5 within 50..120, at least 80 below 7 m/s.  C, the candidate
radius: D below 80, else D / 2 + 40, at least R; 10 when tolerant.

argv[1] = "heading": reads cases from stdin, one a line:
    "x1 y1 x2 y2 x3 y3 x4 y4 fx fy c previous speed"
(four history fixes oldest first, the fix, the fix's direction as a
mathematical angle, the previous estimate, the speed in m/s) and prints the
estimate for each.
The fixes relative to the fix, scaled by 4/10 (truncated toward zero), and
the fix itself at (0, 0) are fitted with a least-squares line (numpy); its
direction is taken towards the fix from the oldest of the four, judged on y
when the line is steeper than 45 degrees and on x otherwise (moves of 5 map
units or less decide nothing: the previous estimate stays).  A result that
turns from c by more than 30 degrees is not believed above the slow-speed
limit of 11 km/h (c is taken); below it, one that turns by more than 30 but
less than 110 degrees gives the previous estimate.
"""
import math
import sys

import numpy as np



def radii(a, s, t, tolerant):
    if tolerant:
        return 10.0, None, 10.0
    r = a
    if s < 1.0:
        r = max(r, 3.0)
    elif s < 7.0:
        r = max(r, 2.0)
    elif s < 10.0:
        r = max(r, 1.5)
    r = min(r, 10.0)
    R = max(r * 20.0, s * 2.0)
    t = min(max(max(t, 1.0), 3.0), 12.0)
    b = a
    if s < 7.0:
        b = max(b, 3.0)
    elif s < 10.0:
        b = max(b, 2.0)
    D = min(max(b * t * s * 1.5, 50.0), 120.0)
    if s < 7.0:
        D = max(D, 80.0)
    C = max(D if D < 80.0 else D * 0.5 + 40.0, R)
    return R, D, C


def dif(a, b):
    d = abs(int(a - b)) % 360
    return 360 - d if d > 180 else d


def trunc_div(v, d):
    q = abs(v) // d
    return q if v >= 0 else -q


def heading(h, fx, fy, c, previous, speed):
    xs = [trunc_div((x - fx) * 4, 10) for x, _ in h] + [0]
    ys = [trunc_div((y - fy) * 4, 10) for _, y in h] + [0]
    ox, oy = h[0]
    dx, dy = fx - ox, fy - oy
    if len(set(xs)) == 1:
        result = 90.0 if dy > 5 else 270.0 if dy < -5 else previous
    else:
        # Rounded: the fit's float noise must not decide the ties at |k| = 1.
        k = round(float(np.polyfit(np.array(xs, float), np.array(ys, float), 1)[0]), 9)
        line = math.degrees(math.atan(k))  # -90..90
        if abs(k) < 0.01:
            result = 0.0 if dx > 5 else 180.0 if dx < -5 else previous
        else:
            along = dy if abs(k) > 1.0 else dx
            # Forward along the fitted line means +x for a slope in (-90, 90).
            forward = along > 5 if (abs(k) <= 1.0 or k > 0) else along < -5
            backward = along < -5 if (abs(k) <= 1.0 or k > 0) else along > 5
            result = (line % 360.0) if forward else (line + 180.0) if backward else previous
    turn = dif(c, result)
    if turn > 30 and speed > 11.0 / 3.6:
        result = c
    elif 30 < turn < 110:
        result = previous
    return result


def main():
    if sys.argv[1] == "radii":
        for a in (0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 5.0, 7.5, 10.0, 12.0, 25.0):
            for s in (0.0, 0.5, 0.99, 1.0, 3.0, 6.99, 7.0, 8.0, 9.99, 10.0, 20.0, 40.0, 60.0):
                for t in (0, 1, 2, 3, 5, 12, 13, 100):
                    for tolerant in (0, 1):
                        R, D, C = radii(a, s, t, tolerant)
                        print("%r %r %r %d %r %r %r" % (a, s, t, tolerant, R, -1.0 if D is None else D, C))
    else:
        for line in sys.stdin:
            v = [float(x) for x in line.split()]
            if len(v) != 13:
                continue
            h = [(int(v[2 * i]), int(v[2 * i + 1])) for i in range(4)]
            print("%.9f" % heading(h, int(v[8]), int(v[9]), v[10], v[11], v[12]))


if __name__ == "__main__":
    main()
