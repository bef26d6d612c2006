"""Decoder of shape-data files (".mbk"), written from the format's
description (the layout comment of engine/mapdata/shapes/ShpDataFormat.h),
not from the converter's code, and a comparison of each decoded file with
GDAL's reading of the shapefile it was made from.

    mbk.py decode FILE.mbk            features as JSON (canonical order)
    mbk.py compare FILE.mbk LOADED    the decoded features against the JSON
                                      list of {pts, parts, z} the engine's
                                      loader made; exit 1 when they differ
    mbk.py check SHAPE_DIR            every X.shp with an X.mbk beside it:
                                      the decoded file against GDAL; prints
                                      one line per file, exit 1 on a mismatch

Coordinates: 1e-5 degree, truncated toward zero as the converter stores
them.  Lines are cut at node midlines, so a line file is compared vertex by
vertex: every GDAL vertex is in a piece and every other piece vertex lies on
a midline of some node.
"""
import json
import os
import struct
import sys

import lzo

SLOT = {0: 8, 1: 4, 2: 8, 3: 1}


class MbkError(Exception):
    pass


def decode(data):
    if len(data) < 104 or data[:2] != b"\xfe\xfe" or data[-2:] != b"\xfe\xfe":
        raise MbkError("marks")
    if struct.unpack_from("<H", data, 18)[0] != 16 or struct.unpack_from("<I", data, 66)[0] != 2:
        raise MbkError("header")
    method = data[21]
    shape_type = struct.unpack_from("<H", data, 72)[0]
    extent = struct.unpack_from("<4i", data, 74)
    nodes, nfields, table = struct.unpack_from("<3i", data, 90)
    fields = []
    for i in range(nfields):
        kind, length, offset = struct.unpack_from("<3I", data, 102 + 12 * i)
        fields.append((kind, data[offset:offset + length].decode("utf-8", "replace")))
    hsize = 16 + sum(SLOT.get(k, 0) for k, _ in fields)
    has_z = 11 <= shape_type <= 18
    has_m = 11 <= shape_type <= 28
    out = {"type": shape_type, "extent": extent, "fields": [n for _, n in fields], "nodes": []}
    for n in range(nodes):
        nid, l, t, r, b, count, off, raw, packed, c0, c1, c2, c3 = struct.unpack_from("<13i", data, table + 52 * n)
        node = {"id": nid, "rect": (l, t, r, b), "children": (c0, c1, c2, c3), "features": []}
        if count > 0:
            blob = data[off:off + (packed & 0xFFFFFFFF)]
            block = lzo.decompress(blob, False, raw) if method == 1 else __import__("zlib").decompress(blob)
            if len(block) != raw:
                raise MbkError(f"node {n}: inflated size")
            for i in range(count):
                h = i * hsize
                values, slot = [], h
                for kind, _ in fields:
                    if kind == 0:
                        length, at = struct.unpack_from("<2I", block, slot)
                        values.append(block[at:at + length].decode("utf-8", "replace"))
                    elif kind == 1:
                        values.append(struct.unpack_from("<i", block, slot)[0])
                    elif kind == 2:
                        values.append(struct.unpack_from("<d", block, slot)[0])
                    elif kind == 3:
                        values.append(chr(block[slot]))
                    slot += SLOT.get(kind, 0)
                npts, pat, nparts, partat = struct.unpack_from("<4I", block, h + hsize - 16)
                pts = [struct.unpack_from("<2i", block, pat + 8 * k) for k in range(npts)]
                at = pat + 8 * npts
                z = list(struct.unpack_from(f"<{npts}f", block, at)) if has_z else []
                parts = list(struct.unpack_from(f"<{nparts}i", block, partat)) if nparts else []
                node["features"].append({"pts": [list(p) for p in pts], "z": z, "parts": parts, "values": values})
        out["nodes"].append(node)
    return out


def features(decoded):
    return [f for node in decoded["nodes"] for f in node["features"]]


def canonical(feats):
    """Features as sorted JSON strings of (points, parts, z)."""
    return sorted(json.dumps([f["pts"], f["parts"], [round(v, 3) for v in f["z"]]]) for f in feats)


def gdal_features(path):
    from osgeo import ogr
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    out = []
    for feat in layer:
        values = []
        for i in range(defn.GetFieldCount()):
            values.append(feat.GetField(i) if feat.IsFieldSet(i) and not feat.IsFieldNull(i) else None)
        geom = feat.GetGeometryRef()
        parts = []

        def walk(g):
            if g.GetGeometryCount() == 0:
                parts.append([(int(g.GetX(k) * 100000), int(g.GetY(k) * 100000), g.GetZ(k)) for k in range(g.GetPointCount())])
            else:
                for k in range(g.GetGeometryCount()):
                    walk(g.GetGeometryRef(k))

        if geom is not None:
            walk(geom)
        out.append((parts, values))
    return out


def same_value(mbk_value, gdal_value):
    if gdal_value is None:
        return mbk_value in ("", 0, 0.0) or isinstance(mbk_value, str)
    if isinstance(mbk_value, float):
        return abs(mbk_value - float(gdal_value)) < 1e-9
    return str(mbk_value) == str(gdal_value)


def check(shp, mbk):
    decoded = decode(open(mbk, "rb").read())
    mine = features(decoded)
    ref = gdal_features(shp)
    t = decoded["type"]
    problems = []
    for f in mine:
        if len(f["values"]) != len(decoded["fields"]):
            problems.append("value count")
    if t % 10 == 3:
        # Lines: vertices and values, pieces on midlines.
        mids_x, mids_y = set(), set()
        for node in decoded["nodes"]:
            l, top, r, b = node["rect"]
            mids_x.add((l + r) // 2)
            mids_y.add((top + b) // 2)
        have = {}
        for f in mine:
            for p in f["pts"]:
                have[tuple(p)] = have.get(tuple(p), 0) + 1
        total_parts = 0
        for parts, values in ref:
            for part in parts:
                total_parts += 1
                for x, y, _ in part:
                    if have.get((x, y), 0) == 0:
                        problems.append(f"GDAL vertex {x},{y} missing")
        ref_points = {(x, y) for parts, _ in ref for part in parts for x, y, _ in part}
        for f in mine:
            for x, y in f["pts"]:
                if (x, y) not in ref_points and not any(abs(x - m) <= 1 for m in mids_x) and not any(abs(y - m) <= 1 for m in mids_y):
                    problems.append(f"piece vertex {x},{y} neither GDAL's nor on a midline")
        if len(mine) < total_parts:
            problems.append(f"{len(mine)} pieces for {total_parts} parts")
        ref_values = sorted(json.dumps([str(v) for v in values]) for _, values in ref)
        mine_values = sorted(set(json.dumps([str(v) if v not in ("", None) else "None" for v in f["values"]]) for f in mine))
        if not set(mine_values) <= set(json.dumps([str(v) for v in vals]) for vals in
                                       [[v if v is not None else "None" for v in values] for _, values in ref]):
            problems.append("piece values not among GDAL's")
        del ref_values
    else:
        if len(mine) != len(ref):
            problems.append(f"{len(mine)} features, GDAL reads {len(ref)}")
        want = []
        for parts, values in ref:
            if t in (1, 11, 21) or t in (8, 18, 28):
                pts = [[x, y] for part in parts for x, y, _ in part]
                sizes = []
            else:
                pts = [[x, y] for part in parts for x, y, _ in part]
                sizes = [len(part) for part in parts]
            z = [round(zz, 3) for part in parts for _, _, zz in part] if 11 <= t <= 18 else []
            want.append(json.dumps([pts, sizes, z]))
        if canonical(mine) != sorted(want):
            problems.append("geometry differs from GDAL's")
        ref_v = sorted(json.dumps([str(v) if v is not None else "" for v in values]) for _, values in ref)
        mine_v = sorted(json.dumps([str(v) if v != "" else "" for v in f["values"]]) for f in mine)
        if len(ref_v) == len(mine_v):
            for a, b in zip(ref_v, mine_v):
                if a != b and not all(same_value(x, y) for x, y in zip(json.loads(b), json.loads(a))):
                    problems.append(f"values {b} against GDAL's {a}")
                    break
    return len(mine), problems


def main(argv):
    if argv[1] == "decode":
        d = decode(open(argv[2], "rb").read())
        print(json.dumps(canonical(features(d))))
        return 0
    if argv[1] == "compare":
        d = decode(open(argv[2], "rb").read())
        loaded = json.load(open(argv[3]))
        ok = canonical(features(d)) == canonical(loaded)
        print(f"{len(loaded)} loaded, {len(features(d))} decoded: " + ("equal" if ok else "DIFFERENT"))
        return 0 if ok else 1
    folder = argv[2]
    bad = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".shp"):
            continue
        mbk = os.path.join(folder, name[:-4] + ".mbk")
        if not os.path.exists(mbk):
            continue
        try:
            count, problems = check(os.path.join(folder, name), mbk)
        except (MbkError, struct.error, lzo.error) as e:
            count, problems = 0, [f"undecodable: {e}"]
        print(f"{name}: {count} features" + ("" if not problems else ": " + "; ".join(problems[:5])))
        bad += bool(problems)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
