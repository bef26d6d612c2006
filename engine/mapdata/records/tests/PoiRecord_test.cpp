/*
 * PoiRecord_test.cpp — the POI records of tests/data/poi-records.tsv (bytes
 * written by hand, one per flag combination) decoded by field id through
 * the record schema and by a hand-written decoder of the byte layout; a
 * walk over consecutive records; damaged records.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PoiRecord.h"
#include "RecordFixture.h"
#include "sde/CRecordTable.h"

namespace {

using poi_record::Block;
using poi_record::Poi;

struct Golden {
  std::string legend;
  std::string bytes;
  Poi poi;
};

std::vector<Golden> LoadGoldens() {
  std::ifstream in(CORVANE_SOURCE_DIR "/engine/mapdata/records/tests/data/poi-records.tsv");
  std::vector<Golden> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    Golden g;
    std::string hex, values;
    std::getline(cols, g.legend, '\t');
    std::getline(cols, hex, '\t');
    std::getline(cols, values);
    std::string digits;
    for (char c : hex)
      if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      g.bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    std::istringstream kv(values);
    std::string item;
    while (std::getline(kv, item, ';')) {
      const std::string key = item.substr(0, item.find('='));
      const std::string v = item.substr(item.find('=') + 1);
      Poi& p = g.poi;
      if (key == "level") p.level = std::stoi(v);
      else if (key == "area") p.area = static_cast<uint32_t>(std::stoul(v));
      else if (key == "block") p.block = static_cast<unsigned>(std::stoul(v));
      else if (key == "value") p.value = std::stoll(v);
      else if (key == "segment") p.segment = static_cast<uint32_t>(std::stoul(v));
      else if (key == "class") p.classCode = static_cast<unsigned>(std::stoul(v));
      else if (key == "name") p.name = std::stoi(v);
      else if (key == "initials") p.initials = std::stoi(v);
      else if (key == "address") p.address.assign(v.begin(), v.end());
      else if (key == "x") p.x = std::stoi(v);
      else if (key == "y") p.y = std::stoi(v);
      else if (key == "phone") p.phone = static_cast<uint32_t>(std::stoul(v));
      else if (key == "length") p.length = static_cast<unsigned>(std::stoul(v));
      else if (key == "children") {
        std::istringstream list(v);
        std::string c;
        while (std::getline(list, c, ',')) p.children.push_back(static_cast<uint32_t>(std::stoul(c)));
      }
    }
    out.push_back(g);
  }
  return out;
}

std::string Describe(const Poi& p) {
  std::ostringstream s;
  s << "level " << p.level << " area " << p.area << " block " << p.block << " value " << p.value << " segment "
    << p.segment << " class " << p.classCode << " name " << p.name << " initials " << p.initials << " address "
    << std::string(p.address.begin(), p.address.end()) << " at " << p.x << "," << p.y << " phone " << p.phone
    << " children " << p.children.size() << " length " << p.length;
  return s.str();
}

class PoiRecordTest : public records_test::RecordTest {
 protected:
  void Serve(const std::string& records) {
    Put("data.ad", poi_record::PoiDataAd());
    Put("data.p4", records);
    Start();
    ASSERT_TRUE(schema_.Load(table_, 1));
    table22_.reset(new sde::CRecordTable(schema_.FindTable(22), -1));
    ASSERT_TRUE(table22_->Open());
  }
  sde::CRecordSchema schema_;
  std::unique_ptr<sde::CRecordTable> table22_;
};

TEST(PoiRecordBytes, HandDecoderReadsEveryGolden) {
  const std::vector<Golden> goldens = LoadGoldens();
  ASSERT_EQ(goldens.size(), 8u);
  for (const Golden& g : goldens) {
    Poi p;
    ASSERT_TRUE(poi_record::DecodeBytes(reinterpret_cast<const unsigned char*>(g.bytes.data()), g.bytes.size(),
                                        Block(), p))
        << g.legend;
    EXPECT_EQ(Describe(p), Describe(g.poi)) << g.legend;
    // One byte short fails instead of reading past the record.
    EXPECT_FALSE(poi_record::DecodeBytes(reinterpret_cast<const unsigned char*>(g.bytes.data()),
                                         g.bytes.size() - 1, Block(), p))
        << g.legend;
  }
}

// Each record read by offset, the way the search reads a POI id, in a file
// of every golden one after another.
TEST_F(PoiRecordTest, EachGoldenDecodesByFieldIdAtItsOffset) {
  const std::vector<Golden> goldens = LoadGoldens();
  std::string file;
  std::vector<int> offsets;
  for (const Golden& g : goldens) {
    offsets.push_back(static_cast<int>(file.size()));
    file += g.bytes;
  }
  Serve(file);
  EXPECT_EQ(schema_.FindTable(22)->pSubTables[0].nRecordSize, -1) << "variable child sets";
  for (size_t i = 0; i < goldens.size(); ++i) {
    const Golden& g = goldens[i];
    sde::CRecordSet set;
    table22_->OpenSetAt(set, 1016, 0xD000, offsets[i], TRUE);
    ASSERT_FALSE(set.IsEmpty()) << g.legend;
    Poi p;
    ASSERT_TRUE(poi_record::DecodeByFieldId(set, Block(), p)) << g.legend;
    ASSERT_TRUE(set.NextRecord());
    p.length = static_cast<unsigned>(set.GetRowOffset());
    EXPECT_EQ(Describe(p), Describe(g.poi)) << g.legend;
  }
}

// A sequential walk: every row ends where the hand decoder says the next
// begins, across records with and without child sets.
TEST_F(PoiRecordTest, WalkOverConsecutiveRecordsEndsEachRowWhereTheNextBegins) {
  const std::vector<Golden> goldens = LoadGoldens();
  const size_t picks[] = {2, 3, 7, 5, 0};  // address, child list, everything, display absolute, plain
  std::string file;
  for (size_t k : picks) file += goldens[k].bytes;
  Serve(file);
  sde::CRecordSet set;
  table22_->OpenSetAt(set, 1016, static_cast<int>(file.size()), 0, FALSE);
  ASSERT_FALSE(set.IsEmpty());
  unsigned expectOffset = 0;
  for (size_t k : picks) {
    ASSERT_FALSE(set.IsEOF());
    ASSERT_EQ(set.GetRowOffset(), static_cast<int>(expectOffset)) << goldens[k].legend;
    Poi p;
    ASSERT_TRUE(poi_record::DecodeByFieldId(set, Block(), p)) << goldens[k].legend;
    p.length = goldens[k].poi.length;
    EXPECT_EQ(Describe(p), Describe(goldens[k].poi)) << goldens[k].legend;
    ASSERT_TRUE(set.NextRecord());
    expectOffset += goldens[k].poi.length;
  }
  EXPECT_EQ(set.GetRowOffset(), static_cast<int>(file.size()));
  EXPECT_TRUE(set.IsEOF());
}

// Records cut short at every byte: a cut inside a required part fails; a
// cut that only loses optional parts (phone, child count, the display
// position's sub-set) decodes the rest.  Nothing is read past the data.
TEST_F(PoiRecordTest, TruncatedRecordsFailOrLoseOnlyOptionalParts) {
  const std::vector<Golden> goldens = LoadGoldens();
  const Golden& all = goldens[7];  // phone at 43, child list at 47, display position at 53
  Serve(all.bytes);
  std::set<int> decoded;
  for (int cut = 1; cut < static_cast<int>(all.bytes.size()); ++cut) {
    sde::CRecordSet set;
    table22_->OpenSetAt(set, 1016, cut, 0, FALSE);
    ASSERT_FALSE(set.IsEmpty());
    Poi p;
    if (!poi_record::DecodeByFieldId(set, Block(), p)) continue;
    decoded.insert(cut);
    EXPECT_EQ(p.address, all.poi.address) << cut;
    EXPECT_EQ(p.phone, cut >= 47 ? all.poi.phone : 0u) << cut;
    EXPECT_TRUE(p.children.empty() || cut == 53) << cut;
    EXPECT_EQ(p.x, 951234) << "the record's own position, not the display position";
  }
  EXPECT_EQ(decoded, (std::set<int>{43, 44, 45, 46, 47, 48, 53}));
}

}  // namespace
