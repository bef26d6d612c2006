#!/usr/bin/python3
"""Compares lunarcli over every day of 1900-2100 with the astronomical
table lunar_months.txt (make_reference.py).

Outside the program's year table (before 1900-01-31, after 2050-01-22)
every day must read "none".  Inside, the days that differ from the
astronomical calendar must form exactly the runs listed below: the year
table's own departures from astronomy (the first decided by an instant
within minutes of local midnight under local mean time).  Any other
difference is a decoding fault.

1922 is close as well: the sun reaches 120 degrees at 00:05:34 local mean
time on 24 July by its apparent longitude, the table's reading; by the
longitude without aberration and nutation it would be 23:57:50 the day
before, which moves the leap month and would make 1922-06-25..08-22 a run.

Usage: compare.py LUNARCLI lunar_months.txt
"""
import bisect
import datetime
import subprocess
import sys

KNOWN_RUNS = [
    ("1906-04-23", "1906-05-22"),
    ("1933-07-22", "1933-08-20"),
    ("1954-11-25", "1954-12-24"),
    ("1956-12-02", "1956-12-31"),
    ("1978-09-02", "1978-10-01"),
    ("1996-07-15", "1996-08-13"),
    ("1996-09-12", "1996-10-11"),
    ("2033-08-25", "2034-01-19"),
]
TABLE_FIRST = datetime.date(1900, 1, 31)
TABLE_LAST = datetime.date(2050, 1, 22)


def main():
    cli, table = sys.argv[1], sys.argv[2]
    starts, values = [], []
    with open(table) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            day, y, m, leap = line.split()
            starts.append(datetime.date.fromisoformat(day))
            values.append((int(y), int(m), int(leap)))

    out = subprocess.run([cli, "1900-01-01", "2100-12-31"], check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    first = datetime.date(1900, 1, 1)
    expected_count = (datetime.date(2100, 12, 31) - first).days + 1
    if len(lines) != expected_count:
        print("lunarcli printed %d lines, expected %d" % (len(lines), expected_count))
        return 1

    faults = []
    differing = []
    for n, line in enumerate(lines):
        day = first + datetime.timedelta(days=n)
        fields = line.split()
        if fields[0] != day.isoformat():
            faults.append("line %d is %r, expected the day %s" % (n + 1, line, day))
            continue
        inside = TABLE_FIRST <= day <= TABLE_LAST
        if not inside:
            if fields[1:] != ["none"]:
                faults.append("%s outside the table reads %s" % (day, " ".join(fields[1:])))
            continue
        if fields[1:] == ["none"]:
            faults.append("%s inside the table reads none" % day)
            continue
        i = bisect.bisect_right(starts, day) - 1
        y, m, leap = values[i]
        ref = (y, m, (day - starts[i]).days + 1, leap)
        got = tuple(int(v) for v in fields[1:])
        if got != ref:
            differing.append(day)

    runs = []
    for day in differing:
        if runs and (day - runs[-1][1]).days == 1:
            runs[-1][1] = day
        else:
            runs.append([day, day])
    got_runs = [(a.isoformat(), b.isoformat()) for a, b in runs]
    if got_runs != KNOWN_RUNS:
        faults.append("runs of differing days:\n  " + "\n  ".join("%s..%s" % r for r in got_runs))
    for fault in faults[:40]:
        print(fault)
    if faults:
        return 1
    print("%d days compared, %d differing days in the %d known runs" % (len(lines), len(differing), len(runs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
