#!/usr/bin/python3
"""Reference values for the degree conversions of gui/DecimalInput.cpp,
computed exactly with Python's fractions from the very doubles the tests
pass in, then rounded once to the nearest double.

Usage: /usr/bin/python3 tools/degree-reference/make_reference.py \
           > gui/tests/data/degrees_reference.txt

Rows (doubles in repr form, which reads back exactly):
  dm   d m          ok value      DM2Double
  dms  d m s        ok value      DMS2Double
  todm deg          d m           Double2DM
  todms deg         d m s         Double2DMS
ok is 0 for a refused input (value then 0).
"""
import random
from fractions import Fraction as F

random.seed(20261212)


def k(d):
    return -1 if d < 1 else 1


def dm(d, m):
    if m < 0 or m >= 60:
        return 0, 0.0
    return 1, float(d + k(d) * F(m) / 60)


def dms(d, m, s):
    if m < 0 or m > 59 or s < 0 or s >= 60:
        return 0, 0.0
    return 1, float(d + k(d) * F(m, 60) + k(d) * F(s) / 3600)


def trunc(x):
    return int(x)  # toward zero, also for Fractions


def todm(deg):
    x = F(deg)
    d = trunc(x)
    return d, float(abs(x - d) * 60)


def todms(deg):
    x = F(deg)
    d = trunc(x)
    t = abs(x - d) * 60
    m = trunc(t)
    return d, m, float((t - m) * 60)


rows = []
dm_cases = [(39, 54.247), (-39, 54.247), (0, 30.0), (0, 0.0), (116, 24.24), (-180, 0.0),
            (39, 60.0), (39, -0.001), (1, 59.999999), (90, 0.0)]
for _ in range(40):
    dm_cases.append((random.randint(-180, 180), round(random.uniform(0, 60), random.randint(0, 6))))
for d, m in dm_cases:
    ok, v = dm(d, m)
    rows.append("dm %d %r %d %r" % (d, m, ok, v))

dms_cases = [(39, 54, 14.8), (-39, 54, 14.8), (116, 24, 14.4), (0, 0, 0.5), (39, 60, 0.0), (39, -1, 0.0),
             (39, 10, 60.0), (39, 10, -0.01), (-1, 59, 59.99)]
for _ in range(40):
    dms_cases.append((random.randint(-180, 180), random.randint(0, 59), round(random.uniform(0, 60), 2)))
for d, m, s in dms_cases:
    ok, v = dms(d, m, s)
    rows.append("dms %d %d %r %d %r" % (d, m, s, ok, v))


def near_integer(x):
    return abs(x - round(x)) < F(1, 10**9)


to_cases = [39.904116, -39.904116, 116.404, -0.5, 0.5, 0.0, 179.99999, -90.0]
for _ in range(60):
    to_cases.append(round(random.uniform(-180, 180), random.randint(1, 8)))
for deg in to_cases:
    d, m = todm(deg)
    rows.append("todm %r %d %r" % (deg, d, m))
    # A minute count that sits on an integer is decided by one rounding;
    # such inputs would test the rounding, not the conversion.
    if near_integer(abs(F(deg) - trunc(F(deg))) * 60) and abs(F(deg) - trunc(F(deg))) * 60 != round(
            abs(F(deg) - trunc(F(deg))) * 60):
        continue
    d, m, s = todms(deg)
    rows.append("todms %r %d %d %r" % (deg, d, m, s))

print("\n".join(rows))
