// Unit tests of the map-data compiler: the sheet grid and its tree, ring
// placement, district order, text encodings, and the writers' limits (every
// reader limit must fail the build with a message).  The byte layouts are
// checked against hand-written goldens by verify/test_goldens.py.
#include <gtest/gtest.h>

#include <functional>

#include "ByteWriter.h"
#include "DisplayBlocks.h"
#include "DivisionOutlines.h"
#include "Plan.h"
#include "StyleWriter.h"
#include "Text.h"
#include "Writers.h"

namespace mapmaker {
namespace {

// All four edges belong to the rectangle, so a point on a shared edge is contained in both
// neighbours.
bool Contains(const Rect& r, Point p) { return r.minX <= p.x && p.x <= r.maxX && r.minY <= p.y && p.y <= r.maxY; }

TEST(SheetGrid, EdgesAndSheetsAgreeOnBothSidesOfZero) {
  for (int64_t k = -30; k <= 30; ++k) {
    int32_t e = SheetGrid::Edge(k);
    // Rounding is off by at most half a unit, which is 6 after multiplying by 12. For k = 1 the
    // exact edge is 8333.33; 8333 × 12 = 99996, a difference of 4.
    EXPECT_LE(std::abs(e * 12 - k * 100000), 6) << k;  // nearest integer of k × 100000 / 12
    // The rounded edge can fall just short of the exact one, as 8333 does, so the point on it may
    // count to the column on either side.
    int64_t c = SheetGrid::ColumnOf(e);
    EXPECT_TRUE(c == k || c == k - 1) << k;
  }
  // Columns -2 to 1 put zero inside the grid, where a division that truncates instead of rounding
  // down would merge two columns.
  SheetGrid g;
  g.c0 = -2;
  g.r0 = 564;
  g.cols = 4;
  g.rows = 3;
  for (int id = 0; id < g.Count(); ++id) {
    Rect r = g.SheetRect(id);
    Point mid{(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2};
    EXPECT_EQ(g.SheetOf(mid), id);
    // A sheet's own corners lie in a sheet whose rectangle holds them (edges are shared).
    for (Point p : {Point{r.minX, r.minY}, Point{r.maxX, r.maxY}}) {
      // A corner on the outer rim can belong to a column or row outside the grid; SheetOf then
      // gives a negative id and there is no rectangle to check.
      int s = g.SheetOf(p);
      if (s >= 0) {
        EXPECT_TRUE(Contains(g.SheetRect(s), p)) << id;
      }
    }
    // Ids run along a row first, so id + 1 is the eastern neighbour unless the row ends, and id +
    // cols is the northern one. Shared edges must be equal to the unit, leaving neither gap nor
    // overlap.
    if (id % g.cols + 1 < g.cols) {
      EXPECT_EQ(g.SheetRect(id + 1).minX, r.maxX);
    }
    if (id + g.cols < g.Count()) {
      EXPECT_EQ(g.SheetRect(id + g.cols).minY, r.maxY);
    }
  }
  // The y value lies in row 565, inside the grid, so only the x value, west of column -3, can
  // cause the -1.
  EXPECT_EQ(g.SheetOf(Point{SheetGrid::Edge(-3) - 1, 4710000}), -1);
}

TEST(SheetGrid, LiechtensteinIsThreeByFourSheets) {
  // Rect takes min x, max y, max x, min y. With 12 sheets to 100000 units, x runs from 113.65 to
  // 115.63 (columns 113 to 115) and y from 564.57 to 567.26 (rows 564 to 567).
  SheetGrid g = SheetGrid::Cover(Rect{947108, 4727128, 963622, 4704774});
  EXPECT_EQ(g.c0, 113);
  EXPECT_EQ(g.r0, 564);
  EXPECT_EQ(g.cols, 3);
  EXPECT_EQ(g.rows, 4);
}

TEST(BuildTree, EveryGridGivesADenseBreadthFirstQuadtree) {
  // Blocks of `span` sheets (the coarser display files): 1 the sheets.
  struct Case {
    // A node count of 0 means the count is not checked, only the structure. For 3 × 4 sheets the
    // 17 nodes are the root, 4 quadrants and 12 leaves; with span 2 the same sheets form 2 × 2
    // blocks, so the root and 4 leaves remain.
    int cols, rows, span;
    size_t nodes;
  } cases[] = {{1, 1, 1, 1}, {1, 2, 1, 3}, {2, 1, 1, 3}, {3, 4, 1, 17}, {5, 3, 1, 0}, {2, 7, 1, 0}, {16, 16, 1, 341},
               {3, 4, 2, 5}, {3, 4, 4, 1}, {5, 3, 2, 0}, {1, 1, 2, 1}};
  for (const Case& c : cases) {
    SheetGrid g;
    g.c0 = 113;
    g.r0 = 564;
    g.cols = c.cols;
    g.rows = c.rows;
    const BlockGrid blocks{g, c.span};
    auto tree = BuildTree(g, c.span);
    if (c.nodes) {
      EXPECT_EQ(tree.size(), c.nodes) << c.cols << "x" << c.rows << " by " << c.span;
    }
    // Every sheet lies in its block.
    for (int id = 0; id < g.Count(); ++id) {
      const Rect s = g.SheetRect(id), b = blocks.BlockRect(blocks.BlockOfSheet(id));
      EXPECT_TRUE(b.minX <= s.minX && s.maxX <= b.maxX && b.minY <= s.minY && s.maxY <= b.maxY) << id;
    }
    // Two tallies prove the tree complete: `seen` counts the leaves of each block, `parents` the
    // inner nodes that claim each node. Both must end at exactly one, with the root left out of
    // the second.
    std::vector<int> seen(blocks.Count(), 0);
    std::vector<int> parents(tree.size(), 0);
    for (size_t i = 0; i < tree.size(); ++i) {
      const TreeNode& n = tree[i];
      if (n.leaf) {
        ASSERT_GE(n.id, 0);
        ASSERT_LT(n.id, blocks.Count());
        ++seen[n.id];
        Rect s = blocks.BlockRect(n.id);
        EXPECT_TRUE(n.rect.minX == s.minX && n.rect.maxX == s.maxX && n.rect.minY == s.minY && n.rect.maxY == s.maxY);
        continue;
      }
      EXPECT_EQ(n.id, -1);
      // Children stand after their parent, which rules out cycles and keeps the root from being a
      // child. The range check must come before the children are read.
      ASSERT_GT(n.firstChild, static_cast<int>(i));
      ASSERT_LE(n.firstChild + n.childCount, static_cast<int>(tree.size()));
      // An inner node with a single child would only lengthen the descent, so a lone block has to
      // be a leaf itself.
      ASSERT_GE(n.childCount, 2);
      // The union of the children must equal the parent's rectangle exactly: a smaller one would
      // leave an area no child covers, a larger one would hide part of a child from a search that
      // tests the parent first.
      Rect u = tree[n.firstChild].rect;
      for (int k = 0; k < n.childCount; ++k) {
        const Rect& r = tree[n.firstChild + k].rect;
        ++parents[n.firstChild + k];
        u = Rect{std::min(u.minX, r.minX), std::max(u.maxY, r.maxY), std::max(u.maxX, r.maxX), std::min(u.minY, r.minY)};
      }
      EXPECT_TRUE(u.minX == n.rect.minX && u.maxX == n.rect.maxX && u.minY == n.rect.minY && u.maxY == n.rect.maxY);
    }
    for (int v : seen) EXPECT_EQ(v, 1) << c.cols << "x" << c.rows;
    for (size_t i = 1; i < parents.size(); ++i) EXPECT_EQ(parents[i], 1) << "node " << i << " of " << c.cols << "x" << c.rows;
  }
}

TEST(RingMeetsRect, FindsEveryWayARingCanMeetASheet) {
  const Rect sheet{0, 100, 100, 0};
  // The first point is repeated at the end, since the rings in these tests are stored closed.
  auto square = [](int x0, int y0, int x1, int y1) {
    return std::vector<Point>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  };
  // A test of vertices alone would miss the surrounding ring, the diamond and the band, none of
  // which has a vertex in the sheet. A test of bounding boxes alone would accept the last
  // triangle, whose long side lies on x + y = 240, beyond the sheet's corner at 200. Touching
  // counts as meeting.
  struct Case {
    const char* legend;
    std::vector<Point> ring;
    bool meets;
  } cases[] = {
      {"inside", square(10, 10, 20, 20), true},
      {"surrounds the sheet", square(-50, -50, 150, 150), true},
      {"crosses an edge, no vertex inside", {{-10, 50}, {50, 160}, {110, 50}, {50, -60}, {-10, 50}}, true},
      {"a thin band crossing the sheet", square(-50, 40, 150, 60), true},
      {"touches the edge", square(100, 10, 120, 20), true},
      {"disjoint", square(120, 10, 140, 20), false},
      {"bounding boxes overlap, ring does not", {{90, 150}, {150, 150}, {150, 90}, {90, 150}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(RingMeetsRect(c.ring, sheet), c.meets) << c.legend;
}

TEST(MakePlan, AnEnclaveComesBeforeTheRingAroundIt) {
  Model m;
  m.hasExtent = true;
  m.extent = Rect{951000, 4712000, 952000, 4711000};
  Division outer{900101, L"Outer", "", 0, {{{951000, 4711000}, {952000, 4711000}, {952000, 4712000}, {951000, 4712000}, {951000, 4711000}}}, {}};
  Division enclave{900102, L"Enclave", "", 0, {{{951400, 4711400}, {951600, 4711400}, {951600, 4711600}, {951400, 4711600}, {951400, 4711400}}}, {}};
  // The outer division is entered first, so the expected order cannot come from the input order
  // alone.
  m.divisions = {outer, enclave};
  Rules rules;
  BuildLog log;
  Cp936Encoder enc({}, &log);
  DataSetPlan plan = MakePlan(m, rules, enc, log, "li", Versions{}, "\\SDMMC\\Map");
  // The extent must stay within one sheet, because only the district list of sheet 0 is examined.
  ASSERT_EQ(plan.grid.Count(), 1);
  ASSERT_EQ(plan.districts[0].size(), 2u);
  EXPECT_EQ(plan.districts[0][0].code, 900102u);
  EXPECT_EQ(plan.districts[0][1].code, 900101u);
}

TEST(Text, EncodingsAtTheFileBoundary) {
  EXPECT_EQ(Utf8ToWide("B\xC3\xA4r \xE7\x93\xA6"), std::wstring(L"B\u00e4r \u74e6"));
  // In turn: a lead byte without its continuation, an overlong form of zero, an encoded surrogate,
  // a value above U+10FFFF, and a continuation byte without a lead.
  for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80"})
    EXPECT_THROW(Utf8ToWide(bad), BuildError) << bad;
  // 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00. The cast needs a wchar_t wide enough for the whole value.
  EXPECT_EQ(Utf16Units(std::wstring(1, static_cast<wchar_t>(0x1F600))), (std::vector<uint16_t>{0xD83D, 0xDE00}));

  BuildLog log;
  Cp936Encoder enc({{L'\u00e4', L"ae"}, {L'\u00df', L"ss"}, {L'\u2014', L"-"}}, &log);
  EXPECT_EQ(enc.Encode(L"Vaduz", "t"), "Vaduz");
  EXPECT_EQ(enc.Encode(L"\u74e6\u675c\u5179", "t"), "\xCD\xDF\xB6\xC5\xD7\xC8");  // CJK needs no table
  // This has to be checked before the first replacement, since the log gathers lines over all
  // calls on the encoder.
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(enc.Encode(L"\u2014", "t"), "\xA1\xAA");  // the code page has the em dash: no replacement
  EXPECT_EQ(enc.Encode(L"B\u00e4r Stra\u00dfe B\u00e4r", "t"), "Baer Strasse Baer");
  EXPECT_EQ(log.Lines().size(), 3u);  // every use, not every character kind
  EXPECT_EQ(enc.Uses().at(L'\u00e4'), 2);
  // The character is neither in the code page nor in the replacement table, so encoding stops the
  // build instead of dropping it.
  EXPECT_THROW(enc.Encode(std::wstring(1, static_cast<wchar_t>(0x1F600)), "t"), BuildError);
  // The explicit length 3 keeps the embedded zero; without it the string would end after the first
  // letter.
  EXPECT_THROW(enc.Encode(std::wstring(L"a\0b", 3), "t"), BuildError);
}

// Every reader limit fails the build with a message that names it.
TEST(WriterLimits, ExceedingALimitFailsWithAMessage) {
  auto names = [](size_t units) { return std::set<std::wstring>{std::wstring(units, L'x')}; };
  // A valid tree of one leaf leaves the layer count as the only fault in the directory case.
  std::vector<TreeNode> oneLeaf(1);
  oneLeaf[0].leaf = true;
  oneLeaf[0].id = 0;
  // Each set gets its position as id and a folder of its own, so the list breaks only the limit on
  // the number of sets.
  std::vector<BaseMapSet> sets(99);
  for (size_t i = 0; i < sets.size(); ++i) {
    sets[i].id = static_cast<int>(i);
    sets[i].folder = "s" + std::to_string(i);
    sets[i].levels = {{}, {}, {}};
  }
  BaseMapSet longFolder;
  longFolder.folder = std::string(32, 'f');
  longFolder.levels = {{}, {}, {}};
  // The faulty sets are made from one another, each step mending the previous fault before adding
  // the next: the long folder is shortened here, and the id is put back to 0 in the copy after
  // this one.
  BaseMapSet wrongId = longFolder;
  wrongId.folder = "ok";
  wrongId.id = 3;
  BaseMapSet beyondSlots = wrongId;
  beyondSlots.id = 0;
  beyondSlots.levels = {{}, {}, {12}};
  DistrictRecord bigRing;
  // One more than a 16-bit count can hold.
  bigRing.ring.assign(65536, Point{1, 1});
  // A road of two points whose only step is `step` along x. Name count, label length and step are
  // separate arguments, so a case can push one of them past its limit while the others stay small.
  auto road = [](size_t names, size_t label, int32_t step) {
    DisplayRoad r;
    r.points = {{0, 0}, {step, 0}};
    r.longNames.assign(names, 1);
    r.shortNames.assign(names, 0);
    r.label.assign(label, 'x');
    return std::vector<DisplayRoad>{r};
  };

  // The writers run only when the loop calls `write`, and the lambdas capture by reference, so the
  // objects above must outlive the table. Where a limit has two cases, such as 255 and 256 units,
  // the accepted one shows that the limit is not set too low.
  struct Case {
    const char* legend;
    std::function<void()> write;
    const char* message;  // nullptr: must succeed
  } cases[] = {
      {"name of 255 units", [&] { NameTable::Make(names(255), "data.p2"); }, nullptr},
      {"name of 256 units", [&] { NameTable::Make(names(256), "data.p2"); }, "at most 255"},
      {"short name of 119 bytes", [&] { BuildLog l; Cp936Encoder e({}, &l); ShortNameTable::Make(names(119), e); }, nullptr},
      {"short name of 120 bytes", [&] { BuildLog l; Cp936Encoder e({}, &l); ShortNameTable::Make(names(120), e); }, "fewer than 120"},
      {"256 layers in a directory", [&] { WriteDsp(Versions{}, oneLeaf, {std::vector<DspLayer>(256)}); }, "more than 255 layers"},
      {"ring of 65536 points", [&] { WriteDistrictBlock({bigRing}); }, "district ring points"},
      {"99 data sets", [&] { WriteDataSetList({1, 1, 12}, sets); }, "more than 98"},
      {"folder of 32 bytes", [&] { longFolder.id = 0; WriteDataSetList({1, 1, 12}, {longFolder}); }, "longer than 31"},
      {"id not its position", [&] { WriteDataSetList({1, 1, 12}, {wrongId}); }, "equal its position"},
      {"breadth beyond the level's slots", [&] { WriteDataSetList({1, 1, 12}, {beyondSlots}); }, "slot count"},
      {"dg.ini line of 260 bytes", [&] { WriteDgIni("\\" + std::string(230, 'd')); }, "259"},
      {"dg.ini path with '='", [&] { WriteDgIni("\\SDMMC\\a=b"); }, "device path"},
      {"road of 63 names, 51 label bytes, step 32767", [&] { WriteRoadLayer(road(63, 51, 32767)); }, nullptr},
      {"road of 64 names", [&] { WriteRoadLayer(road(64, 0, 1)); }, "road name count"},
      {"road label of 52 bytes", [&] { WriteRoadLayer(road(0, 52, 1)); }, "road label bytes"},
      {"road step of 32768", [&] { WriteRoadLayer(road(0, 0, 32768)); }, "road step dx"},
      {"u16 field of 65536", [&] { ByteWriter w; w.U16(65536, "point count"); }, "point count"},
      {"u8 field of 256", [&] { ByteWriter w; w.U8(256, "leaf count"); }, "leaf count"},
  };
  for (const Case& c : cases) {
    if (!c.message) {
      EXPECT_NO_THROW(c.write()) << c.legend;
      continue;
    }
    try {
      c.write();
      ADD_FAILURE() << c.legend << ": no error";
    } catch (const BuildError& e) {
      // Matching part of the text ties the failure to the intended check, so a build error from
      // some other check does not pass. An exception of another type is not caught here and fails
      // the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.legend << ": " << e.what();
    }
  }
}

// Roads are cut at the sheet edges: every piece lies in the sheet, ends on
// its edge where the way leaves it, and a way that only touches a corner
// gives nothing.
TEST(DisplayBlocks, ClipToRectCutsAtTheEdges) {
  const Rect sheet{0, 100, 100, 0};  // min x, max y, max x, min y
  using Line = std::vector<Point>;
  // Pieces keep the direction and order of travel, as the line that comes back shows with its
  // second piece running from (100, 80) to (50, 80). The edge belongs to the sheet, so a line
  // along it is kept, but a contact of a single point yields no piece.
  struct Case {
    const char* legend;
    Line line;
    std::vector<Line> pieces;
  } cases[] = {
      {"inside", {{10, 10}, {20, 20}, {30, 10}}, {{{10, 10}, {20, 20}, {30, 10}}}},
      {"crossing", {{-50, 50}, {150, 50}}, {{{0, 50}, {100, 50}}}},
      {"leaving and coming back", {{50, 50}, {150, 50}, {150, 80}, {50, 80}}, {{{50, 50}, {100, 50}}, {{100, 80}, {50, 80}}}},
      {"diagonal through the corner only", {{-10, 90}, {20, 120}}, {}},
      {"outside", {{200, 200}, {300, 300}}, {}},
      {"touching a corner", {{-10, 110}, {0, 100}, {-10, 90}}, {}},
      {"along an edge", {{0, -20}, {0, 120}}, {{{0, 0}, {0, 100}}}},
      {"rounded to the nearest unit", {{-1, 0}, {2, 3}}, {{{0, 1}, {2, 3}}}},
  };
  for (const Case& c : cases) {
    std::vector<Line> got = ClipToRect(c.line, sheet);
    // The count is asserted first because the loop indexes the expected pieces by the number
    // received.
    ASSERT_EQ(got.size(), c.pieces.size()) << c.legend;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.pieces[i]) << c.legend << " piece " << i;
  }
}

TEST(DisplayBlocks, ClipRingToRectKeepsTheRingInsideTheSheetClosed) {
  const Rect sheet{0, 100, 100, 0};
  using Ring = std::vector<Point>;
  // Cut corners are filled with the sheet's own corners, so the ring around the sheet becomes the
  // sheet. The comparison is exact: start point, direction and closing point all count. A ring
  // that shares only an edge point encloses no area and gives an empty result.
  struct Case {
    const char* legend;
    Ring ring;
    Ring want;
  } cases[] = {
      {"inside", {{10, 10}, {20, 10}, {20, 20}, {10, 10}}, {{10, 10}, {20, 10}, {20, 20}, {10, 10}}},
      {"around the sheet", {{-10, -10}, {110, -10}, {110, 110}, {-10, 110}, {-10, -10}},
       {{0, 100}, {0, 0}, {100, 0}, {100, 100}, {0, 100}}},
      {"across the east edge", {{50, 10}, {150, 10}, {150, 30}, {50, 30}, {50, 10}},
       {{50, 10}, {100, 10}, {100, 30}, {50, 30}, {50, 10}}},
      {"outside", {{200, 200}, {300, 200}, {300, 300}, {200, 200}}, {}},
      {"touching an edge only", {{100, 10}, {150, 10}, {150, 30}, {100, 10}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClipRingToRect(c.ring, sheet), c.want) << c.legend;
}

TEST(DisplayBlocks, SimplifyKeepsEndsAndPointsBeyondTheTolerance) {
  using Line = std::vector<Point>;
  const Line zigzag = {{0, 0}, {10, 3}, {20, 0}, {30, 9}, {40, 0}, {40, 0}};
  // At tolerance 0 only the repeated last point goes.
  EXPECT_EQ(Simplify(zigzag, 0), (Line{{0, 0}, {10, 3}, {20, 0}, {30, 9}, {40, 0}}));
  // The point (30, 9) lies 9 from the line between the ends and stays. (20, 0) is about 5.7 from
  // the line to (30, 9) and stays too, while (10, 3) is 3 from the line between its kept
  // neighbours and goes.
  EXPECT_EQ(Simplify(zigzag, 5), (Line{{0, 0}, {20, 0}, {30, 9}, {40, 0}}));
  EXPECT_EQ(Simplify(zigzag, 10), (Line{{0, 0}, {40, 0}}));
  // A closed way keeps its farthest point, not only its two equal ends.
  const Line ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  // (10, 10) is about 14.1 from the common end point and stays; the other two corners are about
  // 7.1 from the diagonal, under the tolerance of 8.
  EXPECT_EQ(Simplify(ring, 8), (Line{{0, 0}, {10, 10}, {0, 0}}));
}

// Three divisions on a grid of 10 units:
//
//   20 +----+----+      A: the square 0..20 with the hole 5..15 that the
//      | A  | B  |         enclave C fills; B beside it, clockwise on purpose
//      | +C+|    |      D (second case): a ring with a hole nobody fills
//    0 +----+----+
//      0   20   40
TEST(DivisionOutlines, TheCountryIsTheUnionAndEveryBorderIsDrawnOnce) {
  auto ring = [](std::vector<Point> pts) {
    pts.push_back(pts.front());
    return pts;
  };
  Division a, b, c;
  a.outers = {ring({{0, 0}, {20, 0}, {20, 20}, {0, 20}})};
  a.holes = {ring({{5, 5}, {15, 5}, {15, 15}, {5, 15}})};
  b.outers = {ring({{20, 0}, {20, 20}, {40, 20}, {40, 0}})};  // clockwise
  c.outers = {ring({{5, 5}, {15, 5}, {15, 15}, {5, 15}})};
  // Starting at -1 shows that CountryRings sets the count even when it is 0.
  int holes = -1;
  const auto country = CountryRings({a, b, c}, holes);
  EXPECT_EQ(holes, 0);
  ASSERT_EQ(country.size(), 1u);
  // The points (20, 0) and (20, 20) stay although they lie on straight sides, because the border
  // between A and B meets the outline there. The clockwise ring of B must not cancel or reverse
  // part of the union.
  EXPECT_EQ(country[0], (std::vector<Point>{{0, 0}, {20, 0}, {40, 0}, {40, 20}, {20, 20}, {0, 20}, {0, 0}}));
  // Borders: the outline from one meeting point of three borders to the
  // other, both ways round, the border A|B, and the enclave's ring closed.
  const auto lines = BoundaryLines({a, b, c});
  // The list is compared in order, sorted by the points of each line; the three lines that start
  // at (20, 0) are told apart by their second point.
  std::vector<std::vector<Point>> want = {
      {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}},
      {{20, 0}, {0, 0}, {0, 20}, {20, 20}},
      {{20, 0}, {20, 20}},
      {{20, 0}, {40, 0}, {40, 20}, {20, 20}},
  };
  EXPECT_EQ(lines, want);
  // The same divisions in another order give the same result.
  EXPECT_EQ(CountryRings({c, b, a}, holes), country);
  EXPECT_EQ(BoundaryLines({c, b, a}), lines);
  // A hole no enclave fills is left out of the country and counted.
  Division d;
  // Without C the inner ring has no neighbour to cancel it, so it is reported through the count
  // and the result holds just the outer square, four corners and the closing point.
  d.outers = a.outers;
  d.holes = a.holes;
  const auto alone = CountryRings({d}, holes);
  EXPECT_EQ(holes, 1);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].size(), 5u);
}

TEST(ByteWriter, BackPatchedOffsetsAreLittleEndian) {
  ByteWriter w;
  w.U16(0x0102, "a");
  // The reserved place starts at offset 2, right after the 16-bit value, so no padding is added.
  // The patch must fill those four bytes and leave the later -2 (FE FF FF FF) where it is.
  size_t at = w.ReserveU32();
  w.I32(-2);
  w.PatchU32(at, 0xA1B2C3D4, "offset");
  EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0x02, 0x01, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF, 0xFF, 0xFF}));
}

// The style writer's checks, each on a copy of the real rules with one
// fault; the real rules themselves pass.
TEST(StyleWriter, EveryCheckFailsTheBuildWithAMessage) {
  const nlohmann::json rules = LoadStyleRules(MAPMAKER_RULES_DIR);
  using Edit = std::function<void(nlohmann::json&)>;
  // The unchanged rules stand first: only because they pass can a failure in a later case be put
  // down to its edit. `used` holds the layers the data is said to contain.
  const struct {
    const char* legend;
    Edit edit;
    std::set<int> used;
    const char* message;  // nullptr: must succeed
  } cases[] = {
      {"the rules as they are", [](nlohmann::json&) {}, {}, nullptr},
      {"51 scale values", [](nlohmann::json& r) { r["scale"] = std::vector<double>(51, 1.0); }, {}, "1 to 50"},
      {"a scale value 0", [](nlohmann::json& r) { r["scale"][3] = 0; }, {}, "positive"},
      {"widths fewer than scale levels", [](nlohmann::json& r) { r["day"]["layers"][2]["pen"]["widths"].erase(0); }, {},
       "23 widths for 24"},
      {"a day name of 33 characters", [](nlohmann::json& r) { r["day"]["name"] = std::string(33, 'D'); }, {}, "1 to 32"},
      {"a detail name that is no XML name", [](nlohmann::json& r) { r["detail"]["Nor Level"] = r["detail"]["NorNorLevel"]; },
       {}, "plain name"},
      {"ids outside the base maps' layers",
       [](nlohmann::json& r) {
         // The entry is found by its exact text. If the rules file changes that text, the edit
         // does nothing and the case reports that no error came.
         for (auto& l : r["day"]["layers"])
           if (l["ids"] == "11*68") l["ids"] = "11*130";  // the POI layers, and beyond the route bands
       },
       {}, "outside 1..127"},
      {"no group for display map 0",
       [](nlohmann::json& r) {
         // Taken as a copy, because the assignment below replaces the very array it comes from.
         nlohmann::json one = r["day"]["layers"][0];
         one["maps"] = {1};
         r["day"]["layers"] = {one};
       },
       {}, "no group for display map 0"},
      {"show level 0 with an end", [](nlohmann::json& r) { r["detail"]["NorMinLevel"][0]["levels"] = {0, 5, 0, 0}; }, {},
       "0..0 to hide"},
      {"show level past the table", [](nlohmann::json& r) { r["detail"]["NorMinLevel"][0]["levels"] = {1, 25, 0, 0}; }, {},
       "0..24"},
      {"a layer of the table without a detail entry",
       [](nlohmann::json& r) {
         auto& e = r["detail"]["NorMaxLevel"];
         // Erasing invalidates the iterator, so the loop must stop right after it.
         for (auto it = e.begin(); it != e.end(); ++it) {
           if ((*it)["ids"] == "93") {  // the POI locator
             e.erase(it);
             break;
           }
         }
       },
       {}, "layer 93 has no entry in NorMaxLevel"},
      {"a layer the data uses without a day entry", [](nlohmann::json&) {}, {70}, "layer 70 has no entry in the day element"},
      {"data level 8", [](nlohmann::json& r) { r["detail"]["NorMaxLevel"][0]["dataLevel"] = 8; }, {}, "data level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // A fresh copy for each case keeps one edit from leaking into the next.
    nlohmann::json r = rules;
    c.edit(r);
    if (!c.message) {
      EXPECT_NO_THROW(WriteStyleFile(r, c.used));
      continue;
    }
    try {
      WriteStyleFile(r, c.used);
      ADD_FAILURE() << "no error";
    } catch (const BuildError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace mapmaker
