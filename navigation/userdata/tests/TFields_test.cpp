// Attribute fields: the collection's lookups by index and name, replacement,
// the readers that add an entry and the point accessors that never do.
#include "TFields.h"

#include <gtest/gtest.h>

#include "CGeoPt.h"

namespace {

// Exercises single fields, a collection of them and a point's accessors, each test on objects it
// builds itself, so no test depends on another. A field carries a name, a current type and values
// kept side by side; the collection holds one entry a name. A missing name is handled in three
// ways: lookups return null, the collection's value readers create the entry, and the point's
// readers return a fixed value. The entry counts taken after such reads tell these apart.
TEST(TFieldsTest, IndexAndNameLookups) {
  TFields fields;
  TField b(L"b");
  b.IntAsValue(2);
  TField a(L"a");
  a.StringAsValue(L"first");
  // "b" goes in before "a", so finding "a" at index 0 shows that positions follow the names and
  // not the order of insertion.
  fields.SetField(b);
  fields.SetField(a);
  struct {
    const char* legend;
    int index;
    const wchar_t* name;  // expected field name, null for none
  } cases[] = {
      {"index 0 is the first name in order", 0, L"a"},
      {"index 1", 1, L"b"},
      {"index -1", -1, nullptr},
      {"index equal to the count", 2, nullptr},
  };
  for (const auto& c : cases) {
    TField* f = fields[c.index];
    if (!c.name) {
      EXPECT_EQ(nullptr, f) << c.legend;
    } else {
      ASSERT_NE(nullptr, f) << c.legend;
      EXPECT_EQ(c.name, f->GetFieldName()) << c.legend;
    }
  }
  EXPECT_EQ(nullptr, fields.GetFieldByName(L"c"));
  EXPECT_EQ(nullptr, fields[std::wstring(L"c")]);
  EXPECT_EQ(2, fields.FieldCount());
}

TEST(TFieldsTest, SetFieldTwiceKeepsOneEntryWithTheSecondValue) {
  TFields fields;
  TField f(L"x");
  f.IntAsValue(1);
  fields.SetField(f);
  f.DoubleAsValue(2.5);
  fields.SetField(f);
  ASSERT_EQ(1, fields.FieldCount());
  EXPECT_EQ(FIELD_DOUBLE, fields.GetFieldByName(L"x")->GetFieldType());
  EXPECT_DOUBLE_EQ(2.5, fields.GetFieldByName(L"x")->ValueAsDouble());
}

TEST(TFieldsTest, SettersFillOnlyTheirOwnKind) {
  TField f(L"v");
  EXPECT_EQ(FIELD_TEXT, f.GetFieldType());  // untouched: text, empty, zeroed
  EXPECT_EQ(0, f.ValueAsInt());
  EXPECT_DOUBLE_EQ(0.0, f.ValueAsDouble());
  f.IntAsValue(77);
  f.StringAsValue(L"12");
  EXPECT_EQ(FIELD_TEXT, f.GetFieldType());
  EXPECT_EQ(L"12", f.ValueAsString());
  EXPECT_EQ(77, f.ValueAsInt());  // text is not parsed, the number stays
  f.ShortAsValue(-3);
  EXPECT_EQ(FIELD_SHORT, f.GetFieldType());
  EXPECT_EQ(-3, f.ValueAsShort());
  // The string set earlier is still there although the current type is now FIELD_SHORT.
  EXPECT_EQ(L"12", f.ValueAsString());
  f.BoolAsValue(1);
  EXPECT_EQ(FIELD_BOOL, f.GetFieldType());
  EXPECT_EQ(1, f.ValueAsBool());
  f.FloatAsValue(0.5f);
  EXPECT_EQ(FIELD_FLOAT, f.GetFieldType());
  EXPECT_FLOAT_EQ(0.5f, f.ValueAsFloat());
  // Copied while the type is FIELD_FLOAT, yet the copy must carry the string too.
  TField copy = f;
  EXPECT_EQ(L"v", copy.GetFieldName());
  EXPECT_EQ(L"12", copy.ValueAsString());
  EXPECT_FLOAT_EQ(0.5f, copy.ValueAsFloat());
}

TEST(TFieldsTest, CollectionReadersAddMissingNames) {
  TFields fields;
  EXPECT_EQ(0, fields.ValueAsInt(L"missing"));
  EXPECT_EQ(1, fields.FieldCount());
  ASSERT_NE(nullptr, fields.GetFieldByName(L"missing"));
  EXPECT_EQ(L"missing", fields.GetFieldByName(L"missing")->GetFieldName());
  EXPECT_EQ(L"", fields.ValueAsString(L"other"));
  // One read of each of two names gives 2; the GetFieldByName calls in between added nothing.
  EXPECT_EQ(2, fields.FieldCount());
}

TEST(TFieldsTest, PointAccessorsGiveFixedValuesAndAddNothing) {
  CGeoPt pt;
  EXPECT_EQ(L"NULL", pt.FieldAsString(L"n"));
  EXPECT_EQ(nullptr, pt.FieldAsPtr(L"n"));
  // A caller cannot tell this -1 from a stored -1.
  EXPECT_EQ(-1, pt.FieldAsInt(L"n"));
  EXPECT_EQ(-1, pt.FieldAsShort(L"n"));
  EXPECT_DOUBLE_EQ(-1.0, pt.FieldAsDouble(L"n"));
  EXPECT_EQ(-1, pt.FieldAsBool(L"n"));
  EXPECT_FLOAT_EQ(-1.0f, pt.FieldAsFloat(L"n"));
  EXPECT_EQ(0, pt.Fields().FieldCount());

  pt.SetFieldInt(L"i", 5);
  pt.SetFieldString(L"s", L"text");
  pt.SetFieldShort(L"h", 7);
  pt.SetFieldDouble(L"d", 1.25);
  pt.SetFieldBool(L"b", 1);
  pt.SetFieldFloat(L"f", 2.5f);
  EXPECT_EQ(5, pt.FieldAsInt(L"i"));
  EXPECT_EQ(L"text", pt.FieldAsString(L"s"));
  // Compares the characters, where EXPECT_EQ would compare the two addresses.
  EXPECT_STREQ(L"text", pt.FieldAsPtr(L"s"));
  EXPECT_EQ(7, pt.FieldAsShort(L"h"));
  EXPECT_DOUBLE_EQ(1.25, pt.FieldAsDouble(L"d"));
  EXPECT_EQ(1, pt.FieldAsBool(L"b"));
  EXPECT_FLOAT_EQ(2.5f, pt.FieldAsFloat(L"f"));
  pt.AddField(L"i");  // replaces the integer with an untouched field
  EXPECT_EQ(0, pt.FieldAsInt(L"i"));
  // Six setters used six names, and AddField reused "i", so the count stays at 6 and not 7.
  EXPECT_EQ(6, pt.Fields().FieldCount());
  EXPECT_EQ(FIELD_TEXT, pt.GetField(L"i")->GetFieldType());
}

}  // namespace
