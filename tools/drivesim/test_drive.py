#!/usr/bin/python3
"""Checks of drivesim's drive mode: the log read back by gpsbabel against the
ground truth, speeds by class and at turns, stops, tunnel gaps, excursions,
drives against the path, outliers, and the refusal of bad input.  And the
walk mode's sky: its sentences well formed and agreeing with each other,
the constellation's geometry over a sidereal day."""
import math
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVESIM = os.path.join(HERE, "drivesim.py")
M_PER_DEG = 1852.0 * 60.0

# An L in map units near Vaduz, written road by road as a route's path
# points are (the junction point twice): 1.6 km north on two class-4 roads,
# a right angle, 1 km east on class 6.
PATH = """# x y road index class
952000 4713000 101 0 4
952000 4713800 101 0 4
952000 4713800 102 1 4
952000 4714440 102 1 4
952000 4714440 103 2 6
953300 4714440 103 2 6
"""


def local(lat, lon):
    return (lon * M_PER_DEG * math.cos(math.radians(47.13)), lat * M_PER_DEG)


def dist(a, b):
    ax, ay = local(*a)
    bx, by = local(*b)
    return math.hypot(ax - bx, ay - by)


class Drive:
    """One run of the drive mode: parsed truth and gpsbabel's fixes."""

    def __init__(self, tmp, *options, path=PATH):
        self.tmp = tmp
        with open(os.path.join(tmp, "path.txt"), "w") as f:
            f.write(path)
        self.nmea = os.path.join(tmp, "drive.nmea")
        truth = os.path.join(tmp, "drive.truth")
        run = subprocess.run([sys.executable, DRIVESIM, "drive", "--map-units", "--path", os.path.join(tmp, "path.txt"),
                              "--nmea", self.nmea, "--truth", truth] + list(options),
                             capture_output=True, text=True)
        self.returncode, self.stderr = run.returncode, run.stderr
        if run.returncode != 0:
            return
        with open(truth) as f:
            rows = [line.split() for line in f if not line.startswith("#")]
        self.second = [int(r[0]) for r in rows]
        self.pos = [(float(r[1]), float(r[2])) for r in rows]
        self.road = [int(r[3]) for r in rows]
        self.index = [int(r[4]) for r in rows]
        self.speed = [float(r[5]) for r in rows]
        self.outlier = [int(r[7]) for r in rows]

    def fixes(self):
        out = subprocess.run(["gpsbabel", "-t", "-i", "nmea", "-f", self.nmea, "-o", "unicsv", "-F", "-"],
                             capture_output=True, text=True, check=True).stdout.splitlines()
        fixes = []
        for line in out[1:]:
            f = line.split(",")
            h, m, s = (int(v) for v in f[12].split(":"))
            fixes.append((h * 3600 + m * 60 + s - 8 * 3600, float(f[1]), float(f[2]), float(f[4]), float(f[7])))
        return fixes

    def log(self):
        with open(self.nmea, "rb") as f:
            return f.read()


class DriveMode(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def drive(self, *options, **kw):
        d = Drive(self.tmp, *options, **kw)
        self.assertEqual(d.returncode, 0, d.stderr)
        return d

    def test_log_reads_back_as_the_truth_plus_noise(self):
        for sigma in (3, 8, 15):
            with self.subTest(sigma=sigma):
                d = self.drive("--seed", "5", "--sigma", str(sigma), "--outliers", "0")
                fixes = d.fixes()
                self.assertEqual([f[0] for f in fixes], d.second)
                self.assertEqual(d.second, list(range(len(d.second))))
                self.assertTrue(all(abs(f[4] - sigma / 4.0) <= 0.051 for f in fixes))
                east = [local(f[1], f[2])[0] - local(*p)[0] for f, p in zip(fixes, d.pos)]
                north = [local(f[1], f[2])[1] - local(*p)[1] for f, p in zip(fixes, d.pos)]
                for e in (east, north):
                    mean = sum(e) / len(e)
                    sd = math.sqrt(sum((v - mean) ** 2 for v in e) / len(e))
                    self.assertLess(abs(mean), 4 * sigma / math.sqrt(len(e)))
                    self.assertAlmostEqual(sd / sigma, 1.0, delta=0.15)
                speed_error = [f[3] - s for f, s in zip(fixes, d.speed) if s > 1]
                self.assertLess(max(abs(v) for v in speed_error), 1.0)
                # Same seed, same log; another seed, another log.
                first = d.log()
                self.assertEqual(self.drive("--seed", "5", "--sigma", str(sigma), "--outliers", "0").log(), first)
                self.assertNotEqual(self.drive("--seed", "6", "--sigma", str(sigma), "--outliers", "0").log(), first)

    def test_correlated_noise_wanders_slowly(self):
        # No correlation is the default's log, byte for byte.
        plain = self.drive("--seed", "5", "--sigma", "8", "--outliers", "0").log()
        self.assertEqual(self.drive("--seed", "5", "--sigma", "8", "--outliers", "0", "--correlation", "0").log(), plain)
        for t in (5.0, 30.0):
            with self.subTest(correlation=t):
                d = self.drive("--seed", "5", "--sigma", "8", "--outliers", "0", "--correlation", str(t))
                fixes = d.fixes()
                for axis in (0, 1):
                    e = [local(f[1], f[2])[axis] - local(*p)[axis] for f, p in zip(fixes, d.pos)]
                    lag1 = sum(a * b for a, b in zip(e, e[1:])) / sum(v * v for v in e[:-1])
                    self.assertAlmostEqual(lag1, math.exp(-1.0 / t), delta=0.08)

    def test_standing_velocity_reads_noise_not_zero(self):
        # Without the option a standstill reads 0 with the way on's course,
        # the log as before; with it, a few tenths of a metre a second on
        # courses all round, the positions and the moving fixes unchanged.
        def rmc(d):
            rows = [line.split(",") for line in d.log().decode().splitlines() if line.startswith("$GPRMC")]
            return [(r[3], r[5], float(r[7]) * 0.514444444444444, float(r[8])) for r in rows]

        plain = self.drive("--seed", "5", "--sigma", "8", "--outliers", "0", "--stop", "0:60")
        a = rmc(plain)
        b = rmc(self.drive("--seed", "5", "--sigma", "8", "--outliers", "0", "--stop", "0:60", "--standing-velocity"))
        still = [i for i, s in enumerate(plain.speed) if s == 0.0 and i < 60]
        self.assertEqual(len(still), 60)
        self.assertEqual([r[:2] for r in a], [r[:2] for r in b])
        self.assertTrue(all(a[i][2] == 0.0 for i in still))
        speeds = [b[i][2] for i in still]
        self.assertAlmostEqual(sum(speeds) / len(speeds), 0.2 * math.sqrt(math.pi / 2), delta=0.06)
        self.assertLess(max(speeds), 1.0)
        quadrants = {int(b[i][3] // 90) for i in still}
        self.assertEqual(quadrants, {0, 1, 2, 3})
        moving = [i for i, s in enumerate(plain.speed) if s > 0]
        self.assertTrue(moving and all(a[i] == b[i] for i in moving))

    def test_speeds_by_class_slowing_at_the_turn(self):
        d = self.drive("--outliers", "0")
        self.assertEqual(d.road[0], 101)
        self.assertEqual(d.road[-1], 103)
        # Roads and route indexes in the path's order, each piece visited.
        runs = [k for i, k in enumerate(zip(d.road, d.index)) if i == 0 or k != (d.road[i - 1], d.index[i - 1])]
        self.assertEqual(runs, [(101, 0), (102, 1), (103, 2)])
        self.assertEqual(d.speed[0], 0.0)
        self.assertAlmostEqual(max(s for s, r in zip(d.speed, d.road) if r != 103), 18.0, delta=1e-6)
        self.assertAlmostEqual(max(s for s, r in zip(d.speed, d.road) if r == 103), 13.0, delta=1e-6)
        corner = (47.14440, 9.52000)
        near = min(range(len(d.pos)), key=lambda i: dist(d.pos[i], corner))
        # A right angle on a class-6 exit: a quarter of 13 m/s, give or take
        # a second of accelerating.
        self.assertLess(d.speed[near], 13.0 * 0.25 + 1.6)
        # Each second's move agrees with the speeds at both ends.
        for i in range(1, len(d.pos)):
            step = dist(d.pos[i - 1], d.pos[i])
            self.assertLessEqual(step, max(d.speed[i - 1], d.speed[i]) + 0.1, i)
            self.assertGreaterEqual(step + 0.1, min(d.speed[i - 1], d.speed[i]) * 0.6, i)
        total = sum(dist(d.pos[i - 1], d.pos[i]) for i in range(1, len(d.pos)))
        self.assertAlmostEqual(total, dist((47.13, 9.52), corner) + dist(corner, (47.1444, 9.533)), delta=10)

    def test_stop_tunnel_excursion_and_reverse(self):
        corner = (47.14440, 9.52000)
        middle = (47.13800, 9.52000)
        with self.subTest("stop"):
            d = self.drive("--outliers", "0", "--stop", "4:25")
            still = [i for i, s in enumerate(d.speed) if s == 0.0 and 0 < i < len(d.speed) - 1]
            self.assertEqual(len(still), 25)
            self.assertEqual(still[-1] - still[0], 24)
            self.assertTrue(all(dist(d.pos[i], corner) < 0.01 for i in still))
        with self.subTest("tunnel"):
            d = self.drive("--outliers", "0", "--tunnel", "1:65")
            gaps = [(a, b) for a, b in zip(d.second, d.second[1:]) if b != a + 1]
            self.assertEqual(len(gaps), 1)
            self.assertEqual(gaps[0][1] - gaps[0][0], 66)
            self.assertLess(dist(d.pos[d.second.index(gaps[0][0])], middle), 20)
            self.assertEqual(len(d.fixes()), len(d.second))
        with self.subTest("excursion"):
            d = self.drive("--outliers", "0", "--excursion", "1:150")
            off = [i for i, k in enumerate(d.index) if k == -1]
            self.assertEqual(off, list(range(off[0], off[-1] + 1)))
            self.assertTrue(all(d.road[i] == -1 for i in off))
            far = max(off, key=lambda i: dist(d.pos[i], middle))
            self.assertAlmostEqual(dist(d.pos[far], middle), 150, delta=3)
            self.assertAlmostEqual(d.pos[far][1], middle[1] + 150 / (M_PER_DEG * math.cos(math.radians(47.138))),
                                   delta=1e-4)  # right of a northward route is east
            self.assertLess(dist(d.pos[off[-1] + 1], middle), 15)
            self.assertEqual(d.road[off[-1] + 1], 102)
        with self.subTest("start"):
            d = self.drive("--outliers", "0", "--start", "600")
            self.assertEqual(d.second, list(range(600, 600 + len(d.second))))
            self.assertEqual([f[0] for f in d.fixes()], d.second)
        with self.subTest("reverse"):
            d = self.drive("--outliers", "0", "--reverse")
            runs = [k for i, k in enumerate(d.index) if i == 0 or k != d.index[i - 1]]
            self.assertEqual(runs, [2, 1, 0])
            self.assertLess(dist(d.pos[0], (47.14440, 9.53300)), 0.01)
            self.assertLess(dist(d.pos[-1], (47.13000, 9.52000)), 10)

    def test_outliers_are_rare_and_far(self):
        d = self.drive("--seed", "9", "--sigma", "3", "--outliers", "0.05")
        thrown = [i for i, o in enumerate(d.outlier) if o]
        self.assertTrue(3 <= len(thrown) <= 25, len(thrown))
        fixes = d.fixes()
        for i in thrown:
            self.assertGreater(dist(fixes[i][1:3], d.pos[i]), 20)

    def test_bad_input_is_refused(self):
        cases = [
            ("one point", "952000 4713000 1 0\n", []),
            ("short row", "952000 4713000 1\n952000 4714000 1 1\n", []),
            ("class", "952000 4713000 1 0 16\n952000 4714000 1 1\n", []),
            ("no length", "952000 4713000 1 0\n952000 4713000 1 1\n", []),
            ("point out of range", PATH, ["--stop", "6:10"]),
            ("tunnel of no time", PATH, ["--tunnel", "1:0"]),
            ("excursion form", PATH, ["--excursion", "1"]),
            ("negative correlation", PATH, ["--correlation", "-1"]),
            ("missing file", None, []),
        ]
        for legend, path, options in cases:
            with self.subTest(legend):
                if path is None:
                    run = subprocess.run([sys.executable, DRIVESIM, "drive", "--path", "/nonexistent/p.txt",
                                          "--nmea", os.path.join(self.tmp, "x"), "--truth", os.path.join(self.tmp, "y")],
                                         capture_output=True, text=True)
                    returncode, stderr = run.returncode, run.stderr
                else:
                    d = Drive(self.tmp, *options, path=path)
                    returncode, stderr = d.returncode, d.stderr
                self.assertNotEqual(returncode, 0)
                self.assertTrue(stderr.startswith("drivesim: "), stderr)


class WalkSky(unittest.TestCase):
    def test_sky_sentences_agree_and_follow_the_constellation(self):
        with tempfile.TemporaryDirectory() as tmp:
            points = os.path.join(tmp, "walk.txt")
            with open(points, "w") as f:
                f.write("47.150 9.510\n47.140 9.515\n")
            nmea = os.path.join(tmp, "walk.nmea")
            subprocess.run([sys.executable, DRIVESIM, "walk", "--points", points, "--speed", "12", "--sky",
                            "--nmea", nmea, "--truth", os.path.join(tmp, "walk.truth")], check=True)
            with open(nmea, newline="") as f:
                lines = f.read().split("\r\n")[:-1]
        epochs, current = [], None
        for line in lines:
            body, check = line[1:].split("*")
            s = 0
            for c in body.encode():
                s ^= c
            self.assertEqual("%02X" % s, check, line)
            f = body.split(",")
            if f[0] == "GPRMC":
                current = {"gsv": [], "total": None}
                epochs.append(current)
            elif f[0] == "GPGGA":
                current["count"] = int(f[7])
            elif f[0] == "GPGSA":
                current["used"] = [int(v) for v in f[3:15] if v]
            elif f[0] == "GPGSV":
                current["total"] = int(f[3])
                for i in range(4, len(f), 4):
                    current["gsv"].append((int(f[i]), int(f[i + 1]), int(f[i + 2])))
        self.assertGreater(len(epochs), 50)
        for e in epochs:
            seen = {prn: el for prn, el, _ in e["gsv"]}
            self.assertEqual(len(seen), e["total"])
            self.assertGreaterEqual(len(seen), 6)
            self.assertTrue(all(5 <= el <= 90 for el in seen.values()))
            self.assertEqual(sorted(e["used"]), sorted(p for p, el in seen.items() if el >= 10)[:12])
            self.assertEqual(e["count"], len(e["used"]))
        # Seconds apart the sky moves little.
        a, b = dict((p, el) for p, el, _ in epochs[0]["gsv"]), dict((p, el) for p, el, _ in epochs[10]["gsv"])
        for p in set(a) & set(b):
            self.assertLessEqual(abs(a[p] - b[p]), 2)

        sys.path.insert(0, HERE)
        import drivesim
        # Two orbits take one sidereal day: the same sky again, four
        # minutes earlier each solar day; half a day later it differs.
        now = drivesim.sky(0, 47.15, 9.51)
        again = drivesim.sky(2 * 43082, 47.15, 9.51)
        self.assertEqual([s[0] for s in now], [s[0] for s in again])
        for x, y in zip(now, again):
            self.assertLessEqual(abs(x[1] - y[1]), 1)
        self.assertNotEqual([s[0] for s in now], [s[0] for s in drivesim.sky(21541, 47.15, 9.51)])
        # From the other side of the earth another part of the sky shows.
        self.assertNotEqual([s[0] for s in now], [s[0] for s in drivesim.sky(0, -47.15, -170.49)])


if __name__ == "__main__":
    unittest.main()
