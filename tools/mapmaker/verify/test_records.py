"""The record system's goldens and properties, on the Python reader
(records.py) and the compiler's record writer:

1. the hand-written schema and rows (tests/data/records-golden.*): the
   compiler reproduces their bytes, the reader decodes the rows' values;
2. the POI records (engine/mapdata/records/tests/data/poi-records.tsv):
   decoded by field id in the search's order and by an independent decoder
   of the byte layout, both equal to the values written beside the bytes;
   a walk over consecutive records ends each row where the next begins;
3. the conversion table computed with struct (conversions.tsv);
4. seeded random schemas and rows written by the compiler and decoded
   field by field (values, row offsets, end of data).

    python3 test_records.py MAPMAKER [SEED_COUNT]
    python3 test_records.py --corpus OUT_DIR MAPMAKER [SEED_COUNT]   (cases for the engine's test)
"""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import records  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
GOLDEN = os.path.join(HERE, "..", "tests", "data")
ENGINE_DATA = os.path.join(ROOT, "engine", "mapdata", "records", "tests", "data")


def fail(msg):
    raise AssertionError(msg)


def read_hex(path):
    sections, cur = {}, None
    for line in open(path, encoding="utf-8"):
        line = line.split("#")[0].strip()
        if not line:
            continue
        if line.startswith("["):
            cur = line[1:-1]
            sections[cur] = b""
            continue
        sections[cur] += bytes.fromhex(line.replace(" ", ""))
    return sections


def write_case(schema, files, out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "schema.json"), "w") as f:
        json.dump(schema, f)
    with open(os.path.join(out, "rows.json"), "w") as f:
        json.dump({"files": files}, f)
    return [os.path.join(out, "schema.json"), os.path.join(out, "rows.json"), out]


def run_records_many(mapmaker, cases):
    """Writes each (schema, files, out) case with one run of the compiler
    and returns their layouts in order."""
    args = []
    for schema, files, out in cases:
        args += write_case(schema, files, out)
    r = subprocess.run([mapmaker, "records", *args], capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"mapmaker records failed: {r.stderr}")
    return [json.load(open(os.path.join(out, "layout.json"))) for _, _, out in cases]


def run_records(mapmaker, schema, files, out):
    return run_records_many(mapmaker, [(schema, files, out)])[0]


# ---- 1. the hand-written golden ------------------------------------------------

def check_golden(mapmaker, tmp):
    golden = json.load(open(os.path.join(GOLDEN, "records-golden.json")))
    hexes = read_hex(os.path.join(GOLDEN, "records-golden.hex"))
    out = os.path.join(tmp, "golden")
    os.makedirs(out)
    layout = run_records(mapmaker, golden["schema"], {"data.p2": [{"table": 20, "key": 1001, "rows": golden["rows"]}]}, out)
    if open(os.path.join(out, "data.ad"), "rb").read() != hexes["data.ad"]:
        fail("golden: the compiler's data.ad differs from the hand-written bytes")
    if open(os.path.join(out, "data.p2"), "rb").read() != hexes["rows"]:
        fail("golden: the compiler's rows differ from the hand-written bytes")
    schema = records.load_schema(hexes["data.ad"])
    if schema.sub(20, 1001).record_size != golden["recordSize"]:
        fail(f"golden: record size {schema.sub(20, 1001).record_size}")
    decoded = decode_rows(schema, 20, 1001, hexes["rows"], golden["schema"])
    if decoded["rows"] != golden["rows"] or decoded["offsets"] != layout["data.p2"]["segments"][0]["rows"]:
        fail(f"golden: decoded {decoded} differs from {golden['rows']}")


# ---- generic decoding by the description ---------------------------------------

def description_of(desc, tid, key):
    for t in desc["tables"]:
        if t["id"] == tid:
            for s in t["subtables"]:
                if s["key"] == key:
                    return t, s
    return None, None


def decode_row(rs, tdesc, sdesc):
    """Every field of the current row by id in row order; absent fields left out."""
    row = {}
    previous = None
    for f in sdesc["fields"]:
        fid = f["id"]
        if "group" in f:
            for sf in f["group"]:
                v = rs.get_int(sf["id"])
                if v is not None:
                    row[str(sf["id"])] = v
            continue
        t = f["type"]
        if f.get("variable"):
            child = next(s for s in tdesc["subtables"] if s["key"] == f["child"])
            # Its row count is the value of the field before it.
            if previous is None:
                continue
            cs = rs.array_set(fid, previous) if previous else None
            if previous and cs is None:
                continue
            rows = []
            while cs is not None and not cs.is_eof() and len(rows) < previous:
                rows.append(decode_row(cs, tdesc, child))
                cs.next_record()
            row[str(fid)] = rows
            continue
        if "array" in f:
            v = rs.get_array(fid)
        elif t in (10, 11):
            v = rs.get_string(fid)
            if t == 10 and v is not None:
                v = v.decode("latin-1")
        else:
            v = rs.get_int(fid, width=8)
        if v is not None:
            row[str(fid)] = v
        previous = v if isinstance(v, int) else None
    return row


def decode_rows(schema, tid, key, data, desc):
    tdesc, sdesc = description_of(desc, tid, key)
    rs = records.open_set(schema, tid, key, data)
    rows, offsets = [], []
    while not rs.is_eof():
        offsets.append(rs.row_offset)
        rows.append(decode_row(rs, tdesc, sdesc))
        if not rs.next_record() or rs.row_offset == offsets[-1]:
            break  # a row that does not advance ends the walk
    return {"rows": rows, "offsets": offsets}


# ---- 2. POI records ------------------------------------------------------------

BASE = (950000, 4700000, 0x00020005)
POI_SCHEMA = None  # made from the same description as the engine test's data.ad


def poi_schema_bytes():
    """data.ad of table 22 (1016, 1017, 1018), written field by field here."""
    def fd(fid, flags, typ, count=0, sub=0, sel=0, val=0):
        return struct.pack("<HIBBBBHH", fid, flags, typ, count, sub, 0, sel, val)
    S, C, V, G = records.SELECTOR, records.CONDITIONAL, records.VARIABLE, records.GROUP
    IS, NOT = 0x8001, 0x0001
    f1016 = fd(10058, G, 2, 14)
    for fid, flags, w in ((10815, S, 1), (10812, 0, 3), (10811, S, 1), (10059, S, 1), (10809, S, 1), (10808, S, 1),
                          (10807, 0, 1), (10806, S, 1), (10805, 0, 1), (10804, 0, 1), (10803, S, 1), (10802, S, 1),
                          (10801, S, 1), (10800, S, 1)):
        f1016 += fd(fid, flags, 3, w)
    f1016 += fd(10038, G, 1, 2) + fd(10039, 0, 3, 10) + fd(10040, 0, 3, 22) + fd(10041, 0, 2)
    f1016 += fd(10069, C, 1, sel=10808, val=IS) + fd(10043, C, 2, sel=10803, val=NOT) + fd(10044, C, 12, sel=10803, val=IS)
    f1016 += fd(10045, 0, 2) + fd(10046, 0, 5) + fd(10047, 0, 5) + fd(10048, C, 11, sel=10802, val=IS)
    f1016 += fd(10049, C, 2, sel=10800, val=NOT) + fd(10050, C, 2, sel=10800, val=NOT)
    f1016 += fd(10051, C, 5, sel=10800, val=IS) + fd(10052, C, 5, sel=10800, val=IS)
    f1016 += fd(10053, C, 1, sel=10806, val=IS) + fd(10054, C, 2, sel=10801, val=IS)
    f1016 += fd(10055, C | V, 1, 0, 2, 10801, IS) + fd(10063, C | V, 1, 0, 1, 10809, IS)
    f1017 = fd(10064, C, 2, sel=10059, val=NOT) + fd(10065, C, 2, sel=10059, val=NOT)
    f1017 += fd(10066, C, 5, sel=10059, val=IS) + fd(10067, C, 5, sel=10059, val=IS)
    f1018 = fd(10056, 0, 1)
    head = b"\0" + struct.pack("<IHHI", 0x30000, 0, 0, 0) + b"\x01" + struct.pack("<BI", 1, 19)
    head += struct.pack("<BBBI", 1, 1, 22, 26)
    subs = [(1016, 18, f1016), (1017, 4, f1017), (1018, 1, f1018)]
    at = 26 + 2 + 12
    offsets, body = [], b""
    for i, (key, n, fields) in enumerate(subs):
        offsets.append(at + len(body))
        body += struct.pack("<HIBBH", key, 0, i, n, 0) + fields
    return head + struct.pack("<BB", 22, 3) + struct.pack("<III", *offsets) + body


def read_pois():
    out = []
    for line in open(os.path.join(ENGINE_DATA, "poi-records.tsv"), encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        legend, hexbytes, values = line.rstrip("\n").split("\t")
        v = dict(kv.split("=", 1) for kv in values.split(";"))
        want = {k: (v[k] if k == "address" else [int(c) for c in v[k].split(",") if c] if k == "children" else int(v[k]))
                for k in v}
        out.append((legend, bytes.fromhex(hexbytes.replace(" ", "")), want))
    return out


def poi_by_field_id(rs):
    """The search's reading order (data level first)."""
    bx, by, word = BASE
    p = {"level": -1, "value": -1, "segment": 0xFFFFFFFF, "address": "", "phone": 0, "children": []}
    if rs.get_int(10815) == 1:
        p["level"] = rs.get_int(10812)
    local = rs.get_int(10059)
    tel = rs.get_int(10039)
    if local is None or tel is None:
        return None
    area = rs.get_int(10040)
    block = rs.get_int(10041, 2, 2)
    if area is None or block is None:
        return None
    p["area"] = (tel << 22) | (area & 0x3FFFFF)
    p["block"] = block
    v = rs.get_int(10069, 4, 1)
    if v is not None:
        p["value"] = v
    road = rs.get_int(10043, 2, 2)
    if road is not None:
        if road != 0xFFFF:
            p["segment"] = (word & 0x1FFFF) + (road << 17)
    else:
        seg = rs.get_int(10044, 4, 12)
        if seg is None:
            return None
        p["segment"] = seg
    for key, fid in (("class", 10045), ("name", 10046), ("initials", 10047)):
        v = rs.get_int(fid, 4, 2 if fid == 10045 else 5)
        if v is None:
            return None
        p[key] = v
    addr = rs.get_string(10048)
    if addr is not None:
        p["address"] = addr
    dx = rs.get_int(10049, 2, 2)
    if dx is not None:
        dy = rs.get_int(10050, 2, 2)
        if dy is None:
            return None
        p["x"], p["y"] = bx + dx, by + dy
    else:
        x, y = rs.get_int(10051, 4, 5), rs.get_int(10052, 4, 5)
        if x is None or y is None:
            return None
        p["x"], p["y"] = x, y
    phone = rs.get_int(10053, 4, 1)
    if phone is not None:
        p["phone"] = phone
    m = rs.get_int(10054, 2, 2)
    if m is not None:
        cs = rs.array_set(10055, m)
        if cs is None:
            return None
        while not cs.is_eof():
            p["children"].append(cs.get_int(10056))
            cs.next_record()
    ds = rs.sub_set(10063)
    if ds is not None:
        ds.add_key(10059, local)
        dx = ds.get_int(10064, 2, 2)
        if dx is not None:
            dy = ds.get_int(10065, 2, 2)
            if dy is None:
                return None
            p["x"], p["y"] = bx + dx, by + dy
        else:
            x, y = ds.get_int(10066, 4, 5), ds.get_int(10067, 4, 5)
            if x is None or y is None:
                return None
            p["x"], p["y"] = x, y
        if not ds.end_sub_set():
            return None
    return p


def poi_by_layout(data, base=BASE):
    """The record layout read directly: flags word first, then each part.
    `base` is the grid record's base point and first word; data.p4's
    decoder reads its records through here too."""
    bx, by, word = base
    at = 0

    def take(fmt):
        nonlocal at
        n = struct.calcsize(fmt)
        if at + n > len(data):
            raise ValueError("past the end")
        v = struct.unpack_from(fmt, data, at)
        at += n
        return v

    flags, area, block = take("<HIH")
    p = {"level": (flags >> 12) & 7 if flags & 0x8000 else -1, "area": area, "block": block, "value": -1,
         "segment": 0xFFFFFFFF, "address": "", "phone": 0, "children": []}
    if flags & 0x100:
        p["value"], = take("<I")
    if flags & 0x8:
        p["segment"], = take("<I")
    else:
        r, = take("<H")
        if r != 0xFFFF:
            p["segment"] = (word & 0x1FFFF) | (r << 17)
    p["class"], p["name"], p["initials"] = take("<HII")
    if flags & 0x4:
        n, = take("<B")
        p["address"] = bytes(take(f"<{2 * n}s")[0]).decode("utf-16-le")
    if flags & 0x1:
        p["x"], p["y"] = take("<ii")
    else:
        dx, dy = take("<HH")
        p["x"], p["y"] = bx + dx, by + dy
    if flags & 0x40:
        p["phone"], = take("<I")
    if flags & 0x2:
        m, = take("<H")
        p["children"] = list(take(f"<{m}I"))
    if flags & 0x200:
        if flags & 0x400:
            p["x"], p["y"] = take("<ii")
        else:
            dx, dy = take("<HH")
            p["x"], p["y"] = bx + dx, by + dy
    p["length"] = at
    return p


def check_pois(mapmaker, tmp):
    """Against the table written here and against the Liechtenstein set's
    own schema description (rules/schema.json), compiled."""
    out = os.path.join(tmp, "li-schema")
    os.makedirs(out)
    run_records(mapmaker, json.load(open(os.path.join(HERE, "..", "rules", "schema.json"))), {}, out)
    for data_ad in (poi_schema_bytes(), open(os.path.join(out, "data.ad"), "rb").read()):
        check_pois_with(records.load_schema(data_ad))


def check_pois_with(schema):
    pois = read_pois()
    if len(pois) != 8:
        fail(f"poi-records.tsv: {len(pois)} records")
    for legend, data, want in pois:
        got = poi_by_layout(data)
        if got != want:
            fail(f"POI {legend}: the layout decoder gives {got}, the golden says {want}")
        rs = records.open_set(schema, 22, 1016, data + b"\xEE" * 8)
        got = poi_by_field_id(rs)
        if got is None:
            fail(f"POI {legend}: not decoded by field id")
        rs.next_record()
        got["length"] = rs.row_offset
        if got != want:
            fail(f"POI {legend}: by field id {got}, the golden says {want}")
    # Three consecutive records: each row ends where the next begins.
    picks = [pois[3], pois[7], pois[2]]
    rs = records.open_set(schema, 22, 1016, b"".join(p[1] for p in picks))
    at = 0
    for legend, data, want in picks:
        if rs.row_offset != at:
            fail(f"walk: {legend} starts at {rs.row_offset}, not {at}")
        got = poi_by_field_id(rs)
        rs.next_record()
        at += len(data)
    if not rs.is_eof():
        fail("walk: the data does not end after the third record")


# ---- 3. conversions ----------------------------------------------------------

def check_conversions():
    rows = 0
    for line in open(os.path.join(ENGINE_DATA, "conversions.tsv")):
        if line.startswith("#"):
            continue
        src, dst, raw, want = line.split()
        got = records.convert(bytes.fromhex(raw) + bytes(8), int(src), int(dst))
        if (got is None) != (want == "none") or (got is not None and got.hex() != want):
            fail(f"conversion {src} -> {dst} of {raw}: {got and got.hex()}, the struct table says {want}")
        rows += 1
    if rows < 1000:
        fail("conversions.tsv is short")


# ---- 4. random schemas and rows ------------------------------------------------

def random_case(rng):
    """One table: a main sub-table and a fixed child sub-table; rows for the main one."""
    ids = iter(range(100 + rng.randrange(50), 60000, 1 + rng.randrange(3)))
    child_fields = [{"id": next(ids), "type": rng.choice([1, 2, 3, 5, 6, 7])} for _ in range(1 + rng.randrange(3))]
    fields, selectors = [], []
    run = None  # the last conditional field's selector, its run's values, all sense 1
    for _ in range(2 + rng.randrange(9)):
        kind = rng.random()
        cond = None
        if selectors and rng.random() < 0.4:
            cond = [rng.choice(selectors), rng.randrange(3), rng.randrange(2)]
            # Conditional fields of the selector of the conditional field
            # before are alternatives that share their space: only
            # mutually exclusive ones (sense 1, new values) are valid.
            if run and cond[0] == run[0]:
                fresh = [v for v in range(3) if v not in run[1]]
                cond = [cond[0], fresh[0], 1] if run[2] and fresh else None
        if cond:
            run = (cond[0], ({cond[1]} | run[1]) if run and run[0] == cond[0] else {cond[1]}, cond[2] == 1)
        if kind < 0.2:
            unit = rng.choice([1, 2, 3])
            bits = 8 * {1: 4, 2: 2, 3: 1}[unit]
            group = []
            while bits > 0 and len(group) < 6:
                w = 1 + rng.randrange(min(bits, 12))
                sf = {"id": next(ids), "bits": w}
                if w <= 15 and rng.random() < 0.5:
                    sf["selector"] = True
                group.append(sf)
                bits -= w
            f = {"id": next(ids), "type": unit, "group": group}
        elif kind < 0.35:
            f = {"id": next(ids), "type": rng.choice([1, 2, 3, 5, 6, 7]), "selector": True}
        elif kind < 0.45:
            f = {"id": next(ids), "type": rng.choice([1, 2, 3, 5, 6, 7, 8, 9]), "array": 1 + rng.randrange(4)}
        elif kind < 0.55:
            f = {"id": next(ids), "type": rng.choice([10, 11])}
        elif kind < 0.62:
            count = {"id": next(ids), "type": 2}
            f = {"id": next(ids), "type": 1, "variable": True, "child": 3}
            if cond:
                count["if"] = cond
                f["if"] = cond
            fields.append(count)
            fields.append(f)
            break  # a reader cannot step over a child set it does not read
        else:
            f = {"id": next(ids), "type": rng.choice([1, 2, 3, 4, 5, 6, 7, 8, 9, 12])}
        if cond and "group" not in f:
            f["if"] = cond
        fields.append(f)
        if f.get("selector"):
            selectors.append(f["id"])
        for sf in f.get("group", []):
            if sf.get("selector") and "if" not in f:
                selectors.append(sf["id"])
    desc = {"version": [0x30000, 0], "tables": [{"id": 20 + rng.randrange(10), "subtables": [
        {"key": 1, "fields": fields}, {"key": 2, "fields": []}, {"key": 3, "fields": child_fields}]}]}
    # Sub-table 2 is listed but unused, so the child's index (2) differs from its key (3).
    tid = desc["tables"][0]["id"]

    def value(t, rng):
        if t in (1, 2, 3):
            return rng.randrange(1 << (8 * records.type_size(t))) if rng.random() < 0.7 else rng.randrange(3)
        if t in (5, 6, 7, 4):
            bits = 8 * records.type_size(t)
            return rng.randrange(-(1 << (bits - 1)), 1 << (bits - 1))
        if t == 8:
            return struct.unpack("<f", struct.pack("<f", rng.uniform(-1e6, 1e6)))[0]
        if t == 9:
            return rng.uniform(-1e12, 1e12)
        if t == 12:
            return rng.randrange(1 << 32)
        if t == 10:
            return "".join(rng.choice("abcxyz019 ") for _ in range(rng.randrange(20)))
        return "".join(rng.choice("abc\u00e9\u4e2d\u6587") for _ in range(rng.randrange(12)))

    def make_row(fs):
        row, sel = {}, {}
        for f in fs:
            present = True
            if "if" in f:
                s, v, sense = (f["if"] + [1])[:3]
                present = s in sel and (sel[s] == v) == (sense == 1)
            if "group" in f:
                if not present:
                    continue
                for sf in f["group"]:
                    v = rng.randrange(3) if sf.get("selector") else rng.randrange(1 << sf["bits"])
                    v &= (1 << sf["bits"]) - 1
                    row[str(sf["id"])] = v
                    if sf.get("selector"):
                        sel.setdefault(sf["id"], v & 0xFFFF)
                continue
            if not present:
                continue
            if f.get("variable"):
                continue  # filled in by the caller with its count
            if "array" in f:
                row[str(f["id"])] = [value(f["type"], rng) for _ in range(f["array"])]
            else:
                v = value(f["type"], rng)
                if f.get("selector"):
                    v = rng.randrange(3) if f["type"] in (1, 2, 3) or rng.random() < 0.5 else v
                    sel.setdefault(f["id"], v & 0xFFFF)
                row[str(f["id"])] = v
        return row

    rows = []
    for _ in range(1 + rng.randrange(6)):
        row = make_row(fields)
        # The child set: its count is the field before it.
        for i, f in enumerate(fields):
            if f.get("variable") and str(fields[i - 1]["id"]) in row:
                n = rng.randrange(4)
                row[str(fields[i - 1]["id"])] = n
                row[str(f["id"])] = [make_row(child_fields) for _ in range(n)]
        rows.append(row)
    return desc, tid, rows


def check_random(mapmaker, tmp, seeds):
    cases = []
    for seed in range(seeds):
        desc, tid, rows = random_case(random.Random(seed))
        cases.append((seed, desc, tid, rows, os.path.join(tmp, f"random-{seed}")))
    layouts = run_records_many(mapmaker, [(desc, {"data.p1": [{"table": tid, "key": 1, "rows": rows}]}, out)
                                          for _, desc, tid, rows, out in cases])
    for (seed, desc, tid, rows, out), layout in zip(cases, layouts):
        schema = records.load_schema(open(os.path.join(out, "data.ad"), "rb").read())
        data = open(os.path.join(out, "data.p1"), "rb").read()
        got = decode_rows(schema, tid, 1, data, desc)
        if got["offsets"] != layout["data.p1"]["segments"][0]["rows"]:
            fail(f"seed {seed}: row offsets {got['offsets']} differ from the writer's")
        if got["rows"] != rows:
            fail(f"seed {seed}: decoded rows differ:\n got  {got['rows']}\n want {rows}")


def flatten(row, tdesc, sdesc, prefix=""):
    """Lines "path<TAB>value" of a row, as the engine's corpus test prints
    what it decodes: integers in decimal, floats as their bits, texts as
    hex of their bytes (UTF-16LE for wide texts), arrays comma-separated,
    a child set as its row count and then its rows' lines under id/k/."""
    def one(t, v):
        if t == 8:
            return str(struct.unpack("<I", struct.pack("<f", v))[0])
        if t == 9:
            return str(struct.unpack("<Q", struct.pack("<d", v))[0])
        if t == 10:
            return v.encode("latin-1").hex()
        if t == 11:
            return v.encode("utf-16-le", "surrogatepass").hex()
        return str(v)
    lines = []
    for f in sdesc["fields"]:
        for sf in f.get("group", []):
            if str(sf["id"]) in row:
                lines.append(f"{prefix}{sf['id']}\t{row[str(sf['id'])]}")
        key = str(f["id"])
        if "group" in f or key not in row:
            continue
        v = row[key]
        if f.get("variable"):
            child = next(s for s in tdesc["subtables"] if s["key"] == f["child"])
            lines.append(f"{prefix}{key}\trows={len(v)}")
            for k, r in enumerate(v):
                lines += flatten(r, tdesc, child, f"{prefix}{key}/{k}/")
        elif "array" in f:
            lines.append(f"{prefix}{key}\t" + ",".join(one(f["type"], e) for e in v))
        else:
            lines.append(f"{prefix}{key}\t{one(f['type'], v)}")
    return lines


def write_corpus(mapmaker, out, seeds):
    """The random cases for the engine's reader: per seed a folder with
    data.ad, data.p1 (table id in table.txt) and expected.tsv."""
    os.makedirs(out, exist_ok=True)
    cases = []
    for seed in range(seeds):
        desc, tid, rows = random_case(random.Random(seed))
        cases.append((desc, tid, rows, os.path.join(out, str(seed))))
    layouts = run_records_many(mapmaker, [(desc, {"data.p1": [{"table": tid, "key": 1, "rows": rows}]}, d)
                                          for desc, tid, rows, d in cases])
    for (desc, tid, rows, d), layout in zip(cases, layouts):
        tdesc, sdesc = description_of(desc, tid, 1)
        with open(os.path.join(d, "expected.tsv"), "w") as f:
            f.write(f"table\t{tid}\n")
            for i, row in enumerate(rows):
                f.write(f"row\t{layout['data.p1']['segments'][0]['rows'][i]}\n")
                for line in flatten(row, tdesc, sdesc):
                    f.write(line + "\n")
            f.write(f"end\t{layout['data.p1']['size']}\n")
    with open(os.path.join(out, "count.txt"), "w") as f:
        f.write(f"{seeds}\n")


def main():
    if sys.argv[1] == "--corpus":
        write_corpus(sys.argv[3], sys.argv[2], int(sys.argv[4]) if len(sys.argv) > 4 else 100)
        return
    mapmaker = sys.argv[1]
    seeds = int(sys.argv[2]) if len(sys.argv) > 2 else 150
    with tempfile.TemporaryDirectory(prefix="corvane-records-") as tmp:
        check_golden(mapmaker, tmp)
        check_pois(mapmaker, tmp)
        check_conversions()
        check_random(mapmaker, tmp, seeds)
    print("records: goldens, POI records, conversions and random schemas agree")


if __name__ == "__main__":
    main()
