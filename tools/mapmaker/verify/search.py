"""Decoders of the search tables of a national data set and of the class
alias file, written from the tables' description (field ids, reading orders
and the sub-table layouts of the map-data plan), not from the compiler's
code.  Each returns the JSON `mapmaker dump` gives for the file.

All little-endian, offsets absolute in their file:

  data.s1 (t27)  u8 big count, u32 big list, u8 province count, u32 province list;
                 big {u8 code, text, u8 n, u32 sub list}, sub {u8 code, text};
                 province {u32 code, text, u8 n, u32 city list};
                 city {u32 code, text, u8 n, u32 sub-city list}, sub-city {u32 code, text};
                 text = u8 length + code page 936 bytes
  data.a1 (t5)   {u32 code, i32 x, i32 y} to the end of the file
  data.c1 (t16)  u32 n, n x {u32 code, u32 count, u32 offset}; u32 sheet ids at the offsets
  data.p1 (t19)  u32 n, n x {u32 area, u32 offset}; at an area's offset u32 b, b x {u32 low,
                 u32 high, u32 rel}; block k's entries at offset + 12 k + rel: u32 m,
                 m x {u32 number, u32 POI id}, ascending
  data.p3 (t21)  u32 n, n x {u16 character, u32 count, u32 offset}; ascending u32 POI ids
  data.p5 (t23)  {i16, u32 first}, {i16, u32 second}; at each: u32 676 then 676 x
                 {i16, u32 count, u32 offset} (ids, then the u16 match words)
  data.p6 (t24)  u32 n, n x {u16 class, u16 ranges, u32 offset}; ranges {u32 start, u32 end}
  data.r3 (t40)  u32 group bytes; groups {u16 first character, u16 s, u32 offset, u32 count};
                 records of s bytes {(s - 8) / 2 u16 rest of the word, zero-padded,
                 u32 count, u32 offset}; u32 POI ids
  Action2Class.txt  code page 936 lines "name=class name", each ending CR LF
"""
import struct


class SearchError(Exception):
    pass


FILES = ("data.s1", "data.a1", "data.c1", "data.p1", "data.p3", "data.p5", "data.p6", "data.r3", "Action2Class.txt")


class Cursor:
    def __init__(self, data, name, at=0):
        self.data, self.name, self.at = data, name, at

    def get(self, fmt):
        size = struct.calcsize("<" + fmt)
        if self.at < 0 or self.at + size > len(self.data):
            raise SearchError(f"{self.name}: {size} bytes at {self.at} lie past the end ({len(self.data)})")
        values = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += size
        return values if len(values) > 1 else values[0]

    def text(self):
        n = self.get("B")
        if self.at + n > len(self.data):
            raise SearchError(f"{self.name}: a text of {n} bytes at {self.at} runs past the end")
        raw = self.data[self.at:self.at + n]
        self.at += n
        return raw.decode("cp936")


def u32_list(data, name, offset, count, fmt="I"):
    c = Cursor(data, name, offset)
    size = struct.calcsize("<" + fmt)
    if offset + size * count > len(data):
        raise SearchError(f"{name}: a list of {count} at {offset} runs past the end")
    return [c.get(fmt) for _ in range(count)]


def decode_s1(data, name):
    head = Cursor(data, name)
    nbig, big_at, nprov, prov_at = head.get("B"), head.get("I"), head.get("B"), head.get("I")
    classes = []
    c = Cursor(data, name, big_at)
    for _ in range(nbig):
        code, text, n, sub_at = c.get("B"), c.text(), c.get("B"), c.get("I")
        s = Cursor(data, name, sub_at)
        subs = []
        for _ in range(n):
            subs.append([s.get("B"), s.text()])
        classes.append({"code": code, "name": text, "subs": subs})
    provinces = []
    c = Cursor(data, name, prov_at)
    for _ in range(nprov):
        code, text, n, city_at = c.get("I"), c.text(), c.get("B"), c.get("I")
        cities = []
        k = Cursor(data, name, city_at)
        for _ in range(n):
            ccode, ctext, m, sub_at = k.get("I"), k.text(), k.get("B"), k.get("I")
            s = Cursor(data, name, sub_at)
            subs = []
            for _ in range(m):
                subs.append([s.get("I"), s.text()])
            if m and s.at - sub_at > 54 * m and s.at != len(data):
                raise SearchError(f"{name}: the sub-city list of {ccode} is longer than 54 bytes a record")
            cities.append({"code": ccode, "name": ctext, "subs": subs})
        provinces.append({"code": code, "name": text, "cities": cities})
    return {"classes": classes, "provinces": provinces}


def decode_a1(data, name):
    if len(data) % 12:
        raise SearchError(f"{name}: {len(data)} bytes are not whole centre records")
    return {"centres": [list(struct.unpack_from("<Iii", data, k)) for k in range(0, len(data), 12)]}


def counted(data, name, fmt):
    c = Cursor(data, name)
    n = c.get("I")
    if 4 + n * struct.calcsize("<" + fmt) > len(data):
        raise SearchError(f"{name}: {n} records do not fit")
    return [list(c.get(fmt)) for _ in range(n)]


def decode_c1(data, name):
    return {"areas": [[code, u32_list(data, name, at, n)] for code, n, at in counted(data, name, "III")]}


def decode_p1(data, name):
    areas = []
    for area, at in counted(data, name, "II"):
        c = Cursor(data, name, at)
        blocks = []
        heads = [c.get("III") for _ in range(c.get("I"))]
        for index, (low, high, rel) in enumerate(heads):
            e = Cursor(data, name, at + 12 * index + rel)
            entries = [list(e.get("II")) for _ in range(e.get("I"))]
            if entries != sorted(entries) or any(not low <= n <= high for n, _ in entries):
                raise SearchError(f"{name}: the entries of block {index} of area {area} are not ascending in its bounds")
            blocks.append({"low": low, "high": high, "entries": entries})
        areas.append({"area": area, "offset": at, "blocks": blocks})
    return {"areas": areas}


def decode_p3(data, name):
    chars = []
    for ch, n, at in counted(data, name, "HII"):
        ids = u32_list(data, name, at, n)
        if ids != sorted(set(ids)):
            raise SearchError(f"{name}: the list of {ch} is not ascending")
        chars.append([ch, n, at, ids])
    return {"chars": chars}


def decode_p5(data, name):
    c = Cursor(data, name)
    _, first, _, second = c.get("h"), c.get("I"), c.get("h"), c.get("I")
    heads = []
    for at in (first, second):
        k = Cursor(data, name, at)
        if k.get("I") != 676:
            raise SearchError(f"{name}: a pair array without 676 entries")
        heads.append([k.get("hII")[1:] for _ in range(676)])
    pairs = []
    for index in range(676):
        (count, id_at), (count2, word_at) = heads[0][index], heads[1][index]
        if count != count2:
            raise SearchError(f"{name}: pair {index} has two counts")
        if not count:
            continue
        pairs.append({"pair": chr(65 + index // 26) + chr(65 + index % 26), "index": index,
                      "ids": u32_list(data, name, id_at, count), "words": u32_list(data, name, word_at, count, "H"),
                      "id_offset": id_at, "word_offset": word_at})
    return {"pairs": pairs}


def decode_p6(data, name):
    classes = []
    for code, n, at in counted(data, name, "HHI"):
        flat = u32_list(data, name, at, 2 * n)
        classes.append([code, n, at, [flat[i:i + 2] for i in range(0, len(flat), 2)]])
    return {"classes": classes}


def decode_r3(data, name):
    c = Cursor(data, name)
    length = c.get("I")
    if length % 12 or 4 + length > len(data):
        raise SearchError(f"{name}: a group list of {length} bytes")
    groups, size = [], None
    for _ in range(length // 12):
        ch, s, at, n = c.get("HHII")
        if s < 10 or s % 2:
            raise SearchError(f"{name}: a word record of {s} bytes")
        size = s if size is None else size
        words = []
        r = Cursor(data, name, at)
        for _ in range(n):
            units = [r.get("H") for _ in range((s - 8) // 2)]
            count, ids_at = r.get("I"), r.get("I")
            rest = units[:units.index(0)] if 0 in units else units
            text = struct.pack(f"<{1 + len(rest)}H", ch, *rest).decode("utf-16-le")
            words.append([text, u32_list(data, name, ids_at, count)])
        groups.append({"char": ch, "size": s, "offset": at, "count": n, "words": words})
    return {"record": size if size is not None else 10, "groups": groups}


def decode_aliases(data, name):
    text = data.decode("cp936")
    if text and not text.endswith("\r\n"):
        raise SearchError(f"{name}: the last line does not end with CR LF")
    lines = []
    for line in text.split("\r\n")[:-1]:
        if "=" not in line:
            raise SearchError(f"{name}: a line without '='")
        alias, target = line.split("=", 1)
        lines.append([alias, target])
    return {"lines": lines}


DECODERS = {"data.s1": decode_s1, "data.a1": decode_a1, "data.c1": decode_c1, "data.p1": decode_p1,
            "data.p3": decode_p3, "data.p5": decode_p5, "data.p6": decode_p6, "data.r3": decode_r3,
            "Action2Class.txt": decode_aliases}


def decode(base, data):
    try:
        return DECODERS[base](data, base)
    except (struct.error, IndexError, ValueError, UnicodeDecodeError) as e:
        raise SearchError(f"{base}: {e}")


# The first layout (record schema version 0x20003, profile v23):
#
#   data.s1 (t27)  u32 big count; big {name32, u8 code, u32 n, n x {name32, u8 code}};
#                  u32 nations (the first read); nation {i16, name32, u32 n, n x {i16 province
#                  id, name32}, u32 n, n x {u32 city code, name32}, u32 n, n x {u32 sub-city
#                  code, name32}}; name32 = 32 bytes of code page 936 up to the first NUL
#   data.x1 (t30)  per city of data.s1 {i16 city id, u16 sub-city list, u8 n}; a list
#                  {u32 code, u32 road list}; a road list {u16 n, n x {u32 name (data.s2),
#                  u32 crossings, u32 offset of the crossings from the road list}};
#                  crossings {u32 name (data.s2), i32 x, i32 y}
#   data.s2 (t28)  {u8 L, L bytes of code page 936}

def city_id(code):
    """The 16-bit city id of a division code; a municipality's is its province's."""
    province = code // 10000
    return province * 100 if province in (11, 12, 31, 50) else code // 100


def name32(c):
    raw = bytes(c.get("32B"))
    return raw.split(b"\0", 1)[0].decode("cp936")


def decode_s1_first(data, name):
    c = Cursor(data, name)
    classes = []
    for _ in range(c.get("I")):
        text, code, n = name32(c), c.get("B"), c.get("I")
        subs = []
        for _ in range(n):
            sub = name32(c)
            subs.append([c.get("B"), sub])
        classes.append({"code": code, "name": text, "subs": subs})
    if c.get("I") == 0:
        return {"classes": classes, "provinces": [], "nation": ""}
    c.get("h")
    nation = name32(c)
    provinces = [(c.get("H"), name32(c)) for _ in range(c.get("I"))]
    cities = [(c.get("I"), name32(c)) for _ in range(c.get("I"))]
    subs = [(c.get("I"), name32(c)) for _ in range(c.get("I"))]
    out = []
    for pid, ptext in provinces:
        listed = []
        for code, text in cities:
            if code // 10000 != pid:
                continue
            mine = [[s, stext] for s, stext in subs if city_id(s) == city_id(code)]
            listed.append({"code": code, "name": text, "subs": mine})
        out.append({"code": pid * 10000, "name": ptext, "cities": listed})
    return {"classes": classes, "provinces": out, "nation": nation}


def decode_s2(data, name):
    c = Cursor(data, name)
    entries = []
    while c.at < len(data):
        at = c.at
        entries.append([at, c.text()])
    return {"entries": entries}


def decode_x1(data, name, s1, s2):
    """`s1`, `s2`: the decoded data.s1 (its city count) and data.s2 (road names)."""
    names = {at: text for at, text in decode_s2(s2, "data.s2")["entries"]}
    ncities = sum(len(p["cities"]) for p in s1["provinces"])
    c = Cursor(data, name)
    heads = [c.get("HHB") for _ in range(ncities)]
    cities, lists = [], []
    for cid, at, n in heads:
        k = Cursor(data, name, at)
        subs = [list(k.get("II")) for _ in range(n)]
        cities.append({"id": cid, "offset": at, "subs": subs})
        lists += [(code, roads) for code, roads in subs if roads]
    roads_out = []
    for code, at in lists:
        k = Cursor(data, name, at)
        roads = []
        for _ in range(k.get("H")):
            text_at, count, rel = k.get("III")
            x = Cursor(data, name, at + rel)
            crossings = []
            for _ in range(count):
                other, px, py = x.get("Iii")
                crossings.append({"name": names[other], "x": px, "y": py})
            roads.append({"name": names[text_at], "offset": at + rel, "crossings": crossings})
        roads_out.append({"area": code, "offset": at, "roads": roads})
    return {"cities": cities, "roads": roads_out}


def decode_first_layout(base, data, sibling):
    """data.s1, data.x1 and data.s2 of a first-layout set; `sibling(name)`
    gives the bytes of another file of the folder."""
    try:
        if base == "data.s1":
            return decode_s1_first(data, base)
        if base == "data.s2":
            return decode_s2(data, base)
        return decode_x1(data, base, decode_s1_first(sibling("data.s1"), "data.s1"), sibling("data.s2"))
    except (struct.error, IndexError, KeyError, ValueError, UnicodeDecodeError) as e:
        raise SearchError(f"{base}: {e}")
