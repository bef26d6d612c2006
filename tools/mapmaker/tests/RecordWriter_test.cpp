// The record schema writer and the generic record-table writer against the
// hand-written goldens of tests/data (records-golden.json, .hex), record
// sizes, and the descriptions and rows the writer must refuse.
#include "RecordWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "Model.h"

namespace mapmaker {
namespace {

using json = nlohmann::json;

// The macro is made a std::string first because two character pointers cannot be joined with +.
std::string DataFile(const std::string& name) { return std::string(MAPMAKER_TEST_DATA_DIR) + "/" + name; }

// Sections of a hex golden: "[name]" lines, hex bytes, '#' comments.
std::map<std::string, std::vector<uint8_t>> ReadHex(const std::string& path) {
  // A file that cannot be opened yields no lines and so an empty map; the callers' hex.at() then
  // throws and the test fails.
  std::ifstream in(path);
  std::map<std::string, std::vector<uint8_t>> out;
  std::string line, section;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::string digits;
    for (char c : line)
      if (c != ' ' && c != '\r') digits += c;
    if (digits.empty()) continue;
    if (digits[0] == '[') {
      // Drops both brackets: "[rows]" has 6 characters, so substr(1, 4) leaves "rows". Spaces are
      // already gone, so a name cannot contain any.
      section = digits.substr(1, digits.size() - 2);
      // Creates the entry even if no bytes follow, so that at() finds an empty section instead of
      // throwing.
      out[section];
      continue;
    }
    // Digits are paired within one line, "0380" giving 0x03 and 0x80, so a byte must not be split
    // across lines.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      out[section].push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

json Golden() {
  std::ifstream in(DataFile("records-golden.json"));
  // Throws a parse error if the file is missing or malformed, so a test never runs on an empty
  // golden.
  return json::parse(in);
}

TEST(RecordWriter, ReproducesTheHandWrittenGolden) {
  const json golden = Golden();
  const auto hex = ReadHex(DataFile("records-golden.hex"));
  const RecordSchemaDesc schema = ParseRecordSchema(golden.at("schema"));
  EXPECT_EQ(schema.tables.at(0).subs.at(0).recordSize, golden.at("recordSize").get<int>());
  EXPECT_EQ(WriteDataAd(schema), hex.at("data.ad"));
  // The steps of 8 and 5 bytes between the offsets show that rows of one sub-table may differ in
  // length.
  std::vector<uint32_t> offsets;
  EXPECT_EQ(WriteRecordRows(schema, 20, 1001, golden.at("rows"), &offsets), hex.at("rows"));
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 8, 13}));
}

TEST(RecordWriter, RecordSizes) {
  struct Case {
    const char* legend;
    const char* fields;
    int size;
  } cases[] = {
      {"types 2, 3, 5", R"([{"id":1,"type":2},{"id":2,"type":3},{"id":3,"type":5}])", 7},
      {"and a string", R"([{"id":1,"type":2},{"id":2,"type":3},{"id":3,"type":5},{"id":4,"type":10}])", 263},
      {"and a variable field",
       R"([{"id":1,"type":2},{"id":4,"type":10},{"id":5,"type":1,"variable":true,"child":1}])", -1},
      {"alternatives of one selector: 4, not 6",
       R"([{"id":1,"type":3,"selector":true},{"id":2,"type":5,"if":[1,1]},{"id":3,"type":6,"if":[1,2]}])", 5},
      {"a larger second alternative adds the difference",
       R"([{"id":1,"type":3,"selector":true},{"id":2,"type":6,"if":[1,1]},{"id":3,"type":9,"if":[1,2]}])", 9},
      {"arrays and wide strings", R"([{"id":1,"type":6,"array":3},{"id":2,"type":11}])", 6 + 511},
  };
  // A selector's alternatives share space, so only the largest counts: 1 + max(4, 2) = 5, and 1 +
  // 2 + (8 - 2) = 9 when the larger one comes second. A variable field makes the size -1, whatever
  // the other fields add.
  for (const Case& c : cases) {
    json d = json::parse(R"({"tables":[{"id":22,"subtables":[{"key":1,"fields":[]},{"key":2,"fields":[]}]}]})");
    d["tables"][0]["subtables"][0]["fields"] = json::parse(c.fields);
    EXPECT_EQ(ParseRecordSchema(d).tables[0].subs[0].recordSize, c.size) << c.legend;
  }
  // The alternatives start fresh in every sub-table: the second sub-table's
  // first conditional field is not taken for an alternative of the first's.
  json two = json::parse(R"({"tables":[{"id":22,"subtables":[
      {"key":1,"fields":[{"id":1,"type":3,"selector":true},{"id":2,"type":5,"if":[1,1]}]},
      {"key":2,"seeded":[1],"fields":[{"id":3,"type":5,"if":[1,2]}]}]}]})");
  // The full 4 bytes of type 5 must count; taken as an alternative to the first sub-table's 4-byte
  // field, it would add nothing and give 0.
  EXPECT_EQ(ParseRecordSchema(two).tables[0].subs[1].recordSize, 4);
}

TEST(RecordWriter, RefusesBadDescriptionsAndRows) {
  // The entries without a note are, in order: a selector of type 9, 17 bits in a two-byte group, a
  // group inside a group, a repeated field id, a child key that no sub-table has, and a repeated
  // sub-table key.
  const char* descriptions[] = {
      R"({"tables":[{"id":41,"subtables":[]}]})",                                                   // table id
      R"({"tables":[{"id":22,"subtables":[{"key":1,"fields":[{"id":1,"type":18}]}]}]})",            // type
      R"({"tables":[{"id":22,"subtables":[{"key":1,"fields":[{"id":1,"type":2,"if":[9,1]}]}]}]})",  // no selector
      R"({"tables":[{"id":22,"subtables":[{"key":1,"fields":[{"id":1,"type":9,"selector":true}]}]}]})",
      R"({"tables":[{"id":22,"subtables":[{"key":1,"fields":[{"id":1,"type":2,"group":[{"id":2,"bits":17}]}]}]}]})",
      R"({"tables":[{"id":22,"subtables":[{"key":1,"fields":[{"id":1,"type":2,"group":[{"id":2,"bits":1,"group":[]}]}]}]}]})",
      R"({"tables":[{"id":22,"subtables":[{"key":1,"fields":[{"id":1,"type":2},{"id":1,"type":3}]}]}]})",
      R"({"tables":[{"id":22,"subtables":[{"key":1,"fields":[{"id":1,"type":1,"variable":true,"child":7}]}]}]})",
      R"({"tables":[{"id":22,"subtables":[{"key":1,"fields":[]},{"key":1,"fields":[]}]}]})",
  };
  // Only BuildError passes. A typo in the JSON text itself would raise the parser's own exception
  // and fail the test.
  for (const char* d : descriptions) EXPECT_THROW(ParseRecordSchema(json::parse(d)), BuildError) << d;

  const RecordSchemaDesc schema = ParseRecordSchema(Golden().at("schema"));
  // Field 501 decides which later field a row must carry: 511 when it is 1, 512 when it is 2. The
  // range rows go past the limits of 15, 65535 and 2147483647.
  const char* rows[] = {
      R"([{"501":1,"502":0,"510":1}])",                 // 511 present but missing
      R"([{"501":2,"502":0,"510":1,"511":5,"512":1}])",  // 511 absent but given
      R"([{"501":16,"502":0,"510":1,"512":1}])",        // 4 bits
      R"([{"501":2,"510":70000,"512":1}])",             // u16
      R"([{"501":1,"510":1,"511":2147483648}])",        // i32
      R"([{"501":2,"510":1,"512":1,"999":1}])",         // unknown field
  };
  for (const char* r : rows) EXPECT_THROW(WriteRecordRows(schema, 20, 1001, json::parse(r)), BuildError) << r;
  // With no rows to object to, the refusal must come from the table id here and from the sub-table
  // key in the next line.
  EXPECT_THROW(WriteRecordRows(schema, 21, 1001, json::array()), BuildError);
  EXPECT_THROW(WriteRecordRows(schema, 20, 1002, json::array()), BuildError);
}

// Field 2 is set in the parent row but also steers the child rows, whose sub-table lists it under
// "seeded" and has no such field of its own.
TEST(RecordWriter, ChildSetsTakeTheParentsSelectors) {
  json d = json::parse(R"({"tables":[{"id":22,"subtables":[
      {"key":1,"fields":[{"id":1,"type":2,"group":[{"id":2,"bits":1,"selector":true},{"id":3,"bits":15}]},
                         {"id":4,"type":2,"if":[2,1]},
                         {"id":5,"type":1,"variable":true,"child":2,"if":[2,1]},
                         {"id":6,"type":11}]},
      {"key":2,"seeded":[2],"fields":[{"id":7,"type":2,"if":[2,1,0]},{"id":8,"type":5,"if":[2,1]}]}]}]})");
  const RecordSchemaDesc schema = ParseRecordSchema(d);
  const json rows = json::parse(R"([{"2":1,"3":3,"4":2,"5":[{"8":-1},{"8":2}],"6":"Aé"}])");
  // The group packs from the top bit: field 2 = 1 gives 0x8000 and field 3 = 3 the low bits, so
  // 0x8003 is stored as 03 80. Field 4 follows as 02 00, then the child rows -1 and 2 at four
  // bytes each, with nothing between them. Field 7 writes no bytes because the parent's selector
  // is 1. The string closes the row: a count of 2, then two little-endian 16-bit units.
  const std::vector<uint8_t> want = {0x03, 0x80, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00,
                                     0x00, 0x00, 0x02, 0x41, 0x00, 0xE9, 0x00};
  EXPECT_EQ(WriteRecordRows(schema, 22, 1, rows), want);
}

}  // namespace
}  // namespace mapmaker
