"""Decoders of the compiled map-data files, written from the format
descriptions (docs/MAPDATA.md and the engine's reading of each file), not
from the compiler's code.  Each turns a file back into the JSON that
`mapmaker dump` prints for it; each raises DecodeError on a damaged file.
"""
import struct
import zlib

import records


class DecodeError(Exception):
    pass


class Reader:
    def __init__(self, data, name):
        self.data = data
        self.name = name

    def take(self, fmt, at):
        size = struct.calcsize(fmt)
        if at < 0 or at + size > len(self.data):
            raise DecodeError(f"{self.name}: {size} bytes at {at} lie past the end ({len(self.data)})")
        return struct.unpack_from(fmt, self.data, at)


def decode_dgini(data):
    """CR LF lines; every line must end with CR LF (a last line without CR is not read)."""
    if not data.endswith(b"\r\n"):
        raise DecodeError("dg.ini: the last line does not end with CR LF")
    text = data.decode("cp936")
    lines = text.split("\r\n")[:-1]
    for line in lines:
        if "\n" in line or "\r" in line:
            raise DecodeError("dg.ini: a bare LF or CR inside a line")
    return {"lines": lines}


def decode_v1(data, name="data.v1"):
    """Prompt texts: LF lines "<key>:<text>" in code page 936, each key once."""
    if not data.endswith(b"\n"):
        raise DecodeError(f"{name}: the last line does not end with LF")
    lines = {}
    for raw in data.split(b"\n")[:-1]:
        if len(raw) > 499:
            raise DecodeError(f"{name}: a line longer than 499 bytes")
        key, sep, text = raw.decode("cp936").partition(":")
        if not sep or key in lines:
            raise DecodeError(f"{name}: a line without a key or a key twice: {key!r}")
        lines[key] = text
    if len(lines) > 800:
        raise DecodeError(f"{name}: more than 800 lines")
    return {"lines": lines}


def rect(values):
    return [values[0], values[1], values[2], values[3]]


def decode_roads(block, count, name):
    """Road records of 36 bytes: +0 u32 road id, +4 rectangle, +20 u16 point
    count n, +22 byte (bits 0-5 name count k, bits 6-7 direction), +23 byte
    label length m, +24 u32 geometry offset, +28/+32 the first point.  At
    the geometry: n - 1 pairs (i16 dx, i16 dy), k u32 long-name offsets, k
    u32 short-name offsets, m label bytes (code page 936, kept as hex)."""
    r = Reader(block, name)
    if 36 * count > len(block):
        raise DecodeError(f"{name}: {count} road records do not fit in {len(block)} bytes")
    out = []
    for k in range(count):
        rid, x0, y1, x1, y0, n, names, m, geometry, x, y = r.take("<IiiiiHBBIii", 36 * k)
        if n == 0:
            raise DecodeError(f"{name}: road {k} without points")
        k_names, direction = names & 0x3F, names >> 6
        points = [[x, y]]
        for i in range(n - 1):
            dx, dy = r.take("<hh", geometry + 4 * i)
            x, y = x + dx, y + dy
            points.append([x, y])
        at = geometry + 4 * (n - 1)
        longs = list(r.take(f"<{k_names}I", at)) if k_names else []
        shorts = list(r.take(f"<{k_names}I", at + 4 * k_names)) if k_names else []
        at += 8 * k_names
        if at + m > len(block):
            raise DecodeError(f"{name}: road {k} label past the end")
        out.append({"id": rid, "dir": direction, "rect": [x0, y1, x1, y0], "points": points, "long": longs,
                    "short": shorts, "label": block[at:at + m].hex()})
    return out


def decode_areas(block, count, name):
    """Area records of 32 bytes: +0 rectangle, +16 u16 point count n, +18
    byte name 1 length (UTF-16 units), +19 byte name 2 length (bytes of code
    page 936, kept as hex), +20 u32 points offset, +24 u32 name 1 offset,
    +28 u32 name 2 offset; offsets from the start of the inflated block."""
    r = Reader(block, name)
    if 32 * count > len(block):
        raise DecodeError(f"{name}: {count} area records do not fit in {len(block)} bytes")
    out = []
    for k in range(count):
        x0, y1, x1, y0, n, len1, len2, pts, name1, name2 = r.take("<iiiiHBBIII", 32 * k)
        points = [list(r.take("<ii", pts + 8 * i)) for i in range(n)]
        if name1 + 2 * len1 > len(block) or name2 + len2 > len(block):
            raise DecodeError(f"{name}: area {k} names past the end")
        text2 = block[name2:name2 + len2]
        text2.decode("cp936")  # must be valid code page 936
        out.append({"rect": [x0, y1, x1, y0], "points": points,
                    "name": block[name1:name1 + 2 * len1].decode("utf-16-le"), "name2": text2.hex()})
    return out


def decode_lines(block, count, name):
    """Line records of 24 bytes: +0 rectangle, +16 u16 point count n, +18
    two bytes 0, +20 u32 points offset."""
    r = Reader(block, name)
    if 24 * count > len(block):
        raise DecodeError(f"{name}: {count} line records do not fit in {len(block)} bytes")
    out = []
    for k in range(count):
        x0, y1, x1, y0, n, _z, pts = r.take("<iiiiHHI", 24 * k)
        out.append({"rect": [x0, y1, x1, y0], "points": [list(r.take("<ii", pts + 8 * i)) for i in range(n)]})
    return out


def decode_districts(block, count, name):
    r = Reader(block, name)
    out = []
    for k in range(count):
        x0, y1, x1, y0, n, _unused, offset = r.take("<iiiiHHI", 36 * k)
        (code,) = r.take("<I", 36 * k + 32)
        ring = [list(r.take("<ii", offset + 8 * i)) for i in range(n)]
        out.append({"code": code, "rect": [x0, y1, x1, y0], "ring": ring})
    return out


def decode_dsp(data, name="DSP"):
    """First head 128 bytes, second head 104 bytes, 28-byte nodes from 232,
    44-byte directory records from 232 + 28 N (leaf offsets relative to there),
    layer 0 = district block."""
    r = Reader(data, name)
    if data[:4] != b"DSP\0":
        raise DecodeError(f"{name}: no DSP tag")
    version, date, build, schema = r.take("<IIHH", 8)
    attribution = data[64:128].split(b"\0", 1)[0].decode("ascii")
    (n,) = r.take("<I", 128 + 16)
    (size,) = r.take("<I", 128 + 24)
    (inner,) = r.take("<I", 128 + 28)
    if size != 28 * n or inner > n:
        raise DecodeError(f"{name}: second head damaged (N {n}, size {size}, inner {inner})")
    nodes = []
    for i in range(n):
        nid, x0, y1, x1, y0, leaf, count, _u, offset = r.take("<iiiiiBBHI", 232 + 28 * i)
        nodes.append({"id": nid, "rect": [x0, y1, x1, y0], "leaf": leaf != 0, "count": count, "offset": offset})
    # Walk the tree from the root; every node once, children after their parent.
    seen = set()
    leaves = []
    stack = [0] if n else []
    while stack:
        i = stack.pop()
        if i in seen:
            raise DecodeError(f"{name}: node {i} reached twice")
        seen.add(i)
        node = nodes[i]
        if node["leaf"]:
            leaves.append(node)
            continue
        if node["offset"] % 28:
            raise DecodeError(f"{name}: child offset not a multiple of 28")
        first = node["offset"] // 28
        if first <= i or first + node["count"] > n or node["count"] == 0:
            raise DecodeError(f"{name}: children of node {i} out of order or out of range")
        stack.extend(range(first + node["count"] - 1, first - 1, -1))
    if len(seen) != n or len(leaves) != n - inner:
        raise DecodeError(f"{name}: {n} nodes, {len(seen)} reachable, {len(leaves)} leaves, {inner} inner")
    area = 232 + 28 * n
    sheets = []
    for leaf in sorted(leaves, key=lambda x: x["id"]):
        layers, districts, roads, areas, lines, locator = [], [], [], [], [], None
        for k in range(leaf["count"]):
            at = area + leaf["offset"] + 44 * k
            layer, _u, items, data_offset, _u2, raw_size, z_size = r.take("<HHIIIII", at)
            layers.append(layer)
            if layer == 93:
                # The POI locator is stored as it is: one unread byte, then
                # the sheet's section offset in data.p4.
                if k != leaf["count"] - 1:
                    raise DecodeError(f"{name}: POI locator not the last directory record")
                (locator,) = r.take("<I", data_offset + 1)
                continue
            if z_size == 0:
                raise DecodeError(f"{name}: directory record without data")
            z = data[data_offset:data_offset + z_size]
            if data_offset + z_size > len(data):
                raise DecodeError(f"{name}: layer data past the end")
            try:
                block = zlib.decompress(z)
            except zlib.error as e:
                raise DecodeError(f"{name}: layer data does not inflate: {e}")
            if len(block) != raw_size:
                raise DecodeError(f"{name}: inflated size {len(block)} differs from {raw_size}")
            if layer == 0:
                districts = decode_districts(block, items, name)
            elif layer in (1, 2) or 102 <= layer <= 110:
                areas.append({"layer": layer, "records": decode_areas(block, items, name)})
            elif layer == 3:
                lines.append({"layer": layer, "records": decode_lines(block, items, name)})
            elif 4 <= layer <= 10 or 111 <= layer <= 127:
                roads.append({"layer": layer, "records": decode_roads(block, items, name)})
            else:
                raise DecodeError(f"{name}: layer {layer} is none of 0-10, 93 and 102-127")
        sheets.append({"id": leaf["id"], "rect": leaf["rect"], "layers": layers, "districts": districts,
                       "areas": areas, "lines": lines, "roads": roads, "locator": locator})
    return {
        "head": {"tag": "DSP", "version": version, "date": date, "build": build, "schema": schema,
                 "attribution": attribution},
        "nodes": n,
        "inner": inner,
        "sheets": sheets,
        "_tree": nodes,
    }


def decode_names(data, name="names"):
    """{u8 L, L UTF-16LE units} one after another."""
    out, at = [], 0
    while at < len(data):
        length = data[at]
        end = at + 1 + 2 * length
        if end > len(data):
            raise DecodeError(f"{name}: entry at {at} runs past the end")
        out.append([at, data[at + 1:end].decode("utf-16-le")])
        at = end
    return {"entries": out}


def decode_poi_names(data, initials_from=None, name="data.p2"):
    """data.p2: name entries {u8 L, L UTF-16LE units} up to the first
    initials entry, then initials entries {u8 L, L ASCII bytes}.  Where the
    initials begin is known only from data.p4's records (`initials_from`,
    None: no initials)."""
    end = len(data) if initials_from is None else initials_from
    if end > len(data):
        raise DecodeError(f"{name}: initials offset {end} past the end")
    out = decode_names(data[:end], name)
    initials, at = [], end
    while at < len(data):
        length = data[at]
        if at + 1 + length > len(data):
            raise DecodeError(f"{name}: initials entry at {at} runs past the end")
        text = data[at + 1:at + 1 + length].decode("ascii")
        if not text.isalpha() or not text.isupper():
            raise DecodeError(f"{name}: initials entry at {at} is not upper-case letters: {text!r}")
        initials.append([at, text])
        at += 1 + length
    out["initials"] = initials
    return out


# The layers of the street records beside the POI layers, with the class
# code of their records: roads, house numbers, crossings.
STREET_CLASS = {0xFFFD: 40000, 0xFFFE: 30000, 0xFFFF: 20000}


def decode_p4(data, name="data.p4"):
    """u32 C; u8 layer count, u8 first layer, u32 longest name, u32 0, u32
    longest address; C grid records {u32 sheet, u32 section, i32 base x, i32
    base y}; a section {u16 K, K x {u16 layer, u32 list}} (the POI layers of
    the header, then 0xFFFD roads, 0xFFFE house numbers, 0xFFFF crossings);
    a list {u32 P, u32 S, S bytes of records}.  Records through the record layout decoder
    of the record tests."""
    import test_records
    r = Reader(data, name)
    (count,) = r.take("<I", 0)
    layers, first, longest_name, zero, longest_address = r.take("<BBIII", 4)
    if zero != 0:
        raise DecodeError(f"{name}: reserved header word {zero}")
    if 18 + 16 * count > len(data):
        raise DecodeError(f"{name}: {count} grid records do not fit")
    grid = [list(r.take("<IIii", 18 + 16 * i)) for i in range(count)]
    starts = sorted(g[1] for g in grid if g[1])
    sections, seen_name = [], 0
    for index, (sheet, section, bx, by) in enumerate(grid):
        if not section:
            continue
        if section < 18 + 16 * count:
            raise DecodeError(f"{name}: section of sheet {sheet} inside the grid records")
        following = [s for s in starts if s > section]
        end = following[0] if following else len(data)
        (k,) = r.take("<H", section)
        out_layers = []
        for j in range(k):
            layer, list_at = r.take("<HI", section + 2 + 6 * j)
            if not first <= layer < first + layers and layer not in STREET_CLASS:
                raise DecodeError(f"{name}: layer {layer} outside the header's {first}..{first + layers - 1}")
            p, size = r.take("<II", list_at)
            if list_at < section or list_at + 8 + size > end:
                raise DecodeError(f"{name}: list of layer {layer} outside its section")
            at, stop, pois = list_at + 8, list_at + 8 + size, []
            for _ in range(p):
                try:
                    poi = test_records.poi_by_layout(data[at:stop], base=(bx, by, sheet))
                except (ValueError, struct.error, UnicodeDecodeError) as e:
                    raise DecodeError(f"{name}: POI record at {at}: {e}")
                if poi["block"] != index:
                    raise DecodeError(f"{name}: POI at {at} names grid record {poi['block']}, not {index}")
                out_layers_poi = {"id": at}
                out_layers_poi.update(poi)
                pois.append(out_layers_poi)
                at += poi["length"]
            if at != stop:
                raise DecodeError(f"{name}: {p} records of layer {layer} end at {at}, the list at {stop}")
            out_layers.append({"layer": layer, "offset": list_at, "pois": pois})
        sections.append({"sheet": sheet, "offset": section, "layers": out_layers})
    return {"header": {"count": count, "layers": layers, "first": first, "longest_name": longest_name,
                       "longest_address": longest_address},
            "grid": grid, "sections": sections}


def first_initials(p4):
    """The smallest initials offset the records of a decoded data.p4 use."""
    offsets = [poi["initials"] for s in p4["sections"] for layer in s["layers"] for poi in layer["pois"]
               if poi["initials"] != 0xFFFFFFFF]
    return min(offsets) if offsets else None


def decode_short_names(data, name="data.r2"):
    """{u8 L < 120, L bytes of code page 936}; the dump gives the bytes as hex."""
    out, at = [], 0
    while at < len(data):
        length = data[at]
        if length >= 120:
            raise DecodeError(f"{name}: entry at {at} of {length} bytes (120 or more)")
        end = at + 1 + length
        if end > len(data):
            raise DecodeError(f"{name}: entry at {at} runs past the end")
        data[at + 1:end].decode("cp936")  # must be valid code page 936
        out.append([at, data[at + 1:end].hex()])
        at = end
    return {"entries": out}


def decode_tmc(data, name="TMC"):
    """24-byte head (NUL-terminated magic, @20 breadth count), 12-byte breadth
    entries {key, offset, count}, 8-byte records; location records point at
    {u8 flag, u16 count, count points}."""
    r = Reader(data, name)
    magic = data[:20].split(b"\0", 1)[0].decode("ascii", "replace")
    if magic.startswith("TMCLINKTABL"):
        magic = "TMCLINKTABL"
    elif magic != "TMCDATAPT":
        raise DecodeError(f"{name}: unknown magic {magic!r}")
    (count,) = r.take("<I", 20)
    if 24 + 12 * count > len(data):
        raise DecodeError(f"{name}: {count} breadth entries do not fit")
    breadths, last_key = [], None
    for b in range(count):
        key, offset, n = r.take("<III", 24 + 12 * b)
        if last_key is not None and key <= last_key:
            raise DecodeError(f"{name}: breadth keys not ascending")
        last_key = key
        if offset + 8 * n > len(data):
            raise DecodeError(f"{name}: records of breadth {key} past the end")
        records, last_code = [], None
        for k in range(n):
            code, value = r.take("<II", offset + 8 * k)
            if last_code is not None and code <= last_code:
                raise DecodeError(f"{name}: codes of breadth {key} not ascending")
            last_code = code
            if magic == "TMCLINKTABL":
                records.append({"code": code, "road": value})
            else:
                flag, npts = r.take("<BH", value)
                pts = [list(r.take("<ii", value + 3 + 8 * i)) for i in range(npts)]
                records.append({"code": code, "flag": flag, "points": pts})
        breadths.append({"key": key, "records": records})
    return {"magic": magic, "breadths": breadths}


def decode_f1(data, name="data.f1"):
    """N u16, L u16, L descriptors {2 unread, u16 slots}, N 40-byte entries
    {u16 id, 2 unread, u32 level-record offset, char[32] folder}, per set L
    level records {2 unread, i16 count, u32 list offset}, u32 lists."""
    r = Reader(data, name)
    n, levels = r.take("<HH", 0)
    if n > 98:
        raise DecodeError(f"{name}: {n} data sets (at most 98)")
    slots = [r.take("<HH", 4 + 4 * i)[1] for i in range(levels)]
    sets = []
    for k in range(n):
        at = 4 + 4 * levels + 40 * k
        sid, _u, rec = r.take("<HHI", at)
        raw = data[at + 8:at + 40]
        if b"\0" not in raw:
            raise DecodeError(f"{name}: folder name of set {k} not terminated")
        folder = raw.split(b"\0", 1)[0].decode("ascii")
        if sid != k or not folder or "/" in folder or "\\" in folder or ".." in folder:
            raise DecodeError(f"{name}: entry {k} has id {sid} or folder {folder!r}")
        lists = []
        for lv in range(levels):
            _u, count, offset = r.take("<HhI", rec + 8 * lv)
            ids = [r.take("<I", offset + 4 * i)[0] for i in range(max(count, 0))]
            lists.append(ids)
        sets.append({"id": sid, "folder": folder, "levels": lists})
    return {"levels": slots, "sets": sets}


MAP_LAYER_IDS = {0: (1, 127), 1: (1, 127), 2: (1, 127), 3: (1, 127), 4: (0, 9), 5: (0, 0), 6: (0, 12), 7: (0, 1)}
DETAIL_NAMES = ("NorMaxLevel", "NorNorLevel", "NorMinLevel")


def _elements(node):
    return [c for c in node if isinstance(c.tag, str)]


def _positional(node):
    """Attribute values in document order (ElementTree keeps it)."""
    return list(node.attrib.values())


def _ids(text, dsp_map, name):
    lo, hi = MAP_LAYER_IDS.get(dsp_map, (1, 0))
    parts = text.split("*")
    if len(parts) not in (1, 2) or not all(p.strip().isdigit() for p in parts):
        raise DecodeError(f"{name}: layer ids {text!r} are not n or n*m")
    a, b = int(parts[0]), int(parts[-1])
    if a < lo or b > hi or a > b:
        raise DecodeError(f"{name}: layer ids {text!r} outside {lo}..{hi} of display map {dsp_map}")
    return range(a, b + 1)


def decode_mapcfg(data, name="mapcfg.dat", day_name="NorDayColor"):
    """The style file as the engine reads it: attributes by position except
    the named ones, ranges expanded, detail entries applied in order."""
    try:
        return _decode_mapcfg(data, name, day_name)
    except (ValueError, IndexError, KeyError) as e:
        raise DecodeError(f"{name}: malformed style entry ({e})")


def _decode_mapcfg(data, name, day_name):
    import xml.etree.ElementTree as ET
    try:
        text = data.decode("ascii")
        root = ET.fromstring(text)
    except (UnicodeDecodeError, ET.ParseError) as e:
        raise DecodeError(f"{name}: not an ASCII XML document ({e})")
    scale = root.find("Scale")
    if scale is None:
        raise DecodeError(f"{name}: no Scale element")
    count, values = _positional(scale)[:2]
    values = [float(v) for v in values.split(",")]
    if int(count) != len(values) or not 1 <= len(values) <= 50:
        raise DecodeError(f"{name}: scale count {count} for {len(values)} values")
    out = {"scale": values}
    day = root.find(day_name)
    if day is None:
        raise DecodeError(f"{name}: no day element {day_name}")
    maps = {}
    for group in _elements(day):
        dsp_map = int(_positional(group)[0])
        styles = maps.setdefault(dsp_map, {})
        for entry in _elements(group):
            pen, brush, font = _elements(entry)[:3]
            p = _positional(pen)
            k = int(p[2], 16)
            if k > 50:
                raise DecodeError(f"{name}: width count {k} above 50")
            widths = [int(w) for w in p[3].split(",")] if k else []
            if len(widths) != k or len(widths) != len(values):
                raise DecodeError(f"{name}: {len(widths)} widths for count {k} and {len(values)} scale levels")
            style_at = 4 if k else 3
            f = _positional(font)
            style = {"pen": [int(p[0], 16), int(p[1], 16), widths, int(p[style_at])],
                     "brush": int(_positional(brush)[0], 16),
                     "font": [int(f[0], 16), int(f[1], 16), int(f[2]), int(f[3])]}
            for i in _ids(_positional(entry)[0], dsp_map, name):
                styles[i] = style
    out["day"] = {"name": day_name, "background": int(_positional(day)[0], 16),
                  "maps": {str(m): [dict(s, id=i) for i, s in sorted(st.items())] for m, st in sorted(maps.items())}}
    out["detail"] = {}
    for detail_name in DETAIL_NAMES:
        el = root.find(detail_name)
        if el is None:
            raise DecodeError(f"{name}: no detail element {detail_name}")
        state = {}
        for group in _elements(el):
            dsp_map = int(_positional(group)[0])
            for entry in _elements(group):
                keys = list(entry.attrib)
                if "LayerID" not in entry.attrib or "GStart" not in entry.attrib:
                    raise DecodeError(f"{name}: a detail entry without LayerID or GStart")
                at = keys.index("GStart")
                if len(keys) < at + 4:
                    raise DecodeError(f"{name}: a detail entry short of levels")
                r = [int(entry.attrib[k]) for k in keys[at:at + 4]]
                for a, b in ((r[0], r[1]), (r[2], r[3])):
                    if (a, b) != (0, 0) and not 1 <= a <= b <= len(values):
                        raise DecodeError(f"{name}: show range {a}..{b} is neither 1-based nor 0..0")
                level = int(entry.attrib.get("DataLevel", 255))
                for i in _ids(entry.attrib["LayerID"], dsp_map, name):
                    per = state.setdefault(dsp_map, {}).setdefault(i, [[0, 0, 0, 0] for _ in range(8)])
                    for d in range(8):
                        if level == 255 or d == level:
                            per[d] = list(r)
        out["detail"][detail_name] = {str(m): [{"id": i, "levels": per} for i, per in sorted(st.items())]
                                      for m, st in sorted(state.items())}
    return out


def decode(path_in_set, data, sibling=None):
    """Chooses the decoder by the file's name.  `sibling(name)` gives the
    bytes of another file of the same folder (data.p2 needs data.p4)."""
    base = path_in_set.rsplit("/", 1)[-1]
    parts = base.split(".")
    if len(parts) > 2:  # a damaged copy "<name>.<what>" of mapmaker mutate
        base = ".".join(parts[:2])
    if base == "dg.ini":
        return decode_dgini(data)
    if base in ("data.a11", "data.a10", "data.a8", "data.a6"):
        out = decode_dsp(data, base)
        out.pop("_tree")
        return out
    if base == "data.p2":
        p4 = sibling("data.p4") if sibling else None
        return decode_poi_names(data, first_initials(decode_p4(p4)) if p4 is not None else None, base)
    if base == "data.p4":
        return decode_p4(data, base)
    if base == "data.r1":
        return decode_names(data, base)
    if base == "data.r2":
        return decode_short_names(data, base)
    if base.endswith(".t1") or base.endswith(".t2"):
        return decode_tmc(data, base)
    if base == "data.f1":
        return decode_f1(data, base)
    if base in ("data.v1", "data.v1.en"):
        return decode_v1(data, base)
    if base == "mapcfg.dat":
        return decode_mapcfg(data, base)
    if base in ("data.j2", "data.a2", "data.b0", "data.i1"):
        import pictures
        return pictures.decode_pack(data, base)
    if base == "data.a12":
        import a12
        folder = path_in_set.rsplit("/", 2)[-2] if path_in_set.count("/") >= 1 else ""
        try:
            f1 = sibling("data.f1") if sibling and folder == "basemap" else None
            if f1 is not None:
                # The local layout: the base file with every set's file.
                sets = [(sibling(f"../{s['folder']}/data.a12"), s["levels"][-1]) for s in decode_f1(f1)["sets"]]
                return a12.graph_json(a12.local(data, [(d, order) for d, order in sets if d is not None]))
            if sibling and sibling("../basemap/data.f1") is not None:
                return a12.set_summary(data)
            return a12.decode(data)
        except (a12.A12Error, struct.error, IndexError) as e:
            raise DecodeError(f"{base}: {e}")
    if base == "data.j1":
        import pictures
        return pictures.decode_j1(data, base)
    if base == "data.ad":
        try:
            return records.load_schema(data).describe()
        except records.RecordError as e:
            raise DecodeError(f"data.ad: {e}")
    import search
    if base in search.FILES:
        try:
            return search.decode(base, data)
        except search.SearchError as e:
            raise DecodeError(str(e))
    raise DecodeError(f"no decoder for {path_in_set}")


if __name__ == "__main__":
    import json
    import sys

    if len(sys.argv) != 2:
        sys.exit("usage: decode.py FILE   (prints the file's content as JSON, as `mapmaker dump` gives it)")
    try:
        print(json.dumps(decode(sys.argv[1], open(sys.argv[1], "rb").read()), indent=1))
    except DecodeError as e:
        sys.exit(f"decode.py: {e}")
