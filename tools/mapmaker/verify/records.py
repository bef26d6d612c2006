"""A second reader of the record system, written from the description of
the record schema file (data.ad) and of record sets, not from the engine's
code: schema loading, record sizes, field location with the forward walk
and one restart, group scans, selector conditions, type conversions and
child sets.  Record sets here work on bytes in memory.

Failures are quiet as in the engine: a field access answers None, a child
set that cannot be cut is None; load_schema raises RecordError.
"""
import struct


class RecordError(Exception):
    pass


ARRAY, VARIABLE, GROUP, SELECTOR, CONDITIONAL, FIXED = 0x1, 0x4, 0x8, 0x20, 0x40, 0x80000000
SIZES = {1: 4, 2: 2, 3: 1, 4: 8, 5: 4, 6: 2, 7: 1, 8: 4, 9: 8, 12: 4, 13: 16, 14: 8, 15: 12, 16: 4, 17: 4}
INTEGER = {1: "<I", 2: "<H", 3: "<B", 4: "<q", 5: "<i", 6: "<h", 7: "<b"}
UNSIGNED = {1, 2, 3}


def type_size(t):
    return SIZES.get(t, 0)


def format_code(a, b):
    if (a, b) == (0x20003, 0):
        return 0
    if (a, b) == (0x30000, 0):
        return 1
    return 100


class Field:
    def __init__(self, raw):
        (self.id, self.flags, self.type, self.count, self.sub, _,
         self.selector, self.value) = struct.unpack("<HIBBBBHH", raw)
        self.subfields = []

    def describe(self):
        d = {"id": self.id, "flags": self.flags, "type": self.type, "count": self.count, "sub": self.sub}
        if self.flags & GROUP:
            d["subfields"] = [s.describe() for s in self.subfields]
        else:
            d["selector"] = self.selector
            d["value"] = self.value
        return d


class SubTable:
    pass


def record_size(fields):
    """The largest row; -1 from a variable field on.  The alternative
    tracking starts fresh for every sub-table."""
    total = 0
    last_sel, last_val, last_size = 0, 0xFFFF, 0
    for f in fields:
        if f.flags & VARIABLE:
            return -1
        if f.type == 255:
            raise RecordError(f"field {f.id}: type 255")
        if f.flags & ARRAY:
            if not type_size(f.type):
                raise RecordError(f"array field {f.id} of a type without size")
            total += f.count * type_size(f.type)
            continue
        size = {10: 256, 11: 511}.get(f.type, type_size(f.type))
        if not size:
            raise RecordError(f"field {f.id} of type {f.type} has no size")
        if f.flags & CONDITIONAL:
            if f.selector == last_sel and f.value != last_val:
                if size > last_size:
                    total += size - last_size
                    last_size = size
                last_val = f.value
                continue
            if f.selector != last_sel:
                last_sel, last_val, last_size = f.selector, f.value, size
        total += size
    return total


def load_schema(data):
    def take(fmt, at):
        n = struct.calcsize(fmt)
        if at < 0 or at + n > len(data):
            raise RecordError(f"{n} bytes at {at} lie past the end of data.ad ({len(data)})")
        return struct.unpack_from(fmt, data, at)

    a, = take("<I", 1)
    b, = take("<H", 7)
    count, = take("<B", 13)
    groups = []
    for g in range(count):
        gid, goff = take("<BI", 14 + 5 * g)
        rid, tcount = take("<BB", goff)
        if rid != gid:
            raise RecordError(f"group record at {goff} has id {rid}, the directory says {gid}")
        tables = []
        for t in range(tcount):
            tid, toff = take("<BI", goff + 2 + 5 * t)
            rtid, scount = take("<BB", toff)
            if rtid != tid:
                raise RecordError(f"table record at {toff} has id {rtid}, the group says {tid}")
            subs = []
            for s in range(scount):
                soff, = take("<I", toff + 2 + 4 * s)
                st = SubTable()
                st.key, st.attributes, st.index, fcount, st.extra = take("<HIBBH", soff)
                if st.index != s:
                    raise RecordError(f"sub-table {st.key} has index {st.index} at position {s}")
                at = soff + 10
                st.fields = []
                st.fixed = True
                for _ in range(fcount):
                    f = Field(data[at:at + 14] if at + 14 <= len(data) else take("14s", at)[0])
                    at += 14
                    if f.flags & GROUP:
                        for _ in range(f.count):
                            sf = Field(take("14s", at)[0])
                            at += 14
                            if sf.flags & GROUP:
                                raise RecordError(f"subfield {sf.id} is itself a group")
                            f.subfields.append(sf)
                    f.fixed = not (f.flags & (VARIABLE | CONDITIONAL)) and f.type != 255 and type_size(f.type) > 0
                    st.fixed = st.fixed and f.fixed
                    st.fields.append(f)
                subs.append(st)
            for st in subs:
                st.record_size = record_size(st.fields)
            tables.append({"id": tid, "subs": subs})
        groups.append({"id": gid, "tables": tables})
    return Schema(a, b, groups)


class Schema:
    def __init__(self, a, b, groups):
        self.version = (a, b)
        self.groups = groups

    def table(self, tid):
        for g in self.groups:
            for t in g["tables"]:
                if t["id"] == tid:
                    return t
        return None

    def sub(self, tid, key):
        t = self.table(tid)
        for s in (t["subs"] if t else []):
            if s.key == key:
                return s
        return None

    def describe(self):
        return {"version": list(self.version), "groups": [
            {"id": g["id"], "tables": [{"id": t["id"], "subtables": [
                {"key": s.key, "attributes": s.attributes, "extra": s.extra, "recordSize": s.record_size,
                 "fields": [f.describe() for f in s.fields]} for s in t["subs"]]} for t in g["tables"]]}
            for g in self.groups]}


def convert(raw, src, dst):
    """Bytes of a value stored as type src, converted to type dst; None for
    pairs without a conversion."""
    if src == dst:
        return raw[:type_size(src)]
    if src in INTEGER and dst in INTEGER:
        v, = struct.unpack(INTEGER[src], raw[:type_size(src)])
        size = type_size(dst)
        v &= (1 << (8 * size)) - 1
        return v.to_bytes(size, "little")
    if src in INTEGER and dst in (8, 9):
        v, = struct.unpack(INTEGER[src], raw[:type_size(src)])
        return struct.pack("<f" if dst == 8 else "<d", float(v))
    if src in (8, 9):
        d, = struct.unpack("<f" if src == 8 else "<d", raw[:type_size(src)])
        if dst in (8, 9):
            return struct.pack("<f" if dst == 8 else "<d", d)
        if dst in INTEGER:
            if d != d or abs(d) >= 2.0 ** 63:
                return None  # outside every integer: not defined
            v = int(d)  # toward zero
            if dst in UNSIGNED:
                v &= 0xFFFFFFFF
            elif dst != 4:
                v = v & 0xFFFFFFFF
            size = type_size(dst)
            return (v & ((1 << (8 * size)) - 1)).to_bytes(size, "little")
        return None
    if (src, dst) in ((1, 12), (12, 1)):
        return raw[:4]
    return None


class RecordSet:
    """A cursor over the rows of one sub-table in a byte range."""

    def __init__(self, schema_table, sub, data, parent=None):
        self.table = schema_table
        self.sub = sub
        self.data = data  # bytearray shared with children (views: start, end)
        self.start = 0
        self.end = len(data)
        self.parent = parent
        self.row = 0
        self.row_offset = 0
        self.cursor = 0
        self.field_offset = 0
        self.keys = {}
        self.bits = 0

    # -- bytes ------------------------------------------------------------
    def size(self):
        return self.end - self.start

    def read(self, delta, n):
        pos = self.row_offset + self.field_offset + delta
        if pos < 0 or pos + n > self.size():
            return None
        return bytes(self.data[self.start + pos:self.start + pos + n])

    def is_eof(self):
        return self.row_offset >= self.size()

    # -- fields -----------------------------------------------------------
    def present(self, f):
        if not (f.flags & CONDITIONAL):
            return True
        if f.selector not in self.keys:
            return False
        return (self.keys[f.selector] == (f.value & 0x7FFF)) == bool(f.value & 0x8000)

    def add_key(self, fid, value):
        self.keys.setdefault(fid, value & 0xFFFF)

    def field_size(self, f):
        if f.flags & VARIABLE or f.type == 255:
            return -1
        if f.flags & ARRAY:
            return f.count * type_size(f.type) if type_size(f.type) else -1
        if f.type in (10, 11):
            n = self.read(0, 1)
            if n is None:
                return -1
            return 1 + n[0] * (1 if f.type == 10 else 2)
        return type_size(f.type) or -1

    def skip(self, f):
        if not self.present(f):
            self.cursor += 1
            return True
        size = self.field_size(f)
        if size < 0 or self.field_offset + size > 0xFFFF:
            return False
        if self.row_offset + self.field_offset + size > self.size():
            return False
        if f.flags & SELECTOR and not f.flags & GROUP:
            if size not in (1, 2, 4):
                return False
            raw = self.read(0, size)
            self.add_key(f.id, int.from_bytes(raw[:2], "little"))
        self.field_offset += size
        self.cursor += 1
        return True

    def scan_group(self, g, fid):
        size = type_size(g.type)
        if size not in (1, 2, 4):
            return None
        raw = self.read(0, size)
        if raw is None:
            return None
        unit = int.from_bytes(raw, "little") << (32 - 8 * size)
        for sf in g.subfields:
            w = sf.count
            value = 0 if w == 0 else (unit if w >= 32 else unit >> (32 - w))
            unit = 0 if w >= 32 else (unit << w) & 0xFFFFFFFF
            if sf.flags & SELECTOR:
                self.add_key(sf.id, value)
            if sf.id == fid:
                self.bits = value
                return True
        return False

    def search(self, fid):
        fields = self.sub.fields
        while self.cursor < len(fields):
            d = fields[self.cursor]
            if d.id == fid:
                if self.present(d):
                    return 1, d
                self.cursor += 1
                return 3, d
            if d.flags & GROUP and self.present(d):
                hit = self.scan_group(d, fid)
                if hit is None:
                    return 0, None
                if hit:
                    return 2, d
            if not self.skip(d):
                return 0, None
        return 0, None

    def locate(self, fid):
        r = self.search(fid)
        if r[0]:
            return r
        self.cursor = 0
        self.field_offset = 0
        return self.search(fid)

    def get_int(self, fid, width=4, typ=None):
        """The field's value as the requested type (None: its own type)."""
        r, f = self.locate(fid)
        if r == 2:
            if width not in (1, 2, 4):
                return None
            return self.bits & ((1 << (8 * width)) - 1)
        if r != 1:
            return None
        size = self.field_size(f)
        if size < 0 or size > width or f.flags & (ARRAY | VARIABLE) or f.type in (10, 11):
            return None
        raw = self.read(0, size)
        if raw is None:
            return None
        if f.flags & SELECTOR:
            self.add_key(f.id, int.from_bytes(raw[:2], "little"))
        typ = typ or f.type
        out = convert(raw + bytes(8), f.type, typ)
        if out is None:
            return None
        self.field_offset += size
        self.cursor += 1
        return value_of(out, typ)

    def get_string(self, fid):
        r, f = self.locate(fid)
        if r != 1 or f.type not in (10, 11):
            return None
        n = self.read(0, 1)
        if n is None:
            return None
        unit = 1 if f.type == 10 else 2
        raw = self.read(1, n[0] * unit)
        if raw is None:
            return None
        self.field_offset += 1 + n[0] * unit
        self.cursor += 1
        return raw if f.type == 10 else raw.decode("utf-16-le", "surrogatepass")

    def get_array(self, fid, typ=None):
        r, f = self.locate(fid)
        if r != 1 or not f.flags & ARRAY:
            return None
        size = self.field_size(f)
        raw = self.read(0, size) if size > 0 else None
        if raw is None:
            return None
        es = type_size(f.type)
        typ = typ or f.type
        out = []
        for i in range(f.count):
            v = convert(raw[i * es:(i + 1) * es] + bytes(8), f.type, typ)
            if v is None:
                return None
            out.append(value_of(v, typ))
        self.field_offset += size
        self.cursor += 1
        return out

    # -- rows -------------------------------------------------------------
    def next_record(self):
        if self.sub is None:
            return False
        self.locate_forward_end()
        self.row_offset += self.field_offset
        self.row += 1
        self.cursor = 0
        self.field_offset = 0
        self.keys = {}
        return True

    def locate_forward_end(self):
        fields = self.sub.fields
        while self.cursor < len(fields):
            d = fields[self.cursor]
            if d.id == 0:
                return
            if d.flags & GROUP and self.present(d):
                if self.scan_group(d, 0) is None:
                    return
            if not self.skip(d):
                return

    def reset(self):
        self.row = self.row_offset = self.cursor = self.field_offset = 0
        self.keys = {}

    # -- child sets -------------------------------------------------------
    def _cut(self, sub, length):
        begin = self.row_offset + self.field_offset
        if sub is None or begin > self.size() or (length is not None and begin + length > self.size()):
            return None
        child = RecordSet(self.table, sub, self.data, parent=self)
        child.start = self.start + begin
        child.end = self.end if length is None else child.start + length
        return child

    def array_set(self, fid, n):
        r, f = self.locate(fid)
        if r != 1 or n <= 0:
            return None
        sub = self.table["subs"][f.sub] if f.sub < len(self.table["subs"]) else None
        if sub is None or sub.record_size <= 0:
            return None
        child = self._cut(sub, n * sub.record_size)
        if child is None:
            return None
        self.field_offset += n * sub.record_size
        self.cursor += 1
        return child

    def sub_set(self, fid):
        r, f = self.locate(fid)
        if r != 1:
            return None
        sub = self.table["subs"][f.sub] if f.sub < len(self.table["subs"]) else None
        child = self._cut(sub, None)
        if child is None:
            return None
        self.cursor += 1
        return child

    def end_sub_set(self):
        consumed = self.row_offset + self.field_offset
        if consumed > self.size():
            return False
        self.end = self.start + consumed
        p = self.parent
        if p is not None:
            p.field_offset = self.end - (p.start + p.row_offset)
        return True


def value_of(raw, typ):
    if typ in INTEGER:
        return struct.unpack(INTEGER[typ], raw[:type_size(typ)])[0]
    if typ == 8:
        return struct.unpack("<f", raw[:4])[0]
    if typ == 9:
        return struct.unpack("<d", raw[:8])[0]
    return raw[:type_size(typ)].hex() if typ != 12 else struct.unpack("<I", raw[:4])[0]


def open_set(schema, tid, key, data, offset=0, length=None):
    """A set over data[offset:offset + length] (to the end without length)."""
    t = schema.table(tid)
    sub = schema.sub(tid, key)
    if t is None or sub is None or offset > len(data):
        return None
    end = len(data) if length is None else min(len(data), offset + length)
    s = RecordSet(t, sub, bytearray(data))
    s.start, s.end = offset, end
    return s
