// Tests of the live track and its recording log: byte layout, ring
// wrap-around, damaged files and their restore, slices, write faults, a
// SIGKILL crash test, and reading slices from a second thread.
#include "CTrackEx.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "TrackTestUtil.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/testing/TempDeviceRoot.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kT0 = 1700000000;

// Point number i of the test sequence: one second apart.
TckPt P(int64_t i) {
  return Pt(30 + i * 1e-5, 120 + i * 1e-5, kT0 + i, 1.5, static_cast<float>(i % 360), 0.5 * static_cast<double>(i));
}

std::vector<TckPt> Seq(int64_t from, size_t n) {
  std::vector<TckPt> v;
  for (size_t k = 0; k < n; ++k) v.push_back(P(from + static_cast<int64_t>(k)));
  return v;
}

// All points of the log's slices, oldest first.
std::vector<TckPt> Points(CTrackEx& log) {
  std::vector<TckPt> all;
  for (int s = 0; s < log.GetSliceNum(); ++s)
    for (const TckPt& p : log.GetSliceTrace(s)->GetPtList()) all.push_back(p);
  return all;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(m_device.Host("APP")); }
  void TearDown() override {
    platform::faults::Reset();
    CTrackEx::SetAppendStepHook(nullptr);
  }

  // ".error" stands for the kept copy of a damaged log, "Log.dat.error-<time>"
  // (the first one found; ".error" itself when there is none).
  fs::path Host(const std::string& suffix = "") const {
    if (suffix == ".error")
      for (const fs::path& p : Copies()) return p;
    return m_device.Host("APP/Log.dat" + suffix);
  }
  // The log, its ".right" and every kept copy removed.
  void Clean() const {
    for (const char* s : {"", ".right"}) fs::remove(Host(s));
    for (const fs::path& p : Copies()) fs::remove(p);
  }
  std::vector<fs::path> Copies() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(m_device.Host("APP")))
      if (e.path().filename().string().rfind("Log.dat.error-", 0) == 0) out.push_back(e.path());
    return out;
  }
  std::vector<uint8_t> Read(const std::string& suffix = "") const {
    std::ifstream in(Host(suffix), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Write(const std::vector<uint8_t>& bytes, const std::string& suffix = "") const {
    std::ofstream out(Host(suffix), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A log file with the given header and records (the records in file order).
  static std::vector<uint8_t> Image(unsigned first, unsigned count, const std::vector<TckPt>& records) {
    CTrack head;
    std::vector<uint8_t> b(kTrackHeadSize + 4 + kTckPtFileSize * records.size());
    head.EncodeHead(b.data());
    tckpt::PutU16(&b[104], static_cast<uint16_t>(first));
    tckpt::PutU16(&b[106], static_cast<uint16_t>(count));
    for (size_t i = 0; i < records.size(); ++i) EncodeTckPt(records[i], &b[108 + kTckPtFileSize * i]);
    return b;
  }
  static void Open(CTrackEx& log, int overwrite) {
    log.SetFilePathEx("Log.dat");
    log.SetOverWrt(overwrite);
    ASSERT_EQ(log.OpenEx(), 1);
  }
  // The one report of the log since the last call: what was done, and the
  // kept copy (the log as it was found) by its name.
  void ExpectTold(platform::damaged::Action action, const std::vector<uint8_t>& keptBytes) const {
    const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
    platform::damaged::Clear();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Narrow(reports[0].path), "\\APP\\Log.dat");
    EXPECT_EQ(reports[0].action, action);
    const std::string kept = Narrow(reports[0].keptAs);
    const std::string name = kept.substr(kept.find_last_of("\\/") + 1);
    ASSERT_EQ(name.rfind("Log.dat.error-", 0), 0u) << kept;
    std::ifstream in(m_device.Host("APP/" + name), std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), keptBytes);
  }
  static std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
  static void ExpectSeq(const std::vector<TckPt>& got, int64_t from, size_t n) {
    ASSERT_EQ(got.size(), n);
    for (size_t k = 0; k < n; ++k) ASSERT_TRUE(SamePoint(got[k], P(from + static_cast<int64_t>(k)))) << k;
  }

  platform::testing::TempDeviceRoot m_device{"trackex_test_"};
};

TEST_F(LogTest, EmptyLogTakesItsFirstBatchByteExact) {
  Write({});
  CTrackEx log;
  Open(log, 0);
  EXPECT_EQ(log.GetPtCount(), 0u);
  EXPECT_EQ(log.GetSliceNum(), 0);
  ASSERT_EQ(log.AppendEx(Seq(0, 5)), 1);
  const std::vector<uint8_t> b = Read();
  ASSERT_EQ(b.size(), 108u + 48 * 5);
  EXPECT_TRUE(CTrack::HeadFlagMatches(b.data(), b.size()));
  EXPECT_EQ(tckpt::GetU16(&b[104]), 0);
  EXPECT_EQ(tckpt::GetU16(&b[106]), 5);
  uint8_t rec[48];
  EncodeTckPt(P(3), rec);
  EXPECT_TRUE(std::equal(rec, rec + 48, b.begin() + 108 + 48 * 3));
  EXPECT_TRUE(Read(".right").empty());  // the log as it was before the append
  EXPECT_EQ(log.GetPtCount(), 5u);
  EXPECT_EQ(log.GetStartTime(), kT0);
  EXPECT_EQ(log.GetEndTime(), kT0 + 4);
  EXPECT_GT(log.GetLength(), 0.0);

  ASSERT_EQ(log.AppendEx(Seq(5, 3)), 1);
  EXPECT_EQ(Read(".right"), b);
  log.CloseEx();
  CTrackEx again;
  Open(again, 0);
  ExpectSeq(Points(again), 0, 8);
}

TEST_F(LogTest, MissingLogIsCreatedAndALongNameWorks) {
  const std::string name(100, 'n');
  CTrackEx log;
  log.SetFilePathEx(name.c_str());
  ASSERT_EQ(log.OpenEx(), 1);
  ASSERT_EQ(log.AppendEx(Seq(0, 2)), 1);
  EXPECT_EQ(fs::file_size(fs::path(m_device.root()) / "APP" / name), 108u + 96);
  CTrackEx unnamed;
  EXPECT_EQ(unnamed.OpenEx(), 0);
  EXPECT_EQ(unnamed.AppendEx(Seq(0, 2)), 0);
  EXPECT_EQ(unnamed.SaveSliceData(), 0);
}

TEST_F(LogTest, BatchesOfNoneOrCapacityAreRefused) {
  CTrackEx log(100);
  Open(log, 1);
  ASSERT_EQ(log.AppendEx(Seq(0, 10)), 1);
  const std::vector<uint8_t> before = Read();
  fs::remove(Host(".right"));
  EXPECT_EQ(log.AppendEx({}), 0);
  EXPECT_EQ(log.AppendEx(Seq(10, 100)), 0);
  EXPECT_EQ(Read(), before);
  EXPECT_EQ(Read(".right"), before);
  EXPECT_EQ(log.GetPtCount(), 10u);
}

TEST_F(LogTest, RingWrapsAtFullCapacity) {
  // 9990 points, overwrite on, a batch of 30.
  Write(Image(0, 9990, Seq(0, 9990)));
  CTrackEx log;
  Open(log, 1);
  ASSERT_EQ(log.GetPtCount(), 9990u);
  ASSERT_EQ(log.AppendEx(Seq(9990, 30)), 1);
  std::vector<uint8_t> b = Read();
  ASSERT_EQ(b.size(), 108u + 48 * 10000);
  EXPECT_EQ(tckpt::GetU16(&b[104]), 20);
  EXPECT_EQ(tckpt::GetU16(&b[106]), 10000);
  EXPECT_TRUE(SamePoint(DecodeTckPt(&b[108 + 48 * 9999]), P(9999)));
  EXPECT_TRUE(SamePoint(DecodeTckPt(&b[108 + 48 * 0]), P(10000)));
  EXPECT_TRUE(SamePoint(DecodeTckPt(&b[108 + 48 * 19]), P(10019)));
  EXPECT_EQ(log.GetPtCount(), 10000u);
  ExpectSeq(Points(log), 20, 10000);

  // Around again from first ≠ 0, and the file reads back in ring order.
  ASSERT_EQ(log.AppendEx(Seq(10020, 30)), 1);
  b = Read();
  EXPECT_EQ(tckpt::GetU16(&b[104]), 50);
  log.CloseEx();
  CTrackEx again;
  Open(again, 1);
  ExpectSeq(Points(again), 50, 10000);
}

TEST_F(LogTest, RingReadsFromItsOldestRecord) {
  std::vector<TckPt> records = Seq(0, 10000);
  // Records 5 … 9999 are the oldest; 0 … 4 the newest.
  std::rotate(records.begin(), records.begin() + 9995, records.end());
  Write(Image(5, 10000, records));
  CTrackEx log;
  Open(log, 1);
  ExpectSeq(Points(log), 0, 10000);
}

// Issue: with overwrite off, a full log reported success for points it did
// not store.
TEST_F(LogTest, FullLogWithoutOverwriteRefusesTheNextBatch) {
  Write(Image(0, 9990, Seq(0, 9990)));
  CTrackEx log;
  Open(log, 0);
  ASSERT_EQ(log.AppendEx(Seq(9990, 30)), 1);  // the 10 that fit are stored
  std::vector<uint8_t> b = Read();
  EXPECT_EQ(tckpt::GetU16(&b[104]), 0);
  EXPECT_EQ(tckpt::GetU16(&b[106]), 10000);
  EXPECT_EQ(b.size(), 108u + 48 * 10000);
  ExpectSeq(Points(log), 0, 10000);
  EXPECT_EQ(log.AppendEx(Seq(10020, 30)), 0);
  EXPECT_EQ(Read(), b);
  EXPECT_EQ(log.GetPtCount(), 10000u);
}

TEST_F(LogTest, GapsOf1800SecondsStartSlices) {
  CTrackEx log(1000);
  Open(log, 1);
  std::vector<TckPt> batch = {Pt(0, 0, kT0), Pt(0, 1e-4, kT0 + 1799), Pt(0, 2e-4, kT0 + 3599),
                              Pt(0, 3e-4, kT0 + 3600)};
  ASSERT_EQ(log.AppendEx(batch), 1);
  EXPECT_EQ(log.GetSliceNum(), 2);  // 1799 s: same slice; 1800 s: a new one
  EXPECT_EQ(log.GetSliceTrace(0)->GetPtList().size(), 2u);
  // The first point of a batch 1800 s after the log's last point.
  ASSERT_EQ(log.AppendEx({Pt(0, 4e-4, kT0 + 5400), Pt(0, 5e-4, kT0 + 5401)}), 1);
  EXPECT_EQ(log.GetSliceNum(), 3);
  EXPECT_EQ(log.GetSliceTrace(3), nullptr);
  EXPECT_EQ(log.GetSliceTrace(-1), nullptr);
  EXPECT_EQ(log.GetEndTime(), kT0 + 5401);
  // Reopening slices the same way.
  log.CloseEx();
  CTrackEx again(1000);
  Open(again, 1);
  EXPECT_EQ(again.GetSliceNum(), 3);
  EXPECT_EQ(again.GetPtCount(), 6u);
}

// Receiver time that steps back (a replay's loop, a receiver fault) or a
// position no speed reaches in the time between starts a slice as a long gap
// does; the log's and a whole track's times are their earliest and latest
// point's, wherever those lie.
TEST_F(LogTest, TimeSteppingBackAndLeapsStartSlices) {
  CTrackEx log(1000);
  Open(log, 1);
  // A drive at about 11 m/s from 8:00:00 to 8:02:21 …
  std::vector<TckPt> drive;
  for (int i = 0; i <= 141; ++i) drive.push_back(Pt(47.0, 9.5 + i * 1.5e-4, kT0 + i));
  // … whose receiver time goes back two minutes (to 8:00:22) and on to 8:00:37 …
  for (int i = 142; i <= 157; ++i) drive.push_back(Pt(47.0, 9.5 + i * 1.5e-4, kT0 + i - 120));
  ASSERT_EQ(log.AppendEx(drive), 1);
  EXPECT_EQ(log.GetSliceNum(), 2);
  EXPECT_EQ(log.GetSliceTrace(0)->GetPtList().size(), 142u);
  EXPECT_EQ(log.GetStartTime(), kT0);
  EXPECT_EQ(log.GetEndTime(), kT0 + 141) << "the latest time, not the last point's";
  // … then leaps 1.3 km in one second (a new slice), then drives on (same slice).
  ASSERT_EQ(log.AppendEx({Pt(47.0, 9.5 + 157 * 1.5e-4 + 0.0171, kT0 + 38), Pt(47.0, 9.5 + 158 * 1.5e-4 + 0.0171, kT0 + 39)}), 1);
  EXPECT_EQ(log.GetSliceNum(), 3);
  EXPECT_EQ(log.GetSliceTrace(2)->GetPtList().size(), 2u);
  // Reopening slices the same way.
  log.CloseEx();
  CTrackEx again(1000);
  Open(again, 1);
  EXPECT_EQ(again.GetSliceNum(), 3);
  EXPECT_EQ(again.GetEndTime(), kT0 + 141);

  // A track holding the whole drive reports its true first and last times.
  CTrack whole;
  for (const TckPt& p : drive) whole.AppendPt(p, 1);
  EXPECT_EQ(whole.GetStartTime(), kT0);
  EXPECT_EQ(whole.GetEndTime(), kT0 + 141);
}

TEST_F(LogTest, RingTrimDropsEmptiedSlices) {
  CTrackEx log(50);
  Open(log, 1);
  // Slices of 10, 10 and 20 points.
  std::vector<TckPt> batch;
  for (int i = 0; i < 40; ++i) batch.push_back(Pt(0, i * 1e-4, kT0 + i + (i >= 10 ? 2000 : 0) + (i >= 20 ? 2000 : 0)));
  ASSERT_EQ(log.AppendEx(batch), 1);
  ASSERT_EQ(log.GetSliceNum(), 3);
  // 25 more in a slice of their own: 15 of the oldest go, the first slice
  // entirely.
  std::vector<TckPt> more;
  for (int i = 0; i < 25; ++i) more.push_back(Pt(1, i * 1e-4, kT0 + 7000 + i));
  ASSERT_EQ(log.AppendEx(more), 1);
  EXPECT_EQ(log.GetPtCount(), 50u);
  ASSERT_EQ(log.GetSliceNum(), 3);
  EXPECT_EQ(log.GetSliceTrace(0)->GetPtList().size(), 5u);
  EXPECT_EQ(log.GetSliceTrace(0)->GetPtList().front().time, batch[15].time);
}

TEST_F(LogTest, ClearedSlicesAreRewrittenAtomically) {
  CTrackEx log(1000);
  Open(log, 1);
  ASSERT_EQ(log.AppendEx({Pt(0, 0, kT0), Pt(0, 1e-4, kT0 + 1), Pt(0, 2e-4, kT0 + 4000)}), 1);
  ASSERT_EQ(log.GetSliceNum(), 2);
  log.ClearSliceTrace(5);
  log.ClearSliceTrace(0);
  EXPECT_EQ(log.GetSliceNum(), 1);
  EXPECT_EQ(log.GetPtCount(), 1u);
  ASSERT_EQ(log.SaveSliceData(), 1);
  EXPECT_EQ(Read().size(), 108u + 48);
  ASSERT_EQ(log.AppendEx({Pt(0, 3e-4, kT0 + 4001)}), 1);  // still open for appends
  // A failed rewrite leaves the previous file whole, and is told.
  const std::vector<uint8_t> before = Read();
  log.ClearAllSliceTrace();
  EXPECT_EQ(log.GetPtCount(), 0u);
  platform::damaged::Clear();
  platform::faults::FailNthWrite(1);
  EXPECT_EQ(log.SaveSliceData(), 0);
  platform::faults::Reset();
  EXPECT_EQ(Read(), before);
  const std::vector<platform::damaged::Report> told = platform::damaged::Take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].action, platform::damaged::Action::NotWritten);
  EXPECT_EQ(told[0].path, L"\\APP\\Log.dat");
  platform::damaged::Clear();
  // Memory goes back to the file, which stays open: recording goes on.
  EXPECT_EQ(log.GetPtCount(), 2u);
  EXPECT_EQ(log.GetSliceNum(), 1);
  ASSERT_EQ(log.AppendEx({Pt(0, 4e-4, kT0 + 4002)}), 1);
  log.CloseEx();
  CTrackEx again(1000);
  Open(again, 1);
  EXPECT_EQ(Points(again).size(), 3u);
}

// How a card refuses an append: armed before it, or from a step of its writes.
struct Refusal {
  const char* name;
  void (*before)();
  int step;  // CTrackEx::AppendStep, 0: none
  void (*atStep)();
};
const Refusal* g_refusal = nullptr;

void RefuseAtStep(int step) {
  if (g_refusal && step == g_refusal->step) g_refusal->atStep();
}

TEST_F(LogTest, AppendsOnAFullCardAreToldOnceAndResume) {
  const Refusal refusals[] = {
      {"every write fails", [] { platform::faults::FailWritesFrom(1); }, 0, nullptr},
      // The log cannot even be put back: it is closed and opened again.
      {"full from the log's first write", nullptr, CTrackEx::kRightSynced,
       [] { platform::faults::FailWritesFrom(1); }},
      {"records refused", nullptr, CTrackEx::kMarkerWritten, [] { platform::faults::FailNthWrite(1); }},
      {"the log's sync fails", nullptr, CTrackEx::kHeaderWritten, [] { platform::faults::FailNthSync(1); }},
  };
  auto report = [] {
    std::vector<platform::damaged::Report> told = platform::damaged::Take();
    platform::damaged::Clear();
    return told;
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    Clean();
    platform::damaged::Clear();
    CTrackEx log(1000);
    Open(log, 0);
    ASSERT_EQ(log.AppendEx(Seq(0, 30)), 1);
    CTrackEx::SetAppendStepHook(RefuseAtStep);
    auto refusedAppend = [&](int64_t from) {
      platform::faults::Reset();
      g_refusal = &r;
      if (r.before) r.before();
      const int stored = log.AppendEx(Seq(from, 5));
      g_refusal = nullptr;
      platform::faults::Reset();
      return stored;
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(refusedAppend(100 + 5 * i), 0) << i;
    std::vector<platform::damaged::Report> told = report();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, L"\\APP\\Log.dat");
    EXPECT_EQ(told[0].action, platform::damaged::Action::NotWritten);
    ExpectSeq(Points(log), 0, 30);

    // Space again: the next batch is stored after the earlier points.
    ASSERT_EQ(log.AppendEx(Seq(30, 5)), 1);
    ExpectSeq(Points(log), 0, 35);
    EXPECT_TRUE(report().empty());
    // Full again later: news again.
    EXPECT_EQ(refusedAppend(200), 0);
    EXPECT_EQ(report().size(), 1u);
    CTrackEx::SetAppendStepHook(nullptr);
    ASSERT_EQ(log.AppendEx(Seq(35, 5)), 1);
    log.CloseEx();
    CTrackEx again(1000);
    Open(again, 0);
    ExpectSeq(Points(again), 0, 40);
    EXPECT_TRUE(report().empty());
  }
}

// The log closed and its place taken (here by a folder) so it cannot be
// opened again: the appends meanwhile are refused and told once, and the
// log takes batches again once it is back.
TEST_F(LogTest, AppendsToALogThatCannotBeReopenedAreTold) {
  Clean();
  platform::damaged::Clear();
  CTrackEx log(1000);
  Open(log, 0);
  ASSERT_EQ(log.AppendEx(Seq(0, 10)), 1);
  fs::rename(Host(), Host(".away"));
  fs::create_directory(Host());
  EXPECT_EQ(log.OpenEx(), 0);
  EXPECT_EQ(log.AppendEx(Seq(10, 5)), 0);
  EXPECT_EQ(log.AppendEx(Seq(15, 5)), 0);
  const std::vector<platform::damaged::Report> told = platform::damaged::Take();
  platform::damaged::Clear();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, L"\\APP\\Log.dat");
  EXPECT_EQ(told[0].action, platform::damaged::Action::NotWritten);

  fs::remove(Host());
  fs::rename(Host(".away"), Host());
  ASSERT_EQ(log.AppendEx(Seq(10, 5)), 1);
  ExpectSeq(Points(log), 0, 15);
}

// ---- damaged logs -----------------------------------------------------------

TEST_F(LogTest, DamagedLogIsKeptAndReplacedByItsRightCopy) {
  const std::vector<uint8_t> good = Image(0, 3, Seq(0, 3));
  struct Case {
    const char* legend;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"count above 10000", Image(0, 10001, Seq(0, 3))},
      {"first above count", Image(4, 3, Seq(0, 3))},
      {"first set while not full", Image(1, 3, Seq(0, 3))},
      {"size one byte long", [&] { auto b = good; b.push_back(0); return b; }()},
      {"size one record short", Image(0, 4, Seq(0, 3))},
      {"interrupted append", [&] { auto b = good; tckpt::PutU32(&b[104], 0xFFFFFFFFu); return b; }()},
      {"head cut short", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Write(c.bytes);
    Write(good, ".right");
    fs::remove(Host(".error"));
    platform::damaged::Clear();
    CTrackEx log(100);
    Open(log, 1);
    EXPECT_EQ(Read(".error"), c.bytes);
    EXPECT_EQ(Read(), good);
    ExpectSeq(Points(log), 0, 3);
    ExpectTold(platform::damaged::Action::KeptRestored, c.bytes);
  }
}

TEST_F(LogTest, DamagedLogWithoutUsableCopyBecomesEmpty) {
  const std::vector<uint8_t> bad = Image(0, 10001, Seq(0, 3));
  // No ".right": an empty log.
  Write(bad);
  platform::damaged::Clear();
  {
    CTrackEx log;
    Open(log, 1);
    EXPECT_EQ(log.GetPtCount(), 0u);
    EXPECT_EQ(Read(".error"), bad);
    EXPECT_TRUE(Read().empty());
    ExpectTold(platform::damaged::Action::KeptNewEmpty, bad);
    ASSERT_EQ(log.AppendEx(Seq(0, 2)), 1);
  }
  // ".right" damaged as well: it is tried once, then both make way for an
  // empty log.
  Write(bad);
  Write(Image(7, 3, Seq(0, 3)), ".right");
  CTrackEx log;
  Open(log, 1);
  EXPECT_EQ(log.GetPtCount(), 0u);
  EXPECT_TRUE(Read().empty());
  EXPECT_FALSE(fs::exists(Host(".right")));
  // Told once, with the log as it was found.
  ExpectTold(platform::damaged::Action::KeptNewEmpty, bad);
  // Each damage kept a copy of its own, none written over an earlier one:
  // the first log, the second, and the damaged ".right" tried in its place.
  std::vector<std::vector<uint8_t>> kept, expected = {bad, bad, Image(7, 3, Seq(0, 3))};
  for (const fs::path& p : Copies()) {
    std::ifstream in(p, std::ios::binary);
    kept.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::sort(kept.begin(), kept.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept, expected);
}

// Issue 16: a record time near INT64_MIN overflowed the gap between
// points.  A time outside 1970 … 9999 marks the log as damaged, like the
// other damaged cases: kept as ".error" and replaced by ".right".
TEST_F(LogTest, RecordTimeOutsideThePlausibleRangeIsDamage) {
  const std::vector<uint8_t> good = Image(0, 2, Seq(0, 2));
  struct Case {
    const char* legend;
    int64_t time;
    bool damaged;
  } cases[] = {
      {"INT64_MIN", INT64_MIN, true},
      {"INT64_MIN + 1", INT64_MIN + 1, true},
      {"INT64_MAX", INT64_MAX, true},
      {"one second before 1970", -1, true},
      {"one second after 9999", 253402300800, true},
      {"no time (0)", 0, false},
      {"last second of 9999", 253402300799, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<TckPt> records = Seq(0, 3);
    records[1].time = c.time;
    const std::vector<uint8_t> bytes = Image(0, 3, records);
    Write(bytes);
    Write(good, ".right");
    fs::remove(Host(".error"));
    CTrackEx log(100);
    Open(log, 1);
    if (c.damaged) {
      EXPECT_EQ(Read(".error"), bytes);
      ExpectSeq(Points(log), 0, 2);
    } else {
      EXPECT_FALSE(fs::exists(Host(".error")));
      EXPECT_EQ(log.GetPtCount(), 3u);
    }
  }
}

// Such a point is never written, so one bad fix cannot make the whole log
// (and then its copy) read as damaged.
TEST_F(LogTest, AppendDropsPointsWithImplausibleTimes) {
  CTrackEx log(100);
  Open(log, 1);
  std::vector<TckPt> batch = Seq(0, 4);
  batch[1].time = INT64_MIN;
  batch[2].time = -5;
  ASSERT_EQ(log.AppendEx(batch), 1);
  std::vector<TckPt> bad = Seq(4, 2);
  for (TckPt& p : bad) p.time = INT64_MAX;
  EXPECT_EQ(log.AppendEx(bad), 0);
  log.CloseEx();
  CTrackEx again(100);
  Open(again, 1);
  const std::vector<TckPt> got = Points(again);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(SamePoint(got[0], P(0)));
  EXPECT_TRUE(SamePoint(got[1], P(3)));
}

// ".right" is updated in place with the small writes of each append, never
// copied whole: a full ring takes a few hundred bytes per appended point.
TEST_F(LogTest, AppendWritesOnlyTheChangedBytes) {
  auto bytesWritten = []() -> long long {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value;
    while (io >> key >> value)
      if (key == "wchar:") return value;
    return -1;
  };
  if (bytesWritten() < 0) GTEST_SKIP() << "no /proc/self/io";
  Write(Image(0, 10000, Seq(0, 10000)));
  Write(Image(0, 10000, Seq(0, 10000)), ".right");
  CTrackEx log;
  Open(log, 1);
  struct stat before;
  ASSERT_EQ(stat(Host(".right").c_str(), &before), 0);
  constexpr int kAppends = 20;
  const long long start = bytesWritten();
  for (int i = 0; i < kAppends; ++i) ASSERT_EQ(log.AppendEx(Seq(10000 + i, 1)), 1);
  const long long perPoint = (bytesWritten() - start) / kAppends;
  EXPECT_LE(perPoint, 300) << "bytes written per appended point";
  struct stat after;
  ASSERT_EQ(stat(Host(".right").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a new copy
  log.CloseEx();
  CTrackEx again;
  Open(again, 1);
  ExpectSeq(Points(again), kAppends, 10000);
}

// Opening compares ".right" with a valid log; the next append makes it the
// log as it was before that append, whatever state it was left in.
TEST_F(LogTest, DamagedOrMissingRightCopyIsRestoredFromTheLog) {
  const std::vector<uint8_t> log3 = Image(0, 3, Seq(0, 3));
  struct Case {
    const char* legend;
    bool present;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"missing", false, {}},
      {"empty", true, {}},
      {"one byte flipped", true, [&] { auto b = log3; b[108 + 48 + 3] ^= 0x40; return b; }()},
      {"an older state", true, Image(0, 1, Seq(0, 1))},
      {"longer than the log", true, Image(0, 5, Seq(0, 5))},
      {"cut in a record", true, std::vector<uint8_t>(log3.begin(), log3.end() - 20)},
      {"garbage", true, std::vector<uint8_t>(700, 0xA5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Write(log3);
    fs::remove(Host(".right"));
    if (c.present) Write(c.bytes, ".right");
    CTrackEx log(100);
    Open(log, 1);
    EXPECT_EQ(Read(), log3);  // the log itself is left alone
    ASSERT_EQ(log.AppendEx(Seq(3, 2)), 1);
    EXPECT_EQ(Read(".right"), log3);
    const std::vector<uint8_t> log5 = Read();
    ASSERT_EQ(log.AppendEx(Seq(5, 1)), 1);
    EXPECT_EQ(Read(".right"), log5);
  }
}

// ---- faults and crashes -----------------------------------------------------

// Every write of an append fails in turn; the log reopens with the points of
// the state before the append, or after it when the append reported success.
TEST_F(LogTest, FailedWritesLeaveTheOldOrTheNewLog) {
  bool reachedEnd = false;
  for (int n = 1; n <= 30 && !reachedEnd; ++n) {
    SCOPED_TRACE(n);
    Clean();
    {
      CTrackEx base(50);
      Open(base, 1);
      ASSERT_EQ(base.AppendEx(Seq(0, 30)), 1);
      ASSERT_EQ(base.AppendEx(Seq(30, 10)), 1);
    }
    CTrackEx log(50);
    Open(log, 1);
    platform::faults::FailNthWrite(n);
    const int r = log.AppendEx(Seq(40, 30));  // wraps the ring
    reachedEnd = platform::faults::WriteCount() < n;
    platform::faults::Reset();
    if (r == 1) {
      ExpectSeq(Points(log), 20, 50);
    } else {
      ExpectSeq(Points(log), 0, 40);
      // The object goes on when its file could be put back.
      if (log.AppendEx(Seq(40, 5)) == 1) ExpectSeq(Points(log), 0, 45);
    }
    const size_t inMemory = log.GetPtCount();
    log.CloseEx();
    CTrackEx again(50);
    Open(again, 1);
    const std::vector<TckPt> got = Points(again);
    ASSERT_FALSE(got.empty());
    const int64_t from = got.front().time - kT0;
    ExpectSeq(got, from, got.size());
    EXPECT_EQ(got.size(), inMemory);
  }
  EXPECT_TRUE(reachedEnd);
}

// In the crash test's child: the append step at which it kills itself, and
// whether the current append is the one.
int g_killStep = 0;
bool g_killArmed = false;

void KillAtStep(int step) {
  if (g_killArmed && step == g_killStep) raise(SIGKILL);
}

// A child appends in a loop and reports each completed append on a pipe;
// it is killed at random moments, or kills itself at one step of an append's
// writes (CTrackEx::AppendStep), every step in turn.  Each time, the log must
// open with every point acknowledged before the kill, in order, and nothing
// else but the batch in flight; after a kill at a given step, exactly the
// state that step leaves.  TRAILKEEP_SIGKILL_ROUNDS sets the total number of
// rounds for a longer run (default 20).
TEST_F(LogTest, SigkillDuringAppendsLosesNoAcknowledgedPoint) {
  struct Mode {
    unsigned short capacity;
    int overwrite;
    int rounds;
  } modes[] = {{200, 1, 12}, {10000, 0, 8}};
  if (const char* env = std::getenv("TRAILKEEP_SIGKILL_ROUNDS")) {
    const int total = std::max(2, std::atoi(env));
    modes[0].rounds = total - total / 2;
    modes[1].rounds = total / 2;
  }
  constexpr int kSteps = CTrackEx::kLogSynced;
  std::mt19937 rng(20240611);
  constexpr size_t kBatch = 30;
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.capacity);
    Clean();
    int64_t acked = 0;
    int stepRounds = 0;
    for (int round = 0; round < mode.rounds; ++round) {
      SCOPED_TRACE(round);
      // A long run starts over before a log without overwrite could fill up.
      if (!mode.overwrite && acked + 12 * static_cast<int64_t>(kBatch) > mode.capacity) {
        Clean();
        acked = 0;
      }
      // One round in four kills at a random moment; the others at a step.
      const int killStep = round % 4 == 3 ? 0 : 1 + stepRounds++ % kSteps;
      SCOPED_TRACE(killStep);
      // Wait for a random number of acknowledgements (random kill), or let
      // the child arm itself after that many.
      const int target = 1 + static_cast<int>(rng() % 10);
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(fds[0]);
        g_killStep = killStep;
        CTrackEx::SetAppendStepHook(KillAtStep);
        CTrackEx log(mode.capacity);
        log.SetFilePathEx("Log.dat");
        log.SetOverWrt(mode.overwrite);
        if (log.OpenEx() != 1) _exit(3);
        int64_t next = 0;
        if (log.GetSliceNum() > 0) next = log.GetSliceTrace(log.GetSliceNum() - 1)->GetPtList().back().time - kT0 + 1;
        for (int done = 0;; ++done) {
          g_killArmed = killStep != 0 && done == target;
          if (log.AppendEx(Seq(next, kBatch)) != 1) _exit(4);
          next += kBatch;
          if (write(fds[1], &next, sizeof next) != sizeof next) _exit(5);
        }
      }
      close(fds[1]);
      const int wanted = killStep == 0 ? target : INT_MAX;
      for (int got = 0; got < wanted;) {
        pollfd p{fds[0], POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 30000), 0) << "child made no progress";
        int64_t v;
        const ssize_t r = read(fds[0], &v, sizeof v);
        if (r == 0 && killStep != 0) break;  // the child killed itself
        ASSERT_EQ(r, static_cast<ssize_t>(sizeof v));
        acked = v;
        ++got;
      }
      if (killStep == 0) {
        usleep(rng() % 4000);  // the kill lands anywhere inside an append
        kill(pid, SIGKILL);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself: " << WEXITSTATUS(status);
      int64_t v;
      while (read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) acked = v;
      close(fds[0]);

      CTrackEx log(mode.capacity);
      Open(log, mode.overwrite);
      const std::vector<TckPt> got = Points(log);
      ASSERT_FALSE(got.empty());
      const int64_t end = got.back().time - kT0 + 1;
      if (killStep == 0)
        EXPECT_TRUE(end == acked || end == acked + static_cast<int64_t>(kBatch)) << end << " vs " << acked;
      else if (killStep < CTrackEx::kHeaderWritten)
        EXPECT_EQ(end, acked);  // the log unchanged, or restored from ".right"
      else
        EXPECT_EQ(end, acked + static_cast<int64_t>(kBatch));  // complete, not yet acknowledged
      const int64_t expectedCount = std::min<int64_t>(end, mode.capacity);
      ExpectSeq(got, end - expectedCount, static_cast<size_t>(expectedCount));
      acked = end;
    }
  }
}

// The loader thread reads slices under the log's lock while the recording
// thread appends and the ring trims slices away.
TEST_F(LogTest, SlicesReadFromAnotherThreadUnderTheLock) {
  CTrackEx log(120);
  Open(log, 1);
  std::atomic<bool> done{false};
  std::atomic<int> checks{0};
  std::thread reader([&] {
    while (!done.load()) {
      log.Lock();
      size_t sum = 0;
      for (int s = 0; s < log.GetSliceNum(); ++s) sum += log.GetSliceTrace(s)->GetPtList().size();
      const size_t count = log.GetPtCount();
      log.Unlock();
      EXPECT_EQ(sum, count);
      checks.fetch_add(1);
    }
  });
  for (int b = 0; b < 40; ++b) {
    std::vector<TckPt> batch;
    for (int i = 0; i < 25; ++i) batch.push_back(Pt(0, i * 1e-5, kT0 + b * 4000 + i));
    ASSERT_EQ(log.AppendEx(batch), 1);
  }
  // Let the reader finish at least one pass before stopping it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (checks.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_GT(checks.load(), 0);
  done = true;
  reader.join();
  EXPECT_EQ(log.GetPtCount(), 120u);
}

}  // namespace
