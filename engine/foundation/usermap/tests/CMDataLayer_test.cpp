/*
 * CMDataLayer_test.cpp — data-layer defaults, features per block, schema
 * lookups and the kind-specific settings.
 */
#include "sde/CMDataLayer.h"

#include <gtest/gtest.h>

#include "sde/CMDataLayerMng.h"
#include "sde/CMImage.h"

namespace sde {
namespace {

// The layers live on the stack, so each one is also torn down with its defaults still in place.
// IsValid is asserted first because the later checks rely on a usable layer.
TEST(CMDataLayer, NewLayerDefaults) {
  CMDataGridLayer layer;
  ASSERT_TRUE(layer.IsValid());
  EXPECT_EQ(layer.GetVisible(), 1);
  EXPECT_EQ(layer.GetLayerId(), -1);
  EXPECT_EQ(layer.GetZValue(), 0);
  EXPECT_EQ(layer.GetFieldAnnotation(), -1);
  const ST_GEO_RECT r = layer.GetLayerRange();
  // The default range has top above bottom (9000000 against -9000000), so y grows upwards. Code
  // that expects top to be the smaller value would see an empty rectangle.
  EXPECT_EQ(r.left, -18000000);
  EXPECT_EQ(r.top, 9000000);
  EXPECT_EQ(r.right, 18000000);
  EXPECT_EQ(r.bottom, -9000000);
  // Scale 0 lies outside the default range while 5000 lies inside it; the separate A-scale check
  // turns down 1e10.
  EXPECT_EQ(layer.InLayerGScale(0.0f), 0);
  EXPECT_EQ(layer.InLayerGScale(5000.0f), 1);
  EXPECT_EQ(layer.InLayerAScale(1.0e10f), 0);
  EXPECT_EQ(layer.GetFont()->nSize, 22);
  EXPECT_EQ(layer.GetLayerType(), MLAYER_GRID);

  CMDataLineLayer line;
  EXPECT_EQ(line.GetPen()->byStyle, 4);
  EXPECT_EQ(line.GetPen()->byWidth[0], 1);
  EXPECT_EQ(line.GetOpacity(), 255);
  CMDataAreaLayer area;
  EXPECT_EQ(area.GetBrush()->clrFill, 0xFF0000u);
  EXPECT_EQ(area.GetPen()->byStyle, 255);
  // Null must not clear the brush: GetBrush is dereferenced right after, and the default fill has
  // to be there still.
  area.SetPen(nullptr);
  area.SetBrush(nullptr);
  EXPECT_EQ(area.GetBrush()->clrFill, 0xFF0000u);
}

TEST(CMDataLayer, FeaturesByBlock) {
  CMDataLineLayer layer;
  // A block without features gives null, not an empty list, so callers must test the pointer
  // before they ask for a count.
  EXPECT_EQ(layer.GetObjects(7), nullptr);
  CMFea* a = CMDataLayer::CreateFea(MFEA_LINE);
  CMFea* b = CMDataLayer::CreateFea(MFEA_LINE);
  CMFea* c = CMDataLayer::CreateFea(MFEA_POINT);
  // An accepted feature belongs to the layer from here on, which is why the test never deletes a,
  // b or c itself.
  EXPECT_EQ(layer.AddObject(a, 7), 1);
  EXPECT_EQ(layer.AddObject(b, 7), 1);
  EXPECT_EQ(layer.AddObject(c, -3), 1);  // negative block numbers are keys too
  // A refused null must leave the block as it was: the count below is 2, not 3.
  EXPECT_EQ(layer.AddObject(nullptr, 7), 0);
  ASSERT_NE(layer.GetObjects(7), nullptr);
  EXPECT_EQ(layer.GetObjects(7)->GetCount(), 2);
  EXPECT_EQ(layer.GetBlockCount(), 2);

  layer.DeleteObject(a, 7);
  EXPECT_EQ(layer.GetObjects(7)->GetCount(), 1);
  // Both the pointer and the block have to match. c is stored under -3, so asking for it in block
  // 7 removes nothing from either block.
  layer.DeleteObject(c, 7);  // not in that block: nothing
  EXPECT_EQ(layer.GetObjects(-3)->GetCount(), 1);

  layer.DeleteBlock(7);
  EXPECT_EQ(layer.GetObjects(7), nullptr);
  EXPECT_EQ(layer.GetBlockCount(), 1);
  // Deleting a block that is already gone must be harmless.
  layer.DeleteBlock(7);
  // With -3 still present this makes 41 keys, block 7 among them again after its deletion.
  // ClearObject has to drop them all, the negative key included.
  for (int block = 0; block < 40; ++block) layer.AddObject(CMDataLayer::CreateFea(MFEA_POINT), block);
  layer.ClearObject();
  EXPECT_EQ(layer.GetBlockCount(), 0);
  EXPECT_EQ(layer.GetObjects(-3), nullptr);
  layer.AddObject(CMDataLayer::CreateFea(MFEA_GRID), 1);  // freed by the destructor
}

TEST(CMDataLayer, SchemaLookupAndOwnedParts) {
  CMDataPtLayer layer;
  EXPECT_EQ(layer.GetFieldColumn("NAME"), -1);  // no schema
  CMFieldDefs* fields = CMDataLayer::CreateFields();
  // The slots must be made before the fields are added, because a list without free slots refuses
  // AddField.
  fields->SetFieldCount(3);
  // NAME stands at columns 1 and 2 on purpose: the lookup below must return the first match, 1.
  const char* names[] = {"ID", "NAME", "NAME"};
  for (const char* n : names) {
    CMFieldDef* f = CMDataLayer::CreateField(MFIELD_STRING);
    f->SetFieldName(n);
    fields->AddField(f);
  }
  // The layer takes over the list, so the test does not free it.
  layer.SetFields(fields);
  EXPECT_EQ(layer.GetFieldColumn("NAME"), 1);
  EXPECT_EQ(layer.GetFieldColumn("name"), -1);  // case-sensitive
  EXPECT_EQ(layer.GetFieldColumn(nullptr), -1);
  layer.SetFields(fields);  // the same list again: kept, not freed

  layer.SetDataLoader(new CMDataLoader);
  // Both variables start with values the loader would not return, so the checks prove that
  // GetLoadBlock wrote to them. The fake pointer is never dereferenced.
  int* blocks = reinterpret_cast<int*>(1);
  int count = -1;
  layer.GetDataLoader()->GetLoadBlock(blocks, count);
  EXPECT_EQ(blocks, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(layer.GetDataLoader()->Load(ST_GEO_RECT{0, 1, 1, 0}, 3), 1);

  layer.SetLayerComment("comment");
  EXPECT_STREQ(layer.GetLayerComment(), "comment");
  const unsigned char notAnImage[] = {1, 2, 3, 4};
  // Bytes that do not decode as an image are reported with 0 and leave no icon behind.
  EXPECT_EQ(layer.SetIcon(notAnImage, 4), 0);
  EXPECT_EQ(layer.GetIcon(), nullptr);
  EXPECT_EQ(layer.SetIcon(nullptr, 10), 0);
  // The smallest 24-bit BMP: one pixel.
  const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                               1, 0, 24, 0, 0, 0, 0, 0, 4,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0,
                               0, 0, 10, 20, 30, 0};
  // The array has 58 bytes: a 14-byte file header and a 40-byte info header put the pixels at
  // offset 54, and the single 3-byte pixel is padded to a 4-byte row.
  EXPECT_EQ(layer.SetIcon(bmp, sizeof bmp), 1);
  ASSERT_NE(layer.GetIcon(), nullptr);
  EXPECT_EQ(layer.GetIcon()->GetImgWidth(), 1);
}

}  // namespace
}  // namespace sde
