#!/usr/bin/env python3
"""Brute-force answers of the search index lookups over a compiler dump.

Reads `mapmaker dump` JSON and writes a seeded table of queries with the
answer each lookup must give, worked out by scanning the dumped POIs (no
index is read):

  chars     a name's characters, compared without case and accents
            (fold() below): the POIs whose folded names hold every folded
            character of the key but spaces; none: null
  word      a whole word of two characters or more: its POIs; none: null
  initials  2 to 6 capital letters: the POIs whose initials hold the key
            within their first 64 letters
  phone     a digit string: its first 3 digits are the area code when they
            are one of the ten built-in ones ("010", "020" … "029" but
            "026"), else its first 4; null when no digit is left after them,
            the rest is beyond 32 bits, or no record has a phone of that
            area; else the POIs with that area and number, ascending (the
            lookup's order is the index's, so the test sorts it)
  classes   sub classes, kept or excluded, on the list of every POI; a
            first class without records keeps nothing; road, house-number
            and crossing records (classes 40000, 30000, 20000) are of sub
            classes 253, 254 and 255
  area      an area code on the list of every POI: the POIs of the area's
            sheets (a district its own, a city its districts', a province
            its cities')
  nearest   a point and a set of sheets: the base point of the nearest
            sheet by the law of cosines (111230 m a degree), the first of
            equals; none: (0, 0)

Usage: search_index.py DUMP.json [--seed N] [--count N]
"""
import argparse
import json
import math
import random
import sys


def word_unit(c):
    o = ord(c)
    return (c.isascii() and c.isalnum()) or (0xC0 <= o <= 0x24F and o not in (0xD7, 0xF7))


def words(name):
    out, run = [], ""
    for c in name + " ":
        if word_unit(c):
            run += c
        else:
            if len(run) >= 2:
                out.append(run)
            run = ""
    return out


SUB_CLASS = {40000: 253, 30000: 254, 20000: 255}
BUILT_IN_AREAS = {"010", "020", "021", "022", "023", "024", "025", "027", "028", "029"}


def distance(x1, y1, x2, y2):
    k = 1e-5 * math.pi / 180
    lon1, lat1, lon2, lat2 = x1 * k, y1 * k, x2 * k, y2 * k
    q = math.cos(lon2 - lon1) * math.cos(lat2) * math.cos(lat1) + math.sin(lat2) * math.sin(lat1)
    angle = 0.0 if q > 1 else math.pi if q < -1 else math.acos(q)
    return abs(math.degrees(angle) * 111230.0)



LATIN1 = ["a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
          "d", "n", "o", "o", "o", "o", "o", None, "o", "u", "u", "u", "u", "y", "th", "ss",
          "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
          "d", "n", "o", "o", "o", "o", "o", None, "o", "u", "u", "u", "u", "y", "th", "y"]
LATIN_A = ("a" * 6 + "c" * 8 + "d" * 4 + "e" * 10 + "g" * 8 + "h" * 4 + "i" * 10 + "JJ" + "j" * 2 + "k" * 3 +
           "l" * 10 + "n" * 9 + "o" * 6 + "OO" + "r" * 6 + "s" * 8 + "t" * 6 + "u" * 12 + "w" * 2 + "y" * 3 +
           "z" * 6 + "s")


def fold(text):
    """A text as the search compares it: lower case, Latin letters without
    accents (ß as ss, æ as ae, œ as oe, þ as th, ĳ as ij)."""
    out = []
    for c in text:
        o = ord(c)
        if 0xC0 <= o <= 0xFF and LATIN1[o - 0xC0]:
            out.append(LATIN1[o - 0xC0])
        elif 0x100 <= o <= 0x17F:
            m = LATIN_A[o - 0x100]
            out.append({"J": "ij", "O": "oe"}.get(m, m))
        else:
            out.append(c.lower())
    return "".join(out)

class Dump:
    def __init__(self, dump):
        files = dump["files"]
        names = {e[0]: e[1] for e in files["map/data.p2"]["entries"]}
        letters = {e[0]: e[1] for e in files["map/data.p2"]["initials"]}
        self.grid = files["map/data.p4"]["grid"]
        self.pois = []
        for s in files["map/data.p4"]["sections"]:
            for layer in s["layers"]:
                for p in layer["pois"]:
                    self.pois.append({
                        "id": p["id"], "class": SUB_CLASS.get(p["class"], p["class"]), "sheet": self.grid[p["block"]][0],
                        "tel": p["area"] >> 22, "phone": p["phone"],
                        "name": names.get(p["name"], ""), "initials": letters.get(p["initials"], ""),
                    })
        self.pois.sort(key=lambda p: p["id"])
        self.ids = [p["id"] for p in self.pois]
        self.indexed = {c for p in self.pois for c in p["name"] if c != " "}
        self.classes = {c[0] for c in files["map/data.p6"]["classes"] if c[1] > 0}
        listed = {a[0]: set(a[1]) for a in files["map/data.c1"]["areas"]}
        self.sheets = {}
        for prov in files["map/data.s1"]["provinces"]:
            mine = set()
            for city in prov["cities"]:
                own = set(listed.get(city["code"], set())) if not city["subs"] else set()
                for code, _ in city["subs"]:
                    self.sheets[code] = set(listed.get(code, set()))
                    own |= self.sheets[code]
                self.sheets[city["code"]] = own
                mine |= own
            self.sheets[prov["code"]] = mine

    def chars(self, key):
        wanted = set(fold(key)) - {" "}
        if not wanted:
            return None
        found = [p["id"] for p in self.pois if wanted <= set(fold(p["name"]))]
        return found or None

    def by_id(self, i):
        return self.pois[self.ids.index(i)]

    def word(self, w):
        found = [p["id"] for p in self.pois if w in words(p["name"])]
        return found or None

    def initials(self, key):
        out = []
        for p in self.pois:
            letters = p["initials"][:64]
            if any(letters.startswith(key, at) for at in range(0, max(0, len(letters) - len(key) + 1))):
                out.append(p["id"])
        return out

    def phone(self, key):
        if not key or not all("0" <= c <= "9" for c in key):
            return None
        n = 3 if key[:3] in BUILT_IN_AREAS else 4
        if len(key) <= n or int(key[n:]) > 0xFFFFFFFF:
            return None
        area, local = int(key[:n]), int(key[n:])
        if not any(p["phone"] and p["tel"] == area for p in self.pois):
            return None
        return sorted(p["id"] for p in self.pois if p["phone"] and p["tel"] == area and p["phone"] == local)

    def restrict_classes(self, codes, exclude):
        if not codes or codes[0] not in self.classes:
            return [] if not exclude else list(self.ids)
        inside = [p["id"] for p in self.pois if p["class"] in codes]
        return [i for i in self.ids if i not in inside] if exclude else inside

    def area(self, code):
        sheets = self.sheets.get(code, set())
        return [p["id"] for p in self.pois if p["sheet"] in sheets]

    def nearest(self, x, y, sheets):
        best, best_d = [0, 0], None
        for g in self.grid:
            if g[0] in sheets:
                d = distance(x, y, g[2], g[3])
                if best_d is None or d < best_d:
                    best, best_d = [g[2], g[3]], d
        return best


def queries(d, rng, count):
    named = [p for p in d.pois if p["name"]]
    lettered = [p for p in d.pois if len(p["initials"]) >= 2]
    all_words = sorted({w for p in named for w in words(p["name"])})
    out = []
    for n in range(count):
        kind = n % 7
        if kind == 0:
            name = rng.choice(named)["name"]
            at = rng.randrange(len(name))
            key = name[at:at + rng.randint(1, 4)]
            if rng.random() < 0.2:
                key = "  " + key
            if rng.random() < 0.15:
                key += rng.choice(["\u9f98", "Q", " "])
            out.append({"kind": "chars", "key": key, "want": d.chars(key)})
        elif kind == 1:
            w = rng.choice(all_words) if rng.random() < 0.8 else "".join(rng.choice("ABXZ") for _ in range(2))
            out.append({"kind": "word", "key": w, "want": d.word(w)})
        elif kind == 2:
            if rng.random() < 0.6:
                letters = rng.choice(lettered)["initials"]
                at = rng.randrange(max(1, len(letters) - 1))
                key = letters[at:at + rng.randint(2, 6)]
                if len(key) < 2:
                    key = letters[:2]
            else:
                key = "".join(chr(65 + rng.randrange(26)) for _ in range(rng.randint(2, 6)))
            out.append({"kind": "initials", "key": key, "want": d.initials(key)})
        elif kind == 3:
            phoned = [p for p in d.pois if p["phone"]]
            if phoned and rng.random() < 0.6:
                p = rng.choice(phoned)
                key = f"0{p['tel']}{p['phone']}"
                if rng.random() < 0.3:
                    key = key[:-1] + str((int(key[-1]) + 1) % 10)
            else:
                key = "0" + "".join(str(rng.randrange(10)) for _ in range(rng.randint(3, 11)))
            out.append({"kind": "phone", "key": key, "want": d.phone(key)})
        elif kind == 4:
            codes = rng.sample(sorted(d.classes | {200, 201}), rng.randint(1, 3))
            exclude = rng.random() < 0.5
            out.append({"kind": "classes", "codes": codes, "exclude": exclude,
                        "want": d.restrict_classes(codes, exclude)})
        elif kind == 5:
            code = rng.choice(sorted(d.sheets))
            out.append({"kind": "area", "area": code, "want": d.area(code)})
        else:
            x = rng.randint(940000, 965000)
            y = rng.randint(4700000, 4725000)
            sheets = sorted(rng.sample([g[0] for g in d.grid], rng.randint(0, 4)))
            out.append({"kind": "nearest", "x": x, "y": y, "blocks": sheets, "want": d.nearest(x, y, set(sheets))})
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dump")
    ap.add_argument("--seed", type=int, default=45)
    ap.add_argument("--count", type=int, default=350)
    a = ap.parse_args()
    with open(a.dump, encoding="utf-8") as f:
        d = Dump(json.load(f))
    json.dump({"queries": queries(d, random.Random(a.seed), a.count)}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
