#!/usr/bin/python3
"""Month starts of the Chinese lunar calendar 1900-2100 computed from
astronomy with PyEphem (Debian package python3-ephem), a reference made
apart from the program's year table for the tests of CLunarCalendar.

Usage: /usr/bin/python3 tools/lunar-reference/make_reference.py \
           > tools/lunar-reference/lunar_months.txt

Rules:
  - a month begins on the local day of a new moon;
  - the principal solar terms are the instants at which the sun's apparent
    geocentric longitude (ecliptic and equinox of date) is a multiple of
    30 degrees; a term belongs to the month holding its local day;
  - the month holding the winter solstice (270 degrees) is month 11;
    between two such months, when there are 12 months after the first, the
    first of them without a principal term is the leap month (it takes the
    number of the month before it);
  - local days are those of UTC+8 from 1929, of Beijing local mean time
    (UTC+7:45:40) before;
  - the lunar year is the Gregorian year in which its month 1 begins.

Each row: the solar date of day 1 of a month, its lunar year, month number
and leap flag (1 in a leap month).  The rows start with the month that holds
1900-01-01 and end with the first month beginning after 2100-12-31.
"""
import datetime
import math

import ephem

LMT = datetime.timedelta(hours=7, minutes=45, seconds=40)
CST = datetime.timedelta(hours=8)
SWITCH = datetime.datetime(1928, 12, 31, 16, 0, 0)  # 1929-01-01 00:00 UTC+8


def local_day(d):
    """The local calendar day of the ephem date d (an instant in UTC)."""
    utc = ephem.Date(d).datetime()
    return (utc + (CST if utc >= SWITCH else LMT)).date()


def sun_longitude(d):
    sun = ephem.Sun(d)
    eq = ephem.Equatorial(sun.g_ra, sun.g_dec, epoch=d)
    return math.degrees(ephem.Ecliptic(eq, epoch=d).lon)


def principal_terms(start, end):
    """(instant, longitude) of every multiple of 30 degrees in [start, end)."""
    out = []
    target = math.ceil(sun_longitude(start) / 30.0) * 30.0 % 360.0
    d = ephem.Date(start)
    while d < end:
        for _ in range(30):
            diff = (target - sun_longitude(d) + 180.0) % 360.0 - 180.0
            d = ephem.Date(d + diff / 0.9856)
            if abs(diff) < 1e-7:
                break
        out.append((d, int(round(target)) % 360))
        target = (target + 30.0) % 360.0
        d = ephem.Date(d + 28)
    return out


def new_moons(start, end):
    out = []
    d = ephem.next_new_moon(start)
    while d < end:
        out.append(d)
        d = ephem.next_new_moon(d + 1)
    return out


def main():
    start, end = ephem.Date("1898/6/1"), ephem.Date("2102/3/1")
    starts = [local_day(d) for d in new_moons(start, end)]
    terms = [(local_day(d), lon) for d, lon in principal_terms(start, end)]

    # Principal terms of each month [starts[i], starts[i + 1]).
    count = len(starts) - 1
    held = [[] for _ in range(count)]
    t = 0
    for i in range(count):
        while t < len(terms) and terms[t][0] < starts[i]:
            t += 1
        k = t
        while k < len(terms) and terms[k][0] < starts[i + 1]:
            held[i].append(terms[k][1])
            k += 1
    solstice_months = [i for i in range(count) if 270 in held[i]]

    number = {}  # month index -> (month number, leap)
    for a, b in zip(solstice_months, solstice_months[1:]):
        number[a] = (11, 0)
        leap_done = b - a == 12  # a year of 12 months has no leap month
        m = 11
        for i in range(a + 1, b):
            if not leap_done and not held[i]:
                number[i] = (m, 1)
                leap_done = True
            else:
                m = m % 12 + 1
                number[i] = (m, 0)

    first = solstice_months[0]
    last = solstice_months[-1]
    year = None
    rows = []
    for i in range(first, last):
        m, leap = number[i]
        if m == 1 and not leap:
            year = starts[i].year
        if year is None:
            continue
        if starts[i + 1] <= datetime.date(1900, 1, 1) or starts[i] > datetime.date(2101, 1, 31):
            continue
        rows.append((starts[i], year, m, leap))
        if starts[i] > datetime.date(2100, 12, 31):
            break
    print("# Made by tools/lunar-reference/make_reference.py (python3-ephem %s)." % ephem.__version__)
    print("# day 1 of a lunar month: solar date, lunar year, month, leap")
    for day, y, m, leap in rows:
        print("%s %d %d %d" % (day.isoformat(), y, m, leap))


if __name__ == "__main__":
    main()
