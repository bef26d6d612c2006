/*
 * CMFieldDefs_test.cpp — field slots, a full list, value sizes, and the
 * class defaults of the typed fields.
 */
#include "sde/CMFieldDefs.h"

#include <gtest/gtest.h>

#include <string>

#include "sde/CMDataLayer.h"

namespace sde {
namespace {

// The return value of AddField decides ownership: after 1 the list deletes the field, after 0 the
// caller still has to.
TEST(CMFieldDefs, AddFieldReportsAFullList) {
  CMFieldDefs defs;
  CMFieldDef* f = CMDataLayer::CreateField(MFIELD_INTEGER);
  EXPECT_EQ(defs.AddField(f), 0);  // no slots yet: still the caller's
  delete f;

  defs.SetFieldCount(2);
  // The count is the number of slots, not of stored fields: it is 2 while both slots are still
  // null.
  EXPECT_EQ(defs.GetFieldCount(), 2);
  EXPECT_EQ(defs[0], nullptr);
  CMFieldDef* a = CMDataLayer::CreateField(MFIELD_INTEGER);
  CMFieldDef* b = CMDataLayer::CreateField(MFIELD_STRING);
  CMFieldDef* c = CMDataLayer::CreateField(MFIELD_LOGICAL);
  EXPECT_EQ(defs.AddField(a), 1);
  // Holding one pointer in two slots would delete the field twice when the list is emptied.
  EXPECT_EQ(defs.AddField(a), 0);  // already held
  EXPECT_EQ(defs.AddField(b), 1);
  EXPECT_EQ(defs.AddField(c), 0);  // every slot taken: reported, not stored
  EXPECT_EQ(defs.AddField(nullptr), 0);
  EXPECT_EQ(defs.GetFieldCount(), 2);
  EXPECT_EQ(defs[1], b);
  // An index beyond either end gives null, just as an empty slot does, so null alone does not tell
  // the two apart.
  EXPECT_EQ(defs[2], nullptr);
  EXPECT_EQ(defs[-1], nullptr);
  delete c;

  defs.SetFieldCount(0);  // deletes a and b (the sanitizer checks)
  EXPECT_EQ(defs.GetFieldCount(), 0);
  EXPECT_EQ(defs.GetFields(), nullptr);
  EXPECT_EQ(defs.GetFieldsSize(), 0);
}

TEST(CMFieldDefs, SizesOfValues) {
  CMFieldDefs defs;
  defs.SetFieldCount(5);
  // The order matters, since sizes are summed over the fields before an index. The first three
  // take 13 bytes together, the string adds 8 to make 21, and the last type adds nothing.
  for (enMFieldType t : {MFIELD_INTEGER, MFIELD_NUMERIC, MFIELD_LOGICAL, MFIELD_STRING, MFIELD_NONE})
    ASSERT_EQ(defs.AddField(CMDataLayer::CreateField(t)), 1);
  EXPECT_EQ(defs.GetSizeToField(3), 13);
  EXPECT_EQ(defs.GetSizeToField(4), 21);
  EXPECT_EQ(defs.GetFieldsSize(), 21);
  // An index past the end gives the size of the whole record.
  EXPECT_EQ(defs.GetSizeToField(99), 21);
  EXPECT_EQ(defs.GetSizeToField(0), 0);
  EXPECT_EQ(CMFieldDef::GetValueSize(7), 0);
}

TEST(CMFieldDefs, TypedFieldsTakeTheClassDefaults) {
  // Value 5 is just past the types that have a class, so the factory returns null.
  EXPECT_EQ(CMDataLayer::CreateField(static_cast<enMFieldType>(5)), nullptr);
  struct {
    enMFieldType type;
  } rows[] = {{MFIELD_NONE}, {MFIELD_INTEGER}, {MFIELD_NUMERIC}, {MFIELD_LOGICAL}, {MFIELD_STRING}};
  for (const auto& r : rows) {
    CMFieldDef* f = CMDataLayer::CreateField(r.type);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetFieldType(), r.type);
    EXPECT_EQ(f->GetVisible(), 0);
    EXPECT_EQ(f->GetFieldName(), nullptr);
    CMDataLayer::DestroyField(f);
  }
  CMLogicalFieldDef logical;
  EXPECT_EQ(logical.GetFieldValue(), 'y');

  // The default is shared by all string fields, and SetDefault changes it. The text is copied here
  // so that it can be put back at the end.
  const std::string saved = CMStringFieldDef::GetDefault();
  const std::string longText(100, 'k');
  CMStringFieldDef::SetDefault(longText.c_str());
  // At most 63 characters are kept: of the 100 given, the last 37 are cut.
  EXPECT_EQ(std::string(CMStringFieldDef::GetDefault()), longText.substr(0, 63));
  CMStringFieldDef::SetDefault(nullptr);  // ignored
  EXPECT_EQ(std::string(CMStringFieldDef::GetDefault()).size(), 63u);
  // The field must be constructed after SetDefault, because it takes the class default when it is
  // made.
  CMStringFieldDef text;
  ASSERT_NE(text.GetFieldValue(), nullptr);
  EXPECT_EQ(std::string(text.GetFieldValue()), longText.substr(0, 63));
  EXPECT_NE(text.GetFieldValue(), CMStringFieldDef::GetDefault());  // its own copy
  // Without this, string fields made by later tests in the same process would start with the long
  // text.
  CMStringFieldDef::SetDefault(saved.c_str());

  text.SetFieldName("NAME");
  EXPECT_STREQ(text.GetFieldName(), "NAME");
}

}  // namespace
}  // namespace sde
