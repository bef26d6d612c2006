/*
 * CMFea_test.cpp — data features: kinds, labels from field values and the
 * geometry setters.
 */
#include "sde/CMFea.h"

#include <gtest/gtest.h>

#include <memory>

#include "sde/CMDataLayer.h"

namespace sde {
namespace {

// The loop runs past both ends of the kinds. Values 0 to 9 and 14 have a class; -1, 10 to 13 and
// 15 must give null instead of a feature of some other kind.
TEST(CMFea, FactoryMakesEveryKind) {
  for (int t = -1; t <= 15; ++t) {
    // No layer takes these features, so the unique_ptr has to free them.
    std::unique_ptr<CMFea> f(CMDataLayer::CreateFea(static_cast<enMFeaType>(t)));
    const bool hasClass = (t >= 0 && t <= 9) || t == 14;
    ASSERT_EQ(f != nullptr, hasClass) << t;
    if (f) {
      EXPECT_EQ(f->GetFeaType(), t);
      EXPECT_EQ(f->GetData(), nullptr);
      EXPECT_EQ(f->GetAnnotation(), nullptr);
    }
  }
}

TEST(CMFea, AnnotationFromFieldValues) {
  CMIntegerFieldDef zero;
  zero.SetFieldValue(0);
  CMNumFieldDef neg;
  neg.SetFieldValue(-2.7);
  CMNumFieldDef huge;
  // Converting 1e300 straight to int is undefined in C++, so the value has to be limited before
  // the cast; the expected text is the largest 32-bit int.
  huge.SetFieldValue(1e300);
  CMLogicalFieldDef logical;
  // Where char is signed this value is negative, and plain widening would sign-extend it instead
  // of giving 0xE9.
  logical.SetFieldValue('\xe9');  // widened as a byte, no code page
  CMStringFieldDef gbk;
  // Four bytes make two characters: B1 B1 becomes U+5317 and BE A9 becomes U+4EAC.
  gbk.SetFieldValue("\xb1\xb1\xbe\xa9");  // code page 936
  CMFieldDef none;
  none.SetFieldType(MFIELD_NONE);
  CMStringFieldDef empty;
  empty.SetFieldValue("");

  struct {
    const char* legend;
    const CMFieldDef* field;
    const wchar_t* expect;
  } rows[] = {
      {"integer 0", &zero, L"0"},
      {"numeric -2.7 truncates", &neg, L"-2"},
      {"numeric beyond int saturates", &huge, L"2147483647"},
      {"logical", &logical, L"\xe9"},
      {"string from code page 936", &gbk, L"\x5317\x4eac"},
      {"type 0 keeps the old text", &none, L"old"},
      {"empty string keeps the old text", &empty, L"old"},
      {"null field keeps the old text", nullptr, L"old"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    CMFeaPoint f;
    // The earlier text tells a setter that leaves the label alone from one that clears it.
    f.SetAnnotation(L"old");
    // The member's type selects the field overload even in the null row, where a bare nullptr
    // could also match the text overload.
    f.SetAnnotation(r.field);
    ASSERT_NE(f.GetAnnotation(), nullptr);
    EXPECT_STREQ(f.GetAnnotation(), r.expect);
  }
}

TEST(CMFea, GeometrySetters) {
  CMFeaLine line;
  const ST_GEO_PTXY pts[] = {{0, 0}, {5, -2}, {9, 4}, {20, 20}, {21, 19}};
  // Only the first three points count: x runs from 0 to 9 and y from -2 to 4, and top takes the
  // largest y.
  line.SetPosition(pts, 3);
  EXPECT_EQ(line.GetPtCount(), 3);
  ST_GEO_RECT r;
  line.GetMBR(r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 9);
  EXPECT_EQ(r.bottom, -2);
  // The source lies inside the array being replaced, so the points must be copied before the old
  // array is released. The one left is pts[1], (5, -2).
  line.SetPosition(line.GetPosition() + 1, 1);  // from its own array
  EXPECT_EQ(line.GetPosition()[0].x, 5);
  // A null array empties the line, whatever count comes with it.
  line.SetPosition(nullptr, 3);
  EXPECT_EQ(line.GetPtCount(), 0);

  CMFeaMPolygonZ poly;
  // Entries are point counts per part: 3 + 2 = 5 points, so part 1 starts at pts[3] and spans (20,
  // 20) to (21, 19).
  const int parts[] = {3, 2};
  poly.SetPosition(pts, parts, 2);
  EXPECT_EQ(poly.GetPartCount(), 2);
  EXPECT_EQ(poly.GetPtCount(), 5);
  poly.GetMBR(r);
  EXPECT_EQ(r.right, 21);
  poly.GetMBRPart(r, 1);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.bottom, 19);
  ST_GEO_RECT untouched = {1, 2, 3, 4};
  // Valid parts are 0 and 1; for part 2 the caller's rectangle stays as it was.
  poly.GetMBRPart(untouched, 2);
  EXPECT_EQ(untouched.left, 1);
  const float z[] = {1.5f, 2.5f};
  poly.SetZValue(z, 2);
  EXPECT_EQ(poly.GetZValue()[1], 2.5f);
  // The sum, 3 - 1 = 2, would look like a valid point count, so each part has to be checked. A bad
  // one empties the shape rather than keeping the earlier five points.
  const int negative[] = {3, -1};
  poly.SetPosition(pts, negative, 2);
  EXPECT_EQ(poly.GetPartCount(), 0);
  EXPECT_EQ(poly.GetPtCount(), 0);

  // The grids keep only the pointer to this stack array, so it must outlive them and they must not
  // free it.
  unsigned char pixels[4] = {1, 2, 3, 4};
  CMFeaGrid a, b;
  a.SetBlockPos(3, 7, 9);
  a.SetBlockData(pixels, 4);
  a.SetBlockSize(2, 2);
  a.SetBlockRange(ST_GEO_RECT{1, 2, 3, 4});
  b.CopyData(&a);
  unsigned long len = 0, w = 0, h = 0, col = 0, row = 0;
  int level = 0;
  EXPECT_EQ(b.GetBlockData(len), pixels);  // shared, not copied
  EXPECT_EQ(len, 4u);
  b.GetBlockSize(w, h);
  b.GetBlockPos(level, col, row);
  EXPECT_EQ(w * h, 4u);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(row, 9u);
  EXPECT_EQ(b.GetBlockRange().bottom, 4);
}

}  // namespace
}  // namespace sde
