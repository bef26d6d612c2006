// See Overview.h.
#include "Overview.h"

#include <osmium/handler.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "ByteWriter.h"

namespace mapmaker {
namespace {

// What a place value maps to. The sub-code has to fit in 9 bits, because PlaceGroup packs type and
// sub-code into one key.
struct PlaceRule {
  int type;
  int subcode;
};

// Reads the tab-separated rules into a map from the place tag's value to its type and sub-code.
// Blank lines and lines starting with # are skipped, and a repeated place value takes the last
// row's rule.
std::map<std::string, PlaceRule> LoadPlaceRules(const std::string& rulesDir) {
  const std::string path = rulesDir + "/overview.tsv";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path);
  std::map<std::string, PlaceRule> rules;
  std::string line;
  while (std::getline(in, line)) {
    // The stream is opened in binary mode, so the carriage return of a CRLF line has to be removed
    // by hand.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    // getline yields no cell after a trailing tab, so a row with an empty last column has two
    // cells and is refused below.
    for (std::string s; std::getline(ss, s, '\t');) f.push_back(s);
    if (f.size() != 3) throw BuildError(path + ": a rule has three columns: " + line);
    const int type = std::stoi(f[1]), sub = std::stoi(f[2]);
    if (type < 4 || type > 8 || sub < 0 || sub > 511) throw BuildError(path + ": type 4..8, sub-code 0..511: " + line);
    rules[f[0]] = PlaceRule{type, sub};
  }
  return rules;
}

// Collects the labelled places while osmium::apply feeds it nodes. It holds the rules by
// reference, so the map must outlive the collector.
class PlaceCollector : public osmium::handler::Handler {
 public:
  explicit PlaceCollector(const std::map<std::string, PlaceRule>& rules) : rules_(rules) {}
  void node(const osmium::Node& n) {
    const char* place = n.tags()["place"];
    const char* name = n.tags()["name"];
    // Both tag lookups give null for a missing tag, so they are tested before use. An empty name
    // and an invalid location are dropped here too, before the coordinates are read.
    if (!place || !name || !*name || !n.location().valid()) return;
    auto rule = rules_.find(place);
    if (rule == rules_.end()) return;
    PlaceLabel p;
    p.nodeId = n.id();
    p.type = rule->second.type;
    p.subcode = rule->second.subcode;
    p.pos = Point{UnitsFromE7(n.location().x()), UnitsFromE7(n.location().y())};
    p.name = Utf8ToWide(name);
    // A place without name:zh keeps an empty nameZh, which PlaceGroup writes as length 0 and
    // offset 0.
    if (const char* zh = n.tags()["name:zh"]) p.nameZh = Utf8ToWide(zh);
    places.push_back(std::move(p));
  }
  std::vector<PlaceLabel> places;

 private:
  const std::map<std::string, PlaceRule>& rules_;
};

/* ---- data.a4 ------------------------------------------------------------- */

struct Shape {
  int type;  // 9, 1, 2, 3
  std::vector<Point> points;
};

// Needs at least one point, since the first one seeds the box. WriteA4 ensures this by dropping
// rings under four points and lines under two.
Rect BoxOf(const std::vector<Point>& pts) {
  Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const Point& p : pts) {
    r.minX = std::min(r.minX, p.x);
    r.maxX = std::max(r.maxX, p.x);
    r.minY = std::min(r.minY, p.y);
    r.maxY = std::max(r.maxY, p.y);
  }
  return r;
}

Rect Union(const Rect& a, const Rect& b) {
  // The values are listed as minX, maxY, maxX, minY, the same order in which PutRect writes them
  // and RectJson dumps them.
  return Rect{std::min(a.minX, b.minX), std::max(a.maxY, b.maxY), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY)};
}

void PutRect(ByteWriter& w, const Rect& r) {
  w.I32(r.minX);
  w.I32(r.maxY);
  w.I32(r.maxX);
  w.I32(r.minY);
}

nlohmann::json RectJson(const Rect& r) { return {r.minX, r.maxY, r.maxX, r.minY}; }

nlohmann::json PointsJson(const std::vector<Point>& pts) {
  nlohmann::json a = nlohmann::json::array();
  for (const Point& p : pts) a.push_back({p.x, p.y});
  return a;
}

std::string Utf8Of(const std::wstring& s) { return WideToUtf8(s); }

// One quarter's features, held as pointers into WriteA4's shape vector and the caller's places.
// Neither vector may grow or move while the leaves are in use.
struct Leaf {
  std::vector<const Shape*> shapes;
  std::vector<const PlaceLabel*> places;
  bool hasBox = false;
  Rect box;
  void Add(const Rect& r) {
    // The first rectangle replaces the box instead of being joined to it, so the default value of
    // the box does not leak into the result.
    box = hasBox ? Union(box, r) : r;
    hasBox = true;
  }
};

/* One group: (type, sub-code) → its data bytes and record count. */
struct Group {
  // Type in the bits from 9 up, sub-code in the low 9 bits: type 4 with sub-code 3 gives 4 * 512 +
  // 3 = 2051.
  unsigned key;
  uint32_t count;
  Bytes data;
  nlohmann::json records;
};

// Builds one group in two passes: first a 24-byte record per shape (box, point count, padding,
// points offset), then all the points. Offsets count from the group's own start, so the bytes can
// be placed anywhere in the file. With two shapes of five points, the points start at 48 and 88.
Group ShapeGroup(int type, const std::vector<const Shape*>& shapes) {
  Group g{static_cast<unsigned>(type) << 9, 0, {}, nlohmann::json::array()};
  std::vector<const Shape*> mine;
  for (const Shape* s : shapes)
    if (s->type == type) mine.push_back(s);
  ByteWriter w;
  std::vector<size_t> at;
  for (const Shape* s : mine) {
    PutRect(w, BoxOf(s->points));
    w.U16(s->points.size(), "data.a4 point count");
    w.Zeros(2);
    // The position of the offset field is remembered, because where the points land is known only
    // after all records are written.
    at.push_back(w.ReserveU32());
  }
  for (size_t i = 0; i < mine.size(); ++i) {
    w.PatchU32(at[i], w.Size(), "data.a4 points offset");
    for (const Point& p : mine[i]->points) {
      w.I32(p.x);
      w.I32(p.y);
    }
    g.records.push_back({{"rect", RectJson(BoxOf(mine[i]->points))}, {"points", PointsJson(mine[i]->points)}});
  }
  g.count = static_cast<uint32_t>(mine.size());
  g.data = w.Bytes();
  return g;
}

void PutText(ByteWriter& w, const std::vector<uint16_t>& units) {
  for (uint16_t u : units) w.U16(u, "text unit");
}

// Works like ShapeGroup, with 20-byte records (position, two text lengths, padding, two offsets)
// followed by the texts. Two places put their first text at offset 40; if that is two units long
// and has no second text, the next place's text starts at 44.
Group PlaceGroup(int type, int subcode, const std::vector<const PlaceLabel*>& places) {
  Group g{static_cast<unsigned>(type) << 9 | static_cast<unsigned>(subcode), 0, {}, nlohmann::json::array()};
  std::vector<const PlaceLabel*> mine;
  for (const PlaceLabel* p : places)
    if (p->type == type && p->subcode == subcode) mine.push_back(p);
  ByteWriter w;
  std::vector<std::pair<size_t, size_t>> at;
  for (const PlaceLabel* p : mine) {
    w.I32(p->pos.x);
    w.I32(p->pos.y);
    // The length counts UTF-16 units, not bytes, and has one byte in the record, so 255 units is
    // the most it can express.
    w.U8(Utf16Units(p->name).size(), "data.a4 first text length");
    w.U8(Utf16Units(p->nameZh).size(), "data.a4 second text length");
    w.Zeros(2);
    const size_t a = w.ReserveU32(), b = w.ReserveU32();
    at.push_back({a, b});
  }
  for (size_t i = 0; i < mine.size(); ++i) {
    const auto first = Utf16Units(mine[i]->name), second = Utf16Units(mine[i]->nameZh);
    // An empty text keeps offset 0 (nothing is read for length 0).
    if (!first.empty()) w.PatchU32(at[i].first, w.Size(), "data.a4 text offset");
    PutText(w, first);
    if (!second.empty()) w.PatchU32(at[i].second, w.Size(), "data.a4 text offset");
    PutText(w, second);
    g.records.push_back({{"x", mine[i]->pos.x},
                         {"y", mine[i]->pos.y},
                         {"text1", Utf8Of(mine[i]->name)},
                         {"text2", Utf8Of(mine[i]->nameZh)}});
  }
  g.count = static_cast<uint32_t>(mine.size());
  g.data = w.Bytes();
  return g;
}

// Lays out the file as two heads (200 bytes), the node table, the group tables of the leaves and
// then the group data. Leaves and groups are built first, because the node table needs their boxes
// and group counts.
void WriteA4(const Model& model, const std::vector<PlaceLabel>& places, OverviewFiles& out) {
  std::vector<Shape> shapes;
  for (const Division& d : model.divisions)
    for (const auto& ring : d.outers) {
      // A closed ring repeats its first point, so fewer than four points cannot enclose an area.
      if (ring.size() < 4) continue;
      // Each ring is stored twice, once as the filled country and once as the dashed boundary,
      // because a shape carries a single type.
      shapes.push_back({9, ring});
      shapes.push_back({2, ring});
    }
  for (const Feature& f : model.lines) {
    if (f.points.size() < 2) continue;
    if (f.layer == 10) shapes.push_back({1, f.points});
    if (f.layer == 3) shapes.push_back({3, f.points});
  }
  for (const Shape& s : shapes)
    if (s.points.size() > 65535) throw BuildError("data.a4: a shape of more than 65535 points");

  // Quarters of the extent; a feature goes where its box's centre lies.
  const Rect e = model.extent;
  // The sums are widened to 64 bits so that adding two coordinates cannot overflow.
  const int64_t midX = (static_cast<int64_t>(e.minX) + e.maxX) / 2, midY = (static_cast<int64_t>(e.minY) + e.maxY) / 2;
  // Bit 0 is set for the eastern half and bit 1 for the northern half. A point exactly on a middle
  // line counts as east or north: with x from 600000 to 700000, x = 650000 goes to the eastern
  // side.
  auto quarter = [&](int64_t x, int64_t y) { return (x >= midX ? 1 : 0) + (y >= midY ? 2 : 0); };
  Leaf leaves[4];
  for (const Shape& s : shapes) {
    const Rect b = BoxOf(s.points);
    Leaf& l = leaves[quarter((static_cast<int64_t>(b.minX) + b.maxX) / 2, (static_cast<int64_t>(b.minY) + b.maxY) / 2)];
    // Taking addresses is sound here because shapes has received its last element; a later
    // push_back could move them all.
    l.shapes.push_back(&s);
    l.Add(b);
  }
  for (const PlaceLabel& p : places) {
    Leaf& l = leaves[quarter(p.pos.x, p.pos.y)];
    l.places.push_back(&p);
    l.Add(Rect{p.pos.x, p.pos.y, p.pos.x, p.pos.y});
  }

  // Groups of each leaf: shape types, then place (type, sub-code) pairs.
  std::vector<std::vector<Group>> groups(4);
  for (int i = 0; i < 4; ++i) {
    for (int type : {9, 1, 2, 3}) {
      Group g = ShapeGroup(type, leaves[i].shapes);
      if (g.count) groups[i].push_back(std::move(g));
    }
    // Used as a sorted set: each (type, sub-code) pair appears once, in ascending order, so no
    // place group is empty and the output order does not depend on the input.
    std::map<std::pair<int, int>, bool> kinds;
    for (const PlaceLabel* p : leaves[i].places) kinds[{p->type, p->subcode}] = true;
    for (auto& k : kinds) groups[i].push_back(PlaceGroup(k.first.first, k.first.second, leaves[i].places));
    // The group count of a leaf is a single byte in its node.
    if (groups[i].size() > 255) throw BuildError("data.a4: more than 255 groups in a leaf");
  }

  // A node takes 28 bytes: id 4, rectangle 16, leaf flag and count 2, padding 2, offset 4. Five
  // nodes make a table of 140 bytes, which starts at byte 200.
  const uint32_t kNodes = 5, kTable = kNodes * 28;
  ByteWriter w;
  // First head (128 bytes, not read): the attribution at 64.  Second head
  // (72 bytes): the node table's size at its byte 24.
  w.Zeros(64);
  w.FixedText("(c) OpenStreetMap contributors, ODbL", 64, "data.a4 attribution");
  w.Zeros(24);
  w.U32(kTable, "data.a4 node table size");
  w.Zeros(72 - 28);
  // Features may reach beyond the extent, so the root is widened to cover each leaf's box.
  Rect root = e;
  for (auto& l : leaves)
    if (l.hasBox) root = Union(root, l.box);
  // Node 0: the root over nodes 1..4.
  w.U32(0xFFFFFFFFu, "root id");
  PutRect(w, root);
  w.U8(0, "leaf flag");
  w.U8(4, "children");
  w.Zeros(2);
  // Offset of node 1 within the node table, just past the root's own 28 bytes.
  w.U32(28, "first child");
  uint32_t groupTable = 0;
  std::vector<size_t> groupTableAt;
  for (int i = 0; i < 4; ++i) {
    w.U32(static_cast<uint32_t>(i), "block id");
    // A leaf without features takes the whole extent as its rectangle.
    PutRect(w, leaves[i].hasBox ? leaves[i].box : e);
    w.U8(1, "leaf flag");
    w.U8(groups[i].size(), "groups");
    w.Zeros(2);
    // Counted from the end of the node table, at 16 bytes per group entry. Leaves with 3, 0, 2 and
    // 4 groups get 0, 0, 48 and 80.
    w.U32(groups[i].empty() ? 0 : groupTable, "group table offset");
    groupTableAt.push_back(groupTable);
    groupTable += static_cast<uint32_t>(groups[i].size()) * 16;
  }
  // Group tables, then the data of every group in the same order.
  std::vector<size_t> dataAt;
  for (auto& leafGroups : groups)
    for (const Group& g : leafGroups) {
      w.U16(g.key, "group key");
      w.Zeros(2);
      w.U32(g.count, "record count");
      dataAt.push_back(w.ReserveU32());
      w.U32(g.data.size(), "group size");
    }
  size_t k = 0;
  nlohmann::json leavesJson = nlohmann::json::array();
  for (int i = 0; i < 4; ++i) {
    nlohmann::json gs = nlohmann::json::array();
    for (const Group& g : groups[i]) {
      // This offset counts from the start of the file, unlike the offsets inside a group. k must
      // step through the groups in the order in which the tables reserved their fields.
      w.PatchU32(dataAt[k++], w.Size(), "group data offset");
      w.Raw(g.data.data(), g.data.size());
      gs.push_back({{"type", g.key >> 9}, {"subcode", g.key & 0x1FF}, {"records", g.records}});
    }
    leavesJson.push_back(
        {{"id", i}, {"rect", RectJson(leaves[i].hasBox ? leaves[i].box : e)}, {"groups", gs}});
  }
  out.a4 = w.Bytes();
  out.a4Json = {{"tableSize", kTable}, {"root", RectJson(root)}, {"leaves", leavesJson}};
}

/* ---- automap.rpi ---------------------------------------------------------- */

/* Code page 936 bytes of a name, at most 99, cut at a character boundary. */
std::string RichName(const std::wstring& name, Cp936Encoder& enc, BuildLog& log) {
  std::string bytes = enc.Encode(name, "automap.rpi name");
  if (bytes.size() <= 99) return bytes;
  size_t kept = 0;
  while (kept < bytes.size()) {
    // A lead byte from 0x81 up takes the next byte with it. The walk has to start at the
    // beginning, since a second byte can look like an ASCII character. With 60 two-byte
    // characters, kept stops at 98, because 100 would pass the limit.
    const size_t step = static_cast<unsigned char>(bytes[kept]) >= 0x81 && kept + 1 < bytes.size() ? 2 : 1;
    if (kept + step > 99) break;
    kept += step;
  }
  log.Add("automap.rpi: name cut to 99 bytes: " + WideToUtf8(name));
  return bytes.substr(0, kept);
}

void PutFloat(ByteWriter& w, float f) {
  uint32_t bits;
  // Copies the bit pattern; a cast would convert the value to a whole number instead.
  std::memcpy(&bits, &f, 4);
  w.U32(bits, "float");
}

// Multiplies in single precision and truncates towards zero. DegreesFloat searches against this
// very function, so the two must change together.
int32_t FromFloat(float f) { return static_cast<int32_t>(f * 100000.0f); }

// Writes the same named points twice, with integer and with float coordinates. The names are
// encoded once beforehand, so a shortened name is logged once and both files carry the same bytes.
void WriteRichPoints(const Model& model, Cp936Encoder& enc, BuildLog& log, OverviewFiles& out) {
  struct Rich {
    uint32_t id;
    uint8_t kind;
    Point pos;
    std::string name;
  };
  std::vector<Rich> rich;
  for (const Poi& p : model.pois) {
    if (p.name.empty()) continue;
    // The file has room for 32 bits of the node id and 8 bits of the layer, so the higher bits are
    // dropped.
    rich.push_back({static_cast<uint32_t>(p.nodeId & 0xFFFFFFFF), static_cast<uint8_t>(p.layer & 0xFF), p.pos,
                    RichName(p.name, enc, log)});
  }
  const Rect e = model.extent;
  for (int format : {1, 0}) {
    ByteWriter w;
    nlohmann::json records = nlohmann::json::array();
    nlohmann::json extent;
    if (format == 1) {
      w.FixedText("RichPoi_Display", 16, "rpi tag");
      PutRect(w, e);
      extent = RectJson(e);
    } else {
      w.FixedText("RichPoi float", 16, "rpi tag");
      const float fx0 = DegreesFloat(e.minX), fy0 = DegreesFloat(e.minY), fx1 = DegreesFloat(e.maxX),
                  fy1 = DegreesFloat(e.maxY);
      // The float head is ordered minX, minY, maxX, maxY, while the integer head follows PutRect.
      // The JSON below uses PutRect's order for both.
      for (float f : {fx0, fy0, fx1, fy1}) PutFloat(w, f);
      extent = {FromFloat(fx0), FromFloat(fy1), FromFloat(fx1), FromFloat(fy0)};
    }
    w.U32(rich.size(), "rpi count");
    for (const Rich& r : rich) {
      w.U32(r.id, "rpi id");
      w.U8(r.kind, "rpi kind");
      int32_t x = r.pos.x, y = r.pos.y;
      if (format == 1) {
        w.I32(x);
        w.I32(y);
      } else {
        const float fx = DegreesFloat(x), fy = DegreesFloat(y);
        PutFloat(w, fx);
        PutFloat(w, fy);
        // The dump records the coordinates as recovered from the floats, which DegreesFloat
        // guarantees to equal the original units.
        x = FromFloat(fx);
        y = FromFloat(fy);
      }
      w.U8(r.name.size(), "rpi name length");
      w.Raw(r.name.data(), r.name.size());
      // Code page 936 bytes are in general not valid UTF-8, which the JSON library refuses to
      // dump, so the name is stored as hex digits.
      std::string hex;
      static const char* d = "0123456789abcdef";
      for (unsigned char c : r.name) {
        hex += d[c >> 4];
        hex += d[c & 15];
      }
      records.push_back({{"id", r.id}, {"kind", r.kind}, {"x", x}, {"y", y}, {"name", hex}});
    }
    nlohmann::json j = {{"format", format}, {"extent", extent}, {"records", records}};
    if (format == 1) {
      out.rpiInt = w.Bytes();
      out.rpiIntJson = j;
    } else {
      out.rpiFloat = w.Bytes();
      out.rpiFloatJson = j;
    }
  }
}

/* ---- seamap.dat (synthetic) ------------------------------------------------ */

void WriteSeaMap(OverviewFiles& out) {
  // Invented records in the open sea south of the extract's longitude
  // (around 9.5 E, 0 N): none of it is real.
  const std::vector<Point> ring = {{950000, 0}, {951000, 0}, {951000, 1000}, {950000, 1000}, {950000, 0}};
  const std::vector<Point> line = {{950000, 2000}, {951000, 2500}, {952000, 2000}};
  const std::wstring names[3] = {L"Synthetic shoal", L"Synthetic buoy", L"Synthetic sea"};
  ByteWriter w;
  w.FixedText("SYNTHETIC SEA MAP", 32, "sea map head");
  std::vector<size_t> dir;
  // Thirteen directory entries of 12 bytes follow the 32-byte head, so the shared points begin at
  // byte 188. Id 12 has two records, the others one.
  for (int id = 0; id <= 12; ++id) {
    w.Zeros(4);
    w.U32(id == 12 ? 2 : 1, "sea record count");
    dir.push_back(w.ReserveU32());
  }
  // The ring, the line and the names are written once, and the records of several ids point to the
  // same copy.
  const size_t ringAt = w.Size();
  for (const Point& p : ring) {
    w.I32(p.x);
    w.I32(p.y);
  }
  const size_t lineAt = w.Size();
  for (const Point& p : line) {
    w.I32(p.x);
    w.I32(p.y);
  }
  size_t nameAt[3];
  for (int n = 0; n < 3; ++n) {
    nameAt[n] = w.Size();
    PutText(w, Utf16Units(names[n]));
  }
  nlohmann::json ids = nlohmann::json::array();
  for (int id = 0; id <= 12; ++id) {
    w.PatchU32(dir[id], w.Size(), "sea records offset");
    nlohmann::json recs = nlohmann::json::array();
    const int count = id == 12 ? 2 : 1;
    for (int r = 0; r < count; ++r) {
      const int32_t words[4] = {id, 100 + id, 200 + r, -1};
      // Ids 0 to 4 refer to the ring and 5 to 9 to the line. From 5 on a value follows, and id 9
      // adds a second, so records take 28, 32 or 36 bytes. Ids 10 to 12 are named points of 16
      // bytes, plus 4 for the value of id 10.
      if (id <= 9) {
        const bool area = id <= 4;
        for (int32_t v : words) w.I32(v);
        w.U16(area ? ring.size() : line.size(), "sea point count");
        w.Zeros(2);
        w.U32(area ? ringAt : lineAt, "sea points offset");
        w.Zeros(4);
        nlohmann::json rec = {{"words", words}, {"points", PointsJson(area ? ring : line)}};
        if (id >= 5) {
          w.I32(1000 + id);
          rec["value"] = 1000 + id;
        }
        if (id == 9) {
          w.I32(2000 + id);
          rec["value2"] = 2000 + id;
        }
        recs.push_back(rec);
      } else {
        const int n = id == 10 ? 1 : (id == 11 ? 0 : 2);
        const Point at{950500 + 100 * r, 500};
        w.I32(at.x);
        w.I32(at.y);
        w.U8(Utf16Units(names[n]).size(), "sea name length");
        w.Zeros(3);
        w.U32(nameAt[n], "sea name offset");
        nlohmann::json rec = {{"x", at.x}, {"y", at.y}, {"name", Utf8Of(names[n])}};
        if (id == 10) {
          w.I32(-7);
          rec["value"] = -7;
        }
        recs.push_back(rec);
      }
    }
    ids.push_back({{"id", id}, {"records", recs}});
  }
  out.seaMap = w.Bytes();
  out.seaMapJson = {{"ids", ids}};
}

}  // namespace

float DegreesFloat(int32_t units) {
  // Dividing in double and rounding once gives a start close to the wanted float, so a few steps
  // should do. If the product truncates one unit low, f moves up; if one unit high, down.
  float f = static_cast<float>(units / 100000.0);
  // Step to the neighbouring floats until the single-precision product
  // truncates to the units again.
  for (int i = 0; i < 64 && FromFloat(f) != units; ++i)
    f = std::nextafter(f, FromFloat(f) < units ? INFINITY : -INFINITY);
  // Above 2^24 = 16777216 single precision holds only even whole numbers, so an odd count such as
  // 16777217 ends here.
  if (FromFloat(f) != units) throw BuildError("automap.rpi: no float gives " + std::to_string(units));
  return f;
}

std::vector<PlaceLabel> ReadPlaces(const std::string& osmFile, const std::string& rulesDir) {
  const auto rules = LoadPlaceRules(rulesDir);
  PlaceCollector collector(rules);
  // Only nodes are decoded and their metadata is skipped, as the collector needs just ids, tags
  // and locations.
  osmium::io::Reader reader{osmium::io::File(osmFile), osmium::osm_entity_bits::node, osmium::io::read_meta::no};
  osmium::apply(reader, collector);
  // Closing explicitly lets a late read error surface as an exception; the reader's destructor
  // would swallow it.
  reader.close();
  std::sort(collector.places.begin(), collector.places.end(),
            [](const PlaceLabel& a, const PlaceLabel& b) { return a.nodeId < b.nodeId; });
  return collector.places;
}

OverviewFiles CompileOverview(const Model& model, const std::vector<PlaceLabel>& places, Cp936Encoder& enc,
                              BuildLog& log) {
  // The extent is needed twice: WriteA4 splits it into quarters, and WriteRichPoints stores it in
  // both heads.
  if (!model.hasExtent) throw BuildError("the overview layer needs the extract's extent");
  OverviewFiles out;
  WriteA4(model, places, out);
  WriteRichPoints(model, enc, log, out);
  WriteSeaMap(out);
  return out;
}

void AddOverviewFiles(const OverviewFiles& f, std::vector<OutFile>& out) {
  out.push_back({"map/data.a4", f.a4, false,
                 "overview layer: the country, rivers, railways, boundaries and place names (rules/overview.tsv); "
                 "its presence marks an offset datum, so only this variant carries it"});
  out.push_back({"map/automap.rpi", f.rpiInt, false, "rich points, integer format (the named POIs)"});
  out.push_back({"map/automap-float.rpi", f.rpiFloat, false, "the same rich points in the float format"});
  out.push_back({"synthetic/seamap.dat", f.seaMap, true,
                 "sea map fixture, invented records of every id (there is no sea in the extract); "
                 "kept outside the map folder"});
}

// The keys repeat the paths given in AddOverviewFiles, so a renamed file has to be changed in both
// places.
nlohmann::json OverviewJson(const OverviewFiles& f) {
  return {{"map/data.a4", f.a4Json},
          {"map/automap.rpi", f.rpiIntJson},
          {"map/automap-float.rpi", f.rpiFloatJson},
          {"synthetic/seamap.dat", f.seaMapJson}};
}

}  // namespace mapmaker
