/*
 * CSTrack_test.cpp — saved tracks (renaming, with hostile names and failed
 * writes; reversing) and the user-recorded track (the working file every
 * 5 points, saving to a path, a failed save).
 */
#include "sde/CSTrack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrackStoreFixture.h"

namespace {

using namespace trackstore_test;

// Runs saved and recorded tracks against real files under a fresh device root, and checks the
// object in memory and the files on disk side by side. Tests of saved tracks write their files
// first and then call Start, so that the manager finds them, and take a track from it by index.
// Contents are judged by file size, 212 bytes of header plus 56 for each point, by reading the
// file back, or against bytes kept from before the call. An injected write failure is armed
// directly before the call it is meant for, because an earlier write would use it up.
class CSTrackTest : public TrackStoreTest {};

const std::wstring kAchieve = L"\\SDMMC/Track/Achieve/";

// For "../x" the slash turns into an underscore and the leading dots go, so the file becomes
// _x.trk in the same folder, while the header stores the name as typed.
TEST_F(CSTrackTest, RenamingMovesTheFileAndNeverLeavesTheFolder) {
  struct Case {
    const char* legend;
    std::wstring name;
    bool ok;
    const char* file;  // the track's file afterwards
  } cases[] = {
      {"another track's name", L"B", false, "A.trk"},
      {"its own name", L"A", false, "A.trk"},
      {"climbing with slashes", L"../x", true, "_x.trk"},
      {"climbing with backslashes", L"..\\x", true, "_x.trk"},
      {"colon", L"a:b", true, "a_b.trk"},
      {"device name", L"CON", true, "CON.trk"},
      {"control character", L"t\x01z", true, "t_z.trk"},
      {"300 characters", std::wstring(300, L'n'), false, "A.trk"},
      {"dots only", L"..", false, "A.trk"},
      {"a name whose file another track holds", L"b", false, "A.trk"},  // b.trk exists (case-insensitive device)
  };
  // Every case needs its own folder and manager, since an accepted name moves A.trk and would
  // spoil the start of the next case.
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteTrack(kAchieve + L"A.trk", L"A", Line(3)));
    ASSERT_TRUE(WriteTrack(kAchieve + L"B.trk", L"B", Line(4)));
    CSTrackManager* m = Start();
    ASSERT_EQ(m->GetTrackCount(), 2u);
    CSTrack* a = nullptr;
    m->GetTrackByID(0, &a);
    ASSERT_EQ(Name(a), L"A");
    const std::string before = device_.Read("SDMMC/Track/Achieve/A.trk");
    EXPECT_EQ(a->SetName(c.name.c_str()), c.ok) << c.legend;
    std::vector<std::string> files = FilesIn("SDMMC/Track/Achieve");
    EXPECT_NE(std::find(files.begin(), files.end(), c.file), files.end()) << c.legend;
    EXPECT_EQ(files.size(), 2u) << c.legend;  // moved, never copied
    // B has four points and A three, so B.trk must stay at 436 bytes; a rename that wrote over it
    // would leave 380.
    EXPECT_EQ(device_.Read("SDMMC/Track/Achieve/B.trk").size(), 212u + 4 * 56) << c.legend;
    if (c.ok) {
      tagSTrackInfo info;
      std::vector<tagSTrackPoint> pts;
      ASSERT_TRUE(ReadTrack(kAchieve + sde::Utf8ToWide(c.file), info, pts));
      EXPECT_EQ(sde::FieldToWide(info.name, 64), c.name.substr(0, 63)) << c.legend;
      EXPECT_EQ(pts.size(), 3u);
    } else if (c.name.size() < 64 && c.name != L"B" && c.name != L"A") {
      // Only ".." and "b" get here. SetName returns false for them, yet the name in memory has
      // changed while the file on disk has not.
      EXPECT_EQ(Name(a), c.name) << c.legend << ": the header keeps the new name";
    }
    if (!c.ok) {
      EXPECT_EQ(device_.Read("SDMMC/Track/Achieve/A.trk"), before) << c.legend;
    }
    // AllFiles returns paths relative to the device root's base, and rfind with position 0 is a
    // prefix test, so a file written anywhere outside the track folder fails here.
    for (const std::string& f : AllFiles()) EXPECT_EQ(f.rfind("root/SDMMC/Track/", 0), 0u) << f;
    // The manager goes before its folder is wiped; the next Start then builds a new one from the
    // new files.
    CSTrackManager::ReleaseInstance();
    std::filesystem::remove_all(device_.Host("SDMMC/Track"));
    std::filesystem::create_directories(device_.Host("SDMMC/Track/Achieve"));
  }
  ASSERT_TRUE(WriteTrack(kAchieve + L"A.trk", L"A", Line(3)));
  CSTrack lone;
  ASSERT_TRUE(lone.SetFullPath(L"A.trk"));
  EXPECT_FALSE(lone.SetName(L"New"));  // no folder part: only the header changes
  EXPECT_EQ(Name(&lone), L"New");
  EXPECT_FALSE(lone.SetName(nullptr));
}

TEST_F(CSTrackTest, AFailedRenameWriteKeepsTheTrackWhereItWas) {
  ASSERT_TRUE(WriteTrack(kAchieve + L"A.trk", L"A", Line(3)));
  CSTrackManager* m = Start();
  CSTrack* a = nullptr;
  m->GetTrackByID(0, &a);
  const std::string before = device_.Read("SDMMC/Track/Achieve/A.trk");
  // Armed after Start and the setup writes, so the first write that SetName makes is the one that
  // fails.
  platform::faults::FailNthWrite(1);
  EXPECT_FALSE(a->SetName(L"Moved"));
  EXPECT_EQ(FilesIn("SDMMC/Track/Achieve"), std::vector<std::string>{"A.trk"});
  EXPECT_EQ(device_.Read("SDMMC/Track/Achieve/A.trk"), before);
  // Unlike a refused file name, a failed write also puts the old name back in memory.
  EXPECT_EQ(Name(a), L"A");
  EXPECT_EQ(std::wstring(a->GetFullPath()), kAchieve + L"A.trk");
  // Without "change file name" the file is rewritten in place.
  a->SetChangeFileNameState(false);
  // The injected failure struck once and is spent, so this write goes through.
  EXPECT_TRUE(a->SetName(L"Kept"));
  EXPECT_EQ(FilesIn("SDMMC/Track/Achieve"), std::vector<std::string>{"A.trk"});
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> pts;
  ASSERT_TRUE(ReadTrack(kAchieve + L"A.trk", info, pts));
  EXPECT_EQ(sde::FieldToWide(info.name, 64), L"Kept");
}

TEST_F(CSTrackTest, ReversingWritesANewSavedTrackAndLeavesTheOldOne) {
  std::vector<tagSTrackPoint> pts = {Pt(9.5, 47.1, 100, 10), Pt(9.6, 47.2, 200, 20), Pt(9.7, 47.3, 300, 30)};
  // The colour and the visible flag differ from WriteTrack's defaults, so the checks on Back.trk
  // show that they were copied from this track.
  ASSERT_TRUE(WriteTrack(kAchieve + L"Walk.trk", L"Walk", pts, 0x123456, 1));
  CSTrackManager* m = Start();
  CSTrack* walk = nullptr;
  m->GetTrackByID(0, &walk);
  const std::string before = device_.Read("SDMMC/Track/Achieve/Walk.trk");

  EXPECT_FALSE(walk->ReverseTrack(nullptr));
  EXPECT_FALSE(walk->ReverseTrack("Walk"));  // a saved track has the name
  EXPECT_FALSE(walk->ReverseTrack(std::string(260, 'r').c_str()));
  // The slashes become underscores, giving ".._.._Sys", and the leading dots are dropped, which
  // leaves "_.._Sys".
  EXPECT_TRUE(walk->ReverseTrack("../../Sys"));  // a name, whose file stays in the archive
  EXPECT_EQ(m->GetTrackCount(), 2u);
  EXPECT_EQ(FilesIn("SDMMC/Track/Achieve"), (std::vector<std::string>{"Walk.trk", "_.._Sys.trk"}));
  ASSERT_TRUE(walk->ReverseTrack("Back"));
  ASSERT_EQ(m->GetTrackCount(), 3u);
  CSTrack* back = nullptr;
  // Index 0 was Walk before and is Back now: indexes shift when a track is added, whereas the
  // pointer walk stays usable below.
  m->GetTrackByID(0, &back);
  EXPECT_EQ(Name(back), L"Back");
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> read;
  ASSERT_TRUE(ReadTrack(kAchieve + L"Back.trk", info, read));
  ASSERT_EQ(read.size(), 3u);
  // Whole points change places, so each keeps its own time: the last point read is the old first
  // one with time 100.
  EXPECT_EQ(read[0].x, 9.7);
  EXPECT_EQ(read[2].time, 100u);
  EXPECT_EQ(info.color, 0x123456u);
  EXPECT_EQ(info.visible, 1u);
  EXPECT_EQ(device_.Read("SDMMC/Track/Achieve/Walk.trk"), before);
  EXPECT_EQ(walk->GetTrackPointOriginal()->size(), 3u);
  EXPECT_EQ((*walk->GetTrackPointOriginal())[0]->x, 9.5);

  // The name is changed in place, so the buffer needs room for one more character: "!Walk" with
  // its terminator takes 6 of the 8 units.
  wchar_t name[8] = L"Walk";
  CSTrack::GetReverseTrackName(name);
  EXPECT_EQ(std::wstring(name), L"!Walk");
}

// Step depends on its index alone, so a test can produce the same point again, either as a
// duplicate or as the expected value.
class CSTrackExUserTest : public TrackStoreTest {
 protected:
  /* Positions 20 m and 10 s apart, past every automatic threshold. */
  static tagSTrackPoint Step(int i) { return Pt(9.5, 47.1 + i * 20 / 111230.0, 1000u + 10u * static_cast<uint32_t>(i), 500); }
};

TEST_F(CSTrackExUserTest, TheFifthAcceptedPointWritesTheWorkingFile) {
  CSTrackManager* m = Start();
  CSTrackExUser* u = m->GetTrackExUser();
  ASSERT_NE(u, nullptr);
  EXPECT_FALSE(device_.Exists("SDMMC/Track/Current/UserTrackPoint.dat"));
  // Init creates the working file with just its 212-byte header; starting the manager alone does
  // not.
  ASSERT_TRUE(u->Init());
  EXPECT_EQ(device_.Read("SDMMC/Track/Current/UserTrackPoint.dat").size(), 212u);
  for (int i = 0; i < 4; ++i) {
    const tagSTrackPoint p = Step(i);
    ASSERT_TRUE(u->SaveTrackPoint(&p));
  }
  // Had this duplicate counted as the fifth point, the file would already have grown to 492 bytes
  // at the next size check.
  const tagSTrackPoint same = Step(3);
  EXPECT_TRUE(u->SaveTrackPoint(&same));  // thinned away, still true
  EXPECT_EQ(device_.Read("SDMMC/Track/Current/UserTrackPoint.dat").size(), 212u);
  const tagSTrackPoint fifth = Step(4);
  ASSERT_TRUE(u->SaveTrackPoint(&fifth));
  EXPECT_EQ(device_.Read("SDMMC/Track/Current/UserTrackPoint.dat").size(), 212u + 5 * 56);
  EXPECT_EQ(u->GetTrackPointOriginal()->size(), 5u);

  // Without a recording track nothing is taken.
  m->UnInit();
  EXPECT_FALSE(u->SaveTrackPoint(&fifth));
}

TEST_F(CSTrackExUserTest, SaveCopiesASimplifiedTrackAndStartsAgain) {
  CSTrackManager* m = Start();
  CSTrackExUser* u = m->GetTrackExUser();
  ASSERT_TRUE(u->Init());
  const tagSTrackPoint first = Step(0);
  ASSERT_TRUE(u->SaveTrackPoint(&first));
  // One point is too few to save. SetUp cleared the error code, so the 1 read below comes from
  // this call.
  EXPECT_FALSE(u->Save("\\SDMMC/one.trk"));
  EXPECT_EQ(sde::GetTrackErrorCode(), 1);

  // Starts at 1 because Step(0) is already stored, which makes 12 points in all.
  for (int i = 1; i < 12; ++i) {  // a straight line: simplified to its ends
    const tagSTrackPoint p = Step(i);
    ASSERT_TRUE(u->SaveTrackPoint(&p));
  }
  // The path is UTF-8, and the three escaped bytes are U+5C71. The track's name is taken from the
  // file name without its extension.
  ASSERT_TRUE(u->Save("\\SDMMC/\xE5\xB1\xB1walk.trk"));
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> pts;
  ASSERT_TRUE(ReadTrack(L"\\SDMMC/\x5C71walk.trk", info, pts));
  EXPECT_EQ(sde::FieldToWide(info.name, 64), L"\x5C71walk");
  EXPECT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[1].time, Step(11).time);
  EXPECT_TRUE(u->GetTrackPointOriginal()->empty());
  EXPECT_EQ(device_.Read("SDMMC/Track/Current/UserTrackPoint.dat").size(), 212u);
  EXPECT_TRUE(u->GetRecordState());
}

TEST_F(CSTrackExUserTest, AFailedSaveLeavesTheTrackAndItsFileAsTheyWere) {
  CSTrackManager* m = Start();
  CSTrackExUser* u = m->GetTrackExUser();
  ASSERT_TRUE(u->Init());
  // Fifteen points put the last working-file write at the last point, so the file kept for
  // comparison holds data.
  for (int i = 0; i < 15; ++i) {
    const tagSTrackPoint p = Step(i);
    ASSERT_TRUE(u->SaveTrackPoint(&p));
  }
  const std::string working = device_.Read("SDMMC/Track/Current/UserTrackPoint.dat");
  platform::faults::FailNthWrite(1);
  EXPECT_FALSE(u->Save("\\SDMMC/walk.trk"));
  EXPECT_FALSE(device_.Exists("SDMMC/walk.trk"));
  EXPECT_EQ(u->GetTrackPointOriginal()->size(), 15u);
  EXPECT_EQ(device_.Read("SDMMC/Track/Current/UserTrackPoint.dat"), working);
  tagSTrackInfo info;
  ASSERT_TRUE(m->GetUserTrackInfo(nullptr, info));
  // A successful Save names the track after its file; after a failed one the recording must still
  // be unnamed.
  EXPECT_EQ(info.name[0], 0);
  EXPECT_TRUE(u->GetRecordState());
}

}  // namespace
