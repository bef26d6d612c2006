// What the live-track log promises across a crash: a batch it acknowledged
// is on the disk before the call returns, a batch it refused leaves the
// acknowledged points as they were, and every file it replaces by a rename
// (its ".right" copy, a rewrite after clearing slices) is synced first.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "CTrackEx.h"
#include "TrackTestUtil.h"
#include "platform/Files.h"
#include "platform/testing/Durability.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr int64_t kT0 = 1700000000;
const wchar_t kLog[] = L"\\APP\\Log.dat";

std::vector<TckPt> Seq(int64_t from, size_t n) {
  std::vector<TckPt> v;
  for (size_t k = 0; k < n; ++k) {
    const int64_t i = from + static_cast<int64_t>(k);
    v.push_back(Pt(30 + i * 1e-5, 120 + i * 1e-5, kT0 + i, 1.5, 0, 0));
  }
  return v;
}

std::vector<TckPt> Points(CTrackEx& log) {
  std::vector<TckPt> all;
  for (int s = 0; s < log.GetSliceNum(); ++s)
    for (const TckPt& p : log.GetSliceTrace(s)->GetPtList()) all.push_back(p);
  return all;
}

bool SamePoints(const std::vector<TckPt>& a, const std::vector<TckPt>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SamePoint(a[i], b[i])) return false;
  return true;
}

// The points a fresh log object reads from the file, as after a restart;
// the live one lets go of the file meanwhile (its handle does not share
// writing) and opens it again.
std::vector<TckPt> Reopened(CTrackEx& live, unsigned capacity) {
  live.CloseEx();
  std::vector<TckPt> pts;
  {
    CTrackEx log(capacity);
    log.SetFilePathEx("Log.dat");
    log.SetOverWrt(1);
    EXPECT_EQ(log.OpenEx(), 1);
    pts = Points(log);
  }
  EXPECT_EQ(live.OpenEx(), 1);
  return pts;
}

// The last write or sync of the log file in the journal is a sync: nothing
// the log wrote is only in the page cache.
::testing::AssertionResult LogIsSynced() {
  const auto journal = platform::faults::Journal();
  for (size_t i = journal.size(); i-- > 0;) {
    const auto& e = journal[i];
    if (!platform::testing::SameDevicePath(e.path, kLog)) continue;
    if (e.kind == platform::faults::EventKind::kFileSync && !e.failed) return ::testing::AssertionSuccess();
    if (e.kind == platform::faults::EventKind::kWrite)
      return ::testing::AssertionFailure()
             << "written after its last sync; " << platform::testing::DescribeJournal(journal);
  }
  return ::testing::AssertionFailure() << "never synced; " << platform::testing::DescribeJournal(journal);
}

// The ".right" copy is brought up to date and synced before the log is
// touched, so a crash while the log is written finds a whole copy beside it.
::testing::AssertionResult RightCopySyncedBeforeTheLog() {
  const auto journal = platform::faults::Journal();
  const std::wstring right = std::wstring(kLog) + L".right";
  bool rightSynced = false, rightWritten = false;
  // A whole new copy comes by a durable replacement (first append, after a
  // rewrite); otherwise it is updated in place and synced.
  if (platform::faults::RenameCount(right) > 0) {
    if (!platform::testing::ReplacedDurably(right)) return platform::testing::ReplacedDurably(right);
    rightWritten = rightSynced = true;
  }
  for (const auto& e : journal) {
    if (platform::testing::SameDevicePath(e.path, right)) {
      if (e.kind == platform::faults::EventKind::kWrite) rightWritten = true, rightSynced = false;
      if (e.kind == platform::faults::EventKind::kFileSync && !e.failed) rightSynced = true;
    } else if (platform::testing::SameDevicePath(e.path, kLog) && e.kind == platform::faults::EventKind::kWrite) {
      if (!rightWritten || !rightSynced)
        return ::testing::AssertionFailure() << "the log was written before its copy was synced; "
                                             << platform::testing::DescribeJournal(journal);
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "the log was not written; " << platform::testing::DescribeJournal(journal);
}

class LiveLogDurability : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(device_.Host("APP"));
    platform::faults::Reset();
  }
  void TearDown() override { platform::faults::Reset(); }

  platform::testing::TempDeviceRoot device_{"livelog_test_"};
};

// Appends into an empty log, a partly filled one and across the ring's end.
TEST_F(LiveLogDurability, AcknowledgedBatchesAreSyncedAfterTheirRightCopy) {
  constexpr unsigned kCapacity = 8;
  CTrackEx log(kCapacity);
  log.SetFilePathEx("Log.dat");
  log.SetOverWrt(1);
  ASSERT_EQ(log.OpenEx(), 1);
  std::vector<TckPt> all;
  int64_t next = 0;
  for (size_t batch : {3u, 4u, 5u}) {
    SCOPED_TRACE(batch);
    platform::faults::Reset();
    const std::vector<TckPt> pts = Seq(next, batch);
    next += static_cast<int64_t>(batch);
    ASSERT_EQ(log.AppendEx(pts), 1);
    all.insert(all.end(), pts.begin(), pts.end());
    if (all.size() > kCapacity) all.erase(all.begin(), all.end() - kCapacity);
    EXPECT_TRUE(LogIsSynced());
    EXPECT_TRUE(RightCopySyncedBeforeTheLog());
    EXPECT_TRUE(SamePoints(Reopened(log, kCapacity), all));
  }
}

// Each sync of one append failed in turn: the append either reports failure
// and the file still holds the acknowledged points, or reports success and
// the file holds the new batch too.
TEST_F(LiveLogDurability, AFailedSyncNeverLosesAcknowledgedPoints) {
  constexpr unsigned kCapacity = 8;
  const std::vector<TckPt> acknowledged = Seq(0, 6);
  const std::vector<TckPt> batch = Seq(6, 4);  // wraps the ring
  std::vector<TckPt> after(acknowledged.begin() + 2, acknowledged.end());
  after.insert(after.end(), batch.begin(), batch.end());

  // How many syncs one append makes.
  int syncs = 0;
  {
    CTrackEx log(kCapacity);
    log.SetFilePathEx("Log.dat");
    log.SetOverWrt(1);
    ASSERT_EQ(log.OpenEx(), 1);
    ASSERT_EQ(log.AppendEx(acknowledged), 1);
    platform::faults::Reset();
    ASSERT_EQ(log.AppendEx(batch), 1);
    syncs = platform::faults::SyncCount();
  }
  ASSERT_GE(syncs, 2);

  int refused = 0;
  for (int n = 1; n <= syncs; ++n) {
    SCOPED_TRACE("sync " + std::to_string(n) + " of " + std::to_string(syncs) + " fails");
    std::filesystem::remove(device_.Host("APP/Log.dat"));
    std::filesystem::remove(device_.Host("APP/Log.dat.right"));
    CTrackEx log(kCapacity);
    log.SetFilePathEx("Log.dat");
    log.SetOverWrt(1);
    ASSERT_EQ(log.OpenEx(), 1);
    ASSERT_EQ(log.AppendEx(acknowledged), 1);
    platform::faults::Reset();
    platform::faults::FailNthSync(n);
    const int ok = log.AppendEx(batch);
    platform::faults::Reset();
    if (ok) {
      EXPECT_TRUE(SamePoints(Reopened(log, kCapacity), after));
    } else {
      ++refused;
      EXPECT_TRUE(SamePoints(Reopened(log, kCapacity), acknowledged));
    }
  }
  EXPECT_GT(refused, 0);
}

// Clearing slices rewrites the log by replacement: synced before its rename.
TEST_F(LiveLogDurability, RewriteAfterClearingIsADurableReplacement) {
  CTrackEx log(100);
  log.SetFilePathEx("Log.dat");
  log.SetOverWrt(1);
  ASSERT_EQ(log.OpenEx(), 1);
  ASSERT_EQ(log.AppendEx(Seq(0, 5)), 1);
  log.ClearAllSliceTrace();
  platform::faults::Reset();
  ASSERT_EQ(log.SaveSliceData(), 1);
  EXPECT_TRUE(platform::testing::ReplacedDurably(kLog));
}

}  // namespace
