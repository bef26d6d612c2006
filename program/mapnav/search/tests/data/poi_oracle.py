#!/usr/bin/env python3
"""What the POI search screen must list and what its quick-spell screen
must show, worked out from a compiled set's dump (`mapmaker dump`) by the
search rules alone, for the queries of one key-script run.

Rules (those the search proxy's tests hold the engine to): over every
layer a record of the set is a candidate of a name search when its name
holds the key (an empty key takes every record), of an initials search
when its initials hold the key (upper case); road names, crossings and
house numbers carry names and initials too.  Names are compared without case and
accents, a record (class, name, position) is listed once and a road once
(its first record), and a name that is the whole key comes first.  The
initials list holds the POI records alone (what the index counts).
Candidates come nearest first by the ground distance from the near point
(the WGS 84 ellipsoid taken flat at the mean latitude); the list is the
first page (50); a POI without a name is shown by its class name.  The initials index of a key counts only the POI
records (class below 253) whose initials hold it (for one letter: whose
initials start with it) and gives the letters that follow any occurrence,
sorted.

The class search lists every POI record of a class at once, nearest first,
one page: a big class takes the layers data.s1 lists under it, the exits
the layers 17-19.  Towns are the cities and counties of data.s1 that have a
centre in data.a1, named as the address search names them (the province's
name, its first two characters when longer than four, "- ", the city's
name, and for a county "- " and its name; a province whose cities have no
counties comes first under its short name), nearest first from their
centres.

Usage: poi_oracle.py DUMP QUERIES.  QUERIES is a JSON list of
{"kind": "name" | "initials" | "index" | "class" | "layers" | "towns",
"key", "near": [x, y]} (the key of "class" is the big class code, of
"layers" a list of layers); prints one JSON object a line: {"rows": [[name,
x, y, class], ...]} for a list, {"count", "next"} for an index."""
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

PAGE = 50

dump = json.load(open(sys.argv[1]))
files = dump["files"]
names = {e[0]: e[1] for e in files["map/data.p2"]["entries"]}
initials = {e[0]: e[1] for e in files["map/data.p2"]["initials"]}
records = []
for section in files["map/data.p4"]["sections"]:
    for layer in section["layers"]:
        for r in layer["pois"]:
            records.append({"x": r["x"], "y": r["y"], "poi": r["class"] < 253, "name": names.get(r["name"], ""),
                            "initials": initials.get(r["initials"], ""), "class": r["class"]})
big = {c["code"]: {s[0] for s in c["subs"]} for c in files["map/data.s1"]["classes"]}
sub_names = {s[0]: s[1] for c in files["map/data.s1"]["classes"] for s in c["subs"]}
centres = {c[0]: (c[1], c[2]) for c in files["map/data.a1"]["centres"]}


def nearest(hits, near, first=lambda r: False):
    nx, ny = near
    hits = sorted(hits, key=lambda r: (0 if first(r) else 1, ground(r["x"], r["y"], nx, ny)))
    return {"rows": [[shown(r), r["x"], r["y"], r["class"]] for r in hits[:PAGE]]}


def shown(r):
    if r["name"] or not r["poi"]:
        return r["name"]
    return sub_names.get(r["class"], "")


LATIN1 = ["a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
          "d", "n", "o", "o", "o", "o", "o", None, "o", "u", "u", "u", "u", "y", "th", "ss",
          "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
          "d", "n", "o", "o", "o", "o", "o", None, "o", "u", "u", "u", "u", "y", "th", "y"]


def fold(text):
    return "".join(LATIN1[ord(c) - 0xC0] if 0xC0 <= ord(c) <= 0xFF and LATIN1[ord(c) - 0xC0] else c.lower()
                   for c in text)


def once(hits):
    out, seen, roads = [], set(), set()
    for r in hits:
        k = (r["class"], r["name"], r["x"], r["y"])
        if k in seen or (r["class"] == 40000 and r["name"] in roads):
            continue
        seen.add(k)
        if r["class"] == 40000:
            roads.add(r["name"])
        out.append(r)
    return out


def towns():
    out = []
    for p in files["map/data.s1"]["provinces"]:
        short = p["name"][:2] if len(p["name"]) > 4 else p["name"]
        places = []
        if not any(c["subs"] for c in p["cities"]):
            places.append((p["code"], short))
        for c in p["cities"]:
            full = short + "- " + c["name"] if c["name"] else short
            places.append((c["code"], full))
            places += [(code, full + "- " + name) for code, name in c["subs"]]
        for code, name in places:
            if centres.get(code, (0, 0)) != (0, 0):
                x, y = centres[code]
                out.append({"name": name, "x": x, "y": y, "class": 255})
    return out


def listing(q):
    if q["kind"] == "class":
        return nearest([r for r in records if r["poi"] and r["class"] in big.get(int(q["key"]), ())], q["near"])
    if q["kind"] == "layers":
        return nearest([r for r in records if r["poi"] and r["class"] in q["key"]], q["near"])
    if q["kind"] == "towns":
        return nearest(towns(), q["near"])
    key = q["key"]
    if q["kind"] == "initials":
        key = key.upper()
        return nearest(once([r for r in records if r["poi"] and key in r["initials"]]), q["near"])
    folded = fold(key)
    hits = once([r for r in records if folded in fold(r["name"])])
    return nearest(hits, q["near"], lambda r: fold(r["name"]).strip() == folded.strip())


def index(q):
    key = q["key"].upper()
    count, follow = 0, set()
    for r in records:
        if not r["poi"]:
            continue
        text, at, hit = r["initials"], r["initials"].find(key), False
        while at >= 0:
            hit = True
            if at + len(key) < len(text):
                follow.add(text[at + len(key)])
            at = text.find(key, at + 1)
        count += text.startswith(key) if len(key) == 1 else hit
    return {"count": count, "next": "".join(sorted(follow))}


for q in json.load(open(sys.argv[2])):
    print(json.dumps(index(q) if q["kind"] == "index" else listing(q), ensure_ascii=False))
