#!/usr/bin/env python3
"""Checks of the map-data compiler, run by CTest (mapmaker_verify):

1. the independent decoders (decode.py) agree with `mapmaker dump` for every
   file of the li and li-basemap sets and of the golden fixture;
2. MANIFEST.tsv hashes match the files; two builds give identical manifests;
3. properties of the Liechtenstein build (tree, sheets, districts, names,
   dg.ini lines, the sheets of every area in data.c1 through OGR);
4. hand-written byte goldens (test_goldens.py); the style file is well-formed
   XML and shows no layer in two display maps at one level;
5. damaged copies from `mapmaker mutate` are refused by the decoders with a
   clear error where the damage must be seen (cycles, overflows);
6. bad input ends the build with a message and exit status 1.

Usage: run_checks.py MAPMAKER WORK_DIR
"""
import hashlib
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import decode  # noqa: E402
import test_goldens  # noqa: E402

FIXTURE = os.path.join(HERE, "golden-fixture.json")
RULES = os.path.join(HERE, "..", "rules")
SLOT_FILES_0_42 = ["automap.rpi", "data.ad", "Action2Class.txt"] + [
    f"data.{n}" for n in "a1 a2 a4 a5 a6 a7 a8 a9 a10 a11 a12 f4 f5 b0 b1 i1 i2 c1 h1 n1 p1 p2 p3 p4 p5 p6 "
                         "r1 r2 r3 s1 s2 v1 x1 j1 j2".split()] + [
    "elematrix.dat", "elecontour.dat", "eleimage.dat", "elevationdefine.ini", "mapcfg.dat"]

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def run(mapmaker, *args, expect=0):
    p = subprocess.run([mapmaker, *args], capture_output=True)
    if p.returncode != expect:
        raise SystemExit(f"mapmaker {' '.join(args)} exited {p.returncode}:\n{p.stderr.decode(errors='replace')}")
    return p


def build(mapmaker, work, name, *args):
    out = os.path.join(work, name)
    shutil.rmtree(out, ignore_errors=True)
    run(mapmaker, "build", *args, out)
    return out


def made_once(kind, args):
    """The test tree's shared set or dump of these arguments (made once for
    every test by the program $CORVANE_MADE_ONCE names), or None when run
    without it."""
    tool = os.environ.get("CORVANE_MADE_ONCE")
    if not tool or "--input" in args:
        return None
    p = subprocess.run([tool, kind, " ".join(args)], capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit(f"made_once {kind} {' '.join(args)} exited {p.returncode}:\n{p.stderr}")
    return p.stdout.strip()


def normal(x):
    return json.loads(json.dumps(x))


def compare_with_dump(mapmaker, out, *args):
    shared = made_once("dump", args)
    dump = json.loads(open(shared, "rb").read() if shared else run(mapmaker, "dump", *args).stdout)
    manifest = {}
    for line in open(os.path.join(out, "MANIFEST.tsv"), encoding="utf-8"):
        if line.startswith("#"):
            continue
        f = line.rstrip("\n").split("\t")
        manifest[f[0]] = f
    if set(manifest) != set(dump["files"]):
        fail(f"{out}: manifest files {sorted(manifest)} differ from the dump's {sorted(dump['files'])}")
    for path, want in dump["files"].items():
        data = open(os.path.join(out, path), "rb").read()
        if path in manifest and hashlib.sha256(data).hexdigest() != manifest[path][1]:
            fail(f"{out}/{path}: sha256 differs from MANIFEST.tsv")
        def sibling(name, folder=os.path.dirname(os.path.join(out, path))):
            p = os.path.join(folder, name)
            return open(p, "rb").read() if os.path.exists(p) else None
        try:
            got = normal(decode.decode(path, data, sibling))
        except decode.DecodeError as e:
            fail(f"{out}/{path}: {e}")
            continue
        if got != want:
            keys = [k for k in set(got) | set(want) if got.get(k) != want.get(k)]
            fail(f"{out}/{path}: decoded content differs from the dump in {keys}")
    return dump


def check_tree(path):
    data = open(path, "rb").read()
    d = decode.decode_dsp(data, path)
    nodes = d["_tree"]
    leaves = [n for n in nodes if n["leaf"]]
    ids = sorted(n["id"] for n in leaves)
    if ids != list(range(len(leaves))):
        fail(f"{path}: leaf ids are not dense 0 … {len(leaves) - 1}: {ids}")
    root = nodes[0]["rect"]
    area = lambda r: (r[2] - r[0]) * (r[1] - r[3])  # noqa: E731
    if sum(area(n["rect"]) for n in leaves) != area(root):
        fail(f"{path}: leaves do not tile the root")
    for i, a in enumerate(leaves):
        for b in leaves[i + 1:]:
            if min(a["rect"][2], b["rect"][2]) > max(a["rect"][0], b["rect"][0]) and \
               min(a["rect"][1], b["rect"][1]) > max(a["rect"][3], b["rect"][3]):
                fail(f"{path}: sheets {a['id']} and {b['id']} overlap")
    for n in nodes:
        if not n["leaf"]:
            kids = nodes[n["offset"] // 28:n["offset"] // 28 + n["count"]]
            union = [min(k["rect"][0] for k in kids), max(k["rect"][1] for k in kids),
                     max(k["rect"][2] for k in kids), min(k["rect"][3] for k in kids)]
            if union != n["rect"]:
                fail(f"{path}: an inner node's rectangle is not the union of its children's")
    for s in d["sheets"]:
        r = s["rect"]
        for dist in s["districts"]:
            xs = [p[0] for p in dist["ring"]]
            ys = [p[1] for p in dist["ring"]]
            if dist["rect"] != [min(xs), max(ys), max(xs), min(ys)]:
                fail(f"{path}: district {dist['code']} rectangle is not its ring's")
            if dist["ring"][0] != dist["ring"][-1]:
                fail(f"{path}: district {dist['code']} ring not closed")
            if dist["rect"][0] > r[2] or dist["rect"][2] < r[0] or dist["rect"][3] > r[1] or dist["rect"][1] < r[3]:
                fail(f"{path}: district {dist['code']} listed in sheet {s['id']} it does not meet")
        ids = s["layers"]
        drawn = [i for i in ids if i != 93]
        if drawn != sorted(drawn) or (93 in ids and ids[-1] != 93):
            fail(f"{path}: sheet {s['id']} directory not in ascending layer order, 93 last: {ids}")
        for layer in s["areas"]:
            for a in layer["records"]:
                xs = [p[0] for p in a["points"]]
                ys = [p[1] for p in a["points"]]
                where = f"{path}: an area of sheet {s['id']} (layer {layer['layer']})"
                if a["rect"] != [min(xs), max(ys), max(xs), min(ys)]:
                    fail(f"{where} has a rectangle other than its points'")
                if min(xs) < r[0] or max(xs) > r[2] or min(ys) < r[3] or max(ys) > r[1]:
                    fail(f"{where} lies outside the sheet")
                # Closed, with at least three distinct points (the drawer drops the last).
                if a["points"][0] != a["points"][-1] or len({tuple(p) for p in a["points"]}) < 3:
                    fail(f"{where} is not a closed ring of three or more points")
                if len(bytes.fromhex(a["name2"])) >= 100:
                    fail(f"{where} has a name 2 of 100 bytes or more")
        for layer in s["lines"]:
            for line in layer["records"]:
                xs = [p[0] for p in line["points"]]
                ys = [p[1] for p in line["points"]]
                if line["rect"] != [min(xs), max(ys), max(xs), min(ys)] or min(xs) < r[0] or max(xs) > r[2] or \
                        min(ys) < r[3] or max(ys) > r[1] or len(xs) < 2:
                    fail(f"{path}: a line of sheet {s['id']} is outside the sheet, short, or boxed wrongly")
        for layer in s["roads"]:
            for road in layer["records"]:
                xs = [p[0] for p in road["points"]]
                ys = [p[1] for p in road["points"]]
                if road["rect"] != [min(xs), max(ys), max(xs), min(ys)]:
                    fail(f"{path}: a road of sheet {s['id']} has a rectangle other than its points'")
                if min(xs) < r[0] or max(xs) > r[2] or min(ys) < r[3] or max(ys) > r[1]:
                    fail(f"{path}: a road of sheet {s['id']} (layer {layer['layer']}) lies outside the sheet")
                if len(road["points"]) < 2 or any(a == b for a, b in zip(road["points"], road["points"][1:])):
                    fail(f"{path}: a road of sheet {s['id']} has fewer than two points or a repeated point")
    return d


# Latin letters without a decomposition to a base letter: their base letter.
LATIN_BASE = {"Æ": "A", "Ð": "D", "Ø": "O", "Þ": "T", "ß": "S", "Đ": "D", "Ħ": "H", "ı": "I", "Ĳ": "I", "ĸ": "K",
              "Ŀ": "L", "Ł": "L", "ŉ": "N", "Ŋ": "N", "Œ": "O", "Ŧ": "T", "ſ": "S"}


def latin_initial(c):
    """The initial a letter gives: A-Z and a-z upper-cased, a letter of
    Latin-1 or Latin Extended-A (U+00C0-U+017F but × and ÷) its base
    letter upper-cased; None for anything else."""
    if ("A" <= c <= "Z") or ("a" <= c <= "z"):
        return c.upper()
    if not ("\u00c0" <= c <= "\u017f") or c in "×÷":
        return None
    base = LATIN_BASE.get(c.upper(), LATIN_BASE.get(c))
    return base or unicodedata.normalize("NFD", c)[0].upper()


def initials(name):
    """The initials rule, written from its description: a Latin letter
    (A-Z, a-z, the accented letters of Latin-1 and Latin Extended-A) that
    starts a run of letters gives its base letter upper-cased; anything in
    parentheses and every other character give nothing."""
    out, depth, run = "", 0, False
    for c in name:
        if c == "(":
            depth += 1
        base = latin_initial(c)
        letter = base is not None
        if letter and not run and depth == 0:
            out += base
        run = letter
        if c == ")" and depth:
            depth -= 1
    return out


def style_ids(path, dsp_map="0"):
    d = decode.decode_mapcfg(open(path, "rb").read(), path)
    return {e["id"] for e in d["day"]["maps"].get(dsp_map, [])}


def check_pois(mapdir, a11, styled, least=500):
    """data.p4 against data.a11 and data.p2: every sheet's locator names its
    section, every POI lies in its sheet and is of a styled layer (street
    records of their own layers), its class is its layer (a street record's
    that of its kind), its area a district's (the telephone area above it), its id is its offset, its name and initials offsets are
    entries of data.p2 and the initials are its name's."""
    p4 = decode.decode_p4(open(os.path.join(mapdir, "data.p4"), "rb").read())
    p2 = decode.decode_poi_names(open(os.path.join(mapdir, "data.p2"), "rb").read(), decode.first_initials(p4))
    names, letters = dict(map(tuple, p2["entries"])), dict(map(tuple, p2["initials"]))
    sheets = {s["id"]: s for s in a11["sheets"]}
    codes = {dist["code"] for s in a11["sheets"] for dist in s["districts"]}
    sections = {g[0]: g[1] for g in p4["grid"]}
    count = 0
    for sheet_id, sheet in sheets.items():
        if sheet["locator"] is None and sheet["layers"]:
            fail(f"sheet {sheet_id}: no POI locator")
        elif sheet["locator"] is not None and sheet["locator"] != sections.get(sheet_id, 0):
            fail(f"sheet {sheet_id}: locator {sheet['locator']} is not data.p4's section {sections.get(sheet_id)}")
    for sec in p4["sections"]:
        r = sheets[sec["sheet"]]["rect"]
        for layer in sec["layers"]:
            street = decode.STREET_CLASS.get(layer["layer"])
            if street is None and layer["layer"] not in styled:
                fail(f"POI layer {layer['layer']} has no style entry")
            for poi in layer["pois"]:
                count += 1
                where = f"data.p4 POI {poi['id']}"
                if not (r[0] <= poi["x"] <= r[2] and r[3] <= poi["y"] <= r[1]):
                    fail(f"{where} lies outside sheet {sec['sheet']}")
                if poi["class"] != (street or layer["layer"]) or poi["area"] & 0x3FFFFF not in codes | {0}:
                    fail(f"{where}: class {poi['class']} in layer {layer['layer']}, area {poi['area']}")
                if poi["name"] == 0xFFFFFFFF:
                    if poi["initials"] != 0xFFFFFFFF:
                        fail(f"{where}: initials without a name")
                    continue
                if poi["name"] not in names:
                    fail(f"{where}: name offset {poi['name']} is no entry of data.p2")
                    continue
                want = initials(names[poi["name"]])
                got = letters.get(poi["initials"]) if poi["initials"] != 0xFFFFFFFF else ""
                if got != want:
                    fail(f"{where} {names[poi['name']]!r}: initials {got!r}, expected {want!r}")
    if count < least:
        fail(f"{mapdir}/data.p4: only {count} POIs")


def check_area_sheets(a11, c1, s1):
    """data.c1 through OGR: a sub-city's sheets are those whose rectangle
    meets one of its district rings (touching counts), a city's the union
    of its sub-cities'."""
    from osgeo import ogr

    def polygon(points):
        ring = ogr.Geometry(ogr.wkbLinearRing)
        for x, y in points:
            ring.AddPoint_2D(float(x), float(y))
        ring.CloseRings()
        g = ogr.Geometry(ogr.wkbPolygon)
        g.AddGeometry(ring)
        return g

    rings = {}
    for s in a11["sheets"]:
        for dist in s["districts"]:
            rings.setdefault(dist["code"], set()).add(tuple(map(tuple, dist["ring"])))
    want = {}
    for code, shapes in rings.items():
        geoms = [polygon(r) for r in shapes]
        mine = set()
        for s in a11["sheets"]:
            x0, y1, x1, y0 = s["rect"]
            box = polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])
            if any(g.Intersects(box) for g in geoms):
                mine.add(s["id"])
        want[code] = mine
    for prov in s1["provinces"]:
        for city in prov["cities"]:
            want[city["code"]] = set().union(*(want.get(code, set()) for code, _ in city["subs"]))
    listed = {code: set(ids) for code, ids in c1["areas"]}
    for code, ids in sorted(listed.items()):
        if ids != want.get(code, set()):
            fail(f"data.c1: area {code} lists sheets {sorted(ids)}, its rings meet {sorted(want.get(code, set()))}")
    if len(listed) < 10:
        fail(f"data.c1: only {len(listed)} areas")


def check_li(out, dump):
    if dump["grid"] != {"c0": 113, "r0": 564, "cols": 3, "rows": 4}:
        fail(f"Liechtenstein grid is {dump['grid']}, expected 3 x 4 sheets from column 113, row 564")
    d = check_tree(os.path.join(out, "map/data.a11"))
    for name in ("data.a10", "data.a8", "data.a6"):
        check_tree(os.path.join(out, "map/" + name))
    # Every layer a display file holds has a style entry of its display map
    # (layer 0, the districts, and 93, the POI locator, are never drawn).
    for dsp_map, name in enumerate(("data.a11", "data.a10", "data.a8", "data.a6")):
        styled = style_ids(os.path.join(out, "map/mapcfg.dat"), str(dsp_map))
        used = {lid for s in decode.decode_dsp(open(os.path.join(out, "map", name), "rb").read())["sheets"]
                for lid in s["layers"]} - {0, 93}
        if used - styled:
            fail(f"{name}: layers {sorted(used - styled)} have no style entry of display map {dsp_map}")
    codes = {dist["code"] for s in d["sheets"] for dist in s["districts"]}
    want = set(range(900101, 900107)) | set(range(900201, 900206))
    if codes != want:
        fail(f"district codes {sorted(codes)} differ from {sorted(want)}")
    for s in d["sheets"]:
        areas = [abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(x["ring"], x["ring"][1:]))) for x in s["districts"]]
        if areas != sorted(areas):
            fail(f"sheet {s['id']}: districts not in ascending ring area")
    ini = open(os.path.join(out, "map/dg.ini"), "rb").read().decode("ascii")
    for line in ini.split("\r\n")[:-1]:
        if len(line) > 259:
            fail("dg.ini: a line longer than 259 bytes")
        for name in SLOT_FILES_0_42:
            if name in line:
                fail(f"dg.ini: the line {line!r} would be taken for the key {name!r}")
    check_pois(os.path.join(out, "map"), d, style_ids(os.path.join(out, "map/mapcfg.dat")))
    check_outlines(os.path.join(out, "map/data.a6"))
    import area_pois
    for problem in area_pois.check(os.path.join(out, "map"), default_extract(), RULES, d["_tree"][0]["rect"]):
        fail(problem)
    files = dump["files"]
    check_area_sheets(files["map/data.a11"], files["map/data.c1"], files["map/data.s1"])
    for f in ("map/data.p2", "map/data.r1"):
        data = open(os.path.join(out, f), "rb").read()
        if f == "map/data.p2":
            p4 = decode.decode_p4(open(os.path.join(out, "map/data.p4"), "rb").read())
            entries = decode.decode_poi_names(data, decode.first_initials(p4))["entries"]
        else:
            entries = decode.decode_names(data)["entries"]
        texts = [t for _, t in entries]
        if "" in texts or len(set(texts)) != len(texts):
            fail(f"{f}: an empty or repeated entry")
        if len(texts) < 50:
            fail(f"{f}: only {len(texts)} names")
    r2 = decode.decode_short_names(open(os.path.join(out, "map/data.r2"), "rb").read())["entries"]
    if r2[0] != [0, ""]:
        fail("data.r2: offset 0 is not the empty entry")
    log = open(os.path.join(out, "build.log"), encoding="utf-8").read()
    for _, hexbytes in r2:
        text = bytes.fromhex(hexbytes).decode("cp936")
        if not all(ord(c) < 128 for c in text) and "transliterated" not in log:
            fail("data.r2: non-ASCII text without a logged transliteration")
    readme = open(os.path.join(out, "README.md"), encoding="utf-8").read()
    for needle in ("ODbL", "OpenStreetMap contributors", "SYNTHETIC", "7001"):
        if needle not in readme:
            fail(f"README.md lacks {needle!r}")


def check_outlines(path):
    """data.a6's country and boundaries against the extract's municipalities (outlines.py)."""
    import outlines
    tolerance = {}
    for line in open(os.path.join(RULES, "display.tsv"), encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            tolerance[line.split("\t")[0]] = int(line.split("\t")[2])
    for problem in outlines.check(path, default_extract(), RULES, tolerance["data.a6"]):
        fail(problem)


def check_a12(out):
    """The road network: the strongly connected main component holds at least
    95 % of the road length; the roads outside it are listed."""
    import a12
    import networkx as nx
    blocks = a12.national(open(os.path.join(out, "map/data.a12"), "rb").read())
    g = a12.network_graph(blocks)
    main = max(nx.strongly_connected_components(g), key=len)
    total = inside = 0
    outside = []
    for index, b in sorted(blocks.items()):
        for r in b["roads"]:
            length = r["w8"] & 0x3FFFF
            total += length
            if a12.rid(index, r["start"]) in main and a12.rid(index, r["end"]) in main:
                inside += length
            else:
                outside.append(a12.rid(index, r["number"]))
    if total == 0 or inside < 0.95 * total:
        fail(f"data.a12: the main component holds {inside} of {total} m")
    # The level check: for every k the roads of level >= k of the main
    # component are strongly connected among themselves.
    level = {a12.rid(index, r["number"]): r["level"] for index, b in blocks.items() for r in b["roads"]}
    for k in range(1, 5):
        touched = {v for a, z, road in g.edges(data="road") if road is not None and level[road] >= k
                   and a in main and z in main for v in (a, z)}
        h = nx.DiGraph()
        h.add_edges_from((a, z) for a, z, road in g.edges(data="road") if a in touched and z in touched
                         and (road is None or level[road] >= k))
        if h.number_of_nodes() and not nx.is_strongly_connected(h):
            parts = nx.number_strongly_connected_components(h)
            fail(f"data.a12: the level >= {k} roads of the main component fall into {parts} parts")
    print(f"data.a12: main component {inside / max(total, 1):.3f} of the length; "
          f"{len(outside)} roads outside it (not reachable both ways): "
          + " ".join(f"{r:#x}" for r in outside[:40]) + (" ..." if len(outside) > 40 else ""))


def distance_to_line(p, line):
    best = math.inf
    for (ax, ay), (bx, by) in zip(line, line[1:] or line):
        dx, dy = bx - ax, by - ay
        n = dx * dx + dy * dy
        t = 0 if n == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / n))
        best = min(best, math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy))
    return best


def check_shared_road_ids(out):
    """The road ids of the display roads, the TMC links and data.j1 are the
    road network's: a display road's id names a network road of the same
    name and direction whose every point lies on the display road (within
    the file's simplification tolerance and two units); waterways carry none;
    every TMC link names a network road; every data.j1 pair meets at a node
    of the network; every data.p4 road index names a road of the record's
    sheet within 50 m."""
    import a12
    mapdir = os.path.join(out, "map")
    blocks = a12.national(open(os.path.join(mapdir, "data.a12"), "rb").read())
    roads = {a12.rid(i, r["number"]): r for i, b in blocks.items() for r in b["roads"]}
    geo = a12.geometry(blocks)
    tolerance = {}
    for line in open(os.path.join(RULES, "display.tsv"), encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            f = line.rstrip("\n").split("\t")
            tolerance[f[0]] = int(f[2])
    for name in ("data.a11", "data.a10", "data.a8", "data.a6"):
        within = tolerance[name] + 2
        dsp = decode.decode_dsp(open(os.path.join(mapdir, name), "rb").read(), name)
        with_id = without = 0
        for s in dsp["sheets"]:
            for layer in s["roads"]:
                for road in layer["records"]:
                    rid = road["id"]
                    where = f"{name} block {s['id']} layer {layer['layer']} road {rid:#x}"
                    if rid == 0xFFFFFFFF:
                        without += 1
                        continue
                    with_id += 1
                    if layer["layer"] == 10:
                        fail(f"{where}: a waterway with a road id")
                    if rid not in roads:
                        fail(f"{where}: no such road in data.a12")
                        continue
                    net, g = roads[rid], geo[rid]
                    if (net["w6"] >> 12) & 3 != road["dir"]:
                        fail(f"{where}: direction {road['dir']}, the network's {(net['w6'] >> 12) & 3}")
                    if (road["long"][:1] or [None])[0] != g["name"]:
                        fail(f"{where}: name {road['long']} other than the network road's {g['name']}")
                    far = max(distance_to_line(p, road["points"]) for p in g["points"])
                    if far > within:
                        fail(f"{where}: the network road lies up to {far:.1f} units off it")
        if with_id == 0:
            fail(f"{name}: no road carries a road id")
        print(f"{name}: {with_id} roads on network roads, {without} without")
    links = decode.decode_tmc(open(os.path.join(mapdir, "synthetic-tmc-links.t1"), "rb").read())
    count = 0
    for b in links["breadths"]:
        for rec in b["records"]:
            count += 1
            if rec["road"] not in roads:
                fail(f"TMC link {rec['code']}: road {rec['road']:#x} not in data.a12")
    if count == 0:
        fail("the TMC link table is empty")
    import pictures
    j1 = pictures.decode_j1(open(os.path.join(mapdir, "data.j1"), "rb").read())
    pairs = 0
    for block in j1["blocks"]:
        nodes = blocks[block["block"]]["nodes"] if block["block"] in blocks else []
        for entry in block["roads"]:
            came = roads.get(entry["road"])
            if came is None:
                fail(f"data.j1 road {entry['road']:#x}: not in data.a12")
                continue
            for leaving, _, _ in entry["infos"]:
                pairs += 1
                went = roads.get(a12.rid(block["block"], leaving))
                shared = {came["start"], came["end"]} & ({went["start"], went["end"]} if went else set())
                if not shared or not all(came["number"] in nodes[n]["roads"] and leaving in nodes[n]["roads"]
                                         for n in shared):
                    fail(f"data.j1 road {entry['road']:#x} to {leaving}: the roads share no network node")
    if pairs == 0:
        fail("data.j1 holds no road pair")
    # data.p4: a record's segment is a network road of its own sheet within
    # 50 m of it (metres from units: 1.1132 per unit north, times cos(lat) east).
    p4 = decode.decode_p4(open(os.path.join(mapdir, "data.p4"), "rb").read())
    given = 0
    for sec in p4["sections"]:
        for layer in sec["layers"]:
            for poi in layer["pois"]:
                seg = poi["segment"]
                if seg == 0xFFFFFFFF:
                    continue
                given += 1
                where = f"data.p4 POI {poi['id']} road {seg:#x}"
                if seg & 0x1FFFF != sec["sheet"] or seg not in geo:
                    fail(f"{where}: not a network road of sheet {sec['sheet']}")
                    continue
                c = math.cos(math.radians(poi["y"] * 1e-5))
                line = [[x * c, y] for x, y in geo[seg]["points"]]
                metres = distance_to_line([poi["x"] * c, poi["y"]], line) * 1.1132
                if metres > 51:
                    fail(f"{where}: {metres:.0f} m away")
    if given == 0:
        fail("no data.p4 record names a road")
    print(f"data.p4: {given} records name a network road")


def check_local_a12(national_out, basemap_out):
    """The local layout holds the national graph: levels 3-4 of every block
    from the base file, levels 0-2 from the sets' files (a block two sets
    list read from the first), nothing of levels 0-2 where no set lists the
    block."""
    import a12
    national = a12.national(open(os.path.join(national_out, "map/data.a12"), "rb").read())
    f1 = decode.decode_f1(open(os.path.join(basemap_out, "map/basemap/data.f1"), "rb").read())
    sets = [(open(os.path.join(basemap_out, "map", s["folder"], "data.a12"), "rb").read(), s["levels"][-1])
            for s in f1["sets"]]
    listed = {b for _, order in sets for b in order}
    if len(listed) == sum(len(order) for _, order in sets):
        fail("data.a12 (local layout): no block is listed by two sets")
    local = a12.graph_json(a12.local(open(os.path.join(basemap_out, "map/basemap/data.a12"), "rb").read(), sets))
    whole = a12.graph_json(national)
    kept = {r["id"] for r in whole["roads"] if r["level"] >= 3 or (r["id"] & 0x1FFFF) in listed}
    want = [r for r in whole["roads"] if r["id"] in kept]
    if local["roads"] != want:
        fail(f"data.a12 (local layout): {len(local['roads'])} roads differ from the national file's {len(want)}")
    if local["connections"] != [c for c in whole["connections"] if c["from"] in kept]:
        fail("data.a12 (local layout): connections differ from the national file's")
    levels = {r["level"] for r in local["roads"]}
    print(f"data.a12 (local layout): {len(local['roads'])} of {len(whole['roads'])} roads, levels {sorted(levels)}; "
          f"{len(listed)} blocks listed by {len(sets)} sets")


def check_pictures(out):
    """Icon packs against rsvg-convert, the junction index against the
    picture pack, the index's head against the sheet file's."""
    import pictures
    mapdir = os.path.join(out, "map")
    rules = os.path.join(HERE, "..", "rules")
    icons = [line.rstrip("\n").split("\t") for line in open(os.path.join(rules, "icons.tsv"), encoding="utf-8")
             if line.strip() and not line.startswith("#")]
    for name, size in (("data.b0", 16), ("data.i1", 24)):
        pack = pictures.decode_pack(open(os.path.join(mapdir, name), "rb").read(), name, with_pixels=True)
        if [e["id"] for e in pack["entries"]] != list(range(len(icons))):
            fail(f"{name}: entries are not the dense indices of icons.tsv")
            continue
        for (index, svg, what), entry, rows in zip(icons, pack["entries"], pack["_pixels"]):
            if (entry["width"], entry["height"], entry.get("format")) != (size, size, "png"):
                fail(f"{name} entry {index}: {entry}")
                continue
            p = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png",
                                os.path.join(SYMBOLS, svg)], capture_output=True)
            if p.returncode != 0:
                fail(f"rsvg-convert {svg}: {p.stderr.decode(errors='replace')}")
                continue
            _, ref = pictures.picture(p.stdout, svg)
            worst = 0
            for row_a, row_b in zip(rows, ref):
                for a, b in zip(row_a, row_b):
                    worst = max(worst, abs(a[3] - b[3]))
                    if a[3] and b[3]:
                        worst = max(worst, *(abs(x - y) for x, y in zip(a[:3], b[:3])))
            if worst > 1:
                fail(f"{name} entry {index} ({svg}): differs from rsvg-convert by {worst}")
    classes = [int(i) for i, _, _ in icons if int(i) >= 11]
    if classes != list(range(11, 69)):
        fail(f"icons.tsv: the POI classes 11-68 are not all there ({classes})")

    j2 = decode.decode("data.j2", open(os.path.join(mapdir, "data.j2"), "rb").read())["entries"]
    j1 = decode.decode("data.j1", open(os.path.join(mapdir, "data.j1"), "rb").read())
    pairs = 0
    for block in j1["blocks"]:
        for road in block["roads"]:
            if not 1 <= len(road["infos"]) <= 15:
                fail(f"data.j1 road {road['road']:#x}: {len(road['infos'])} infos")
            leaving = [i[0] for i in road["infos"]]
            if len(set(leaving)) != len(leaving):
                fail(f"data.j1 road {road['road']:#x}: a leaving road listed twice (only the first is found)")
            for _, bg, arrow in road["infos"]:
                pairs += 1
                if bg >= len(j2) or arrow >= len(j2):
                    fail(f"data.j1 road {road['road']:#x}: picture {bg}/{arrow} of {len(j2)}")
                    continue
                b, a = j2[bg], j2[arrow]
                if b["bits"] not in (8, 16, 24) or a["bits"] not in (24, 32) or \
                        (b["width"], b["height"]) != (a["width"], a["height"]):
                    fail(f"data.j1 road {road['road']:#x}: background {b} with arrow {a}")
    if pairs == 0:
        fail("data.j1 lists no junction picture")
    a11 = open(os.path.join(mapdir, "data.a11"), "rb").read()[:128]
    head = open(os.path.join(mapdir, "data.j1"), "rb").read()[:128]
    if a11[8:20] != head[8:20]:
        fail("data.j1: the version words differ from data.a11's")
    a2 = decode.decode("data.a2", open(os.path.join(mapdir, "data.a2"), "rb").read())["entries"]
    for bg, arrow in zip(a2[0::2], a2[1::2]):
        if bg["bits"] > 24 or (bg["width"], bg["height"]) != (arrow["width"], arrow["height"]):
            fail(f"data.a2: background {bg} with arrow {arrow}")


def check_style(path):
    """mapcfg.dat: well-formed for xmllint, the group of display map 0
    present, and no layer of maps 0-3 shown by two maps at one level."""
    p = subprocess.run(["xmllint", "--noout", path], capture_output=True)
    if p.returncode != 0:
        fail(f"{path}: xmllint refuses it: {p.stderr.decode(errors='replace')}")
    d = decode.decode_mapcfg(open(path, "rb").read(), path)
    if "0" not in d["day"]["maps"]:
        fail(f"{path}: no day group for display map 0")
    levels = len(d["scale"])
    for name, maps in d["detail"].items():
        for lid in range(1, 11):
            seen = {}
            for m in ("0", "1", "2", "3"):
                for e in maps.get(m, []):
                    if e["id"] != lid:
                        continue
                    for lv in range(1, levels + 1):
                        if any(r[0] <= lv <= r[1] or r[2] <= lv <= r[3] for r in e["levels"]):
                            if lv in seen:
                                fail(f"{path}: {name} shows layer {lid} in maps {seen[lv]} and {m} at level {lv}")
                            seen[lv] = m
        for e in maps.get("0", []):
            if e["id"] == 93 and any(r != [0, 0, 0, 0] for r in e["levels"]):
                fail(f"{path}: {name} shows the POI locator (93)")


def check_basemap(out, dump):
    f1 = decode.decode_f1(open(os.path.join(out, "map/basemap/data.f1"), "rb").read())
    if [s["folder"] for s in f1["sets"]] != ["oberland", "unterland"] or f1["levels"][2] != 12:
        fail(f"data.f1: sets {f1['sets']} levels {f1['levels']}")
    trees = [open(os.path.join(out, f"map/{s}/data.a11"), "rb").read()[232:232 + 28 * 17] for s in ("oberland", "unterland")]
    if len(trees[0]) != 28 * 17:
        fail("set data.a11: unexpected node array size")
    # Same global node array apart from the leaves' directory fields.
    strip = lambda t: b"".join(t[i:i + 21] for i in range(0, len(t), 28))  # noqa: E731
    if strip(trees[0]) != strip(trees[1]):
        fail("the sets' data.a11 node arrays differ")
    # data.a10 and data.a8 have coarser blocks of their own, the same in
    # every set; a set's blocks are those data.f1 lists at levels 1 and 2.
    for name, level in (("data.a10", 1), ("data.a8", 0)):
        files = [open(os.path.join(out, f"map/{s}/{name}"), "rb").read() for s in ("oberland", "unterland")]
        n = struct.unpack_from("<I", files[0], 128 + 16)[0]
        if strip(files[0][232:232 + 28 * n]) != strip(files[1][232:232 + 28 * n]):
            fail(f"the sets' {name} node arrays differ")
        for k, data in enumerate(files):
            held = [b["id"] for b in decode.decode_dsp(data, name)["sheets"] if b["layers"]]
            if not set(held) <= set(f1["sets"][k]["levels"][level]):
                fail(f"set {k} {name}: blocks {held} beyond data.f1's {f1['sets'][k]['levels'][level]}")
    owned = [set(s["levels"][2]) for s in f1["sets"]]
    if not owned[0] or not owned[1] or not (owned[0] & owned[1]):
        fail(f"each set must own sheets and share the sheets both touch: {owned}")
    check_tree(os.path.join(out, "map/basemap/data.a6"))
    check_outlines(os.path.join(out, "map/basemap/data.a6"))
    styled = style_ids(os.path.join(out, "map/basemap/mapcfg.dat"))
    for s in ("oberland", "unterland"):
        a11 = decode.decode_dsp(open(os.path.join(out, f"map/{s}/data.a11"), "rb").read())
        check_pois(os.path.join(out, "map", s), a11, styled, least=100)


def check_mutations(mapmaker, work, folder, li_folder):
    """The golden set's files, and the Liechtenstein data.a11 (whose root is an inner node, so a cycle can be made)."""
    mdir = os.path.join(work, "mutated")
    shutil.rmtree(mdir, ignore_errors=True)
    run(mapmaker, "mutate", os.path.join(li_folder, "map/data.a11"), os.path.join(mdir, "li"))
    must_fail = {"data.a11.cycle", "data.a11.child-offset-overflow", "data.a11.child-count-overflow", "data.a11.count-overflow", "data.a11.size-mismatch", "data.a11.inner-above-count",
                 "data.a11.leaf-offset-overflow", "data.a11.data-offset-overflow",
                 "synthetic-tmc-points.t2.count-overflow", "synthetic-tmc-points.t2.point-offset-overflow",
                 "synthetic-tmc-links.t1.record-count-overflow", "data.p2.length-past-end", "data.r2.length-120",
                 "data.f1.set-count-overflow", "data.f1.id-not-position", "data.f1.folder-escape",
                 "data.f1.level-record-overflow"}
    must_fail |= {f"{pack}.{what}" for pack in ("data.b0", "data.i1", "data.j2", "data.a2")
                  for what in ("count-overflow", "data-offset-overflow", "compressed-size-overflow",
                               "inflated-size-short", "inflated-size-1gib", "huge-width")}
    must_fail |= {f"data.p4.{what}" for what in ("count-overflow", "section-offset-overflow", "list-offset-overflow",
                                                  "poi-count-overflow", "list-size-overflow")}
    must_fail |= {f"data.j1.{what}" for what in ("block-count-overflow", "road-count-overflow",
                                                  "road-offset-overflow", "info-offset-overflow")}
    made = set()
    paths = [os.path.join(folder, "map", f) for f in sorted(os.listdir(os.path.join(folder, "map")))] + \
        [os.path.join(folder + "-basemap", "map/basemap/data.f1")]
    run(mapmaker, "mutate", *[p for p in paths if os.path.isfile(p)], mdir)
    copies = [(n, os.path.join(mdir, n)) for n in os.listdir(mdir) if n != "li"]
    copies += [(n, os.path.join(mdir, "li", n)) for n in os.listdir(os.path.join(mdir, "li"))]
    for name, path in sorted(copies):
        made.add(name)
        data = open(path, "rb").read()
        base = name.split(".")[0] + "." + name.split(".")[1]
        try:
            decode.decode(base, data)
            if name in must_fail:
                fail(f"mutated copy {name} decodes without an error")
        except (decode.DecodeError, UnicodeDecodeError):
            pass
    missing = must_fail - made
    if missing:
        fail(f"mutate did not write {sorted(missing)}")


def check_bad_input(mapmaker, work):
    bad = os.path.join(work, "bad.json")
    cases = [
        ("not JSON", "{", "fixture"),
        ("name of 256 units", json.dumps({"extent": [9.5, 47.1, 9.55, 47.15], "pois": [
            {"id": 1, "name": "x" * 256, "lon": 9.51, "lat": 47.11}]}), "at most 255"),
        ("route reference of 120 bytes", json.dumps({"extent": [9.5, 47.1, 9.55, 47.15], "roads": [
            {"id": 1, "highway": "primary", "ref": "R" * 120, "nodes": [[1, 9.51, 47.11], [2, 9.52, 47.11]]}]}),
         "fewer than 120"),
        ("character without code page 936 form", json.dumps({"extent": [9.5, 47.1, 9.55, 47.15], "roads": [
            {"id": 1, "highway": "primary", "ref": "\u0101\u0300\U0001F600", "nodes": [[1, 9.51, 47.11], [2, 9.52, 47.11]]}]}),
         "no code page 936 form"),
    ]
    for legend, text, needle in cases:
        open(bad, "w", encoding="utf-8").write(text)
        p = run(mapmaker, "build", "--profile", "li", "--input", bad, os.path.join(work, "bad-out"), expect=1)
        err = p.stderr.decode(errors="replace")
        if needle not in err or "mapmaker: error" not in err:
            fail(f"bad input ({legend}): message {err!r} lacks {needle!r}")
    for legend, pbf in (("missing extract", None), ("truncated extract", 4000), ("damaged extract", -1)):
        path = os.path.join(work, "bad.osm.pbf")
        if os.path.exists(path):
            os.remove(path)
        if pbf is not None:
            data = bytearray(open(default_extract(), "rb").read())
            data = data[:pbf] if pbf > 0 else data[:200] + bytes(b ^ 0x5A for b in data[200:4000]) + data[4000:]
            open(path, "wb").write(data)
        p = run(mapmaker, "build", "--profile", "li", "--input", path, os.path.join(work, "bad-out"), expect=1)
        if b"mapmaker: error" not in p.stderr:
            fail(f"bad input ({legend}): no error message")


def default_extract():
    path = os.path.join(HERE, "../../../data/osm/liechtenstein-2013-08-03.osm.pbf")
    if not os.path.exists(path):
        raise SystemExit(f"the OSM extract {path} is missing")
    return path


def main():
    global SYMBOLS
    mapmaker, work = sys.argv[1], sys.argv[2]
    SYMBOLS = sys.argv[3] if len(sys.argv) > 3 else "/usr/share/openstreetmap-carto-common/symbols"
    os.makedirs(work, exist_ok=True)
    # The shared sets are only read: the checks write to copies in work.
    li_a = made_once("set", ("--profile", "li")) or build(mapmaker, work, "li-a", "--profile", "li")
    li_b = build(mapmaker, work, "li-b", "--profile", "li")
    if open(os.path.join(li_a, "MANIFEST.tsv"), "rb").read() != open(os.path.join(li_b, "MANIFEST.tsv"), "rb").read():
        fail("two builds of li give different manifests")
    dump = compare_with_dump(mapmaker, li_a, "--profile", "li")
    check_li(li_a, dump)
    check_a12(li_a)
    check_shared_road_ids(li_a)
    check_pictures(li_a)
    check_style(os.path.join(li_a, "map/mapcfg.dat"))
    alone = os.path.join(work, "style-alone.dat")
    run(mapmaker, "style", alone)
    if open(alone, "rb").read() != open(os.path.join(li_a, "map/mapcfg.dat"), "rb").read():
        fail("mapmaker style differs from the li set's mapcfg.dat (the engine tests load the former)")
    bm = made_once("set", ("--profile", "li-basemap")) or build(mapmaker, work, "li-basemap", "--profile", "li-basemap")
    check_basemap(bm, compare_with_dump(mapmaker, bm, "--profile", "li-basemap"))
    check_local_a12(li_a, bm)

    # The road network's details that only fixtures give, decoded independently.
    extras = os.path.join(HERE, "../tests/data/network-extras.json")
    x = build(mapmaker, work, "network-extras", "--profile", "li", "--input", extras)
    compare_with_dump(mapmaker, x, "--profile", "li", "--input", extras)
    g = build(mapmaker, work, "golden", "--profile", "li", "--input", FIXTURE)
    compare_with_dump(mapmaker, g, "--profile", "li", "--input", FIXTURE)
    gb = build(mapmaker, work, "golden-basemap", "--profile", "li-basemap", "--input", FIXTURE)
    compare_with_dump(mapmaker, gb, "--profile", "li-basemap", "--input", FIXTURE)
    try:
        test_goldens.run(g, gb)
    except AssertionError as e:
        fail(str(e))
    check_mutations(mapmaker, work, g, li_a)
    check_bad_input(mapmaker, work)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all map-data checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
