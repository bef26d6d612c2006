"""Independent decoder of the road network file data.a12, written from the
file format (not from the compiler or the engine): the national file and
the local layout's base and set files, into plain records, a networkx
MultiDiGraph of driveable road directions, and the JSON that
`mapmaker dump` gives for the file (roads with their cost inputs,
connections, border pairs).

Layout, all little-endian:
  0     128  head (version words at 8..19)
  128   60   network head: +20 tree nodes N, +24 blocks B, +52 block table T
  188   4    offset of the level group lists
  192   36N  quadtree {rect 16, leaf mask, 3 reserved, 4 x u32 child}
  T     B*E  block entries {u16 id, 2, rect 16, u32 level-header offsets}
  level header {u16 R, u16 V, u32 net off, u32 net size, u32 geo off, u32 geo size}
"""
import struct

import networkx as nx


class A12Error(Exception):
    pass


def u16(b, o):
    if o + 2 > len(b):
        raise A12Error(f"u16 at {o} past the end")
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    if o + 4 > len(b):
        raise A12Error(f"u32 at {o} past the end")
    return struct.unpack_from("<I", b, o)[0]


def i32(b, o):
    if o + 4 > len(b):
        raise A12Error(f"i32 at {o} past the end")
    return struct.unpack_from("<i", b, o)[0]


def level_header(b, o):
    r, v, no, ns, go, gs = struct.unpack_from("<HHIIII", b, o)
    return {"roads": r, "nodes": v, "net": (no, ns), "geo": (go, gs)}


def decode_section(sec, first_road, first_node, block, nroads, nnodes):
    """Roads and nodes of one network section."""
    roads, nodes = [], []
    for i in range(nroads):
        o = 20 * i
        num, start, end, w6 = struct.unpack_from("<HHHH", sec, o)
        w8, w12, var = struct.unpack_from("<III", sec, o + 8)
        if num != first_road + i:
            raise A12Error(f"block {block}: road {num} out of place")
        road = {"number": num, "start": start, "end": end, "w6": w6, "w8": w8, "w12": w12,
                "c0": [], "c1": [], "c2": [], "c3": [], "forward": [], "backward": []}
        if var:
            h = u32(sec, var)
            counts = [(h >> s) & 63 for s in (0, 6, 12, 18)]
            p = var + 4
            for name in ("c1", "c0", "c3", "c2"):
                n = counts[{"c0": 0, "c1": 1, "c2": 2, "c3": 3}[name]]
                road[name] = [u16(sec, p + 2 * k) for k in range(n)]
                p += 2 * n
            for side, n in (("forward", (h >> 24) & 15), ("backward", (h >> 28) & 15)):
                for _ in range(n):
                    partner, periods = u16(sec, p), sec[p + 3]
                    p += 4
                    starts = [(u32(sec, p + 8 * k), u32(sec, p + 8 * k + 4)) for k in range(periods)]
                    ends = [(u32(sec, p + 8 * (periods + k)), u32(sec, p + 8 * (periods + k) + 4))
                            for k in range(periods)]
                    p += 16 * periods
                    road[side].append({"partner": partner, "periods": list(zip(starts, ends))})
        roads.append(road)
    for j in range(nnodes):
        o = 20 * nroads + 16 * j
        num, f = struct.unpack_from("<HH", sec, o)
        x, y = i32(sec, o + 4), i32(sec, o + 8)
        p = u32(sec, o + 12)
        node = {"number": num, "flags": f, "x": x, "y": y, "substitute": None, "second": [],
                "partner": None, "roads": []}
        if num != first_node + j:
            raise A12Error(f"block {block}: node {num} out of place")
        if f & (1 << 11):
            node["substitute"] = u32(sec, p)
            p += 4
        if f & (1 << 10):
            m = sec[p]
            node["second"] = [u16(sec, p + 1 + 2 * k) for k in range(m)]
            p += 1 + 2 * m
        if f & 1:
            node["partner"] = u32(sec, p)
            p += 4
        node["roads"] = [u16(sec, p + 2 * k) for k in range((f >> 2) & 31)]
        nodes.append(node)
    return roads, nodes


def read_blocks(files):
    """files: list of (bytes, entry size, levels held, block indexes in entry order).
    Returns {block index: {"id", "levels": {level: header}, "roads": [...], "nodes": [...]}}."""
    blocks = {}
    for data, entry, levels, order in files:
        table = u32(data, 128 + 52)
        for pos, index in enumerate(order):
            e = table + entry * pos
            b = blocks.setdefault(index, {"id": u16(data, e), "levels": {}, "file": {}})
            for k, level in enumerate(levels):
                if level in b["levels"]:
                    continue  # a block listed by two sets: the first wins
                b["levels"][level] = level_header(data, u32(data, e + 20 + 4 * k))
                b["file"][level] = data
    for index, b in blocks.items():
        first_road, first_node = 0, 0
        b["roads"], b["nodes"] = [], []
        for level in (4, 3, 2, 1, 0):
            h = b["levels"].get(level)
            if not h or (h["roads"] == 0 and h["nodes"] == 0):
                continue
            off, size = h["net"]
            sec = b["file"][level][off:off + size]
            if len(sec) != size:
                raise A12Error(f"block {index} level {level}: section past the end")
            roads, nodes = decode_section(sec, first_road, first_node, index, h["roads"], h["nodes"])
            for r in roads:
                r["level"] = level
            b["roads"] += roads
            b["nodes"] += nodes
            first_road += h["roads"]
            first_node += h["nodes"]
    return blocks


def read_expansions(data, entry, levels, blocks):
    """The expansion directory of a main file (after its level headers: one
    {u32 size, u32 offset} per block) and each block's table: i16 count K,
    K entries {u16 first, u16 second, u32 value: count in the low 8 bits,
    offset of the items from the table's start in the high 24}, items
    {u16 road, u16 flags}."""
    count, table = u32(data, 128 + 24), u32(data, 128 + 52)
    directory = table + entry * count + 20 * levels * count
    for index, b in blocks.items():
        size, off = u32(data, directory + 8 * index), u32(data, directory + 8 * index + 4)
        b["expansion"] = []
        if size == 0:
            continue
        t = data[off:off + size]
        if len(t) != size:
            raise A12Error(f"block {index}: expansion table past the end")
        for k in range(struct.unpack_from("<h", t, 0)[0]):
            first, second, value = struct.unpack_from("<HHI", t, 2 + 8 * k)
            at, n = value >> 8, value & 0xFF
            b["expansion"].append({"first": first, "second": second,
                                   "items": [[u16(t, at + 4 * i), u16(t, at + 4 * i + 2)] for i in range(n)]})
    return blocks


def national(data):
    blocks = u32(data, 128 + 24)
    if u32(data, 128 + 52) + 140 * blocks > len(data):
        raise A12Error(f"{blocks} blocks do not fit the file")
    return read_expansions(data, 40, 5, read_blocks([(data, 40, (0, 1, 2, 3, 4), list(range(blocks)))]))


def set_summary(data):
    """A set's file of the local layout: its blocks in file order with the
    road and node counts of levels 0-2."""
    count, table = u32(data, 128 + 24), u32(data, 128 + 52)
    if table + 92 * count > len(data):
        raise A12Error(f"{count} blocks do not fit the file")
    blocks = []
    for k in range(count):
        e = table + 32 * k
        heads = [level_header(data, u32(data, e + 20 + 4 * level)) for level in range(3)]
        blocks.append({"id": u16(data, e), "roads": [h["roads"] for h in heads], "nodes": [h["nodes"] for h in heads]})
    return {"blocks": blocks}


def local(base, sets):
    """base: bytes of basemap/data.a12; sets: list of (bytes, block list)."""
    blocks = u32(base, 128 + 24)
    if u32(base, 128 + 52) + 68 * blocks > len(base):
        raise A12Error(f"{blocks} blocks do not fit the file")
    return read_expansions(base, 28, 2, read_blocks([(base, 28, (3, 4), list(range(blocks)))]
                                                    + [(d, 32, (0, 1, 2), order) for d, order in sets]))


def geometry(blocks):
    """{road id: {"points": [[x, y]...], "name": data.r1 offset or None}} from the
    geometry sections: 20-byte records {u16 number, u16 point count, u32 flags
    (bit 0 name), i32 x, i32 y, u32 data offset}, the data holding point count - 1
    steps (i16 dx, i16 dy), then the name offset when flagged."""
    out = {}
    for index, level, h, sec in geometry_sections(blocks):
        if len(sec) < 20 * h["roads"]:
            raise A12Error(f"block {index} level {level}: geometry section past the end")
        for i in range(h["roads"]):
            num, count, flags, x, y, at = struct.unpack_from("<HHIiiI", sec, 20 * i)
            pts = [[x, y]]
            for k in range(count - 1):
                dx, dy = struct.unpack_from("<hh", sec, at + 4 * k)
                x, y = x + dx, y + dy
                pts.append([x, y])
            name = u32(sec, at + 4 * (count - 1)) if flags & 1 else None
            out[rid(index, num)] = {"points": pts, "name": name}
    return out


def geometry_sections(blocks):
    """(block, level, level header, geometry section bytes) of every level
    holding roads; a section reaching past its file is an error."""
    for index, b in blocks.items():
        for level, h in b["levels"].items():
            if h["roads"] == 0:
                continue
            off, size = h["geo"]
            sec = b["file"][level][off:off + size]
            if len(sec) != size:
                raise A12Error(f"block {index} level {level}: geometry section past the end")
            yield index, level, h, sec


def rid(block, number):
    return block | number << 17


def guidance_items(blocks):
    """{(block, road number): items} of every road whose geometry record
    carries guidance data.  After the point steps, the name blocks (G & 7,
    8 bytes each) and the short name ((G >> 3) & 15 bytes) come the signs
    ((G >> 7) & 255: u16 road, u8 value, u8 length t, t UTF-16 units), the
    pictures ((G >> 15) & 15: u32 road, i32 picture, i32 arrow), the first
    and second road lists ((G >> 19) & 15 and (G >> 23) & 15 u16 roads) and,
    with bit 31, the lane block: bytes u and t, then for each of them above
    15: u >> 4 lane codes and u & 15 entries {u16 road, u >> 4 codes}."""
    out = {}
    for index, level, h, sec in geometry_sections(blocks):
        for i in range(h["roads"]):
            num, count, g, _, _, at = struct.unpack_from("<HHIiiI", sec, 20 * i)
            p = at + 4 * ((count & 0x1FFF) - 1) + 8 * (g & 7) + ((g >> 3) & 15)
            signs, pictures = [], []
            for _ in range((g >> 7) & 255):
                code, value, t = u16(sec, p), sec[p + 2], sec[p + 3]
                signs.append([rid(index, code), value, sec[p + 4:p + 4 + 2 * t].decode("utf-16-le")])
                p += 4 + 2 * t
            for _ in range((g >> 15) & 15):
                road, picture, arrow = struct.unpack_from("<Iii", sec, p)
                pictures.append([rid(index, road), picture, arrow])
                p += 12
            first = [rid(index, u16(sec, p + 2 * k)) for k in range((g >> 19) & 15)]
            p += 2 * len(first)
            second = [rid(index, u16(sec, p + 2 * k)) for k in range((g >> 23) & 15)]
            p += 2 * len(second)
            lanes = b""
            if g >> 31:
                end = p + 2
                for head in sec[p:p + 2]:
                    if head > 15:
                        n = head >> 4
                        end += n + (head & 15) * (2 + n)
                lanes = sec[p:end]
                if len(lanes) != end - p:
                    raise A12Error(f"road {rid(index, num):#x}: lane block past the section")
            if signs or pictures or first or second or lanes:
                out[(index, num)] = {"road": rid(index, num), "signs": signs, "pictures": pictures,
                                     "voice": first, "toll": second, "lanes": lanes.hex()}
    return out


def graph_json(blocks):
    roads, connections, borders, marks, restrictions = [], [], [], [], []
    guidance, expansions, special = [], [], []
    items = guidance_items(blocks)
    for index in sorted(blocks):
        b = blocks[index]
        nodes = b["nodes"]
        for r in b["roads"]:
            w6, w8, w12 = r["w6"], r["w8"], r["w12"]
            me = rid(index, r["number"])
            roads.append({"id": me, "length": w8 & 0x3FFFF, "class": w6 & 15, "rank": (w6 >> 4) & 7,
                          "p": (w6 >> 7) & 7, "q": (w6 >> 10) & 3, "direction": (w6 >> 12) & 3,
                          "vehicles": (w8 >> 18) & 0xFF, "types": (w12 >> 3) & 0xFFFFFF, "kind": w12 & 3,
                          "bit27": (w12 >> 27) & 1, "bit30": (w12 >> 30) & 1, "level": r["level"],
                          "start": rid(index, r["start"]), "end": rid(index, r["end"])})
            for name, exit_bit in (("c1", 1), ("c3", 0)):
                n = nodes[r["start"] if exit_bit else r["end"]]
                listed = n["second"] if n["flags"] & (1 << 10) else n["roads"]
                for e in r[name]:
                    if (e & 15) >= len(listed):
                        raise A12Error(f"road {me:#x}: connection index past the node's list")
                    connections.append({"from": me, "exit": exit_bit, "to": rid(index, listed[e & 15]),
                                        "to_exit": (e >> 4) & 1, "turn": (e >> 5) & 7, "column": (e >> 8) & 1,
                                        "toll": (e >> 9) & 1, "junction": (e >> 10) & 3,
                                        "voice": (e >> 12) & 1, "service": (e >> 13) & 1, "extra": e >> 14})
            for side in ("forward", "backward"):
                for entry in r[side]:
                    restrictions.append({"road": me, "side": side, "partner": rid(index, entry["partner"]),
                                         "periods": [[s[0], s[1], e[0], e[1]] for s, e in entry["periods"]]})
        guidance += [items[(index, r["number"])] for r in b["roads"] if (index, r["number"]) in items]
        for e in b.get("expansion", []):
            expansions.append({"first": rid(index, e["first"]), "second": rid(index, e["second"]),
                               "items": [[rid(index, road), flags] for road, flags in e["items"]]})
        for n in nodes:
            if n["substitute"] is not None or n["second"]:
                special.append({"node": rid(index, n["number"]), "substitute": n["substitute"],
                                "second": [rid(index, r) for r in n["second"]]})
        for n in nodes:
            if n["flags"] & (1 << 1 | 1 << 12):
                marks.append({"node": rid(index, n["number"]), "light": (n["flags"] >> 1) & 1,
                              "exit": (n["flags"] >> 12) & 1})
        for n in nodes:
            if n["partner"] is not None:
                borders.append({"node": rid(index, n["number"]), "partner": n["partner"], "x": n["x"], "y": n["y"]})
    return {"roads": roads, "connections": connections, "borders": borders, "marks": marks,
            "restrictions": restrictions, "guidance": guidance, "expansions": expansions, "nodes": special}


def network_graph(blocks):
    """Driveable directions as edges between node ids (metres as weight);
    a border node and its partner's node at the same point are joined."""
    g = nx.MultiDiGraph()
    at = {}
    for index, b in blocks.items():
        for n in b["nodes"]:
            g.add_node(rid(index, n["number"]))
            if n["partner"] is not None:
                at[(n["x"], n["y"], index)] = rid(index, n["number"])
        for r in b["roads"]:
            a, z, d, length = rid(index, r["start"]), rid(index, r["end"]), (r["w6"] >> 12) & 3, r["w8"] & 0x3FFFF
            if d in (0, 1, 2):
                g.add_edge(a, z, road=rid(index, r["number"]), length=length)
            if d in (0, 1, 3):
                g.add_edge(z, a, road=rid(index, r["number"]), length=length)
    for index, b in blocks.items():
        for n in b["nodes"]:
            if n["partner"] is None:
                continue
            other = n["partner"] & 0x1FFFF
            for (x, y, blk), node in at.items():
                if blk == other and (x, y) == (n["x"], n["y"]):
                    g.add_edge(rid(index, n["number"]), node, road=None, length=0)
    return g


def decode(data):
    return graph_json(national(data))
