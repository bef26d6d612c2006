#!/usr/bin/env python3
"""Expected time-restriction windows of the route settings, from Python's
datetime as an independent calendar.

Input lines: "year month day hour minute distance" (the start time in local
time and the truncated distance in metres from the route start).
Output lines: "y m d H M w  y m d H M w" for the first and second period,
w being the day of the week with Sunday = 0.  The minutes m and margin k
come from the distance band table:

    below 10000        m = d // 600    k = 10
    10000 .. 49999     m = d // 600    k = 20
    50000 .. 199999    m = d // 900    k = 40
    200000 .. 599999   m = d // 1200   k = 60
    600000 and above   m = d // 1800   k = 100

A negative offset leaves the start time as it is.
"""
import sys
from datetime import datetime, timedelta


def band(d):
    if d < 10000:
        return d // 600, 10
    if d < 50000:
        return d // 600, 20
    if d < 200000:
        return d // 900, 40
    if d < 600000:
        return d // 1200, 60
    return d // 1800, 100


def shifted(start, minutes):
    t = start + timedelta(minutes=max(minutes, 0))
    return "%d %d %d %d %d %d" % (t.year, t.month, t.day, t.hour, t.minute, (t.weekday() + 1) % 7)


for line in sys.stdin:
    if not line.strip():
        continue
    year, month, day, hour, minute, d = (int(v) for v in line.split())
    start = datetime(year, month, day, hour, minute)
    m, k = band(d)
    print(shifted(start, m - k) + "  " + shifted(start, m + k))
