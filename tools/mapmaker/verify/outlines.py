#!/usr/bin/env python3
"""The country area and the administrative boundaries of a display file,
decoded from its bytes, against GDAL's and Shapely's reading of the OSM
extract: the union of the admin_level 8 polygons (those named in
rules/divisions.tsv) is the country, their borders the boundaries.

Both are simplified by the compiler with the file's tolerance (map units of
1e-5 degree), so each must lie within that tolerance (and two units of
rounding) of the reference, both ways (Hausdorff distance); the decoded
country must cover the reference but for a thin seam, and no border may be
written twice (the lines' lengths add up to the length of their union).

Needs Debian's python3-gdal and python3-shapely (the system interpreter).

Usage: outlines.py DSP_FILE EXTRACT RULES_DIR
"""
import os
import sys

import decode


def reference(extract, rules):
    from osgeo import gdal, ogr
    from shapely import wkb
    from shapely.affinity import scale
    from shapely.ops import unary_union

    gdal.UseExceptions()
    names = set()
    for line in open(os.path.join(rules, "divisions.tsv"), encoding="utf-8"):
        f = line.rstrip("\n").split("\t")
        if line.strip() and not line.startswith("#") and len(f) > 2 and f[2] == "sub-city":
            names.add(f[1])
    ds = ogr.Open(extract)
    layer = ds.GetLayerByName("multipolygons")
    layer.SetAttributeFilter("admin_level = '8' AND boundary = 'administrative'")
    polys = []
    for f in layer:
        if f.GetField("name") in names:
            g = wkb.loads(bytes(f.GetGeometryRef().ExportToWkb()))
            polys.append(scale(g, 100000.0, 100000.0, origin=(0, 0)))
    if len(polys) != len(names):
        raise SystemExit(f"outlines.py: {len(polys)} municipalities in the extract, {len(names)} in divisions.tsv")
    return unary_union(polys), unary_union([p.boundary for p in polys])


def check(path, extract, rules, tolerance):
    """Failure texts (empty when the file holds both as it should)."""
    from shapely.geometry import LineString, MultiLineString, Polygon
    from shapely.ops import unary_union

    country, borders = reference(extract, rules)
    d = decode.decode_dsp(open(path, "rb").read(), os.path.basename(path))
    areas = [Polygon(r["points"]) for s in d["sheets"] for a in s["areas"] if a["layer"] == 1 for r in a["records"]]
    lines = [LineString(r["points"]) for s in d["sheets"] for l in s["lines"] if l["layer"] == 3 for r in l["records"]]
    out = []
    if not areas or not lines:
        return [f"{path}: {len(areas)} country areas and {len(lines)} boundary lines"]
    within = tolerance + 2
    mine = unary_union(areas)
    far = mine.boundary.hausdorff_distance(country.boundary)
    if far > within:
        out.append(f"{path}: the country's outline lies up to {far:.1f} units from the municipalities' union")
    seam = country.symmetric_difference(mine).area / country.area
    if seam > 0.01:
        out.append(f"{path}: the country differs from the municipalities' union by {seam:.2%} of its area")
    drawn = MultiLineString(lines)
    far = drawn.hausdorff_distance(borders)
    if far > within:
        out.append(f"{path}: the boundaries lie up to {far:.1f} units from the municipalities' borders")
    total = sum(l.length for l in lines)
    if total > unary_union(lines).length * 1.001:
        out.append(f"{path}: a border is written twice ({total:.0f} units drawn, {unary_union(lines).length:.0f} distinct)")
    print(f"{path}: country within {mine.boundary.hausdorff_distance(country.boundary):.1f} units, "
          f"{len(lines)} boundary lines within {far:.1f} units of the extract's borders")
    return out


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tol = {}
    for line in open(os.path.join(sys.argv[3], "display.tsv"), encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            tol[line.split("\t")[0]] = int(line.split("\t")[2])
    problems = check(sys.argv[1], sys.argv[2], sys.argv[3], tol[os.path.basename(sys.argv[1])])
    for p in problems:
        print("FAIL", p)
    sys.exit(1 if problems else 0)
