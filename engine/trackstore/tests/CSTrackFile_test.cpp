/*
 * CSTrackFile_test.cpp — the ".trk" file store: byte layouts written out by
 * hand, the store's edge cases, damaged files, a full disk at every write of
 * a save, and round trips through the independent reader and writer
 * tools/trkcheck.
 */
#include "sde/CSTrackFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

/* Little-endian bytes placed at explicit offsets. */
class Bytes {
 public:
  // Starts as zeros, so a test places just the fields that differ from zero, and texts get their
  // terminator for free.
  explicit Bytes(size_t size) : b_(size, '\0') {}
  // The piece must fit inside the buffer: one that runs over the end would make the string longer
  // and the expected size wrong.
  Bytes& Raw(size_t at, const std::string& s) {
    b_.replace(at, s.size(), s);
    return *this;
  }
  Bytes& U16(size_t at, uint32_t v) { return Le(at, v, 2); }
  Bytes& U32(size_t at, uint32_t v) { return Le(at, v, 4); }
  Bytes& F32(size_t at, float f) {
    uint32_t v;
    // The bit pattern is copied, not the value converted: 1.0f becomes 0x3F800000 and then goes
    // out as integer bytes.
    std::memcpy(&v, &f, 4);
    return Le(at, v, 4);
  }
  Bytes& F64(size_t at, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    return Le(at, v, 8);
  }
  Bytes& Utf16(size_t at, const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) U16(at + 2 * i, s[i]);
    return *this;
  }
  const std::string& str() const { return b_; }

 private:
  // Lowest byte first: 0x0000FF00 over 4 bytes becomes 00 FF 00 00. Higher bits than n bytes can
  // hold are dropped, and the offset is not checked.
  Bytes& Le(size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  std::string b_;
};

/* Magic and the default header, the start of every golden. */
Bytes Golden(size_t points) {
  // 16 bytes of magic, 196 of header, then 56 for each point. Header offsets in this file are
  // written as 16 plus the offset within the header.
  Bytes b(212 + 56 * points);
  // The length is given because the magic's sixteenth byte is a NUL, which a plain C string would
  // lose. Offset 132 is the default colour and 144 the point count.
  b.Raw(0, std::string("QELSDETRACKFILE\0", 16)).U32(16 + 132, 0x0000FF00u).U32(16 + 144, static_cast<uint32_t>(points));
  return b;
}

/* A point list that frees its points, so a failed assertion leaks nothing. */
struct OwnedPoints : STrackPointList {
  OwnedPoints() = default;
  // Two copies would hold the same pointers and free them twice.
  OwnedPoints(const OwnedPoints&) = delete;
  OwnedPoints& operator=(const OwnedPoints&) = delete;
  ~OwnedPoints() {
    for (tagSTrackPoint* p : *this) EngineHeapFree(p);
  }
};

// Writes neither a terminator nor checks the length: the target must be zeroed beforehand and have
// room for one more unit.
void SetText(uint16_t* out, const std::u16string& s) {
  for (size_t i = 0; i < s.size(); ++i) out[i] = s[i];
}

// Runs each test on a new store and an empty Track folder. Points read land in list_, which the
// fixture frees.
class CSTrackFileTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    std::filesystem::create_directories(device_.Host("Track"));
    store_ = CSTrackFile::GetInstance();
    ASSERT_NE(store_, nullptr);
  }
  void TearDown() override {
    // The points are freed before the store and the device root go; the list is then empty, so its
    // destructor finds nothing to free again.
    Free(&list_);
    CSTrackFile::ReleaseInstance();
    DeviceRootTest::TearDown();
  }
  static void Free(STrackPointList* list) {
    for (tagSTrackPoint* p : *list) EngineHeapFree(p);
    list->clear();
  }
  tagSTrackPoint* Add(STrackPointList* list, double x, double y, uint32_t t, float h) {
    // Allocated from the engine heap because Free, like the list's destructor, returns points
    // there. Zeroing gives the fields not passed in a known value for byte comparisons.
    auto* p = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
    std::memset(p, 0, sizeof *p);
    p->x = x;
    p->y = y;
    p->time = t;
    p->height = h;
    list->push_back(p);
    return p;
  }
  /* Reads a file into a fresh header and list; the list is left in list_. */
  bool Read(const wchar_t* path, tagSTrackInfo* info, bool create = false) {
    Free(&list_);
    return store_->ReadTrackData(path, info, &list_, create);
  }

  // Borrowed from the singleton; it is ended through ReleaseInstance and not deleted here.
  CSTrackFile* store_ = nullptr;
  OwnedPoints list_;
};

/* Two points, the second a key point with a 7-character label, and its
 * bytes as the format lays them out. */
struct TwoPoints {
  tagSTrackInfo info;
  std::string golden;
};

// Builds the same track twice, as structs and as bytes at written-out offsets, so that a shifted
// field shows up as a difference. The caller's list receives the two points and owns them.
TwoPoints MakeTwoPoints(STrackPointList* list) {
  TwoPoints r;
  SetText(r.info.name, u"Ridge");
  r.info.visible = 1;
  r.info.color = 0x00FF0000u;
  r.info.dist = 123.5f;
  r.info.trackPointCount = 99;  // stale: the file must announce 2
  Bytes g = Golden(2);
  g.Utf16(16, u"Ridge").U32(16 + 128, 1).U32(16 + 132, 0x00FF0000u).F32(16 + 136, 123.5f);
  // The records start at 212 and 268. Within one: x at 0, y at 8, speed at 16, time at 24, height
  // at 28, magvar at 32, the key point id at 36, the reserved word at 38 and the label at 40.
  const size_t p0 = 212, p1 = 212 + 56;
  g.F64(p0, 9.52).F64(p0 + 8, 47.14).F64(p0 + 16, 1.25).U32(p0 + 24, 1700000000u).F32(p0 + 28, 455.5f);
  g.F64(p1, -0.5).F64(p1 + 8, -33.25).U32(p1 + 24, 1700000001u).F32(p1 + 28, -3.0f).F32(p1 + 32, 2.5f);
  // Seven units and the NUL fill the last 16 bytes of the record, 40 to 55. The reserved word has
  // a value to show that it is carried through as it is.
  g.U16(p1 + 36, 7).U16(p1 + 38, 0xBEEF).Utf16(p1 + 40, u"ABCDEFG");
  r.golden = g.str();
  for (int i = 0; i < 2; ++i) {
    auto* p = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
    std::memset(p, 0, sizeof *p);
    list->push_back(p);
  }
  tagSTrackPoint& a = *(*list)[0];
  a.x = 9.52, a.y = 47.14, a.speed = 1.25, a.time = 1700000000u, a.height = 455.5f;
  tagSTrackPoint& b = *(*list)[1];
  b.x = -0.5, b.y = -33.25, b.time = 1700000001u, b.height = -3.0f, b.magvar = 2.5f;
  b.keyPointId = 7, b.reserved = 0xBEEF;
  SetText(b.keyPointInfo, u"ABCDEFG");
  return r;
}

TEST_F(CSTrackFileTest, WritesTheLayoutByteForByteAndReadsItBack) {
  OwnedPoints points;
  const TwoPoints two = MakeTwoPoints(&points);

  tagSTrackInfo chinese;
  std::u16string name;
  // 63 characters are the longest name that still leaves the last of the 64 units for the NUL.
  for (int i = 0; i < 63; ++i) name += static_cast<char16_t>(0x5C71 + i % 7);  // 山… 63 characters
  SetText(chinese.name, name);
  chinese.userData1 = -5;
  chinese.userData2 = 0x12345678;
  chinese.minHeight = 999999.0f;
  // The first and last reserved bytes, at 188 and 195 of the header, must survive a save and a
  // read too.
  chinese.reserved[0] = 0xAA;
  chinese.reserved[7] = 0x55;
  Bytes cg = Golden(0);
  cg.Utf16(16, name).F32(16 + 160, 999999.0f).U32(16 + 180, static_cast<uint32_t>(-5)).U32(16 + 184, 0x12345678);
  cg.Raw(16 + 188, "\xAA").Raw(16 + 195, "\x55");

  const tagSTrackInfo empty;
  OwnedPoints none;
  struct {
    const wchar_t* path;
    const char* rel;
    const tagSTrackInfo* info;
    STrackPointList* list;
    std::string golden;
  } cases[] = {
      {L"\\Track\\empty.trk", "Track/empty.trk", &empty, &none, Golden(0).str()},
      {L"\\Track\\two.trk", "Track/two.trk", &two.info, &points, two.golden},
      {L"\\Track\\chinese.trk", "Track/chinese.trk", &chinese, &none, cg.str()},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store_->SaveTrack(c.path, c.info, c.list)) << c.rel;
    EXPECT_EQ(device_.Read(c.rel), c.golden) << c.rel;
    tagSTrackInfo back;
    ASSERT_TRUE(Read(c.path, &back)) << c.rel;
    ASSERT_EQ(list_.size(), c.list->size()) << c.rel;
    EXPECT_EQ(back.trackPointCount, c.list->size());
    tagSTrackInfo expected = *c.info;
    // The count is the one field the store replaces: the stale 99 of the two-point header comes
    // back as 2, while the rest must match bit for bit.
    expected.trackPointCount = static_cast<uint32_t>(c.list->size());
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0) << c.rel;
    for (size_t i = 0; i < list_.size(); ++i) {
      EXPECT_EQ(std::memcmp(list_[i], (*c.list)[i], sizeof(tagSTrackPoint)), 0) << c.rel << " point " << i;
    }
  }
  Free(&points);
}

TEST_F(CSTrackFileTest, EdgeCasesOfSavingReadingCopyingAndDeleting) {
  OwnedPoints points;
  const TwoPoints two = MakeTwoPoints(&points);
  const wchar_t* path = L"\\Track\\t.trk";

  // A range with last below first: magic and header only.
  const tagSTrackExSegPos emptyRange = {1, 0};
  ASSERT_TRUE(store_->SaveTrackExSeg(path, &two.info, &points, &emptyRange));
  EXPECT_EQ(device_.Read("Track/t.trk").size(), 212u);
  // The second point alone.
  const tagSTrackExSegPos second = {1, 1};
  // Both ends of the range are included, counted from 0.
  ASSERT_TRUE(store_->SaveTrackExSeg(path, &two.info, &points, &second));
  // The expected file is the two-point golden with its count, at bytes 160 to 163, set to 1 and
  // the first record, bytes 212 to 267, left out.
  EXPECT_EQ(device_.Read("Track/t.trk"), two.golden.substr(0, 16 + 144) + std::string("\x01\0\0\0", 4) +
                                             two.golden.substr(16 + 148, 196 - 148) + two.golden.substr(268));
  // Ranges reaching outside the list write nothing.
  for (const tagSTrackExSegPos bad : {tagSTrackExSegPos{0, 2}, tagSTrackExSegPos{-1, 0}}) {
    // The list has indexes 0 and 1, so a last of 2 and a first of -1 both lie outside. The check
    // after the loop shows that no file was begun.
    EXPECT_FALSE(store_->SaveTrackExSeg(L"\\Track\\bad.trk", &two.info, &points, &bad));
  }
  EXPECT_FALSE(device_.Exists("Track/bad.trk"));
  EXPECT_FALSE(store_->SaveTrack(nullptr, &two.info, &points));
  EXPECT_FALSE(store_->SaveTrack(path, nullptr, &points));
  EXPECT_FALSE(store_->SaveTrack(path, &two.info, nullptr));

  // Missing file: refused without the flag, created with it.
  tagSTrackInfo info;
  // A mark in the header: the failed read must leave it at 42, while the read that creates the
  // file replaces the whole header with the defaults.
  info.userData1 = 42;
  EXPECT_FALSE(Read(L"\\Track\\new.trk", &info));
  EXPECT_FALSE(device_.Exists("Track/new.trk"));
  EXPECT_EQ(info.userData1, 42);
  ASSERT_TRUE(Read(L"\\Track\\new.trk", &info, true));
  EXPECT_EQ(device_.Read("Track/new.trk"), Golden(0).str());
  const tagSTrackInfo fresh;
  EXPECT_EQ(std::memcmp(&info, &fresh, sizeof info), 0);
  EXPECT_TRUE(list_.empty());

  // Reading appends after what the list holds.
  ASSERT_TRUE(store_->SaveTrack(path, &two.info, &points));
  Free(&list_);
  // One point already in the list stays at index 0, so the file's two points follow at 1 and 2.
  Add(&list_, 1, 2, 3, 4);
  ASSERT_TRUE(store_->ReadTrackData(path, &info, &list_, false));
  ASSERT_EQ(list_.size(), 3u);
  EXPECT_EQ(list_[0]->x, 1.0);
  EXPECT_EQ(list_[2]->keyPointId, 7);

  // Copies: byte for byte, and an empty source gives an empty target.
  device_.Put("Track/zero.bin", "");
  // This method takes narrow paths although its name ends in W; saving and reading take wide ones.
  EXPECT_TRUE(store_->CopyFileW("\\Track\\t.trk", "\\Track\\copy.trk"));
  EXPECT_EQ(device_.Read("Track/copy.trk"), two.golden);
  EXPECT_TRUE(store_->CopyFileW("\\Track\\zero.bin", "\\Track\\zero2.bin"));
  EXPECT_TRUE(device_.Exists("Track/zero2.bin"));
  EXPECT_EQ(device_.Read("Track/zero2.bin"), "");
  // The missing source is noticed before the target is touched, so the earlier copy stays whole.
  EXPECT_FALSE(store_->CopyFileW("\\Track\\absent.trk", "\\Track\\copy.trk"));
  EXPECT_EQ(device_.Read("Track/copy.trk"), two.golden);

  // Deleting: true when no file is left, also for one that never existed;
  // false when something stays at the path.
  EXPECT_TRUE(store_->RemoveTrack(L"\\Track\\copy.trk"));
  EXPECT_FALSE(device_.Exists("Track/copy.trk"));
  EXPECT_TRUE(store_->RemoveTrack(L"\\Track\\never.trk"));
  std::filesystem::create_directories(device_.Host("Track/dir.trk"));
  EXPECT_FALSE(store_->RemoveTrack(L"\\Track\\dir.trk"));
  EXPECT_FALSE(store_->RemoveTrack(nullptr));

  // Paths too long for the multibyte buffers are refused (260 bytes when
  // writing, 512 when reading), whether or not the file could be created.
  const std::wstring longName = L"\\Track\\" + std::wstring(252, L'a');  // 259 bytes
  // 259 bytes and the terminator fill the 260 exactly; one more letter is refused below.
  EXPECT_TRUE(store_->SaveTrack(longName.c_str(), &two.info, &points));
  EXPECT_FALSE(store_->SaveTrack((longName + L"b").c_str(), &two.info, &points));
  // Just 134 wide characters, but the limit counts bytes after conversion, and each of these takes
  // two: 261 bytes are too many.
  const std::wstring chinese = L"\\Track\\" + std::wstring(127, L'\x5C71');  // 7 + 254 bytes
  EXPECT_FALSE(store_->SaveTrack(chinese.c_str(), &two.info, &points));
  EXPECT_TRUE(Read(longName.c_str(), &info));
  Free(&points);
}

TEST_F(CSTrackFileTest, CopiedPointsAndHeadersAreAlwaysTerminated) {
  tagSTrackPoint src;
  std::memset(&src, 0x41, sizeof src);  // a label of 8 'A' units without NUL
  // The last unit differs from the others, so it would show if it were copied instead of being
  // replaced by the NUL.
  src.keyPointInfo[7] = 'Z';
  tagSTrackPoint dst;
  std::memset(&dst, 0xFF, sizeof dst);
  sde::CopyTrackPoint(&dst, &src);
  // The 40 bytes before the label are copied as they are; the label alone gets special care.
  EXPECT_EQ(std::memcmp(&dst, &src, 40), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dst.keyPointInfo)), u"\x4141\x4141\x4141\x4141\x4141\x4141\x4141");

  tagSTrackInfo a;
  std::memset(static_cast<void*>(&a), 0x42, sizeof a);
  tagSTrackInfo b;
  SetText(b.name, u"xyz");
  sde::CopyTrackInfo(&b, &a);
  EXPECT_EQ(b.name[62], 0x4242);
  EXPECT_EQ(b.name[63], 0);
  // From visible to the end of the header: 196 bytes less the 128 of the name.
  EXPECT_EQ(std::memcmp(&b.visible, &a.visible, 68), 0);
  // b's name is now full of 0x4242 units from the copy before, so the short name below shows
  // whether the rest is cleared.
  SetText(a.name, u"ab");
  a.name[2] = 0;
  sde::CopyTrackInfo(&b, &a);
  EXPECT_EQ(b.name[1], u'b');
  EXPECT_EQ(b.name[2], 0);
  EXPECT_EQ(b.name[3], 0);  // nothing of the old name after the NUL
}

TEST_F(CSTrackFileTest, DamagedFilesAreRefusedOrGiveTheWholeRecords) {
  OwnedPoints points;
  const TwoPoints two = MakeTwoPoints(&points);
  Free(&points);
  std::string bigCount = two.golden;
  // Announces over four thousand million points for two records, so the reader has to go by the
  // bytes that are there and not by the count.
  bigCount.replace(16 + 144, 4, std::string("\xFF\xFF\xFF\xFF", 4));
  std::string noNul = two.golden;
  // Sets the low byte of all 64 units, which leaves no zero unit anywhere in the name.
  for (int i = 0; i < 64; ++i) noNul[16 + 2 * i] = 'x';
  std::string wrongMagic = two.golden;
  wrongMagic[3] = 's';
  std::string smallCount = two.golden;
  smallCount[16 + 144] = 1;

  struct Case {
    std::string what, bytes;
    bool ok;
    size_t points;
  };
  std::vector<Case> cases = {
      {"wrong magic", wrongMagic, false, 0},
      {"count 0xFFFFFFFF", bigCount, true, 2},
      {"count below the records", smallCount, true, 1},
      {"name without NUL", noNul, true, 2},
      {"zero length", "", false, 0},
      {"trailing bytes after the points", two.golden + "junk", true, 2},
  };
  // Every shorter length is tried. Below 212 the header is incomplete and the read fails; from
  // there on, whole records count and a broken one is dropped: a cut at 300 leaves 88 bytes, so
  // one point.
  for (size_t cut = 0; cut < two.golden.size(); ++cut) {
    cases.push_back({"cut at " + std::to_string(cut), two.golden.substr(0, cut), cut >= 212, cut < 212 ? 0 : (cut - 212) / 56});
  }
  for (const Case& c : cases) {
    device_.Put("Track/d.trk", c.bytes);
    // The read below allows creating a file. Comparing the folder before and after shows that a
    // damaged file is neither replaced by a new one nor joined by another.
    const auto before = device_.AllFiles();
    tagSTrackInfo info;
    info.userData2 = 77;
    Free(&list_);
    Add(&list_, 5, 6, 7, 8);  // kept in front either way
    const bool ok = store_->ReadTrackData(L"\\Track\\d.trk", &info, &list_, true);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(device_.AllFiles(), before) << c.what;
    EXPECT_EQ(device_.Read("Track/d.trk"), c.bytes) << c.what;
    ASSERT_EQ(list_.size(), 1 + c.points) << c.what;
    EXPECT_EQ(list_[0]->x, 5.0) << c.what;
    if (!ok) {
      EXPECT_EQ(info.userData2, 77) << c.what;  // the caller's header untouched
      continue;
    }
    // The header reports the points really read, not the number in the file.
    EXPECT_EQ(info.trackPointCount, c.points) << c.what;
    EXPECT_EQ(info.name[63], 0) << c.what;
    for (size_t i = 0; i < c.points; ++i) {
      EXPECT_EQ(std::memcmp(list_[1 + i], c.bytes.data() + 212 + 56 * i, 56), 0) << c.what << " point " << i;
    }
  }
  // A folder at the path is no track and is left alone.
  std::filesystem::create_directories(device_.Host("Track/folder.trk"));
  tagSTrackInfo info;
  Free(&list_);
  EXPECT_FALSE(store_->ReadTrackData(L"\\Track\\folder.trk", &info, &list_, true));
  EXPECT_TRUE(list_.empty());
  EXPECT_TRUE(std::filesystem::is_directory(device_.Host("Track/folder.trk")));
}

TEST_F(CSTrackFileTest, AFullDiskAtAnyWriteOfASaveKeepsTheOldFile) {
  OwnedPoints points;
  const TwoPoints two = MakeTwoPoints(&points);
  const tagSTrackInfo empty;
  // The old version has the same two points under a default header, so it differs from the new one
  // in the header alone.
  ASSERT_TRUE(store_->SaveTrack(L"\\Track\\t.trk", &empty, &points));
  const std::string old = device_.Read("Track/t.trk");
  ASSERT_TRUE(store_->CopyFileW("\\Track\\t.trk", "\\Track\\c.trk"));

  int failures = 0;
  // Each pass lets one more write through before the failure. The loop ends when the save needs
  // fewer than n writes, so each write of a save has failed once by then.
  for (int n = 1;; ++n) {
    const auto before = device_.AllFiles();
    platform::faults::Reset();
    platform::faults::FailNthWrite(n);
    const bool saved = store_->SaveTrack(L"\\Track\\t.trk", &two.info, &points);
    // Switched off before anything is checked, so that a pending failure cannot hit a later write.
    platform::faults::Reset();
    if (saved) break;
    ++failures;
    EXPECT_EQ(device_.Read("Track/t.trk"), old) << "write " << n;
    EXPECT_EQ(device_.AllFiles(), before) << "no temporary file left, write " << n;
    // Stops the loop if saves keep failing however late the fault comes.
    ASSERT_LT(n, 100);
  }
  // Without at least one failure the faults would not have reached the save and the loop would
  // have proved nothing.
  EXPECT_GE(failures, 1);
  EXPECT_EQ(device_.Read("Track/t.trk"), two.golden);

  // The copy's target still holds the old bytes, so a failed copy must leave exactly those. The
  // loop stops at the first copy that succeeds.
  for (int n = 1; n <= 3; ++n) {  // the copy and an empty file's creation too
    platform::faults::FailNthWrite(n);
    const bool copied = store_->CopyFileW("\\Track\\t.trk", "\\Track\\c.trk");
    platform::faults::Reset();
    if (copied) break;
    EXPECT_EQ(device_.Read("Track/c.trk"), old);
  }
  platform::faults::FailNthWrite(1);
  tagSTrackInfo info;
  EXPECT_FALSE(Read(L"\\Track\\n.trk", &info, true));
  platform::faults::Reset();
  // A creation that fails must not leave an empty or half-written track behind.
  EXPECT_FALSE(device_.Exists("Track/n.trk"));
  Free(&points);
}

/* A child saves a track file and the working file in turn, version after
 * version, and acknowledges each save on a pipe; it is killed at seeded
 * random moments.  Both files must then read as a whole version: the last
 * acknowledged one or the one in flight, never a torn mix. */
TEST_F(CSTrackFileTest, AKillDuringSavesLeavesTheOldOrTheNewFile) {
  const wchar_t* paths[] = {L"\\Track\\a.trk", L"\\Track\\Current\\TrackPoint.dat"};
  std::filesystem::create_directories(device_.Host("Track/Current"));
  // The fixed seed repeats the targets and delays from run to run; where exactly the kill lands
  // still depends on the system.
  std::mt19937 rng(58);
  // Kept across rounds, so a new child goes on from the last acknowledged version over the files
  // the killed one left.
  int64_t acked = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      for (int64_t version = acked + 1;; ++version) {
        for (const wchar_t* path : paths) {
          tagSTrackInfo info;
          info.userData1 = static_cast<int32_t>(version);
          OwnedPoints points;
          // The version decides the number of points, 1 to 40, and their x, so header, length and
          // records can be checked against each other: version 39 has 40 points, version 40 has
          // one.
          for (int64_t i = 0; i < 1 + version % 40; ++i) Add(&points, static_cast<double>(version), 1, 0, 0);
          // _exit ends the child without running the test framework's cleanup or the parent's
          // destructors in the copied process.
          if (!CSTrackFile::GetInstance()->SaveTrack(path, &info, &points)) _exit(3);
        }
        // Sent only after both files are saved, so an acknowledged version is complete in both.
        if (write(fds[1], &version, sizeof version) != sizeof version) _exit(4);
      }
    }
    // The parent must give up its own write end, or the reads after the child's death would wait
    // forever instead of meeting the end of the pipe.
    close(fds[1]);
    const int target = 1 + static_cast<int>(rng() % 20);
    // At least one version is awaited, so both files exist before the first kill.
    for (int i = 0; i < target; ++i) {
      int64_t v;
      if (read(fds[0], &v, sizeof v) != sizeof v) break;
      acked = v;
    }
    usleep(rng() % 3000);
    kill(pid, SIGKILL);
    int status = 0;
    // Once the child is gone nothing more can enter the pipe, so the reads that follow find the
    // true last acknowledgement.
    waitpid(pid, &status, 0);
    int64_t v;
    while (read(fds[0], &v, sizeof v) == sizeof v) acked = v;  // acknowledged before the kill
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    for (const wchar_t* path : paths) {
      tagSTrackInfo info;
      ASSERT_TRUE(Read(path, &info));
      const int64_t version = info.userData1;
      // The files are judged one by one, as the kill may fall between the two saves: the first is
      // then at acked + 1 and the second still at acked.
      EXPECT_TRUE(version == acked || version == acked + 1) << version << " after " << acked;
      ASSERT_EQ(list_.size(), static_cast<size_t>(1 + version % 40));
      for (const tagSTrackPoint* p : list_) EXPECT_EQ(p->x, static_cast<double>(version));
    }
  }
}

/* tools/trkcheck reads what the store writes and writes what the store
 * reads back. */
TEST_F(CSTrackFileTest, TheIndependentToolAgreesWithTheStore) {
  if (!platform::testing::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string tool = std::string(CORVANE_SOURCE_DIR) + "/tools/trkcheck/trkcheck.py";
  OwnedPoints points;
  TwoPoints two = MakeTwoPoints(&points);
  // 0.1 has no exact binary form, so the byte comparison below also shows that the tool's text
  // keeps enough digits for a float.
  two.info.averageAscendSpeed = 0.1f;
  two.info.area = -1234.5678f;
  ASSERT_TRUE(store_->SaveTrack(L"\\Track\\a.trk", &two.info, &points));
  const std::string a = device_.Host("Track/a.trk"), b = device_.Host("Track/b.trk");
  std::string dump;
  ASSERT_EQ(platform::testing::RunCommand("python3 " + tool + " dump " + a + " | tee " + a + ".json", &dump), 0)
      << dump;
  EXPECT_NE(dump.find("\"name\": \"Ridge\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"keyPointInfo\": \"ABCDEFG\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"trackPointCount\": 2"), std::string::npos) << dump;
  ASSERT_EQ(platform::testing::RunCommand("python3 " + tool + " write " + b + " < " + a + ".json", &dump), 0)
      << dump;
  // The bytes went through text and back, so equality means the tool and the store agree on each
  // field and on the padding of the texts.
  EXPECT_EQ(device_.Read("Track/b.trk"), device_.Read("Track/a.trk"));

  // A track made by the tool alone, read by the store.
  const std::string json =
      R"({"header": {"name": "\u6e56\u8fb9", "visible": 1, "userData2": -9, "maxHeight": 1.5},)"
      R"( "points": [{"x": -71.25, "y": 42.5, "time": 4000000000, "height": -12.75, "keyPointId": 3,)"
      R"( "keyPointInfo": "\u5c71\u9876"}]})";
  device_.Put("Track/in.json", json);
  ASSERT_EQ(platform::testing::RunCommand("python3 " + tool + " write " + device_.Host("Track/c.trk") + " < " +
                                              device_.Host("Track/in.json"),
                                          &dump),
            0)
      << dump;
  tagSTrackInfo info;
  ASSERT_TRUE(Read(L"\\Track\\c.trk", &info));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.name)), u"湖边");
  EXPECT_EQ(info.visible, 1u);
  // The JSON gives no colour, so the tool must fill in the same default as the store.
  EXPECT_EQ(info.color, 0x0000FF00u);
  EXPECT_EQ(info.userData2, -9);
  EXPECT_EQ(info.maxHeight, 1.5f);
  ASSERT_EQ(list_.size(), 1u);
  EXPECT_EQ(list_[0]->x, -71.25);
  // Above 2147483647, the largest signed 32-bit value, so it comes back right only if the time is
  // unsigned on both sides.
  EXPECT_EQ(list_[0]->time, 4000000000u);
  EXPECT_EQ(list_[0]->height, -12.75f);
  EXPECT_EQ(list_[0]->keyPointId, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(list_[0]->keyPointInfo)), u"山顶");
  // And the tool refuses what the store would refuse.
  device_.Put("Track/bad.trk", std::string(100, 'x'));
  // The result is a wait status with the exit code in its second byte, so 256 means that the tool
  // ended with code 1.
  EXPECT_EQ(platform::testing::RunCommand("python3 " + tool + " dump " + device_.Host("Track/bad.trk") + " >/dev/null"),
            1 << 8);
  Free(&points);
}

}  // namespace
