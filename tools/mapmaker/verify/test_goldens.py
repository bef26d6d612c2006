"""Byte goldens: the files built from golden-fixture.json compared with bytes
written here by hand from the format descriptions (never from the compiler).
Run by run_checks.py with the two output folders."""
import json
import os
import struct
import zlib

# Sheet (114, 565): edges round(k * 100000 / 12).
SHEET = (950000, 4716667, 958333, 4708333)  # min x, max y, max x, min y


def le(fmt, *values):
    return struct.pack("<" + fmt, *values)


def utf16(text):
    return text.encode("utf-16-le")


def check(label, got, want):
    if got != want:
        raise AssertionError(f"golden {label}:\n got  {got.hex()}\n want {want.hex()}")


def check_national(folder):
    a11 = open(f"{folder}/map/data.a11", "rb").read()
    # First head: tag, version 3.0, date word 2013 << 16 | 803, build 1, schema 1, attribution at 64.
    head = b"DSP\0" + bytes(4) + le("IIHH", 0x00030000, (2013 << 16) | 803, 1, 1) + bytes(44)
    head += b"(c) OpenStreetMap contributors, ODbL".ljust(64, b"\0")
    check("DSP first head", a11[:128], head)
    check("DSP second head", a11[128:232], bytes(16) + le("IIII", 1, 0, 28, 0) + bytes(72))
    # One node: the root is the only sheet: id 0, its rectangle, leaf, six
    # directory records (districts, railway, tertiary roads, waterway,
    # forest, POI locator) at 0.
    check("DSP node", a11[232:260], le("iiiiiBBHI", 0, *SHEET, 1, 6, 0, 0))
    # Each directory record: layer, 0, item count, data offset, 0, inflated
    # size, compressed size, twenty bytes 0; the data follow in directory
    # order right after the six records, each one zlib stream.
    blocks = {}
    # Layer 0: one district record, then its closed ring.
    ring = [(951000, 4711000), (952000, 4711000), (952000, 4712000), (951000, 4712000), (951000, 4711000)]
    record = le("iiii", 951000, 4712000, 952000, 4711000) + le("HHI", 5, 0, 36) + bytes(8) + le("I", 900101)
    blocks[0] = (1, record + b"".join(le("ii", x, y) for x, y in ring))
    # Layer 102: the forest "Bärenwald": rectangle, 5 points, name 1 of 9
    # UTF-16 units, name 2 "Baerenwald" (code page 936 has no ä) of 10
    # bytes; points at 32, name 1 at 72, name 2 at 90.
    forest = [(953000, 4711000), (954000, 4711000), (954000, 4712000), (953000, 4712000), (953000, 4711000)]
    blocks[102] = (1, le("iiii", 953000, 4712000, 954000, 4711000) + le("HBBIII", 5, 9, 10, 32, 72, 90) +
                 b"".join(le("ii", x, y) for x, y in forest) + utf16("Bärenwald") + b"Baerenwald")
    # Layer 3: the railway, two points at 24.
    blocks[3] = (1, le("iiii", 950500, 4714500, 954500, 4710500) + le("HHI", 2, 0, 24) +
                 le("iiii", 950500, 4710500, 954500, 4714500))
    # Layer 7 (tertiary roads), two records: way 1 west to east through the
    # junction, way 2 south to north; each the id of the network road it
    # begins with (way 1's first piece is road 0, way 2's road 2: both ways
    # cut at the junction, numbered by way), both ways open; one name each
    # (data.r1 offsets 23 and 0, data.r2 1 and 4) and the reference as the label.
    roads = le("IiiiiHBBIii", 0, 951000, 4713000, 953000, 4713000, 3, 1, 2, 72, 951000, 4713000)
    roads += le("IiiiiHBBIii", 2 << 17, 952000, 4714000, 952000, 4712000, 3, 1, 6, 90, 952000, 4712000)
    roads += le("hhhh", 1000, 0, 1000, 0) + le("II", 23, 1) + b"25"
    roads += le("hhhh", 0, 1000, 0, 1000) + le("II", 0, 4) + b"Baer 1"
    blocks[7] = (2, roads)
    # Layer 10: the stream "Mühlbach" as a road record: no road id, no
    # direction, one name (data.r1 offset 48, data.r2 the empty entry 0), no
    # label; one step north.
    blocks[10] = (1, le("IiiiiHBBIii", 0xFFFFFFFF, 950100, 4714800, 950100, 4710200, 2, 1, 0, 36, 950100, 4710200) +
                  le("hh", 0, 4600) + le("II", 48, 0))
    at = 232 + 28 + 6 * 44
    for k, layer in enumerate([0, 3, 7, 10, 102]):
        d = 260 + 44 * k
        lid, zero, items, offset, zero2, raw, zsize = struct.unpack_from("<HHIIIII", a11, d)
        check(f"DSP directory record of layer {layer}", a11[d:d + 44],
              le("HHIIIII", layer, 0, blocks[layer][0], at, 0, len(blocks[layer][1]), zsize) + bytes(20))
        check(f"DSP layer {layer}", zlib.decompress(a11[offset:offset + zsize]), blocks[layer][1])
        at += zsize
    # The POI locator last: stored as it is (5 bytes), one unread byte and
    # the sheet's section offset in data.p4 (34, after the 18-byte head and
    # the one grid record).
    check("POI locator directory", a11[480:524], le("HHIIIII", 93, 0, 1, at, 0, 5, 5) + bytes(20))
    check("POI locator", a11[at:], b"\0" + le("I", 34))

    # data.p4: head (one grid record, 58 POI layers from 11, longest name 12
    # units (Hauptstrasse), no addresses), the grid record (sheet 0, section
    # at 34, base = the sheet's south-west corner), the section (layers 31,
    # 67, then 0xFFFD roads and 0xFFFF crossings), then each list {count,
    # size, records}.  POI records: flags (bit 15 + data level), area code
    # 900101, grid index 0, no road (0xFFFF: none within 50 m), class = layer, name and
    # initials offsets in data.p2, position from the base.
    p4 = open(f"{folder}/map/data.p4", "rb").read()
    want = le("IBBIII", 1, 58, 11, 12, 0, 0) + le("IIii", 0, 34, 950000, 4708333)
    want += le("H", 4) + le("HI", 31, 60) + le("HI", 67, 92) + le("HI", 0xFFFD, 124) + le("HI", 0xFFFF, 192)
    want += le("II", 1, 24) + le("HIHHHIIHH", 0x9000, 900101, 0, 0xFFFF, 31, 48, 67, 1500, 3167)
    want += le("II", 1, 24) + le("HIHHHIIHH", 0xC000, 900101, 0, 0xFFFF, 67, 0xFFFFFFFF, 0xFFFFFFFF, 1600, 3267)
    # Both streets lie outside Balzers (area 0), each one piece whose middle
    # is their shared node (9.52, 47.13), 2000 and 4667 units from the base.
    # A road record: flags 0x0002 (child list), class 40000, its name, its
    # initials, the position, one child: the crossing named by the other
    # street (records at 200 and 224).  Road index: the network road of the
    # record's name nearest to it, the lower number on a tie (Bäckergasse,
    # way 2: roads 2 and 3 meet there, so 2; Hauptstrasse, way 1: 0).
    want += le("II", 2, 60)
    want += le("HIHHHIIHH", 0x0002, 0, 0, 2, 40000, 0, 63, 2000, 4667) + le("HI", 1, 200)
    want += le("HIHHHIIHH", 0x0002, 0, 0, 0, 40000, 23, 65, 2000, 4667) + le("HI", 1, 224)
    # The crossings at that node, class 20000, no flags, the road they name.
    want += le("II", 2, 48)
    want += le("HIHHHIIHH", 0, 0, 0, 0, 20000, 23, 65, 2000, 4667)
    want += le("HIHHHIIHH", 0, 0, 0, 2, 20000, 0, 63, 2000, 4667)
    check("data.p4", p4, want)

    p2 = open(f"{folder}/map/data.p2", "rb").read()
    # The names in UTF-16 order (at 0, 23, 48), then their initials (at 63,
    # 65, 67; ä goes on the run of letters, so Bäckergasse gives B).
    check("data.p2 entries", p2, bytes([11]) + utf16("Bäckergasse") + bytes([12]) + utf16("Hauptstrasse") +
          bytes([7]) + utf16("Rathaus") + bytes([1]) + b"B" + bytes([1]) + b"H" + bytes([1]) + b"R")
    r1 = open(f"{folder}/map/data.r1", "rb").read()
    check("data.r1 entries", r1, bytes([11]) + utf16("Bäckergasse") + bytes([12]) + utf16("Hauptstrasse") +
          bytes([8]) + utf16("Mühlbach"))
    r2 = open(f"{folder}/map/data.r2", "rb").read()
    check("data.r2 entries", r2, bytes([0]) + bytes([2]) + b"25" + bytes([6]) + b"Baer 1")

    t2 = open(f"{folder}/map/synthetic-tmc-points.t2", "rb").read()
    want = b"TMCDATAPT".ljust(20, b"\0") + le("I", 1)
    want += le("III", 0, 36, 1)  # breadth entry: key 0, records at 36, one record
    want += le("II", 1, 44)  # location code 1, point list at 44
    want += le("BH", 0, 1) + le("ii", 952000, 4713000)
    check("TMC location table", t2, want)
    t1 = open(f"{folder}/map/synthetic-tmc-links.t1", "rb").read()
    want = b"TMCLINKTABL".ljust(20, b"\0") + le("I", 1) + le("III", 0, 36, 4)
    want += le("IIIIIIII", 1, 0, 2, 1 << 17, 3, 2 << 17, 4, 3 << 17)
    check("TMC link table", t1, want)

    check_search_tables(folder)
    check_search_goldens("golden", folder)

    ini = open(f"{folder}/map/dg.ini", "rb").read()
    check("dg.ini", ini, b"[map_data_path]\r\n[tmp_data_path]\r\n"
          b"data.t1=\\SDMMC\\Map\\synthetic-tmc-links.t1\r\ndata.t2=\\SDMMC\\Map\\synthetic-tmc-points.t2\r\n"
          b"[ThematicMap_Path]\r\n[user_data]\r\n")


def text(t):
    """A text field of the search tables: its byte length, then code page 936."""
    b = t.encode("cp936")
    return bytes([len(b)]) + b


def check_search_tables(folder):
    """The search tables of the fixture's set, one record of each sub-table
    at least, laid out field by field as the tables' reader takes them."""
    m = f"{folder}/map"
    # data.s1, second layout: 14 big classes from 10, one province at 608.
    # The first big class: code 12, 交通运输, 8 sub classes from 182, whose
    # first is 12 公交车站.  The province: 900000 Liechtenstein (the name
    # kept), 2 cities from 631; the first city 900100, 6 sub-cities from 688.
    s1 = open(f"{m}/data.s1", "rb").read()
    check("data.s1 head", s1[:10], le("BIBI", 14, 10, 1, 608))
    check("data.s1 first big class", s1[10:25], bytes([12]) + text("交通运输") + le("BI", 8, 182))
    check("data.s1 first sub class", s1[182:192], bytes([12]) + text("公交车站"))
    check("data.s1 province", s1[608:631], le("I", 900000) + text("Liechtenstein") + le("BI", 2, 631))
    check("data.s1 first city", s1[631:659], le("I", 900100) + text("Wahlkreis Oberland") + le("BI", 6, 688))
    # data.a1: the centre of the only district with a ring (9.51-9.52,
    # 47.11-47.12) for it, its city and its province.
    check("data.a1", open(f"{m}/data.a1", "rb").read(),
          le("Iii", 900000, 951500, 4711500) + le("Iii", 900100, 951500, 4711500) +
          le("Iii", 900101, 951500, 4711500))
    # data.c1: 13 areas (2 cities, 11 districts) of 12 bytes from 4; the
    # lists from 4 + 13 x 12 = 160.  The one sheet (id 0) for 900100 and
    # 900101; every other area has none, its offset the end of the lists.
    c1 = open(f"{m}/data.c1", "rb").read()
    want = le("I", 13) + le("III", 900100, 1, 160) + le("III", 900101, 1, 164)
    for code in (900102, 900103, 900104, 900105, 900106, 900200, 900201, 900202, 900203, 900204, 900205):
        want += le("III", code, 0, 168)
    check("data.c1", c1, want + le("II", 0, 0))
    # data.p6: 61 sub classes (the 58 POI layers 11-68, then the street
    # pseudo-classes 253-255) in code order, 8 bytes each from 4; the
    # ranges from 4 + 61 x 8 = 492: one per breadth of a class, the byte
    # span of its records in data.p4 (above: 68-92, 100-124, 132-192,
    # 200-248).
    p6 = open(f"{m}/data.p6", "rb").read()
    check("data.p6 count", p6[:4], le("I", 61))
    check("data.p6 first class", p6[4:12], le("HHI", 11, 0, 492))
    check("data.p6 class 31", p6[4 + 20 * 8:12 + 20 * 8], le("HHI", 31, 1, 492))
    check("data.p6 class 67", p6[4 + 56 * 8:12 + 56 * 8], le("HHI", 67, 1, 500))
    check("data.p6 street classes", p6[4 + 58 * 8:492], le("HHIHHIHHI", 253, 1, 508, 254, 0, 516, 255, 1, 516))
    check("data.p6 ranges", p6[492:], le("IIIIIIII", 68, 92, 100, 124, 132, 192, 200, 248))
    # data.p3: the 15 characters of the indexed names (Rathaus and the
    # street records: roads at 132 and 162, crossings at 200 and 224) in
    # UTF-16 order B H R a c e g h k p r s t u ä, 10-byte records from 4,
    # id lists from 154: B's two (132, 224), H's two, then R's one at 170.
    p3 = open(f"{m}/data.p3", "rb").read()
    check("data.p3 count", p3[:4], le("I", 15))
    check("data.p3 record of R", p3[24:34], le("HII", ord("R"), 1, 170))
    check("data.p3 lists of B and R", p3[154:162] + p3[170:174], le("III", 132, 224, 68))
    # data.r3: words Bäckergasse, Hauptstrasse, Rathaus grouped by first
    # character; the longest has 12 characters, so a record is 8 + 2 x 11 =
    # 30 bytes: the rest of the word padded with zeros to 22 bytes, count,
    # list offset.  Groups of 12 bytes from 4 (36 bytes), records from 40,
    # lists from 130.  R is the third group: its record at 100, list at 146.
    r3 = open(f"{m}/data.r3", "rb").read()
    check("data.r3 groups", r3[:4], le("I", 36))
    check("data.r3 group R", r3[28:40], le("HHII", ord("R"), 30, 100, 1))
    check("data.r3 word Rathaus", r3[100:130], utf16("athaus").ljust(22, b"\0") + le("II", 1, 146))
    check("data.r3 list of Rathaus", r3[146:150], le("I", 68))
    # data.p5: no letter pair, every name's initials being one letter
    # (Bäckergasse gives B): both directories of 676 entries (from 12 and
    # 6776) with empty entries (BC, k = 1 x 26 + 2 = 28, among them), and
    # no list after them (12 + 2 x 6764 = 13540 bytes).
    p5 = open(f"{m}/data.p5", "rb").read()
    check("data.p5 heads", p5[:16], le("hIhII", 0, 12, 0, 6776, 676))
    check("data.p5 entry BC", p5[16 + 28 * 10:26 + 28 * 10] + p5[6780 + 28 * 10:6790 + 28 * 10],
          le("hIIhII", 28, 0, 0, 28, 0, 0))
    check("data.p5 without lists", p5[13540:], b"")
    # Action2Class.txt: name=sub class name lines, code page 936, CRLF.
    alias = open(f"{m}/Action2Class.txt", "rb").read()
    check("Action2Class.txt first lines", alias[:32],
          "Restaurant=餐厅\r\nGasthaus=餐厅\r\n".encode("cp936"))


GOLDENS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "search-goldens.json")


def pack(fields):
    """The bytes of a golden part's typed fields."""
    out = b""
    for kind, value, *rest in fields:
        if kind in ("u8", "u16", "i16", "u32", "i32"):
            out += le({"u8": "B", "u16": "H", "i16": "h", "u32": "I", "i32": "i"}[kind], value)
        elif kind == "text":
            out += text(value)
        elif kind == "name32":
            out += value.encode("cp936").ljust(32, b"\0")
        elif kind == "chars":
            out += value.encode("cp936")
        elif kind == "utf16":
            out += utf16(value).ljust(rest[0], b"\0")
        else:
            raise ValueError(f"unknown field kind {kind}")
    return out


def check_search_goldens(which, folder):
    """The goldens of search-goldens.json for one built set: each part byte
    for byte at its offset, and the file's length where stated."""
    goldens = [g for g in json.load(open(GOLDENS, encoding="utf-8"))["goldens"] if g["set"] == which]
    if not goldens:
        raise AssertionError(f"golden: no search golden for the set {which}")
    for g in goldens:
        data = open(f"{folder}/map/{g['file']}", "rb").read()
        if "size" in g and len(data) != g["size"]:
            raise AssertionError(f"golden {g['name']}: {g['file']} has {len(data)} bytes, not {g['size']}")
        for part in g["parts"]:
            want = pack(part["fields"])
            check(f"{g['name']} at {part['at']}", data[part["at"]:part["at"] + len(want)], want)
        decoded = decoded_values(which, g["file"], folder)
        for key, want in g["values"].items():
            if key in decoded and decoded[key] != want:
                raise AssertionError(f"golden {g['name']}: search.py decodes {key} as {decoded[key]}, not {want}")


def decoded_values(which, base, folder):
    """What search.py decodes from a built file, under the golden value keys
    that a table answers alone (names of classes and aliases need the whole
    data set and are left to the engine's test)."""
    import search
    read = lambda name: open(f"{folder}/map/{name}", "rb").read()  # noqa: E731
    out = {}
    if which == "v23":
        d = search.decode_first_layout(base, read(base), read)
        if base == "data.s1":
            out["nation"] = d["nation"]
            for c in d["classes"]:
                out[f"big_class:{c['code']}"] = c["name"]
                out.update({f"sub_class:{code}": name for code, name in c["subs"]})
            for p in d["provinces"]:
                out.setdefault(f"province_by_name:{p['name']}", p["code"] // 10000)
                for c in p["cities"]:
                    out.setdefault(f"city_by_name:{c['name']}", search.city_id(c["code"]))
                    for code, name in c["subs"]:
                        out.setdefault(f"sub_city_by_name:{name}", code)
        elif base == "data.x1":
            out.update({f"sub_city_roads:{code}": at for c in d["cities"] for code, at in c["subs"]})
        else:
            out.update({f"address:{at}": text.split("#")[0] for at, text in d["entries"]})
        return out
    if base not in search.DECODERS:
        return out
    d = search.decode(base, read(base))
    if base == "data.s1":
        for c in d["classes"]:
            out[f"big_class:{c['code']}"] = c["name"]
            out.update({f"sub_class:{code}": name for code, name in c["subs"]})
        for p in d["provinces"]:
            out.setdefault(f"province_by_name:{p['name']}", p["code"])
            for c in p["cities"]:
                out.setdefault(f"city_by_name:{c['name']}", c["code"])
                out[f"province_of_city:{c['code']}"] = p["code"]
                for code, name in c["subs"]:
                    out.setdefault(f"sub_city_by_name:{name}", code)
                    out[f"city_of_sub_city:{code}"] = c["code"]
    elif base == "data.a1":
        for code, x, y in d["centres"]:
            out[f"city_centre:{code}"] = out[f"sub_city_centre:{code}"] = [x, y]
    elif base == "data.c1":
        for code, ids in d["areas"]:
            out[f"city_breadths:{code}"] = out[f"sub_city_breadths:{code}"] = ids
    elif base == "data.p6":
        out.update({f"class_range:{code & 0xFF}": [n, at] for code, n, at, _ in d["classes"]})
    elif base == "data.p3":
        out.update({f"char:{ch}": [n, at] for ch, n, at, _ in d["chars"]})
    elif base == "data.r3":
        out.update({f"word:{g['char']}": [g["char"], g["size"], g["offset"], g["count"]] for g in d["groups"]})
    elif base == "data.p1":
        out.update({f"phone:{a['area']}": a["offset"] for a in d["areas"]})
    elif base == "data.p5":
        out.update({f"initials:{k}": [0, 0, 0] for k in range(676)})
        for pair in d["pairs"]:
            out[f"initials:{pair['index']}"] = [len(pair["ids"]), pair["id_offset"], pair["word_offset"]]
            out[f"initials_node:{pair['pair']}"] = {"ids": pair["ids"], "positions": [w & 0x3F for w in pair["words"]]}
    return out


def check_basemap(folder):
    f1 = open(f"{folder}/map/basemap/data.f1", "rb").read()
    want = le("HH", 2, 3) + le("HH", 0, 1) * 3  # two sets, three levels of one slot each
    want += le("HHI", 0, 0, 96) + b"oberland".ljust(32, b"\0")
    want += le("HHI", 1, 0, 120) + b"unterland".ljust(32, b"\0")
    # Oberland: level 2, 1, 0 each list the one slot; Unterland owns nothing.
    want += le("HhI", 0, 1, 144) + le("HhI", 0, 1, 148) + le("HhI", 0, 1, 152)
    want += le("HhI", 0, 0, 156) * 3
    want += le("III", 0, 0, 0)
    check("data.f1", f1, want)
    # The set that owns nothing keeps the global node array with an empty directory.
    a11 = open(f"{folder}/map/unterland/data.a11", "rb").read()
    check("empty-directory leaf", a11[232:260], le("iiiiiBBHI", 0, *SHEET, 1, 0, 0, 0))
    if len(a11) != 260:
        raise AssertionError("golden: a set without sheets has no directory or data")


def check_junctions(folder):
    """The fixture's one junction: four network roads (way 1 cut at node 2 gives
    ids 0 and 1 << 17, way 2 gives 2 << 17 and 3 << 17), so every road
    enters and leaves to the three others; data.j2 holds the background
    (entry 0) and the twelve arrows in (entering, leaving) order."""
    j1 = open(f"{folder}/map/data.j1", "rb").read()
    head = bytes(8) + le("IIHH", 0x00030000, (2013 << 16) | 803, 1, 1) + bytes(108)
    index = le("I", 1) + le("III", 0, 4, 16)
    infos = b""
    for n in range(4):
        index += le("II", n << 17, (48 + 36 * n) << 4 | 3)
        others = [m for m in range(4) if m != n]
        infos += b"".join(le("HHII", m, 0, 0, 1 + 3 * n + k) for k, m in enumerate(others))
    check("data.j1", j1, head + index + infos)
    j2 = open(f"{folder}/map/data.j2", "rb").read()
    count, _, _, offset, size, raw = struct.unpack_from("<IIIIII", j2, 0)
    check("data.j2 count", le("I", count), le("I", 13))
    bmp = zlib.decompress(j2[offset:offset + size])
    # The background: 120 x 90, 8 bits, three colours (ground, road edge, road).
    check("background head", bmp[:2] + bmp[10:30] + bmp[46:50],
          b"BM" + le("IIiiHH", 54 + 12, 40, 120, 90, 1, 8) + le("I", 3))
    if len(bmp) != raw or len(bmp) != 54 + 12 + 120 * 90:
        raise AssertionError(f"golden: background of {len(bmp)} bytes")


def run(national, basemap):
    check_national(national)
    check_junctions(national)
    check_basemap(basemap)
