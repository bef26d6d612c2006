// Fuzz harness for the recording log "Log.dat": the input is the log file,
// written into a temporary device root and opened through the live track's
// reader (validation, restore from its copies, ring order, slicing).  A log
// that opens is walked slice by slice, takes a batch that may wrap its ring,
// and is opened again, which must succeed.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CTrackEx.h"
#include "FuzzHarness.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

TckPt Point(int64_t i) {
  TckPt p{};
  p.latitude = 30 + i * 1e-5;
  p.longitude = 120 + i * 1e-5;
  p.time = 1700000000 + i;
  p.speed = 1;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::testing::TempDeviceRoot root("logdat_fuzz_");
  std::filesystem::create_directories(root.Host("APP"));
  for (const auto& e : std::filesystem::directory_iterator(root.Host("APP")))
    if (e.path().filename().string().rfind("Log.dat", 0) == 0) std::filesystem::remove(e.path());
  root.Put("APP/Log.dat", std::string(reinterpret_cast<const char*>(data), size));

  CTrackEx log;
  log.SetFilePathEx("Log.dat");
  log.SetOverWrt(1);
  if (log.OpenEx() != 1) return 0;
  fuzzharness::Reached();
  unsigned long points = 0;
  for (int s = 0; s < log.GetSliceNum(); ++s) {
    const CTrack* slice = log.GetSliceTrace(s);
    if (!slice || slice->GetPtList().empty()) std::abort();
    points += slice->GetPtList().size();
  }
  if (points != log.GetPtCount()) std::abort();
  (void)log.GetLength();
  (void)log.GetStartTime();
  (void)log.GetEndTime();

  std::vector<TckPt> batch;
  for (int64_t i = 0; i < 40; ++i) batch.push_back(Point(i));
  log.AppendEx(batch);
  const unsigned long afterAppend = log.GetPtCount();
  log.CloseEx();

  CTrackEx again;
  again.SetFilePathEx("Log.dat");
  again.SetOverWrt(1);
  if (again.OpenEx() != 1 || again.GetPtCount() != afterAppend) std::abort();
  return 0;
}
