#!/usr/bin/env python3
"""The first page a POI search task delivers, worked out from a compiled
set's dump by the result rules alone, for a seeded table of queries.

Rules: a record is a candidate when its class is searched (all classes, the
crossings and house numbers included but not the road names, or one class), it lies in the area range (its
district, or the city or province above it) and it matches the key: match
kind 2 the name holds the key, kind 3 the
initials hold the key, kind 0 no key.  Names and keys are compared
folded: no case, no accents (fold() below, the engine's table).  With an around range r a keyless
search keeps what lies within r (squared distance at most r*r); a keyed
search does so only when its lookup gives more hits than 200 and than 20
pages, counted before any name is read: for kind 2 the records of the
class and area whose names hold each character of the key.
Candidates come nearest first by the ground distance from the near point
(millimetres, the WGS 84 ellipsoid taken flat at the mean latitude, as the
engine measures), except that with kind 2 the records whose whole name is
the key come first; the first page is the first `page` of them (page 0: all).

Usage: results_oracle.py DUMP SEED COUNT [--narrow] [--cache FILE]
[--queries | --check DELIVERED].  --narrow keeps to keyed searches of 3 characters or more and
to pages of 1, 10 and 50 (a large set, whose broad searches decode most of
its records).
Prints one JSON object a line: {"kind", "key", "layer" (-1 all), "area",
"near": [x, y], "around" (0 off), "page", "want": [[millimetres,
"class:name:x:y"], ...]}.  With --queries the objects have no "want" (a
large set: the engine side need not read long answers); --check reads what
the engine delivered for the same queries, one line a query of
"distance key" pairs separated by tabs, compares it with the answers (the
distances in order, below the last distance the records themselves) and
exits 1 on any difference.  --cache FILE keeps the records read from the
dump in FILE for the next run."""
import json
import math
import os
import pickle
import random
import sys

rng = random.Random(int(sys.argv[2]))
count = int(sys.argv[3])
flags = sys.argv[4:]
narrow = "--narrow" in flags
if narrow:
    flags.remove("--narrow")
cache = None
if "--cache" in flags:
    at = flags.index("--cache")
    cache = flags[at + 1]
    del flags[at:at + 2]
mode = flags[0] if flags else ""


def read_dump():
    dump = json.load(open(sys.argv[1]))
    files = dump["files"]
    names = {e[0]: e[1] for e in files["map/data.p2"]["entries"]}
    initials = {e[0]: e[1] for e in files["map/data.p2"]["initials"]}
    up = {}
    for p in files["map/data.s1"]["provinces"]:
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
    return records, up


# A large dump is read once for the queries and the check: the records go
# to the cache file between the two runs.
if cache and os.path.exists(cache):
    with open(cache, "rb") as f:
        records, up = pickle.load(f)
else:
    records, up = read_dump()
    if cache:
        with open(cache, "wb") as f:
            pickle.dump((records, up), f)


LATIN1 = ["a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
          "d", "n", "o", "o", "o", "o", "o", None, "o", "u", "u", "u", "u", "y", "th", "ss",
          "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
          "d", "n", "o", "o", "o", "o", "o", None, "o", "u", "u", "u", "u", "y", "th", "y"]
LATIN_A = ("a" * 6 + "c" * 8 + "d" * 4 + "e" * 10 + "g" * 8 + "h" * 4 + "i" * 10 + "JJ" + "j" * 2 + "k" * 3 +
           "l" * 10 + "n" * 9 + "o" * 6 + "OO" + "r" * 6 + "s" * 8 + "t" * 6 + "u" * 12 + "w" * 2 + "y" * 3 +
           "z" * 6 + "s")


def fold_char(c):
    o = ord(c)
    if 0xC0 <= o <= 0xFF and LATIN1[o - 0xC0]:
        return LATIN1[o - 0xC0]
    if 0x100 <= o <= 0x17F:
        m = LATIN_A[o - 0x100]
        return {"J": "ij", "O": "oe"}.get(m, m)
    if o < 0x80:
        return c.lower()
    return c.lower()


def fold(text):
    return "".join(fold_char(c) for c in text)


def word_char(c):
    o = ord(c)
    if o < 0x80:
        return c.isascii() and c.isalnum()
    return o >= 0xC0 and o not in (0xD7, 0xF7)


def longest_word(text):
    best, i = "", 0
    while i < len(text):
        while i < len(text) and not word_char(text[i]):
            i += 1
        j = i
        while j < len(text) and word_char(text[j]):
            j += 1
        if j - i > len(best):
            best = text[i:j]
        i = j
    return best


A, E2, UNIT = 6378137.0, 0.00669437999014, 1e-5 * math.pi / 180.0


def ground_mm(x1, y1, x2, y2):
    lat = (float(y1) + y2) * 0.5 * UNIT
    s = math.sin(lat)
    w = math.sqrt(1.0 - E2 * s * s)
    n, m = A / w, A * (1.0 - E2) / (w * w * w)
    dx = (float(x1) - x2) * UNIT * n * math.cos(lat)
    dy = (float(y1) - y2) * UNIT * m
    return int(round(math.sqrt(dx * dx + dy * dy) * 1000.0))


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
        return fold(key) in fold(r["name"])
    if kind == 3:
        return key in r["initials"]
    return True


def looked_up(r, kind, key):
    """Whether the index lookup of the key lists the record."""
    if kind == 2:
        # The character index: every folded character of the key in the
        # folded name (the two letters of ß both stand for it).
        name = set(fold(r["name"]))
        return all(c in name for c in fold(key) if c != " ")
    return matches(r, kind, key)


def exact(r, kind, key, many):
    # Whole names as typed come first (among many hits found through the
    # word index, so only with a word of two characters or more).
    k = fold(key).strip()
    return kind == 2 and (not many or len(longest_word(k)) >= 2) and fold(r["name"]).strip() == k


def answer(q):
    near = q["near"]
    listed = [r for r in records
              if (r["cls"] == q["layer"] or (q["layer"] < 0 and r["cls"] != 40000))
              and (q["area"] == 0 or in_area(r["district"], q["area"]))
              and looked_up(r, q["kind"], q["key"])]
    hits = [r for r in listed if matches(r, q["kind"], q["key"])]
    limit = (20 * q["page"]) & 0xFFFFFFFF if q["page"] else (20 * 0xFFFFFFFF) & 0xFFFFFFFF
    many = len(listed) > limit and len(listed) > 200
    cut = q["around"] and (q["kind"] == 0 or many)
    out = []
    seen = set()
    for r in hits:
        # A keyed search lists each record once (class, name, position).
        if q["kind"] and r["key"] in seen:
            continue
        seen.add(r["key"])
        d2 = (r["x"] - near[0]) ** 2 + (r["y"] - near[1]) ** 2
        first = exact(r, q["kind"], q["key"], many)
        if cut and d2 > q["around"] ** 2 and not first:
            continue
        out.append([0 if first else 1,
                    ground_mm(r["x"], r["y"], near[0], near[1]), r["key"]])
    out.sort(key=lambda e: (e[0], e[1]))
    out = [e[1:] for e in out]
    return out[:q["page"]] if q["page"] else out


named = [r for r in records if r["name"] and " " not in r["name"]]
with_initials = [r for r in records if len(r["initials"]) >= 2]
districts = sorted({r["district"] for r in records if r["district"]})
classes = sorted({r["cls"] for r in records if r["cls"] < 253})
queries = []
for _ in range(count):
    kind = rng.choice([2, 3] if narrow else [0, 2, 2, 3, 3])
    anchor = rng.choice(records)
    key = ""
    shortest = 3 if narrow else 1
    if kind == 2:
        word = rng.choice([r for r in named if len(r["name"]) >= shortest] if narrow else named)["name"]
        start = rng.randrange(len(word) - shortest + 1)
        key = word[start:start + rng.randint(shortest, 6)]
    elif kind == 3:
        letters = rng.choice([r for r in with_initials if len(r["initials"]) >= 3] if narrow else with_initials)["initials"]
        start = rng.randrange(len(letters) - max(2, shortest) + 1)
        key = letters[start:start + rng.randint(max(2, shortest), 4)]
    layer = rng.choice([-1, -1, rng.choice(classes)])
    # Initials are limited to an area by its breadths, not record by record.
    area = rng.choice([0, 0, rng.choice(districts)]) if kind != 3 else 0
    if area:
        # The near point inside the area, so the search starts there.
        inside = [r for r in records if r["district"] == area]
        anchor = rng.choice(inside)
    around = rng.choice([0, 0, rng.choice([2000, 5000, 12000])])
    q = {"kind": kind, "key": key, "layer": layer, "area": area, "near": [anchor["x"], anchor["y"]],
         "around": around, "page": rng.choice([1, 10, 50] if narrow else [0, 1, 10, 50])}
    queries.append(q)

if mode == "--check":
    delivered = open(flags[1], encoding="utf-8").read().split("\n")
    bad = non_empty = 0
    for i, q in enumerate(queries):
        got = [e.split(" ", 1) for e in delivered[i].split("\t") if e] if i < len(delivered) else None
        want = answer(q)
        non_empty += bool(want)
        why = None
        if got is None:
            why = "no line delivered"
        elif len(got) != len(want) or any(abs(int(a[0]) - b[0]) > 1 for a, b in zip(got, want)):
            d, w = [int(e[0]) for e in got], [e[0] for e in want]
            at = next((k for k in range(min(len(d), len(w))) if d[k] != w[k]), min(len(d), len(w)))
            why = "%d results, want %d; from %d on: distances %s, want %s" % (
                len(d), len(w), at, d[at:at + 6], w[at:at + 6])
        else:
            last = want[-1][0] if want else 0
            if sorted(e[1] for e in got if int(e[0]) < last) != sorted(e[1] for e in want if e[0] < last):
                why = "other records"
        if why:
            bad += 1
            print("query %d %s: %s" % (i, json.dumps(q, ensure_ascii=False), why))
    print("%d of %d queries agree, %d with results" % (len(queries) - bad, len(queries), non_empty))
    # A table of empty answers would prove nothing.
    sys.exit(1 if bad or 2 * non_empty < len(queries) else 0)
for q in queries:
    if mode != "--queries":
        q["want"] = answer(q)
    print(json.dumps(q, ensure_ascii=False))
