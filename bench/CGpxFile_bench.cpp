/*
 * CGpxFile_bench.cpp — reading a track file just under the reader's size
 * limit (kMaxGpxFileSize, 64 MiB; some 480 000 points in one segment, the
 * layout the writer uses): the head alone (the track list's read at
 * start-up) and the head with the points (a shown track).
 *
 * Each read runs in a child process forked for it; the figure is the
 * child's peak resident memory (wait4) above that of a child that reads
 * nothing, in MB and as a multiple of the file's size.  The peer reads the
 * same file as one tree, the way the reader used to (the file read, copied
 * out of its byte-order mark, copied again as the parser's buffer, parsed
 * whole with RapidXml): both must count the same points.  Time is the
 * child's, from fork to exit.
 *
 * Files of other encodings (UTF-16LE, declared ISO-8859-1, undeclared 8-bit)
 * are measured the same way beside the same points in UTF-8 and, where the
 * decoding changed, beside the old decoding's copies (below); each pair's
 * peaks are printed with their ratio.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

#include <iconv.h>

#include "CGpxFile.h"
#include "platform/Cp936.h"
#include "ChildPeak.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

const std::string kHostFile = "ResidentFlash/UserData/Track/Large.gpx";
const std::wstring kDeviceFile = L"\\ResidentFlash\\UserData\\Track\\Large.gpx";

platform::testing::TempDeviceRoot& Root() {
  static platform::testing::TempDeviceRoot root("corvane-gpx-bench-");
  return root;
}

// Writes the file once: the writer's layout, points until the next would
// pass the limit.  Returns the number of points.
long long MakeFile() {
  static long long points = -1;
  if (points >= 0) return points;
  const std::string path = Root().root() + "/" + kHostFile;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string head =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
      "<gpx version=\"1.0\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/0\">\r\n"
      "\t<trk>\r\n\t\t<name>Large</name>\r\n"
      "\t\t<extensions xmlns=\"urn:x-trailkeep:gpx-track-head:1\">\r\n\t\t\t<color>255</color>\r\n"
      "\t\t\t<visible>1</visible>\r\n\t\t\t<vacuated>1</vacuated>\r\n\t\t</extensions>\r\n\t\t<trkseg>\r\n";
  const std::string tail = "\t\t</trkseg>\r\n\t</trk>\r\n</gpx>\r\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  size_t size = head.size() + tail.size();
  long long n = 0;
  char point[256];
  for (;; ++n) {
    const int len =
        std::snprintf(point, sizeof point,
                      "\t\t\t<trkpt lat=\"%.6f\" lon=\"%.6f\">\r\n\t\t\t\t<ele>%.6f</ele>\r\n"
                      "\t\t\t\t<time>2025-12-11T%02lld:%02lld:%02lldZ</time>\r\n\t\t\t</trkpt>\r\n",
                      47.0 + (n % 100000) * 1e-5, 9.5 + (n % 70000) * 1e-5, 400.0 + n % 500, (n / 3600) % 24,
                      (n / 60) % 60, n % 60);
    if (size + static_cast<size_t>(len) > kMaxGpxFileSize) break;
    out.write(point, len);
    size += static_cast<size_t>(len);
  }
  out << tail;
  points = out ? n : 0;
  return points;
}

double FileMb() {
  return static_cast<double>(std::filesystem::file_size(Root().root() + "/" + kHostFile)) / (1 << 20);
}

// Peaks already measured, by comparison and side (the largest of a side's
// repetitions), so that the first peak of a new side prints it beside each
// side measured before, with their ratio.
void ReportPeak(const std::string& what, const std::string& side, double mb) {
  static std::map<std::string, std::vector<std::pair<std::string, double>>> peaks;
  auto& sides = peaks[what];
  for (auto& known : sides) {
    if (known.first == side) {
      known.second = std::max(known.second, mb);
      return;
    }
  }
  for (const auto& other : sides) {
    std::printf("peak memory, %s: %s %.1f MB, %s %.1f MB, ratio %.3g\n", what.c_str(), side.c_str(), mb,
                other.first.c_str(), other.second, other.second > 0 ? mb / other.second : 0.0);
  }
  sides.emplace_back(side, mb);
}

void Measure(benchmark::State& state, const char* what, const char* side, long long points, double fileMb,
             const std::function<long long()>& read);

void Measure(benchmark::State& state, const char* what, const char* side,
             const std::function<long long()>& read) {
  const long long points = MakeFile();
  if (points <= 0) {
    state.SkipWithError("cannot write the track file");
    return;
  }
  Measure(state, what, side, points, FileMb(), read);
}

void Measure(benchmark::State& state, const char* what, const char* side, long long points, double fileMb,
             const std::function<long long()>& read) {
  const long idle = childpeak::IdleChildKb();
  long peak = 0;
  for (auto _ : state) {
    long long answer = 0;
    long kb = 0;
    double seconds = 0;
    if (!childpeak::InChild(read, answer, kb, seconds)) {
      state.SkipWithError("the reading child failed");
      return;
    }
    peerratio::Agree(state, what, side, answer);
    if (answer != points) {
      peerratio::Mismatch(
          state, std::string(what) + ": " + std::to_string(answer) + " points of " + std::to_string(points));
      return;
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, kb);
  }
  const double mb = static_cast<double>(peak - idle) / 1024.0;
  state.counters["peak_MB"] = mb;
  state.counters["x_file"] = mb / fileMb;
  state.SetItemsProcessed(state.iterations());
  ReportPeak(what, side, mb);
}

long long OurHead() {
  std::vector<TckPt> none;
  GpxTrackData data(none);
  CGpxFile file;
  return file.LoadHeadInfo(kDeviceFile, data) ? data.count : -1;
}

long long OurTrack() {
  std::vector<TckPt> points;
  GpxTrackData data(points);
  CGpxFile file;
  return file.LoadTrack(kDeviceFile, data) ? static_cast<long long>(points.size()) : -1;
}

// The whole document as one tree, with the reader's former copies.
long long WholeTree() {
  std::ifstream in(Root().root() + "/" + kHostFile, std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? raw.substr(3) : raw;
  raw.clear();
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  rapidxml::xml_document<char> doc;
  try {
    doc.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
  } catch (const rapidxml::parse_error&) {
    return -1;
  }
  const auto* gpx = doc.first_node("gpx");
  const auto* trk = gpx ? gpx->first_node("trk") : nullptr;
  const auto* seg = trk ? trk->first_node("trkseg") : nullptr;
  long long n = 0;
  for (const auto* p = seg ? seg->first_node("trkpt") : nullptr; p; p = p->next_sibling("trkpt"))
    n += p->first_attribute("lat") && p->first_attribute("lon") ? 1 : 0;
  return n;
}

// ---- other encodings ----------------------------------------------------------
//
// The same kind of track in each encoding the reader converts, just under
// the size limit, beside its UTF-8 twin (the same points, which the reader
// holds once): UTF-16LE, declared ISO-8859-1 (iconv) and undeclared 8-bit
// text (read as it lies, names judged by the whole file).  Each point
// carries a description with a Latin-1 letter, so the 8-bit files are no
// UTF-8.  Besides the reader and the twin, the old decoding runs as the
// peer where it differed: a copy of the UTF-16 units, their wide text and
// its UTF-8; iconv into a buffer of twice the file; then the UTF-8 it made
// is read as the twin is.

enum Form { kUtf16, kLatin1, kUndeclared, kForms };

struct Made {
  std::string host, twinHost;
  long long points = -1;
  double mb = 0;
};

std::string Encoded(Form form, bool twin, const std::string& latin1) {
  std::string out;
  if (twin) {
    for (unsigned char c : latin1) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  } else if (form == kUtf16) {
    for (char c : latin1) {
      out += c;
      out += '\0';
    }
  } else {
    out = latin1;
  }
  return out;
}

const Made& MakeForm(Form form) {
  static Made made[kForms];
  Made& m = made[form];
  if (m.points >= 0) return m;
  const char* names[kForms] = {"Utf16", "Latin1", "Undeclared"};
  m.host = Root().root() + "/" + kHostFile.substr(0, kHostFile.rfind('/') + 1) + names[form] + ".gpx";
  m.twinHost = Root().root() + "/" + kHostFile.substr(0, kHostFile.rfind('/') + 1) + names[form] + "Twin.gpx";
  std::filesystem::create_directories(std::filesystem::path(m.host).parent_path());
  const char* declarations[kForms] = {"<?xml version=\"1.0\" encoding=\"utf-16\"?>",
                                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "<?xml version=\"1.0\"?>"};
  const std::string rest =
      "\r\n<gpx version=\"1.0\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/0\">\r\n"
      "\t<trk>\r\n\t\t<name>Large \xE9t\xE9</name>\r\n\t\t<trkseg>\r\n";
  const std::string tail = "\t\t</trkseg>\r\n\t</trk>\r\n</gpx>\r\n";
  std::ofstream out(m.host, std::ios::binary | std::ios::trunc);
  std::ofstream twin(m.twinHost, std::ios::binary | std::ios::trunc);
  const std::string head = Encoded(form, false, declarations[form] + rest);
  out << (form == kUtf16 ? "\xFF\xFE" : "") << head;
  const std::string twinHead = Encoded(form, true, "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + rest);
  twin << twinHead;
  const std::string end = Encoded(form, false, tail);
  const std::string twinEnd = Encoded(form, true, tail);
  size_t size = head.size() + end.size() + (form == kUtf16 ? 2 : 0);
  // The twin writes each Latin-1 letter in two bytes: it too must stay
  // within the largest file the reader takes.
  size_t twinSize = twinHead.size() + twinEnd.size();
  long long n = 0;
  char point[320];
  for (;; ++n) {
    std::snprintf(point, sizeof point,
                  "\t\t\t<trkpt lat=\"%.6f\" lon=\"%.6f\">\r\n\t\t\t\t<ele>%.6f</ele>\r\n"
                  "\t\t\t\t<time>2025-12-11T%02lld:%02lld:%02lldZ</time>\r\n\t\t\t\t<desc>Col de l'Is\xE9ran</desc>\r\n"
                  "\t\t\t</trkpt>\r\n",
                  47.0 + (n % 100000) * 1e-5, 9.5 + (n % 70000) * 1e-5, 400.0 + n % 500, (n / 3600) % 24,
                  (n / 60) % 60, n % 60);
    const std::string bytes = Encoded(form, false, point);
    const std::string twinBytes = Encoded(form, true, point);
    if (size + bytes.size() > kMaxGpxFileSize || twinSize + twinBytes.size() > kMaxGpxFileSize) break;
    out << bytes;
    twin << twinBytes;
    size += bytes.size();
    twinSize += twinBytes.size();
  }
  out << end;
  twin << twinEnd;
  m.points = out && twin ? n : 0;
  m.mb = static_cast<double>(size) / (1 << 20);
  return m;
}

std::wstring DevicePath(const std::string& host) {
  return L"\\ResidentFlash\\UserData\\Track\\" + platform::Utf8ToWide(host.substr(host.rfind('/') + 1));
}

long long OurTrackAt(const std::wstring& path) {
  std::vector<TckPt> points;
  GpxTrackData data(points);
  CGpxFile file;
  return file.LoadTrack(path, data) ? static_cast<long long>(points.size()) : -1;
}

// The old decoding of a form's file, then the UTF-8 it made read as a file.
long long OldCopies(Form form) {
  const Made& m = MakeForm(form);
  std::string text;
  {
    std::ifstream in(m.host, std::ios::binary);
    in.seekg(0, std::ios::end);
    text.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
  }
  if (form == kUtf16) {
    std::string units = text.substr(2);
    std::string().swap(text);
    text = platform::WideToUtf8(platform::Utf16LeToWide(units.data(), units.size()));
  } else if (form == kLatin1) {
    std::string out(text.size() * 2 + 16, '\0');
    iconv_t cd = iconv_open("UTF-8", "ISO-8859-1");
    char* src = &text[0];
    size_t srcLeft = text.size();
    char* dst = &out[0];
    size_t dstLeft = out.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return -1;
    out.resize(out.size() - dstLeft);
    text.swap(out);
  }
  const size_t at = text.find("encoding=\"");
  if (at != std::string::npos && at < 64) text.replace(at + 10, text.find('"', at + 10) - at - 10, "utf-8");
  const std::string converted = m.host + ".converted.gpx";
  {
    std::ofstream out(converted, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string().swap(text);
  const long long n = OurTrackAt(DevicePath(converted));
  std::remove(converted.c_str());
  return n;
}

void MeasureForm(benchmark::State& state, Form form, const char* side, const std::function<long long()>& read) {
  const char* what[kForms] = {"UTF-16LE", "ISO-8859-1 declared", "undeclared 8-bit"};
  const Made& m = MakeForm(form);
  if (m.points <= 0) {
    state.SkipWithError("cannot write the track files");
    return;
  }
  Measure(state, what[form], side, m.points, m.mb, read);
}

void BM_Utf16_Ours(benchmark::State& state) {
  MeasureForm(state, kUtf16, "ours", [] { return OurTrackAt(DevicePath(MakeForm(kUtf16).host)); });
}
void BM_Utf16_Utf8Twin(benchmark::State& state) {
  MeasureForm(state, kUtf16, "UTF-8 twin", [] { return OurTrackAt(DevicePath(MakeForm(kUtf16).twinHost)); });
}
void BM_Utf16_OldCopies(benchmark::State& state) {
  MeasureForm(state, kUtf16, "old copies", [] { return OldCopies(kUtf16); });
}
void BM_Latin1_Ours(benchmark::State& state) {
  MeasureForm(state, kLatin1, "ours", [] { return OurTrackAt(DevicePath(MakeForm(kLatin1).host)); });
}
void BM_Latin1_Utf8Twin(benchmark::State& state) {
  MeasureForm(state, kLatin1, "UTF-8 twin", [] { return OurTrackAt(DevicePath(MakeForm(kLatin1).twinHost)); });
}
void BM_Latin1_OldCopies(benchmark::State& state) {
  MeasureForm(state, kLatin1, "old copies", [] { return OldCopies(kLatin1); });
}
void BM_Undeclared_Ours(benchmark::State& state) {
  MeasureForm(state, kUndeclared, "ours", [] { return OurTrackAt(DevicePath(MakeForm(kUndeclared).host)); });
}
void BM_Undeclared_Utf8Twin(benchmark::State& state) {
  MeasureForm(state, kUndeclared, "UTF-8 twin",
              [] { return OurTrackAt(DevicePath(MakeForm(kUndeclared).twinHost)); });
}

void BM_Head_Ours(benchmark::State& state) { Measure(state, "head", "ours", OurHead); }
void BM_Head_WholeTree(benchmark::State& state) { Measure(state, "head", "whole tree", WholeTree); }
void BM_Points_Ours(benchmark::State& state) { Measure(state, "points", "ours", OurTrack); }
void BM_Points_WholeTree(benchmark::State& state) { Measure(state, "points", "whole tree", WholeTree); }

int Repetitions() { return peerratio::Smoke() ? 1 : 5; }

BENCHMARK(BM_Head_Ours)
    ->Iterations(1)
    ->Repetitions(Repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Head_WholeTree)
    ->Iterations(1)
    ->Repetitions(Repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Points_Ours)
    ->Iterations(1)
    ->Repetitions(Repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Points_WholeTree)
    ->Iterations(1)
    ->Repetitions(Repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

#define CORVANE_FORM_BENCHMARK(name) \
  BENCHMARK(name)->Iterations(1)->Repetitions(Repetitions())->UseManualTime()->Unit(benchmark::kMillisecond)
CORVANE_FORM_BENCHMARK(BM_Utf16_Ours);
CORVANE_FORM_BENCHMARK(BM_Utf16_Utf8Twin);
CORVANE_FORM_BENCHMARK(BM_Utf16_OldCopies);
CORVANE_FORM_BENCHMARK(BM_Latin1_Ours);
CORVANE_FORM_BENCHMARK(BM_Latin1_Utf8Twin);
CORVANE_FORM_BENCHMARK(BM_Latin1_OldCopies);
CORVANE_FORM_BENCHMARK(BM_Undeclared_Ours);
CORVANE_FORM_BENCHMARK(BM_Undeclared_Utf8Twin);

}  // namespace

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv, {{"_Ours", "_WholeTree"}, {"_Ours", "_OldCopies"}, {"_Ours", "_Utf8Twin"}});
}
