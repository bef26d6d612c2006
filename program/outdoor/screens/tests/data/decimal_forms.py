#!/usr/bin/python3
"""The texts the coordinate fields show, modelled apart from the field's
own code: plain pairs (method 1) and latitude/longitude in degrees (5),
degrees and minutes (6) or degrees, minutes and seconds (7).

Reads lines "method index value tolerance" and prints the texts of value -
tolerance and value + tolerance, "low|high" when they differ ("-" where the
form has no text for the value)."""
import math
import sys


def c_round(x):
    # Half away from zero, as C's round.
    return math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5)


def text(method, index, value):
    if method == 1:
        t = "%+012.2f" % value
        return t if len(t) == 12 else "-"
    negative = math.copysign(1.0, value) < 0
    a = abs(value)
    if a > (90.0 if index == 0 else 180.0):
        return "-"
    sign = "-" if negative else "+"
    d = int(a)
    if method == 5:
        t = "%s%010.6f\u00b0" % (sign, a)
    elif method == 6:
        m = c_round((a - d) * 60 * 1000) / 1000
        if m >= 60.0:
            m, d = 0.0, d + 1
        t = "%s%03d\u00b0%06.3f'" % (sign, d, m)
    else:
        t60 = (a - d) * 60
        m = int(t60)
        s = c_round((t60 - m) * 60 * 100) / 100
        if s >= 60.0:
            s, m = 0.0, m + 1
        if m >= 60:
            m, d = 0, d + 1
        t = "%s%03d\u00b0%02d'%05.2f\"" % (sign, d, m, s)
    if len(t) != (14 if method == 7 else 12):
        return "-"
    hemisphere = ("S" if negative else "N") if index == 0 else ("W" if negative else "E")
    if index == 0:
        if t[1] != "0":
            return "-"
        return hemisphere + " " + t[2:]
    return hemisphere + t[1:]


for line in sys.stdin:
    parts = line.split()
    if len(parts) == 4:
        method, index, value, tolerance = int(parts[0]), int(parts[1]), float(parts[2]), float(parts[3])
        low, high = text(method, index, value - tolerance), text(method, index, value + tolerance)
        print(low if low == high else low + "|" + high)
