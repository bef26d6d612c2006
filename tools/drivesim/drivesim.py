#!/usr/bin/python3
"""Simulated receiver logs of a journey, with the ground truth beside them.

Mode `walk`: a walker follows a list of points on foot (no road network),
one fix a second, and the receiver's NMEA (RMC then GGA each second) is
written together with the true position of every second.

    python3 tools/drivesim/drivesim.py walk --points walk.txt --seed 7 \\
        --sigma 3 --nmea walk.nmea --truth walk.truth \\
        [--speed 1.3] [--stop K:SECONDS] [--detour K:METRES] [--shortcut K]

walk.txt: one point a line, "latitude longitude" in degrees; the walk
starts at the first point and visits the others in order.  Leg K runs to
point K (1-based, the first leg is 1).
  --stop K:S      stand still S seconds at 40 % of leg K;
  --detour K:M    half way along leg K step M metres to the right of the
                  leg, walk on beside it, and come back to it at three
                  quarters of the leg;
  --shortcut K    cut the corner at point K: pass it 12 m away on the side
                  of point K + 1 and head on.
Noise: each fix is moved by a seeded Gaussian of sigma metres east and
north (the same seed gives the same log); speeds carry 0.1 m/s of noise.
The sphere is the navigation's: one arc minute is 1852 m.

walk.truth: a comment line, then per second "second lat lon" of the true
position (degrees, 9 decimals), in the order of the log's epochs.
"""
import argparse
import math
import random

METRES_PER_DEGREE = 1852.0 * 60.0


def to_local(lat0, lon0, lat, lon):
    k = math.cos(math.radians(lat0))
    return ((lon - lon0) * METRES_PER_DEGREE * k, (lat - lat0) * METRES_PER_DEGREE)


def to_degrees(lat0, lon0, east, north):
    k = math.cos(math.radians(lat0))
    return (lat0 + north / METRES_PER_DEGREE, lon0 + east / (METRES_PER_DEGREE * k))


def nmea(body):
    s = 0
    for c in body.encode():
        s ^= c
    return "$%s*%02X\r\n" % (body, s)


def angle(lat, hemis):
    h = hemis[0] if lat >= 0 else hemis[1]
    lat = abs(lat)
    d = int(lat)
    m = (lat - d) * 60.0
    return d, m, h


def epoch(second, lat, lon, speed, course):
    t = 8 * 3600 + second
    hh, mm, ss = t // 3600, (t // 60) % 60, t % 60
    day = 2 + t // 86400
    tm = "%02d%02d%02d.00" % (hh % 24, mm, ss)
    ld, lm, lh = angle(lat, "NS")
    od, om, oh = angle(lon, "EW")
    la = "%02d%08.5f" % (ld, lm)
    lo = "%03d%08.5f" % (od, om)
    knots = max(0.0, speed) / 0.514444444444444
    out = nmea("GPRMC,%s,A,%s,%s,%s,%s,%.2f,%.1f,%02d0626,,,A" % (tm, la, lh, lo, oh, knots, course, day))
    out += nmea("GPGGA,%s,%s,%s,%s,%s,1,09,0.9,455.0,M,48.0,M,," % (tm, la, lh, lo, oh))
    return out


def plan(points, stops, detours, shortcuts):
    """Via points of the walk in local metres: (east, north, pause seconds)."""
    via = [(points[0][0], points[0][1], 0)]
    for k in range(1, len(points)):
        ax, ay = via[-1][0], via[-1][1]
        bx, by = points[k]
        if k in shortcuts and k + 1 < len(points):
            nx, ny = points[k + 1]
            d = math.hypot(nx - bx, ny - by)
            bx, by = bx + (nx - bx) * 12.0 / d, by + (ny - by) * 12.0 / d
        length = math.hypot(bx - ax, by - ay)
        ux, uy = ((bx - ax) / length, (by - ay) / length) if length > 0 else (0.0, 0.0)
        rx, ry = uy, -ux  # right of the direction of travel
        stations = []  # (fraction of the leg, metres to the right, pause)
        if k in stops:
            stations.append((0.4, 0.0, stops[k]))
        if k in detours:
            stations += [(0.5, detours[k], 0), (0.7, detours[k], 0), (0.75, 0.0, 0)]
        for fraction, right, pause in stations:
            via.append((ax + ux * length * fraction + rx * right, ay + uy * length * fraction + ry * right, pause))
        via.append((bx, by, 0))
    return via


def walk(args):
    raw = []
    with open(args.points) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                lat, lon = (float(v) for v in line.split()[:2])
                raw.append((lat, lon))
    lat0, lon0 = raw[0]
    points = [to_local(lat0, lon0, lat, lon) for lat, lon in raw]
    stops = {int(k): int(s) for k, s in (v.split(":") for v in args.stop)}
    detours = {int(k): float(m) for k, m in (v.split(":") for v in args.detour)}
    shortcuts = set(int(k) for k in args.shortcut)
    via = plan(points, stops, detours, shortcuts)
    truth = []
    x, y = via[0][0], via[0][1]
    course = 0.0
    for vx, vy, pause in via[1:]:
        d = math.hypot(vx - x, vy - y)
        if d > 0:
            course = math.degrees(math.atan2(vx - x, vy - y)) % 360.0
        steps = max(1, int(math.ceil(d / args.speed)))
        for i in range(1, steps + 1):
            truth.append((x + (vx - x) * i / steps, y + (vy - y) * i / steps, d / steps, course))
        x, y = vx, vy
        for _ in range(pause):
            truth.append((x, y, 0.0, course))
    rnd = random.Random(args.seed)
    log = []
    rows = ["# second lat lon (true position; drivesim walk, seed %d, sigma %g)" % (args.seed, args.sigma)]
    for second, (tx, ty, speed, course) in enumerate(truth):
        nx = tx + rnd.gauss(0.0, args.sigma)
        ny = ty + rnd.gauss(0.0, args.sigma)
        lat, lon = to_degrees(lat0, lon0, nx, ny)
        measured = max(0.0, speed + rnd.gauss(0.0, 0.1)) if speed > 0 else 0.0
        log.append(epoch(second, lat, lon, measured, course))
        tlat, tlon = to_degrees(lat0, lon0, tx, ty)
        rows.append("%d %.9f %.9f" % (second, tlat, tlon))
    # A last timed sentence closes the final epoch for the parser.
    log.append(epoch(len(truth), *to_degrees(lat0, lon0, x, y), 0.0, course))
    with open(args.nmea, "w", newline="") as f:
        f.write("".join(log))
    with open(args.truth, "w") as f:
        f.write("\n".join(rows) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="mode", required=True)
    w = sub.add_parser("walk", help="a walk along a list of points")
    w.add_argument("--points", required=True)
    w.add_argument("--seed", type=int, default=1)
    w.add_argument("--sigma", type=float, default=3.0)
    w.add_argument("--speed", type=float, default=1.3)
    w.add_argument("--stop", action="append", default=[])
    w.add_argument("--detour", action="append", default=[])
    w.add_argument("--shortcut", action="append", default=[])
    w.add_argument("--nmea", required=True)
    w.add_argument("--truth", required=True)
    args = parser.parse_args()
    if args.mode == "walk":
        walk(args)


if __name__ == "__main__":
    main()
