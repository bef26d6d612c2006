#!/usr/bin/env python3
# The straight-line navigator's distance and bearing to a destination for
# every fix of a receiver log, computed independently of the program:
#   - a fix is placed in map units (1e-5 degree) truncated toward zero, the
#     destination rounded to the nearest unit;
#   - both are read back through single precision, as the navigator does;
#   - distance and initial azimuth on the sphere of one nautical mile per
#     minute of arc (radius 180 * 60 * 1852 / pi metres).
# Usage: line_navi_reference.py NMEA DEST_LAT DEST_LON
# Prints one line per RMC fix with a position: "hhmmss distance bearing".
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def units_to_degrees(units):
    return float(f32(f32(float(units)) / f32(100000.0)))


def dist_az(lat1, lon1, lat2, lon2):
    p1, l1, p2, l2 = (math.radians(v) for v in (lat1, lon1, lat2, lon2))
    dl = l2 - l1
    c = math.sin(p1) * math.sin(p2) + math.cos(p1) * math.cos(p2) * math.cos(dl)
    a = math.cos(p2) * math.sin(dl)
    b = math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl)
    s = math.hypot(a, b)
    sigma = math.atan2(s, c)
    az = math.degrees(math.atan2(math.sin(dl) * math.cos(p2), b)) % 360.0
    return math.degrees(sigma) * 60 * 1852, az


def nmea_degrees(value, hemisphere):
    d = int(float(value) / 100)
    deg = d + (float(value) - d * 100) / 60
    return -deg if hemisphere in ("S", "W") else deg


def main():
    path, dest_lat, dest_lon = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    dx, dy = round(dest_lon * 1e5), round(dest_lat * 1e5)
    dlat, dlon = units_to_degrees(dy), units_to_degrees(dx)
    for line in open(path, encoding="ascii", errors="replace"):
        fields = line.strip().split("*")[0].lstrip("$").split(",")
        if not fields[0].endswith("RMC") or len(fields) < 7 or fields[2] != "A":
            continue
        lat = nmea_degrees(fields[3], fields[4])
        lon = nmea_degrees(fields[5], fields[6])
        x, y = int(lon * 1e5), int(lat * 1e5)
        d, az = dist_az(units_to_degrees(y), units_to_degrees(x), dlat, dlon)
        print("%s %.3f %.3f" % (fields[1][:6], d, az))


if __name__ == "__main__":
    main()
