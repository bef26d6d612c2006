#!/usr/bin/env python3
"""What the POI search screen must list and what its quick-spell screen
must show, worked out from a compiled set's dump (`mapmaker dump`) by the
search rules alone, for the queries of one key-script run.

Rules (those the search proxy's tests hold the engine to): over every
layer a record of the set is a candidate of a name search when its name
holds the key (an empty key takes every record), of an initials search
when its initials hold the key (upper case); road names, crossings and
house numbers carry names and initials too.  Candidates come nearest first
by the squared distance in 1e-5 degree units from the near point; the list
is the first page (50).  The initials index of a key counts only the POI
records (class below 253) whose initials hold it and gives the letters that
follow any occurrence, sorted.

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
import sys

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
centres = {c[0]: (c[1], c[2]) for c in files["map/data.a1"]["centres"]}


def nearest(hits, near):
    nx, ny = near
    hits = sorted(hits, key=lambda r: (r["x"] - nx) ** 2 + (r["y"] - ny) ** 2)
    return {"rows": [[r["name"], r["x"], r["y"], r["class"]] for r in hits[:PAGE]]}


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
    field = "name" if q["kind"] == "name" else "initials"
    if q["kind"] == "initials":
        key = key.upper()
    hits = [r for r in records if key in r[field]]
    return nearest(hits, q["near"])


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
        count += hit
    return {"count": count, "next": "".join(sorted(follow))}


for q in json.load(open(sys.argv[2])):
    print(json.dumps(index(q) if q["kind"] == "index" else listing(q), ensure_ascii=False))
