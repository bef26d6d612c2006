#!/usr/bin/python3
"""A second, independent transcription of straight-line navigation (the
point and line leg strategies and the navigator's per-fix step), used by
the replay test to check the codes of the C++ navigator fix by fix.

stdin:
    mode point|line
    arrive METRES
    depart METRES
    start X Y               (map units, 1e-5 degree)
    index I                 (line only: the first target)
    points X Y X Y ...      (point: the destination; line: its points)
    fix SECONDS LAT LON SPEED COURSE    (one line per fix, in order)
stdout: the code of every fix, one per line.

Positions outside the offset datum only (the fix's map point is its degrees
× 100000, truncated).  The off-course repeat runs on the fix seconds, as the
navigator's runs on the tick count that the test advances one second a fix.
"""
import math
import struct
import sys

PI = 3.14159265358979


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def degrees(units):
    return f32(f32(units) / 100000.0)


def cal_distance(lat1, lon1, lat2, lon2):
    """Distance (m) and azimuth (degrees) on the sphere of 1852 m per arc minute."""
    phi1, lam1, phi2, lam2 = lat1 / 180 * PI, lon1 / 180 * PI, lat2 / 180 * PI, lon2 / 180 * PI
    dl = lam2 - lam1
    c = math.sin(phi1) * math.sin(phi2) + math.cos(phi1) * math.cos(phi2) * math.cos(dl)
    a = math.cos(phi2) * math.sin(dl)
    b = math.cos(phi1) * math.sin(phi2) - math.sin(phi1) * math.cos(phi2) * math.cos(dl)
    s = math.sqrt(abs(a * a + b * b))
    sigma = 0.0 if (abs(s) <= 1e-7 and abs(c) <= 1e-7) else math.atan2(s, c)
    y = math.sin(dl) * math.cos(phi2)
    if abs(y) <= 1e-7 and abs(b) <= 1e-7:
        alpha = 0.0
    else:
        alpha = math.atan2(y, b)
        while alpha < 0:
            alpha += 2.0 * PI
    return sigma * 180 * 60 / PI * 1852 / 1000 * 1000, alpha * 180 / PI


def dist(p, q):
    return cal_distance(degrees(p[1]), degrees(p[0]), degrees(q[1]), degrees(q[0]))[0]


def height(a, b, c):
    s = (a + b + c) / 2.0
    if s > a and s > b and s > c:
        return 2.0 * math.sqrt(s * (s - a) * (s - b) * (s - c)) / a
    return 0.0


class Navigator:
    def __init__(self, mode, arrive, depart, start, index, points):
        self.mode, self.arrive, self.depart = mode, arrive, depart
        self.start, self.points = start, points
        self.index = index if 0 <= index < len(points) else 0
        self.target = points[self.index] if mode == "line" else points[0]
        self.arrived = False
        self.off = False
        self.last_off = None

    def off_course_due(self, now):
        return not self.off or now - self.last_off >= 300

    def fix(self, now, lat, lon):
        pos = (int(lon * 100000.0), int(lat * 100000.0))
        c = dist(pos, self.target)
        if self.mode == "point":
            xtk = height(dist(self.start, self.target), dist(pos, self.start), c)
            if c <= self.arrive and not self.arrived:
                self.arrived = True
                return 3
            if xtk >= self.depart:
                if self.off and 0 <= now - self.last_off <= 299:
                    return 1
                self.off, self.last_off = True, now
                return 6
            return 1
        leg_start = self.points[self.index - 1] if self.index > 0 else self.start
        xtk = height(dist(leg_start, self.target), dist(leg_start, pos), c)
        last = len(self.points) - 1
        if c <= self.arrive:
            if self.index == last:
                if not self.arrived:
                    self.arrived = True
                    return 3
            else:
                self.index += 1
                self.target = self.points[self.index]
                return 2
        if xtk >= self.depart and self.off_course_due(now):
            self.off, self.last_off = True, now
            return 6
        if 0 <= self.index < last and dist(pos, self.points[self.index + 1]) < dist(pos, self.points[self.index]):
            return 4
        return 1


def main():
    head = {}
    fixes = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "fix":
            fixes.append([float(v) for v in words[1:]])
        else:
            head[words[0]] = words[1:]
    values = [int(v) for v in head["points"]]
    points = list(zip(values[0::2], values[1::2]))
    start = tuple(int(v) for v in head["start"])
    index = int(head.get("index", ["0"])[0])
    navi = Navigator(head["mode"][0], float(head["arrive"][0]), float(head["depart"][0]), start, index, points)
    for seconds, lat, lon, _speed, _course in fixes:
        print(navi.fix(seconds, lat, lon))


if __name__ == "__main__":
    main()
