#!/usr/bin/env python3
"""The municipality of a set of points, decided by OGR straight from the
OSM extract: the reference the engine's district reader is compared with.

The admin_level 8 polygons are read through GDAL's OSM driver (holes
included) and matched to their codes by name (rules/divisions.tsv).  The
points are every POI of the extract (nodes with a name and a key of
rules/poi-keys.tsv) and a grid of about 200 m over the sheets of the data
set.  A point within 2 m of any municipality border is left out (the
compiled rings are rounded to 1e-5 degree); a point outside every
municipality has code 0.

Output (JSON): {"labels": [{code, name, x, y}], "points": [{x, y, code,
what}]}, positions in map units (1e-5 degree, int).  Label points are
OGR's point on surface of each municipality's largest part.

Needs the Debian package python3-gdal (run with the system interpreter).

Usage: district_reference.py EXTRACT RULES_DIR C0 R0 COLS ROWS OUT.json
"""
import json
import math
import re
import sys

from osgeo import gdal, ogr, osr

BORDER_METRES = 2.0
GRID_METRES = 200.0
METRES_PER_DEGREE = 111320.0


def read_tsv(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            rows.append(line.split("\t"))
    return rows


def units(degrees):
    # Map units as the compiler rounds them: half away from zero.
    v = degrees * 100000.0
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))


def edge(k):
    return int(math.floor(k * 100000 / 12 + 0.5))


def main(argv):
    if len(argv) != 8:
        sys.exit(__doc__)
    extract, rules, c0, r0, cols, rows, out = argv[1], argv[2], *map(int, argv[3:7]), argv[7]
    gdal.UseExceptions()
    codes = {r[1]: int(r[0]) for r in read_tsv(rules + "/divisions.tsv") if len(r) > 2 and r[2] == "sub-city"}
    poi_keys = {(r[0], r[1]) for r in read_tsv(rules + "/poi-keys.tsv")}

    wgs = osr.SpatialReference()
    wgs.ImportFromEPSG(4326)
    wgs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    utm = osr.SpatialReference()
    utm.ImportFromEPSG(32632)
    utm.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    to_metres = osr.CoordinateTransformation(wgs, utm)

    ds = ogr.Open(extract)
    if ds is None:
        sys.exit(f"cannot open {extract}")
    layer = ds.GetLayerByName("multipolygons")
    layer.SetAttributeFilter("admin_level = '8' AND boundary = 'administrative'")
    munis = []
    for f in layer:
        name = f.GetField("name")
        if name not in codes:
            continue
        g = f.GetGeometryRef().Clone()
        metric = g.Clone()
        metric.Transform(to_metres)
        munis.append({"code": codes[name], "name": name, "geom": g, "env": g.GetEnvelope(),
                      "border": metric.GetBoundary()})
    missing = set(codes) - {m["name"] for m in munis}
    if missing:
        sys.exit(f"municipalities not in the extract: {sorted(missing)}")

    def classify(x, y):
        """The code at map position (x, y), or None within 2 m of a border."""
        lon, lat = x / 100000.0, y / 100000.0
        pt = ogr.Geometry(ogr.wkbPoint)
        pt.AddPoint_2D(lon, lat)
        metric = pt.Clone()
        metric.Transform(to_metres)
        margin = 3 * BORDER_METRES / METRES_PER_DEGREE / math.cos(math.radians(lat))
        code = 0
        for m in munis:
            e = m["env"]
            if not (e[0] - margin <= lon <= e[1] + margin and e[2] - margin <= lat <= e[3] + margin):
                continue
            if m["border"].Distance(metric) <= BORDER_METRES:
                return None
            if m["geom"].Contains(pt):
                code = m["code"]
        return code

    points = []
    seen = set()

    def add(x, y, what):
        if (x, y) in seen:
            return
        seen.add((x, y))
        code = classify(x, y)
        if code is not None:
            points.append({"x": x, "y": y, "code": code, "what": what})

    tag = re.compile(r'"((?:[^"\\]|\\.)*)"=>"((?:[^"\\]|\\.)*)"')
    pts = ds.GetLayerByName("points")
    for f in pts:
        if not f.GetField("name"):
            continue
        tags = dict(tag.findall(f.GetField("other_tags") or ""))
        for k in ("highway", "place", "man_made", "barrier"):
            if f.GetField(k):
                tags[k] = f.GetField(k)
        if not any((k, "*") in poi_keys or (k, v) in poi_keys for k, v in tags.items()):
            continue
        g = f.GetGeometryRef()
        add(units(g.GetX()), units(g.GetY()), "poi " + f.GetField("name"))

    west, south, east, north = edge(c0), edge(r0), edge(c0 + cols), edge(r0 + rows)
    mid = (south + north) / 2 / 100000.0
    dy = GRID_METRES / METRES_PER_DEGREE * 100000.0
    dx = dy / math.cos(math.radians(mid))
    j = 0
    while south + j * dy < north:
        i = 0
        while west + i * dx < east:
            add(int(west + i * dx), int(south + j * dy), "grid")
            i += 1
        j += 1

    labels = []
    for m in munis:
        g = m["geom"]
        parts = [g.GetGeometryRef(k) for k in range(g.GetGeometryCount())] if g.GetGeometryCount() else [g]
        largest = max(parts, key=lambda p: p.GetArea())
        p = largest.PointOnSurface()
        x, y = units(p.GetX()), units(p.GetY())
        if classify(x, y) != m["code"]:
            sys.exit(f"label point of {m['name']} is not clear of its border")
        labels.append({"code": m["code"], "name": m["name"], "x": x, "y": y})
    labels.sort(key=lambda l: l["code"])

    with open(out, "w", encoding="utf-8") as f:
        json.dump({"labels": labels, "points": points}, f, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
