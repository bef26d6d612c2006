/*
 * CShpConverter_test.cpp — the shapefile converter: the quadtree and the
 * cutting of lines, attribute slots, and what it leaves on disk when it
 * succeeds, fails or runs beside another conversion.
 */
#include "mapdata/shapes/CShpConverter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "mapdata/shapes/tests/ShapeFixture.h"
#include "platform/Files.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CMShpDataMng.h"

namespace {

using namespace shape_test;
namespace fs = std::filesystem;

// Gives each test a converter run on a device path and the means to inspect the result from the
// host side: the .mbk lands beside its shapefile, DecodeMbk reads it back without the loader, and
// Entries shows what else the run left in the folder.
class ShpConverterTest : public ShapefileFolderTest {
 protected:
  // Each call builds its own converter, so the threads in ConversionsRunSideBySide share no
  // object. A small limit makes a node split with only a few features.
  bool Convert(const std::string& shp, int limit = sde::CShpConverter::kNodeLimit) {
    sde::CShpConverter c(shp.c_str(), Mbk(shp).c_str());
    c.SetNodeLimit(limit);
    return c.Run();
  }
  // Cuts the last four characters whatever they are: "\shp\good" gives "\shp\.mbk", which still
  // lies in the folder that Entries lists.
  static std::string Mbk(const std::string& shp) { return shp.substr(0, shp.size() - 4) + ".mbk"; }
  // Turns "\shp\t0.mbk" into "shp/t0.mbk" under the device root. The first character is dropped
  // unseen, so the path has to begin with a backslash.
  std::string HostOf(const std::string& device) {
    std::string rel = device.substr(1);
    for (char& c : rel)
      if (c == '\\') c = '/';
    return device_.Host(rel);
  }
  Decoded DecodeMbk(const std::string& shp) { return Decode(ReadFile(HostOf(Mbk(shp)))); }
  // (The fixtures never start at (0, 0): shapelib's writer then leaves 0 out
  // of the file's bounding box.)
  std::vector<std::string> Entries(const std::string& rel) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(device_.Host(rel)))
      names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, and the tests compare whole listings.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Expected points are in 1e-5 degree: the fixture's Pt(10, 0) is P(1000000, 0) here.
sde::ST_GEO_PTXY P(int x, int y) { return {x, y}; }

// One conversion and the tree expected from it. The type is shapelib's number: 1 points, 3 arcs, 5
// polygons, 13 arcs with Z.
struct TreeCase {
  const char* legend;
  int type;
  std::vector<Shape> shapes;
  int limit;
  std::function<void(const Decoded&)> check;
};

// The root is node 0 and its quarters follow as 1 south-west, 2 south-east, 3 north-east and 4
// north-west. The node indexes in all the checks rest on that order.
TEST_F(ShpConverterTest, BuildsTheTreeAndCutsLines) {
  Shape zline = Line({1, 1, 9, 3});
  zline.z = {1, 3};
  zline.m = {10, 30};
  const std::vector<TreeCase> cases = {
      {"three points in three quarters: root without features, four leaves, one empty",
       1,
       {Pt(10, 0), Pt(0, 0), Pt(10, 10)},
       sde::CShpConverter::kNodeLimit,
       [](const Decoded& d) {
         ASSERT_EQ(d.nodes.size(), 5u);
         EXPECT_EQ(d.nodes[0].entry.count, 0);
         EXPECT_EQ(d.nodes[0].entry.offset, -1);
         for (int q = 0; q < 4; ++q) EXPECT_EQ(d.nodes[0].entry.child[q], q + 1);
         EXPECT_EQ(d.nodes[1].features.at(0).pts, std::vector<sde::ST_GEO_PTXY>{P(0, 0)});
         EXPECT_EQ(d.nodes[2].features.at(0).pts, std::vector<sde::ST_GEO_PTXY>{P(1000000, 0)});
         EXPECT_EQ(d.nodes[3].features.at(0).pts, std::vector<sde::ST_GEO_PTXY>{P(1000000, 1000000)});
         // Nothing lies in the north-west, yet the quarter keeps its table entry, so the four
         // child ids stay consecutive.
         EXPECT_EQ(d.nodes[4].entry.count, 0);
         EXPECT_EQ(d.nodes[4].entry.child[0], -1);
         EXPECT_EQ(d.nodes[0].entry.rect.left, 0);
         // The bounds run from 0 to 10 degrees and top is the larger y. The centre is therefore
         // 500000 both ways, which is where the north-east quarter has its left and bottom edges.
         EXPECT_EQ(d.nodes[0].entry.rect.top, 1000000);
         EXPECT_EQ(d.nodes[3].entry.rect.left, 500000);
         EXPECT_EQ(d.nodes[3].entry.rect.bottom, 500000);
       }},
      {"a Z line across the vertical midline: two pieces meeting at the crossing, Z and M averaged",
       13,
       {zline, Line({0, 10, 0.1, 10})},
       sde::CShpConverter::kNodeLimit,
       [](const Decoded& d) {
         ASSERT_EQ(d.FeatureCount(), 3u);
         const Feature& a = d.nodes[1].features.at(0);
         const Feature& b = d.nodes[2].features.at(0);
         // The two lines span x from 0 to 9, so the midline is 4.5. The cut lies (4.5 - 1) / 8 =
         // 0.4375 along the line, at y = 1 + 2 * 0.4375 = 1.875.
         EXPECT_EQ(a.pts, (std::vector<sde::ST_GEO_PTXY>{P(100000, 100000), P(450000, 187500)}));
         EXPECT_EQ(b.pts, (std::vector<sde::ST_GEO_PTXY>{P(450000, 187500), P(900000, 300000)}));
         // Z at the cut is the plain mean of the two ends, (1 + 3) / 2 = 2, not the 1.875 that
         // interpolation would give; M is likewise (10 + 30) / 2 = 20.
         EXPECT_EQ(a.z, (std::vector<float>{1, 2}));
         EXPECT_EQ(b.z, (std::vector<float>{2, 3}));
         EXPECT_EQ(a.m, (std::vector<float>{10, 20}));
         EXPECT_EQ(b.m, (std::vector<float>{20, 30}));
         EXPECT_EQ(a.parts, std::vector<int>{2});
         EXPECT_EQ(d.nodes[4].features.size(), 1u) << "the short line in the north-west";
       }},
      {"a polygon across the midlines stays whole in the root, which keeps its children",
       5,
       {Line({4, 4, 6, 4, 6, 6, 4, 6, 4, 4}), Line({0, 0, 1, 0, 1, 1, 0, 0}),
        Line({9, 9, 10, 9, 10, 10, 9, 9})},
       sde::CShpConverter::kNodeLimit,
       [](const Decoded& d) {
         ASSERT_EQ(d.nodes.size(), 5u);
         // The square from 4 to 6 surrounds the centre at 5 and fits no quarter. Unlike a line it
         // is not cut, so the root has to hold it.
         ASSERT_EQ(d.nodes[0].features.size(), 1u);
         EXPECT_EQ(d.nodes[0].features[0].pts.size(), 5u);
         // The decoded part entry is 5 for a single five-point ring, although the part start
         // handed to shapelib was 0.
         EXPECT_EQ(d.nodes[0].features[0].parts, std::vector<int>{5});
         for (int q = 0; q < 4; ++q)
           EXPECT_EQ(d.nodes[0].entry.child[q], q + 1) << "written with own features";
         EXPECT_EQ(d.nodes[1].features.size(), 1u);
         EXPECT_EQ(d.nodes[3].features.size(), 1u);
       }},
      {"a vertex on the midline ends one piece and starts the next, no new point",
       3,
       {Line({1, 1, 5, 2, 9, 1}), Line({10, 10, 9.9, 10}), Line({0, 0, 0.1, 0})},
       sde::CShpConverter::kNodeLimit,
       [](const Decoded& d) {
         // Two pieces of the first line plus the two short lines, whose ends at 0 and 10 put the
         // midline at exactly 5.
         ASSERT_EQ(d.FeatureCount(), 4u);
         ASSERT_EQ(d.nodes[1].features.size(), 2u);
         EXPECT_EQ(d.nodes[1].features[0].pts,
                   (std::vector<sde::ST_GEO_PTXY>{P(100000, 100000), P(500000, 200000)}));
         EXPECT_EQ(d.nodes[2].features.at(0).pts,
                   (std::vector<sde::ST_GEO_PTXY>{P(500000, 200000), P(900000, 100000)}));
       }},
      {"every feature in one quarter: not split further although over the limit",
       1,
       {Pt(3e-5, 3e-5), Pt(1e-5, 1e-5), Pt(2e-5, 2e-5), Pt(0, 0)},
       2,
       [](const Decoded& d) {
         ASSERT_EQ(d.nodes.size(), 5u);
         EXPECT_EQ(d.nodes[1].features.size(), 4u);
         // A child of -1 marks a leaf: four features stay together here against a limit of 2.
         EXPECT_EQ(d.nodes[1].entry.child[0], -1);
       }},
      {"a quarter over the limit is split again; its children take the next ids",
       1,
       {Pt(4, 4), Pt(0, 0), Pt(10, 10)},
       2,
       [](const Decoded& d) {
         // (4, 4) and (0, 0) fall in the south-west quarter, and two features at a limit of 2 are
         // enough to split it. Its centre is 2.5, so they go to its own south-west child 5 and
         // north-east child 7. Root, quarters and grandchildren make 1 + 4 + 4 = 9 nodes.
         ASSERT_EQ(d.nodes.size(), 9u);
         EXPECT_EQ(d.nodes[1].entry.count, 0);
         for (int q = 0; q < 4; ++q) EXPECT_EQ(d.nodes[1].entry.child[q], q + 5);
         EXPECT_EQ(d.nodes[5].features.size(), 1u);
         EXPECT_EQ(d.nodes[7].features.size(), 1u);
         EXPECT_EQ(d.nodes[3].features.size(), 1u);
       }},
  };
  int i = 0;
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // A separate name per case keeps a check from decoding the .mbk of an earlier one.
    const std::string shp = Make("t" + std::to_string(i++), c.type, c.shapes);
    ASSERT_TRUE(Convert(shp, c.limit));
    const Decoded d = DecodeMbk(shp);
    ASSERT_TRUE(d.ok);
    // A failed ASSERT inside check leaves only the lambda, so the later cases still run; the
    // ASSERTs in this loop end the whole test.
    c.check(d);
  }
}

TEST_F(ShpConverterTest, StoresEveryAttributeKindAndTheZValues) {
  const std::vector<Attr> attrs = {{'C', "NAME", 254, 0},
                                   {'N', "POP", 9, 0},
                                   {'N', "AREA", 12, 3},
                                   {'L', "OPEN", 1, 0},
                                   {'C', "NOTE", 254, 0}};
  Shape a = Pt(9.5, 47.1, {"Vaduz", "5696", "17.300", "T", ""});
  a.z = {455};
  a.m = {7};
  Shape b = Pt(9.6, 47.2, {"", "-12", "0.125", "F", "x"});
  b.z = {-3.5};
  const std::string shp = Make("attrs", SHPT_POINTZ, {a, b}, attrs);
  ASSERT_TRUE(Convert(shp));
  const Decoded d = DecodeMbk(shp);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.layout.fields.size(), 5u);
  EXPECT_EQ(d.layout.fields[0].name, "NAME");
  // shapelib reports such a field as an integer, while AREA with its three decimals becomes a
  // numeric one.
  EXPECT_EQ(d.layout.fields[1].kind, 1u) << "N without decimals, width below 11";
  EXPECT_EQ(d.layout.fields[2].kind, 2u);
  EXPECT_EQ(d.layout.fields[3].kind, 3u);
  // A fixed part of 16 bytes, then one slot per field in order: text 8, integer 4, numeric 8,
  // logical 1, text 8, in all 45. Text slots hold a length and an offset, so the width of 254 does
  // not count.
  EXPECT_EQ(d.layout.headerBytes, 16 + 8 + 4 + 8 + 1 + 8);
  std::vector<const Feature*> all;
  for (const Node& n : d.nodes)
    for (const Feature& f : n.features) all.push_back(&f);
  ASSERT_EQ(all.size(), 2u);
  // The tree decides the order of the features, not the shapefile, so the record is recognised by
  // its x of 9.5 degrees.
  const Feature& fa = all[0]->pts[0].x == 950000 ? *all[0] : *all[1];
  const Feature& fb = &fa == all[0] ? *all[1] : *all[0];
  // The decoder prints numerics with six decimals, hence 17.300000 for 17.300; the null NOTE comes
  // back as empty text.
  EXPECT_EQ(fa.values, (std::vector<std::string>{"Vaduz", "5696", "17.300000", "T", ""}));
  EXPECT_EQ(fb.values, (std::vector<std::string>{"", "-12", "0.125000", "F", "x"}));
  EXPECT_EQ(fa.pts[0], P(950000, 4710000));
  EXPECT_EQ(fa.z, std::vector<float>{455});
  EXPECT_EQ(fa.m, std::vector<float>{7});
  EXPECT_EQ(fb.z, std::vector<float>{-3.5f});
  EXPECT_TRUE(fa.parts.empty());
}

TEST_F(ShpConverterTest, KeepsLongTextWhole) {
  // Both lengths fit the field width of 254, and three of each add up to 3 * 200 + 3 * 240 = 1320
  // bytes.
  const std::string long1(200, 'a'), long2(240, 'b');
  std::vector<Attr> attrs;
  std::vector<std::string> values;
  for (int i = 0; i < 6; ++i) {
    attrs.push_back({'C', "T" + std::to_string(i), 254, 0});
    values.push_back(i % 2 ? long2 : long1);
  }
  const std::string shp = Make("long", SHPT_POINT, {Pt(1, 1, values)}, attrs);
  ASSERT_TRUE(Convert(shp));
  const Decoded d = DecodeMbk(shp);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.FeatureCount(), 1u);
  // The check does not depend on which node gets the point; the feature count of 1 above ensures
  // that the comparison runs exactly once.
  for (const Node& n : d.nodes) {
    if (!n.features.empty()) {
      EXPECT_EQ(n.features[0].values, values) << "1320 bytes of text in one record";
    }
  }
}

TEST_F(ShpConverterTest, RefusesWhatItCannotConvert) {
  Make("good", SHPT_POINT, {Pt(1, 1)});
  Make("patch", SHPT_MULTIPATCH, {Line({0, 0, 1, 0, 1, 1})});
  Make("nodbf", SHPT_POINT, {Pt(1, 1)});
  fs::remove(device_.Host("shp/nodbf.dbf"));
  struct Row {
    const char* legend;
    std::string shp;
  } rows[] = {
      {"mixed-case extension", "\\shp\\good.Shp"},
      {"no extension", "\\shp\\good"},
      {"missing shapefile", "\\shp\\none.shp"},
      {"multipatch", "\\shp\\patch.shp"},
      {"no .dbf", "\\shp\\nodbf.shp"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_FALSE(Convert(r.shp));
  }
  // Three files each for good and patch, two for nodbf after the removal. A stray "\shp\.mbk" from
  // the row without extension would be counted too.
  EXPECT_EQ(Entries("shp").size(), 8u) << "no output and no working folder left";
  char shp[] = "\\shp\\good.Shp", mbk[] = "\\shp\\good.mbk";
  // The free function reports with -1 the refusal that Run answers with false.
  EXPECT_EQ(sde::ConvertShpFile(shp, mbk), -1);
}

TEST_F(ShpConverterTest, ReadOnlyInputsAndAUsersShpdataFolderAreLeftAlone) {
  const std::string shp = Make("ro", SHPT_POINT, {Pt(1, 1), Pt(2, 2)});
  for (const char* ext : {".shp", ".shx", ".dbf"})
    fs::permissions(device_.Host(std::string("shp/ro") + ext), fs::perms::owner_read | fs::perms::group_read);
  // The user's folder exists before the run, so a converter that used or cleaned up a folder of
  // this name would change or lose the file.
  device_.Put("shp/SHPDATA/pdata4.dat", "the user's own file");
  ASSERT_TRUE(Convert(shp));
  EXPECT_EQ(device_.Read("shp/SHPDATA/pdata4.dat"), "the user's own file");
  // The exact listing also shows that no working folder is left; in byte order the capitals come
  // first.
  EXPECT_EQ(Entries("shp"), (std::vector<std::string>{"SHPDATA", "ro.dbf", "ro.mbk", "ro.shp", "ro.shx"}));
  EXPECT_EQ(DecodeMbk(shp).FeatureCount(), 2u);
}

TEST_F(ShpConverterTest, AFailedConversionKeepsThePreviousFileAndLeavesNothingBehind) {
  const std::string shp = Make("f", SHPT_ARC, {Line({1, 9, 2, 9}), Line({0, 0, 10, 10})});
  ASSERT_TRUE(Convert(shp));
  const std::string before = ReadFile(HostOf(Mbk(shp)));
  // A third line is added so that a finished conversion differs from the earlier output: 4
  // features instead of 3.
  Make("f", SHPT_ARC, {Line({1, 9, 2, 9}), Line({0, 0, 10, 10}), Line({8, 1, 9, 1})});
  const std::vector<std::string> files = Entries("shp");
  int failures = 0;
  // Fails the first write, then the second and so on, until n exceeds the number of writes and the
  // run succeeds. Every stage that writes is thus interrupted once.
  for (int n = 1; n < 200; ++n) {
    platform::faults::Reset();
    platform::faults::FailNthWrite(n);
    const bool ok = Convert(shp);
    // Disarms a fault that the run did not reach before the folder is examined.
    platform::faults::Reset();
    EXPECT_EQ(Entries("shp"), files) << "write " << n;
    if (ok) break;
    ++failures;
    ASSERT_EQ(ReadFile(HostOf(Mbk(shp))), before) << "write " << n;
  }
  // Guards against a loop that proves nothing because the injected fault hits no write of the
  // converter.
  EXPECT_GT(failures, 0);
  const Decoded d = DecodeMbk(shp);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.FeatureCount(), 4u) << "the diagonal cut in two at the centre, and two short lines";
}

TEST_F(ShpConverterTest, ConversionsRunSideBySide) {
  std::vector<std::string> shps;
  for (int i = 0; i < 4; ++i) {
    std::vector<Shape> shapes;
    // The inclusive bound gives 51, 101, 151 and 201 points, so output mixed up between two runs
    // shows in the feature count.
    for (int k = 0; k <= 50 * (i + 1); ++k) shapes.push_back(Pt(k * 0.01, (k % 7) * 0.1));
    shps.push_back(Make("c" + std::to_string(i), SHPT_POINT, shapes));
  }
  std::vector<std::thread> threads;
  // A plain array gives each thread a separate element to write; the bits of a vector<bool> would
  // share storage. The results are read only after the joins.
  bool ok[4] = {};
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { ok[i] = Convert(shps[i], 16); });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(ok[i]);
    EXPECT_EQ(DecodeMbk(shps[i]).FeatureCount(), static_cast<size_t>(50 * (i + 1) + 1));
  }
}

TEST(ShpConverterCut, CutsAtBothSidesOfTheLine) {
  sde::CShpConverter::Feature f;
  f.x = {0, 2, 2, 0};
  f.y = {0, 0, 1, 1};
  std::vector<sde::CShpConverter::Feature> pieces;
  // The arguments mean the line x = 1. The path crosses it at y = 0 and again at y = 1, and each
  // crossing point ends one piece and begins the next, so two crossings make three pieces.
  ASSERT_TRUE(sde::CShpConverter::CutLine(f, true, 1.0, pieces));
  ASSERT_EQ(pieces.size(), 3u) << "out and back";
  EXPECT_EQ(pieces[0].x, (std::vector<double>{0, 1}));
  EXPECT_EQ(pieces[1].x, (std::vector<double>{1, 2, 2, 1}));
  EXPECT_EQ(pieces[2].x, (std::vector<double>{1, 0}));
  // The second vertex is 4e-6 beyond the line and the third exactly on it. Both stay in the first
  // piece, and the second starts at the later one, y = 2, with no sliver between them.
  f.x = {0, 1 + 4e-6, 1, 2};
  f.y = {0, 1, 2, 3};
  pieces.clear();
  ASSERT_TRUE(sde::CShpConverter::CutLine(f, true, 1.0, pieces));
  ASSERT_EQ(pieces.size(), 2u) << "two vertices within 5e-6 of the line count as on it";
  EXPECT_EQ(pieces[0].x.size(), 3u);
  EXPECT_EQ(pieces[1].y, (std::vector<double>{2, 3}));
  f.x = {1};
  f.y = {1};
  pieces.clear();
  EXPECT_FALSE(sde::CShpConverter::CutLine(f, true, 1.0, pieces)) << "a one-point piece";
}

}  // namespace
