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
  --sky           each epoch also carries the receiver's sky: after GGA a
                  GSA naming the satellites used (those 10 degrees or more
                  above the horizon, at most 12) and the GSV cycle of every
                  satellite above 5 degrees, their elevations and azimuths
                  those of the nominal 24-satellite GPS constellation seen
                  from the fix at its time (circular orbits of 55 degrees
                  and half a sidereal day, six planes 60 degrees apart,
                  four slots each); GGA counts the satellites used.
                  Signal strengths grow with the elevation.

Mode `drive`: a vehicle drives along path points (a route's road geometry),
one fix a second, at speeds by road class, slowing for turns and braking
to the stops; RMC, GGA and GSA each second.

    python3 tools/drivesim/drivesim.py drive --path path.txt --seed 7 \\
        --sigma 8 --nmea drive.nmea --truth drive.truth [--map-units] \\
        [--graph graph.json] [--outliers RATE] [--stop K:SECONDS] \\
        [--tunnel K:SECONDS] [--excursion K:METRES[:DEGREES]] [--reverse] \\
        [--start SECOND] [--correlation SECONDS] [--standing-velocity]

path.txt: one point a line, "latitude longitude road index [class]"
(degrees; with --map-units "x y road index [class]", x and y the
longitude and latitude times 100,000).  The road id, the route index and the
road class of a line hold for the piece from that point to the next; road
and index may be "-" (none), the class defaults to the road's class in the
--graph dump (`mapmaker dump --graph`) or else to 6.  Rows with index -1 are
off the route (a ready-made excursion).  Points K below are counted from 0
in the order driven.
  --reverse          drive the points from the last to the first (against
                     the route; roads and indexes stay those of the pieces);
  --stop K:S         brake to a standstill at point K and wait S seconds;
  --tunnel K:S       no fix for S seconds from passing point K (the
                     receiver is silent, the vehicle drives on);
  --excursion K:M[:A] at point K turn A degrees right of the route (90,
                     negative to the left), drive M metres, turn back and
                     rejoin the route at K (road and index -1 meanwhile);
  --outliers RATE    share of fixes thrown 4 sigma + 20 m to 8 sigma + 40 m
                     off in a random direction (0.002; 0 for none);
  --start SECOND     the log's clock at the first fix (0), so that a drive
                     can go on from where an earlier log ended;
  --correlation T    the position error's correlation time in seconds (0:
                     each fix's error drawn alone).  A receiver's own
                     filter makes its errors wander slowly: with T > 0 the
                     error follows a first-order Gauss-Markov process,
                     e(t) = a e(t - 1) + sqrt(1 - a^2) N(0, sigma) with
                     a = exp(-1 / T) a second, of the same sigma.
  --standing-velocity  a standing vehicle's receiver reads the noise of its
                     velocity as a real one does, not a speed of 0: a
                     velocity error of 0.2 m/s east and north, so a speed
                     of a few tenths of a metre a second and a course
                     anywhere (without it, a speed of 0 and the course of
                     the way on).
Speeds by class (metres a second, class 0 first): 33, 27, 24, 21, 18, 15,
13, 11, 9, 7, 6, 5, 5, 5, 5, 5; turns sharper than 8 degrees are taken at
(1 - angle / 120) of the slower of the two pieces, never below 2.5 m/s;
braking 2 m/s², accelerating 1.5 m/s².  Noise: position as in walk mode,
speed 0.2 m/s, course atan(0.2 / speed); HDOP is sigma / 4.

drive.truth: a comment line, then per fix "second lat lon road index speed
course outlier" (the true position, its road and route index, -1 off the
route, true speed and course, 1 for a thrown fix), in the order of the
log's epochs; seconds inside a tunnel have no fix and no row.
"""
import argparse
import json
import math
import random
import sys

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


def stamp(second):
    """NMEA time and date fields of a second of the log (from 08:00 UTC,
    2 June 2026)."""
    t = 8 * 3600 + second
    hh, mm, ss = t // 3600, (t // 60) % 60, t % 60
    day = 2 + t // 86400
    return "%02d%02d%02d.00" % (hh % 24, mm, ss), day


# The nominal constellation: orbit radius (km), period (s), inclination.
ORBIT_RADIUS = 26559.7
ORBIT_PERIOD = 43082.0
ORBIT_INCLINATION = math.radians(55.0)
EARTH_RADIUS = 6371.0
# Julian day of the log's second 0 (08:00 UTC, 2 June 2026).
LOG_JD = 2461193.5 + 8.0 / 24.0


def satellites():
    """(PRN, plane's right ascension, slot's argument at second 0) of the 24
    satellites, in radians."""
    out = []
    for plane in range(6):
        for slot in range(4):
            prn = 1 + plane * 4 + slot
            out.append((prn, math.radians(60.0 * plane), math.radians(90.0 * slot + 15.0 * plane)))
    return out


def sky(second, lat, lon):
    """[(prn, elevation, azimuth, snr)] of the satellites above 5 degrees
    seen from the position at the log's second, highest first."""
    jd = LOG_JD + second / 86400.0
    gmst = math.radians((280.46061837 + 360.98564736629 * (jd - 2451545.0)) % 360.0)
    la, lo = math.radians(lat), math.radians(lon)
    # The receiver and its local east, north and up in the earth-fixed frame.
    rx = [EARTH_RADIUS * math.cos(la) * math.cos(lo), EARTH_RADIUS * math.cos(la) * math.sin(lo),
          EARTH_RADIUS * math.sin(la)]
    east = [-math.sin(lo), math.cos(lo), 0.0]
    north = [-math.sin(la) * math.cos(lo), -math.sin(la) * math.sin(lo), math.cos(la)]
    up = [math.cos(la) * math.cos(lo), math.cos(la) * math.sin(lo), math.sin(la)]
    seen = []
    for prn, node, phase in satellites():
        u = phase + 2.0 * math.pi * second / ORBIT_PERIOD
        # Inertial position on the circular orbit, then turned by the
        # earth's rotation into the earth-fixed frame.
        xi = ORBIT_RADIUS * (math.cos(node) * math.cos(u) - math.sin(node) * math.sin(u) * math.cos(ORBIT_INCLINATION))
        yi = ORBIT_RADIUS * (math.sin(node) * math.cos(u) + math.cos(node) * math.sin(u) * math.cos(ORBIT_INCLINATION))
        zi = ORBIT_RADIUS * math.sin(u) * math.sin(ORBIT_INCLINATION)
        x = xi * math.cos(gmst) + yi * math.sin(gmst)
        y = -xi * math.sin(gmst) + yi * math.cos(gmst)
        d = [x - rx[0], y - rx[1], zi - rx[2]]
        e = sum(a * b for a, b in zip(d, east))
        n = sum(a * b for a, b in zip(d, north))
        v = sum(a * b for a, b in zip(d, up))
        elevation = math.degrees(math.atan2(v, math.hypot(e, n)))
        if elevation < 5.0:
            continue
        azimuth = math.degrees(math.atan2(e, n)) % 360.0
        snr = int(round(28 + 20 * math.sin(math.radians(elevation)) + (prn * 7) % 5))
        seen.append((prn, int(round(elevation)), int(round(azimuth)) % 360, snr))
    seen.sort(key=lambda s: (-s[1], s[0]))
    return seen


def sky_sentences(sats):
    """GSA of the satellites used (10 degrees up or more, at most 12) and the
    GSV cycle of all; and the count used."""
    used = sorted(s[0] for s in sats if s[1] >= 10)[:12]
    fields = ["%02d" % p for p in used] + [""] * (12 - len(used))
    out = nmea("GPGSA,A,3,%s,1.8,0.9,1.5" % ",".join(fields))
    total = (len(sats) + 3) // 4
    for i in range(total):
        group = sats[4 * i:4 * i + 4]
        body = "GPGSV,%d,%d,%02d" % (total, i + 1, len(sats))
        for prn, el, az, snr in group:
            body += ",%02d,%02d,%03d,%02d" % (prn, el, az, snr)
        out += nmea(body)
    return out, len(used)


def epoch(second, lat, lon, speed, course, hdop=None, with_sky=False):
    """RMC then GGA; with an HDOP, as a drive's receiver sends: GGA with the
    HDOP, GSA, then RMC (the order gpsbabel pairs by time)."""
    tm, day = stamp(second)
    ld, lm, lh = angle(lat, "NS")
    od, om, oh = angle(lon, "EW")
    la = "%02d%08.5f" % (ld, lm)
    lo = "%03d%08.5f" % (od, om)
    knots = max(0.0, speed) / 0.514444444444444
    rmc = nmea("GPRMC,%s,A,%s,%s,%s,%s,%.2f,%.1f,%02d0626,,,A" % (tm, la, lh, lo, oh, knots, course, day))
    if hdop is None and with_sky:
        sentences, used = sky_sentences(sky(second, lat, lon))
        return rmc + nmea("GPGGA,%s,%s,%s,%s,%s,1,%02d,0.9,455.0,M,48.0,M,," % (tm, la, lh, lo, oh, used)) + sentences
    if hdop is None:
        return rmc + nmea("GPGGA,%s,%s,%s,%s,%s,1,09,0.9,455.0,M,48.0,M,," % (tm, la, lh, lo, oh))
    return (nmea("GPGGA,%s,%s,%s,%s,%s,1,09,%.1f,455.0,M,48.0,M,," % (tm, la, lh, lo, oh, hdop)) +
            nmea("GPGSA,A,3,02,05,07,09,13,15,18,21,26,,,,%.1f,%.1f,%.1f" % (hdop * 1.6, hdop, hdop * 1.3)) + rmc)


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
        log.append(epoch(second, lat, lon, measured, course, with_sky=args.sky))
        tlat, tlon = to_degrees(lat0, lon0, tx, ty)
        rows.append("%d %.9f %.9f" % (second, tlat, tlon))
    # A last timed sentence closes the final epoch for the parser.
    log.append(epoch(len(truth), *to_degrees(lat0, lon0, x, y), 0.0, course, with_sky=args.sky))
    with open(args.nmea, "w", newline="") as f:
        f.write("".join(log))
    with open(args.truth, "w") as f:
        f.write("\n".join(rows) + "\n")


# Metres a second by road class (0 the fastest roads).
CLASS_SPEED = [33.0, 27.0, 24.0, 21.0, 18.0, 15.0, 13.0, 11.0, 9.0, 7.0, 6.0, 5.0, 5.0, 5.0, 5.0, 5.0]
DEFAULT_CLASS = 6
BRAKE = 2.0
ACCELERATE = 1.5
SLOWEST_TURN = 2.5
STEP = 0.1


class DriveError(Exception):
    pass


def read_path(args):
    """Path points as dicts: local metres, the piece's road, index, class."""
    classes = {}
    if args.graph:
        with open(args.graph) as f:
            classes = {r["id"]: r["class"] for r in json.load(f)["roads"]}
    rows = []
    with open(args.path) as f:
        for number, line in enumerate(f, 1):
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            if len(fields) < 4:
                raise DriveError("%s:%d: want \"%s road index [class]\"" %
                                 (args.path, number, "x y" if args.map_units else "lat lon"))
            a, b = float(fields[0]), float(fields[1])
            lat, lon = (b / 1e5, a / 1e5) if args.map_units else (a, b)
            road = -1 if fields[2] == "-" else int(fields[2])
            index = -1 if fields[3] == "-" else int(fields[3])
            if len(fields) > 4:
                cls = int(fields[4])
            else:
                cls = classes.get(road, DEFAULT_CLASS)
            if not 0 <= cls < len(CLASS_SPEED):
                raise DriveError("%s:%d: road class %d out of 0..15" % (args.path, number, cls))
            rows.append((lat, lon, road, index, cls))
    if len(rows) < 2:
        raise DriveError("%s: a drive needs two points at least" % args.path)
    if args.reverse:
        # The piece from point i to i + 1 keeps its road when driven back,
        # so each reversed point takes the attributes of its predecessor.
        rows = [(r[0], r[1]) + rows[i - 1][2:] if i > 0 else (r[0], r[1]) + rows[0][2:]
                for i, r in reversed(list(enumerate(rows)))]
    lat0, lon0 = rows[0][0], rows[0][1]
    points = []
    for lat, lon, road, index, cls in rows:
        x, y = to_local(lat0, lon0, lat, lon)
        points.append(dict(x=x, y=y, road=road, index=index, cls=cls, stop=0, tunnel=0))
    return lat0, lon0, points


def pairs(values, what, count, kinds=(int, int)):
    out = {}
    for v in values:
        parts = v.split(":")
        if len(parts) < len(kinds) - (1 if len(kinds) > 2 else 0) or len(parts) > len(kinds):
            raise DriveError("--%s takes %s, not \"%s\"" % (what, ":".join(["K", "N", "A"][:len(kinds)]), v))
        try:
            k = int(parts[0])
            rest = [kind(p) for kind, p in zip(kinds[1:], parts[1:])]
        except ValueError:
            raise DriveError("--%s takes numbers, not \"%s\"" % (what, v))
        if not 0 <= k < count:
            raise DriveError("--%s: point %d is not one of 0..%d" % (what, k, count - 1))
        out[k] = rest
    return out


def plan_drive(points, args):
    """The driven polyline: path points with stops, tunnels and excursions."""
    n = len(points)
    for k, (s,) in pairs(args.stop, "stop", n).items():
        if s < 0:
            raise DriveError("--stop: seconds must not be negative")
        points[k]["stop"] = s
    for k, (s,) in pairs(args.tunnel, "tunnel", n).items():
        if s <= 0:
            raise DriveError("--tunnel: seconds must be positive")
        points[k]["tunnel"] = s
    excursions = pairs(args.excursion, "excursion", n, (int, float, float))
    # Drop repeated points; their stop, tunnel and excursion go to the
    # point kept, the piece leaving them to the last of the repeats.
    via, at = [], {}
    for k, p in enumerate(points):
        if via and math.hypot(p["x"] - via[-1]["x"], p["y"] - via[-1]["y"]) < 1e-6:
            via[-1]["stop"] += p["stop"]
            via[-1]["tunnel"] = max(via[-1]["tunnel"], p["tunnel"])
            via[-1].update(road=p["road"], index=p["index"], cls=p["cls"])
        else:
            via.append(dict(p))
        at[k] = len(via) - 1
    excursions = {at[k]: v for k, v in excursions.items()}
    if len(via) < 2:
        raise DriveError("the path has no length")
    out = []
    for k, p in enumerate(via):
        out.append(p)
        if k not in excursions:
            continue
        metres = excursions[k][0]
        turn = excursions[k][1] if len(excursions[k]) > 1 else 90.0
        if metres <= 0:
            raise DriveError("--excursion: metres must be positive")
        # The direction of the route at K: the piece leaving K, or the one
        # arriving at the last point.
        a, b = (via[k], via[k + 1]) if k + 1 < len(via) else (via[k - 1], via[k])
        heading = math.atan2(b["x"] - a["x"], b["y"] - a["y"]) + math.radians(turn)
        far = dict(p, x=p["x"] + metres * math.sin(heading), y=p["y"] + metres * math.cos(heading),
                   road=-1, index=-1, stop=0, tunnel=0)
        p_out = dict(p, road=-1, index=-1)
        out[-1] = p_out
        out.append(far)
        out.append(dict(p, stop=0, tunnel=0))
    return out


def turn_angle(a, b, c):
    h1 = math.atan2(b["x"] - a["x"], b["y"] - a["y"])
    h2 = math.atan2(c["x"] - b["x"], c["y"] - b["y"])
    d = abs(math.degrees(h2 - h1)) % 360.0
    return 360.0 - d if d > 180.0 else d


def speed_limits(via):
    """The speed allowed at each point: turns, class changes, stops, the
    standstill at both ends, then the braking distance to the next one."""
    n = len(via)
    length = [math.hypot(via[i + 1]["x"] - via[i]["x"], via[i + 1]["y"] - via[i]["y"]) for i in range(n - 1)]
    cruise = [CLASS_SPEED[via[i]["cls"]] for i in range(n - 1)]
    limit = [0.0] * n
    for i in range(1, n - 1):
        v = min(cruise[i - 1], cruise[i])
        angle = turn_angle(via[i - 1], via[i], via[i + 1])
        if angle > 8.0:
            v = max(SLOWEST_TURN, v * (1.0 - angle / 120.0))
        limit[i] = 0.0 if via[i]["stop"] > 0 else v
    for i in range(n - 2, -1, -1):
        limit[i] = min(limit[i], math.sqrt(limit[i + 1] ** 2 + 2.0 * BRAKE * length[i]))
    return length, cruise, limit


def drive_truth(via):
    """The true state once a second: (x, y, piece, speed, course) or None
    inside a tunnel."""
    length, cruise, limit = speed_limits(via)
    seconds = []
    piece, s, v, t = 0, 0.0, 0.0, 0.0
    course = math.degrees(math.atan2(via[1]["x"] - via[0]["x"], via[1]["y"] - via[0]["y"])) % 360.0
    silent_until = -1.0
    next_second = 0

    def record():
        nonlocal next_second
        while next_second <= t + 1e-6:
            a, b = via[piece], via[piece + 1]
            f = s / length[piece] if length[piece] > 0 else 0.0
            x = a["x"] + (b["x"] - a["x"]) * f
            y = a["y"] + (b["y"] - a["y"]) * f
            seconds.append(None if next_second < silent_until else (x, y, piece, v, course))
            next_second += 1

    def arrive(i):
        """Passing point i: its stop and tunnel."""
        nonlocal t, v, silent_until
        if via[i]["tunnel"] > 0:
            silent_until = max(silent_until, math.floor(t + 1e-6) + 1 + via[i]["tunnel"])
        if via[i]["stop"] > 0:
            v = 0.0
            for _ in range(via[i]["stop"]):
                t += 1.0
                record()

    last = len(length) - 1
    record()
    arrive(0)
    while True:
        if length[piece] <= 0 and piece < last:
            piece += 1
            continue
        course = math.degrees(math.atan2(via[piece + 1]["x"] - via[piece]["x"],
                                         via[piece + 1]["y"] - via[piece]["y"])) % 360.0
        rest = length[piece] - s
        # Whole seconds fall on step ends, so the truth is the state at its second.
        dt = min(STEP, next_second - t) if next_second - t > 1e-6 else STEP
        target = min(cruise[piece], math.sqrt(limit[piece + 1] ** 2 + 2.0 * BRAKE * rest))
        v = max(min(target, v + ACCELERATE * dt), 0.3)  # creep on rather than stall short of a stop
        if v * dt >= rest:
            t += rest / v
            if piece == last:
                s = length[piece]
                v = 0.0
                record()
                break
            s = 0.0
            piece += 1
            if limit[piece] == 0.0:
                v = 0.0
            record()
            arrive(piece)
            continue
        s += v * dt
        t += dt
        record()
    return seconds


def drive(args):
    if args.correlation < 0:
        raise DriveError("--correlation: a time of 0 seconds or more")
    lat0, lon0, points = read_path(args)
    via = plan_drive(points, args)
    truth = drive_truth(via)
    rnd = random.Random(args.seed)
    # Drawn apart, so the positions are those of the same seed without it.
    standing = random.Random(args.seed + 7919)
    hdop = max(0.5, round(args.sigma / 4.0, 1))
    log = []
    rows = ["# second lat lon road index speed course outlier (true; drivesim drive, seed %d, sigma %g)" %
            (args.seed, args.sigma)]
    last = None
    prev, ex, ey = None, 0.0, 0.0  # the position error of the last fix
    for second, state in enumerate(truth):
        if state is None:
            continue
        x, y, piece, speed, course = state
        # Seconds in a tunnel pass too: the error wanders on meanwhile.
        a = math.exp(-(second - prev) / args.correlation) if args.correlation > 0 and prev is not None else 0.0
        ex = a * ex + math.sqrt(1.0 - a * a) * rnd.gauss(0.0, args.sigma)
        ey = a * ey + math.sqrt(1.0 - a * a) * rnd.gauss(0.0, args.sigma)
        prev = second
        nx, ny = x + ex, y + ey
        thrown = rnd.random() < args.outliers
        if thrown:
            d = rnd.uniform(4.0 * args.sigma + 20.0, 8.0 * args.sigma + 40.0)
            a = rnd.uniform(0.0, 2.0 * math.pi)
            nx, ny = nx + d * math.sin(a), ny + d * math.cos(a)
        lat, lon = to_degrees(lat0, lon0, nx, ny)
        if speed > 0:
            measured = max(0.0, speed + rnd.gauss(0.0, 0.2))
            heading = (course + rnd.gauss(0.0, math.degrees(math.atan2(0.2, max(speed, 0.2))))) % 360.0
        elif args.standing_velocity:
            ve, vn = standing.gauss(0.0, 0.2), standing.gauss(0.0, 0.2)
            measured = math.hypot(ve, vn)
            heading = math.degrees(math.atan2(ve, vn)) % 360.0
        else:
            measured, heading = 0.0, course
        log.append(epoch(args.start + second, lat, lon, measured, heading, hdop))
        tlat, tlon = to_degrees(lat0, lon0, x, y)
        rows.append("%d %.9f %.9f %d %d %.2f %.1f %d" % (args.start + second, tlat, tlon, via[piece]["road"],
                                                         via[piece]["index"], speed, course, int(thrown)))
        last = second
    if last is None:
        raise DriveError("the drive has no fix outside the tunnels")
    # A last timed sentence without a position closes the final epoch for
    # the parser.
    tm, day = stamp(args.start + len(truth))
    log.append(nmea("GPZDA,%s,%02d,06,2026,00,00" % (tm, day)))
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
    w.add_argument("--sky", action="store_true")
    w.add_argument("--nmea", required=True)
    w.add_argument("--truth", required=True)
    d = sub.add_parser("drive", help="a drive along path points")
    d.add_argument("--path", required=True)
    d.add_argument("--map-units", action="store_true")
    d.add_argument("--graph")
    d.add_argument("--seed", type=int, default=1)
    d.add_argument("--sigma", type=float, default=8.0)
    d.add_argument("--outliers", type=float, default=0.002)
    d.add_argument("--stop", action="append", default=[])
    d.add_argument("--tunnel", action="append", default=[])
    d.add_argument("--excursion", action="append", default=[])
    d.add_argument("--reverse", action="store_true")
    d.add_argument("--start", type=int, default=0)
    d.add_argument("--correlation", type=float, default=0.0)
    d.add_argument("--standing-velocity", action="store_true")
    d.add_argument("--nmea", required=True)
    d.add_argument("--truth", required=True)
    args = parser.parse_args()
    if args.mode == "walk":
        walk(args)
    else:
        try:
            drive(args)
        except (DriveError, OSError, ValueError) as e:
            sys.exit("drivesim: %s" % e)


if __name__ == "__main__":
    main()
