#!/usr/bin/env python3
"""trkthin: the recording track's thinning, segments and segment texts,
worked out from the rules alone, to compare with what the engine keeps.

Points arrive one a batch; the first batch into an empty track is kept
whole.  Against the last kept point (the reference) a candidate is kept:
  distance mode  when its great-circle distance (law of cosines on
                 coordinates in 1e-5 degree, 111230 m a degree) is at least
                 the interval in metres
  time mode      when (its time - the reference's) in unsigned 32-bit
                 arithmetic is at least the interval in seconds
  automatic      when that time difference reaches the row's seconds and
                 the distance the row's metres
                 (rows: 1 s 2 m, 2 s 3 m, 3 s 5 m, 5 s 10 m, 10 s 20 m)
A segment ends before a point 1800 s or more from its predecessor (either
way).  A segment's length adds the leg distances, truncated to whole metres
after each addition; its name is the UTC times of its ends,
"YYYY-MM-DD hh:mm:ss ~ YYYY-MM-DD hh:mm:ss".

Input lines: "mode MODE VALUE" (MODE 0 distance, 1 time, 2 automatic with
VALUE the row), then "point X Y TIME" (degrees as decimal texts of the
doubles fed, seconds).  Output: "kept I I ..." (indexes of the points fed),
then "segment FIRST LAST LENGTH NAME" a line each (indexes into the kept
points).
"""
import datetime
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from trkstats import calc_dist  # noqa: E402

AUTO = [(1, 2.0), (2, 3.0), (3, 5.0), (5, 10.0), (10, 20.0)]


def metres(a, b):
    return calc_dist(a[0] * 100000, a[1] * 100000, b[0] * 100000, b[1] * 100000)


def keep(mode, value, c, ref):
    dt = (c[2] - ref[2]) & 0xFFFFFFFF
    if mode == 0:
        return metres(c, ref) >= float(value)
    if mode == 1:
        return dt >= value
    seconds, minimum = AUTO[value]
    return dt >= seconds and metres(c, ref) >= minimum


def utc(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")


def main():
    mode, value, fed = 1, 1, []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "mode":
            mode, value = int(w[1]), int(w[2])
        elif w[0] == "point":
            fed.append((float(w[1]), float(w[2]), int(w[3])))
    kept = []
    for i, c in enumerate(fed):
        if not kept or keep(mode, value, c, fed[kept[-1]]):
            kept.append(i)
    pts = [fed[i] for i in kept]
    out = ["kept " + " ".join(map(str, kept))]
    start = 0
    for i in range(1, len(pts) + 1):
        if i == len(pts) or abs(pts[i][2] - pts[i - 1][2]) >= 1800:
            length = 0
            for j in range(start, i - 1):
                length = int(length + metres(pts[j], pts[j + 1]))
            out.append("segment %d %d %d %s ~ %s" % (start, i - 1, length, utc(pts[start][2]), utc(pts[i - 1][2])))
            start = i
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
