#!/usr/bin/env python3
"""Checks of the first-layout fixture (profile v23), run by CTest
(mapmaker_v23):

1. two builds give identical manifests (byte-identical files), and the
   dump one of them writes (--dump) is what `mapmaker dump` prints;
2. every file decodes as `mapmaker dump` says: the first-layout tables
   (data.s1 first form, data.x1, data.s2) with the decoders of search.py,
   the shared search tables, data.a11 and data.ad with decode.py; data.p4's
   old-format records are packed here from the dumped values and compared
   with the file's bytes (data.p2 is read through data.p4's second layout by
   decode.py, so it is left to the engine's test on the set);
3. the first-layout division dictionaries of `mapmaker dump --search`
   worked out here from the decoded files by the data manager's rules;
4. hand-written bytes of one record of each first-layout table;
5. the README says the set is synthetic.

Usage: test_v23.py MAPMAKER WORK_DIR
"""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import decode  # noqa: E402
import run_checks  # noqa: E402
import search  # noqa: E402
import test_goldens  # noqa: E402
from run_checks import build, fail, normal, run  # noqa: E402

FIRST = ("data.s1", "data.x1", "data.s2")
STREET_CLASSES = (20000, 30000, 40000)


def le(fmt, *values):
    return struct.pack("<" + fmt, *values)


def old_record(poi, base):
    """The old record layout: u32 address flag, u32 area, u16 grid index,
    u32 value, u16 road index, u16 icon, u32 name, u32 initials, u16 dx,
    u16 dy, u32 phone."""
    cls = poi["class"]
    road = 0xFFFF if poi["segment"] == 0xFFFFFFFF else poi["segment"] >> 17
    icon = 0x8000 | cls if cls < 0x8000 else cls
    return le("IIHIHHIIHHI", 1 if cls == 30000 else 0, poi["area"], poi["block"], max(poi["value"], 0), road, icon,
              poi["name"], poi["initials"], poi["x"] - base[0], poi["y"] - base[1], poi["phone"])


def check_set(out, dump):
    files = dump["files"]
    folder = os.path.join(out, "map")
    read = lambda name: open(os.path.join(folder, name), "rb").read()  # noqa: E731
    for path, want in files.items():
        base = path.rsplit("/", 1)[-1]
        data = open(os.path.join(out, path), "rb").read()
        try:
            if base in FIRST:
                got = search.decode_first_layout(base, data, read)
            elif base in ("data.p4", "data.p2"):
                continue
            else:
                got = decode.decode(path, data, lambda n: read(n) if os.path.exists(os.path.join(folder, n)) else None)
        except (search.SearchError, decode.DecodeError) as e:
            fail(f"{path}: {e}")
            continue
        if normal(got) != want:
            keys = [k for k in set(got) | set(want) if normal(got).get(k) != want.get(k)]
            fail(f"{path}: decoded content differs from the dump in {keys}")
    p4 = read("data.p4")
    grid = {g[0]: g for g in files["map/data.p4"]["grid"]}
    records = 0
    for section in files["map/data.p4"]["sections"]:
        sheet = grid[section["sheet"]]
        for layer in section["layers"]:
            for poi in layer["pois"]:
                want = old_record(poi, (sheet[2], sheet[3]))
                records += 1
                if poi["length"] != len(want) or p4[poi["id"]:poi["id"] + len(want)] != want:
                    fail(f"data.p4: the record at {poi['id']} is not the old layout of its dumped values")
    if records < 60:
        fail(f"data.p4: {records} records")
    if files["map/data.ad"]["version"] != [0x20003, 0]:
        fail(f"data.ad: version {files['map/data.ad']['version']}")


def check_divisions(out, dictionaries):
    """Provinces by one-byte id, cities by 16-bit id, sub-cities by code:
    data.s1 makes and links them; data.a1 gives a code that is a multiple of
    100 to the city of its id, any other to the sub-city; data.x1 gives road
    lists and data.c1 sheet lists to sub-city entries (city codes included);
    entries named by a1, x1 or c1 alone are made empty and linked nowhere."""
    folder = os.path.join(out, "map")
    read = lambda name: open(os.path.join(folder, name), "rb").read()  # noqa: E731
    s1 = search.decode_s1_first(read("data.s1"), "data.s1")
    provinces, cities, subs, order = {}, {}, {}, []
    by_name = {"province_by_name": {}, "city_by_name": {}, "sub_city_by_name": {}}
    city = lambda i: cities.setdefault(i, {"name": "", "centre": [0, 0], "subs": []})  # noqa: E731
    sub = lambda c: subs.setdefault(c, {"name": "", "centre": [0, 0], "roads": 0, "breadths": None})  # noqa: E731
    for p in s1["provinces"]:
        pid = p["code"] // 10000
        provinces[pid] = {"name": p["name"], "cities": []}
        order.append(pid)
        by_name["province_by_name"].setdefault(p["name"], pid)
        for c in p["cities"]:
            cid = search.city_id(c["code"])
            city(cid)["name"] = c["name"]
            provinces.setdefault(cid // 100, {"name": "", "cities": []})["cities"].append(cid)
            by_name["city_by_name"].setdefault(c["name"], cid)
            for code, text in c["subs"]:
                sub(code)["name"] = text
                city(search.city_id(code))["subs"].append(code)
                by_name["sub_city_by_name"].setdefault(text, code)
    for code, x, y in search.decode_a1(read("data.a1"), "data.a1")["centres"]:
        (city(search.city_id(code)) if code % 100 == 0 else sub(code))["centre"] = [x, y]
    for c in search.decode_first_layout("data.x1", read("data.x1"), read)["cities"]:
        for code, roads in c["subs"]:
            sub(code)["roads"] = roads
    for code, sheets in search.decode_c1(read("data.c1"), "data.c1")["areas"]:
        sub(code)["breadths"] = sheets
    for table in (provinces, cities):
        for e in table.values():
            for k in ("cities", "subs"):
                if k in e:
                    e[k] = sorted(set(e[k]))
    want = {"nation": s1["nation"], "province_order": order, **by_name,
            "provinces": {str(k): v for k, v in provinces.items()},
            "cities": {str(k): v for k, v in cities.items()},
            "sub_cities": {str(k): v for k, v in subs.items()}}
    for key, value in want.items():
        if normal(value) != dictionaries.get(key):
            fail(f"dump --search: {key} differs from the decoded files")


def check_goldens(out, dump):
    folder = os.path.join(out, "map")
    x1 = open(os.path.join(folder, "data.x1"), "rb").read()
    s2 = open(os.path.join(folder, "data.s2"), "rb").read()
    s1 = open(os.path.join(folder, "data.s1"), "rb").read()
    # data.x1: four cities of 5 bytes; 北京市 (city id 1100) with its two districts at 20.
    if x1[0:5] != le("HHB", 1100, 20, 2):
        fail(f"data.x1: first city record {x1[0:5].hex()}")
    # Its list: 110101 with its roads after the lists (20 + 6 x 8 = 68), 110102 after those four (68 + 2 + 4 x 12).
    if x1[20:36] != le("IIII", 110101, 68, 110102, 118):
        fail(f"data.x1: sub-city list {x1[20:36].hex()}")
    # data.s2 sorted by UTF-16 text: 人民路 at 0, 和平路 at 7.
    if s2[0:14] != b"\x06" + "人民路".encode("cp936") + b"\x06" + "和平路".encode("cp936"):
        fail(f"data.s2: first entries {s2[0:14].hex()}")
    # 110101's road list: four roads, 人民路 first with two crossings; the crossings follow the three
    # districts' road lists (68 + 3 x 50 = 218), 150 bytes from this list.
    if x1[68:82] != le("HIII", 4, 0, 2, 150):
        fail(f"data.x1: first road {x1[68:82].hex()}")
    # Its first crossing: 和平路 at the node (116.53333, 39.88333).
    if x1[218:230] != le("Iii", 7, 11653333, 3988333):
        fail(f"data.x1: first crossing {x1[218:230].hex()}")
    # data.s1: the big-class count, then the first big class's 32-byte name, code and sub count.
    classes = dump["files"]["map/data.s1"]["classes"]
    first = classes[0]
    want = le("I", len(classes)) + first["name"].encode("cp936").ljust(32, b"\0") + le("BI", first["code"], len(first["subs"]))
    if s1[:len(want)] != want:
        fail(f"data.s1: head {s1[:len(want)].hex()}")
    try:
        test_goldens.check_search_goldens("v23", out)
    except AssertionError as e:
        fail(str(e))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    mapmaker, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    out = build(mapmaker, work, "v23-synthetic", "--profile", "v23")
    # The second build also writes its dump (--dump), which must be what
    # "dump" prints: the tests take one for the other.
    built_dump = os.path.join(work, "v23-again-dump.json")
    again = build(mapmaker, work, "v23-again-synthetic", "--profile", "v23", "--dump", built_dump)
    manifest = lambda d: [l.split("\t")[:2] for l in open(os.path.join(d, "MANIFEST.tsv"), encoding="utf-8")]  # noqa: E731,E741
    if manifest(out) != manifest(again):
        fail("two builds of v23 give different manifests")
    printed = run(mapmaker, "dump", "--profile", "v23").stdout
    if open(built_dump, "rb").read() != printed:
        fail("build --dump wrote another dump than dump prints")
    dump = json.loads(printed)
    check_set(out, dump)
    check_divisions(out, json.loads(run(mapmaker, "dump", "--profile", "v23", "--search").stdout))
    check_goldens(out, dump)
    readme = open(os.path.join(out, "README.md"), encoding="utf-8").read()
    if "SYNTHETIC" not in readme or "first layout" not in readme:
        fail("v23 README.md does not say it is a synthetic first-layout set")
    if run_checks.failures:
        print(f"{len(run_checks.failures)} check(s) failed")
        return 1
    print("all checks of the first-layout fixture passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
