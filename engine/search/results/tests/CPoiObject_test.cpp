/*
 * CPoiObject_test.cpp — the POI result over the hand-made data set of the
 * index tests: the POI record goldens decoded by offset, in a walk over the
 * table and as raw byte blocks, to what the hand decoder of the record
 * tests reads; kinds and icons of both formats; names, initials and phone
 * text loaded on first use; the name-match setters; moving the buffers of
 * the best candidate; damaged and cut records.
 */
#include "search/results/CPoiObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../index/tests/IndexTablesFixture.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"

namespace {

using namespace index_test;
using poi_record::Poi;
using sde::CPoiObject;

/* The values of a loaded POI in the hand decoder's terms (the icon code of
 * a byte block stands for the class). */
Poi Loaded(CPoiObject& o, bool block = false) {
  // Only fields that a CPoiObject exposes are filled in; level and length keep the defaults of
  // Poi, which is why Golden resets those two. An absent name or initials offset, 0xFFFFFFFF,
  // turns into -1 through the signed casts.
  Poi p;
  p.area = o.GetAreaField();
  p.block = o.GetDirPos();
  p.value = o.GetRecordValue();
  p.segment = o.GetSegmentID().nValue;
  p.classCode = block ? o.GetIconCode() : o.GetClassCode();
  p.name = static_cast<int32_t>(o.GetNameOff());
  p.initials = static_cast<int32_t>(o.GetInitialsOff());
  for (const wchar_t* a = o.GetAddress(); a && *a; ++a) p.address.push_back(static_cast<char16_t>(*a));
  p.x = o.GetIntPt().x;
  p.y = o.GetIntPt().y;
  p.phone = o.GetPhoneNumber();
  // The child count bounds the loop, so the offset array is not touched when the count is 0 and
  // the pointer may be null.
  for (int i = 0; i < o.GetChildPoiNum(); ++i) p.children.push_back(o.GetChildPoiOffsets()[i]);
  return p;
}
Poi Golden(size_t i) {
  const std::string bytes = GoldenRecords().at(i);
  Poi p;
  EXPECT_TRUE(poi_record::DecodeBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                      poi_record::Block(), p));
  // Brings the hand decoder's result to what Loaded can report: level and length have no getter
  // there, and a negative value in the golden is expected as 0 from the object. Without this the
  // comparison with == would fail on fields that the object does not carry.
  p.level = -1;
  p.length = 0;
  if (p.value < 0) p.value = 0;
  return p;
}

/* A golden's values in the byte-block layout: absolute position, 32-bit
 * segment, the class as icon code. */
std::string ByteBlock(const Poi& p) {
  // Bits 0x01 and 0x08 go with the wide fields, a 32-bit segment and 32-bit coordinates;
  // PlainBlock leaves both clear and writes 16-bit ones. The other bits announce optional parts:
  // 0x04 address, 0x40 phone, 0x02 children. A bit and its part must be written under the same
  // condition, or the reader takes later bytes for the wrong field.
  Bytes b;
  unsigned flags = 0x01 | 0x08;
  if (!p.address.empty()) flags |= 0x04;
  if (p.phone) flags |= 0x40;
  if (!p.children.empty()) flags |= 0x02;
  b.u8(flags).u32(p.area).u16(p.block).u32(static_cast<uint32_t>(p.value)).u32(p.segment).u16(p.classCode);
  b.u32(static_cast<uint32_t>(p.name)).u32(static_cast<uint32_t>(p.initials));
  if (!p.address.empty()) {
    // The length byte counts characters, not bytes: an address of 2 is followed by 4 bytes.
    b.u8(static_cast<unsigned>(p.address.size()));
    for (char16_t c : p.address) b.u16(c);
  }
  // The address comes before the position, phone and children after it, and this order is fixed.
  // The child count takes 16 bits, unlike the address length.
  b.i32(p.x).i32(p.y);
  if (p.phone) b.u32(p.phone);
  if (!p.children.empty()) {
    b.u16(static_cast<unsigned>(p.children.size()));
    for (uint32_t c : p.children) b.u32(c);
  }
  return b.s;
}

/* A plain byte block: relative position in block 5, a road index, a name
 * and initials offset, an icon code, optional flags and tail. */
std::string PlainBlock(uint32_t name, uint32_t initials = 0xFFFFFFFF, unsigned extraFlags = 0, uint16_t icon = 0x0123,
                       uint32_t area = 0, uint16_t road = 3, const std::string& tail = "") {
  // The fixed part is 23 bytes and the position adds 4. The tail goes between them, where an
  // address belongs, so a phone number or children, which follow the position, cannot be passed
  // through it.
  Bytes b;
  b.u8(extraFlags).u32(area).u16(5).u32(77).u16(road).u16(icon).u32(name).u32(initials);
  b.raw(tail);
  b.u16(1200).u16(3400);
  return b.s;
}

// Succeeds only when the load also leaves the cursor exactly at the end of the block. A reader
// that skips a field or stops early therefore fails here even if it returned true.
bool LoadBlock(CPoiObject& o, const std::string& bytes, sde::CQueryDataMng* mng) {
  uint32_t cursor = 0;
  return o.LoadPoiData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                       cursor, mng) &&
         cursor == bytes.size();
}

// Gives 1 or 0 for each character, or an empty list as long as no vector exists. An empty list
// therefore means "never marked", which differs from a list of zeros.
std::vector<int> Marks(CPoiObject& o) {
  uint8_t len = 0;
  const bool* v = o.GetNameMatchVec(len);
  std::vector<int> out;
  for (uint8_t i = 0; v && i < len; ++i) out.push_back(v[i] ? 1 : 0);
  return out;
}

class PoiObjectTest : public IndexTest {};

TEST_F(PoiObjectTest, GoldensDecodeByOffsetInAWalkAndAsByteBlocks) {
  const std::vector<std::string> goldens = GoldenRecords();
  ASSERT_EQ(goldens.size(), 8u);
  auto* svc = mng_->GetRecordService();
  sde::CRecordTable table = svc->GetTable(22, -1);
  ASSERT_TRUE(table.Open());
  sde::CRecordSet walk;
  // The set covers the records from kRecords up to the big record, which is the range of the
  // goldens alone. That is why the walk must be at its end after the last golden.
  table.OpenSetAt(walk, 1016, static_cast<int>(poi_.bigAt - kRecords), static_cast<int>(kRecords), FALSE);
  ASSERT_FALSE(walk.IsEmpty());
  for (size_t i = 0; i < goldens.size(); ++i) {
    SCOPED_TRACE(i);
    const Poi want = Golden(i);
    CPoiObject byOffset;
    ASSERT_TRUE(byOffset.LoadPoiData(poi_.goldenAt[i], mng_));
    EXPECT_EQ(Loaded(byOffset), want);

    // Row offsets count from the start of the set, so kRecords is added to get the file offset.
    // From the second round on, this also shows that the load and NextRecord together moved on by
    // exactly one record.
    ASSERT_EQ(kRecords + static_cast<uint32_t>(walk.GetRowOffset()), poi_.goldenAt[i]);
    CPoiObject inWalk;
    ASSERT_TRUE(inWalk.LoadPoiData(walk, mng_));
    EXPECT_EQ(Loaded(inWalk), want);
    walk.NextRecord();

    const std::string block = ByteBlock(want);
    CPoiObject fromBlock;
    ASSERT_TRUE(LoadBlock(fromBlock, block, mng_));
    EXPECT_EQ(Loaded(fromBlock, true), want);
    // Every cut of the block fails before it reads past the end.
    for (size_t cut = 0; cut < block.size(); ++cut) {
      CPoiObject o;
      uint32_t cursor = 0;
      EXPECT_FALSE(o.LoadPoiData(reinterpret_cast<const unsigned char*>(block.data()), static_cast<uint32_t>(cut),
                                 cursor, mng_))
          << cut;
      // The cursor must stay within the bytes given even on failure, because a caller may go on
      // using it.
      EXPECT_LE(cursor, cut);
    }
  }
  EXPECT_TRUE(walk.IsEOF());
  // A record longer than the first, short read.
  CPoiObject big;
  ASSERT_TRUE(big.LoadPoiData(poi_.bigAt, mng_));
  ASSERT_EQ(big.GetChildPoiNum(), 200);
  EXPECT_EQ(big.GetChildPoiOffsets()[199], 199u);
  // The last record of the file loads though the read window passes the end.
  CPoiObject last;
  EXPECT_TRUE(last.LoadPoiData(poi_.classAt.at(40000), mng_));
  CPoiObject beyond;
  // The first offset is exactly the file size, one past the last byte. The second is so near the
  // top of 32 bits that adding 16 wraps to 0, so a plain check of offset plus length would let it
  // through.
  EXPECT_FALSE(beyond.LoadPoiData(static_cast<uint32_t>(poi_.bytes.size()), mng_));
  EXPECT_FALSE(beyond.LoadPoiData(0xFFFFFFF0u, mng_));
}

TEST_F(PoiObjectTest, ByteBlockRoadIndexAndAddressLengths) {
  // A 16-bit road index is joined with the block to a segment: index 3 in block 5 gives 5 + 3 *
  // 131072 = 393221, while 0xFFFF gives the invalid segment. An address flag with length 0 is an
  // error. Length 65 fails although all its 130 bytes are present, so it is the length that is
  // refused; length 40 still loads.
  const struct {
    const char* legend;
    std::string bytes;
    bool ok;
    uint32_t segment;
  } cases[] = {
      {"road index in block 5", PlainBlock(0), true, 5 + (3u << 17)},
      {"no road", PlainBlock(0, 0xFFFFFFFF, 0, 0x0123, 0, 0xFFFF), true, 0xFFFFFFFFu},
      {"address of 2", PlainBlock(0, 0xFFFFFFFF, 0x04, 0x0123, 0, 3, std::string("\x02\x41\x00\x75\x00", 5)), true,
       5 + (3u << 17)},
      {"address length 0", PlainBlock(0, 0xFFFFFFFF, 0x04, 0x0123, 0, 3, std::string("\x00", 1)), false, 0},
      {"address above both maxima", PlainBlock(0, 0xFFFFFFFF, 0x04, 0x0123, 0, 3, "\x41" + std::string(130, 'a')),
       false, 0},
      {"address above one maximum", PlainBlock(0, 0xFFFFFFFF, 0x04, 0x0123, 0, 3, "\x28" + std::string(80, 'a')), true,
       5 + (3u << 17)},
  };
  for (const auto& c : cases) {
    CPoiObject o;
    EXPECT_EQ(LoadBlock(o, c.bytes, mng_), c.ok) << c.legend;
    if (!c.ok) continue;
    EXPECT_EQ(o.GetSegmentID().nValue, c.segment) << c.legend;
    // Relative positions are added to the origin of the block's directory entry: 950000 + 1200 =
    // 951200.
    EXPECT_EQ(o.GetIntPt().x, 950000 + 1200) << c.legend;
    EXPECT_EQ(o.GetIntPt().y, 4700000 + 3400) << c.legend;
  }
}

TEST_F(PoiObjectTest, KindsAndIconsOfTheIndexedFormat) {
  // The codes 20000, 30000 and 40000 select the kind and come back unchanged as the icon. An
  // ordinary class is split at 10000: 12345 gives 0x20000 + 2345 = 133417. The code 0xFFFF means
  // no icon and gives -1.
  const struct {
    uint16_t code;
    sde::EN_SearchObject type;
    int32_t icon;
  } cases[] = {
      {0xFFFF, sde::EN_OBJ_POI, -1},          {12345, sde::EN_OBJ_POI, 0x20000 + 2345},
      {20000, sde::EN_OBJ_CROSS, 20000},      {30000, sde::EN_OBJ_ADDRESS, 30000},
      {40000, sde::EN_OBJ_ROAD, 40000},
  };
  for (const auto& c : cases) {
    CPoiObject o;
    ASSERT_TRUE(o.LoadPoiData(poi_.classAt.at(c.code), mng_));
    EXPECT_EQ(o.GetObjectType(), c.type) << c.code;
    EXPECT_EQ(o.GetObjId_Or_PoiICon(), c.icon) << c.code;
  }
  CPoiObject plain;
  ASSERT_TRUE(plain.LoadPoiData(poi_.goldenAt[0], mng_));
  EXPECT_EQ(plain.GetObjId_Or_PoiICon(), 0x10000 + 2101);
}

/* The old format (data version 0): icon codes and the address flag. */
TEST(PoiObjectOldFormat, IconCodesAndAddressFlag) {
  sde::CQueryDataMng mng;  // not opened: data version 0
  // The test fills in by hand the two tables that a load needs and does not free them; from here
  // on they belong to mng.
  mng.m_pPoiHeader = static_cast<sde::ST_PoiHeader*>(EngineHeapAlloc(sizeof(sde::ST_PoiHeader)));
  *mng.m_pPoiHeader = sde::ST_PoiHeader{6, 11, 58, 32, 0, 64};
  mng.m_pBreadthDir = static_cast<sde::ST_BreadthDirEntry*>(EngineHeapAlloc(6 * sizeof(sde::ST_BreadthDirEntry)));
  // PlainBlock always names block 5, so the directory needs at least 6 entries. All are alike,
  // which keeps the expected origin the same for any index.
  for (int i = 0; i < 6; ++i) mng.m_pBreadthDir[i] = sde::ST_BreadthDirEntry{0x00020005, 0, 950000, 4700000};
  // With bit 15 set the icon is the remaining low bits: 0x8123 gives 0x123. With it clear, 0x10000
  // is added, and bit 14 is also copied into bit 15, so 0x4000 gives 0x1C000. Flag 0x80 changes
  // the kind to an address but not the icon.
  const struct {
    uint16_t icon;
    unsigned flags;
    int32_t want;
    sde::EN_SearchObject type;
  } cases[] = {
      {0x8123, 0, 0x00000123, sde::EN_OBJ_POI},
      {0x0123, 0, 0x00010123, sde::EN_OBJ_POI},
      {0x4000, 0, 0x0001C000, sde::EN_OBJ_POI},
      {0x0123, 0x80, 0x00010123, sde::EN_OBJ_ADDRESS},
  };
  for (const auto& c : cases) {
    CPoiObject o;
    ASSERT_TRUE(LoadBlock(o, PlainBlock(0, 0xFFFFFFFF, c.flags, c.icon), &mng));
    EXPECT_EQ(o.GetObjId_Or_PoiICon(), c.want) << c.icon;
    EXPECT_EQ(o.GetObjectType(), c.type) << c.icon;
  }
  CPoiObject noDirectory;
  sde::CQueryDataMng empty;
  EXPECT_FALSE(LoadBlock(noDirectory, PlainBlock(0), &empty)) << "no breadth directory";
}

/* The old format's record, read field by field through a record set of a
 * first-layout data set. */
class OldFormatRecordTest : public mapdata_test::MapDataTest {};

TEST_F(OldFormatRecordTest, FieldsInTheirOrder) {
  // One record takes 30 bytes, which is the step from the first record to the second below. The
  // first field decides between address (1) and POI (0); block 0, initials offset 8 and position
  // (10, 20) are the same in both.
  auto record = [](uint32_t flag, uint32_t area, uint32_t value, uint16_t road, uint16_t icon, uint32_t name) {
    Bytes b;
    b.u32(flag).u32(area).u16(0).u32(value).u16(road).u16(icon).u32(name).u32(8).u16(10).u16(20);
    return b.s;
  };
  // Records start after 18 bytes of header and one directory entry of 16 bytes, at 34. The
  // directory entry has to name this same offset.
  const uint32_t first = 18 + 16;
  const std::string pois = T22(5, 11, 32, 64, {{0x00020005, first, 950000, 4700000}}) +
                           record(1, 423u << 22 | 320102, 77, 3, 0x8123, 200) +
                           record(0, 320104, 5, 0xFFFF, 0x4000, 0xFFFFFFFF);
  Bytes roads;
  roads.u16(3201).u16(5).u8(0);
  for (const auto& f : FirstLayoutFiles(roads.s, pois)) Put(f.first, f.second);
  Open(1);
  sde::CQueryDataMng mng;
  ASSERT_TRUE(mng.QueryDataMngOpen(nullptr));
  ASSERT_EQ(mng.GetDataVersion(), 0);

  CPoiObject address;
  ASSERT_TRUE(address.LoadPoiData(first, &mng));
  EXPECT_EQ(address.GetObjectType(), sde::EN_OBJ_ADDRESS);
  EXPECT_EQ(address.GetObjId_Or_PoiICon(), 0x123);
  // The area field also carries 423 in its high 10 bits; only the low 22 bits are the area code.
  EXPECT_EQ(address.GetSubCityID(), 320102u);
  EXPECT_EQ(address.GetRecordValue(), 77u);
  EXPECT_EQ(address.GetSegmentID().nValue, 5u + (3u << 17));
  EXPECT_EQ(address.GetIntPt().x, 950010);
  EXPECT_EQ(address.GetIntPt().y, 4700020);
  EXPECT_EQ(std::wstring(address.GetName()), L"Hello");
  EXPECT_EQ(std::string(address.GetPinyin()), "AB");

  CPoiObject poi;
  ASSERT_TRUE(poi.LoadPoiData(first + 30, &mng));
  EXPECT_EQ(poi.GetObjectType(), sde::EN_OBJ_POI);
  EXPECT_EQ(poi.GetObjId_Or_PoiICon(), 0x1C000);
  EXPECT_FALSE(poi.GetSegmentID().IsValid()) << "road index 0xFFFF keeps the invalid segment";
  EXPECT_EQ(poi.GetName(), nullptr);
  // A record cut by the end of the file fails.
  CPoiObject cut;
  // The file ends at 34 + 60 = 94, so only 20 of the 30 bytes needed are left from here.
  EXPECT_FALSE(cut.LoadPoiData(first + 40, &mng));
}

TEST_F(PoiObjectTest, NamesInitialsAndPhoneLoadOnFirstUse) {
  CPoiObject o;
  ASSERT_TRUE(o.LoadPoiData(poi_.goldenAt[0], mng_));
  EXPECT_EQ(std::wstring(o.GetName()), L"Abc");
  EXPECT_EQ(std::string(o.GetPinyin()), "AB");
  EXPECT_EQ(o.GetFullPhone(), nullptr) << "no number";

  // Golden 2: telephone area 10, number 2373456.
  CPoiObject phone;
  ASSERT_TRUE(phone.LoadPoiData(poi_.goldenAt[2], mng_));
  EXPECT_STREQ(phone.GetFullPhone(), "0102373456");
  // EXPECT_EQ compares the two pointers, not the texts, so it passes only if the second call
  // returns the same buffer.
  EXPECT_EQ(phone.GetFullPhone(), phone.GetFullPhone()) << "made once";
  const struct {
    uint32_t telArea;
    const char* want;
  } cases[] = {{423, "04232373456"}, {755, "07552373456"}, {1023, "010232373456"}};
  // The number is "0", the telephone area without padding, then the phone number: 423 and 2373456
  // give "04232373456". The area fills the 10 bits above the area code, so 1023 is the largest it
  // can be.
  for (const auto& c : cases) {
    CPoiObject p;
    Bytes b;
    b.u8(0x40).u32(c.telArea << 22 | 900101).u16(5).u32(0).u16(3).u16(0x0123).u32(0).u32(8).u16(1).u16(2).u32(2373456);
    ASSERT_TRUE(LoadBlock(p, b.s, mng_));
    EXPECT_STREQ(p.GetFullPhone(), c.want);
    EXPECT_EQ(p.GetSubCityID(), 900101u);
  }

  // A name or initials offset the table does not hold: null, no crash.
  CPoiObject bad;
  // The load itself succeeds because the offsets are only followed when a name or initials are
  // first asked for.
  ASSERT_TRUE(LoadBlock(bad, PlainBlock(0x7FFFFF00, 0x7FFFFF00), mng_));
  EXPECT_EQ(bad.GetName(), nullptr);
  EXPECT_EQ(bad.GetPinyin(), nullptr);
  EXPECT_FALSE(bad.SetNameMatchVec(0, 1, 0));
  CPoiObject unnamed;
  ASSERT_TRUE(LoadBlock(unnamed, PlainBlock(0xFFFFFFFF), mng_));
  EXPECT_EQ(unnamed.GetName(), nullptr);
  EXPECT_FALSE(unnamed.SetNameMatchVecByWords(L"A"));
}

TEST_F(PoiObjectTest, NameMatchSetters) {
  const struct {
    const char* legend;
    uint32_t name;
    std::function<bool(CPoiObject&)> set;
    bool ok;
    std::vector<int> marks;
  } cases[] = {
      {"A(B)C, initials [0, 2)", 100,
       [](CPoiObject& o) {
         // Initials skip the bracketed part, so A and C are initials 0 and 1 and the marks land on
         // characters 0 and 4.
         o.SetKeyJPStartPos(0);
         return o.SetNameMatchVerByJPIdx("AC");
       },
       true, {1, 0, 0, 0, 1}},
      {"Zhazha and one Chinese character, [1, 2)", 120,
       [](CPoiObject& o) {
         // The Latin word counts as a single initial, so initial 1 is the Chinese character at
         // position 6.
         o.SetKeyJPStartPos(1);
         return o.SetNameMatchVerByJPIdx("Q");
       },
       true, {0, 0, 0, 0, 0, 0, 1}},
      {"the indexed format matches initials by start position", 120,
       [](CPoiObject& o) {
         o.SetKeyJPStartPos(0);
         return o.SetNameMatchVecByJianPin("ZQ");
       },
       true, {1, 0, 0, 0, 0, 0, 1}},
      {"the exception name, three letters", 140, [](CPoiObject& o) { return o.SetNameMatchVerByJPIdx("CZQ"); }, true,
       {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"the exception name, nine letters", 140,
       [](CPoiObject& o) { return o.SetNameMatchVerByJPIdxEx("CZZQKLXJG"); }, true,
       {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}},
      {"the exception does not take ten letters", 140,
       [](CPoiObject& o) { return o.SetNameMatchVerByJPIdxEx("CZZQKLXJGA"); }, false, {}},
      {"the exception needs its name", 200, [](CPoiObject& o) { return o.SetNameMatchVerByJPIdxEx("H"); }, false, {}},
      {"positions past the name", 200, [](CPoiObject& o) { return o.SetNameMatchVec(3, 4, 0); }, false,
       {0, 0, 0, 1, 1}},
      {"positions inside", 200, [](CPoiObject& o) { return o.SetNameMatchVec(0, 2, 99); }, true, {1, 1, 0, 0, 0}},
      {"characters of the key", 220, [](CPoiObject& o) { return o.SetNameMatchVecByWords(L"\u5C71k"); }, true,
       {0, 1, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh object, since marks add up within one.
    CPoiObject o;
    ASSERT_TRUE(LoadBlock(o, PlainBlock(c.name), mng_)) << c.legend;
    EXPECT_EQ(c.set(o), c.ok) << c.legend;
    // Marks are compared after failures too: the range 3 + 4 on a name of five characters reports
    // false yet keeps marks 3 and 4, while the other failing cases leave no vector.
    EXPECT_EQ(Marks(o), c.marks) << c.legend;
  }
}

/* The best candidate of a scan takes the buffers of another: each buffer
 * keeps one owner (ASan reports a double free otherwise). */
TEST_F(PoiObjectTest, TakeFromMovesEveryBuffer) {
  // The taker starts with its own name and marks, so the move has old buffers to release and not
  // just empty slots to fill.
  CPoiObject best;
  ASSERT_TRUE(best.LoadPoiData(poi_.goldenAt[7], mng_));
  ASSERT_NE(best.GetName(), nullptr);
  ASSERT_TRUE(best.SetNameMatchVec(0, 1, 0));
  CPoiObject* candidate = new CPoiObject();
  ASSERT_TRUE(candidate->LoadPoiData(poi_.goldenAt[2], mng_));  // address and phone
  ASSERT_NE(candidate->GetFullPhone(), nullptr);
  ASSERT_NE(candidate->GetName(), nullptr);
  best.TakeFrom(*candidate);
  // The source dies before the checks, so a buffer that both objects still held would be read here
  // after its release.
  delete candidate;
  EXPECT_EQ(Loaded(best), Golden(2));
  EXPECT_STREQ(best.GetFullPhone(), "0102373456");
  EXPECT_EQ(std::wstring(best.GetName()), L"Abc");
  EXPECT_EQ(Marks(best), std::vector<int>{}) << "the new name has no marks yet";

  CPoiObject emptied;
  ASSERT_TRUE(emptied.LoadPoiData(poi_.goldenAt[3], mng_));
  CPoiObject taker;
  taker.TakeFrom(emptied);
  EXPECT_EQ(taker.GetChildPoiNum(), 3);
  EXPECT_EQ(emptied.GetChildPoiNum(), 0);
  EXPECT_EQ(emptied.GetChildPoiOffsets(), nullptr);
  // The name was not loaded before the move, so null shows that the emptied object does not fetch
  // it afterwards either.
  EXPECT_EQ(emptied.GetName(), nullptr);
}

}  // namespace
