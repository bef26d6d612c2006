#!/usr/bin/env python3
"""trknavi: follow-track navigation worked out step by step, to compare with
the engine's answers on the same inputs.

Coordinates are integers in 1e-5 degree; "units" are distances on the plane
of these integers.  Single-precision steps are rounded to binary32 as they
happen.  The rules:

start (position S, from-start switch)
  nearest vertex of the track: running best distance from 1e8 (squared
  1e16), a point whose |dx| or |dy| is not below it is passed over, a point
  wins only with a strictly smaller square; none found: index -1, distance 0.
  Far when the distance exceeds the off-track threshold; then the route is S
  and the whole track (switch set) or S and the track from the nearest
  vertex (switch clear), and the first two points are the off-track prefix.

update (position P, speed, heading h)
  nearest segment over consecutive points (the prefix skipped while off the
  track), legs of no length passed over: t = ((P-A).(B-A)) / |B-A|^2 in
  binary32, the foot A, B or A + t(B-A) truncated; squared distances in
  64 bits, a strictly smaller one wins (from 2^31 - 1).  s = segment index
  counted from the first searched point, plus 1; d = sqrt of the best square
  in binary32, truncated.  No segment: s = -1, the last route point stands
  in for the nearest point, the remaining distance is the distance to the
  end.
  on track when d <= threshold; a change of state builds the next route (on:
  without the first two points; off: P, the nearest point, the route), which
  is handed over at the end; staying off moves the first point to P.
  bearings are 90 - the math angle in degrees (binary32), into 0..360.
  remaining distance: the legs from route[s] on, truncated after each
  addition, and off the track route[s] to the nearest point and that to P.
  speed within 0.001 of 0 counts as 0.5; time = distance / speed truncated.
  relative direction: bearing from P to route[s] (route[s + 2] off the
  track, never past the end) less the heading, into (-180, 180], truncated.
  next turn: vertex angles through the 256-entry arc-sine table; a turn is
  an angle of at most 180 - the turn threshold; short legs (both outer legs
  at most 20 m) judge the wider angle; the distance to the first turn along
  the route, -1 when none.

Input, one command a line:
  param OFF TURN
  route X Y X Y ...          the track's points in the order followed
  begin SX SY FROMSTART
  fix PX PY SPEED HEADING    SPEED as the bits of a binary32, decimal
  stop
Output, a line for each begin and fix:
  begin ROUTECOUNT X0 Y0
  fix RESULT ON DIS REMAIN TIME DISTOEND SECTOR BEAREND BEARTRACK NEXTTURN REL HANDED ROUTECOUNT X0 Y0
(floats as the decimal value of their binary32 bits; HANDED is the count of
points handed to the view, or 0).
"""
import math
import struct
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
import trkstats  # noqa: E402

K_PI = 3.14159265358979


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def bits(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


def from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b))[0]


DEG_PER_RAD_F = f32(180.0 / K_PI)
ASIN = [f32(math.asin(-1.0 + i / 128.0)) for i in range(256)]


def calc_dist(a, b):
    return trkstats.calc_dist(a[0], a[1], b[0], b[1])


def calc_angle(p1, p2):
    """Math angle of the vector from p2 to p1, binary32 radians in [0, 2 pi)."""
    dx, dy = float(p1[0] - p2[0]), float(p1[1] - p2[1])
    if abs(dy * 1e-5) < 1e-299:
        a = 0.0 if dx >= 0 else K_PI
    elif abs(dx * 1e-5) < 1e-299:
        a = K_PI / 2 if dy >= 0 else 3 * K_PI / 2
    else:
        a = math.atan2(dy, dx)
        if a < 0:
            a += 2 * K_PI
        if a >= 2 * K_PI:
            a -= 2 * K_PI
    return f32(a)


def bearing(angle):
    b = f32(90.0 - f32(angle * DEG_PER_RAD_F))
    while b < 0:
        b = f32(b + 360.0)
    while b >= 360.0:
        b = f32(b - 360.0)
    return b


def trunc_u32(v):
    return int(v) & 0xFFFFFFFF


def trunc_i32(v):
    return int(v)


def lround(x):
    fl = math.floor(x)
    return int(fl) + (1 if x - fl >= 0.5 else 0)


class Navi:
    def __init__(self):
        self.off, self.turn = 100, 45
        self.track = []
        self.route = []
        self.prev_on = 1
        self.stopped = True

    def is_turn(self, q, p1, p2):
        ax, ay = float(p1[0] - q[0]), float(p1[1] - q[1])
        bx, by = float(p2[0] - q[0]), float(p2[1] - q[1])
        lengths = math.sqrt(ax * ax + ay * ay) * math.sqrt(bx * bx + by * by)
        c = (ax * bx + ay * by) / lengths if lengths > 0 else -1.0
        c = min(0.999, max(-0.999, c))
        idx = min(255, lround((c + 1) * 128))
        angle = int((K_PI / 2 - ASIN[idx]) * 180.0 / K_PI)
        return angle <= 180 - self.turn

    def begin(self, s, from_start):
        self.route = list(self.track)
        self.stopped = False
        best, best2, index = 1e8, 1e16, -1
        for i, r in enumerate(self.track):
            dx, dy = abs(float(r[0] - s[0])), abs(float(r[1] - s[1]))
            if not (dx < best) or not (dy < best):
                continue
            d2 = dx * dx + dy * dy
            if d2 < best2:
                best2, best, index = d2, math.sqrt(d2), i
        distance = 0.0 if index < 0 else best
        far = distance > self.off
        self.prev_on = 0 if far else 1
        if far:
            start = 0 if (from_start or index < 0) else index
            self.route = [s] + self.track[start:]
        return "begin %d %d %d" % (len(self.route), self.route[0][0], self.route[0][1])

    def next_turn(self, s, p, near, on):
        r, n = self.route, len(self.route)
        if n <= 2 or s < 0 or s >= n - 2:
            return -1
        off_sum = 0
        if not on:
            to_join = trunc_i32(calc_dist(p, near))
            if self.is_turn(near, p, r[s]):
                return to_join
            off_sum = trunc_i32(to_join + calc_dist(near, r[s]))
            if self.is_turn(r[s], near, r[s + 1]):
                return off_sum
        for i in range(s, n - 1):
            if i == 0:
                continue
            if 1 < i < n - 2 and calc_dist(r[i - 2], r[i - 1]) <= 20 and calc_dist(r[i + 1], r[i + 2]) <= 20:
                turn = self.is_turn(r[i], r[i - 2], r[i + 2])
            else:
                turn = self.is_turn(r[i], r[i - 1], r[i + 1])
            if not turn:
                continue
            total = trunc_i32(calc_dist(p, r[s])) if on else off_sum
            for k in range(s, i):
                total = trunc_i32(total + calc_dist(r[k], r[k + 1]))
            return total
        return -1

    def fix(self, p, speed, heading):
        r = self.route
        n = len(r)
        if self.stopped or n == 0:
            return "fix 0"
        last = r[-1]
        first = 2 if self.prev_on == 0 else 0
        best, best_i, near = 2**31 - 1, -1, last
        for i in range(first, n - 1):
            a, b = r[i], r[i + 1]
            dx, dy = b[0] - a[0], b[1] - a[1]
            if dx == 0 and dy == 0:
                continue
            fdx, fdy = f32(dx), f32(dy)
            num = f32(f32(f32(p[0] - a[0]) * fdx) + f32(f32(p[1] - a[1]) * fdy))
            den = f32(f32(fdx * fdx) + f32(fdy * fdy))
            t = f32(num / den)
            if t <= 0:
                q = a
            elif t >= 1:
                q = b
            else:
                q = (int(f32(f32(a[0]) + f32(t * fdx))), int(f32(f32(a[1]) + f32(t * fdy))))
            d2 = (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2
            if d2 < best:
                best, best_i, near = d2, i, q
        s = -1 if best_i < 0 else best_i - first + 1
        d = int(f32(math.sqrt(f32(float(best)))))
        on = 1 if d <= self.off else 0
        dis_end = f32(calc_dist(p, last))
        pending = None
        if on != self.prev_on:
            pending = r[2:] if on else [p, near] + r
            if on and n <= 2:
                pending = None
            self.prev_on = on
        elif not on and first == 2:
            r[0] = p
        bear_end = bearing(calc_angle(last, p))
        bear_track = bearing(calc_angle(near, p))
        sector = int(f32(f32(f32(calc_angle(last, r[0]) * DEG_PER_RAD_F) + 22.0) / 45.0))
        if s < 0:
            remain = trunc_u32(dis_end)
        else:
            remain = 0
            for j in range(s, n - 1):
                remain = trunc_u32(remain + calc_dist(r[j], r[j + 1]))
            if not on:
                remain = trunc_u32(remain + calc_dist(r[s], near))
                remain = trunc_u32(remain + calc_dist(near, p))
        if -f32(0.001) < speed < f32(0.001):
            speed = f32(0.5)
        seconds = f32(f32(float(remain)) / speed)
        time = 0 if seconds <= 0 else (int(seconds) if seconds < 4294967040.0 else 4294967295)
        rel = 0
        if s >= 0:
            q = r[min(s if on else s + 2, n - 1)]
            e = math.fmod(float(bearing(calc_angle(q, p))) - float(heading), 360.0)
            if e <= -180:
                e += 360
            if e > 180:
                e -= 360
            rel = int(e)
        turn = self.next_turn(s, p, near, on == 1)
        handed = 0
        if pending is not None and len(pending) >= 2:
            self.route = pending
            handed = len(pending)
        return "fix 1 %d %d %d %d %d %d %d %d %d %d %d %d %d %d" % (
            on, d, remain, time, bits(dis_end), sector, bits(bear_end), bits(bear_track), turn, rel, handed,
            len(self.route), self.route[0][0], self.route[0][1])


def main():
    navi = Navi()
    out = []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "param":
            navi.off, navi.turn = int(w[1]), int(w[2])
        elif w[0] == "route":
            v = [int(x) for x in w[1:]]
            navi.track = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]
        elif w[0] == "begin":
            out.append(navi.begin((int(w[1]), int(w[2])), int(w[3])))
        elif w[0] == "fix":
            out.append(navi.fix((int(w[1]), int(w[2])), from_bits(int(w[3])), int(w[4])))
        elif w[0] == "stop":
            navi.stopped = True
            navi.route = []
            navi.prev_on = 1
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
