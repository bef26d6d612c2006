/*
 * CGpxFile.cpp — GPX 1.0 track documents: writer, reader, encodings.
 *
 * Sample of a written file (tabs shown as two blanks):
 *   <?xml version="1.0" encoding="utf-8" standalone="yes"?>
 *   <gpx version="1.0" creator="ExpertGPS 1.1 - http://www.topografix.com" …>
 *     <name>track2015-04-10T01:58:24Z</name>
 *     <time>2015-04-10T01:58:24Z</time>
 *     <trk>
 *       <name>Walk</name>
 *       <number>3</number>
 *       <extensions xmlns="…">
 *         <color>255</color> <visible>1</visible> <vacuated>0</vacuated>
 *         <length>12.500000</length> <starttime>…</starttime> <endtime>…</endtime>
 *       </extensions>
 *       <trkseg>
 *         <trkpt lat="22.543210" lon="114.054321"><ele>12.000000</ele><time>…</time></trkpt>
 *
 * Head fields read (children of trk's extensions, or of trk itself when it
 * has no extensions element; name and number always of trk):
 *   name       text, cut to 63 bytes      number     integer → count
 *   color      integer                    visible    integer
 *   vacuated   integer                    length     decimal, metres
 *   area       decimal, m²                starttime  date-time (empty: now)
 *   endtime    date-time (empty: now)
 */
#include "CGpxFile.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "CTime64.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

using Document = rapidxml::xml_document<char>;
using Node = rapidxml::xml_node<char>;

constexpr const char* kCreator = "ExpertGPS 1.1 - http://www.topografix.com";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/0";
constexpr const char* kSchemaLocation = "http://www.topografix.com/GPX/1/0 http://www.topografix.com/GPX/1/0/gpx.xsd";
// Namespace of the track head values that GPX 1.0 has no element for.
constexpr const char* kExtensionNamespace = "urn:x-trailkeep:gpx-track-head:1";
// Element nesting beyond this is refused before parsing (the parser
// recurses once per level).  GPX with vendor extensions stays below 10.
constexpr int kMaxDepth = 256;
constexpr size_t kNameBytes = 63;

// ---- text helpers -----------------------------------------------------------

struct Text {
  const char* p = "";
  size_t n = 0;
};

// The character data of an element: its value, else its first data or CDATA
// child (RapidXml sets the value only from plain data).
Text NodeText(const Node* node) {
  Text t;
  if (!node) return t;
  if (node->value_size() > 0) return Text{node->value(), node->value_size()};
  for (const Node* c = node->first_node(); c; c = c->next_sibling()) {
    if ((c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata) && c->value_size() > 0) {
      return Text{c->value(), c->value_size()};
    }
  }
  return t;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Longest leading decimal number after blanks; 0 when there is none or it is
// not finite.
double LeadingDouble(Text t) {
  size_t i = 0;
  while (i < t.n && IsBlank(t.p[i])) ++i;
  if (i < t.n && t.p[i] == '+') ++i;
  double v = 0;
  auto r = std::from_chars(t.p + i, t.p + t.n, v, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

long long LeadingInteger(Text t) {
  size_t i = 0;
  while (i < t.n && IsBlank(t.p[i])) ++i;
  if (i < t.n && t.p[i] == '+') ++i;
  long long v = 0;
  auto r = std::from_chars(t.p + i, t.p + t.n, v, 10);
  return r.ec == std::errc() ? v : 0;
}

// Reads an unsigned decimal field of at most maxDigits digits.
bool Digits(const char*& p, const char* end, int maxDigits, int& value) {
  int n = 0;
  value = 0;
  while (p < end && *p >= '0' && *p <= '9' && n < maxDigits) {
    value = value * 10 + (*p - '0');
    ++p;
    ++n;
  }
  return n > 0;
}

int64_t NowUtc() {
  SYSTEMTIME st;
  GetSystemTime(&st);
  return SystemTimeToTimet(st, nullptr);
}

// A date-time element: empty text stands for now; a text that is no
// date-time gives 0 (no time).
int64_t TimeOfElement(const Node* node) {
  Text t = NodeText(node);
  size_t i = 0;
  while (i < t.n && IsBlank(t.p[i])) ++i;
  if (i == t.n) return NowUtc();
  int64_t v = 0;
  return CGpxFile::ParseTime(t.p + i, t.n - i, v) ? v : 0;
}

// Text safe for an XML 1.0 document: valid UTF-8 (bad bytes become U+FFFD)
// without control characters, cut to maxBytes at a character boundary.
std::string CleanXmlText(const char* utf8, size_t maxBytes) {
  std::wstring wide = platform::Utf8ToWide(std::string(utf8 ? utf8 : ""));
  std::wstring kept;
  for (wchar_t c : wide) {
    bool ok = c == L'\t' || c == L'\n' || c == L'\r' || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c < 0xFFFE) ||
              (c >= 0x10000 && c <= 0x10FFFF);
    if (ok) kept.push_back(c);
  }
  std::string out;
  for (wchar_t c : kept) {
    std::string one = platform::WideToUtf8(std::wstring(1, c));
    if (out.size() + one.size() > maxBytes) break;
    out += one;
  }
  return out;
}

// Copies at most kNameBytes bytes of t into a 64-byte name, not splitting a
// UTF-8 character.
void CopyName(Text t, char (&name)[64]) {
  size_t n = t.n < kNameBytes ? t.n : kNameBytes;
  if (n < t.n) {
    while (n > 0 && (static_cast<unsigned char>(t.p[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(name, t.p, n);
  name[n] = 0;
}

// ---- file reading -----------------------------------------------------------

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = GetFileSize(h, &high);
  bool ok = !(low == INVALID_FILE_SIZE && GetLastError() != 0) && high == 0 && low <= kMaxGpxFileSize;
  if (ok) {
    bytes.resize(low);
    size_t got = 0;
    while (ok && got < bytes.size()) {
      DWORD n = 0;
      ok = ReadFile(h, &bytes[got], static_cast<DWORD>(bytes.size() - got), &n, nullptr) != 0;
      if (n == 0) break;
      got += n;
    }
    bytes.resize(got);
  }
  CloseHandle(h);
  return ok;
}

// The document as UTF-8, byte-order mark removed.  UTF-16 files (marked,
// or recognised by their first '<') are converted in memory.
std::string ToUtf8Document(const std::string& raw) {
  auto at = [&](size_t i) { return i < raw.size() ? static_cast<unsigned char>(raw[i]) : 0x100u; };
  bool le = (at(0) == 0xFF && at(1) == 0xFE) || (at(0) == '<' && at(1) == 0);
  bool be = (at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) == '<');
  if (le || be) {
    size_t skip = (at(0) == 0xFF || at(0) == 0xFE) ? 2 : 0;
    std::string units = raw.substr(skip);
    if (be) {
      for (size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
    }
    return platform::WideToUtf8(platform::Utf16LeToWide(units.data(), units.size()));
  }
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return raw.substr(3);
  return raw;
}

// True when elements nest deeper than limit (a cheap scan ahead of the
// recursive parser; comments, CDATA, declarations and quoted attribute
// values are stepped over).
bool NestsTooDeep(const std::string& s, int limit) {
  int depth = 0;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    if (s[i] != '<') {
      ++i;
      continue;
    }
    if (s.compare(i, 4, "<!--") == 0) {
      size_t e = s.find("-->", i + 4);
      if (e == std::string::npos) return false;
      i = e + 3;
      continue;
    }
    if (s.compare(i, 9, "<![CDATA[") == 0) {
      size_t e = s.find("]]>", i + 9);
      if (e == std::string::npos) return false;
      i = e + 3;
      continue;
    }
    char next = i + 1 < n ? s[i + 1] : 0;
    if (next == '?' || next == '!' || next == '/') {
      if (next == '/') --depth;
      size_t e = s.find('>', i + 1);
      if (e == std::string::npos) return false;
      i = e + 1;
      continue;
    }
    size_t j = i + 1;
    char quote = 0;
    for (; j < n; ++j) {
      char c = s[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (j >= n) return false;
    if (s[j - 1] != '/' && ++depth > limit) return true;
    i = j + 1;
  }
  return false;
}

// The file name part of a device path.
std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool HasGpxExtension(const std::wstring& path, bool needBaseName) {
  std::wstring name = FileNameOf(path);
  size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring ext = name.substr(dot + 1);
  if (ext != L"gpx" && ext != L"GPX") return false;
  return !needBaseName || dot > 0;
}

// ---- writing ----------------------------------------------------------------

std::string Fixed6(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

class Builder {
 public:
  explicit Builder(Document& doc) : doc_(doc) {}
  Node* Element(Node* parent, const char* name, const std::string& value = std::string()) {
    Node* n = doc_.allocate_node(rapidxml::node_element, name,
                                 value.empty() ? nullptr : doc_.allocate_string(value.c_str(), value.size() + 1),
                                 0, value.size());
    parent->append_node(n);
    return n;
  }
  void Attribute(Node* node, const char* name, const std::string& value) {
    node->append_attribute(
        doc_.allocate_attribute(name, doc_.allocate_string(value.c_str(), value.size() + 1), 0, value.size()));
  }

 private:
  Document& doc_;
};

}  // namespace

// ---- GpxTrackData -------------------------------------------------------------

GpxTrackData::GpxTrackData(std::vector<TckPt>& pointList)
    : name{}, count(0), color(0), visible(0), vacuated(0), length(0), area(0), startTime(0), endTime(0),
      points(pointList) {}

// ---- CGpxFile -----------------------------------------------------------------

CGpxFile::CGpxFile() : m_metadata{}, m_data(nullptr) {}

CGpxFile::~CGpxFile() = default;

void CGpxFile::SetMetadata(const GpxMetadata& metadata) { m_metadata = metadata; }

void CGpxFile::SetTrackData(GpxTrackData* data) { m_data = data; }

GpxMetadata CGpxFile::MakeTrackMetadata() {
  GpxMetadata md{};
  SYSTEMTIME st;
  GetLocalTime(&st);
  char text[48];
  std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02dZ", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond);
  std::snprintf(md.name, sizeof md.name, "track%s", text);
  std::snprintf(md.time, sizeof md.time, "%s", text);
  return md;
}

std::string CGpxFile::FormatTime(int64_t t) {
  SYSTEMTIME st;
  TimetToSystemTime(static_cast<time_t>(t), &st);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond);
  return text;
}

// Accepts year-month-day 'T' hour:minute:second with optional fraction and
// zone ("Z", "+hh:mm", "-hhmm"); fields may have fewer digits than usual
// ("2014-5-1T8:30:15"), as the device's own parser allowed.
bool CGpxFile::ParseTime(const char* text, size_t length, int64_t& t) {
  const char* p = text;
  const char* end = text + length;
  while (p < end && IsBlank(*p)) ++p;
  int year, month, day, hour, minute, second = 0;
  if (!Digits(p, end, 4, year) || p >= end || *p++ != '-') return false;
  if (!Digits(p, end, 2, month) || p >= end || *p++ != '-') return false;
  if (!Digits(p, end, 2, day) || p >= end || (*p != 'T' && *p != 't')) return false;
  ++p;
  if (!Digits(p, end, 2, hour) || p >= end || *p++ != ':') return false;
  if (!Digits(p, end, 2, minute)) return false;
  if (p < end && *p == ':') {
    ++p;
    if (!Digits(p, end, 2, second)) return false;
  }
  if (p < end && (*p == '.' || *p == ',')) {
    ++p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
  }
  int offsetSeconds = 0;
  if (p < end && (*p == '+' || *p == '-')) {
    int sign = *p == '-' ? -1 : 1;
    ++p;
    int oh = 0, om = 0;
    if (!Digits(p, end, 2, oh)) return false;
    if (p < end && *p == ':') ++p;
    Digits(p, end, 2, om);
    offsetSeconds = sign * (oh * 3600 + om * 60);
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second > 59 ? 59 : second);
  int64_t v = SystemTimeToTimet(st, nullptr);
  if (v == -1) return false;
  t = v - offsetSeconds;
  return true;
}

int CGpxFile::Save(const std::wstring& path) {
  if (!m_data || path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const GpxTrackData& data = *m_data;
  Document doc;
  Builder b(doc);

  Node* decl = doc.allocate_node(rapidxml::node_declaration);
  doc.append_node(decl);
  b.Attribute(decl, "version", "1.0");
  b.Attribute(decl, "encoding", "utf-8");
  b.Attribute(decl, "standalone", "yes");

  Node* gpx = b.Element(&doc, "gpx");
  b.Attribute(gpx, "version", "1.0");
  b.Attribute(gpx, "creator", kCreator);
  b.Attribute(gpx, "xmlns:xsi", kXsiNamespace);
  b.Attribute(gpx, "xmlns", kGpxNamespace);
  b.Attribute(gpx, "xsi:schemaLocation", kSchemaLocation);

  const struct {
    const char* element;
    const char* text;
  } meta[] = {{"name", m_metadata.name}, {"desc", m_metadata.desc},       {"author", m_metadata.author},
              {"email", m_metadata.email}, {"url", m_metadata.url},       {"urlname", m_metadata.urlname},
              {"time", m_metadata.time},   {"keywords", m_metadata.keywords}};
  for (const auto& m : meta) {
    std::string text = CleanXmlText(std::string(m.text, strnlen(m.text, sizeof m_metadata.name)).c_str(), 63);
    if (!text.empty()) b.Element(gpx, m.element, text);
  }
  if (m_metadata.minlat != 0 || m_metadata.minlon != 0 || m_metadata.maxlat != 0 || m_metadata.maxlon != 0) {
    Node* bounds = b.Element(gpx, "bounds");
    b.Attribute(bounds, "minlat", Fixed6(m_metadata.minlat));
    b.Attribute(bounds, "minlon", Fixed6(m_metadata.minlon));
    b.Attribute(bounds, "maxlat", Fixed6(m_metadata.maxlat));
    b.Attribute(bounds, "maxlon", Fixed6(m_metadata.maxlon));
  }

  Node* trk = b.Element(gpx, "trk");
  std::string name = CleanXmlText(std::string(data.name, strnlen(data.name, sizeof data.name)).c_str(), kNameBytes);
  if (!name.empty()) b.Element(trk, "name", name);
  if (data.count != 0) b.Element(trk, "number", std::to_string(data.count));
  Node* ext = b.Element(trk, "extensions");
  b.Attribute(ext, "xmlns", kExtensionNamespace);
  b.Element(ext, "color", std::to_string(static_cast<int>(data.color)));
  b.Element(ext, "visible", std::to_string(data.visible));
  b.Element(ext, "vacuated", std::to_string(data.vacuated));
  float length = static_cast<float>(data.length);
  float area = static_cast<float>(data.area);
  if (std::isfinite(length) && std::fabs(length) > 1e-6) b.Element(ext, "length", Fixed6(length));
  if (std::isfinite(area) && std::fabs(area) > 1e-6) b.Element(ext, "area", Fixed6(area));
  if (data.startTime != 0) b.Element(ext, "starttime", FormatTime(data.startTime));
  if (data.endTime != 0) b.Element(ext, "endtime", FormatTime(data.endTime));

  Node* seg = b.Element(trk, "trkseg");
  for (const TckPt& pt : data.points) {
    if (!std::isfinite(pt.latitude) || !std::isfinite(pt.longitude) || std::fabs(pt.latitude) > 90 ||
        std::fabs(pt.longitude) > 180) {
      continue;  // the schema admits no such position
    }
    Node* p = b.Element(seg, "trkpt");
    b.Attribute(p, "lat", Fixed6(pt.latitude));
    b.Attribute(p, "lon", Fixed6(pt.longitude));
    float ele = static_cast<float>(pt.altitude);
    uint64_t bits;
    std::memcpy(&bits, &pt.altitude, sizeof bits);
    if (bits != 0 && std::isfinite(ele)) b.Element(p, "ele", Fixed6(ele));
    if (pt.time != 0) b.Element(p, "time", FormatTime(pt.time));
  }

  std::string printed;
  rapidxml::print(std::back_inserter(printed), doc);
  // The device wrote its documents through a text-mode stream: CR LF.
  std::string out = "\xEF\xBB\xBF";
  out.reserve(printed.size() + printed.size() / 8 + 3);
  for (char c : printed) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return platform::ReplaceFileAtomically(path, out.data(), out.size()) ? 1 : 0;
}

int CGpxFile::LoadTrack(const std::wstring& path, GpxTrackData& data) { return Load(path, data, Part::kAll); }

int CGpxFile::LoadHeadInfo(const std::wstring& path, GpxTrackData& data) { return Load(path, data, Part::kHead); }

int CGpxFile::LoadPoints(const std::wstring& path, GpxTrackData& data) { return Load(path, data, Part::kPoints); }

int CGpxFile::Load(const std::wstring& path, GpxTrackData& data, Part part) {
  if (!HasGpxExtension(path, part != Part::kAll)) return 0;
  std::string raw;
  if (!ReadWholeFile(path, raw)) return 0;
  std::string text = ToUtf8Document(raw);
  raw.clear();
  if (NestsTooDeep(text, kMaxDepth)) return 0;
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  text.clear();

  Document doc;
  try {
    // Default parsing plus closing-tag checks: a document whose tags do
    // not pair up is refused rather than read in some guessed shape.
    doc.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
  } catch (const rapidxml::parse_error&) {
    return 0;
  }
  const Node* root = doc.first_node();
  if (!root || std::strcmp(root->name(), "gpx") != 0) return 0;
  const Node* trk = root->first_node("trk");
  if (!trk) return 0;
  const Node* seg = trk->first_node("trkseg");
  if (!seg) return 0;
  if (part != Part::kAll && !seg->first_node("trkpt")) return 0;

  if (part != Part::kPoints) {
    if (const Node* n = trk->first_node("name")) CopyName(NodeText(n), data.name);
    if (const Node* n = trk->first_node("number")) data.count = static_cast<uint32_t>(LeadingInteger(NodeText(n)));
    const Node* ext = trk->first_node("extensions");
    const Node* head = ext ? ext : trk;
    if (const Node* n = head->first_node("color")) data.color = static_cast<uint32_t>(LeadingInteger(NodeText(n)));
    if (const Node* n = head->first_node("visible")) data.visible = static_cast<int>(LeadingInteger(NodeText(n)));
    if (const Node* n = head->first_node("vacuated")) data.vacuated = static_cast<int>(LeadingInteger(NodeText(n)));
    if (const Node* n = head->first_node("length")) data.length = LeadingDouble(NodeText(n));
    if (const Node* n = head->first_node("area")) data.area = LeadingDouble(NodeText(n));
    if (const Node* n = head->first_node("starttime")) data.startTime = TimeOfElement(n);
    if (const Node* n = head->first_node("endtime")) data.endTime = TimeOfElement(n);
  }
  if (part != Part::kHead) {
    for (const Node* p = seg->first_node("trkpt"); p; p = p->next_sibling("trkpt")) {
      TckPt pt{};
      if (const auto* a = p->first_attribute("lat")) pt.latitude = LeadingDouble(Text{a->value(), a->value_size()});
      if (const auto* a = p->first_attribute("lon")) pt.longitude = LeadingDouble(Text{a->value(), a->value_size()});
      if (const Node* e = p->first_node("ele")) pt.altitude = LeadingDouble(NodeText(e));
      if (const Node* t = p->first_node("time")) pt.time = TimeOfElement(t);
      data.points.push_back(pt);
    }
  }
  return 1;
}
