#!/usr/bin/env python3
"""Reference table of projected coordinates for the Geoshift tests.

Runs PROJ's cs2cs for every projection setter of Geoshift's
SpatialReference and writes one line per point:

    <setter> <params,...> <datum> <lon> <lat> <x> <y> <z> <back_lon> <back_lat>

<params> are the setter's arguments in order, <datum> names the geographic
system the projection is set on (WGS84, or BJ54 / XA80: SetGeogCS with the
ellipsoid below and SetTOWGS84 with the shift below; BD72: the Belgian
system, EPSG:4313, without a shift).  Source points are WGS 84
longitude/latitude in degrees at height 0, except for BD72, whose points
are on BD72 itself and go through EPSG:31300 (the Belgian two-parallel
Lambert, the projection of SetLCCB); x, y in metres and z the
height above the target ellipsoid, as cs2cs gives them; back_lon and
back_lat are cs2cs's inverse of (x, y, z) into WGS 84.

Usage: make_table.py > platform/geoshift/tests/data/cs2cs_reference.txt
"""
import subprocess
import sys

DATUMS = {
    "WGS84": "+datum=WGS84",
    # SetGeogCS(a=6378245, 1/f=298.3) + SetTOWGS84(15.8, -154.4, -82.3)
    "BJ54": "+a=6378245 +rf=298.3 +towgs84=15.8,-154.4,-82.3,0,0,0,0",
    # SetGeogCS(a=6378140, 1/f=298.257) + SetTOWGS84 with rotations and scale
    "XA80": "+a=6378140 +rf=298.257 +towgs84=24,-123,-94,0.02,-0.25,-0.13,1.1",
}


def proj_of(setter, p):
    f = lambda v: repr(float(v))
    if setter == "TM":
        return f"+proj=tmerc +lat_0={f(p[0])} +lon_0={f(p[1])} +k_0={f(p[2])} +x_0={f(p[3])} +y_0={f(p[4])}"
    if setter == "UTM":
        return f"+proj=utm +zone={int(p[0])}" + ("" if int(p[1]) else " +south")
    if setter == "LCC":
        return (f"+proj=lcc +lat_1={f(p[0])} +lat_2={f(p[1])} +lat_0={f(p[2])} +lon_0={f(p[3])}"
                f" +x_0={f(p[4])} +y_0={f(p[5])}")
    if setter == "LCC1SP":
        return (f"+proj=lcc +lat_1={f(p[0])} +lat_0={f(p[0])} +lon_0={f(p[1])} +k_0={f(p[2])}"
                f" +x_0={f(p[3])} +y_0={f(p[4])}")
    if setter == "Mercator":
        return f"+proj=merc +lat_ts={f(p[0])} +lon_0={f(p[1])} +k_0={f(p[2])} +x_0={f(p[3])} +y_0={f(p[4])}"
    if setter == "MC":
        # Miller is spherical: in a CRS, PROJ projects on the authalic sphere
        # of the datum's ellipsoid.  A PROJ string with +R_A would instead
        # change the datum to that sphere, so the CRS is given as WKT.
        return ("WKT:" 'PROJCS["Miller",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],'
                'PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Miller_Cylindrical"],'
                f'PARAMETER["latitude_of_center",{f(p[0])}],PARAMETER["longitude_of_center",{f(p[1])}],'
                f'PARAMETER["false_easting",{f(p[2])}],PARAMETER["false_northing",{f(p[3])}],UNIT["metre",1]]')
    if setter == "Polyconic":
        return f"+proj=poly +lat_0={f(p[0])} +lon_0={f(p[1])} +x_0={f(p[2])} +y_0={f(p[3])}"
    if setter == "Bonne":
        return f"+proj=bonne +lat_1={f(p[0])} +lon_0={f(p[1])} +x_0={f(p[2])} +y_0={f(p[3])}"
    if setter == "ACEA":
        return (f"+proj=aea +lat_1={f(p[0])} +lat_2={f(p[1])} +lat_0={f(p[2])} +lon_0={f(p[3])}"
                f" +x_0={f(p[4])} +y_0={f(p[5])}")
    if setter == "EC":
        return (f"+proj=eqdc +lat_1={f(p[0])} +lat_2={f(p[1])} +lat_0={f(p[2])} +lon_0={f(p[3])}"
                f" +x_0={f(p[4])} +y_0={f(p[5])}")
    raise ValueError(setter)


# (setter, parameters, datum, points as (lon, lat))
CASES = [
    ("TM", [0, 117, 1, 500000, 0], "WGS84", [(117, 0), (116.3912, 39.9075), (119.5, 31.2), (114.1, -22.5)]),
    ("TM", [0, 114, 1, 38500000, 0], "BJ54", [(114.0, 30.0), (112.61, 28.2), (115.3, 33.9)]),
    ("TM", [0, 111, 1, 500000, 0], "XA80", [(111.0, 0.5), (108.94, 34.26), (112.2, 36.0)]),
    ("UTM", [50, 1], "WGS84", [(117, 0.001), (116.3912, 39.9075), (119.9, 52.1)]),
    ("UTM", [33, 0], "WGS84", [(15, -0.001), (18.4232, -33.9249), (12.2, -45.0)]),
    ("LCC", [25, 47, 0, 105, 0, 0], "WGS84", [(105, 0), (116.3912, 39.9075), (87.6, 43.8), (121.47, 31.23)]),
    ("LCC1SP", [40, 116, 0.9999, 200000, 300000], "WGS84", [(116, 40), (116.3912, 39.9075), (110.5, 45.2)]),
    ("Mercator", [0, 110, 1, 0, 0], "WGS84", [(110, 0), (116.3912, 39.9075), (100.0, -60.0)]),
    ("MC", [0, 100, 0, 0], "WGS84", [(100, 0), (116.3912, 39.9075), (80.0, -70.0)]),
    ("Bonne", [35, 105, 0, 0], "WGS84", [(105, 35), (116.3912, 39.9075), (90.0, 20.0)]),
    ("ACEA", [25, 47, 0, 105, 0, 0], "WGS84", [(105, 0), (116.3912, 39.9075), (87.6, 43.8)]),
    ("ACEA", [25, 47, 0, 110, 0, 0], "BJ54", [(110, 10), (113.26, 23.13), (126.6, 45.75)]),
    # Cones opening to the south.
    ("ACEA", [-18, -36, 0, 132, 0, 0], "WGS84", [(132, 0), (135.0, -25.0), (121.47, -31.95)]),
    ("LCC", [-18, -36, -10, 132, 1000, 2000], "XA80", [(132, -10), (135.0, -25.0), (121.47, -31.95)]),
    ("EC", [25, 47, 10, 105, 500000, 0], "WGS84", [(105, 10), (116.3912, 39.9075), (87.6, 43.8)]),
    ("Polyconic", [0, 105, 0, 0], "WGS84", [(105, 0), (116.3912, 39.9075), (87.6, -43.8)]),
    ("Polyconic", [30, 9.5, 500000, 0], "XA80", [(9.52, 47.14), (-0.5, 51.5), (20.0, 10.0)]),
]

# SetLCCB with EPSG:31300's parameters, on BD72, against EPSG:31300 itself.
BELGE72 = [49.8333333333333, 51.1666666666667, 90, 4.35693972222222, 150000.01256, 5400088.4378]
BELGIAN_POINTS = [(4.35693972222222, 50.797815), (4.4, 50.8), (2.6, 51.1), (6.1, 49.6)]


def cs2cs(src, dst, fmt, pts):
    # A CRS given as WKT goes with OGC:CRS84 (longitude first) in the two-CRS
    # form; PROJ strings go with +proj=longlat in the "+to" form.
    if src.startswith("WKT:") or dst.startswith("WKT:"):
        crs = lambda c: c[4:] if c.startswith("WKT:") else "OGC:CRS84"
        args = ["cs2cs", "-f", fmt, crs(src), crs(dst)]
    else:
        args = ["cs2cs", "-f", fmt] + src.split() + ["+no_defs", "+to"] + dst.split() + ["+no_defs"]
    text = "".join(" ".join(repr(v) for v in p) + "\n" for p in pts)
    out = subprocess.run(args, input=text, capture_output=True, text=True, check=True).stdout
    return [tuple(float(v) for v in line.split()) for line in out.strip().splitlines()]


def cs2cs_epsg(src, dst, fmt, pts, swap_in, swap_out):
    # EPSG:4313 is latitude first.
    text = "".join(" ".join(repr(v) for v in ((p[1], p[0]) + p[2:] if swap_in else p)) + "\n" for p in pts)
    out = subprocess.run(["cs2cs", "-f", fmt, src, dst], input=text, capture_output=True, text=True,
                         check=True).stdout
    rows = [tuple(float(v) for v in line.split()) for line in out.strip().splitlines()]
    return [(r[1], r[0]) + r[2:] if swap_out else r for r in rows]


def main():
    version = subprocess.run(["cs2cs"], capture_output=True, text=True).stderr.splitlines()[0]
    print(f"# Generated by tools/cs2cs-reference/make_table.py with cs2cs ({version.strip()}).")
    print("# setter params datum lon lat x y z back_lon back_lat")
    wgs84 = "+proj=longlat +datum=WGS84"
    for setter, params, datum, pts in CASES:
        proj = proj_of(setter, params)
        if not proj.startswith("WKT:"):
            proj += " " + DATUMS[datum]
        fwd = cs2cs(wgs84, proj, "%.6f", [(lon, lat, 0.0) for lon, lat in pts])
        back = cs2cs(proj, wgs84, "%.10f", fwd)
        for (lon, lat), (x, y, z), (blon, blat, _) in zip(pts, fwd, back):
            p = ",".join(repr(v) for v in params)
            print(f"{setter} {p} {datum} {lon!r} {lat!r} {x:.6f} {y:.6f} {z:.6f} {blon:.10f} {blat:.10f}")
    fwd = cs2cs_epsg("EPSG:4313", "EPSG:31300", "%.6f", [(lon, lat, 0.0) for lon, lat in BELGIAN_POINTS], True, False)
    back = cs2cs_epsg("EPSG:31300", "EPSG:4313", "%.10f", fwd, False, True)
    p = ",".join(repr(v) for v in BELGE72)
    for (lon, lat), (x, y, z), (blon, blat, _) in zip(BELGIAN_POINTS, fwd, back):
        print(f"LCCB {p} BD72 {lon!r} {lat!r} {x:.6f} {y:.6f} {z:.6f} {blon:.10f} {blat:.10f}")


if __name__ == "__main__":
    sys.exit(main())
