#!/usr/bin/python3
"""Checks of the Chinese fixture (profiles zh-fixture and zh-basemap), run by
CTest (mapmaker_zh):

1. tools/mapmaker/zh/make-zh-fixture writes the committed fixture and
   readings again from the Debian packages (--check);
2. both sets decode, file by file, to what `mapmaker dump` says; two
   builds give the same files;
3. the readings keep the rules the search relies on: one initial for each
   character the name marking counts, every character and word indexed for
   its POI, letter pairs with their positions, phones under their areas;
4. geometry and divisions: every POI in its district, no point inside the
   display's fixed line rectangles, the municipality's table;
5. the base-map layout: one province a set, each province's centre in a
   sheet of its set;
6. byte goldens written here by hand: a character record, a letter pair, a
   word of a Chinese name and the phone blocks of areas 010 and 0755.

Usage: test_zh.py MAPMAKER WORK_DIR
"""
import json
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import decode  # noqa: E402
import run_checks  # noqa: E402
import test_goldens  # noqa: E402
from run_checks import build, compare_with_dump, fail, run  # noqa: E402

ZH = os.path.join(HERE, "..", "rules", "zh")
GOLDEN = os.path.join(HERE, "zh-golden-fixture.json")
JIEBA = "/usr/lib/python3/dist-packages/jieba/dict.txt"
# The display's fixed line rectangles (min x, min y, max x, max y), map units.
FIXED = [(11376665, 2209850, 11466730, 2261686), (10607285, 262713, 12252354, 1734995),
         (11924780, 1702598, 12565529, 2624124), (13192528, 4495085, 13286528, 4536685)]


def le(fmt, *values):
    return struct.pack("<" + fmt, *values)


def names_tsv():
    out = {}
    for line in open(os.path.join(ZH, "names.tsv"), encoding="utf-8"):
        if line.startswith("#"):
            continue
        name, initials, words = line.rstrip("\n").split("\t")
        out[name] = (initials, words.split())
    return out


def marked(name):
    """How many initials the search's name marking expects: a Latin letter
    (below 256, or of Latin Extended-A) that starts a run of letters takes
    one, any other character above 255 takes one, a parenthesised part
    takes none."""
    n, depth, in_run = 0, 0, False
    for c in name:
        if c == "(":
            depth += 1
        letter = (ord(c) < 256 and c.isalpha()) or 0x100 <= ord(c) <= 0x17F
        if depth == 0 and ((ord(c) > 255 and not letter) or (letter and not in_run)):
            n += 1
        in_run = letter
        if c == ")" and depth:
            depth -= 1
    return n


def records(dump, folder="map/"):
    """Every record of a set's data.p4 with its name and initials texts."""
    p2 = dump["files"][folder + "data.p2"]
    texts = dict(map(tuple, p2["entries"]))
    initials = dict(map(tuple, p2["initials"]))
    out = []
    for section in dump["files"][folder + "data.p4"]["sections"]:
        for layer in section["layers"]:
            for poi in layer["pois"]:
                r = dict(poi, layer=layer["layer"], sheet=section["sheet"])
                r["text"] = texts.get(poi["name"], "")
                r["letters"] = initials.get(poi["initials"], "")
                out.append(r)
    return out


def check_readings(dump, fixture):
    readings = names_tsv()
    recs = records(dump)
    pois = [r for r in recs if r["layer"] < 0xFFFD]
    if not 150 <= len([r for r in pois if r["text"]]) <= 300:
        fail(f"zh-fixture: {len(pois)} named POIs, not 150-300")
    for r in recs:
        if not r["text"]:
            continue
        want = readings[r["text"]][0]
        if r["letters"] != want or len(want) != marked(r["text"]):
            fail(f"initials of {r['text']}: {r['letters']!r}, names.tsv {want!r}, marking counts {marked(r['text'])}")
    chars = {c: set(ids) for c, _, _, ids in dump["files"]["map/data.p3"]["chars"]}
    words = {}
    for g in dump["files"]["map/data.r3"]["groups"]:
        for w, ids in g["words"]:
            words[w] = set(ids)
    jieba = {line.split(" ", 1)[0] for line in open(JIEBA, encoding="utf-8")}
    for w, ids in words.items():
        if any(ord(c) > 255 for c in w) and w not in jieba:
            fail(f"data.r3: {w} is not a word of jieba's dictionary")
    pairs = {(p["pair"], i, w) for p in dump["files"]["map/data.p5"]["pairs"] for i, w in zip(p["ids"], p["words"])}
    for r in pois:
        for c in r["text"]:
            if ord(c) > 255 and r["id"] not in chars.get(ord(c), ()):
                fail(f"data.p3: {c} does not list {r['text']}")
        for w in readings[r["text"]][1]:
            if len(w) >= 2 and r["id"] not in words.get(w, ()):
                fail(f"data.r3: {w} does not list {r['text']}")
            if w not in r["text"]:
                fail(f"names.tsv: word {w} not in {r['text']}")
        s = r["letters"]
        for i in range(len(s) - 1):
            nxt = ord(s[i + 2]) - 65 if i + 2 < len(s) else 31
            if (s[i:i + 2], r["id"], (i + 1) | nxt << 6) not in pairs:
                fail(f"data.p5: pair {s[i:i + 2]} at {i + 1} of {r['text']} missing")
    # Phones: every number of the fixture under its area, with its POI.
    by_place = {(r["text"], r["x"], r["y"]): r["id"] for r in pois}
    phones = {(a["area"], n, i) for a in dump["files"]["map/data.p1"]["areas"] for b in a["blocks"]
              for n, i in b["entries"]}
    want = set()
    for p in fixture["pois"]:
        if "phone" in p:
            area, number = p["phone"].split("-")
            place = (p["name"], round(p["lon"] * 100000), round(p["lat"] * 100000))
            want.add((int(area), int(number), by_place.get(place)))
    if phones != want or {a for a, _, _ in want} != {10, 755}:
        fail(f"data.p1: {len(phones)} numbers, the fixture has {len(want)} in areas {sorted({a for a, _, _ in want})}")


def check_places(dump, fixture):
    rings = {d["code"]: d["rings"][0] for d in fixture["divisions"]}

    def inside(ring, x, y):
        xs = [round(p[0] * 100000) for p in ring]
        ys = [round(p[1] * 100000) for p in ring]
        return min(xs) < x < max(xs) and min(ys) < y < max(ys)

    for r in records(dump):
        if r["layer"] >= 0xFFFD:
            continue
        code = r["area"] & 0x3FFFFF
        if code not in rings or not inside(rings[code], r["x"], r["y"]):
            fail(f"{r['text']} at {r['x']},{r['y']} has area {code}, not its district's")
        if r["text"] and r["phone"] and r["area"] >> 22 not in (10, 755):
            fail(f"{r['text']}: telephone area {r['area'] >> 22}")
    points = [(p["lon"], p["lat"]) for p in fixture["pois"]]
    points += [tuple(pt) for d in fixture["divisions"] for ring in d["rings"] for pt in ring]
    for lon, lat in points:
        x, y = round(lon * 100000), round(lat * 100000)
        if any(a <= x <= c and b <= y <= d for a, b, c, d in FIXED):
            fail(f"{lon},{lat} lies in a fixed line rectangle of the display")
    provinces = {p["code"]: p for p in dump["files"]["map/data.s1"]["provinces"]}
    beijing = provinces.get(110000, {}).get("cities", [])
    if [(c["code"], c["name"], [s[0] for s in c["subs"]]) for c in beijing] != [(110000, "北京市", [110101, 110102])]:
        fail(f"data.s1: the municipality's cities are {beijing}")
    if sorted(provinces) != [110000, 320000, 440000]:
        fail(f"data.s1: provinces {sorted(provinces)}")


def check_basemap(out, dump):
    f1 = decode.decode_f1(open(os.path.join(out, "map/basemap/data.f1"), "rb").read())
    folders = [s["folder"] for s in f1["sets"]]
    if folders != ["beijing", "jiangsu", "guangdong"]:
        fail(f"zh-basemap data.f1: sets {folders}")
        return
    centres = {c: (x, y) for c, x, y in dump["files"]["map/basemap/data.a1"]["centres"]}
    for s, province in zip(f1["sets"], (110000, 320000, 440000)):
        recs = records(dump, f"map/{s['folder']}/")
        if not recs or any((r["area"] & 0x3FFFFF) // 10000 != province // 10000 for r in recs):
            fail(f"set {s['folder']}: records outside province {province} or none")
        # The centre's sheet: the data.p4 grid record whose base point and
        # 1/12 degree span hold it is one of the set's own sheets.
        cx, cy = centres[province]
        p4 = dump["files"][f"map/{s['folder']}/data.p4"]
        held = [g[0] for g in p4["grid"] if g[2] <= cx < g[2] + 8334 and g[3] <= cy < g[3] + 8334]
        if not held or held[0] not in s["levels"][2]:
            fail(f"set {s['folder']}: the centre of {province} lies in no sheet the set owns ({held})")


def check_goldens(out):
    """Bytes written here from the table layouts, over zh-golden-fixture.json:
    one sheet, 东城第一加油站 (phone 010-00001001) and 南山医院 (phone
    0755-00001002).  The POI ids are the records' offsets in data.p4, read
    with the independent decoder."""
    m = os.path.join(out, "map")
    p4 = decode.decode_p4(open(os.path.join(m, "data.p4"), "rb").read())
    p2 = decode.decode_poi_names(open(os.path.join(m, "data.p2"), "rb").read(), decode.first_initials(p4))
    texts = dict(map(tuple, p2["entries"]))
    ids = {texts[p["name"]]: p["id"] for s in p4["sections"] for layer in s["layers"] for p in layer["pois"]
           if p["name"] in texts}
    fuel, hospital = ids["东城第一加油站"], ids["南山医院"]
    # data.p3: 11 characters in UTF-16 order 一 东 加 医 南 城 山 油 站 第 院,
    # 10-byte records from 4, one 4-byte id list each from 114.  东 is the
    # second: its list at 118.
    p3 = open(os.path.join(m, "data.p3"), "rb").read()
    run_checks_check("data.p3 count", p3[:4], le("I", 11))
    run_checks_check("data.p3 record of 东", p3[14:24], le("HII", 0x4E1C, 1, 118))
    run_checks_check("data.p3 list of 东", p3[118:122], le("I", fuel))
    # data.p5: initials DCDYJYZ and NSYY give the pairs CD DC DY JY NS SY YJ
    # YY YZ (k = 55 80 102 258 356 492 633 648 649), one entry each; the
    # lists follow both directories (12 + 2 × 6764 = 13540), per pair its
    # id then its word.  DC is the second: ids at 13546, words at 13550; its
    # word: position 1, next letter D (3): 1 | 3 << 6.
    p5 = open(os.path.join(m, "data.p5"), "rb").read()
    run_checks_check("data.p5 heads", p5[:12], le("hIhI", 0, 12, 0, 6776))
    run_checks_check("data.p5 first entry DC", p5[12 + 4 + 800:12 + 4 + 810], le("hII", 80, 1, 13546))
    run_checks_check("data.p5 second entry DC", p5[6776 + 4 + 800:6776 + 4 + 810], le("hII", 80, 1, 13550))
    run_checks_check("data.p5 lists of DC", p5[13546:13552], le("IH", fuel, 1 | 3 << 6))
    # data.r3: words 东城 第一 加油站 南山 医院, grouped by first character
    # in UTF-16 order 东 加 医 南 第; the longest word has 3 characters, so a record is 8 + 2 × 2
    # = 12 bytes; group list 5 × 12 = 60 bytes from 4, records from 64 in
    # group order, id lists from 64 + 5 × 12 = 124.  Group 加 (second): its
    # record at 76 holds 油站, count 1, list at 128.
    r3 = open(os.path.join(m, "data.r3"), "rb").read()
    run_checks_check("data.r3 group 加", r3[16:28], le("HHII", 0x52A0, 12, 76, 1))
    run_checks_check("data.r3 word 加油站", r3[76:88], le("HHII", 0x6CB9, 0x7AD9, 1, 128))
    run_checks_check("data.r3 list of 加油站", r3[128:132], le("I", fuel))
    # data.p1: areas 10 and 755, each one block 0 - 0xFFFFFFFF of one entry;
    # an area's entries follow its block list (offset relative to the area
    # start: 4 + 12 = 16).
    p1 = open(os.path.join(m, "data.p1"), "rb").read()
    want = le("IIIII", 2, 10, 20, 755, 48)
    want += le("I", 1) + le("III", 0, 0xFFFFFFFF, 16) + le("III", 1, 1001, fuel)
    want += le("I", 1) + le("III", 0, 0xFFFFFFFF, 16) + le("III", 1, 1002, hospital)
    run_checks_check("data.p1", p1, want)
    try:
        test_goldens.check_search_goldens("zh", out)
    except AssertionError as e:
        fail(str(e))


def run_checks_check(label, got, want):
    if got != want:
        fail(f"golden {label}:\n got  {got.hex()}\n want {want.hex()}")


def main():
    mapmaker, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    p = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "..", "zh", "make-zh-fixture"), "--check"],
                       capture_output=True, text=True)
    if p.returncode != 0:
        fail(f"make-zh-fixture --check: {p.stdout}{p.stderr}")
    # A synthetic set says so in its folder's name.
    p = run(mapmaker, "build", "--profile", "zh-fixture", os.path.join(work, "zh-plain"), expect=1)
    if b"-synthetic" not in p.stderr:
        fail("a zh build into a folder without -synthetic is refused without naming the rule")
    # A name without a reading ends the build instead of going without initials.
    unread = json.load(open(GOLDEN, encoding="utf-8"))
    unread["pois"][0]["name"] = "无名小店"
    with open(os.path.join(work, "unread.json"), "w", encoding="utf-8") as f:
        json.dump(unread, f, ensure_ascii=False)
    p = run(mapmaker, "build", "--profile", "zh-fixture", "--input", os.path.join(work, "unread.json"),
            os.path.join(work, "unread-synthetic"), expect=1)
    if "无名小店".encode() not in p.stderr:
        fail("a name missing from names.tsv is refused without naming it")
    fixture = json.load(open(os.path.join(ZH, "fixture.json"), encoding="utf-8"))
    nat = build(mapmaker, work, "zh-fixture-synthetic", "--profile", "zh-fixture")
    dump = compare_with_dump(mapmaker, nat, "--profile", "zh-fixture")
    again = build(mapmaker, work, "zh-again-synthetic", "--profile", "zh-fixture")
    if open(os.path.join(nat, "MANIFEST.tsv"), "rb").read() != open(os.path.join(again, "MANIFEST.tsv"), "rb").read():
        fail("two builds of zh-fixture give different manifests")
    check_readings(dump, fixture)
    check_places(dump, fixture)
    readme = open(os.path.join(nat, "README.md"), encoding="utf-8").read()
    for text in ("INVENTED", "Apache License 2.0", "MIT License", "Unicode License"):
        if text not in readme:
            fail(f"zh-fixture README.md does not say {text!r}")
    bm = build(mapmaker, work, "zh-basemap-synthetic", "--profile", "zh-basemap")
    check_basemap(bm, compare_with_dump(mapmaker, bm, "--profile", "zh-basemap"))
    g = build(mapmaker, work, "zh-golden-synthetic", "--profile", "zh-fixture", "--input", GOLDEN)
    compare_with_dump(mapmaker, g, "--profile", "zh-fixture", "--input", GOLDEN)
    check_goldens(g)
    if run_checks.failures:
        print(f"{len(run_checks.failures)} check(s) failed")
        return 1
    print("all checks of the Chinese fixture passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
