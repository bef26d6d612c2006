/*
 * CDataFileTable_test.cpp — the data-file table over a national data set
 * and over block maps: opening once, memory copies, lengths, file-backed
 * streams, refused blocks and slots, the slot guard, other blocks' files
 * that stay open while a reader holds them, and the same reads and views
 * with the files mapped and read through their handles.
 */
#include "sde/CDataFileTable.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "mapdata/tests/MapDataFixture.h"
#include "sde/CDataStream.h"

namespace {

using mapdata_test::DataF1;
using mapdata_test::MapDataTest;
using sde::CDataFileTable;
using sde::CDataStream;

constexpr int kP4 = 26;  // data.p4
constexpr int kS1 = 32;  // data.s1, kept in the global set

// Every test starts with National() or Blocks(), which write the files first, then build the one
// table the fixture owns. Both also hand it to SetShared, because a CFileDataStream is given only
// a slot and an offset, never a table.
class DataFileTableTest : public MapDataTest {
 protected:
  // The table goes before the base class tears down its own state. Deleting null is harmless, so a
  // test may delete the table itself as long as it resets the pointer.
  void TearDown() override {
    delete table_;
    MapDataTest::TearDown();
  }
  // Each digit in data.p4 equals its own offset, so an expected string such as "3456" also tells
  // where the read began. No block is selected here, and the current block stays at -1.
  void National() {
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.p4", "0123456789");
    Open(1);
    table_ = new CDataFileTable();
    ASSERT_TRUE(table_->IsValid());
    CDataFileTable::SetShared(table_);
  }
  // Both blocks hold a data.p4 of the same ten-byte length but with different text, so only the
  // contents can show which block a read came from.
  void Blocks() {
    Put("basemap/data.f1", DataF1({{"oberland", {0, 1}}, {"unterland", {2, 3}}}));
    Put("oberland/data.p4", "block zero");
    Put("unterland/data.p4", "block one!");
    Put("basemap/data.s1", "global");
    Open(0);
    table_ = new CDataFileTable();
    ASSERT_TRUE(table_->IsValid());
    CDataFileTable::SetShared(table_);
  }
  // Seeks to 0 first, so the result does not depend on earlier reads. The "<fail>" text matches
  // none of the file contents, so a refused read shows up in the comparison.
  std::string ReadAll(int slot, unsigned n) {
    std::string s(n, '\0');
    if (!table_->Seek(slot, 0) || !table_->Read(slot, &s[0], n)) return "<fail>";
    return s;
  }
  CDataFileTable* table_ = nullptr;
};

TEST_F(DataFileTableTest, NationalSlotOpensOnceAndCachesOnDemand) {
  National();
  EXPECT_EQ(table_->GetCurrentBlock(), -1);
  EXPECT_EQ(table_->GetLength(kP4), 0) << "no handle yet";
  // Even a read of zero bytes fails while the slot is closed; on an open slot the same request
  // succeeds, also at the end of the file.
  EXPECT_FALSE(table_->Read(kP4, nullptr, 0));
  ASSERT_TRUE(table_->OpenFile(kP4));
  FILE* first = table_->GetHandle(kP4);
  ASSERT_TRUE(table_->OpenFile(kP4));
  EXPECT_EQ(table_->GetHandle(kP4), first) << "the second open keeps the handle";
  EXPECT_FALSE(table_->OpenFile(27)) << "data.p5 does not exist";
  EXPECT_EQ(table_->GetLength(kP4), 10);
  EXPECT_EQ(ReadAll(kP4, 10), "0123456789");
  std::string over(11, '\0');
  EXPECT_TRUE(table_->Seek(kP4, 0));
  EXPECT_FALSE(table_->Read(kP4, &over[0], 11)) << "a short read fails";

  // The second argument is the largest size that may be copied: ten bytes against 9 is refused.
  // The limit of 1 further down still succeeds, because a copy that already exists is accepted
  // whatever the limit.
  EXPECT_FALSE(table_->CacheFile(kP4, 9)) << "larger than the limit";
  Put("data.p4", "abcdefghijklmnop");
  // The length is taken at open, so the slot has to be closed and reopened before the sixteen new
  // bytes count.
  ASSERT_TRUE(table_->CloseFile(kP4));
  ASSERT_TRUE(table_->OpenFile(kP4));
  ASSERT_TRUE(table_->CacheFile(kP4, 0xFFFFFFFFu));
  // Shrinking the file to three bytes behind the copy makes the sources distinguishable: 16 comes
  // from the copy or from the length noted at open, 3 only from a fresh open.
  Put("data.p4", "xyz");
  EXPECT_EQ(table_->GetLength(kP4), 16) << "the copy answers";
  EXPECT_EQ(ReadAll(kP4, 16), "abcdefghijklmnop");
  EXPECT_TRUE(table_->CacheFile(kP4, 1)) << "already cached";
  EXPECT_TRUE(table_->ReleaseCache(kP4));
  EXPECT_EQ(table_->GetLength(kP4), 16) << "the length taken when the file opened";
  ASSERT_TRUE(table_->CloseFile(kP4));
  ASSERT_TRUE(table_->OpenFile(kP4));
  EXPECT_EQ(table_->GetLength(kP4), 3) << "the file answers again once reopened";
  EXPECT_EQ(ReadAll(kP4, 3), "xyz");
}

TEST_F(DataFileTableTest, MappedAndHandleReadsAgree) {
  const unsigned defaultLimit = CDataFileTable::GetMapLimit();
  // The limit is static and would leak into later tests. A destructor puts it back even when a
  // failed ASSERT leaves the test early.
  struct Restore {
    unsigned limit;
    ~Restore() { CDataFileTable::SetMapLimit(limit); }
  } restore{defaultLimit};
  // 9 is one byte too small for the ten-byte file and 0 maps nothing, so both go through the
  // handle. Expectations are derived from limit >= 10 and so follow whatever the default is.
  for (unsigned limit : {defaultLimit, 9u, 0u}) {
    SCOPED_TRACE(limit);
    CDataFileTable::SetMapLimit(limit);
    National();
    ASSERT_TRUE(table_->OpenFile(kP4));
    EXPECT_EQ(table_->IsMapped(kP4) != 0, limit >= 10) << "mapped when the file fits the limit";
    EXPECT_EQ(table_->GetLength(kP4), 10);
    // Position 10 is a legal place to stand but has nothing to read: 0 bytes succeed, 1 fails. {7,
    // 4} would end at 11, and 0xFFFFFFF0 + 32 wraps to 16 in 32 bits.
    const struct {
      unsigned pos, n;
      const char* want;  // null: the read fails
    } reads[] = {
        {0, 10, "0123456789"}, {3, 4, "3456"},  {9, 1, "9"},      {10, 0, ""},   {7, 4, nullptr},
        {10, 1, nullptr},      {11, 1, nullptr}, {0xFFFFFFF0u, 32, nullptr}, {0, 11, nullptr},
    };
    for (const auto& r : reads) {
      SCOPED_TRACE(r.pos);
      char b[32] = {};
      // Seek and Read count as one outcome, so a case does not say which of the two must refuse
      // it.
      const bool ok = table_->Seek(kP4, r.pos) && table_->Read(kP4, b, r.n);
      EXPECT_EQ(ok, r.want != nullptr) << r.n;
      // Checking want as well keeps a read that wrongly succeeds from comparing a string with a
      // null pointer.
      if (ok && r.want) {
        EXPECT_EQ(std::string(b, r.n), r.want);
      }
    }
    // Reads go on from where the last one ended.
    char two[2];
    ASSERT_TRUE(table_->Seek(kP4, 4));
    ASSERT_TRUE(table_->Read(kP4, two, 2));
    ASSERT_TRUE(table_->Read(kP4, two, 2));
    EXPECT_EQ(std::string(two, 2), "67");

    // Views: in place while mapped, never past the end, never empty.
    const struct {
      // Both wrapping cases, 0xFFFFFFFF + 2 and 2 + 0xFFFFFFFF, come to 1 in 32 bits, so a bounds
      // check on the plain sum would let them through. Unlike a read, a view of zero bytes is
      // refused everywhere.
      unsigned offset, n;
      bool inside;
    } views[] = {{0, 10, true}, {4, 6, true}, {9, 1, true}, {10, 0, false}, {0, 0, false},
                 {10, 1, false}, {4, 7, false}, {0xFFFFFFFFu, 2, false}, {2, 0xFFFFFFFFu, false}};
    for (const auto& v : views) {
      const unsigned char* at = table_->View(kP4, v.offset, v.n);
      EXPECT_EQ(at != nullptr, v.inside && limit >= 10) << v.offset << "+" << v.n;
      if (at) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), v.n), std::string("0123456789").substr(v.offset, v.n));
      }
    }
    // A memory copy serves views whether the file is mapped or not.
    ASSERT_TRUE(table_->CacheFile(kP4, 100));
    const unsigned char* copy = table_->View(kP4, 2, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy), 3), "234");
    // Dropping the copy sends the stream below back to the mapping or the handle, whichever this
    // round is about.
    ASSERT_TRUE(table_->ReleaseCache(kP4));

    sde::CFileDataStream file(kP4, 6);
    EXPECT_EQ(file.GetSize(), 4);
    char b[4] = {};
    EXPECT_TRUE(file.Read(b, 4));
    EXPECT_EQ(std::string(b, 4), "6789");
    EXPECT_FALSE(file.Read(b, 1)) << "past the end";
    ASSERT_TRUE(table_->CloseFile(kP4));
    EXPECT_FALSE(table_->IsMapped(kP4));
    EXPECT_EQ(table_->View(kP4, 0, 1), nullptr) << "closed: no bytes";
    // National() builds a new table each round, so the old one is deleted here; the null keeps
    // TearDown from deleting it again after the last round.
    delete table_;
    table_ = nullptr;
  }
}

TEST_F(DataFileTableTest, FileStreamsReadThroughTheTable) {
  National();
  ASSERT_TRUE(table_->OpenFile(kP4));
  sde::CFileDataStream file(kP4, 3);
  EXPECT_EQ(file.GetSize(), 7) << "L - b";
  EXPECT_EQ(file.GetFileOffset(), 3);
  char b[4] = {};
  ASSERT_TRUE(file.Read(b, 3));
  EXPECT_EQ(std::string(b, 3), "345");
  EXPECT_EQ(file.GetPos(), 3u);
  // The stream stands at file offset 3 + 3 = 6, with four bytes left. The refused read must not
  // move the position.
  EXPECT_FALSE(file.Read(b, 5)) << "past the end of the file";
  EXPECT_EQ(file.GetPos(), 3u);

  // Offsets count from the stream's base, not its position: 3 + 4 = 7, leaving three bytes. Asking
  // for kToEnd keeps the result file-backed, while an explicit length yields a memory stream,
  // whose file offset is -1.
  CDataStream* further = file.SubStream(4, CDataStream::kToEnd);
  ASSERT_NE(further, nullptr);
  EXPECT_EQ(further->GetFileOffset(), 7);
  EXPECT_EQ(further->GetSize(), 3);
  delete further;
  CDataStream* mem = file.SubStream(1, 4);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(mem->GetFileOffset(), -1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem->GetBuffer()), 4), "4567");
  delete mem;
  // 3 + 5 + 4 = 12, past the ten bytes of the file.
  EXPECT_EQ(file.SubStream(5, 4), nullptr) << "the bytes are not all in the file";
  EXPECT_FALSE(file.Create(4));
  EXPECT_FALSE(file.Detach());
}

TEST_F(DataFileTableTest, BlocksAndSlotsOutsideTheModelAreRefused) {
  National();
  // Negative numbers are not refused as such: -2 selects the global set. A refused block leaves
  // the current one in place.
  for (int block : {-3, 100, 1000}) {
    EXPECT_FALSE(table_->SetCurrentBlock(block)) << block;
    EXPECT_EQ(table_->GetCurrentBlock(), -1);
  }
  for (int slot : {-1, 54}) {
    EXPECT_FALSE(table_->OpenFile(slot)) << slot;
    EXPECT_FALSE(table_->Lock(slot)) << slot;
    // -1 marks a slot that does not exist; a valid slot that is merely closed reports 0.
    EXPECT_EQ(table_->GetLength(slot), -1) << slot;
    EXPECT_EQ(table_->GetHandle(slot), nullptr) << slot;
  }
}

TEST_F(DataFileTableTest, SlotGuardOpensAndClosesTheSlot) {
  National();
  {
    CDataFileTable::SetShared(table_);
    sde::CDataFileLock guard(table_, kP4);
    ASSERT_TRUE(guard.IsOpen());
    ASSERT_TRUE(table_->CacheFile(kP4, 100));
  }
  // Leaving the scope ran the guard's destructor. Had the copy survived, the length would still be
  // 10.
  EXPECT_EQ(table_->GetHandle(kP4), nullptr);
  EXPECT_EQ(table_->GetLength(kP4), 0) << "cache released, handle closed";
  // A guard on an absent file is still constructed, so its user has to ask IsOpen() before
  // reading.
  sde::CDataFileLock missing(table_, 27);
  EXPECT_FALSE(missing.IsOpen());
}

TEST_F(DataFileTableTest, BlockMapsKeepTheirOwnHandlesAndSlot32IsGlobal) {
  Blocks();
  ASSERT_TRUE(table_->SetCurrentBlock(0));
  ASSERT_TRUE(table_->OpenFile(kP4));
  EXPECT_EQ(ReadAll(kP4, 10), "block zero");
  ASSERT_TRUE(table_->SetCurrentBlock(1));
  // Handles are kept per block: block 0 has this slot open, yet block 1 sees none until it opens
  // its own.
  EXPECT_EQ(table_->GetHandle(kP4), nullptr);
  ASSERT_TRUE(table_->OpenFile(kP4));
  EXPECT_EQ(ReadAll(kP4, 10), "block one!");
  ASSERT_TRUE(table_->SetCurrentBlock(0));
  EXPECT_EQ(table_->GetHandle(kP4), nullptr) << "opening block 1 closed block 0's idle file";

  ASSERT_TRUE(table_->SetCurrentBlock(-2));
  ASSERT_TRUE(table_->OpenFile(kS1));
  // Block 3 has opened nothing itself, so the handle can only come from the global set.
  ASSERT_TRUE(table_->SetCurrentBlock(3));
  EXPECT_NE(table_->GetHandle(kS1), nullptr) << "slot 32 is found where it was opened";
  EXPECT_EQ(ReadAll(kS1, 6), "global");
}

TEST_F(DataFileTableTest, OpeningAnotherBlockNeverClosesAFileInUse) {
  Blocks();
  std::promise<void> opened, done;
  std::shared_future<void> finish = done.get_future().share();
  std::string read;
  std::thread reader([&] {
    table_->SetCurrentBlock(0);
    table_->Lock(kP4);
    table_->OpenFile(kP4);
    FILE* f = table_->GetHandle(kP4);
    // Signalled only once the slot is locked and open, so the main thread cannot open block 1
    // before block 0's file is in use.
    opened.set_value();
    finish.wait();
    // The handle must still be the one it opened: read through it directly.
    char b[10];
    std::fseek(f, 0, SEEK_SET);
    read.assign(b, std::fread(b, 1, sizeof b, f));
    table_->Unlock(kP4);
  });
  opened.get_future().wait();
  ASSERT_TRUE(table_->SetCurrentBlock(1));
  // This has to return while the reader still holds its lock; otherwise done is never set and both
  // threads wait forever.
  EXPECT_TRUE(table_->OpenFile(kP4));
  done.set_value();
  // Joining makes it legal to look at read, and guarantees that Unlock has run before the last
  // checks.
  reader.join();
  EXPECT_EQ(read, "block zero");
  ASSERT_TRUE(table_->SetCurrentBlock(0));
  EXPECT_NE(table_->GetHandle(kP4), nullptr) << "block 0's file stayed open";
  ASSERT_TRUE(table_->SetCurrentBlock(1));
  // Unlock alone closed nothing. It takes another OpenFile from block 1, even on a slot already
  // open there, to close block 0's idle file.
  EXPECT_TRUE(table_->OpenFile(kP4));
  ASSERT_TRUE(table_->SetCurrentBlock(0));
  EXPECT_EQ(table_->GetHandle(kP4), nullptr) << "no reader any more: closed";
}

}  // namespace
