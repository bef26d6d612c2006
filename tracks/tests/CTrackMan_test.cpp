/*
 * CTrackMan_test.cpp — the saved-track list built on the loader thread,
 * its limits and names, adding and deleting tracks, and the fix path while
 * the list loads.
 */
#include "CTrackMan.h"
#include "platform/Cp936.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "CGpxFile.h"
#include "TempTrackRoot.h"
#include "platform/DamagedFiles.h"
#include "platform/Kernel.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"

namespace {

// Both constants name the same track folder. kDir is the slash form that device_ takes, relative
// to its root; kMbDir is the device path with backslashes, the form found in the paths of the
// damage reports.
const std::string kDir = "ResidentFlash/UserData/Track/";
const std::string kMbDir = "\\ResidentFlash\\UserData\\Track\\";

// Builds the smallest document that still counts as a track: one named trk with a single point.
// The name is pasted in without escaping, so a caller must not pass characters that XML treats as
// markup.
std::string Gpx(const std::string& name, int visible = 1) {
  return "<gpx><trk><name>" + name + "</name><extensions><visible>" + std::to_string(visible) +
         "</visible></extensions><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>";
}

std::string Repeated(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The callback runs on the loader thread while the test thread reads the results, so the fields
// are atomic. calls is raised last: a reader who sees it above zero also sees the other three
// filled in.
class Observer : public IObserver {
 public:
  void OnSubNotify(ISubject*, unsigned long code, void*) override {
    lastCode = code;
    thread = GetCurrentThreadId();
    // The manager is asked from inside the callback, which fixes the order of events: 1 here means
    // that observers are told before the loading state ends. The initial -1 stands for a callback
    // that never ran.
    loadingSeen = CTrackMan::Instance()->IsLoadingDataToMap();
    ++calls;
  }
  std::atomic<unsigned long> lastCode{0};
  std::atomic<DWORD> thread{0};
  std::atomic<int> loadingSeen{-1};
  std::atomic<int> calls{0};
};

// The map hook is a plain function pointer and can carry no state, hence the counter at namespace
// scope. It outlives a test, so a test that uses it sets it to zero first.
std::atomic<int> g_mapCalls{0};
void CountMapCall(GPSInfo*) { ++g_mapCalls; }

class CTrackManTest : public TempTrackRoot {
 protected:
  void SetUp() override {
    TempTrackRoot::SetUp();
    std::filesystem::create_directories(device_.Host("APP"));
  }
  // The manager is a singleton and would carry its list into the next test. It is released before
  // the base class tears down the folder its loader may still be reading.
  void TearDown() override {
    CTrackMan::ReleaseInstance();
    TempTrackRoot::TearDown();
  }
  // Writes a GPX file whose last-write time is age seconds in the past.
  void PutGpx(const std::string& file, const std::string& body, int age) {
    // The file is written before its time is set, because writing would renew the last-write time.
    // The list is sorted by that time, so age decides the index: the smallest age comes first.
    device_.Put(kDir + file, body);
    std::filesystem::last_write_time(
        device_.Host(kDir + file), std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age));
  }
  // Starts the background load and waits for its end, so the caller can use indexes and counts at
  // once. The check is an EXPECT because a gtest ASSERT can't be used in a function that returns a
  // value.
  CTrackMan* Loaded() {
    CTrackMan* man = CTrackMan::Instance();
    man->LoadData();
    EXPECT_TRUE(man->WaitLoaded(10000));
    return man;
  }
  CTrack Track(const char* name) {
    CTrack t;
    t.SetName(name);
    TckPt p{};
    p.latitude = 1;
    p.longitude = 2;
    t.AppendPt(p, 1);
    return t;
  }
};

TEST_F(CTrackManTest, LoaderNotifiesOnItsThreadAndFixesWaitForIt) {
  // The ages run from 0 to 11 seconds, so T0 is the newest and must end up at index 0.
  for (int i = 0; i < 12; ++i) PutGpx("t" + std::to_string(i) + ".gpx", Gpx("T" + std::to_string(i)), i);
  PutGpx("broken.gpx", "<gpx><trk>", 0);
  CTrackMan* man = CTrackMan::Instance();
  Observer obs;
  // The observer is attached before LoadData, or the single notification could pass unseen. It is
  // a local that dies before TearDown releases the manager, so it has to be detached at the end of
  // the test.
  man->Attach(&obs);
  man->Start();
  man->SetMapCallFun(&CountMapCall);
  GPSInfo fix;
  GPSClear(fix);
  fix.latitude = 1;
  fix.longitude = 2;
  g_mapCalls = 0;
  // The state is already "loading" before LoadData has been called, so a fix that arrives early is
  // dropped and never reaches the map callback.
  ASSERT_EQ(man->IsLoadingDataToMap(), 1);
  man->SaveToTempTrack(fix);
  EXPECT_EQ(g_mapCalls, 0) << "fixes are ignored until the list is loaded";

  man->LoadData();
  ASSERT_TRUE(man->WaitLoaded(10000));
  EXPECT_EQ(obs.calls, 1);
  EXPECT_EQ(obs.lastCode, 1u);
  EXPECT_NE(obs.thread, GetCurrentThreadId());
  EXPECT_EQ(obs.loadingSeen, 1) << "observers run before fixes are taken";
  EXPECT_EQ(man->IsLoadingDataToMap(), 0);
  EXPECT_EQ(man->GetCnt(), 12u) << "the broken file is left out (and set aside)";
  // All twelve files ask to be visible, yet only ten are counted: visibility is capped separately
  // from the length of the list.
  EXPECT_EQ(man->GetVisibleTrkCnt(), 10);
  EXPECT_EQ(man->GetTrack(0ul)->GetName(), "T0") << "newest first";
  EXPECT_FALSE(device_.Exists(kDir + "broken.gpx"));
  platform::damaged::Clear();
  man->Detach(&obs);
}

TEST_F(CTrackManTest, SameNamesGetSuffixesNewestHighest) {
  // By age the order is c, b, a, d. The oldest "Walk" (a, 300 s) keeps the plain name. Since d
  // already holds "Walk_1", b becomes "Walk_2" and the newest, c, becomes "Walk_3".
  PutGpx("a.gpx", Gpx("Walk"), 300);
  PutGpx("b.gpx", Gpx("Walk"), 200);
  PutGpx("c.gpx", Gpx("Walk"), 100);
  PutGpx("d.gpx", Gpx("Walk_1"), 400);  // a suffix already in use is skipped
  CTrackMan* man = Loaded();
  ASSERT_EQ(man->GetCnt(), 4u);
  EXPECT_EQ(man->GetTrack(0ul)->GetName(), "Walk_3");
  EXPECT_EQ(man->GetTrack(1ul)->GetName(), "Walk_2");
  EXPECT_EQ(man->GetTrack(2ul)->GetName(), "Walk");
  EXPECT_EQ(man->GetTrack(3ul)->GetName(), "Walk_1");
  EXPECT_EQ(man->GetTrackSel("Walk"), 2);
  // Looking up a track by name ignores letter case, unlike adding and deleting by name, where
  // "WALK_1" and "b" are not the same as "Walk_1" and "B".
  EXPECT_EQ(man->GetTrack(std::string("WALK")), man->GetTrack(2ul));
}

TEST_F(CTrackManTest, NumberedNamesStayWithinTheNameField) {
  const std::string mountains = platform::WideToCp936(L"天山天山天山天山天山天山天");
  // The stem is shortened to make room for the suffix. "T141214203000" has 13 characters: "_1"
  // leaves 11 of them and "_12" leaves 10, so both results have 13 again. The Chinese name also
  // goes from 13 characters to 11 plus "_1", although each of its characters takes two bytes.
  struct {
    std::string name;
    int number;
    std::string expected;
  } cases[] = {
      {"Walk", 1, "Walk_1"},
      {"T141214203000", 1, "T1412142030_1"},
      {"T141214203000", 12, "T141214203_12"},
      {mountains, 1, platform::WideToCp936(L"天山天山天山天山天山天_1")},  // cut between characters
  };
  for (const auto& c : cases) {
    const std::string name = CTrackMan::NumberedName(c.name, c.number);
    EXPECT_EQ(name, c.expected) << c.name;
    // The limit counts characters, not bytes, so the name is widened before it is measured.
    EXPECT_LE(platform::Cp936ToWide(name).size(), CTrackMan::kMaxNameChars);
  }
  // The unique name given to a track that clashes with a listed one.
  PutGpx("a.gpx", Gpx("T141214203000"), 10);
  CTrackMan* man = Loaded();
  CTrack clash = Track("T141214203000");
  ASSERT_EQ(man->AddTrack(clash), 1);
  EXPECT_EQ(man->GetTrack(1ul)->GetName(), "T1412142030_1");
}

TEST_F(CTrackManTest, AddTrackNeverOverwritesAndRefusesWhenFull) {
  // No listed track is called "Walk", but its file name is taken. The new track must therefore get
  // a suffix because of the file alone.
  PutGpx("Walk.gpx", Gpx("Other name"), 10);  // a file the name would hit
  CTrackMan* man = Loaded();
  const std::string old = device_.Read(kDir + "Walk.gpx");
  CTrack walk = Track("Walk");
  ASSERT_EQ(man->AddTrack(walk), 1);
  EXPECT_EQ(device_.Read(kDir + "Walk.gpx"), old);
  EXPECT_EQ(man->GetTrack(1ul)->GetName(), "Walk_1");
  EXPECT_TRUE(device_.Exists(kDir + "Walk_1.gpx"));
  CTrack clash = Track("Other name");
  ASSERT_EQ(man->AddTrack(clash), 1);  // listed name taken: a suffix
  EXPECT_EQ(man->GetTrack(2ul)->GetName(), "Other name_1");

  // Adding a proxy refuses a listed name instead of giving it a suffix. A refused proxy still
  // belongs to the caller, which is why the same object can be renamed and offered again; once
  // accepted it is left to the manager.
  CTrackProxy* same = new CTrackProxy();
  same->SetName("Walk_1");
  EXPECT_EQ(man->AddTrack(same), 0);
  same->SetName("WALK_1");
  EXPECT_EQ(man->AddTrack(same), 1) << "letter case makes a different name";

  while (!man->IsFull()) {
    CTrack t = Track(man->GetUnusedName().c_str());
    ASSERT_EQ(man->AddTrack(t), 1);
  }
  EXPECT_EQ(man->GetUseable(), 0);
  // Every file on the device is counted, not just those in the track folder, so a leftover written
  // elsewhere would show too.
  size_t files = device_.AllFiles().size();
  CTrack extra = Track("Extra");
  EXPECT_EQ(man->AddTrack(extra), 0);
  EXPECT_EQ(device_.AllFiles().size(), files) << "a refused add writes nothing";
}

// More files than the limit are all listed; adding is refused with the
// reason until enough are deleted.
TEST_F(CTrackManTest, FilesBeyondTheLimitAreListedAndAddsSayWhyTheyFail) {
  for (int i = 0; i < 25; ++i) PutGpx("t" + std::to_string(i) + ".gpx", Gpx("T" + std::to_string(i)), i);
  CTrackMan* man = Loaded();
  EXPECT_EQ(man->GetCnt(), 25u);
  EXPECT_EQ(man->IsFull(), 1);
  // With more tracks than the limit the free count stops at 0 and doesn't go negative.
  EXPECT_EQ(man->GetUseable(), 0);
  CTrack walk = Track("Walk");
  EXPECT_EQ(man->AddTrack(walk), 0);
  EXPECT_EQ(man->GetLastErr(), CTrackMan::kTrackListFull);
  EXPECT_FALSE(device_.Exists(kDir + "Walk.gpx"));
  CTrackProxy* proxy = new CTrackProxy();
  proxy->SetName("Other");
  EXPECT_EQ(man->AddTrack(proxy), 0);
  EXPECT_EQ(man->GetLastErr(), CTrackMan::kTrackListFull);
  delete proxy;
  while (man->GetCnt() >= CTrackMan::kMaxTracks) ASSERT_EQ(man->DelTrack(0ul), 1);
  // The loop above ends one below the limit, so this single add succeeds and fills the list again.
  ASSERT_EQ(man->AddTrack(walk), 1);
  EXPECT_EQ(man->GetLastErr(), CTrackMan::kTrackOk);
  EXPECT_EQ(man->IsFull(), 1);
}

// A damaged track file is moved aside under a name of its own, byte for
// byte, and named once; a GPX document without a track of points is no
// damage: it stays where it is, unlisted and untold.
TEST_F(CTrackManTest, DamagedFilesAreSetAsideAndNamedOthersStay) {
  const std::string intact = Gpx("Intact");
  // The damaged flag decides which outcome is checked for a row. Empty bytes mark the too-large
  // file, whose size is set after writing. For inflating.gpx, 64 MiB / 12 + 1 is 5592406 bytes,
  // which decode to 67108872 bytes of text, 8 over the limit, while the file itself stays far
  // below it.
  const struct {
    const char* file;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"cut.gpx", intact.substr(0, intact.size() / 2), true},
      {"noise.gpx", std::string("\x8F\x00\xC3\x28gpx\xFF\xFE\x01", 11), true},
      {"deep.gpx", "<gpx>" + Repeated("<a>", 300) + "<trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>", true},
      {"unknown-encoding.gpx", "<?xml version='1.0' encoding='x-no-such-code'?>" + intact, true},
      {"not-gpx.gpx", "<kml><trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></kml>", true},
      {"huge.gpx", "", true},  // beyond the reader's 64 MiB (sparse)
      // Text beyond it: TSCII's 0x82 is 12 bytes of UTF-8, a file of a
      // twelfth of the limit would be more.
      {"inflating.gpx",
       "<?xml version='1.0' encoding='TSCII'?><!--" + std::string(kMaxGpxFileSize / 12 + 1, '\x82') + "-->" +
           intact,
       true},
      {"points-only.gpx", "<gpx><wpt lat='1' lon='2'><name>Hut</name></wpt></gpx>", false},
      {"empty-track.gpx", "<gpx><trk><name>E</name><trkseg/></trk></gpx>", false},
  };
  for (const auto& c : cases) PutGpx(c.file, c.bytes, 10);
  std::filesystem::resize_file(device_.Host(kDir + "huge.gpx"), kMaxGpxFileSize + 1);
  PutGpx("intact.gpx", intact, 5);
  // Reports are kept outside the manager, so older ones are dropped to leave only those of this
  // load.
  platform::damaged::Clear();
  CTrackMan* man = Loaded();
  ASSERT_EQ(man->GetCnt(), 1u);
  EXPECT_EQ(man->GetTrack(0ul)->GetName(), "Intact");

  // Take also empties the store, so Pending() at the end can show whether the second load reported
  // anything.
  const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::wstring path = platform::Cp936ToWide(kMbDir + c.file);
    const auto told = std::find_if(reports.begin(), reports.end(), [&](const auto& r) { return r.path == path; });
    EXPECT_EQ(device_.Exists(kDir + c.file), !c.damaged);
    if (!c.damaged) {
      EXPECT_EQ(told, reports.end());
      EXPECT_EQ(device_.Read(kDir + c.file), c.bytes);
      continue;
    }
    ASSERT_NE(told, reports.end());
    // Too large is told as such, never as damaged.
    const bool tooLarge = c.bytes.empty();
    EXPECT_EQ(told->action,
              tooLarge ? platform::damaged::Action::TooLargeAside : platform::damaged::Action::KeptAside);
    const std::string kept = platform::WideToCp936(told->keptAs);
    // rfind with position 0 matches only at the start, so this is a prefix test. What follows the
    // marker is left open.
    ASSERT_EQ(kept.rfind(kMbDir + c.file + (tooLarge ? ".too-large-" : ".damaged-"), 0), 0u) << kept;
    const std::string keptName = kept.substr(kMbDir.size());
    if (c.bytes.empty())
      EXPECT_EQ(std::filesystem::file_size(device_.Host(kDir + keptName)), kMaxGpxFileSize + 1);
    else
      EXPECT_EQ(device_.Read(kDir + keptName), c.bytes);
  }
  // Seven rows are marked damaged. The total also catches a report for a file not in the table,
  // such as intact.gpx.
  EXPECT_EQ(reports.size(), 7u);
  // The kept copies are no tracks: a second load lists and tells nothing new.
  man->LoadData();
  ASSERT_TRUE(man->WaitLoaded(10000));
  EXPECT_EQ(man->GetCnt(), 1u);
  EXPECT_FALSE(platform::damaged::Pending());
  platform::damaged::Clear();
}

// A pipe, a socket or a link (to a device or a pipe) in the place of a
// saved track cannot be read: it is named as such, never silently missing
// from the list, and left where it is.
TEST_F(CTrackManTest, APipeOrSocketInATracksPlaceIsTold) {
  PutGpx("intact.gpx", Gpx("Intact"), 5);
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // here. A loader that tried it would hang and fail the wait in Loaded(); the link topipe.gpx
  // leads to the same pipe.
  ASSERT_EQ(mkfifo(device_.Host(kDir + "pipe.gpx").c_str(), 0644), 0);
  const std::pair<const char*, std::string> links[] = {
      {"zero.gpx", "/dev/zero"}, {"random.gpx", "/dev/urandom"}, {"topipe.gpx", device_.Host(kDir + "pipe.gpx")}};
  for (const auto& link : links)
    ASSERT_EQ(symlink(link.second.c_str(), device_.Host(kDir + link.first).c_str()), 0) << link.first;
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sockPath = device_.Host(kDir + "socket.gpx");
  // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero
  // that the copy below includes.
  ASSERT_LT(sockPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  platform::damaged::Clear();
  CTrackMan* man = Loaded();
  // Closing the socket doesn't remove the file that bind created, so it can still be looked for
  // afterwards.
  close(sock);
  ASSERT_EQ(man->GetCnt(), 1u);
  std::vector<std::pair<std::string, platform::damaged::Action>> told;
  for (const auto& r : platform::damaged::Take()) told.emplace_back(platform::WideToCp936(r.path), r.action);
  // The order in which the loader meets the files is not fixed, so the reports are sorted by path
  // to match the alphabetical list below.
  std::sort(told.begin(), told.end());
  const std::vector<std::pair<std::string, platform::damaged::Action>> expected = {
      {kMbDir + "pipe.gpx", platform::damaged::Action::NotRead},
      {kMbDir + "random.gpx", platform::damaged::Action::NotRead},
      {kMbDir + "socket.gpx", platform::damaged::Action::NotRead},
      {kMbDir + "topipe.gpx", platform::damaged::Action::NotRead},
      {kMbDir + "zero.gpx", platform::damaged::Action::NotRead}};
  EXPECT_EQ(told, expected);
  for (const char* left : {"pipe.gpx", "socket.gpx", "zero.gpx", "random.gpx", "topipe.gpx"})
    EXPECT_TRUE(device_.Exists(kDir + left)) << left;
  platform::damaged::Clear();
}

TEST_F(CTrackManTest, RefusedAddsNameTheirReason) {
  CTrackMan* man = Loaded();
  CTrack unnamed = Track("");
  EXPECT_EQ(man->AddTrack(unnamed), 0);
  EXPECT_EQ(man->GetLastErr(), CTrackMan::kTrackNoName);
  CTrack dots = Track("..");
  EXPECT_EQ(man->AddTrack(dots), 0);
  EXPECT_EQ(man->GetLastErr(), CTrackMan::kTrackNoName);

  CTrack huge = Track("Huge");
  // huge already holds one point, so it ends with kMaxGpxPoints + 2. The copies sit in their own
  // vector, so huge can grow in the loop without invalidating the point being appended.
  std::vector<TckPt> pts(kMaxGpxPoints + 1, huge.GetPtList()[0]);
  for (const TckPt& p : pts) huge.AppendPt(p, 0);
  EXPECT_EQ(man->AddTrack(huge), 0);
  EXPECT_EQ(man->GetLastErr(), CTrackMan::kTrackTooLarge);

  platform::faults::FailNthWrite(1);
  CTrack walk = Track("Walk");
  EXPECT_EQ(man->AddTrack(walk), 0);
  EXPECT_EQ(man->GetLastErr(), CTrackMan::kTrackWriteFailed);
  platform::faults::Reset();
  // The same track goes in under its own name once writing works again, so the failed attempt has
  // not used up the name.
  ASSERT_EQ(man->AddTrack(walk), 1);
  EXPECT_EQ(man->GetLastErr(), CTrackMan::kTrackOk);

  CTrackProxy* same = new CTrackProxy();
  same->SetName("Walk");
  EXPECT_EQ(man->AddTrack(same), 0);
  EXPECT_EQ(man->GetLastErr(), CTrackMan::kTrackNameTaken);
  delete same;
  EXPECT_EQ(man->GetCnt(), 1u);
  std::set<std::string> tracks;
  for (const std::string& f : device_.AllFiles()) {
    if (f.find("/Track/") != std::string::npos) tracks.insert(f);
  }
  EXPECT_EQ(tracks.size(), 1u) << "refused adds leave no file";
}

TEST_F(CTrackManTest, DeleteRemovesFilesReleaseDoesNot) {
  PutGpx("a.gpx", Gpx("A"), 20);
  PutGpx("b.gpx", Gpx("B"), 10);
  CTrackMan* man = Loaded();
  EXPECT_EQ(man->DelTrack(5ul), 0);
  // Deletion goes by the track's exact name: "b" is only the stem of the file name, and the track
  // in it is called "B".
  EXPECT_EQ(man->DelTrack(std::string("b")), 0);
  ASSERT_EQ(man->DelTrack(std::string("B")), 1);
  EXPECT_FALSE(device_.Exists(kDir + "b.gpx"));
  // TearDown releases once more, so a release with no instance left has to be harmless.
  CTrackMan::ReleaseInstance();
  EXPECT_TRUE(device_.Exists(kDir + "a.gpx"));
}

TEST_F(CTrackManTest, SmallQueries) {
  CTrackMan* man = CTrackMan::Instance();
  // The name is "T" followed by the frozen clock as year, month, day, hour, minute and second:
  // 1428631104 is 2015-04-10 01:58:24 UTC.
  EXPECT_EQ(man->GetUnusedName(), "T150410015824");
  EXPECT_EQ(man->Stop(), 1);
  EXPECT_EQ(man->isStart(), 0);
  // Starts are not counted: after two of them a single Stop is enough. Stop also reports success
  // when nothing was started.
  man->Start();
  man->Start();
  EXPECT_EQ(man->isStart(), 1);
  EXPECT_EQ(man->Stop(), 1);
  EXPECT_EQ(man->isStart(), 0);
  EXPECT_EQ(man->CreateSaveStragy(7, 1, 1), nullptr);
}

TEST_F(CTrackManTest, ReleaseDuringLoadStopsTheLoader) {
  for (int i = 0; i < 20; ++i) PutGpx("t" + std::to_string(i) + ".gpx", Gpx("T"), i);
  CTrackMan::Instance()->LoadData();
  CTrackMan::ReleaseInstance();  // must neither hang nor leave the thread on freed memory
  // A new manager loads the same folder whole: the stopped loader left
  // nothing behind (ASan reports a loader still on the freed one).
  CTrackMan* man = Loaded();
  EXPECT_EQ(man->GetCnt(), 20u);
  EXPECT_EQ(man->IsLoadingDataToMap(), 0);
}

TEST_F(CTrackManTest, DayTrackExportReadsTheLastDayFromTheDatabase) {
  CSqliteDB db;
  ASSERT_TRUE(db.Open(L":memory:"));
  ASSERT_TRUE(db.Exec(L"CREATE TABLE track(id INTEGER PRIMARY KEY, time INTEGER, speed INTEGER, direction REAL, "
                      L"longitude REAL, latitude REAL, altitude REAL);"));
  const int64_t now = 1428631104;  // the frozen clock
  CSqliteTData ins;
  ASSERT_TRUE(db.Prepare(L"INSERT INTO track(time, speed, direction, longitude, latitude, altitude) "
                         L"VALUES(?, 1, 90, ?, 45, 10)",
                         ins));
  int inside = 0;
  // Three days at one row per half hour make 144 rows, 48 of them in the last day. One row falls
  // exactly on now - 86400 and is counted, so the window must include its lower bound.
  for (int64_t t = now - 3 * 86400; t < now; t += 1800) {
    ins.BindInt64(1, t);
    ins.BindFloat(2, 7 + (t - now) / 1e6);
    ASSERT_TRUE(db.SqlStep(ins));
    inside += t >= now - 86400 ? 1 : 0;
  }
  CTrackMan::SetDayTrackDB(&db);
  char path[] = "\\ResidentFlash\\UserData\\Track\\day.gpx";
  ASSERT_EQ(CTrackMan::Instance()->SaveDayTrack(path), 1);
  // The database is a local of this test, so the manager's shared pointer is cleared before it can
  // dangle.
  CTrackMan::SetDayTrackDB(nullptr);
  std::vector<TckPt> pts;
  // LoadTrack delivers the points into pts through data, so pts has to outlive it.
  GpxTrackData data(pts);
  CGpxFile f;
  ASSERT_EQ(f.LoadTrack(L"\\ResidentFlash\\UserData\\Track\\day.gpx", data), 1);
  EXPECT_STREQ(data.name, "test");
  EXPECT_EQ(static_cast<int>(pts.size()), inside);
  EXPECT_EQ(data.startTime, now - 86400);
  // The newest row is at now - 1800, so the end time expected here is the end of the exported
  // window and not the time of the last point.
  EXPECT_EQ(data.endTime, now);
}

}  // namespace
