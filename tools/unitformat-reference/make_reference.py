#!/usr/bin/python3
"""Expected texts of the shell's unit formatting (program/shell/CUnitFormat)
for seeded values, computed here from the formatting rules: Python's %
formatting of a float rounds as glibc's printf does, and the degree,
minute and second texts come from exact rational arithmetic (fractions) on
the very doubles the tests pass in.

Usage: /usr/bin/python3 tools/unitformat-reference/make_reference.py \\
           > program/shell/tests/data/unitformat_reference.txt

Rows, fields separated by tabs (values in repr form, which reads back
exactly):
  distance UNIT AUTOSCALE METRES TEXT     FormatDistance, distance unit 0-2
  speed    UNIT MPS TEXT                  FormatSpeed
  height   UNIT METRES TEXT               FormatHeight
  area     FROM TO VALUE TEXT             FormatArea between two indexes
  duration SECONDS TEXT                   FormatDuration
  coord    ANGLEUNIT DEGREES TEXT         FormatCoord, geographic, unit 0-2
"""
import math
import random
from fractions import Fraction as F

random.seed(20261213)

FT = 3.280839895013123
FT_TO_MI = 0.0001893939393939394
NM = 0.0005399568034557236
KN = 0.5399568034557235
MPH = 0.6215040397762586
AREAS = [("m\u00b2", 1.0), ("km\u00b2", 1000000.0), ("mu", 666.66667), ("ac", 4046.8648), ("ha", 10000.0),
         ("ft\u00b2", 0.0929), ("yd\u00b2", 0.83612736), ("mi\u00b2", 2589998.11), ("nm\u00b2", 3429904.0)]


def scaled(v, unit):
    if v < 100:
        return "%.3f " % v + unit
    if v < 1000:
        return "%.2f " % v + unit
    if v < 10000:
        return "%.1f " % v + unit
    return "%.0f " % v + unit


def distance(unit, auto, m):
    if unit == 0:
        return scaled(m * 0.001, "km") if auto and m >= 1000 else "%.1f m" % m
    if unit == 1:
        nm = m * NM
        return scaled(nm, "nm") if auto else "%.3f nm" % nm
    ft = m * FT
    return scaled(ft * FT_TO_MI, "mi") if auto and ft >= 1000 else "%.1f ft" % ft


def speed(unit, mps):
    kmh = mps * 3.6
    return ["%.1fkm/h" % kmh, "%.1fkn" % (kmh * KN), "%.1fmi/h" % (kmh * MPH)][unit]


def height(unit, m):
    return "%.1fm" % m if unit == 0 else "%.1fft" % (m * FT)


def area(frm, to, v):
    if frm != to:
        if frm:
            v *= AREAS[frm][1]
        if to:
            v /= AREAS[to][1]
    digits = 4 if to in (1, 7, 8) else 3 if to in (2, 3, 4) else 2
    return "%.*f %s" % (digits, v, AREAS[to][0])


def duration(s):
    if s < 3600:
        return "%02dm:%02ds" % (s // 60, s % 60)
    h = s // 3600
    m = s // 60 - 60 * h
    if h > 999:
        return "%dh" % h
    if h < 100:
        return "%02dh:%02dm" % (h, m)
    return "%dh:%02dm" % (h, m)


def fixed(q, digits, width):
    """A non-negative rational rounded to digits places, zero-padded to width."""
    scaled_q = q * 10 ** digits
    n = math.floor(scaled_q)
    if scaled_q - n >= F(1, 2):
        n += 1
    text = str(n).rjust(digits + 1, "0")
    text = text[:-digits] + "." + text[-digits:]
    return text.rjust(width, "0")


def coord(unit, deg):
    if unit == 0:
        return "%.6f°" % deg
    sign = "-" if deg < 0 else ""
    a = F(abs(deg))
    d = math.floor(a)
    minutes = (a - d) * 60
    if unit == 1:
        return "%s%d°%s'" % (sign, d, fixed(minutes, 3, 6))
    m = math.floor(minutes)
    return "%s%d°%02d'%s\"" % (sign, d, m, fixed((minutes - m) * 60, 2, 5))


def main():
    rows = []
    edges = [0.0, 0.04, 999.9, 999.96, 1000.0, 99999.0, 99999.9, 100000.0, 123456.0, 999999.0, 1000000.0,
             9999999.0, 10000000.0, 1e8]
    for unit in range(3):
        for auto in (0, 1):
            for m in edges + [random.uniform(0, 10 ** random.uniform(0, 8)) for _ in range(30)]:
                rows.append(("distance", unit, auto, repr(m), distance(unit, auto, m)))
    for unit in range(3):
        for mps in [0.0, 10.0, 0.01388] + [random.uniform(0, 10 ** random.uniform(-1, 3)) for _ in range(20)]:
            rows.append(("speed", unit, repr(mps), speed(unit, mps)))
        if unit < 2:
            for m in [0.0, -12.25, 8848.86] + [random.uniform(-500, 9000) for _ in range(20)]:
                rows.append(("height", unit, repr(m), height(unit, m)))
    for frm in range(9):
        for to in range(9):
            for v in [10000.0, random.uniform(0, 10 ** random.uniform(0, 9))]:
                rows.append(("area", frm, to, repr(v), area(frm, to, v)))
    for s in [0, 59, 60, 3599, 3600, 3661, 359999, 360000, 3599999, 3600000] + \
            [random.randrange(0, 10 ** random.randrange(2, 8)) for _ in range(30)]:
        rows.append(("duration", s, duration(s)))
    near_zero = [-0.5, -0.0001, -0.999999, -1.0, -1.5, 0.5, -0.00000001, 0.0]
    for unit in range(3):
        for deg in near_zero + [random.uniform(-180, 180) for _ in range(60)]:
            rows.append(("coord", unit, repr(deg), coord(unit, deg)))
    for r in rows:
        print("\t".join(str(x) for x in r))


if __name__ == "__main__":
    main()
