/*
 * CMShpDataMng_test.cpp — shape-data layers: the manager's checks and
 * conversions, the loader's features against the shapefile they came
 * from, the offset datum, and damaged files.
 */
#include "sde/CMShpDataMng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "mapdata/MapDataUtil.h"
#include "mapdata/shapes/tests/ShapeFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMapDataMng.h"
#include "sde/OffsetDatum.h"

namespace {

using namespace shape_test;
using sde::ST_GEO_PTXY;
using sde::ST_GEO_RECT;
namespace fs = std::filesystem;

// Tests shape-data layers from the shapefile to the loaded features. A fixture writes a shapefile
// below the device root, SetFilePath or ConvertShpFile turns it into a ".mbk", Load brings in the
// nodes that a view touches, and Features flattens the layer into plain records to compare. Attach
// goes round the manager, for files written by hand or damaged on purpose. Rectangles are in 1e-5
// degree with top as the larger y, and kWorld spans the whole earth, so that a feature missing
// after a load was not merely out of view.
const ST_GEO_RECT kWorld{-18000000, 9000000, 18000000, -9000000};

/* One feature as the loader made it. */
struct Loaded {
  std::vector<ST_GEO_PTXY> pts;
  std::vector<int> parts;
  std::vector<float> z;
  std::wstring label;
};

// Collects through the ids of GetLoadBlock, so it sees only blocks the loader counts as loaded
// now; the order follows the nodes, not the shapefile.
std::vector<Loaded> Features(sde::CMDataLayer* layer) {
  std::vector<Loaded> out;
  int* ids = nullptr;
  int count = 0;
  layer->GetDataLoader()->GetLoadBlock(ids, count);
  for (int i = 0; i < count; ++i) {
    sde::CMPtrList* list = layer->GetObjects(ids[i]);
    if (!list) continue;
    for (sde::MPOSITION pos = list->GetHeadPosition(); pos;) {
      auto* f = static_cast<sde::CMFea*>(list->GetNext(pos));
      Loaded l;
      // A feature without annotation keeps an empty label, so tests cannot tell it from one whose
      // annotation is empty.
      if (f->GetAnnotation()) l.label = f->GetAnnotation();
      switch (f->GetFeaType()) {
        case sde::MFEA_POINT:
          l.pts = {static_cast<sde::CMFeaPoint*>(f)->GetPosition()};
          break;
        case sde::MFEA_POINTZ:
          l.pts = {static_cast<sde::CMFeaPoint*>(f)->GetPosition()};
          l.z = {static_cast<sde::CMFeaPointZ*>(f)->GetZValue()};
          break;
        case sde::MFEA_MPOINT: {
          auto* m = static_cast<sde::CMFeaPointList*>(f);
          l.pts.assign(m->GetPosition(), m->GetPosition() + m->GetPtCount());
          break;
        }
        // Every type not named above is cast to a part list, so a feature of another class needs a
        // case of its own before a test may load it.
        default: {
          auto* m = static_cast<sde::CMFeaPartList*>(f);
          l.pts.assign(m->GetPosition(), m->GetPosition() + m->GetPtCount());
          l.parts.assign(m->GetPart(), m->GetPart() + m->GetPartCount());
          // Z is copied for this type and for single points only; for other types z stays empty.
          if (f->GetFeaType() == sde::MFEA_MPOLYGONZ) {
            auto* z = static_cast<sde::CMFeaMPolygonZ*>(f);
            l.z.assign(z->GetZValue(), z->GetZValue() + z->GetZCount());
          }
        }
      }
      out.push_back(l);
    }
  }
  return out;
}

class ShpDataMngTest : public ShapefileFolderTest {
 protected:
  /* A loader over an existing ".mbk", attached to a fresh layer. */
  sde::CMDataLayer* Attach(const std::string& mbk, int encrypt) {
    // With encrypt 1 the loader adds the stored deltas to the coordinates, with 0 it gives them as
    // stored.
    auto* loader = new sde::CMShpDataLoader(encrypt);
    // A refused file leaves the loader with this function, which must delete it; nullptr then
    // tells the test that the file did not open.
    if (!loader->Open(mbk.c_str())) {
      delete loader;
      return nullptr;
    }
    sde::CMDataLayer* layer = layers_.CreateLayer("t", sde::MLAYER_POINT);
    layer->SetDataLoader(loader);
    loader->AttachLayer(layer);
    return layer;
  }
  sde::CMDataLayerMng layers_;
  // Declared after layers_ because it takes its address: members are built in this order and
  // destroyed in reverse, so the manager goes first.
  sde::CMShpDataMng mng_{nullptr, &layers_};
};

/* The fixture that shows the mended loss: the root keeps a polygon across
 * its midlines while its quarters hold the small ones. */
std::vector<Shape> RootAndQuarters() {
  // The extent is x 0 to 10 and y 1 to 10, so the midlines are x = 5 and y = 5.5. The first
  // polygon spans 4 to 6 both ways and stays in the root; the others fall into SW, NE, SE and NW,
  // one each.
  std::vector<Shape> s = {Line({4, 4, 6, 4, 6, 6, 4, 6, 4, 4}), Line({1, 1, 2, 1, 2, 2, 1, 1}),
                          Line({9, 9, 10, 9, 10, 10, 9, 9}), Line({8, 1, 9, 1, 9, 2, 8, 1}),
                          Line({0, 10, 0.5, 10, 0.5, 9.5, 0, 10})};
  for (size_t i = 0; i < s.size(); ++i) {
    s[i].z.clear();
    // Values tell shape and point apart, such as 202 for the third point of shape 2, so Z taken
    // from a wrong place shows up; M is -1 throughout, which no Z equals.
    for (size_t k = 0; k < s[i].x.size(); ++k) s[i].z.push_back(static_cast<float>(i * 100 + k));
    s[i].m.assign(s[i].x.size(), -1);
  }
  // A second part on the big polygon.
  Shape& big = s[0];
  // Parts are given by their first point, so this must be stored before the loop adds points: the
  // second part starts at 5 and has 4 points.
  big.parts.push_back(static_cast<int>(big.x.size()));
  // The flat list alternates x and y: while both arrays are equally long the next value is an x,
  // otherwise it is the y that completes the point.
  for (double v : {4.5, 4.5, 5.5, 4.5, 5.5, 5.5, 4.5, 4.5})
    (big.x.size() == big.y.size() ? big.x : big.y).push_back(v);
  // Z and M must grow to the 9 points as well, one value for each.
  big.z.resize(big.x.size(), 7.5f);
  big.m.resize(big.x.size(), -1);
  return s;
}

TEST_F(ShpDataMngTest, LoadsEveryFeatureAsTheShapefileHoldsIt) {
  const std::vector<Shape> shapes = RootAndQuarters();
  const std::string shp = Make("areas", SHPT_POLYGONZ, shapes, {{'C', "NAME", 20, 0}});
  // No ".mbk" exists yet, so this call converts before it opens the layer.
  sde::CMDataLayer* layer = mng_.SetFilePath(shp.c_str());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetLayerType(), sde::MLAYER_AREA);
  EXPECT_STREQ(layer->GetLayerName(), "areas");
  const ST_GEO_RECT range = layer->GetLayerRange();
  EXPECT_EQ(range.left, 0);
  // The largest y is 10 degrees, stored as 10 × 100000.
  EXPECT_EQ(range.top, 1000000);
  ASSERT_EQ(layer->GetFields()->GetFieldCount(), 1);
  EXPECT_STREQ((*layer->GetFields())[0]->GetFieldName(), "NAME");

  ASSERT_EQ(layer->GetDataLoader()->Load(kWorld, 1), 1);
  const std::vector<Loaded> got = Features(layer);
  ASSERT_EQ(got.size(), shapes.size()) << "the quarters below the root with its own polygon are read";
  for (size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    // The expected points are truncated toward zero as the converter does it; rounding could
    // differ by one unit and find no match.
    std::vector<ST_GEO_PTXY> pts;
    for (size_t k = 0; k < s.x.size(); ++k)
      pts.push_back({static_cast<int32_t>(s.x[k] * 100000.0), static_cast<int32_t>(s.y[k] * 100000.0)});
    // Features arrive node by node, so each shape is looked up by its points, which no other shape
    // shares.
    auto it = std::find_if(got.begin(), got.end(), [&](const Loaded& l) { return l.pts == pts; });
    ASSERT_NE(it, got.end()) << "shape " << i;
    // The shapefile gives the start of each part, the loader its size: starts 0 and 5 with 9
    // points become 5 and 4.
    std::vector<int> parts;
    for (size_t p = 0; p < s.parts.size(); ++p)
      parts.push_back((p + 1 < s.parts.size() ? s.parts[p + 1] : static_cast<int>(s.x.size())) - s.parts[p]);
    EXPECT_EQ(it->parts, parts) << "shape " << i;
    EXPECT_EQ(it->z, std::vector<float>(s.z.begin(), s.z.end())) << "Z read after the points, M skipped";
  }
  int* ids = nullptr;
  int count = 0;
  layer->GetDataLoader()->GetLoadBlock(ids, count);
  // Block ids are node ids: the root is 0 and its four quarters, each holding one polygon, are 1
  // to 4.
  EXPECT_EQ(std::vector<int>(ids, ids + count), (std::vector<int>{0, 1, 2, 3, 4}));

  // Loading again adds nothing to the blocks already held.
  layer->GetDataLoader()->Load(kWorld, 1);
  EXPECT_EQ(Features(layer).size(), shapes.size());

  // A view that misses the extent loads nothing; so does a hidden layer.
  layer->GetDataLoader()->Load(ST_GEO_RECT{2000000, 3000000, 2100000, 2900000}, 1);
  layer->GetDataLoader()->GetLoadBlock(ids, count);
  EXPECT_EQ(count, 0);
  layer->SetVisible(0);
  // The view is the whole world again, so only the hidden state can keep the list empty.
  layer->GetDataLoader()->Load(kWorld, 1);
  layer->GetDataLoader()->GetLoadBlock(ids, count);
  EXPECT_EQ(count, 0);
}

TEST_F(ShpDataMngTest, FilesWithoutChildIdsOnNodesWithFeaturesReadAsBefore) {
  const std::string shp = Make("old", SHPT_POLYGONZ, RootAndQuarters());
  // Each temporary string lives until the call returns, and &[0] gives the writable char pointer
  // that a const string's c_str would not.
  ASSERT_EQ(sde::ConvertShpFile(&std::string(shp)[0], &std::string("\\shp\\old.mbk")[0]), 0);
  std::string bytes = ReadFile(device_.Host("shp/old.mbk"));
  // The layer record starts at 74 and holds the node-table offset at +24.
  const uint32_t table = sde::shpfmt::U32(reinterpret_cast<const uint8_t*>(bytes.data()) + 74 + 24);
  // The root is the first entry of the table, with its child ids at +36, +40, +44 and +48; all
  // four become -1.
  for (int q = 0; q < 4; ++q)
    sde::shpfmt::PutU32(reinterpret_cast<uint8_t*>(&bytes[table + 36 + 4 * q]), 0xFFFFFFFFu);
  device_.Put("shp/old.mbk", bytes);
  // The marks are untouched, so the file still counts as complete and is not converted again; a
  // new conversion would bring the child ids back and load five features.
  sde::CMDataLayer* layer = mng_.SetFilePath(shp.c_str());
  ASSERT_NE(layer, nullptr);
  layer->GetDataLoader()->Load(kWorld, 1);
  EXPECT_EQ(Features(layer).size(), 1u) << "only the root's own polygon";
}

TEST_F(ShpDataMngTest, LabelsComeFromTheAnnotationField) {
  const std::string shp = Make("poi", SHPT_POINT, {Pt(9.5, 47.1, {"Vaduz", "5"}), Pt(9.6, 47.2, {"", "7"})},
                               {{'C', "NAME", 20, 0}, {'N', "RANK", 4, 0}});
  sde::CMDataLayer* layer = mng_.SetFilePath(shp.c_str());
  ASSERT_NE(layer, nullptr);
  layer->SetFieldAnnotation(0);
  layer->GetDataLoader()->Load(kWorld, 1);
  std::vector<std::wstring> labels;
  for (const Loaded& l : Features(layer)) labels.push_back(l.label);
  // Sorted because the order of loading is not part of what is tested.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::wstring>{L"", L"Vaduz"})) << "an empty text gives no label";
  // Loading adds nothing to blocks already held, so the old features must go first or they would
  // keep the labels of NAME.
  layer->ClearObject();
  layer->SetFieldAnnotation(1);
  layer->GetDataLoader()->Load(kWorld, 1);
  labels.clear();
  for (const Loaded& l : Features(layer)) labels.push_back(l.label);
  std::sort(labels.begin(), labels.end());
  // RANK has no decimals, and its label is the bare number.
  EXPECT_EQ(labels, (std::vector<std::wstring>{L"5", L"7"}));
}

TEST_F(ShpDataMngTest, ChecksPathsAndConvertsWhenTheFileIsIncomplete) {
  const std::string shp = Make("roads", SHPT_ARC, {Line({1, 1, 3, 3}), Line({2, 1, 2, 3})});
  struct Row {
    const char* legend;
    const char* path;
    bool layer;
  } rows[] = {
      {"null", nullptr, false},
      {"a .dbf", "\\shp\\roads.dbf", false},
      {"nothing but the extension", ".shp", false},
      {"missing shapefile", "\\shp\\none.shp", false},
      {"upper-case extension", "\\shp\\roads.SHP", true},
  };
  // The last row converts the shapefile, and the code below reads the roads.mbk it leaves.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(mng_.SetFilePath(r.path) != nullptr, r.layer);
  }
  // A path that fails must not leave an output file behind.
  EXPECT_FALSE(fs::exists(device_.Host("shp/none.mbk")));
  // An interrupted conversion's leftover (no end mark) is converted again.
  std::string good = ReadFile(device_.Host("shp/roads.mbk"));
  device_.Put("shp/roads.mbk", good.substr(0, good.size() / 2));
  sde::CMDataLayer* layer = mng_.SetFilePath(shp.c_str());
  ASSERT_NE(layer, nullptr);
  // Converting the same shapefile again gives the same bytes, so the result can be compared whole.
  EXPECT_EQ(ReadFile(device_.Host("shp/roads.mbk")), good);
  layer->GetDataLoader()->Load(kWorld, 1);
  // The extent runs from 1 to 3 both ways, with its centre at (2, 2). The diagonal is cut there,
  // and the line along x = 2 is cut at y = 2, which makes 2 × 2 pieces.
  EXPECT_EQ(Features(layer).size(), 4u) << "each line cut in two at the centre";
}

TEST_F(ShpDataMngTest, SetFileFolderMakesOneLayerPerShapefile) {
  Make("a", SHPT_POINT, {Pt(1, 1)});
  Make("b", SHPT_MULTIPOINT, {Line({1, 1, 2, 2})});
  device_.Put("shp/readme.txt", "not a shapefile");
  // The result 1 means success, not a number of layers: two are counted on the next line, and the
  // text file gives none.
  EXPECT_EQ(mng_.SetFileFolder("\\shp"), 1);
  EXPECT_EQ(layers_.GetLayerCount(), 2);
}

/* A file written by hand: one node, points with their deltas. */
std::string HandMade(const std::vector<ST_GEO_PTXY>& pts, const std::vector<int>& deltas,
                     ST_GEO_RECT extent) {
  using mapdata_test::Bytes;
  Bytes block;
  // H is the bare trailer, as the file has no fields.
  const uint32_t H = 16;
  // All headers come first, then 12 bytes for each point, 8 of coordinates and 4 of deltas. With
  // one point the coordinates are at 16, the deltas at 24, and the block is 28 bytes long.
  for (size_t i = 0; i < pts.size(); ++i)
    block.u32(1).u32(static_cast<uint32_t>(H * pts.size() + 12 * i)).u32(0).u32(0xFFFFFFFFu);
  for (size_t i = 0; i < pts.size(); ++i)
    block.i32(pts[i].x)
        .i32(pts[i].y)
        .u16(static_cast<uint16_t>(deltas[2 * i]))
        .u16(static_cast<uint16_t>(deltas[2 * i + 1]));
  // Short input can grow under LZO and the compressor does not check the room it has, so the
  // buffer is larger than the block.
  std::vector<uint8_t> packed(block.size() * 2 + 64), work(LZO1X_1_MEM_COMPRESS);
  lzo_uint n = packed.size();
  // LZO must be initialised before any other call to it.
  lzo_init();
  lzo1x_1_compress(reinterpret_cast<const uint8_t*>(block.s.data()), block.size(), packed.data(), &n,
                   work.data());
  Bytes f;
  // The widths must add up, as readers go by fixed offsets: the value 16 lands at 18, the
  // compression byte 1 at 21, the tag at 26, and the header ends at 66.
  f.u16(0xFEFE).zeros(8).u8(2).u8(0).u8(0).u8(1).u16(0x0800).u8(1).u8(0).u16(16).u8(1).u8(1).zeros(4);
  f.raw(std::string("SHPToData!", 10)).zeros(22).zeros(8);
  // Without field records the node table follows at once, at 102.
  f.u32(2).u16(2).u16(1).rect(extent).i32(1).i32(0).i32(102);
  // The only entry is node 0, and its block starts right after the table, at 102 + 52 = 154.
  f.i32(0)
      .rect(extent)
      .i32(static_cast<int32_t>(pts.size()))
      .i32(154)
      .u32(static_cast<uint32_t>(block.size()));
  f.u32(static_cast<uint32_t>(n)).i32(-1).i32(-1).i32(-1).i32(-1);
  f.raw(std::string(reinterpret_cast<const char*>(packed.data()), n)).u16(0xFEFE);
  return f.s;
}

TEST_F(ShpDataMngTest, OffsetDatumAddsTheStoredDeltas) {
  // The deltas are flat dx, dy pairs, so the point moves to 800 - 50 = 750 and 500 + 20 = 520 when
  // they are applied.
  device_.Put("hand.mbk", HandMade({{800, 500}}, {-50, 20}, ST_GEO_RECT{0, 1000, 1000, 0}));
  for (int encrypt : {0, 1}) {
    SCOPED_TRACE(encrypt);
    sde::CMDataLayer* layer = Attach("\\hand.mbk", encrypt);
    ASSERT_NE(layer, nullptr);
    layer->GetDataLoader()->Load(kWorld, 1);
    const std::vector<Loaded> got = Features(layer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pts[0], (encrypt ? ST_GEO_PTXY{750, 520} : ST_GEO_PTXY{800, 500}));
  }

  // Inside the offset box the converter's deltas and the loader's
  // conversion of the extent meet the engine's conversion.
  const std::vector<Shape> shapes = {Pt(116.391, 39.907), Pt(116.2, 39.8), Pt(116.5, 40.1)};
  const std::string shp = Make("beijing", SHPT_POINT, shapes);
  ASSERT_EQ(sde::ConvertShpFile(&std::string(shp)[0], &std::string("\\shp\\beijing.mbk")[0]), 0);
  sde::CMDataLayer* layer = Attach("\\shp\\beijing.mbk", 1);
  ASSERT_NE(layer, nullptr);
  // Starts from coordinates already truncated to 1e-5 degree and truncates again after the shift;
  // working from the exact degrees could end one unit off.
  auto datum = [](int32_t x, int32_t y) {
    double ox, oy;
    ToChinaOffsetCoords(x * 1e-5, y * 1e-5, &ox, &oy);
    return ST_GEO_PTXY{static_cast<int32_t>(ox * 100000.0), static_cast<int32_t>(oy * 100000.0)};
  };
  const ST_GEO_RECT stored = Decode(ReadFile(device_.Host("shp/beijing.mbk"))).layout.extent;
  // The expected range comes from shifting two corners, north-west and south-east, each as a point
  // of its own.
  const ST_GEO_PTXY nw = datum(stored.left, stored.top), se = datum(stored.right, stored.bottom);
  const ST_GEO_RECT r = layer->GetLayerRange();
  EXPECT_EQ(r.left, nw.x);
  EXPECT_EQ(r.top, nw.y);
  EXPECT_EQ(r.right, se.x);
  EXPECT_EQ(r.bottom, se.y);
  // Outside the box the shift changes nothing, and the checks above would pass without proving
  // anything.
  EXPECT_NE(r.left, stored.left) << "the fixture lies inside the offset box";
  layer->GetDataLoader()->Load(kWorld, 1);
  const std::vector<Loaded> got = Features(layer);
  ASSERT_EQ(got.size(), shapes.size());
  for (const Shape& s : shapes) {
    const ST_GEO_PTXY want =
        datum(static_cast<int32_t>(s.x[0] * 100000.0), static_cast<int32_t>(s.y[0] * 100000.0));
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const Loaded& l) { return l.pts[0] == want; }))
        << s.x[0] << ", " << s.y[0];
  }
}

/* Damaged copies of a good file: the loader opens them or not, loads what
 * is sound, and never reads outside the file or a block. */
TEST_F(ShpDataMngTest, DamagedFilesGiveNoLayerOrSkippedBlocks) {
  const std::string shp = Make("d", SHPT_POLYGONZ, RootAndQuarters(), {{'C', "NAME", 20, 0}});
  ASSERT_EQ(sde::ConvertShpFile(&std::string(shp)[0], &std::string("\\shp\\d.mbk")[0]), 0);
  const std::string good = ReadFile(device_.Host("shp/d.mbk"));
  const auto* g = reinterpret_cast<const uint8_t*>(good.data());
  const uint32_t T = sde::shpfmt::U32(g + 74 + 24);
  const int N = static_cast<int>(sde::shpfmt::U32(g + 74 + 16));
  // Overwrites four bytes, little-endian, in a copy; good itself stays as the base for every row.
  auto patched = [&](size_t at, uint32_t v) {
    std::string b = good;
    sde::shpfmt::PutU32(reinterpret_cast<uint8_t*>(&b[at]), v);
    return b;
  };
  struct Row {
    const char* legend;
    std::string bytes;
    int opens;     // 1 opens, 0 refused
    int features;  // features loaded, -1 any
  };
  // In the table T + 36 + 4 × q is child q of the root, and T + 52 + 36 the first child of node 1.
  // Losing one child or only the root's own block leaves 4 of the 5 features; a link back to the
  // root must neither loop nor load it twice.
  std::vector<Row> rows = {
      {"as written", good, 1, 5},
      {"root child pointing at itself", patched(T + 36, 0), 1, 4},
      {"a child pointing back to the root", patched(T + 52 + 36, 0), 1, 5},
      {"a child id past the node count", patched(T + 36 + 4, static_cast<uint32_t>(N)), 1, 4},
      {"a negative child id", patched(T + 36 + 8, 0xFFFFFFF0u), 1, 4},
      {"a huge node count", patched(74 + 16, 0x7FFFFFFFu), 0, 0},
      {"a huge field count", patched(74 + 20, 0x7FFFFFFFu), 0, 0},
      {"the node table past the end", patched(74 + 24, static_cast<uint32_t>(good.size())), 0, 0},
      {"a name offset past the end", patched(102 + 8, 0xFFFFFF00u), 0, 0},
      {"the root's block offset past the end", patched(T + 24, 0x7FFFFFF0u), 1, 4},
      {"the root's inflated size too large", patched(T + 28, 0x7FFFFFF0u), 1, 4},
      {"the root's inflated size one off", patched(T + 28, sde::shpfmt::U32(g + T + 28) + 1), 1, 4},
      {"the root's packed size huge", patched(T + 32, 0xFFFFFFF0u), 1, 4},
      {"the root's feature count huge", patched(T + 20, 0x7FFFFFFFu), 1, 4},
      {"an unknown compression", patched(20, 0x05000000u), 1, 0},
      {"an unknown shape type", patched(72, 0x00070002u), 0, 0},
      {"truncated in the header", good.substr(0, 60), 0, 0},
  };
  // These rows expect nothing of the result, only that opening and loading end without a crash.
  for (size_t cut : {size_t(200), good.size() / 2, good.size() - 3})
    rows.push_back({"truncated", good.substr(0, cut), -1, -1});
  // A fixed seed makes the same copies on every run, so the row number in a failure message is
  // enough to find the bytes again.
  std::mt19937 rng(23);
  for (int i = 0; i < 400; ++i) {
    std::string b = good;
    // One to four flips by turns; two may hit the same bit and cancel out, which does no harm as
    // no result is expected.
    for (int k = 0; k < 1 + i % 4; ++k) b[rng() % b.size()] ^= static_cast<char>(1 << (rng() % 8));
    rows.push_back({"bit flips", b, -1, -1});
  }
  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.legend) + " #" + std::to_string(i));
    const std::string name = "m" + std::to_string(i++) + ".mbk";
    device_.Put(name, r.bytes);
    sde::CMDataLayer* layer = Attach("\\" + name, 0);
    if (r.opens >= 0) {
      ASSERT_EQ(layer != nullptr, r.opens == 1);
    }
    if (!layer) continue;
    // With an annotation field set, loading goes through the text slots too, so damaged lengths
    // and offsets are used.
    layer->SetFieldAnnotation(0);
    layer->GetDataLoader()->Load(kWorld, 1);
    const size_t n = Features(layer).size();
    if (r.features >= 0) {
      EXPECT_EQ(n, static_cast<size_t>(r.features));
    }
    // Each row starts without the layers of the rows before it.
    layers_.DestroyLayer(layer);
  }
}

class ShpDataToolTest : public mapdata_test::MapDataTest {};

TEST_F(ShpDataToolTest, TheMapDataToolOwnsTheManager) {
  fs::create_directories(device_.Host("shp"));
  // The shapefile is written through a host path, while the manager below is given the device path
  // of the same file.
  ASSERT_TRUE(WriteShapefile(device_.Host("shp/p"), SHPT_POINT, {}, {Pt(1, 1), Pt(2, 2)}));
  sde::CMShpDataMng* mng = Mng()->GetShpDataMng();
  ASSERT_NE(mng, nullptr);
  sde::CMDataLayer* layer = mng->SetFilePath("\\shp\\p.shp");
  ASSERT_NE(layer, nullptr);
  // The tool's shape manager must put its layers into the tool's own layer manager, where this
  // first one has index 0.
  EXPECT_EQ(Mng()->GetDataLayerMng()->GetLayerFromIndex(0), layer);
}

}  // namespace
