#!/usr/bin/env python3
"""Distances and times of the guidance tool, from a walk of a path's points.

stdin: JSON list of routes {points, turns, fixes}:
  points: [[x, y, type, length, class], ...] in travel order; x, y in map
          units (1e-5 degree); type 0 start mark, 1 shape point, 2 node,
          3 intermediate mark, 4 destination mark; length the metres from the
          previous node or mark (nodes and marks only); class the road class
          of a node or the road level of a mark's way point;
  turns:  [[index, end, kind, closeFollow, exitPlusOne], ...] the turn list;
  fixes:  [[x, y, index], ...] matched positions confirmed on the route
          (match state 1), in driving order, with their path-point index.

Every fix goes through the per-fix update in order, as the guidance tool
runs it after it was given the route: the manoeuvre taken as the vehicle
passes its guide node (or the end of a composite one), the distance along
the shape points to the first node ahead, on over the nodes' lengths to the
guide node, the remaining length after it, and the times with the class
speeds, kept incrementally from one fix to the next.

Output: one line per fix: "skip" when the update answers 0 (the end of the
route), else guide node, first node ahead, distance to the next node, next
brake distance, destination distance, next brake time and destination time
(seconds, not truncated).
"""
import json
import math
import struct
import sys

SHAPE, NODE, START, VIA, DEST = 1, 2, 0, 3, 4


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


# Seconds per metre by road class, single precision.
SPM = [f32(1 / 33), f32(1 / 22), f32(1 / 22), f32(1 / 16), f32(1 / 13), f32(1 / 11), f32(1 / 11)] + [f32(1 / 8)] * 5


def spm(cls):
    return SPM[min(max(cls, 0), 11)]


def calc_dist(x1, y1, x2, y2):
    k = 3.14159265358979 * 0.005555555555555556
    p1, p2, l1, l2 = y1 * 1e-5 * k, y2 * 1e-5 * k, x1 * 1e-5 * k, x2 * 1e-5 * k
    q = math.cos(l2 - l1) * math.cos(p2) * math.cos(p1) + math.sin(p2) * math.sin(p1)
    a = 0.0 if q > 1 else 3.14159265358979 if q < -1 else math.acos(q)
    return abs(a * 57.29577951308239 * 111230)


class Walk:
    def __init__(self, points, turns):
        self.p = points
        self.t = turns
        self.n = len(points)
        self.guide = self.comp = self.next_node = 0
        self.state = 0
        self.pos = -1
        self.remain_len = 0.0
        self.remain_time = self.route_time(0, self.n - 1)
        self.to_guide_time = 0.0
        self.time_guide = self.time_node = 0

    def stop(self, i):
        return self.p[i][2] != SHAPE

    def counts(self, i):
        # nodes and marks carry a length from the previous one
        return self.p[i][2] in (NODE, START, VIA, DEST)

    def route_len(self, index):
        return sum(self.p[i][3] for i in range(index + 1, self.n) if self.counts(i))

    def route_time(self, a, b):
        if not 0 <= a < b < self.n:
            return 0.0
        return sum(self.p[i][3] * spm(self.p[i][4]) for i in range(a + 1, b + 1) if self.counts(i))

    def take(self, index):
        if len(self.t) == 1:
            self.pos += 1
            if self.pos == 0:
                self.set_entry(self.t[0])
            return
        k = self.pos + 1
        while k < len(self.t) and self.t[k][0] <= index:
            k += 1
        if k >= len(self.t):
            return
        self.pos = k
        self.set_entry(self.t[k])

    def set_entry(self, e):
        index, end, kind, close, exit1 = e
        self.guide, self.comp = index, end
        self.state = 3 if exit1 else 1 if close else 0

    def level(self, index):
        for i in range(index, self.n):
            kind = self.p[i][2]
            if kind == NODE or kind in (START, VIA):
                return self.p[i][4]
            # a destination mark met first leaves the cleared level
        return 0

    def fix(self, x, y, index):
        n, p = self.n, self.p
        if index < 0:
            return None
        last = p[n - 1]
        if index >= n - 2 and abs(x - last[0]) <= 1 and abs(y - last[1]) <= 1:
            return (self.guide, self.next_node, 0.0, 0.0, 0.0, None, None)
        if index == n - 1:
            return None
        new = False
        if index >= self.guide:
            if self.comp <= 0:
                self.take(index)
                new = True
            elif index < self.comp:
                self.state = 2
            else:
                self.comp, self.state = 0, 0
                self.take(index)
                new = True
        target = self.comp if self.state == 2 and self.comp > 0 else self.guide
        to_node = brake = 0.0
        if index < target < n:
            d = f32(calc_dist(x, y, p[index + 1][0], p[index + 1][1]))
            j = index + 1
            while j < target and not self.stop(j):
                d += f32(calc_dist(p[j][0], p[j][1], p[j + 1][0], p[j + 1][1]))
                j += 1
            self.next_node = j
            to_node = d
            for k in range(j + 1, target + 1):
                if self.stop(k):
                    d += p[k][3]
            brake = d
        if new or self.state == 2:
            self.remain_len = self.route_len(target)
        dest = self.remain_len + brake

        # times
        dist, node = to_node, self.next_node
        if p[self.guide][2] in (VIA, DEST) or brake < 100:
            dist, node = brake, self.guide
        t0 = dist * spm(self.level(index))
        if self.guide > self.time_guide:
            self.to_guide_time = self.route_time(node, self.guide)
            self.remain_time -= self.route_time(self.time_guide, self.guide)
            self.time_guide, self.time_node = self.guide, node
        elif node > self.time_node:
            self.to_guide_time -= self.route_time(self.time_node, node)
            self.time_node = node
        brake_time = self.to_guide_time + t0
        return (self.guide, self.next_node, to_node, brake, dest, brake_time, self.remain_time + brake_time)


def main():
    out = []
    for route in json.load(sys.stdin):
        walk = Walk([tuple(q) for q in route["points"]], [tuple(t) for t in route["turns"]])
        for x, y, index in route["fixes"]:
            r = walk.fix(x, y, index)
            if r is None:
                out.append("skip")
            else:
                g, nn, to_node, brake, dest, bt, dt = r
                out.append("%d %d %.3f %.3f %.3f %s %s" % (g, nn, to_node, brake, dest,
                                                         "-" if bt is None else "%.3f" % bt,
                                                         "-" if dt is None else "%.3f" % dt))
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
