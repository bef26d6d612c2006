"""Reference layout of the GNSS status screen's drawings, written apart
from the program from the formulas alone.

Reads lines from stdin, one answer line each:
  sky LEFT TOP RIGHT BOTTOM ELEVATION AZIMUTH HEADING  ->  "x y" of the icon centre
  bars COUNT                                           ->  "n width x0 x1 ... x(n-1)": bars a row,
      the bars' width and the left column of each bar of a row
  height SNR                                           ->  bar height in pixels
  epoch FILE SYSTEM LEFT TOP RIGHT BOTTOM HEADING      ->  "x y" of each used satellite of that
      system (1 GPS, 2 GLONASS, 4 BeiDou) in the first epoch of the NMEA file, in sentence order
"""
import math
import sys


def sky(left, top, right, bottom, elevation, azimuth, heading):
    r0 = (bottom - top - 10) // 2
    cx, cy = (left + right) // 2, (top + bottom) // 2
    d = math.radians(azimuth - heading)
    r = int(r0 * math.cos(math.radians(elevation)))
    return int(cx + r * math.sin(d)), int(cy - r * math.cos(d))


def bars(count):
    # Columns of 220 / n pixels from x 15; a bar of the 20-pixel picture,
    # narrower where the column leaves fewer than 3 pixels between bars, in
    # the middle of its column.
    n = 12 if count < 25 else count // 2 + count % 2
    w = 220 / n
    width = max(1, min(20, int(w) - 3))
    lefts = []
    for j in range(n):
        x = int(j * w) + 15
        lefts.append(x + (int(x + w) - x - width) // 2)
    return n, width, lefts


def height(snr):
    return min(30, max(1, int(snr * 24 * 0.025)))


TALKERS = {1: "GPGSV", 2: "GLGSV", 4: "GBGSV"}


def epoch(path, system, rect, heading):
    used, seen, places = set(), [], []
    with open(path) as f:
        for n, sentence in enumerate(f):
            fields = sentence.strip().split("*")[0].split(",")
            if n > 0 and fields[0] == "$GPRMC":
                break
            if fields[0] == "$GNGSA" and int(fields[18]) == system:
                used |= {int(p) for p in fields[3:15] if p}
            if fields[0] == "$" + TALKERS[system]:
                for k in range(4, len(fields) - 3, 4):
                    seen.append((int(fields[k]), float(fields[k + 1]), float(fields[k + 2])))
    for prn, elevation, azimuth in seen:
        if prn in used:
            places.append(sky(*rect, elevation, azimuth, heading))
    return places


for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == "sky":
        v = [float(x) for x in f[1:]]
        print("%d %d" % sky(int(v[0]), int(v[1]), int(v[2]), int(v[3]), v[4], v[5], v[6]))
    elif f[0] == "bars":
        n, width, xs = bars(int(f[1]))
        print(" ".join(str(x) for x in [n, width] + xs))
    elif f[0] == "epoch":
        places = epoch(f[1], int(f[2]), [int(x) for x in f[3:7]], float(f[7]))
        print(" ".join("%d %d" % p for p in places))
    elif f[0] == "height":
        print(height(int(f[1])))
