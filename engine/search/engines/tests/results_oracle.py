#!/usr/bin/env python3
"""The first page a POI search task delivers, worked out from a compiled
set's dump by the result rules alone, for a seeded table of queries.

Rules: a record is a candidate when its class is searched (all classes, the
crossings and house numbers included but not the road names, or one class), it lies in the area range (its
district, or the city or province above it) and it matches the key: match
kind 2 the name holds the key, kind 3 the
initials hold the key, kind 0 no key.  With an around range r a keyless
search keeps what lies within r (squared distance at most r*r); a keyed
search does so only when it has more hits than 200 and than 20 pages.
Candidates come nearest first by the squared distance in 1e-5 degree units
from the near point; the first page is the first `page` of them (page 0: all).

Usage: results_oracle.py DUMP SEED COUNT.  Prints one JSON object a line:
{"kind", "key", "layer" (-1 all), "area", "near": [x, y], "around" (0 off),
"page", "want": [[squared distance, "class:name:x:y"], ...]}."""
import json
import random
import sys

dump = json.load(open(sys.argv[1]))
rng = random.Random(int(sys.argv[2]))
count = int(sys.argv[3])
files = dump["files"]
names = {e[0]: e[1] for e in files["map/data.p2"]["entries"]}
initials = {e[0]: e[1] for e in files["map/data.p2"]["initials"]}
provinces = files["map/data.s1"]["provinces"]
up = {}
for p in provinces:
    for c in p["cities"]:
        up[c["code"]] = p["code"]
        for s in c["subs"]:
            up[s[0]] = c["code"]

records = []
for section in files["map/data.p4"]["sections"]:
    for layer in section["layers"]:
        for r in layer["pois"]:
            records.append({
                "key": "%d:%d:%d:%d" % (r["class"], r["name"], r["x"], r["y"]),
                "cls": r["class"], "x": r["x"], "y": r["y"],
                "district": r["area"] & 0x3FFFFF,
                "name": names.get(r["name"], ""),
                "initials": initials.get(r["initials"], ""),
            })


def in_area(code, area):
    for _ in range(4):
        if code == area:
            return True
        code = up.get(code)
        if code is None:
            return False
    return False


def matches(r, kind, key):
    if kind == 2:
        return key in r["name"]
    if kind == 3:
        return key in r["initials"]
    return True


def answer(q):
    near = q["near"]
    hits = [r for r in records
            if (r["cls"] == q["layer"] or (q["layer"] < 0 and r["cls"] != 40000))
            and (q["area"] == 0 or in_area(r["district"], q["area"]))
            and matches(r, q["kind"], q["key"])]
    limit = (20 * q["page"]) & 0xFFFFFFFF if q["page"] else (20 * 0xFFFFFFFF) & 0xFFFFFFFF
    cut = q["around"] and (q["kind"] == 0 or (len(hits) > limit and len(hits) > 200))
    out = []
    for r in hits:
        d = (r["x"] - near[0]) ** 2 + (r["y"] - near[1]) ** 2
        if cut and d > q["around"] ** 2:
            continue
        out.append([d, r["key"]])
    out.sort(key=lambda e: e[0])
    return out[:q["page"]] if q["page"] else out


named = [r for r in records if r["name"] and " " not in r["name"]]
with_initials = [r for r in records if len(r["initials"]) >= 2]
districts = sorted({r["district"] for r in records if r["district"]})
classes = sorted({r["cls"] for r in records if r["cls"] < 253})
for _ in range(count):
    kind = rng.choice([0, 2, 2, 3, 3])
    anchor = rng.choice(records)
    key = ""
    if kind == 2:
        word = rng.choice(named)["name"]
        start = rng.randrange(len(word))
        key = word[start:start + rng.randint(1, 6)]
    elif kind == 3:
        letters = rng.choice(with_initials)["initials"]
        start = rng.randrange(len(letters) - 1)
        key = letters[start:start + rng.randint(2, 4)]
    layer = rng.choice([-1, -1, rng.choice(classes)])
    # Initials are limited to an area by its breadths, not record by record.
    area = rng.choice([0, 0, rng.choice(districts)]) if kind != 3 else 0
    if area:
        # The near point inside the area, so the search starts there.
        inside = [r for r in records if r["district"] == area]
        anchor = rng.choice(inside)
    around = rng.choice([0, 0, rng.choice([2000, 5000, 12000])])
    q = {"kind": kind, "key": key, "layer": layer, "area": area, "near": [anchor["x"], anchor["y"]],
         "around": around, "page": rng.choice([0, 1, 10, 50])}
    q["want"] = answer(q)
    print(json.dumps(q, ensure_ascii=False))
