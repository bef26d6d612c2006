/*
 * MapDataFixture.h — hand-made map data for the map-data tests: a byte
 * writer, the DSP file of a 2 × 2 sheet grid with district blocks, name
 * files, TMC tables, data.f1 and dg.ini, and a test base that starts the
 * controller with the map-data tools in a fresh device root.
 *
 * The sheet grid (units 1e-5 degree, sheets of 1000 × 1000):
 *
 *      2000 +-----------+-----------+
 *           |  sheet 2  |  sheet 3  |     node 0 root (inner)
 *      1000 +-----------+-----------+     node 1 west (inner): 3, 4
 *           |  sheet 0  |  sheet 1  |     node 2 east (inner): 5, 6
 *         0 +-----------+-----------+     nodes 3..6 leaves 0, 2, 1, 3
 *           0         1000        2000
 *
 * Block records: sheet 0 districts at 0, sheet 1 kind 1 at 44, sheet 2
 * compressed size 0 at 88, sheet 3 districts at 132.
 */
#ifndef MAPDATA_TESTS_MAPDATAFIXTURE_H
#define MAPDATA_TESTS_MAPDATAFIXTURE_H

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/DeviceRootTest.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/GeoTypes.h"

namespace mapdata_test {

/* Little-endian byte writer. */
struct Bytes {
  std::string s;
  Bytes& u8(unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); return *this; }
  Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& raw(const std::string& t) { s += t; return *this; }
  Bytes& zeros(size_t n) { s.append(n, '\0'); return *this; }
  Bytes& rect(sde::ST_GEO_RECT r) { return i32(r.left).i32(r.top).i32(r.right).i32(r.bottom); }
  size_t size() const { return s.size(); }
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
};

inline std::string Deflate(const std::string& in) {
  uLongf n = compressBound(in.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(in.data()), in.size(), 9);
  out.resize(n);
  return out;
}

inline sde::ST_GEO_RECT Rect(int left, int bottom, int right, int top) { return {left, top, right, bottom}; }

struct Node {
  int32_t id;
  sde::ST_GEO_RECT rect;
  uint8_t leaf;
  uint8_t child;
  uint32_t offset;
};

struct District {
  sde::ST_GEO_RECT rect;
  std::vector<sde::ST_GEO_PTXY> ring;
  uint32_t code;
};

/* The inflated district block: records, then the rings. */
inline std::string DistrictBlock(const std::vector<District>& ds) {
  Bytes b;
  uint32_t ring = static_cast<uint32_t>(36 * ds.size());
  for (const District& d : ds) {
    b.rect(d.rect).u16(static_cast<unsigned>(d.ring.size())).u16(0).u32(ring).zeros(8).u32(d.code);
    ring += static_cast<uint32_t>(8 * d.ring.size());
  }
  for (const District& d : ds)
    for (const sde::ST_GEO_PTXY& p : d.ring) b.i32(p.x).i32(p.y);
  return b.s;
}

struct BlockRecord {
  uint32_t at;  // offset in the record area
  uint16_t kind;
  uint32_t items;
  std::string packed;
  uint32_t inflated;
};

/* A DSP file: heads, nodes, the record area, then the compressed blocks. */
inline std::string Dsp(const std::vector<Node>& nodes, uint32_t inner, const std::vector<BlockRecord>& records) {
  Bytes b;
  b.raw(std::string("DSP\0", 4)).u32(0).u32(0x00030000).u32((2013u << 16) | 803).u16(1).u16(1).zeros(128 - 20);
  b.zeros(16).u32(static_cast<uint32_t>(nodes.size())).u32(0).u32(static_cast<uint32_t>(28 * nodes.size()))
      .u32(inner).zeros(104 - 32);
  for (const Node& n : nodes) b.i32(n.id).rect(n.rect).u8(n.leaf).u8(n.child).u16(0).u32(n.offset);
  const size_t area = b.size();
  size_t areaSize = 0;
  for (const BlockRecord& r : records) areaSize = std::max<size_t>(areaSize, r.at + 44);
  b.zeros(areaSize);
  for (const BlockRecord& r : records) {
    Bytes rec;
    rec.u16(r.kind).u16(0).u32(r.items).u32(static_cast<uint32_t>(b.size())).u32(0).u32(r.inflated)
        .u32(static_cast<uint32_t>(r.packed.size())).zeros(20);
    b.s.replace(area + r.at, 44, rec.s);
    b.raw(r.packed);
  }
  return b.s;
}

inline std::vector<Node> GridNodes() {
  return {
      {0, Rect(0, 0, 2000, 2000), 0, 2, 28},      {0, Rect(0, 0, 1000, 2000), 0, 2, 84},
      {0, Rect(1000, 0, 2000, 2000), 0, 2, 140},  {0, Rect(0, 0, 1000, 1000), 1, 1, 0},
      {2, Rect(0, 1000, 1000, 2000), 1, 1, 88},   {1, Rect(1000, 0, 2000, 1000), 1, 1, 44},
      {3, Rect(1000, 1000, 2000, 2000), 1, 1, 132},
  };
}

/* Sheet 0: a triangle (900101) listed before a square over the sheet
 * (900100).  Sheet 3: one square (900201) over its south-west quarter. */
inline std::vector<District> Sheet0Districts() {
  return {{Rect(0, 0, 600, 600), {{0, 0}, {600, 0}, {0, 600}, {0, 0}}, 900101},
          {Rect(0, 0, 1000, 1000), {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, 900100}};
}

inline std::string GridDsp(uint32_t sheet0Code = 0) {
  std::vector<District> d0 = Sheet0Districts();
  if (sheet0Code) d0 = {{Rect(0, 0, 1000, 1000), {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, sheet0Code}};
  const std::vector<District> d3 = {
      {Rect(1000, 1000, 1500, 1500), {{1000, 1000}, {1500, 1000}, {1500, 1500}, {1000, 1500}, {1000, 1000}}, 900201}};
  const std::string b0 = DistrictBlock(d0), b3 = DistrictBlock(d3);
  return Dsp(GridNodes(), 3,
             {{0, 0, static_cast<uint32_t>(d0.size()), Deflate(b0), static_cast<uint32_t>(b0.size())},
              {44, 1, 1, Deflate(b0), static_cast<uint32_t>(b0.size())},
              {88, 0, 1, "", static_cast<uint32_t>(b0.size())},
              {132, 0, 1, Deflate(b3), static_cast<uint32_t>(b3.size())}});
}

/* A UTF-16 name entry {u8 L, L units}. */
inline std::string NameEntry(const std::u16string& text) {
  Bytes b;
  b.u8(static_cast<unsigned>(text.size()));
  for (char16_t c : text) b.u16(c);
  return b.s;
}

/* A TMC table: head with magic, breadth entries, records; location
 * tables get their point lists after the records. */
struct TmcBreadth {
  uint32_t key;
  std::vector<std::pair<uint32_t, uint32_t>> records;  // code, road id / list index
};
inline std::string TmcTable(const std::string& magic, const std::vector<TmcBreadth>& breadths,
                            const std::vector<std::pair<uint8_t, std::vector<sde::ST_GEO_PTXY>>>& lists = {}) {
  Bytes b;
  b.raw(magic).zeros(20 - magic.size()).u32(static_cast<uint32_t>(breadths.size()));
  size_t at = 24 + 12 * breadths.size();
  for (const TmcBreadth& t : breadths) {
    b.u32(t.key).u32(static_cast<uint32_t>(at)).u32(static_cast<uint32_t>(t.records.size()));
    at += 8 * t.records.size();
  }
  std::vector<uint32_t> listAt;
  size_t l = at;
  for (const auto& list : lists) {
    listAt.push_back(static_cast<uint32_t>(l));
    l += 3 + 8 * list.second.size();
  }
  for (const TmcBreadth& t : breadths)
    for (const auto& r : t.records) b.u32(r.first).u32(lists.empty() ? r.second : listAt.at(r.second));
  for (const auto& list : lists) {
    b.u8(list.first).u16(static_cast<unsigned>(list.second.size()));
    for (const sde::ST_GEO_PTXY& p : list.second) b.i32(p.x).i32(p.y);
  }
  return b.s;
}

/* data.f1 with L = 3 levels (file rows level 2, 1, 0) of 4, 4 and `slots0`
 * slots; sets {folder, level-0 breadths}.  The other levels' lists are
 * empty. */
struct Set {
  std::string folder;
  std::vector<uint32_t> breadths;
  std::vector<uint32_t> level1 = {};
};
inline std::string DataF1(const std::vector<Set>& sets, unsigned slots0 = 4) {
  Bytes b;
  b.u16(static_cast<unsigned>(sets.size())).u16(3);
  b.u16(0).u16(4).u16(0).u16(4).u16(0).u16(slots0);
  const size_t entries = b.size();
  for (size_t k = 0; k < sets.size(); ++k) {
    b.u16(static_cast<unsigned>(k)).u16(0).u32(0);
    std::string name = sets[k].folder;
    name.resize(32, '\0');
    b.raw(name);
  }
  for (size_t k = 0; k < sets.size(); ++k) {
    b.put32(entries + 40 * k + 4, static_cast<uint32_t>(b.size()));
    const size_t records = b.size();
    b.zeros(24);
    b.s[records + 8 + 2] = static_cast<char>(sets[k].level1.size());
    b.put32(records + 8 + 4, static_cast<uint32_t>(b.size()));
    for (uint32_t id : sets[k].level1) b.u32(id);
    b.s[records + 16 + 2] = static_cast<char>(sets[k].breadths.size());
    b.put32(records + 16 + 4, static_cast<uint32_t>(b.size()));
    for (uint32_t id : sets[k].breadths) b.u32(id);
  }
  return b.s;
}

/* Starts the controller with the map-data tools in a fresh device root;
 * the map folder is "\SDMMC\Map" (host: <root>/SDMMC/Map). */
class MapDataTest : public platform::testing::DeviceRootTest {
 public:
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    sde::RegisterMapDataTools();
    control_ = sde::CSDEControler::GetSDEControl();
    ASSERT_NE(control_, nullptr);
  }
  void TearDown() override {
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    sde::UnregisterMapDataTools();
    platform::testing::DeviceRootTest::TearDown();
  }
  void Put(const std::string& rel, const std::string& bytes) { device_.Put("SDMMC/Map/" + rel, bytes); }
  sde::CMapDataMng* Mng() {
    return static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA));
  }
  template <typename T>
  T* Loader(int kind) {
    return static_cast<T*>(Mng()->GetMapContainer()->GetLoader(kind));
  }
  void Open(int national) { control_->SetMapPath("\\SDMMC\\Map", national); }

  sde::CSDEControler* control_ = nullptr;
};

}  // namespace mapdata_test

#endif  // MAPDATA_TESTS_MAPDATAFIXTURE_H
