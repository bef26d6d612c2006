#!/usr/bin/env python3
"""Writes the NMEA walks near Vaduz that the alarm-point tests and the alarm
demo replay.  Run from the repository root:

    python3 tools/alarmdemo/make_alarm_walks.py program/shell/tests/data

One epoch a second (GGA, two GSA, RMC), valid checksums; the walk's
epoch k is second k (1, 2, …) after 12:00:00 UTC.  Positions are
given in metres from the alarm points on the sphere the distance function
uses (1852 m to the arc-minute of latitude); the points themselves are
written into the tests as the same minutes.

  alarm_walk.nmea  east along 47°08.40000'N past "Rathaus" (9°31.20000'E,
                   50 m) and "Schloss" (300 m east of it, 40 m): enter,
                   stay, leave, enter again, stay, enter the second.
  alarm_pair.nmea  to the midpoint of "Kunstmuseum" and "Landtag" (80 m
                   apart, radius 60 m each): both entered on one fix.
  alarm_edge.nmea  "Postplatz" (47°09.80000'N, radius 463 m = 0.25') at its radius,
                   a second without a fix, 0.00001' outside, and back.  The
                   test moves the point by a few nanodegrees so that the
                   received fix lies at exactly 463 m in floating point.
"""
import math
import os
import sys

BASE_LAT_MIN = 47 * 60 + 8.40000
BASE_LON_MIN = 9 * 60 + 31.20000
M_PER_LAT_MIN = 1852.0


def lon_min_per_m(lat_min):
    return 1.0 / (M_PER_LAT_MIN * math.cos(math.radians(lat_min / 60.0)))


def nmea(body):
    s = 0
    for c in body.encode():
        s ^= c
    return "$%s*%02X\r\n" % (body, s)


def fields(lat_min, lon_min):
    lat = "%02d%08.5f,N" % (int(lat_min // 60), lat_min - 60 * int(lat_min // 60))
    lon = "%03d%08.5f,E" % (int(lon_min // 60), lon_min - 60 * int(lon_min // 60))
    return lat, lon


def epoch(second, pos):
    tm = "1200%02d.00" % second
    if pos is None:
        return "".join([
            nmea("GNGGA,%s,,,,,0,00,99.99,,,,,," % tm),
            nmea("GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,1"),
            nmea("GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,4"),
            nmea("GNRMC,%s,V,,,,,,,150624,,,N" % tm),
        ])
    lat, lon = fields(*pos)
    return "".join([
        nmea("GNGGA,%s,%s,%s,1,09,0.9,455.0,M,47.0,M,," % (tm, lat, lon)),
        nmea("GNGSA,A,3,03,06,09,17,19,,,,,,,,1.6,0.9,1.3,1"),
        nmea("GNGSA,A,3,12,23,,,,,,,,,,,1.6,0.9,1.3,4"),
        nmea("GNRMC,%s,A,%s,%s,002.7,090.0,150624,,,A" % (tm, lat, lon)),
    ])


def east(metres, lat_min=BASE_LAT_MIN, lon_min=BASE_LON_MIN):
    return (lat_min, round(lon_min + metres * lon_min_per_m(lat_min), 5))


def north(metres, lat_min=BASE_LAT_MIN, lon_min=BASE_LON_MIN):
    return (round(lat_min + metres / M_PER_LAT_MIN, 5), lon_min)


def walk(positions):
    # Second 0 is a lead-in at the first position (the replay opens with it
    # and publishes from the next one); the walk is seconds 1 to n, and one
    # more second after the last completes the last epoch before the replay
    # starts over.
    out = epoch(0, positions[0])
    out += "".join(epoch(i + 1, p) for i, p in enumerate(positions))
    return out + epoch(len(positions) + 1, positions[-1])


KUNSTMUSEUM = BASE_LAT_MIN + 0.54000
LANDTAG = KUNSTMUSEUM + 0.04320
POSTPLATZ = BASE_LAT_MIN + 1.40000

WALKS = {
    "alarm_walk.nmea": walk([east(-120), east(-40), east(0), east(120), east(30), east(10), east(280), east(300)]),
    "alarm_pair.nmea": walk([(round(KUNSTMUSEUM - 0.108, 5), BASE_LON_MIN)] +
                            [(round((KUNSTMUSEUM + LANDTAG) / 2, 5), BASE_LON_MIN)] * 3),
    "alarm_edge.nmea": walk([(POSTPLATZ + 0.25, BASE_LON_MIN), None, (POSTPLATZ + 0.25001, BASE_LON_MIN),
                             (POSTPLATZ + 0.25, BASE_LON_MIN)]),
}

if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, text in WALKS.items():
        with open(os.path.join(folder, name), "w", newline="") as f:
            f.write(text)
