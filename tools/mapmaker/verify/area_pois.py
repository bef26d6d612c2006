#!/usr/bin/env python3
"""POIs of tagged areas: every polygon of the OSM extract that GDAL's OSM
driver assembles (closed ways and multipolygons) and that rules/poi.tsv
(or rules/poi-keys.tsv, when named) makes a POI must hold a POI of its
layer in data.p4 (within a unit of rounding), named as the area is.

The classification is transcribed from the rules' description: the first
line of poi.tsv whose key has that value (or any value for "*"); else,
for a named area, a key of poi-keys.tsv gives layer 68.

Needs Debian's python3-gdal and python3-shapely (the system interpreter).

Usage: area_pois.py MAP_DIR EXTRACT RULES_DIR
"""
import os
import sys

import decode


def read_tsv(path):
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            yield line.split("\t")


def tags_of(feature, fields):
    tags = {k: feature.GetField(k) for k in fields if feature.GetField(k)}
    other = feature.GetField("other_tags") if "other_tags" in fields else None
    if other:
        # hstore text: "key"=>"value","key"=>"value"
        for part in other[1:-1].split('","'):
            if '"=>"' in part:
                k, v = part.split('"=>"', 1)
                tags.setdefault(k, v)
    return tags


def classify(tags, classes, keys, last):
    for key, value, layer in classes:
        if key in tags and (value == "*" or tags[key] == value):
            return layer
    if tags.get("name"):
        for key, value in keys:
            if key in tags and (value == "*" or tags[key] == value):
                return last
    return None


def check(mapdir, extract, rules, box):
    """Failure texts; `box` = [min x, max y, max x, min y] of the grid in map units."""
    from osgeo import gdal, ogr
    from shapely import wkb
    from shapely.affinity import scale
    from shapely.geometry import Point

    gdal.UseExceptions()
    classes = [(r[0], r[1], int(r[2])) for r in read_tsv(os.path.join(rules, "poi.tsv"))]
    keys = [(r[0], r[1]) for r in read_tsv(os.path.join(rules, "poi-keys.tsv"))]
    p4 = decode.decode_p4(open(os.path.join(mapdir, "data.p4"), "rb").read())
    p2 = decode.decode_poi_names(open(os.path.join(mapdir, "data.p2"), "rb").read(), decode.first_initials(p4))
    names = dict(map(tuple, p2["entries"]))
    by_layer = {}
    for sec in p4["sections"]:
        for layer in sec["layers"]:
            for poi in layer["pois"]:
                by_layer.setdefault(layer["layer"], []).append(
                    (poi["x"], poi["y"], names.get(poi["name"], "")))
    ds = ogr.Open(extract)  # kept: its layers die with it
    layer = ds.GetLayerByName("multipolygons")
    defn = layer.GetLayerDefn()
    fields = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    out, checked = [], 0
    for f in layer:
        tags = tags_of(f, fields)
        if tags.get("area") == "no":
            continue
        want = classify(tags, classes, keys, 68)
        if want is None or f.GetGeometryRef() is None:
            continue
        poly = scale(wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())), 100000.0, 100000.0, origin=(0, 0))
        x0, y0, x1, y1 = poly.bounds
        if x1 < box[0] or x0 > box[2] or y1 < box[3] or y0 > box[1]:
            continue
        checked += 1
        grown = poly.buffer(1.0)
        name = tags.get("name", "")
        if not any(grown.contains(Point(x, y)) and n == name for x, y, n in by_layer.get(want, [])):
            out.append(f"area {f.GetField('osm_id') or f.GetField('osm_way_id')} ({name!r}, layer {want}): "
                       f"no POI of its layer and name inside it")
    if checked < 100:
        out.append(f"only {checked} tagged areas found in the extract")
    print(f"{mapdir}: {checked} tagged areas, each holding its POI" if not out else
          f"{mapdir}: {len(out)} of {checked} tagged areas without their POI")
    return out


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    problems = check(sys.argv[1], sys.argv[2], sys.argv[3], [-10 ** 9, 10 ** 9, 10 ** 9, -10 ** 9])
    for p in problems[:30]:
        print("FAIL", p)
    sys.exit(1 if problems else 0)
