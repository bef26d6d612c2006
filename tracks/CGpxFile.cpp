/*
 * CGpxFile.cpp — GPX 1.0 track documents: writer, reader, encodings.
 *
 * Sample of a written file (tabs shown as two blanks):
 *   <?xml version="1.0" encoding="utf-8" standalone="yes"?>
 *   <gpx version="1.0" creator="Corvane 1.0.0" …>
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
 * has no extensions element; name always of trk):
 *   name       text, cut to 63 bytes      color      integer
 *   visible    integer                    vacuated   integer
 *   length     decimal, metres            area       decimal, m²
 *   starttime  date-time (empty: none)    endtime    date-time (empty: none)
 * count is the number of points with a usable position in the trksegs of the first trk.
 */
#include "CGpxFile.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>
#include <iconv.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "platform/XmlNesting.h"
#include "CTime64.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/UndeclaredText.h"
#include "platform/Utf8.h"
#include "platform/XmlDecoding.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

using Document = rapidxml::xml_document<char>;
using Node = rapidxml::xml_node<char>;

// The writing program: this system, with its version.
constexpr const char* kCreator = "Corvane " CORVANE_VERSION;
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/0";
constexpr const char* kSchemaLocation = "http://www.topografix.com/GPX/1/0 http://www.topografix.com/GPX/1/0/gpx.xsd";
// Namespace of the track head values that GPX 1.0 has no element for.
constexpr const char* kExtensionNamespace = "urn:x-trailkeep:gpx-track-head:1";
// Element nesting beyond this is refused before parsing (the parser
// recurses once per level).  GPX with vendor extensions stays below 10.
constexpr int kMaxDepth = 256;
constexpr size_t kNameBytes = 63;
// Metres: an altitude beyond this either way is written as none.
constexpr double kMostAltitude = 1e6;

// ---- text helpers -----------------------------------------------------------

struct Text {
  const char* p = "";
  size_t n = 0;
};

// The character data of an element: its data and CDATA children in order,
// so text on both sides of a comment or a CDATA section is whole (RapidXml
// gives the element only its first piece of data as its value).  One piece,
// the usual case, is used where it lies; several are joined.  Used in the
// expression that makes it: LeadingDouble(NodeText(e).text()).
class NodeText {
 public:
  explicit NodeText(const Node* node) {
    for (const Node* c = node ? node->first_node() : nullptr; c; c = c->next_sibling()) {
      if ((c->type() != rapidxml::node_data && c->type() != rapidxml::node_cdata) || c->value_size() == 0)
        continue;
      if (text_.n == 0) {
        text_ = Text{c->value(), c->value_size()};
        continue;
      }
      if (joined_.empty()) joined_.assign(text_.p, text_.n);
      joined_.append(c->value(), c->value_size());
      text_ = Text{joined_.data(), joined_.size()};
    }
  }
  NodeText(const NodeText&) = delete;
  NodeText& operator=(const NodeText&) = delete;
  Text text() const { return text_; }

 private:
  Text text_;
  std::string joined_;
};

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

// A date-time element; empty text or a text that is no date-time gives 0
// (no time).
int64_t TimeOfElement(const Node* node) {
  const NodeText text(node);
  int64_t v = 0;
  return CGpxFile::ParseTime(text.text().p, text.text().n, v) ? v : 0;
}

// A coordinate attribute: a finite decimal number within +-limit, the whole
// value (blanks around it allowed); false for a missing, empty, textual,
// infinite or out-of-range value.
bool Coordinate(const rapidxml::xml_attribute<char>* a, double limit, double& out) {
  if (!a) return false;
  const char* p = a->value();
  const char* end = p + a->value_size();
  while (p < end && IsBlank(*p)) ++p;
  while (end > p && IsBlank(end[-1])) --end;
  if (p < end && *p == '+') ++p;
  double v = 0;
  auto r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || std::fabs(v) > limit) return false;
  out = v;
  return true;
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

// A name's bytes as UTF-8: as they are when they are UTF-8; otherwise (a
// file that declares no encoding but was written in another) by the rule
// shared with the engine's reader (platform/UndeclaredText.h), weighed over
// the whole document (whole), so a save and reload keep the text rather
// than replacement characters.
std::string NameUtf8(Text t, const platform::UndeclaredEvidence& whole);

// ---- file reading -----------------------------------------------------------

// The whole file; false when it cannot be read or is larger than a track
// file can be (then *tooLarge, when given, is set).
bool ReadWholeFile(const std::wstring& path, std::string& bytes, bool* tooLarge = nullptr) {
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  SetLastError(0);
  DWORD low = GetFileSize(h, &high);
  const bool sized = !(low == INVALID_FILE_SIZE && GetLastError() != 0);
  if (sized && (high != 0 || low > kMaxGpxFileSize) && tooLarge) *tooLarge = true;
  bool ok = sized && high == 0 && low <= kMaxGpxFileSize;
  if (ok) {
    // Room behind the file for decoding it where it lies (DecodeInPlace):
    // text of another encoding may grow as UTF-8.  The room is only
    // reserved, so it takes no memory unless a decoding uses it.
    bytes.reserve(static_cast<size_t>(low) + low / 2 + 64);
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

// ---- encodings ----------------------------------------------------------------

// Converts in between two iconv encodings; false when either is unknown or
// the input holds a sequence invalid in its encoding.
bool Iconv(const std::string& to, const std::string& from, const std::string& in, std::string& out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(in.size() + 16, '\0');  // grown on E2BIG
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t used = 0;
  bool ok = true;
  for (bool flushing = false;;) {
    char* dst = &out[used];
    size_t dstLeft = out.size() - used;
    size_t rc = flushing ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      ok = false;  // EILSEQ, or EINVAL: a sequence cut off at the end
      break;
    }
    if (flushing) break;
    flushing = true;
  }
  iconv_close(cd);
  out.resize(ok ? used : 0);
  return ok;
}

// How a document was stored, so that a rewrite stores it the same way.
using Encoding = platform::XmlEncoding;

// The document made UTF-8 where it lies; false when it cannot be read or
// would be longer than kMaxGpxFileSize (then *tooLarge, when given, is set).
bool DecodeInPlace(std::string& text, Encoding& enc, bool* tooLarge = nullptr) {
  return platform::DecodeXmlInPlace(text, kMaxGpxFileSize, enc, tooLarge);
}

// The same, into a copy.
bool DecodeDocument(const std::string& raw, std::string& text, Encoding& enc, bool* tooLarge = nullptr) {
  text = raw;
  return DecodeInPlace(text, enc, tooLarge);
}

std::string NameUtf8(Text t, const platform::UndeclaredEvidence& whole) {
  const std::string bytes(t.p, t.n);
  if (platform::UndeclaredTextIsUtf8(bytes, whole)) return bytes;
  return platform::WideToUtf8(platform::UndeclaredTextToWide(bytes, whole));
}

// The UTF-8 document stored as enc describes; false when a character cannot
// be written in it.
bool EncodeDocument(const std::string& text, const Encoding& enc, std::string& raw) {
  switch (enc.form) {
    case Encoding::kUtf8:
      raw = (enc.bom ? "\xEF\xBB\xBF" : "") + text;
      return true;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      std::string units = platform::WideToUtf16Le(platform::Utf8ToWide(text));
      if (enc.form == Encoding::kUtf16Be) {
        for (size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
      }
      raw = enc.bom ? (enc.form == Encoding::kUtf16Le ? "\xFF\xFE" : "\xFE\xFF") + units : units;
      return true;
    }
    case Encoding::kOther:
      return Iconv(enc.decode, "UTF-8", text, raw);
  }
  return false;
}

// ---- structure scan -----------------------------------------------------------
//
// The parser recurses once per element level and would overflow the stack on
// absurd nesting, so the depth is measured before it runs by the check that
// reads the text as the parser does (platform::XmlNestingWithin).  The same scan
// gives the byte spans of the elements that a head rewrite replaces.

// An element found by the scan; offsets into the scanned text.
struct ScannedElement {
  size_t begin = 0;         // its '<'
  size_t nameBegin = 0;
  size_t nameEnd = 0;
  size_t contentBegin = 0;  // after the start tag ('>' or "/>")
  size_t contentEnd = 0;    // the '<' of the end tag (contentBegin when empty)
  size_t end = 0;           // after the end tag; 0 while unclosed
  int parent = -1;          // index of the parent element, -1 for the root level

  std::string_view Name(const std::string& text) const {
    return std::string_view(text).substr(nameBegin, nameEnd - nameBegin);
  }
};

// The elements of a document that passed the nesting check, those at depth
// <= keepDepth, by start.
class ElementSpans : public platform::XmlElementListener {
 public:
  ElementSpans(const std::string& text, int keepDepth) : base_(text.c_str()), keepDepth_(keepDepth) {}

  void Start(const char* tag, const char* name, const char* nameEnd, const char* contentBegin, bool empty,
             int depth) override {
    int index = -1;
    if (depth <= keepDepth_) {
      ScannedElement e;
      e.begin = Offset(tag);
      e.nameBegin = Offset(name);
      e.nameEnd = Offset(nameEnd);
      e.contentBegin = Offset(contentBegin);
      if (empty) e.contentEnd = e.end = e.contentBegin;
      e.parent = open_.empty() ? -1 : open_.back();
      index = static_cast<int>(elements.size());
      elements.push_back(e);
    }
    if (!empty) open_.push_back(index);
  }

  void End(const char* tag, const char* end) override {
    if (open_.empty()) return;
    if (open_.back() >= 0) {
      elements[open_.back()].contentEnd = Offset(tag);
      elements[open_.back()].end = Offset(end);
    }
    open_.pop_back();
  }

  std::vector<ScannedElement> elements;

 private:
  size_t Offset(const char* p) const { return static_cast<size_t>(p - base_); }

  const char* base_;
  int keepDepth_;
  std::vector<int> open_;  // per open level: index in elements, or -1
};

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

// Stand-ins for a text's own line ends while the document is printed: the
// printer's line ends become CR LF, a text's must come back as written.
// Control characters are cleaned out of every text, so neither occurs.
constexpr char kTextLf = '\x01';
constexpr char kTextCr = '\x02';

class Builder {
 public:
  explicit Builder(Document& doc) : doc_(doc) {}
  Node* Element(Node* parent, const char* name, std::string value = std::string()) {
    for (char& c : value) {
      if (c == '\n') c = kTextLf;
      if (c == '\r') c = kTextCr;
    }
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
    : name{}, count(0), color(0), visible(0), vacuated(0), length(0), area(0), startTime(0), endTime(0), dropped(0),
      points(pointList) {}

// ---- CGpxFile -----------------------------------------------------------------

CGpxFile::CGpxFile() : m_metadata{}, m_data(nullptr) {}

CGpxFile::~CGpxFile() = default;

void CGpxFile::SetMetadata(const GpxMetadata& metadata) { m_metadata = metadata; }

void CGpxFile::SetTrackData(GpxTrackData* data) { m_data = data; }

GpxMetadata CGpxFile::MakeTrackMetadata() {
  GpxMetadata md{};
  // The "Z" says UTC: the clock's UTC, whatever zone the device shows.
  SYSTEMTIME st;
  GetSystemTime(&st);
  char text[48];
  std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02dZ", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond);
  std::snprintf(md.name, sizeof md.name, "track%s", text);
  std::snprintf(md.time, sizeof md.time, "%s", text);
  return md;
}

std::string CGpxFile::FormatTime(int64_t t) {
  // Whole 64-bit seconds; the calendar covers years 1601 to 9999 here.
  constexpr int64_t kFirst = -11644473600LL;  // 1601-01-01T00:00:00Z
  constexpr int64_t kLast = 253402300799LL;   // 9999-12-31T23:59:59Z
  if (t < kFirst || t > kLast) return std::string();
  SYSTEMTIME st{};
  CTime64::INT64TimeToSystemTime(t * 10000000LL + kEpochDifference100ns, st);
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
  // -1 is also the converter's "invalid date" (31 February …); the one
  // valid date it stands for is the last second of 1969.
  if (v == -1 && !(year == 1969 && month == 12 && day == 31 && hour == 23 && minute == 59 && second >= 59)) {
    return false;
  }
  t = v - offsetSeconds;
  return true;
}

int CGpxFile::Save(const std::wstring& path) {
  if (!m_data || path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const GpxTrackData& data = *m_data;
  if (data.points.size() > kMaxGpxPoints) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return 0;
  }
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
  const std::string start = data.startTime != 0 ? FormatTime(data.startTime) : std::string();
  const std::string end = data.endTime != 0 ? FormatTime(data.endTime) : std::string();
  if (!start.empty()) b.Element(ext, "starttime", start);
  if (!end.empty()) b.Element(ext, "endtime", end);

  // One trkseg per segment; a segment whose points all went is left out,
  // but the track always has one.
  Node* seg = b.Element(trk, "trkseg");
  size_t nextSegment = 0;
  for (size_t i = 0; i < data.points.size(); ++i) {
    const TckPt& pt = data.points[i];
    if (nextSegment < data.segments.size() && data.segments[nextSegment] <= i) {
      while (nextSegment < data.segments.size() && data.segments[nextSegment] <= i) ++nextSegment;
      if (seg->first_node()) seg = b.Element(trk, "trkseg");
    }
    if (!std::isfinite(pt.latitude) || !std::isfinite(pt.longitude) || std::fabs(pt.latitude) > 90 ||
        std::fabs(pt.longitude) > 180) {
      continue;  // the schema admits no such position
    }
    Node* p = b.Element(seg, "trkpt");
    b.Attribute(p, "lat", Fixed6(pt.latitude));
    b.Attribute(p, "lon", Fixed6(pt.longitude));
    // +0.0 is the point's "no altitude"; one beyond any on or above the
    // earth is none either, and its digits would not pass as a decimal.
    float ele = static_cast<float>(pt.altitude);
    uint64_t bits;
    std::memcpy(&bits, &pt.altitude, sizeof bits);
    if (bits != 0 && std::isfinite(ele) && std::fabs(ele) <= kMostAltitude) b.Element(p, "ele", Fixed6(ele));
    const std::string time = pt.time != 0 ? FormatTime(pt.time) : std::string();
    if (!time.empty()) b.Element(p, "time", time);
  }

  std::string printed;
  rapidxml::print(std::back_inserter(printed), doc);
  // The device wrote its documents through a text-mode stream: CR LF.
  std::string out = "\xEF\xBB\xBF";
  out.reserve(printed.size() + printed.size() / 8 + 3);
  for (char c : printed) {
    if (c == kTextLf) {
      out += "&#10;";
    } else if (c == kTextCr) {
      out += "&#13;";
    } else {
      if (c == '\n') out += '\r';
      out += c;
    }
  }
  if (out.size() > kMaxGpxFileSize) {
    // Never write what the reader would refuse (kMaxGpxPoints keeps every
    // track below this; the check stays for safety).
    SetLastError(ERROR_FILE_TOO_LARGE);
    return 0;
  }
  return platform::ReplaceFileAtomically(path, out.data(), out.size()) ? 1 : 0;
}

int CGpxFile::LoadTrack(const std::wstring& path, GpxTrackData& data) { return Load(path, data, Part::kAll); }

int CGpxFile::LoadHeadInfo(const std::wstring& path, GpxTrackData& data) { return Load(path, data, Part::kHead); }

int CGpxFile::LoadPoints(const std::wstring& path, GpxTrackData& data) { return Load(path, data, Part::kPoints); }

int CGpxFile::Load(const std::wstring& path, GpxTrackData& data, Part part) {
  m_bDamaged = m_bTooLarge = false;
  if (!HasGpxExtension(path, part != Part::kAll)) return 0;
  std::string text;
  if (!ReadWholeFile(path, text, &m_bTooLarge)) {
    m_bDamaged = m_bTooLarge;
    return 0;
  }
  // A UTF-8 file is read where it lies: a track file may be tens of
  // megabytes, and no second copy of it is made.
  Encoding enc;
  if (!DecodeInPlace(text, enc)) {
    m_bDamaged = true;
    return 0;
  }
  return ParseInPlace(text, data, part, &m_bDamaged);
}

namespace {

// XML's own line-end rule (a CR LF or a lone CR is read as LF) applied to
// the whole document in place, before parsing; the parser leaves it out.
// A line end written as a character reference stays as written.
void NormalizeLineEnds(std::string& text) {
  size_t out = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '\r') {
      c = '\n';
      if (i + 1 < n && text[i + 1] == '\n') ++i;
    }
    text[out++] = c;
  }
  text.resize(out);
}

// Where the parts of a document lie that the reader parses one at a time:
// every element below a track segment of the first track (depth 4), and
// every other child of the root (depth 2), as byte spans in document order.
// What is left once they are parsed and blanked is small and is parsed
// whole, so a document of hundreds of thousands of points never stands as
// one tree.
class PieceSpans : public platform::XmlElementListener {
 public:
  // 12 bytes a piece: a document of the reader's largest size holds some
  // half a million.  Offsets fit, as ParseInPlace takes no text of 4 GiB.
  struct Piece {
    uint32_t begin;
    uint32_t end;
    int32_t segment;  // index of its trkseg; -1 for a child of the root
  };

  explicit PieceSpans(const char* base) : base_(base) {}

  void Start(const char* tag, const char* name, const char* nameEnd, const char* contentBegin, bool empty,
             int depth) override {
    const std::string_view n(name, static_cast<size_t>(nameEnd - name));
    Kind parent = open_.empty() ? kOther : open_.back().kind;
    Kind kind = kOther;
    if (depth == 1) {
      kind = roots_++ == 0 ? kRoot : kOther;
    } else if (depth == 2 && parent == kRoot) {
      kind = !trkSeen_ && n == "trk" ? kTrk : kPiece;
      if (kind == kTrk) trkSeen_ = true;
    } else if (depth == 3 && parent == kTrk && n == "trkseg") {
      kind = kSeg;
      ++segments;
    } else if (depth == 4 && parent == kSeg) {
      kind = kPiece;
    }
    const Open o{kind, static_cast<size_t>(tag - base_), kind == kPiece && depth == 4 ? segments - 1 : -1};
    if (empty) {
      Close(o, static_cast<size_t>(contentBegin - base_));
    } else {
      open_.push_back(o);
    }
  }

  void End(const char*, const char* end) override {
    if (open_.empty()) return;
    Close(open_.back(), static_cast<size_t>(end - base_));
    open_.pop_back();
  }

  std::vector<Piece> pieces;
  int segments = 0;

 private:
  enum Kind { kOther, kRoot, kTrk, kSeg, kPiece };
  struct Open {
    Kind kind;
    size_t begin;
    int segment;
  };
  void Close(const Open& o, size_t end) {
    if (o.kind == kPiece)
      pieces.push_back(Piece{static_cast<uint32_t>(o.begin), static_cast<uint32_t>(end), o.segment});
  }

  const char* base_;
  std::vector<Open> open_;
  int roots_ = 0;
  bool trkSeen_ = false;
};

constexpr int kParseFlags = rapidxml::parse_validate_closing_tags;

// A point of a trkpt element; false (counted as dropped) without a usable
// position.
bool ReadPoint(const Node* p, bool positionOnly, TckPt& pt) {
  pt = TckPt{};
  if (!Coordinate(p->first_attribute("lat"), 90, pt.latitude) ||
      !Coordinate(p->first_attribute("lon"), 180, pt.longitude)) {
    return false;
  }
  if (positionOnly) return true;
  if (const Node* e = p->first_node("ele")) pt.altitude = LeadingDouble(NodeText(e).text());
  if (const Node* t = p->first_node("time")) pt.time = TimeOfElement(t);
  return true;
}

}  // namespace

int CGpxFile::ParseDocument(const std::string& text, GpxTrackData& data, Part part, bool* damaged) {
  std::string copy(text);
  return ParseInPlace(copy, data, part, damaged);
}

int CGpxFile::ParseInPlace(std::string& text, GpxTrackData& data, Part part, bool* damaged) {
  bool unused = false;
  bool& broken = damaged ? *damaged : unused;
  broken = true;
  if (text.size() >= UINT32_MAX) return 0;
  NormalizeLineEnds(text);
  // Names that are not UTF-8 are judged by the whole document, weighed
  // before the points are parsed away.
  platform::UndeclaredEvidence evidence;
  if (!platform::IsUtf8Text(text)) platform::WeighUndeclaredText(text, evidence);

  PieceSpans spans(text.c_str());
  if (!platform::XmlNestingWithin(text, kMaxDepth, &spans)) return 0;
  // A reference to a character XML refuses ("&#0;", "&#xD800;") makes the
  // document not well-formed: damaged, not read with a bent name.
  if (!platform::XmlReferencesLegal(text)) return 0;
  char* const buffer = &text[0];

  // The pieces first, each parsed alone where it lies (the byte after it
  // stands in for the end of text meanwhile), then blanked.  A piece that
  // does not parse makes the document damaged, as it would parsed whole.
  // Points go straight into the caller's list, taken out again when the
  // document fails.
  std::vector<TckPt>& points = data.points;
  const size_t base = points.size();
  std::vector<size_t> starts;  // index in points of each segment's first point
  auto fail = [&]() {
    points.resize(base);
    return 0;
  };
  int lastSegment = -1;
  uint32_t kept = 0, dropped = 0;
  if (part != Part::kHead) {
    // Room for every element of the segments at once: growing the list
    // step by step would hold its old and new copies together.
    size_t most = 0;
    for (const PieceSpans::Piece& s : spans.pieces) most += s.segment >= 0 ? 1 : 0;
    points.reserve(base + most);
  }
  {
    // On the heap: a document carries a 64 KB pool, and the one below
    // another; readers run on threads of modest stacks.
    std::unique_ptr<Document> piece(new Document);
    for (const PieceSpans::Piece& s : spans.pieces) {
      const char after = buffer[s.end];
      buffer[s.end] = 0;
      piece->clear();
      try {
        piece->parse<kParseFlags>(buffer + s.begin);
      } catch (const rapidxml::parse_error&) {
        return fail();
      }
      buffer[s.end] = after;
      const Node* p = piece->first_node();
      if (s.segment >= 0 && p && std::strcmp(p->name(), "trkpt") == 0) {
        TckPt pt;
        if (!ReadPoint(p, part == Part::kHead, pt)) {
          ++dropped;
        } else {
          ++kept;
          if (s.segment != lastSegment) {
            lastSegment = s.segment;
            starts.push_back(points.size());
          }
          if (part != Part::kHead) points.push_back(pt);
        }
      }
      std::memset(buffer + s.begin, ' ', s.end - s.begin);
    }
  }

  Document doc;
  try {
    // Default parsing plus closing-tag checks: a document whose tags do
    // not pair up is refused rather than read in some guessed shape.
    doc.parse<kParseFlags>(buffer);
  } catch (const rapidxml::parse_error&) {
    return fail();
  }
  const Node* root = doc.first_node();
  if (!root || std::strcmp(root->name(), "gpx") != 0) return fail();
  // A GPX document: one without a track of points is no track, not damage.
  broken = false;
  const Node* trk = root->first_node("trk");
  if (!trk || !trk->first_node("trkseg")) return fail();
  if (part != Part::kAll && kept + dropped == 0) return fail();

  if (part != Part::kPoints) {
    if (const Node* n = trk->first_node("name")) {
      const std::string name = NameUtf8(NodeText(n).text(), evidence);
      CopyName(Text{name.c_str(), name.size()}, data.name);
    }
    const Node* ext = trk->first_node("extensions");
    const Node* head = ext ? ext : trk;
    if (const Node* n = head->first_node("color"))
      data.color = static_cast<uint32_t>(LeadingInteger(NodeText(n).text()));
    if (const Node* n = head->first_node("visible"))
      data.visible = static_cast<int>(LeadingInteger(NodeText(n).text()));
    if (const Node* n = head->first_node("vacuated"))
      data.vacuated = static_cast<int>(LeadingInteger(NodeText(n).text()));
    if (const Node* n = head->first_node("length")) data.length = LeadingDouble(NodeText(n).text());
    if (const Node* n = head->first_node("area")) data.area = LeadingDouble(NodeText(n).text());
    if (const Node* n = head->first_node("starttime")) data.startTime = TimeOfElement(n);
    if (const Node* n = head->first_node("endtime")) data.endTime = TimeOfElement(n);
  }
  // The count is that of the points read (trk's number element is the
  // track's number in GPX, not a count).  A point without a usable position
  // is left out and counted in dropped.  Every segment of the track is read;
  // segments after the first that have points are marked where they start.
  if (part != Part::kHead) {
    for (size_t i = 1; i < starts.size(); ++i) data.segments.push_back(static_cast<uint32_t>(starts[i]));
  }
  data.count = kept;
  data.dropped = dropped;
  return 1;
}

// ---- rewriting in place ---------------------------------------------------------

namespace {

// One replacement of the text between begin and end (an insertion when
// they are equal).
struct Edit {
  size_t begin;
  size_t end;
  std::string text;
};

std::string ApplyEdits(const std::string& text, std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size() + 256);
  size_t at = 0;
  for (const Edit& e : edits) {
    out.append(text, at, e.begin - at);
    out += e.text;
    at = e.end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

std::string EscapeXml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // A name's own line ends, as the writer keeps them.
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

// Every character outside ASCII as a numeric character reference, which any
// ASCII-compatible encoding can hold.
std::string AsciiWithReferences(const std::string& utf8) {
  std::string out;
  for (wchar_t c : platform::Utf8ToWide(utf8)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char ref[16];
      std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(c));
      out += ref;
    }
  }
  return out;
}

int FirstChild(const ElementSpans& scan, const std::string& text, int parent, std::string_view name) {
  for (size_t i = 0; i < scan.elements.size(); ++i) {
    const ScannedElement& e = scan.elements[i];
    if (e.parent == parent && e.Name(text) == name) return static_cast<int>(i);
  }
  return -1;
}

// The head values in the order the writer puts them, as the writer formats
// them; empty when the writer leaves the element out.
std::vector<std::pair<const char*, std::string>> HeadTexts(const GpxTrackData& d) {
  auto decimal = [](double v) {
    float f = static_cast<float>(v);
    return std::isfinite(f) && std::fabs(f) > 1e-6 ? Fixed6(f) : std::string();
  };
  return {{"color", std::to_string(static_cast<int>(d.color))},
          {"visible", std::to_string(d.visible)},
          {"vacuated", std::to_string(d.vacuated)},
          {"length", decimal(d.length)},
          {"area", decimal(d.area)},
          {"starttime", d.startTime != 0 ? CGpxFile::FormatTime(d.startTime) : std::string()},
          {"endtime", d.endTime != 0 ? CGpxFile::FormatTime(d.endTime) : std::string()}};
}

std::string ElementText(const char* name, const std::string& value, const char* attributes = "") {
  return std::string("<") + name + attributes + ">" + value + "</" + name + ">";
}

// The edit that gives an existing element a new value: its content only,
// so the tag stays as it was; the whole element (element) when it is empty
// or to be removed (element empty).
Edit ReplaceValue(const ScannedElement& e, const std::string& element, const std::string& value) {
  if (element.empty() || e.contentBegin == e.end) return Edit{e.begin, e.end, element};
  return Edit{e.contentBegin, e.contentEnd, value};
}

// A segment's text with its points in reverse order (points: its point
// elements by start): the text around and between them stays in place.
std::string ReversedSegment(const std::string& text, const std::vector<ScannedElement>& el, int seg,
                            const std::vector<int>& points) {
  const ScannedElement& source = el[static_cast<size_t>(seg)];
  std::string out;
  out.reserve(source.end - source.begin);
  size_t at = source.begin;
  for (size_t j = 0; j < points.size(); ++j) {
    const ScannedElement& slot = el[static_cast<size_t>(points[j])];
    const ScannedElement& take = el[static_cast<size_t>(points[points.size() - 1 - j])];
    out.append(text, at, slot.begin - at);
    out.append(text, take.begin, take.end - take.begin);
    at = slot.end;
  }
  out.append(text, at, source.end - at);
  return out;
}

}  // namespace

int CGpxFile::UpdateTrack(const std::wstring& path, const GpxTrackData& want, unsigned what) {
  if (!HasGpxExtension(path, true)) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string raw, text;
  Encoding enc;
  if (!ReadWholeFile(path, raw)) return 0;
  std::vector<TckPt> none;
  GpxTrackData have(none);
  bool tooLarge = false;
  if (!DecodeDocument(raw, text, enc, &tooLarge) || !ParseDocument(text, have, Part::kHead)) {
    SetLastError(tooLarge ? ERROR_FILE_TOO_LARGE : ERROR_INVALID_DATA);
    return 0;
  }
  std::string().swap(raw);  // the file's bytes are in text now
  ElementSpans scan(text, 4);
  platform::XmlNestingWithin(text, kMaxDepth, &scan);  // read with this depth already
  const int root = scan.elements.empty() ? -1 : 0;
  const int trk = root < 0 ? -1 : FirstChild(scan, text, root, "trk");
  const int seg = trk < 0 ? -1 : FirstChild(scan, text, trk, "trkseg");
  if (seg < 0) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const std::vector<ScannedElement>& el = scan.elements;
  std::vector<Edit> edits;

  std::string wantName;
  if (what & kUpdateName) {
    wantName = CleanXmlText(std::string(want.name, strnlen(want.name, sizeof want.name)).c_str(), kNameBytes);
    if (wantName != have.name) {
      std::string value = EscapeXml(wantName);
      std::string encoded;
      if (enc.form == Encoding::kOther && !Iconv(enc.encode, "UTF-8", value, encoded)) {
        value = AsciiWithReferences(value);
      }
      const int name = FirstChild(scan, text, trk, "name");
      const std::string element = wantName.empty() ? std::string() : ElementText("name", value);
      if (name >= 0) {
        edits.push_back(ReplaceValue(el[name], element, value));
      } else {
        edits.push_back({el[trk].contentBegin, el[trk].contentBegin, element});
      }
    }
  }

  const auto wanted = HeadTexts(want);
  if (what & kUpdateHead) {
    const auto current = HeadTexts(have);
    const int ext = FirstChild(scan, text, trk, "extensions");
    int box = ext;
    if (box < 0) {
      // Older files carry the head values directly in trk.
      for (const auto& f : wanted) {
        if (FirstChild(scan, text, trk, f.first) >= 0) box = trk;
      }
    }
    if (box < 0) {
      std::string values;
      for (const auto& f : wanted) {
        if (!f.second.empty()) values += ElementText(f.first, f.second);
      }
      if (wanted != current) {
        std::string attr = std::string(" xmlns=\"") + kExtensionNamespace + "\"";
        edits.push_back({el[seg].begin, el[seg].begin, ElementText("extensions", values, attr.c_str())});
      }
    } else {
      const ScannedElement& b = el[box];
      // Elements added to an extensions element of another namespace carry
      // their own.
      const bool ours = box == trk ||
                        text.substr(b.begin, b.contentBegin - b.begin).find(kExtensionNamespace) != std::string::npos;
      const std::string attr = ours ? std::string() : std::string(" xmlns=\"") + kExtensionNamespace + "\"";
      const bool emptyBox = b.contentBegin == b.end;  // <extensions/>
      std::string intoEmptyBox;
      size_t insertAt = box == trk ? el[seg].begin : b.contentBegin;
      for (size_t i = 0; i < wanted.size(); ++i) {
        const int found = FirstChild(scan, text, box, wanted[i].first);
        if (wanted[i].second != current[i].second) {
          const std::string element =
              wanted[i].second.empty() ? std::string() : ElementText(wanted[i].first, wanted[i].second, attr.c_str());
          if (found >= 0) {
            edits.push_back(ReplaceValue(el[found], element, wanted[i].second));
          } else if (emptyBox) {
            intoEmptyBox += element;
          } else if (!element.empty()) {
            edits.push_back({insertAt, insertAt, element});
          }
        }
        if (found >= 0 && box != trk) insertAt = el[found].end;
      }
      if (!intoEmptyBox.empty()) {
        std::string tag = text.substr(b.begin, b.contentBegin - b.begin);
        tag.erase(tag.size() - 2);  // "/>"
        edits.push_back({b.begin, b.end, tag + ">" + intoEmptyBox + "</" + std::string(b.Name(text)) + ">"});
      }
    }
  }

  if (what & kReversePoints) {
    // The segments change places (the last comes first) and the points
    // within each change order; each segment carries its own text along.
    // One pass sorts the points under their segments, so a track of many
    // segments costs no more than one of many points.
    std::vector<int> segs;
    std::vector<int> ordinal(el.size(), -1);  // a segment's place in segs
    for (size_t i = 0; i < el.size(); ++i) {
      if (el[i].parent == trk && el[i].Name(text) == "trkseg") {
        ordinal[i] = static_cast<int>(segs.size());
        segs.push_back(static_cast<int>(i));
      }
    }
    std::vector<std::vector<int>> points(segs.size());
    for (size_t i = 0; i < el.size(); ++i) {
      const int parent = el[i].parent;
      if (parent >= 0 && ordinal[static_cast<size_t>(parent)] >= 0 && el[i].Name(text) == "trkpt")
        points[static_cast<size_t>(ordinal[static_cast<size_t>(parent)])].push_back(static_cast<int>(i));
    }
    for (size_t k = 0; k < segs.size(); ++k) {
      const size_t from = segs.size() - 1 - k;
      edits.push_back({el[segs[k]].begin, el[segs[k]].end, ReversedSegment(text, el, segs[from], points[from])});
    }
  }

  const std::string updated = ApplyEdits(text, edits);
  if (updated.size() > kMaxGpxFileSize) {  // its text, as the reader bounds it
    SetLastError(ERROR_FILE_TOO_LARGE);
    return 0;
  }
  // Each copy below is as large as the file: what is done with goes first.
  std::vector<Edit>().swap(edits);
  std::vector<ScannedElement>().swap(scan.elements);
  std::string().swap(text);
  std::string out;
  std::string check;
  Encoding checkEnc;
  std::vector<TckPt> after;
  GpxTrackData reread(after);
  // The file must read back with what was asked for, else it is not written
  // (the read-back copy equals updated, so it is parsed in place).
  bool same = EncodeDocument(updated, enc, out) && DecodeDocument(out, check, checkEnc) && check == updated &&
              ParseInPlace(check, reread, Part::kAll) && reread.count == have.count;
  if (same && (what & kUpdateName)) same = wantName == reread.name;
  if (same && (what & kUpdateHead)) same = HeadTexts(reread) == wanted;
  if (!same) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  if (out.size() > kMaxGpxFileSize) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return 0;
  }
  return platform::ReplaceFileAtomically(path, out.data(), out.size()) ? 1 : 0;
}
