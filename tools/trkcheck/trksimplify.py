#!/usr/bin/env python3
"""trksimplify: simplifies ".trk" tracks by the engine's two rules, written
apart from the engine, and compares the result with the engine's output.

  dp        Douglas-Peucker with a tolerance in metres: squared distance in
            square degrees to the infinite line through the ends
            ((Px (Ay - By) - Py (Ax - Bx) + Ax By - Bx Ay)² / |A - B|²; to A
            itself when A and B coincide), tolerance² from the single-precision
            factor 8.9832e-6 degrees a metre; the first of equal maxima wins,
            a distance of 0 never; tracks under 10 points stay whole.
  merge     stationary runs (speed below 0.05; the first point moving only
            above 0.05) merged into their mean; a moving point within 2 m of
            the last kept point dropped.

Usage: trksimplify.py dp TOLERANCE IN OUT [IN OUT ...]
       trksimplify.py merge IN OUT [IN OUT ...]
IN is the track before, OUT the engine's result.  Prints "ok N" or what
differs; exit 1 on any difference.
"""
import struct
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
import trkcheck  # noqa: E402


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


DEG_PER_METRE = f32(8.9832e-6)
SAME_SPOT2 = 3.2278813987e-10


def dist2(p, a, b):
    ex, ey = a["x"] - b["x"], a["y"] - b["y"]
    den = ey * ey + ex * ex
    if den == 0:
        dx, dy = p["x"] - a["x"], p["y"] - a["y"]
        return dx * dx + dy * dy
    num = p["x"] * ey - p["y"] * ex + a["x"] * b["y"] - b["x"] * a["y"]
    return num * num / den


def douglas_peucker(points, tolerance):
    n = len(points)
    if n < 10:
        return list(points)
    step = tolerance * DEG_PER_METRE
    tol2 = step * step
    keep = {0, n - 1}
    stack = [(0, n - 1)]
    while stack:
        first, last = stack.pop()
        best, index = 0.0, -1
        for i in range(first + 1, last):
            d = dist2(points[i], points[first], points[last])
            if d > best:
                best, index = d, i
        if index < 0 or not best > tol2:
            continue
        keep.add(index)
        stack.append((first, index))
        stack.append((index, last))
    return [points[i] for i in sorted(keep)]


def near(p, q):
    dx, dy = p["x"] - q["x"], p["y"] - q["y"]
    return dx * dx + dy * dy <= SAME_SPOT2


class Run:
    def __init__(self, base):
        self.base, self.k = base, 1
        self.sx = self.sy = self.ss = 0.0
        self.sh = 0.0  # float32
        self.st = 0

    def add(self, p):
        b = self.base
        self.sx += p["x"] - b["x"]
        self.sy += p["y"] - b["y"]
        self.ss += p["speed"] - b["speed"]
        self.sh = f32(self.sh + f32(p["height"] - b["height"]))
        self.st += p["time"] - b["time"]
        self.k += 1

    def mean(self):
        b, k = self.base, self.k
        st = abs(self.st) // k * (1 if self.st >= 0 else -1)  # toward zero, as C
        return {"x": b["x"] + self.sx / k, "y": b["y"] + self.sy / k, "speed": b["speed"] + self.ss / k,
                "height": f32(b["height"] + f32(self.sh / f32(k))), "time": (b["time"] + st) & 0xFFFFFFFF,
                "magvar": 0.0, "keyPointId": 0, "keyPointInfo": ""}


def merge(points):
    n = len(points)
    if n < 5:
        return list(points)
    out, run = [], None
    if points[0]["speed"] > 0.05:
        out.append(points[0])
    else:
        run = Run(points[0])
    for j in range(1, n):
        p = points[j]
        if p["speed"] < 0.05:
            close = (p["time"] - points[j - 1]["time"]) & 0xFFFFFFFF <= 2
            if run is None:
                run = Run(p)
            elif close:
                run.add(p)
            else:
                m = run.mean()
                if near(p, m):
                    run.add(p)
                else:
                    out.append(m)
                    run = Run(p)
            continue
        if run is not None:
            out.append(run.mean())
            run = None
        if not out or not near(p, out[-1]):
            out.append(p)
    if run is not None:
        out.append(run.mean())
    return out


FIELDS = ("x", "y", "speed", "time", "height", "magvar", "keyPointId", "keyPointInfo")


def compare(name, want, got):
    if len(want) != len(got):
        return ["%s: %d points, engine %d" % (name, len(want), len(got))]
    for i, (w, g) in enumerate(zip(want, got)):
        for f in FIELDS:
            if w.get(f, 0) != g.get(f, 0):
                return ["%s: point %d field %s: %r, engine %r" % (name, i, f, w.get(f), g.get(f))]
    return []


def load(path):
    with open(path, "rb") as f:
        return trkcheck.read(f.read())["points"]


def main(argv):
    if len(argv) < 2 or argv[1] not in ("dp", "merge"):
        sys.stderr.write(__doc__)
        return 2
    args = argv[2:]
    tolerance = None
    if argv[1] == "dp":
        tolerance = float(args[0])
        args = args[1:]
    if not args or len(args) % 2:
        sys.stderr.write(__doc__)
        return 2
    problems = []
    for before, after in zip(args[0::2], args[1::2]):
        points = load(before)
        want = douglas_peucker(points, tolerance) if tolerance is not None else merge(points)
        problems += compare(before, want, load(after))
    if problems:
        print("\n".join(problems))
        return 1
    print("ok %d" % (len(args) // 2))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
