/*
 * Turns a JSON description of record tables into a schema in memory, writes that schema out as
 * data.ad or as JSON, and encodes JSON rows into the bytes the schema prescribes.
 * ParseRecordSchema reads the fields through ParseField, replaces child keys by indexes and lets
 * CheckSubTable verify each sub-table and set its recordSize. The row encoding relies on those
 * checks: RowWriter walks the fields in order, remembers selector values as it meets them and uses
 * them to decide which later fields exist. For a child set it calls itself on the rows of the set.
 */
#include "RecordWriter.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "Model.h"

namespace mapmaker {
namespace {

// Together these five bits are 0x6D, the mask ParseField uses to keep them out of a field's raw
// "flags"; a new bit here has to be added there too.
constexpr uint32_t kArray = 0x1, kVariable = 0x4, kGroup = 0x8, kSelector = 0x20, kConditional = 0x40;

using json = nlohmann::json;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw BuildError("record schema, " + where + ": " + what);
}

// The limit is inclusive and is what makes the callers' narrowing casts exact. Negative and
// fractional numbers are refused as well, because the JSON library marks them as other number
// kinds.
uint64_t Unsigned(const json& j, const char* name, uint64_t max, const std::string& where) {
  if (!j.contains(name)) Fail(where, std::string("\"") + name + "\" is missing");
  const json& v = j.at(name);
  if (!v.is_number_unsigned() || v.get<uint64_t>() > max)
    Fail(where, std::string("\"") + name + "\" must be a number 0.." + std::to_string(max));
  return v.get<uint64_t>();
}

// Leaves the child index open, since the child sub-table may not have been read yet;
// ParseRecordSchema fills it in. The type is read early because groups, arrays and selectors are
// judged by its size.
RecordField ParseField(const json& j, const std::string& at) {
  RecordField f;
  f.id = static_cast<uint16_t>(Unsigned(j, "id", 0xFFFF, at));
  const std::string where = at + " field " + std::to_string(f.id);
  f.type = static_cast<uint8_t>(Unsigned(j, "type", 17, where));
  if (f.type == 0) Fail(where, "type 0 has no meaning");
  if (j.value("selector", false)) f.flags |= kSelector;
  if (j.contains("if")) {
    const json& c = j.at("if");
    if (!c.is_array() || c.size() < 2 || c.size() > 3 || !c[0].is_number_unsigned() || !c[1].is_number_unsigned() ||
        c[0].get<uint64_t>() > 0xFFFF || c[1].get<uint64_t>() > 0x7FFF ||
        (c.size() == 3 && (!c[2].is_number_unsigned() || c[2].get<uint64_t>() > 1)))
      Fail(where, "\"if\" takes [selector id, value 0..32767, sense 0|1]");
    f.flags |= kConditional;
    f.selector = static_cast<uint16_t>(c[0].get<uint64_t>());
    const bool sense = c.size() < 3 || c[2].get<uint64_t>() == 1;
    // The value takes 15 bits and the top bit holds the sense: [7, 3] stores 0x8003, present when
    // selector 7 is 3, and [7, 3, 0] stores 0x0003, present when it is something else.
    f.value = static_cast<uint16_t>(c[1].get<uint64_t>() | (sense ? 0x8000u : 0u));
  }
  if (j.contains("group")) {
    f.flags |= kGroup;
    const int size = RecordTypeSize(f.type);
    // The size alone is not enough, as types above 7 can be 4 bytes long without being integers,
    // such as the float of type 8.
    if ((size != 1 && size != 2 && size != 4) || f.type > 7) Fail(where, "a group is a 1-, 2- or 4-byte integer");
    unsigned bits = 0;
    for (const json& s : j.at("group")) {
      RecordField sf;
      sf.id = static_cast<uint16_t>(Unsigned(s, "id", 0xFFFF, where));
      sf.type = 3;
      sf.count = static_cast<uint8_t>(Unsigned(s, "bits", 32, where + " subfield " + std::to_string(sf.id)));
      if (s.value("selector", false)) sf.flags |= kSelector;
      if (s.contains("group")) Fail(where, "a subfield cannot be a group");
      bits += sf.count;
      f.subfields.push_back(sf);
    }
    if (f.subfields.empty() || f.subfields.size() > 255) Fail(where, "a group has 1..255 subfields");
    // Fewer bits than the group holds are allowed; RowWriter leaves the spare ones at the low end
    // as zeros.
    if (bits > 8u * static_cast<unsigned>(size)) Fail(where, "the subfields need more bits than the group holds");
    f.count = static_cast<uint8_t>(f.subfields.size());
  }
  if (j.contains("array")) {
    f.flags |= kArray;
    f.count = static_cast<uint8_t>(Unsigned(j, "array", 255, where));
    if (f.count == 0 || RecordTypeSize(f.type) == 0) Fail(where, "an array holds 1..255 elements of a sized type");
  }
  if (j.value("variable", false)) f.flags |= kVariable;
  if ((f.flags & kSelector) && !(f.flags & kGroup)) {
    const int size = RecordTypeSize(f.type);
    if ((size != 1 && size != 2 && size != 4) || (f.flags & kArray))
      Fail(where, "a selector is a 1-, 2- or 4-byte value");
  }
  // Bits with a meaning here come only from their own JSON keys: a raw value of 0x6F adds just
  // 0x02.
  if (j.contains("flags")) f.flags |= static_cast<uint32_t>(Unsigned(j, "flags", 0x7FFFFFFF, where)) & ~0x6Du;
  return f;
}

// The largest row of a sub-table.  Alternatives of one selector share their
// space; the tracking starts fresh for every sub-table.
int32_t ComputeSize(const RecordSubTable& s, const std::string& where) {
  int64_t total = 0;
  uint16_t lastSelector = 0, lastValue = 0xFFFF;
  int lastSize = 0;
  for (const RecordField& f : s.fields) {
    // A child set has no upper bound, so the whole sub-table gets -1, which WriteRecordRows takes
    // as no limit.
    if (f.flags & kVariable) return -1;
    int size = RecordTypeSize(f.type);
    // An array counts in full and takes no part in the sharing, even when it is conditional.
    if (f.flags & kArray) {
      total += static_cast<int64_t>(f.count) * size;
      continue;
    }
    // One length byte and up to 255 bytes, or up to 255 units of two bytes: 1 + 255 and 1 + 510.
    if (f.type == 10) size = 256;
    if (f.type == 11) size = 511;
    if (size == 0) Fail(where, "field " + std::to_string(f.id) + " has no size");
    if (f.flags & kConditional) {
      // Another value of the same selector rules out the field before, so only the excess counts:
      // with 4, 8 and 2 bytes under values 1, 2 and 3 the total goes to 4, then 8, and stays 8.
      // The same value again means both fields are present, and the size is added in full below.
      if (f.selector == lastSelector && f.value != lastValue) {
        if (size > lastSize) {
          total += size - lastSize;
          lastSize = size;
        }
        lastValue = f.value;
        continue;
      }
      if (f.selector != lastSelector) {
        lastSelector = f.selector;
        lastValue = f.value;
        lastSize = size;
      }
    }
    total += size;
  }
  if (total > 0x7FFFFFFF) Fail(where, "the record is too large");
  return static_cast<int32_t>(total);
}

// Besides checking, it sets recordSize. Seeded ids count as known selectors from the start,
// because their values come from the parent row.
void CheckSubTable(const RecordTableDesc& t, RecordSubTable& s) {
  const std::string where = "table " + std::to_string(t.id) + " sub-table " + std::to_string(s.key);
  std::set<uint16_t> ids, selectors(s.seeded.begin(), s.seeded.end());
  auto see = [&](const RecordField& f) {
    if (!ids.insert(f.id).second) Fail(where, "field id " + std::to_string(f.id) + " occurs twice");
  };
  for (const RecordField& f : s.fields) {
    see(f);
    if (f.flags & kConditional) {
      // A condition may only look back: RowWriter decides field by field and knows just the
      // selectors it has already met. The field's own id is added after this test, so it cannot
      // depend on itself.
      if (!selectors.count(f.selector))
        Fail(where, "field " + std::to_string(f.id) + " depends on " + std::to_string(f.selector) +
                        ", which is no earlier selector of the sub-table");
    }
    if (f.flags & kSelector) selectors.insert(f.id);
    for (const RecordField& sf : f.subfields) {
      // Subfields share the id space of the fields, because a row is one flat object keyed by id.
      see(sf);
      if (sf.flags & kSelector) selectors.insert(sf.id);
    }
  }
  if (s.fields.size() > 255) Fail(where, "more than 255 fields");
  s.recordSize = ComputeSize(s, where);
}

}  // namespace

// The texts, types 10 and 11, give 0 just as unknown types do, so a caller has to deal with texts
// before it uses the size.
int RecordTypeSize(unsigned type) {
  static const int kSizes[18] = {0, 4, 2, 1, 8, 4, 2, 1, 4, 8, 0, 0, 4, 16, 8, 12, 4, 4};
  return type < 18 ? kSizes[type] : 0;
}

const RecordSubTable* RecordTableDesc::Find(uint16_t key) const {
  for (const RecordSubTable& s : subs)
    if (s.key == key) return &s;
  return nullptr;
}

const RecordTableDesc* RecordSchemaDesc::Find(unsigned tableId) const {
  for (const RecordTableDesc& t : tables)
    if (t.id == tableId) return &t;
  return nullptr;
}

// Child keys are collected first and resolved once all sub-tables of the table are read, so a
// parent may come before its child or name itself.
RecordSchemaDesc ParseRecordSchema(const json& d) {
  RecordSchemaDesc schema;
  if (d.contains("version")) {
    const json& v = d.at("version");
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_unsigned() || !v[1].is_number_unsigned() ||
        v[0].get<uint64_t>() > 0xFFFFFFFFull || v[1].get<uint64_t>() > 0xFFFF)
      Fail("header", "\"version\" takes [A (32 bits), B (16 bits)]");
    schema.versionA = static_cast<uint32_t>(v[0].get<uint64_t>());
    schema.versionB = static_cast<uint16_t>(v[1].get<uint64_t>());
  }
  std::map<uint16_t, std::string> childKeys;  // per table, resolved below
  for (const json& tj : d.at("tables")) {
    RecordTableDesc t;
    t.id = static_cast<uint8_t>(Unsigned(tj, "id", 40, "table"));
    if (schema.Find(t.id)) Fail("table " + std::to_string(t.id), "listed twice");
    std::vector<std::vector<std::pair<size_t, uint16_t>>> children;
    for (const json& sj : tj.at("subtables")) {
      RecordSubTable s;
      const std::string where = "table " + std::to_string(t.id);
      s.key = static_cast<uint16_t>(Unsigned(sj, "key", 0xFFFF, where));
      const std::string at = where + " sub-table " + std::to_string(s.key);
      if (t.Find(s.key)) Fail(at, "listed twice");
      s.attributes = static_cast<uint32_t>(sj.contains("attributes") ? Unsigned(sj, "attributes", 0x7FFFFFFF, at) : 0);
      s.extra = static_cast<uint16_t>(sj.contains("extra") ? Unsigned(sj, "extra", 0xFFFF, at) : 0);
      for (const json& k : sj.value("seeded", json::array())) {
        if (!k.is_number_unsigned() || k.get<uint64_t>() > 0xFFFF) Fail(at, "\"seeded\" lists field ids");
        s.seeded.push_back(static_cast<uint16_t>(k.get<uint64_t>()));
      }
      std::vector<std::pair<size_t, uint16_t>> refs;
      for (const json& fj : sj.at("fields")) {
        s.fields.push_back(ParseField(fj, at));
        if (fj.contains("child")) refs.emplace_back(s.fields.size() - 1, static_cast<uint16_t>(Unsigned(fj, "child", 0xFFFF, at)));
        else if (s.fields.back().flags & kVariable) Fail(at, "variable field " + std::to_string(s.fields.back().id) + " names no child sub-table");
      }
      t.subs.push_back(std::move(s));
      children.push_back(std::move(refs));
    }
    if (t.subs.size() > 255) Fail("table " + std::to_string(t.id), "more than 255 sub-tables");
    for (size_t i = 0; i < t.subs.size(); ++i) {
      for (auto& [field, key] : children[i]) {
        const RecordSubTable* c = t.Find(key);
        if (!c) Fail("table " + std::to_string(t.id), "child sub-table " + std::to_string(key) + " does not exist");
        // A child is referred to by its place in the table, so the third sub-table becomes 2
        // whatever its key. The limit of 255 sub-tables tested above keeps the index within one
        // byte.
        t.subs[i].fields[field].child = static_cast<uint8_t>(c - t.subs.data());
      }
    }
    for (RecordSubTable& s : t.subs) CheckSubTable(t, s);
    schema.tables.push_back(std::move(t));
  }
  if (schema.tables.size() > 255) Fail("header", "more than 255 tables");
  return schema;
}

RecordSchemaDesc LoadRecordSchema(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw BuildError("cannot read the record schema " + path);
  json d;
  try {
    d = json::parse(in);
  } catch (const json::exception& e) {
    throw BuildError("record schema " + path + ": " + e.what());
  }
  return ParseRecordSchema(d);
}

// Offsets count from the start of the file. Directories come before what they point to, so each
// offset is reserved and then patched when its target is about to be written.
std::vector<uint8_t> WriteDataAd(const RecordSchemaDesc& schema) {
  ByteWriter w;
  w.U8(0, "header");
  w.U32(schema.versionA, "version A");
  w.U16(0, "header");
  w.U16(schema.versionB, "version B");
  w.U32(0, "header");
  w.U8(1, "group count");
  w.U8(1, "group id");
  // 13 bytes of header, the group count and the id come before this field, so it sits at 15 and
  // the group follows at 19.
  const size_t groupAt = w.ReserveU32();
  w.PatchU32(groupAt, w.Size(), "group offset");
  w.U8(1, "group id");
  w.U8(schema.tables.size(), "table count");
  std::vector<size_t> tableAt;
  for (const RecordTableDesc& t : schema.tables) {
    w.U8(t.id, "table id");
    tableAt.push_back(w.ReserveU32());
  }
  // Fields and subfields share one form of 14 bytes, so they can be stepped over without looking
  // at the type.
  auto descriptor = [&](const RecordField& f) {
    w.U16(f.id, "field id");
    w.U32(f.flags, "field flags");
    w.U8(f.type, "field type");
    w.U8(f.count, "field count");
    w.U8(f.child, "child sub-table");
    w.U8(0, "field");
    w.U16(f.selector, "selector id");
    w.U16(f.value, "selector value");
  };
  for (size_t ti = 0; ti < schema.tables.size(); ++ti) {
    const RecordTableDesc& t = schema.tables[ti];
    w.PatchU32(tableAt[ti], w.Size(), "table offset");
    w.U8(t.id, "table id");
    w.U8(t.subs.size(), "sub-table count");
    std::vector<size_t> subAt;
    for (size_t i = 0; i < t.subs.size(); ++i) subAt.push_back(w.ReserveU32());
    for (size_t si = 0; si < t.subs.size(); ++si) {
      const RecordSubTable& s = t.subs[si];
      w.PatchU32(subAt[si], w.Size(), "sub-table offset");
      w.U16(s.key, "sub-table key");
      w.U32(s.attributes, "sub-table attributes");
      w.U8(si, "sub-table index");
      // Subfields are not counted here; the number that follows a group is in the group's own
      // count.
      w.U8(s.fields.size(), "field count");
      w.U16(s.extra, "sub-table extra value");
      for (const RecordField& f : s.fields) {
        descriptor(f);
        for (const RecordField& sf : f.subfields) descriptor(sf);
      }
    }
  }
  return w.Bytes();
}

nlohmann::json RecordSchemaJson(const RecordSchemaDesc& schema) {
  std::function<json(const RecordField&)> field = [&](const RecordField& f) {
    json j = {{"id", f.id}, {"flags", f.flags}, {"type", f.type}, {"count", f.count}, {"sub", f.child}};
    // A group shows its subfields in place of selector and value, even when it is conditional.
    if (f.flags & kGroup) {
      json subs = json::array();
      for (const RecordField& sf : f.subfields) subs.push_back(field(sf));
      j["subfields"] = subs;
    } else {
      j["selector"] = f.selector;
      j["value"] = f.value;
    }
    return j;
  };
  json tables = json::array();
  for (const RecordTableDesc& t : schema.tables) {
    json subs = json::array();
    for (const RecordSubTable& s : t.subs) {
      json fields = json::array();
      for (const RecordField& f : s.fields) fields.push_back(field(f));
      subs.push_back({{"key", s.key}, {"attributes", s.attributes}, {"extra", s.extra}, {"recordSize", s.recordSize},
                      {"fields", fields}});
    }
    tables.push_back({{"id", t.id}, {"subtables", subs}});
  }
  json group = json::object();
  group["id"] = 1;
  group["tables"] = tables;
  json out = json::object();
  out["version"] = json::array({schema.versionA, schema.versionB});
  out["groups"] = json::array({group});
  return out;
}

namespace {

// Holds references to the table and the output, so both must outlive it. Rows are appended as they
// are checked, so the bytes before a failing value are already in the output.
class RowWriter {
 public:
  RowWriter(const RecordTableDesc& table, ByteWriter& out) : m_table(table), m_out(out) {}

  void Row(const RecordSubTable& s, const json& row, const std::map<uint16_t, uint32_t>& parent,
           const std::string& where) {
    if (!row.is_object()) Fail(where, "a row is an object keyed by field id");
    // Only seeded ids pass from the parent row. One the parent lacks stays unset, and fields that
    // depend on it are then absent.
    std::map<uint16_t, uint32_t> sel;
    for (uint16_t id : s.seeded) {
      auto it = parent.find(id);
      if (it != parent.end()) sel[id] = it->second;
    }
    std::set<std::string> used;
    for (const RecordField& f : s.fields) {
      const std::string at = where + " field " + std::to_string(f.id);
      bool present = true;
      if (f.flags & kConditional) {
        auto it = sel.find(f.selector);
        // An unset selector means absent for either sense. Otherwise equality is compared with the
        // sense bit: 0x8003 needs selector 3, while 0x0003 is present for 4 and absent for 3.
        present = it != sel.end() && ((it->second & 0xFFFF) == (f.value & 0x7FFFu)) == ((f.value & 0x8000) != 0);
      }
      if (f.flags & kGroup) {
        if (!present) {
          for (const RecordField& sf : f.subfields)
            if (row.contains(std::to_string(sf.id))) Fail(at, "subfield of an absent group has a value");
          continue;
        }
        const unsigned bits = 8u * static_cast<unsigned>(RecordTypeSize(f.type));
        uint64_t unit = 0;
        unsigned usedBits = 0;
        for (const RecordField& sf : f.subfields) {
          const std::string key = std::to_string(sf.id);
          // A subfield without a value is written as 0, unlike a plain field, which must have one
          // when it is present.
          uint64_t v = 0;
          if (row.contains(key)) {
            used.insert(key);
            const json& j = row.at(key);
            if (!j.is_number_unsigned()) Fail(at, "subfield " + key + " takes an unsigned number");
            v = j.get<uint64_t>();
          }
          if (sf.count < 64 && (v >> sf.count) != 0) Fail(at, "subfield " + key + " does not fit its bits");
          // The first subfield ends up highest. In a one-byte group, 3 bits holding 5 and 2 bits
          // holding 1 give 5 * 4 + 1 = 21, and the shift after the loop makes it 168, or 0xA8.
          unit = sf.count >= 64 ? v : (unit << sf.count) | v;
          usedBits += sf.count;
          // emplace does not overwrite, so a seeded value of the same id stays in force.
          if (sf.flags & kSelector) sel.emplace(sf.id, static_cast<uint32_t>(v & 0xFFFF));
        }
        unit <<= bits - usedBits;
        Scalar(1, unit, bits / 8);
        continue;
      }
      const std::string key = std::to_string(f.id);
      if (!present) {
        if (row.contains(key)) Fail(at, "has a value but its condition does not hold");
        continue;
      }
      if (!row.contains(key)) Fail(at, "is present but has no value");
      used.insert(key);
      const json& v = row.at(key);
      if (f.flags & kVariable) {
        if (!v.is_array()) Fail(at, "a child set takes an array of rows");
        // The child's rows follow directly, with no count written; they are offered the selectors
        // this row has met so far.
        const RecordSubTable& child = m_table.subs.at(f.child);
        for (size_t i = 0; i < v.size(); ++i) Row(child, v[i], sel, at + " row " + std::to_string(i));
      } else if (f.flags & kArray) {
        if (!v.is_array() || v.size() != f.count) Fail(at, "takes an array of " + std::to_string(f.count) + " values");
        for (const json& e : v) Value(f, e, at);
      } else {
        const uint64_t stored = Value(f, v, at);
        if (f.flags & kSelector) sel.emplace(f.id, static_cast<uint32_t>(stored & 0xFFFF));
      }
    }
    // Catches misspelt ids, which would otherwise be dropped in silence. Values given for absent
    // fields have already failed above with a more exact message.
    for (auto& [k, v] : row.items())
      if (!used.count(k)) Fail(where, "field " + k + " is not a field of sub-table " + std::to_string(s.key) + " here");
  }

 private:
  void Scalar(int, uint64_t v, unsigned bytes) {
    // Lowest byte first whatever the host's order: 0x1234 in two bytes gives 34 12.
    for (unsigned i = 0; i < bytes; ++i) {
      const uint8_t b = static_cast<uint8_t>(v >> (8 * i));
      m_out.Raw(&b, 1);
    }
  }

  // Writes one value of the field's type; the integer stored (for selectors).
  uint64_t Value(const RecordField& f, const json& v, const std::string& at) {
    const int size = RecordTypeSize(f.type);
    switch (f.type) {
      case 1: case 2: case 3: {
        if (!v.is_number_unsigned() || (size < 8 && (v.get<uint64_t>() >> (8 * size)) != 0))
          Fail(at, "takes an unsigned number of " + std::to_string(8 * size) + " bits");
        Scalar(0, v.get<uint64_t>(), static_cast<unsigned>(size));
        return v.get<uint64_t>();
      }
      case 4: case 5: case 6: case 7: {
        if (!v.is_number_integer()) Fail(at, "takes an integer");
        const int64_t x = v.get<int64_t>();
        // Type 4 has 8 bytes, and 1 << 63 does not fit int64_t, so its limits are given directly;
        // a one-byte type gets -128..127.
        const int64_t lo = f.type == 4 ? INT64_MIN : -(int64_t{1} << (8 * size - 1));
        const int64_t hi = f.type == 4 ? INT64_MAX : (int64_t{1} << (8 * size - 1)) - 1;
        if (x < lo || x > hi) Fail(at, "does not fit " + std::to_string(8 * size) + " signed bits");
        Scalar(0, static_cast<uint64_t>(x), static_cast<unsigned>(size));
        return static_cast<uint64_t>(x);
      }
      case 8: {
        if (!v.is_number()) Fail(at, "takes a number");
        const float x = v.get<float>();
        uint32_t b;
        std::memcpy(&b, &x, 4);
        Scalar(0, b, 4);
        return 0;
      }
      case 9: {
        if (!v.is_number()) Fail(at, "takes a number");
        const double x = v.get<double>();
        uint64_t b;
        std::memcpy(&b, &x, 8);
        Scalar(0, b, 8);
        return 0;
      }
      case 10: {
        if (!v.is_string() || v.get<std::string>().size() > 255) Fail(at, "takes a text of at most 255 bytes");
        const std::string s = v.get<std::string>();
        // The length byte counts bytes, so one UTF-8 character may use several of the 255; no
        // terminator follows.
        Scalar(0, s.size(), 1);
        m_out.Raw(s.data(), s.size());
        return 0;
      }
      case 11: {
        if (!v.is_string()) Fail(at, "takes a text");
        const std::u16string u = Utf16(v.get<std::string>(), at);
        if (u.size() > 255) Fail(at, "takes at most 255 UTF-16 units");
        Scalar(0, u.size(), 1);
        for (char16_t c : u) Scalar(0, c, 2);
        return 0;
      }
      default: {  // 12..17: raw bytes, or a number for the 4-byte kinds
        // A number is stored lowest byte first and hex text in the order written, so 1 and
        // "01000000" give the same bytes.
        if (v.is_number_unsigned() && size == 4 && v.get<uint64_t>() <= 0xFFFFFFFFull) {
          Scalar(0, v.get<uint64_t>(), 4);
          return v.get<uint64_t>();
        }
        if (!v.is_string() || v.get<std::string>().size() != 2u * static_cast<unsigned>(size))
          Fail(at, "takes " + std::to_string(size) + " bytes as hex text");
        const std::string hex = v.get<std::string>();
        uint64_t first = 0;
        for (int i = 0; i < size; ++i) {
          const uint8_t b = static_cast<uint8_t>(std::stoul(hex.substr(2 * static_cast<size_t>(i), 2), nullptr, 16));
          // Gathers up to eight bytes lowest first, so hex text yields the same selector value as
          // the number form.
          if (i < 8) first |= static_cast<uint64_t>(b) << (8 * i);
          m_out.Raw(&b, 1);
        }
        return first;
      }
    }
  }

  static std::u16string Utf16(const std::string& s, const std::string& at) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      uint32_t cp;
      size_t n;
      // The lead byte's top bits give the length: 110 two bytes, 1110 three, 11110 four. A lone
      // continuation byte matches none of them and fails.
      if (c < 0x80) cp = c, n = 1;
      else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
      else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
      else if ((c >> 3) == 30) cp = c & 0x07, n = 4;
      else Fail(at, "text is not UTF-8");
      if (i + n > s.size()) Fail(at, "text is not UTF-8");
      for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      i += n;
      if (cp >= 0x10000) {
        // Surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits give 0xD83D and lower
        // ten 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        out.push_back(static_cast<char16_t>(cp));
      }
    }
    return out;
  }

  const RecordTableDesc& m_table;
  ByteWriter& m_out;
};

}  // namespace

std::vector<uint8_t> WriteRecordRows(const RecordSchemaDesc& schema, unsigned tableId, unsigned key, const json& rows,
                                     std::vector<uint32_t>* offsets) {
  const RecordTableDesc* t = schema.Find(tableId);
  const std::string where = "table " + std::to_string(tableId) + " sub-table " + std::to_string(key);
  if (!t) Fail(where, "the table is not in the schema");
  const RecordSubTable* s = t->Find(static_cast<uint16_t>(key));
  if (!s) Fail(where, "the sub-table is not in the schema");
  if (!rows.is_array()) Fail(where, "rows come as an array");
  ByteWriter w;
  RowWriter writer(*t, w);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Offsets are appended and count from the start of these rows, so a caller that joins several
    // parts adds its own base.
    if (offsets) offsets->push_back(static_cast<uint32_t>(w.Size()));
    writer.Row(*s, rows[i], {}, where + " row " + std::to_string(i));
    // The row's start is taken from offsets, so the size is compared only when the caller asks for
    // them; a recordSize of 0 or -1 sets no limit.
    if (s->recordSize > 0 && w.Size() - (offsets ? offsets->back() : 0) > static_cast<size_t>(s->recordSize) && offsets)
      Fail(where, "row " + std::to_string(i) + " is larger than the record size");
  }
  return w.Bytes();
}

}  // namespace mapmaker
