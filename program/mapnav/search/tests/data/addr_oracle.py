#!/usr/bin/env python3
"""The first page of each level of the address search, worked out from a
compiled set's dump (`mapmaker dump`) by the search rules alone.

Rules, level by level:
- provinces: every province of data.s1 in file order, named as there.
- cities of a province: the province's name (its first two characters when
  it is longer than four), "- " and the city's name, then each county of
  the city named by that full name, "- " and the county's name; a province
  whose cities have no counties comes first under its short name.  A typed
  name keeps the names that hold it.
- all roads of an area: the street records (class 40000) whose district
  lies in the area, one road a name (its first record in sheet, then
  record order, names it and gives its position), nearest first by the
  ground distance (the WGS 84 ellipsoid taken flat at the mean latitude).  The screen lists the search's
  first page alone, which ends where the search's first square of blocks
  ends: the rows shown are the start of this list.
- roads by a typed name: the street records whose name holds the text and
  whose district lies in the area, one road a name, in the order the names
  are met (records in data.p4 order).
- house numbers of a road: the house-number records (class 30000) among the
  children of the road's street records whose district lies in the area,
  a typed number keeping those whose name holds it; by their sort key
  (record value), then by record id.
- crossings of a road: the crossing records (class 20000) among those
  children that lie in the area, nearest first from the near point.
Each list is cut to its page size (50, 300, 500, 1000, 100).

Usage:
  addr_oracle.py DUMP provinces
  addr_oracle.py DUMP cities PROVINCE-CODE [TEXT]
  addr_oracle.py DUMP roads AREA X Y [TEXT]
  addr_oracle.py DUMP numbers AREA ROAD-NAME [TEXT]
  addr_oracle.py DUMP crossings AREA ROAD-NAME X Y
  addr_oracle.py rows TEXTS.json        (the first texts of the list rows shown)
Prints one name a line."""
import json
import math
import sys


A_WGS84, E2_WGS84, UNIT = 6378137.0, 0.00669437999014, 1e-5 * math.pi / 180.0


def ground(x1, y1, x2, y2):
    """Metres between two points as the search measures them: the WGS 84
    ellipsoid taken flat at their mean latitude."""
    lat = (float(y1) + y2) * 0.5 * UNIT
    s = math.sin(lat)
    w = math.sqrt(1.0 - E2_WGS84 * s * s)
    n, m = A_WGS84 / w, A_WGS84 * (1.0 - E2_WGS84) / (w * w * w)
    dx = (float(x1) - x2) * UNIT * n * math.cos(lat)
    dy = (float(y1) - y2) * UNIT * m
    return math.sqrt(dx * dx + dy * dy)

PAGE = {"provinces": 50, "cities": 300, "roads": 500, "numbers": 1000, "crossings": 100}
ROAD, HOUSE, CROSSING = 40000, 30000, 20000


def rows_of(path):
    found = []

    def walk(w):
        if w.get("kind") == "result-list" and w.get("rows"):
            found.append([r[0] if r else "" for r in w["rows"]])
        for c in w.get("children", []):
            walk(c)

    walk(json.load(open(path, encoding="utf-8")))
    return found[0] if found else []


def main(argv):
    if argv[1] == "rows":
        for name in rows_of(argv[2]):
            print(name)
        return
    dump = json.load(open(argv[1], encoding="utf-8"))
    files = dump["files"]
    query, args = argv[2], argv[3:]
    provinces = files["map/data.s1"]["provinces"]
    names = {e[0]: e[1] for e in files["map/data.p2"]["entries"]}
    up = {}
    for p in provinces:
        for c in p["cities"]:
            up[c["code"]] = p["code"]
            for s in c["subs"]:
                up[s[0]] = c["code"]

    def in_area(code, area):
        if area == 0:
            return True
        for _ in range(4):
            if code == area:
                return True
            code = up.get(code)
            if code is None:
                return False
        return False

    records, sheet_of = {}, {}
    order = []
    for section in files["map/data.p4"]["sections"]:
        for layer in section["layers"]:
            for r in layer["pois"]:
                r = dict(r, sheet=section["sheet"], text=names.get(r["name"], ""),
                         district=r["area"] & 0x3FFFFF)
                records[r["id"]] = r
                order.append(r)

    out = []
    if query == "provinces":
        out = [p["name"] for p in provinces]
    elif query == "cities":
        code, text = int(args[0]), args[1] if len(args) > 1 else ""
        for p in provinces:
            if p["code"] != code and code != 0:
                continue
            short = p["name"][:2] if len(p["name"]) > 4 else p["name"]
            if not any(c["subs"] for c in p["cities"]):
                out.append(short)
            for c in p["cities"]:
                full = short + "- " + c["name"] if c["name"] else short
                out.append(full)
                for s in c["subs"]:
                    out.append(full + "- " + s[1])
        if text:
            out = [n for n in out if text in n]
    elif query == "roads":
        area, x, y = int(args[0]), int(args[1]), int(args[2])
        text = args[3] if len(args) > 3 else ""
        groups = {}
        if text:
            for r in order:
                if r["class"] == ROAD and text in r["text"] and in_area(r["district"], area):
                    groups.setdefault(r["name"], r)
            out = [g["text"] for g in groups.values()]
        else:
            for r in order:
                if r["class"] == ROAD and in_area(r["district"], area):
                    groups.setdefault(r["name"], r)
            ranked = sorted(groups.values(), key=lambda g: ground(g["x"], g["y"], x, y))
            out = [g["text"] for g in ranked]
    elif query in ("numbers", "crossings"):
        area, road = int(args[0]), args[1]
        kind = HOUSE if query == "numbers" else CROSSING
        children = set()
        for r in order:
            if r["class"] == ROAD and r["text"] == road:
                children.update(r["children"])
        hits = [records[i] for i in sorted(children) if i in records and records[i]["class"] == kind
                and in_area(records[i]["district"], area)]
        if query == "numbers":
            text = args[2] if len(args) > 2 else ""
            hits = [h for h in hits if text in h["text"]]
            hits.sort(key=lambda h: (h["value"], h["id"]))
        else:
            x, y = int(args[2]), int(args[3])
            hits.sort(key=lambda h: ground(h["x"], h["y"], x, y))
        out = [h["text"] for h in hits]
    else:
        sys.exit("unknown query " + query)
    for name in out[:PAGE[query]]:
        print(name)


if __name__ == "__main__":
    main(sys.argv)
