#!/usr/bin/env python3
"""Writes the short receiver logs south and west of the equator and the
prime meridian that the end-to-end position tests replay.  Run from the
repository root:

    python3 tools/hemisphere-logs/make_logs.py program/shell/tests/data

One epoch a second from 12:00:00 UTC on 15 June 2024 (GGA, GSA, RMC),
valid checksums, six epochs; each step moves 0.00540' in latitude and
0.00650' in longitude (about 10 m each way).

  cape_walk.nmea      from 33°54.12340'S 18°24.56780'E north-east
  newyork_walk.nmea   from 40°42.34560'N 74°00.98760'W south-west
"""
import os
import sys

WALKS = {
    # name: (lat minutes, hemisphere, lon minutes, hemisphere, signed steps
    # in minutes of latitude north and longitude east, course)
    "cape_walk.nmea": (33 * 60 + 54.12340, "S", 18 * 60 + 24.56780, "E", 0.00540, 0.00650, 45.0),
    "newyork_walk.nmea": (40 * 60 + 42.34560, "N", 74 * 60 + 0.98760, "W", -0.00540, -0.00650, 225.0),
}


def nmea(body):
    s = 0
    for c in body.encode():
        s ^= c
    return "$%s*%02X\r\n" % (body, s)


def field(minutes, width):
    deg = int(minutes // 60)
    return "%0*d%08.5f" % (width, deg, minutes - deg * 60)


def walk(lat, ns, lon, ew, north, east, course):
    out = []
    sign_lat = -1 if ns == "S" else 1
    sign_lon = -1 if ew == "W" else 1
    for k in range(6):
        # Magnitudes in the log; the steps are signed north and east.
        la = lat + sign_lat * north * k
        lo = lon + sign_lon * east * k
        t = "1200%02d.00" % k
        pos = "%s,%s,%s,%s" % (field(la, 2), ns, field(lo, 3), ew)
        out.append(nmea("GNGGA,%s,%s,1,09,0.9,%.1f,M,32.0,M,," % (t, pos, 12.0 + k)))
        out.append(nmea("GNGSA,A,3,03,06,09,17,19,,,,,,,,1.6,0.9,1.3,1"))
        out.append(nmea("GNRMC,%s,A,%s,027.4,%05.1f,150624,,,A" % (t, pos, course)))
    return "".join(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, params in WALKS.items():
        with open(os.path.join(folder, name), "w", newline="") as f:
            f.write(walk(*params))


if __name__ == "__main__":
    main()
