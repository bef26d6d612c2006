// Point-list files: byte goldens made by tests/data/history/make-goldens,
// the history's list rules, damaged files, a writer killed mid-way, and
// favourite names that must not split a double-byte character.
#include "CUserPointData.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

// The list classes take a wide device path and the test helpers a relative narrow one. Both name
// the same file, so change them together.
const wchar_t kFolder[] = L"\\UserPOI";
const char kFile[] = "UserPOI/history.dat";

// Reads from the source tree, not from the device root. A missing golden gives an empty string
// instead of an error, so callers must assert that the result is not empty before comparing.
std::string Golden(const std::string& name) {
  std::ifstream f(std::string(CORVANE_SOURCE_DIR) + "/navigation/userdata/tests/data/history/" + name,
                  std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

StUserWayPoint Record(int lat, int lon, int id, uint32_t road, const std::wstring& tel,
                      const std::wstring& name, const std::wstring& addr) {
  StUserWayPoint r;
  r.latitude = lat;
  r.longitude = lon;
  r.id = id;
  r.road.nValue = road;
  r.telephone = tel;
  r.name = name;
  r.address = addr;
  return r;
}

// The records of the "fifty" golden.
StUserWayPoint Place(int i) {
  wchar_t tel[16], name[16], addr[32];
  std::swprintf(tel, 16, L"0423%04d", i);
  std::swprintf(name, 16, L"Place %02d", i);
  std::swprintf(addr, 32, L"Street %d, Vaduz", i);
  return Record(4700000 + i, 950000 + 2 * i, i, i % 2 ? 0xFFFFFFFFu : static_cast<uint32_t>(i * 1000), tel,
                name, addr);
}

// A well-formed file of count places, as the history writes it.
std::string PlacesFile(int count) {
  // Starts zero-filled, so header bytes not set below stay zero. Three places give 256 + 3 * 176 =
  // 784 bytes.
  std::string bytes(256 + 176 * static_cast<size_t>(count), '\0');
  auto* out = reinterpret_cast<unsigned char*>(&bytes[0]);
  // The size field at offset 4 holds the length of the whole file, header included; the damage
  // tests rely on a reader checking it.
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  std::memcpy(out + 4, &size, 4);
  out[8] = 176;
  // One byte is written for the count, so this helper is good for at most 255 places.
  out[10] = static_cast<unsigned char>(count);
  out[13] = 1;  // 256
  for (int i = 0; i < count; ++i) Place(i).ToBytes(out + 256 + 176 * i);
  return bytes;
}

// The device root is a member, so each test gets its own and finds no list file until it makes
// one. The clock and the injected faults are shared by the whole process and have to be set and
// reset around every test.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is put under manual control before the time is set, so that every run sees the
    // same local time and the byte comparisons can't depend on when they run.
    platform::clock::SetManual(true);
    SYSTEMTIME day = {};
    day.wYear = 2026;
    day.wMonth = 5;
    day.wDay = 1;
    day.wHour = 12;
    ASSERT_TRUE(SetLocalTime(&day));
  }
  void TearDown() override {
    // A fault that is still armed when a test stops early at an ASSERT would otherwise hit the
    // next test's writes.
    platform::faults::Reset();
    platform::clock::Reset();
  }
  // Returns the names in list order, which is oldest first: a newly added or touched place comes
  // last.
  std::vector<std::wstring> Names(CUserPointDataBase& list) {
    std::vector<StUserWayPoint*> records;
    list.GetList(records);
    std::vector<std::wstring> names;
    for (const StUserWayPoint* r : records) names.push_back(r->name);
    return names;
  }
  platform::testing::TempDeviceRoot device_;
};

TEST_F(HistoryTest, FilesMatchTheGoldens) {
  struct {
    const char* golden;
    std::vector<StUserWayPoint> records;
  } cases[] = {
      {"one.dat",
       {Record(4714123, 952145, -1, 0xFFFFFFFFu, L"+4232361111", L"Vaduz Castle", L"Schlossweg 1")}},
      {"cjk.dat",
       {Record(3990812, 11639745, 12, 77, L"010", L"\x5317\x4eac\x5929\x5b89\x95e8\x5e7f\x573a",
               L"\x4e1c\x57ce\x533a\x957f\x5b89\x8857")}},
      {"fifty.dat", {}},
  };
  // Filled here because fifty records are generated, not spelled out in the table. The index 2
  // ties this line to the position of the "fifty" case.
  for (int i = 0; i < 50; ++i) cases[2].records.push_back(Place(i));
  for (auto& c : cases) {
    // Init loads whatever file it finds, so the file of the previous case has to go or its records
    // would be written along with this one's.
    std::remove(device_.Host(kFile).c_str());
    CUserHistoryManager history;
    ASSERT_EQ(1, history.Init(kFolder, L"history.dat", 50));
    for (StUserWayPoint& r : c.records) ASSERT_EQ(1, history.Add(&r)) << c.golden;
    const std::string golden = Golden(c.golden);
    ASSERT_FALSE(golden.empty()) << c.golden;
    EXPECT_TRUE(golden == device_.Read(kFile)) << c.golden;

    // Read back, the same records write the same bytes.
    CUserHistoryManager again;
    ASSERT_EQ(1, again.Init(kFolder, L"history.dat", 50));
    EXPECT_EQ(Names(history), Names(again)) << c.golden;
    std::vector<StUserWayPoint*> list;
    again.GetList(list);
    ASSERT_FALSE(list.empty());
    // Update gets a separate copy with the same values, which forces a save without changing any
    // content. The file must then match the golden again, which proves that reading lost nothing.
    StUserWayPoint copy = *list.front();
    ASSERT_EQ(1, again.Update(list.front(), &copy));
    EXPECT_TRUE(golden == device_.Read(kFile)) << c.golden;
  }

  // An emptied list deletes its file; the next start finds none.
  CUserHistoryManager history;
  // Depends on the "fifty" case being last in the table, since its file is the one still on the
  // device.
  ASSERT_EQ(1, history.Init(kFolder, L"history.dat", 50));
  ASSERT_EQ(50, history.GetCount());
  while (history.GetCount() > 0) {
    // A new vector for each pass: GetList appends, and pointers fetched before a Delete would
    // include the removed record.
    std::vector<StUserWayPoint*> list;
    history.GetList(list);
    ASSERT_EQ(1, history.Delete(list.back()));
  }
  EXPECT_FALSE(device_.Exists(kFile));
  CUserHistoryManager fresh;
  EXPECT_EQ(1, fresh.Init(kFolder, L"history.dat", 50));
  EXPECT_EQ(0, fresh.GetCount());
}

TEST_F(HistoryTest, ListRules) {
  struct {
    const char* legend;
    int stored;  // places in the file before Init
    // The limit works differently on reading and on adding. Init keeps the first records of the
    // file, so 60 stored with limit 50 gives Place 00 to Place 49, whereas Add pushes out the
    // oldest.
    int limit;
    std::function<void(CUserHistoryManager&)> act;
    std::vector<std::wstring> first, last;  // expected leading and trailing names
    int count;
  } cases[] = {
      {"limit drops the oldest",
       50,
       50,
       [](CUserHistoryManager& h) {
         // The 51st record, so Place 00 has to go and Place 01 becomes the first.
         StUserWayPoint r = Place(77);
         EXPECT_EQ(1, h.Add(&r));
       },
       {L"Place 01"},
       {L"Place 49", L"Place 77"},
       50},
      {"a place met again moves to the end",
       5,
       50,
       [](CUserHistoryManager& h) {
         StUserWayPoint r = Place(1);
         // The address plays no part in deciding whether two records are the same place; with name
         // and coordinates equal, the count stays at 5.
         r.address = L"elsewhere";
         EXPECT_EQ(1, h.Add(&r));
       },
       {L"Place 00", L"Place 02"},
       {L"Place 04", L"Place 01"},
       5},
      {"same name elsewhere is another place",
       2,
       50,
       [](CUserHistoryManager& h) {
         StUserWayPoint r = Place(1);
         // One unit of latitude is enough to make a different place, so the list grows from 2 to 3
         // and holds the name twice.
         r.latitude += 1;
         EXPECT_EQ(1, h.Add(&r));
       },
       {L"Place 00", L"Place 01"},
       {L"Place 01"},
       3},
      {"set to top",
       4,
       50,
       [](CUserHistoryManager& h) {
         std::vector<StUserWayPoint*> list;
         h.GetList(list);
         StUserWayPoint* p = list[1];
         // "Top" is the end of the list. The call takes the address of the pointer, and afterwards
         // that pointer must still refer to the same place, now as the last entry.
         EXPECT_EQ(1, h.SetToTop(&p));
         EXPECT_EQ(L"Place 01", p->name);
         std::vector<StUserWayPoint*> now;
         h.GetList(now);
         EXPECT_EQ(p, now.back());
         // A record that isn't in the list is refused with 0 by both calls, and the count of 4
         // below shows that nothing was removed.
         StUserWayPoint stranger;
         StUserWayPoint* q = &stranger;
         EXPECT_EQ(0, h.SetToTop(&q));
         EXPECT_EQ(0, h.Delete(&stranger));
       },
       {L"Place 00", L"Place 02"},
       {L"Place 03", L"Place 01"},
       4},
      {"60 records read with limit 50",
       60,
       50,
       [](CUserHistoryManager&) {},
       {L"Place 00"},
       {L"Place 49"},
       50},
      {"list twice into one vector",
       3,
       50,
       [](CUserHistoryManager& h) {
         std::vector<StUserWayPoint*> list;
         h.GetList(list);
         h.GetList(list);
         // GetList appends without clearing, so two calls on 3 records give 6 pointers.
         EXPECT_EQ(6u, list.size());
       },
       {L"Place 00"},
       {L"Place 02"},
       3},
  };
  for (auto& c : cases) {
    device_.Put(kFile, PlacesFile(c.stored));
    CUserHistoryManager history;
    ASSERT_EQ(1, history.Init(kFolder, L"history.dat", c.limit));
    c.act(history);
    const std::vector<std::wstring> names = Names(history);
    ASSERT_EQ(c.count, static_cast<int>(names.size())) << c.legend;
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(c.first[i], names[i]) << c.legend;
    // Lines the expected names up with the end of the list: with 50 names and 2 expected, they are
    // compared with indexes 48 and 49.
    for (size_t i = 0; i < c.last.size(); ++i)
      EXPECT_EQ(c.last[i], names[names.size() - c.last.size() + i]) << c.legend;
  }

  // The newest entry set to top writes nothing.
  device_.Put(kFile, PlacesFile(3));
  CUserHistoryManager history;
  ASSERT_EQ(1, history.Init(kFolder, L"history.dat", 50));
  std::vector<StUserWayPoint*> list;
  history.GetList(list);
  // Reset after Init and GetList, so that the write count below belongs to SetToTop alone.
  platform::faults::Reset();
  StUserWayPoint* newest = list.back();
  EXPECT_EQ(1, history.SetToTop(&newest));
  EXPECT_EQ(0, platform::faults::WriteCount());
  // A null folder and a limit of zero are both refused.
  EXPECT_EQ(0, history.Init(nullptr, L"history.dat", 50));
  EXPECT_EQ(0, history.Init(kFolder, L"history.dat", 0));
}

// Damage is not an Init failure: it still returns 1. Loading must also leave the file byte for
// byte as it was, neither repairing nor deleting it.
TEST_F(HistoryTest, DamagedFilesGiveAnEmptyListAndStay) {
  std::string wrongSize = PlacesFile(3);
  wrongSize[4] = static_cast<char>(wrongSize[4] + 1);
  std::string countBeyondSize = PlacesFile(3);
  // The records that fit the file win over the count field: (784 - 256) / 176 = 3, not 60.
  countBeyondSize[10] = 60;  // the size is right for 3
  std::string noTerminators = PlacesFile(1);
  // Covers record offsets 32 to 174, so the text fields run into each other with no zero byte
  // between them.
  std::memset(&noTerminators[256 + 32], 0xB1, 143);  // 0xB1B1 is a double-byte character
  noTerminators[256 + 32 + 13] = 'x';                // a lone lead byte before it
  std::string garbage(4000, '\0');
  // A fixed formula keeps the garbage the same on every run. Byte 4 comes out as 19, where a true
  // size of 4000 would need 160, so the size check rejects it.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
  struct {
    const char* legend;
    std::string bytes;
    int count;
  } cases[] = {
      {"empty", "", 0},
      {"short header", PlacesFile(2).substr(0, 200), 0},
      {"truncated record", PlacesFile(2).substr(0, 256 + 176 + 100), 0},
      {"size mismatch", wrongSize, 0},
      {"oversized", PlacesFile(2) + std::string(500, 'z'), 0},
      {"garbage", garbage, 0},
      {"count beyond the records", countBeyondSize, 3},
      {"fields without terminators", noTerminators, 1},
  };
  for (const auto& c : cases) {
    device_.Put(kFile, c.bytes);
    CUserHistoryManager history;
    ASSERT_EQ(1, history.Init(kFolder, L"history.dat", 50)) << c.legend;
    EXPECT_EQ(c.count, history.GetCount()) << c.legend;
    EXPECT_TRUE(c.bytes == device_.Read(kFile)) << c.legend;
  }
  // Reads the file left by the last case, so "fields without terminators" must stay at the end of
  // the table.
  CUserHistoryManager history;
  ASSERT_EQ(1, history.Init(kFolder, L"history.dat", 50));
  std::vector<StUserWayPoint*> list;
  history.GetList(list);
  ASSERT_EQ(1u, list.size());
  // Each field is cut at its end and on a character boundary.
  const std::wstring b1 = platform::Cp936ToWide("\xb1\xb1");
  ASSERT_EQ(1u, b1.size());
  // Thirteen 0xB1 bytes come before the 'x': six whole characters and one lead byte, which must be
  // dropped and not paired with what follows.
  EXPECT_EQ(std::wstring(6, b1[0]), list[0]->telephone);
  EXPECT_EQ(std::wstring(32, b1[0]), list[0]->name);
  EXPECT_EQ(std::wstring(31, b1[0]), list[0]->address);
}

// A write that fails keeps the old file and is told once, as a failed
// save, until a write works again.
TEST_F(HistoryTest, FailedWriteKeepsTheOldFileAndIsTold) {
  device_.Put(kFile, PlacesFile(3));
  CUserHistoryManager history;
  ASSERT_EQ(1, history.Init(kFolder, L"history.dat", 50));
  platform::damaged::Clear();
  platform::faults::Reset();
  platform::faults::FailNthWrite(1);
  StUserWayPoint r = Place(9);
  // The return value reports the save, not the change in memory: Add gives 0, yet the record is in
  // the list.
  EXPECT_EQ(0, history.Add(&r));
  EXPECT_EQ(4, history.GetCount());  // kept in memory
  EXPECT_TRUE(PlacesFile(3) == device_.Read(kFile));
  const std::vector<platform::damaged::Report> told = platform::damaged::Take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, L"\\UserPOI\\history.dat");
  EXPECT_EQ(told[0].action, platform::damaged::Action::NotWritten);
  platform::faults::Reset();
  // A failure at the sync step, after the data was written, must leave the old file in place just
  // as a failed write does.
  platform::faults::FailNthSync(1);
  // The place is already the newest, but Add still saves, unlike SetToTop. That lets the same
  // record drive every further attempt here.
  EXPECT_EQ(0, history.Add(&r));
  EXPECT_TRUE(PlacesFile(3) == device_.Read(kFile));
  EXPECT_TRUE(platform::damaged::Take().empty()) << "told once";
  platform::faults::Reset();
  // The successful save ends the run of failures, so the next failure counts as new and is
  // reported again.
  EXPECT_EQ(1, history.Add(&r));
  platform::faults::FailNthWrite(1);
  EXPECT_EQ(0, history.Add(&r));
  EXPECT_EQ(platform::damaged::Take().size(), 1u) << "told again after a write that worked";
  platform::faults::Reset();
  platform::damaged::Clear();
}

// A writer killed at any moment leaves a file that reads whole.
TEST_F(HistoryTest, KilledWriterLeavesOldOrNewFile) {
  // Later rounds start from the file the previous kill left behind, so the child also has to load
  // it and go on.
  for (int round = 0; round < 6; ++round) {
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      CUserHistoryManager history;
      history.Init(kFolder, L"history.dat", 50);
      for (int i = 0;; ++i) {
        StUserWayPoint r = Place(i % 100);
        history.Add(&r);
        // The signal comes after the fourth Add, so a file with records surely exists before the
        // kill. The child leaves with _exit, which skips the exit handlers and static destructors
        // it inherited from the test process.
        if (i == 3 && write(ready[1], "x", 1) != 1) _exit(1);
      }
    }
    // With the parent's write end closed, a child that dies early makes the read below return 0
    // instead of blocking for good.
    close(ready[1]);
    char byte;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    close(ready[0]);
    // Waits 0, 7, 14, 1, 8 and 15 ms in turn, so that the kill lands at different points of the
    // endless save loop.
    usleep(static_cast<useconds_t>(1000 * (round * 7 % 20)));
    kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped it can't write any more, so the file read next is final.
    waitpid(child, &status, 0);
    const std::string bytes = device_.Read(kFile);
    ASSERT_GE(bytes.size(), 256u + 176u) << round;
    // Three views of the file must agree: whole records by length, the size field in the header,
    // and the count that a fresh Init loads.
    EXPECT_EQ(0u, (bytes.size() - 256) % 176) << round;
    uint32_t size;
    std::memcpy(&size, bytes.data() + 4, 4);
    EXPECT_EQ(bytes.size(), size) << round;
    CUserHistoryManager history;
    ASSERT_EQ(1, history.Init(kFolder, L"history.dat", 50));
    EXPECT_EQ(static_cast<int>((bytes.size() - 256) / 176), history.GetCount()) << round;
  }
}

// Favourites with equal names at different places are all kept, and a number is added to the later
// ones. The suffix has to fit in the 64 bytes of a name, so a long name is shortened first.
TEST_F(HistoryTest, FavouriteNamesStayUniqueAndWhole) {
  CUserFavouriteManager favourites;
  ASSERT_EQ(1, favourites.Init(L"\\UserPOI", L"favourite.dat", 50));
  for (int i = 0; i < 3; ++i) {
    StUserWayPoint r = Place(i);
    r.name = L"a";
    ASSERT_EQ(1, favourites.Add(&r));
  }
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"a 1", L"a 2"}), Names(favourites));

  // 32 double-byte characters fill the 64 bytes; the suffix replaces whole
  // characters only.
  const std::wstring full(32, L'\x6e56');
  for (int i = 0; i < 2; ++i) {
    StUserWayPoint r = Place(i);
    r.name = full;
    ASSERT_EQ(1, favourites.Add(&r));
    if (i == 1) {
      // Add changes the caller's record too. The suffix takes 2 of the 64 bytes, which leaves 62,
      // or 31 double-byte characters.
      EXPECT_EQ(std::wstring(31, L'\x6e56') + L" 1", r.name);
    }
  }
  // An odd budget: 63 bytes of text and a two-byte suffix leave 61, cut to 60.
  const std::wstring odd = L"x" + std::wstring(31, L'\x6e56');
  for (int i = 0; i < 2; ++i) {
    StUserWayPoint r = Place(i);
    r.name = odd;
    ASSERT_EQ(1, favourites.Add(&r));
    if (i == 1) {
      // The single-byte "x" shifts the character boundaries. Keeping 30 double-byte characters
      // makes 61 bytes, or 63 with the suffix; one more character would make 65.
      EXPECT_EQ(L"x" + std::wstring(30, L'\x6e56') + L" 1", r.name);
    }
  }
  CUserFavouriteManager again;
  ASSERT_EQ(1, again.Init(L"\\UserPOI", L"favourite.dat", 50));
  // All seven names must survive saving and loading, including the one that fills its 64 bytes.
  EXPECT_EQ(Names(favourites), Names(again));
}

}  // namespace
