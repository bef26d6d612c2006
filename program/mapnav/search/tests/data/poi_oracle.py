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

Usage: poi_oracle.py DUMP QUERIES.  QUERIES is a JSON list of
{"kind": "name" | "initials" | "index", "key", "near": [x, y]}; prints one
JSON object a line: {"rows": [[name, x, y], ...]} for a list, {"count",
"next"} for an index."""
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
                            "initials": initials.get(r["initials"], "")})


def listing(q):
    key = q["key"]
    field = "name" if q["kind"] == "name" else "initials"
    if q["kind"] == "initials":
        key = key.upper()
    hits = [r for r in records if key in r[field]]
    nx, ny = q["near"]
    hits.sort(key=lambda r: (r["x"] - nx) ** 2 + (r["y"] - ny) ** 2)
    return {"rows": [[r["name"], r["x"], r["y"]] for r in hits[:PAGE]]}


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
