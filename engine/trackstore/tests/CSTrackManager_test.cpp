/*
 * CSTrackManager_test.cpp — the track manager: folders, the archive scan
 * in byte order, deleting a saved track, user tracks by path, the archive
 * rebuilt from GPX without losing a track, and the recording track's
 * archives reaching the list and the GPX folder.
 */
#include "sde/CSTrackManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrackStoreFixture.h"

namespace {

using namespace trackstore_test;

class CSTrackManagerTest : public TrackStoreTest {};

// Ends in a slash so a file name can be appended directly; device_ reaches the same folder as
// SDMMC/Track/Achieve, without the leading backslash.
const std::wstring kAchieve = L"\\SDMMC/Track/Achieve/";

// Two points and a name that no test uses for a file, so a track rebuilt from this text can be
// told from the .trk it replaced.
const char kGpx[] =
    "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
    "<trk><name>In GPX</name><trkseg><trkpt lat=\"47.1\" lon=\"9.5\"/><trkpt lat=\"47.2\" lon=\"9.5\"/>"
    "</trkseg></trk></gpx>";

TEST_F(CSTrackManagerTest, InitLaysOutTheFoldersAndTheRecordingTrack) {
  CSTrackManager* m = Start();
  EXPECT_EQ(m->GetTrackCount(), 0u);
  EXPECT_EQ(device_.Read("SDMMC/Track/Current/TrackPoint.dat").size(), 212u);
  // Only the recording track has a file after Init; the user track exists as an object, checked
  // below, with nothing on disk yet.
  EXPECT_FALSE(device_.Exists("SDMMC/Track/Current/UserTrackPoint.dat"));
  EXPECT_TRUE(device_.Exists("SDMMC/Track/GPX"));
  ASSERT_NE(m->GetTrackEx(), nullptr);
  ASSERT_NE(m->GetTrackExUser(), nullptr);
  char path[300];
  m->GetPathAchieve(path);
  EXPECT_STREQ(path, "\\SDMMC/Track/Achieve/");
  m->GetPathGPX(path);
  EXPECT_STREQ(path, "\\SDMMC/Track/GPX/");
  wchar_t root[300];
  m->GetTrackRootPath(root);
  EXPECT_EQ(std::wstring(root), L"\\SDMMC/Track");

  CSTrackManager::ReleaseInstance();
  // Taken after the release, so that anything the release itself writes is not counted against the
  // failing Init.
  const auto before = AllFiles();
  EXPECT_FALSE(CSTrackManager::GetInstance()->Init(L"\\Missing\\Root", 1, 0));
  EXPECT_FALSE(device_.Exists("Missing"));
  EXPECT_EQ(AllFiles(), before);
}

TEST_F(CSTrackManagerTest, TheArchiveIsListedInByteOrderAndAddedTracksGoFirst) {
  // Written before Start, which scans the archive, and in an order that is not the expected one.
  for (const wchar_t* n : {L"b", L"a", L"B2", L"\x5C71"}) ASSERT_TRUE(WriteTrack(kAchieve + n + L".trk", n, Line(2)));
  CSTrackManager* m = Start();
  ASSERT_EQ(m->GetTrackCount(), 4u);
  std::vector<std::wstring> names;
  for (int i = 0; i < 4; ++i) {
    CSTrack* t = nullptr;
    m->GetTrackByID(i, &t);
    names.push_back(Name(t));
  }
  // Byte order puts B (0x42) before a (0x61) and b (0x62), and the UTF-8 lead byte 0xE5 last; an
  // order that ignored case would give a, b, B2.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"B2", L"a", L"b", L"\x5C71"}));
  // A marker that is never dereferenced: an ID one past the end must leave the caller's pointer as
  // it was, so a miss does not show up as null.
  CSTrack* out = reinterpret_cast<CSTrack*>(0x1);
  m->GetTrackByID(4, &out);
  EXPECT_EQ(out, reinterpret_cast<CSTrack*>(0x1));

  // Names, not file names, are what IsFileExist matches.
  ASSERT_TRUE(WriteTrack(kAchieve + L"file.trk", L"Shown", Line(2)));
  CSTrack* t = new CSTrack();
  ASSERT_TRUE(t->SetFullPath((kAchieve + L"file.trk").c_str()));
  ASSERT_TRUE(m->AddToTrackList(t));
  m->GetTrackByID(0, &out);
  // The same pointer comes back, so the list holds the object itself and not a copy; the test does
  // not delete it.
  EXPECT_EQ(out, t);
  EXPECT_TRUE(m->IsFileExist(L"Shown"));
  EXPECT_FALSE(m->IsFileExist(L"file"));
}

TEST_F(CSTrackManagerTest, RemovingASavedTrackDeletesItsTwoFilesAndNothingElse) {
  ASSERT_TRUE(WriteTrack(kAchieve + L"a.trk", L"a", Line(2)));
  ASSERT_TRUE(WriteTrack(kAchieve + L"b.trk", L"b", Line(2)));
  device_.Put("SDMMC/Track/GPX/a.gpx", std::string(kGpx));
  device_.Put("SDMMC/Track/GPX/b.gpx", std::string(kGpx));
  // Shares its beginning with a.gpx, to catch a delete that matches by prefix.
  device_.Put("SDMMC/Track/GPX/a.gpx.bak", "keep");
  CSTrackManager* m = Start(1);
  ASSERT_EQ(m->GetTrackCount(), 2u);
  EXPECT_FALSE(m->RemoveTrackByID(2));
  EXPECT_FALSE(m->RemoveTrackByID(-1));
  // Taken after Start(1), which can rewrite archive files from their GPX twins, so the difference
  // below shows the removal alone.
  auto before = AllFiles();
  CSTrack* a = nullptr;
  m->GetTrackByID(0, &a);
  ASSERT_EQ(Name(a), L"a");
  ASSERT_TRUE(m->RemoveTrackByID(0));
  EXPECT_EQ(m->GetTrackCount(), 1u);
  auto after = AllFiles();
  std::vector<std::string> gone;
  // Needs both ranges sorted. A file whose entry changed would also land in gone, not just a
  // deleted one.
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0].rfind("root/SDMMC/Track/Achieve/a.trk ", 0), 0u);
  // rfind with position 0 tests for a prefix; the space after the path keeps a.gpx.bak from
  // matching.
  EXPECT_EQ(gone[1].rfind("root/SDMMC/Track/GPX/a.gpx ", 0), 0u);
  EXPECT_EQ(after.size(), before.size() - 2);
}

TEST_F(CSTrackManagerTest, UserTracksByPath) {
  ASSERT_TRUE(WriteTrack(kAchieve + L"saved.trk", L"Saved", Line(2)));
  ASSERT_TRUE(WriteTrack(L"\\SDMMC/mine.trk", L"Mine", Line(3)));
  CSTrackManager* m = Start();
  CSTrack* t = m->GetTrackObj(L"\\SDMMC/mine.trk");
  ASSERT_NE(t, nullptr);
  // The second request finds the object already loaded, so the count stays at one.
  EXPECT_EQ(m->GetTrackObj(L"\\SDMMC/mine.trk"), t);
  EXPECT_EQ(m->GetUserTrackCount(), 1u);
  EXPECT_EQ(m->GetTrackObj(L"\\SDMMC/none.trk"), nullptr);

  char name[64];
  ASSERT_TRUE(m->GetUserTrackName("\\SDMMC/mine.trk", name, sizeof name));
  EXPECT_STREQ(name, "Mine");
  // Room for two characters and the terminator: a long name is cut to fit and the call still
  // succeeds.
  char tiny[3];
  ASSERT_TRUE(m->GetUserTrackName("\\SDMMC/mine.trk", tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "Mi");
  EXPECT_FALSE(m->SetUserTrackName("\\SDMMC/mine.trk", "Saved"));  // a saved track has it
  EXPECT_TRUE(m->SetUserTrackName("\\SDMMC/mine.trk", "\xE5\xB1\xB1"));
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> pts;
  ASSERT_TRUE(ReadTrack(L"\\SDMMC/mine.trk", info, pts));  // renamed in its own file
  EXPECT_EQ(sde::FieldToWide(info.name, 64), L"\x5C71");

  uint32_t start = 0, end = 0;
  ASSERT_TRUE(m->GetUserTrackRecordTime("\\SDMMC/mine.trk", start, end));
  // Three points span two steps of one second.
  EXPECT_EQ(end - start, 2u);
  sde::ST_GEO_RECT rect{};
  EXPECT_TRUE(m->GetUserTrackBound("\\SDMMC/mine.trk", rect));
  EXPECT_FALSE(m->GetUserTrackRecordTime(nullptr, start, end));  // the user-recorded track is empty

  const char* none[] = {"\\SDMMC/other.trk"};
  // Releasing a path that was not loaded succeeds and leaves the others alone, while an empty list
  // is refused.
  EXPECT_TRUE(m->ReleaseUserTrackData(none, 1));
  EXPECT_EQ(m->GetUserTrackCount(), 1u);
  EXPECT_FALSE(m->ReleaseUserTrackData(none, 0));
  const char* mine[] = {"\\SDMMC/mine.trk"};
  EXPECT_TRUE(m->ReleaseUserTrackData(mine, 1));
  EXPECT_EQ(m->GetUserTrackCount(), 0u);
}

TEST_F(CSTrackManagerTest, RebuildingFromGpxKeepsEveryTrack) {
  ASSERT_TRUE(WriteTrack(kAchieve + L"twin.trk", L"twin", Line(5)));
  ASSERT_TRUE(WriteTrack(kAchieve + L"lone.trk", L"lone", Line(3)));
  ASSERT_TRUE(WriteTrack(kAchieve + L"broken.trk", L"broken", Line(4)));
  device_.Put("SDMMC/Track/GPX/twin.gpx", std::string(kGpx));
  // The first 120 bytes end just after the name element, before any trkpt, so there is no point to
  // import and the old .trk must stay.
  device_.Put("SDMMC/Track/GPX/broken.gpx", std::string(kGpx).substr(0, 120));
  const std::string lone = device_.Read("SDMMC/Track/Achieve/lone.trk");
  const std::string broken = device_.Read("SDMMC/Track/Achieve/broken.trk");

  // The second round starts on the folders the first one left, so the rebuild must give the same
  // result when repeated.
  for (int round = 0; round < 2; ++round) {
    CSTrackManager* m = Start(1);
    std::vector<std::wstring> names;
    for (int i = 0; i < static_cast<int>(m->GetTrackCount()); ++i) {
      CSTrack* t = nullptr;
      m->GetTrackByID(i, &t);
      names.push_back(Name(t));
    }
    // The twin is listed under its file name, not the "In GPX" inside the file; lone has no GPX
    // and leaves the list for the Unmatched folder.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"broken", L"twin"})) << "round " << round;
    EXPECT_EQ(FilesIn("SDMMC/Track/Achieve"), (std::vector<std::string>{"broken.trk", "twin.trk"}));
    EXPECT_EQ(device_.Read("SDMMC/Track/Achieve/broken.trk"), broken);
    EXPECT_EQ(device_.Read("SDMMC/Track/Achieve/Unmatched/lone.trk"), lone);
    tagSTrackInfo info;
    std::vector<tagSTrackPoint> pts;
    ASSERT_TRUE(ReadTrack(kAchieve + L"twin.trk", info, pts));
    EXPECT_EQ(pts.size(), 2u) << "replaced by its GPX twin";
    // Drops the instance so that the next round's Start scans the disk again.
    CSTrackManager::ReleaseInstance();
  }
}

TEST_F(CSTrackManagerTest, ArchivesJoinTheListAndTheGpxFolder) {
  CSTrackManager* m = Start(1);
  CSTrackEx* rec = m->GetTrackEx();
  rec->SetTrackRecordOnOff(true);
  rec->SetTrackRecordMode(STRACK_RECORD_TIME);
  const std::vector<tagSTrackPoint> pts = Line(12);
  ASSERT_TRUE(rec->SaveTrackPoint(pts.data(), static_cast<int>(pts.size())));
  ASSERT_TRUE(rec->Save(true));
  // The archive joins the running manager's list without another Start.
  ASSERT_EQ(m->GetTrackCount(), 1u);
  CSTrack* t = nullptr;
  m->GetTrackByID(0, &t);
  const std::wstring name = Name(t);
  EXPECT_FALSE(name.empty());
  const std::vector<std::string> gpx = FilesIn("SDMMC/Track/GPX");
  ASSERT_EQ(gpx.size(), 1u);
  // The archive's name is not fixed here, so the GPX file is compared with whatever name the
  // listed track carries.
  EXPECT_EQ(sde::Utf8ToWide(gpx[0]), name + L".gpx");
}

}  // namespace
