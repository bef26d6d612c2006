/*
 * TrackEdits_bench.cpp — reversing, thinning and deleting points of a track
 * of many segments, each beside the way it used to be done (kept below as
 * the reference), on the same input in the same run.
 *
 *   Reverse      CGpxFile::UpdateTrack(kReversePoints) on a saved file of N
 *                one-point segments: read, decode, reverse, encode, read
 *                back, replace the file.  The peer reads the same file,
 *                reverses it as the old in-place reversal did (the element
 *                scan, then for every segment a search of all elements for
 *                its points, then the edits applied) and replaces the file
 *                the same synced way.  Both must give the same text.
 *   DeleteRange  CTrack::DeletePoint(first, last) of the first half of N
 *                points in segments of 10; the peer deletes them one at a
 *                time from the last, as the range deletion used to.  Both
 *                must leave the same segments.
 *   Thin         CTrack::SimplifyPt of N one-point segments; the peer is the
 *                same N points as one segment (the cost of the segments
 *                themselves).
 *
 * The quadratic peers run on the smaller sizes only (at 100 000 segments
 * the old reversal took most of a minute).
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "CGpxFile.h"
#include "CTrack.h"
#include "PeerRatio.h"
#include "platform/Files.h"
#include "platform/XmlNesting.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

platform::testing::TempDeviceRoot& Root() {
  static platform::testing::TempDeviceRoot root("corvane-track-edits-bench-");
  return root;
}

const std::string kHostFolder = "ResidentFlash/UserData/Track/";

TckPt Point(int i) {
  TckPt p{};
  p.latitude = 47.0 + (i % 100000) * 1e-5;
  p.longitude = 9.5 + (i % 7) * 1e-5;
  p.time = 1700000000 + i;
  p.speed = 5;
  return p;
}

// A track of n points, a new segment every `each` points.
CTrack Segmented(int n, int each) {
  CTrack t;
  std::vector<uint32_t> starts;
  for (int i = 0; i < n; ++i) {
    t.AppendPt(Point(i), 0);
    if (i > 0 && i % each == 0) starts.push_back(static_cast<uint32_t>(i));
  }
  t.SetSegmentStarts(starts);
  return t;
}

// The device path of the track file of n segments.
std::wstring DevicePath(int n) { return L"\\ResidentFlash\\UserData\\Track\\S" + std::to_wstring(n) + L".gpx"; }

// Writes the file of n one-point segments as the writer lays it out; its
// host path, empty on failure.
std::string WriteSegmentsFile(int n) {
  std::filesystem::create_directories(Root().root() + "/" + kHostFolder);
  std::vector<TckPt> pts;
  std::vector<uint32_t> starts;
  for (int i = 0; i < n; ++i) {
    pts.push_back(Point(i));
    if (i > 0) starts.push_back(static_cast<uint32_t>(i));
  }
  GpxTrackData data(pts);
  data.segments = starts;
  std::snprintf(data.name, sizeof data.name, "Segments");
  data.count = static_cast<uint32_t>(n);
  data.visible = 1;
  CGpxFile f;
  f.SetMetadata(CGpxFile::MakeTrackMetadata());
  f.SetTrackData(&data);
  const std::wstring device = DevicePath(n);
  if (!f.Save(device)) return std::string();
  return Root().root() + "/" + kHostFolder + "S" + std::to_string(n) + ".gpx";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the old reversal, kept as the reference ----------------------------------

struct OldElement {
  size_t begin = 0, nameBegin = 0, nameEnd = 0, end = 0;
  int parent = -1;
  std::string_view Name(const std::string& text) const {
    return std::string_view(text).substr(nameBegin, nameEnd - nameBegin);
  }
};

class OldSpans : public platform::XmlElementListener {
 public:
  explicit OldSpans(const std::string& text) : base_(text.c_str()) {}
  void Start(const char* tag, const char* name, const char* nameEnd, const char* contentBegin, bool empty,
             int depth) override {
    int index = -1;
    if (depth <= 4) {
      OldElement e;
      e.begin = static_cast<size_t>(tag - base_);
      e.nameBegin = static_cast<size_t>(name - base_);
      e.nameEnd = static_cast<size_t>(nameEnd - base_);
      if (empty) e.end = static_cast<size_t>(contentBegin - base_);
      e.parent = open_.empty() ? -1 : open_.back();
      index = static_cast<int>(elements.size());
      elements.push_back(e);
    }
    if (!empty) open_.push_back(index);
  }
  void End(const char*, const char* end) override {
    if (open_.empty()) return;
    if (open_.back() >= 0) elements[static_cast<size_t>(open_.back())].end = static_cast<size_t>(end - base_);
    open_.pop_back();
  }
  std::vector<OldElement> elements;

 private:
  const char* base_;
  std::vector<int> open_;
};

struct OldEdit {
  size_t begin, end;
  std::string text;
};

std::string OldApply(const std::string& text, std::vector<OldEdit> edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const OldEdit& a, const OldEdit& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size() + 256);
  size_t at = 0;
  for (const OldEdit& e : edits) {
    out.append(text, at, e.begin - at);
    out += e.text;
    at = e.end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// The segments of the first track reversed as the in-place reversal used
// to: every segment searches all elements for its points.
std::string OldReverse(const std::string& text) {
  OldSpans scan(text);
  platform::XmlNestingWithin(text, 64, &scan);
  const std::vector<OldElement>& el = scan.elements;
  auto firstChild = [&](int parent, std::string_view name) {
    for (size_t i = 0; i < el.size(); ++i)
      if (el[i].parent == parent && el[i].Name(text) == name) return static_cast<int>(i);
    return -1;
  };
  const int trk = el.empty() ? -1 : firstChild(0, "trk");
  std::vector<OldEdit> edits;
  std::vector<int> segs;
  for (size_t i = 0; i < el.size(); ++i)
    if (el[i].parent == trk && el[i].Name(text) == "trkseg") segs.push_back(static_cast<int>(i));
  for (size_t k = 0; k < segs.size(); ++k) {
    const int from = segs[segs.size() - 1 - k];
    const OldElement& source = el[static_cast<size_t>(from)];
    std::vector<int> points;
    for (size_t i = 0; i < el.size(); ++i)
      if (el[i].parent == from && el[i].Name(text) == "trkpt") points.push_back(static_cast<int>(i));
    std::vector<OldEdit> inner;
    for (size_t j = 0; j < points.size(); ++j) {
      const OldElement& slot = el[static_cast<size_t>(points[j])];
      const OldElement& take = el[static_cast<size_t>(points[points.size() - 1 - j])];
      inner.push_back(
          {slot.begin - source.begin, slot.end - source.begin, text.substr(take.begin, take.end - take.begin)});
    }
    const std::string reversed = OldApply(text.substr(source.begin, source.end - source.begin), inner);
    edits.push_back({el[static_cast<size_t>(segs[k])].begin, el[static_cast<size_t>(segs[k])].end, reversed});
  }
  return OldApply(text, edits);
}

// ---- reverse ----------------------------------------------------------------

void BM_Reverse_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = WriteSegmentsFile(n);
  if (path.empty()) return state.SkipWithError("cannot write the track file");
  const std::string before = ReadAll(path);
  const std::wstring device = DevicePath(n);
  std::vector<TckPt> none;
  int reversals = 0;
  for (auto _ : state) {
    if (!CGpxFile().UpdateTrack(device, GpxTrackData(none), CGpxFile::kReversePoints))
      return state.SkipWithError("the reversal failed");
    ++reversals;
  }
  // An even number of reversals gives the file back; one more gives what
  // the old reversal gives.
  if (reversals % 2 == 0 && !CGpxFile().UpdateTrack(device, GpxTrackData(none), CGpxFile::kReversePoints))
    return state.SkipWithError("the reversal failed");
  if (ReadAll(path) != OldReverse(before))
    return peerratio::Mismatch(state, "reversal of " + std::to_string(n) + " segments");
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Reverse_Quadratic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = WriteSegmentsFile(n);
  if (path.empty()) return state.SkipWithError("cannot write the track file");
  const std::wstring device = DevicePath(n);
  for (auto _ : state) {
    const std::string reversed = OldReverse(ReadAll(path));
    if (!platform::ReplaceFileAtomically(device, reversed.data(), reversed.size()))
      return state.SkipWithError("the file could not be replaced");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// ---- range deletion ---------------------------------------------------------

// Deletes the first half of a track of n points in segments of ten, by the
// given way, and checks the segments left against the other way's.
template <typename Delete>
void DeleteFirstHalf(benchmark::State& state, const char* side, Delete deleteRange) {
  const int n = static_cast<int>(state.range(0));
  const CTrack source = Segmented(n, 10);
  std::vector<uint32_t> left;
  for (auto _ : state) {
    state.PauseTiming();
    CTrack t = source;
    state.ResumeTiming();
    deleteRange(t, n / 2 - 1);
    benchmark::DoNotOptimize(t.GetLength());
    state.PauseTiming();
    left = t.GetSegmentStarts();
    state.ResumeTiming();
  }
  peerratio::Agree(state, "segments left of " + std::to_string(n), side, static_cast<long long>(left.size()));
  state.SetItemsProcessed(state.iterations() * (n / 2));
}

void BM_DeleteRange_Ours(benchmark::State& state) {
  DeleteFirstHalf(state, "ours", [](CTrack& t, int last) { t.DeletePoint(0, last); });
}

void BM_DeleteRange_Quadratic(benchmark::State& state) {
  DeleteFirstHalf(state, "point by point", [](CTrack& t, int last) {
    for (int i = last; i >= 0; --i) t.DeletePoint(i);
  });
}

// ---- thinning ---------------------------------------------------------------

void Thin(benchmark::State& state, int each) {
  const int n = static_cast<int>(state.range(0));
  const CTrack source = Segmented(n, each);
  for (auto _ : state) {
    state.PauseTiming();
    CTrack t = source;
    state.ResumeTiming();
    t.SimplifyPt(1);
    benchmark::DoNotOptimize(t.GetPtCount());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Thin_Ours(benchmark::State& state) { Thin(state, 1); }
void BM_Thin_OneSegment(benchmark::State& state) { Thin(state, static_cast<int>(state.range(0))); }

}  // namespace

// The same iteration counts on both sides, so the runs pair by name.
BENCHMARK(BM_Reverse_Ours)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(
    peerratio::Iterations(3));
BENCHMARK(BM_Reverse_Quadratic)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(
    peerratio::Iterations(3));
BENCHMARK(BM_DeleteRange_Ours)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(peerratio::Iterations(3));
BENCHMARK(BM_DeleteRange_Ours)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteRange_Quadratic)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(peerratio::Iterations(3));
BENCHMARK(BM_Thin_Ours)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thin_OneSegment)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv, {{"_Ours", "_Quadratic"}, {"_Ours", "_OneSegment"}});
}
