/*
 * RecordFixture.h — a writer of hand-described data.ad files for the
 * record tests, and a test base that serves them from a national data set.
 */
#ifndef MAPDATA_RECORDS_TESTS_RECORDFIXTURE_H
#define MAPDATA_RECORDS_TESTS_RECORDFIXTURE_H

#include <string>
#include <vector>

#include "mapdata/tests/MapDataFixture.h"
#include "sde/CDataFileTable.h"

namespace records_test {

using mapdata_test::Bytes;

struct Field {
  unsigned id;
  unsigned flags;
  unsigned type;
  unsigned count = 0;
  unsigned sub = 0;
  unsigned selector = 0;
  unsigned value = 0;  // bits 0..14 value, bit 15 sense
  std::vector<Field> subfields = {};
};
struct SubTable {
  unsigned key;
  std::vector<Field> fields;
  unsigned attributes = 0;
  int index = -1;  // −1: its position
  unsigned extra = 0;
};
struct Table {
  unsigned id;
  std::vector<SubTable> subs;
};
struct Group {
  unsigned id;
  std::vector<Table> tables;
  int directoryId = -1;  // −1: the same id
};

inline void Descriptor(Bytes& b, const Field& f) {
  b.u16(f.id).u32(f.flags).u8(f.type).u8(f.count).u8(f.sub).u8(0).u16(f.selector).u16(f.value);
}

/* data.ad: header, directory, then each group record followed by its
 * tables' records and their sub-tables' records. */
inline std::string DataAd(const std::vector<Group>& groups, uint32_t versionA = 0x30000, unsigned versionB = 0) {
  Bytes b;
  b.u8(0).u32(versionA).u16(0).u16(versionB).u32(0).u8(static_cast<unsigned>(groups.size()));
  const size_t directory = b.size();
  for (const Group& g : groups) b.u8(g.directoryId < 0 ? g.id : static_cast<unsigned>(g.directoryId)).u32(0);
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const Group& g = groups[gi];
    b.put32(directory + 5 * gi + 1, static_cast<uint32_t>(b.size()));
    b.u8(g.id).u8(static_cast<unsigned>(g.tables.size()));
    const size_t entries = b.size();
    for (const Table& t : g.tables) b.u8(t.id).u32(0);
    for (size_t ti = 0; ti < g.tables.size(); ++ti) {
      const Table& t = g.tables[ti];
      b.put32(entries + 5 * ti + 1, static_cast<uint32_t>(b.size()));
      b.u8(t.id).u8(static_cast<unsigned>(t.subs.size()));
      const size_t offsets = b.size();
      for (size_t si = 0; si < t.subs.size(); ++si) b.u32(0);
      for (size_t si = 0; si < t.subs.size(); ++si) {
        const SubTable& s = t.subs[si];
        b.put32(offsets + 4 * si, static_cast<uint32_t>(b.size()));
        b.u16(s.key).u32(s.attributes).u8(s.index < 0 ? static_cast<unsigned>(si) : static_cast<unsigned>(s.index));
        b.u8(static_cast<unsigned>(s.fields.size())).u16(s.extra);
        for (const Field& f : s.fields) {
          Descriptor(b, f);
          for (const Field& sf : f.subfields) Descriptor(b, sf);
        }
      }
    }
  }
  return b.s;
}

/* A national data set in the device root whose files the test writes
 * before calling Start. */
class RecordTest : public mapdata_test::MapDataTest {
 protected:
  void TearDown() override {
    delete table_;
    mapdata_test::MapDataTest::TearDown();
  }
  void Start() {
    Put("dg.ini", "[map_data_path]\r\n");
    Open(1);
    table_ = new sde::CDataFileTable();
    ASSERT_TRUE(table_->IsValid());
    sde::CDataFileTable::SetShared(table_);
  }
  sde::CDataFileTable* table_ = nullptr;
};

}  // namespace records_test

#endif  // MAPDATA_RECORDS_TESTS_RECORDFIXTURE_H
