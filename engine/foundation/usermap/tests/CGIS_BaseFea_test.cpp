/*
 * CGIS_BaseFea_test.cpp — the user feature family: defaults and type codes,
 * owned strings and style records, point setters of each kind and the
 * editable point lists.
 */
#include "sde/CGIS_BaseFea.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "sde/GeoBase.h"
#include "sde/MSetString.h"
#include "sde/_tagOUID.h"

namespace sde {
namespace {

// A member-wise copy would leave two objects freeing the same buffers, so the ban is checked at
// compile time.
static_assert(!std::is_copy_constructible<CGIS_BaseFeaLine>::value && !std::is_copy_assignable<CGIS_BaseFeaDLine>::value,
              "features own buffers: no copies");

// Returns the base type so that features of different classes fit in one table; deletion then also
// goes through the base class.
template <class T>
std::unique_ptr<CGIS_BaseFea> Make() {
  return std::unique_ptr<CGIS_BaseFea>(new T);
}

TEST(CGIS_BaseFea, TypeCodesAndDefaults) {
  struct {
    const char* legend;
    std::unique_ptr<CGIS_BaseFea> fea;
    // type tells the exact kind, baseType the family it belongs to: 1, 4 and 5 all reduce to 1,
    // while 2 and 6 reduce to 2.
    int type, baseType;
  } rows[] = {
      {"base", Make<CGIS_BaseFea>(), 0, 0},
      {"point", Make<CGIS_BaseFeaPoint>(), 0, 0},
      {"multipoint", Make<CGIS_BaseFeaMultiPoint>(), 0, 0},
      {"line base", Make<CGIS_BaseFeaLineBase>(), 0, 0},
      {"line", Make<CGIS_BaseFeaLine>(), 1, 1},
      {"polygon", Make<CGIS_BaseFeaPoly>(), 2, 2},
      {"editable line", Make<CGIS_BaseFeaDLine>(), 4, 1},
      {"polyline", Make<CGIS_BaseFeaPolyLine>(), 5, 1},
      {"editable polygon", Make<CGIS_BaseFeaDPolygon>(), 6, 2},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.legend);
    ASSERT_NE(r.fea, nullptr);
    EXPECT_EQ(r.fea->GetFeatureType(), r.type);
    EXPECT_EQ(r.fea->GetFeatureBaseType(), r.baseType);
    EXPECT_EQ(r.fea->GetId(), -1);
    EXPECT_EQ(r.fea->GetName(), nullptr);
    EXPECT_EQ(r.fea->GetDescribe(), nullptr);
    // The cast gives null for kinds without a point list, so those rows skip the checks inside.
    if (auto* mp = dynamic_cast<CGIS_BaseFeaMultiPoint*>(r.fea.get())) {
      EXPECT_EQ(mp->GetPointCount(), 0);
      EXPECT_EQ(mp->GetPointList(), nullptr);
      EXPECT_EQ(mp->GetViewSet(), nullptr);
    }
  }
  CGIS_BaseFeaPoint pt;
  EXPECT_EQ(pt.GetIcon(), -1);
  EXPECT_EQ(pt.GetFont(), nullptr);
  EXPECT_EQ(pt.GetPoiAlarmRadius(), 0);
  EXPECT_EQ(pt.GetPoiOutType(), 0);

  _tagOUID id;
  // A fresh id is invalid, yet 0 and 0xFFFFFFFE both count as valid. Code must therefore ask
  // IsValid and not compare with zero.
  EXPECT_EQ(id.IsValid(), 0);
  id.nValue = 0;
  EXPECT_EQ(id.IsValid(), 1);
  id.nValue = 0xFFFFFFFEu;
  EXPECT_EQ(id.IsValid(), 1);
  id.SetInvalid();
  EXPECT_EQ(id.IsValid(), 0);
}

TEST(CGIS_BaseFea, OwnedStringsAndStyleRecordsAreCopies) {
  CGIS_BaseFeaPoint pt;
  wchar_t name[] = L"camp";
  pt.SetName(name);
  ASSERT_NE(pt.GetName(), nullptr);
  EXPECT_NE(pt.GetName(), name);
  // Changing the source after the call shows that the feature holds its own text and not the
  // caller's pointer.
  name[0] = L'X';
  EXPECT_STREQ(pt.GetName(), L"camp");
  // Works only if the new copy is made before the old text is freed, as both are the same buffer
  // here.
  pt.SetName(pt.GetName());  // its own text
  EXPECT_STREQ(pt.GetName(), L"camp");
  pt.SetName(nullptr);
  EXPECT_EQ(pt.GetName(), nullptr);
  pt.SetDescribe(L"\x6c34\x6e90");
  EXPECT_STREQ(pt.GetDescribe(), L"\x6c34\x6e90");

  char* narrow = nullptr;
  MSetString(narrow, "abc");
  // The narrow overload must survive being given its own buffer too.
  MSetString(narrow, narrow);
  EXPECT_STREQ(narrow, "abc");
  MSetString(narrow, nullptr);
  EXPECT_EQ(narrow, nullptr);

  ST_GEO_FONT font = {0x112233, 0x445566, 18, 3};
  pt.SetFont(&font);
  ASSERT_NE(pt.GetFont(), nullptr);
  EXPECT_EQ(std::memcmp(pt.GetFont(), &font, sizeof font), 0);
  // The stored size stays 18 although the caller's record now says 99, so the record was copied.
  font.nSize = 99;
  EXPECT_EQ(pt.GetFont()->nSize, 18);
  pt.SetFont(nullptr);
  EXPECT_EQ(pt.GetFont(), nullptr);

  CGIS_BaseFeaPoly poly;
  poly.SetViewSet(nullptr);
  EXPECT_EQ(poly.GetViewSet(), nullptr);
  tagFEAVIEWSET vs;
  // Clearing the whole record also sets any padding bytes, which the memcmp below would otherwise
  // compare with undefined contents.
  std::memset(&vs, 0, sizeof vs);
  vs.pen = MakeGeoPen(1, 2, 3, 4);
  vs.brush.clrFill = 0xABCDEF;
  poly.SetViewSet(&vs);
  ASSERT_NE(poly.GetViewSet(), nullptr);
  EXPECT_NE(poly.GetViewSet(), &vs);
  EXPECT_EQ(std::memcmp(poly.GetViewSet(), &vs, sizeof vs), 0);
}

TEST(CGIS_BaseFea, ArrowStyleBit) {
  CGIS_BaseFeaLine line;
  struct {
    // Any non-zero argument reads back as 2, the style bit itself, and not as the number passed.
    // The last row follows a set bit, so it shows that 0 clears it again.
    int set, expect;
  } rows[] = {{5, 2}, {0, 0}, {1, 2}, {-1, 2}, {0, 0}};
  for (const auto& r : rows) {
    line.SetStyleArrowLast(r.set);
    EXPECT_EQ(line.GetStyleArrowLast(), r.expect) << r.set;
  }
}

TEST(CGIS_BaseFea, LineAndPolygonPointLists) {
  CGIS_BaseFeaLine line;
  const ST_GEO_PTXY pts[] = {{1, 5}, {3, 2}};
  line.SetPointList(pts, 2);
  ST_GEO_PTXY* first = line.GetPointList();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, pts);
  const ST_GEO_RECT* r = line.GetRect();
  // The top edge holds the larger y: the points (1, 5) and (3, 2) give left 1, top 5, right 3 and
  // bottom 2.
  EXPECT_EQ(r->left, 1);
  EXPECT_EQ(r->top, 5);
  EXPECT_EQ(r->right, 3);
  EXPECT_EQ(r->bottom, 2);
  const ST_GEO_PTXY other[] = {{-4, 7}, {6, -8}};
  line.SetPointList(other, 2);
  EXPECT_EQ(line.GetPointList(), first);  // same count: same array
  EXPECT_EQ(line.GetRect()->left, -4);
  // The source is the second point of the line's own array, (6, -8), so it has to be read before
  // that array is released or overwritten.
  line.SetPointList(line.GetPointList() + 1, 1);  // from its own array
  EXPECT_EQ(line.GetPointCount(), 1);
  EXPECT_EQ(line.GetPointList()[0].x, 6);
  line.SetPointList(pts, 0);
  EXPECT_EQ(line.GetPointCount(), 0);
  EXPECT_EQ(line.GetPointList(), nullptr);
  // Emptying this kind of line drops the points but keeps the last rectangle, here the one around
  // (6, -8). The editable kinds tested further down reset theirs to zeros.
  EXPECT_EQ(line.GetRect()->left, 6);  // kept
  line.SetPointList(pts, -3);
  EXPECT_EQ(line.GetPointCount(), 0);
  line.SetPointList(nullptr, 5);
  EXPECT_EQ(line.GetPointCount(), 0);

  CGIS_BaseFeaPoly poly;
  poly.SetPointList(pts, 2);
  EXPECT_EQ(poly.GetPointCount(), 2);
  EXPECT_EQ(poly.GetRect()->bottom, 2);
}

TEST(CGIS_BaseFea, PolyLineParts) {
  CGIS_BaseFeaPolyLine pl;
  const ST_GEO_PTXY pts[] = {{0, 0}, {1, 1}, {10, 10}, {11, -11}, {12, 12}};
  const int parts[] = {2, 3};
  // For a polyline the count is the number of parts, not of points: sizes 2 and 3 take five points
  // from the array.
  pl.SetPointList(pts, 2, parts);
  EXPECT_EQ(pl.GetPointCount(), 5);
  EXPECT_EQ(pl.GetPartCount(), 2);
  EXPECT_EQ(pl.GetPartList()[1], 3);
  EXPECT_EQ(pl.GetRect()->bottom, -11);
  EXPECT_EQ(pl.GetRect()->right, 12);

  pl.SetPointList(pts, 5);  // the two-argument form changes nothing
  EXPECT_EQ(pl.GetPointCount(), 5);

  struct {
    const char* legend;
    const ST_GEO_PTXY* pts;
    int count;
    std::vector<int> parts;
  } empty[] = {
      {"sum of part sizes 0", pts, 2, {0, 0}},
      {"negative part size", pts, 2, {4, -1}},
      {"no parts", pts, 0, {1}},
      {"no points", nullptr, 1, {1}},
  };
  for (const auto& e : empty) {
    SCOPED_TRACE(e.legend);
    // Filling the polyline first makes the test meaningful: the zeros below must come from the
    // second call and not from an object that was empty already.
    pl.SetPointList(pts, 2, parts);
    pl.SetPointList(e.pts, e.count, e.parts.data());
    EXPECT_EQ(pl.GetPointCount(), 0);
    EXPECT_EQ(pl.GetPartCount(), 0);
    EXPECT_EQ(pl.GetPointList(), nullptr);
  }
}

TEST(CGIS_BaseFea, EditableLineEdits) {
  CGIS_BaseFeaDLine line;
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(line.InsertTail(ST_GEO_PTXY{i, i * 10}), 1);
  EXPECT_EQ(line.GetPointCount(), 3);
  ASSERT_EQ(line.InsertHead(ST_GEO_PTXY{0, 0}), 1);
  EXPECT_EQ(line[0].x, 0);
  // The new point takes index 2 and pushes the later ones back, which turns x values 0, 1, 2, 3
  // into 0, 1, 7, 2, 3.
  ASSERT_EQ(line.InsertPoint(ST_GEO_PTXY{7, 70}, 2), 1);
  const int want[] = {0, 1, 7, 2, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(line[i].x, want[i]) << i;
  // The y values are now 0, 10, 70, 20 and 30, so the inserted point has raised the top.
  EXPECT_EQ(line.GetRect()->top, 70);
  EXPECT_EQ(line.GetRect()->bottom, 0);

  EXPECT_EQ(line.InsertPoint(ST_GEO_PTXY{9, 9}, 6), 0);   // past the end: refused
  EXPECT_EQ(line.InsertPoint(ST_GEO_PTXY{9, 9}, -1), 0);  // negative: refused
  EXPECT_EQ(line.RemovePoint(-1), 0);
  EXPECT_EQ(line.GetPointCount(), 5);

  ASSERT_EQ(line.RemoveHead(), 1);
  EXPECT_EQ(line[0].x, 1);
  EXPECT_EQ(line.GetRect()->left, 1);  // recomputed
  // After RemoveHead the x values are 1, 7, 2, 3, so this replaces the 7. The rectangle must take
  // in the new x of -5.
  ASSERT_EQ(line.SetAt(1, ST_GEO_PTXY{-5, 0}), 1);
  EXPECT_EQ(line.GetRect()->left, -5);
  ASSERT_EQ(line.RemoveAll(), 1);
  const ST_GEO_RECT* r = line.GetRect();
  // The bitwise or is 0 only if all four edges are 0.
  EXPECT_EQ(r->left | r->top | r->right | r->bottom, 0);
  EXPECT_EQ(line.RemoveTail(), 0);

  CGIS_BaseFeaDPolygon poly;
  const ST_GEO_PTXY tri[] = {{0, 0}, {4, 0}, {0, 3}};
  poly.SetPointList(tri, 3);
  EXPECT_EQ(poly.GetPointCount(), 3);
  EXPECT_EQ(poly.GetRect()->right, 4);
  ASSERT_EQ(poly.RemovePoint(1), 1);
  // Only (0, 0) and (0, 3) remain once (4, 0) is gone, so the right edge falls back from 4 to 0.
  EXPECT_EQ(poly.GetRect()->right, 0);
  ASSERT_EQ(poly.RemoveTail(), 1);
  ASSERT_EQ(poly.RemoveHead(), 1);
  EXPECT_EQ(poly.GetRect()->top, 0);  // empty: all zeros
}

// Inserts grow the rectangle in place, removals recompute it: after every
// edit of a seeded random sequence it equals the box of the points held.
TEST(CGIS_BaseFea, RectangleFollowsRandomEdits) {
  CGIS_BaseFeaDPolygon poly;
  // A fixed seed makes a failure repeat at the same step on each run.
  unsigned seed = 12345;
  auto next = [&seed](int n) {
    // Unsigned arithmetic wraps by definition, so the overflow is harmless. The shift discards the
    // lowest bits, which repeat after very short periods in a generator of this form.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  for (int step = 0; step < 400; ++step) {
    // Coordinates run from -1000 to 1000, so the box also crosses zero. The braces fix the order
    // of the two calls, which keeps the sequence the same on all compilers.
    const ST_GEO_PTXY pt{next(2001) - 1000, next(2001) - 1000};
    const int n = poly.GetPointCount();
    switch (next(5)) {
      case 0: poly.InsertHead(pt); break;
      case 1: poly.InsertTail(pt); break;
      // next(0) would divide by zero, so an empty list uses index 0. Otherwise the index runs from
      // 0 to n - 1, and adding at the very end is left to InsertTail.
      case 2: poly.InsertPoint(pt, n ? next(n) : 0); break;
      case 3: poly.RemovePoint(n ? next(n) : 0); break;
      default: poly.RemoveTail(); break;
    }
    // The expected box starts as zeros because CalcRect is skipped for an empty list, where the
    // polygon itself must also report zeros.
    ST_GEO_RECT want{0, 0, 0, 0};
    if (poly.GetPointCount() > 0) CalcRect(poly.GetPointList(), poly.GetPointCount(), want);
    const ST_GEO_RECT* got = poly.GetRect();
    ASSERT_TRUE(got->left == want.left && got->right == want.right && got->top == want.top &&
                got->bottom == want.bottom)
        << "step " << step;
  }
}

}  // namespace
}  // namespace sde
