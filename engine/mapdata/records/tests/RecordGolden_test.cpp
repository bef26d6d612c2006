/*
 * RecordGolden_test.cpp — the hand-written record schema and rows that the
 * compiler reproduces (tools/mapmaker/tests/data/records-golden.hex and
 * .json) read back through the record system: the schema's record size
 * and the three rows' values, row offsets and end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "RecordFixture.h"
#include "sde/CRecordTable.h"

namespace {

std::map<std::string, std::string> ReadHex(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::string> out;
  std::string line, section;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::string digits;
    for (char c : line)
      if (c != ' ' && c != '\r') digits += c;
    if (digits.empty()) continue;
    if (digits[0] == '[') {
      section = digits.substr(1, digits.size() - 2);
      continue;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      out[section].push_back(static_cast<char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

class RecordGoldenTest : public records_test::RecordTest {};

TEST_F(RecordGoldenTest, TheCompilersGoldenRowsDecode) {
  auto hex = ReadHex(CORVANE_SOURCE_DIR "/tools/mapmaker/tests/data/records-golden.hex");
  ASSERT_EQ(hex["data.ad"].size(), 126u);
  ASSERT_EQ(hex["rows"].size(), 21u);
  Put("data.ad", hex["data.ad"]);
  Put("data.p2", hex["rows"]);  // table 20
  Start();
  sde::CRecordSchema schema;
  ASSERT_TRUE(schema.Load(table_, 1));
  sde::CRecordTable table(schema.FindTable(20), -1);
  ASSERT_TRUE(table.Open());
  sde::CRecordSet set;
  table.OpenSet(set, 1001, 3, 0);
  ASSERT_FALSE(set.IsEmpty());
  EXPECT_EQ(set.GetRecordSize(), 8);
  // Row values as records-golden.json gives them; -999 for an absent field.
  const struct {
    int offset;
    int v501, v502, v510, v511, v512;
  } rows[] = {{0, 1, 564, 7, -5, -999}, {8, 2, 0, 8, -999, 66}, {13, 1, 4095, 65535, 2147483647, -999}};
  auto get = [&](unsigned short id, int type) {
    int v = 0;
    return set.GetIntField(id, &v, 4, type) ? v : -999;
  };
  for (const auto& r : rows) {
    ASSERT_FALSE(set.IsEOF());
    EXPECT_EQ(set.GetRowOffset(), r.offset);
    EXPECT_EQ(get(501, 1), r.v501);
    EXPECT_EQ(get(502, 1), r.v502);
    EXPECT_EQ(get(510, 1), r.v510);
    EXPECT_EQ(get(511, 5), r.v511);
    EXPECT_EQ(get(512, 1), r.v512);
    ASSERT_TRUE(set.NextRecord());
  }
  EXPECT_EQ(set.GetRowOffset(), 21);
  EXPECT_TRUE(set.IsEOF());
}

}  // namespace
