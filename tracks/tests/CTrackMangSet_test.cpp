// Tests of the track settings singleton.
#include "CTrackMangSet.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks that the shared settings object starts from fixed defaults, takes new values, gets its
// default folder back from Init, and returns whole strings under concurrent access. Both tests use
// the same static instance, so each releases it at the end to keep changed settings out of later
// tests.
TEST(CTrackMangSet, FreshInstanceHoldsTheFactoryDefaults) {
  CTrackMangSet::ReleaseInstance();
  CTrackMangSet* s = CTrackMangSet::Instance();
  ASSERT_EQ(s, CTrackMangSet::Instance());
  int mode, dist, secs;
  s->GetTrackRecordMode(mode, dist, secs);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(dist, 3);
  EXPECT_EQ(secs, 1);
  EXPECT_EQ(s->GetTrackRecordState(), 1);
  EXPECT_EQ(s->GetSimulationState(), 0);
  EXPECT_EQ(s->GetTrackOverWriteMode(), 1);
  EXPECT_EQ(s->GetTrackCompressMode(), 1);
  EXPECT_EQ(s->GetTrackDefaultColor(), 0xFF0000u);
  EXPECT_EQ(s->GetTrackPath(), L"\\ResidentFlash\\UserData\\Track");
  EXPECT_EQ(s->GetExtTrackPath(), L"SDMMC:\\ExtTrack");
  EXPECT_EQ(s->GetUserDataPath(), L"\\ResidentFlash\\UserData");

  s->SetTrackRecordMode(2, 50, 30);
  s->SetTrackPath(L"\\SDMMC\\T");
  s->SetTrackDefaultColor(0x123456);
  s->GetTrackRecordMode(mode, dist, secs);
  // Packs the three values into one number, here 25030, so a single comparison covers them.
  EXPECT_EQ(mode * 10000 + dist * 100 + secs, 2 * 10000 + 50 * 100 + 30);
  EXPECT_EQ(s->GetTrackPath(), L"\\SDMMC\\T");
  EXPECT_EQ(s->GetTrackDefaultColor(), 0x123456u);
  s->Init();
  EXPECT_EQ(s->GetTrackPath(), L"\\ResidentFlash\\UserData\\Track");
  CTrackMangSet::ReleaseInstance();
  EXPECT_EQ(CTrackMangSet::m_pInstance, nullptr);
}

// The loader thread reads the track folder while the GUI thread sets it.
TEST(CTrackMangSet, FolderReadWhileBeingReplacedIsWhole) {
  CTrackMangSet* s = CTrackMangSet::Instance();
  const std::wstring a(300, L'a'), b(5, L'b');
  // Set before the reader starts; otherwise its first read could return the default folder, which
  // matches neither string.
  s->SetTrackPath(a);
  std::thread reader([&] {
    for (int i = 0; i < 20000; ++i) {
      const std::wstring p = s->GetTrackPath();
      ASSERT_TRUE(p == a || p == b);
    }
  });
  for (int i = 0; i < 20000; ++i) s->SetTrackPath(i % 2 ? a : b);
  // The reader uses s, so it must finish before the instance is released.
  reader.join();
  CTrackMangSet::ReleaseInstance();
}

}  // namespace
