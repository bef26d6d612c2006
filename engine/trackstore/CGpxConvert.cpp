/*
 * CGpxConvert.cpp — tracks and way points to and from GPX (see
 * sde/CGpxConvert.h).
 */
#include "sde/CGpxConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include "platform/Cp936.h"
#include "platform/UndeclaredText.h"
#include "platform/Utf8.h"
#include "platform/Files.h"
#include "sde/CSTrack.h"
#include "sde/CSTrackManager.h"
#include "sde/EngineUtil.h"
#include "sde/OffsetDatum.h"
#include "sde/TrackText.h"
#include "platform/XmlDecoding.h"
#include "platform/XmlNesting.h"

namespace sde {

CGpxConvert* CGpxConvert::s_instance = nullptr;

namespace {

typedef rapidxml::xml_document<char> Document;
typedef rapidxml::xml_node<char> Node;
typedef rapidxml::xml_attribute<char> Attr;

const size_t kMaxFileBytes = 64u << 20;
const int kMaxDepth = 256;
const char kGpxNamespace[] = "http://www.topografix.com/GPX/1/1";
const char kExtNamespace[] = "urn:x-valdrin:gpx-ext:1";
const char kCreator[] = "Corvane GPX 1.1 - http://www.topografix.com";

// ---- reading ----------------------------------------------------------------

/* The whole file at a device path, with room reserved behind it for
 * decoding it where it lies (DecodeInPlace): only reserved, so it takes no
 * memory unless a decoding uses it.  False when it cannot be read or is
 * larger than the reader takes. */
bool ReadWhole(const std::wstring& path, std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && static_cast<size_t>(size) <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    const size_t n = static_cast<size_t>(size);
    bytes.reserve(n + n / 2 + 64);
    bytes.resize(n);
    ok = n == 0 || std::fread(&bytes[0], 1, n, f) == n;
  }
  std::fclose(f);
  return ok;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/* The document made UTF-8 without byte-order mark where it lies; false for
 * an encoding that is unknown, bytes invalid in it, or text longer than
 * the largest file read. */
bool DecodeInPlace(std::string& text) {
  platform::XmlEncoding stored;
  return platform::DecodeXmlInPlace(text, kMaxFileBytes, stored);
}

bool LocalNameIs(const char* name, size_t size, const char* wanted) {
  const char* colon = static_cast<const char*>(std::memchr(name, ':', size));
  if (colon) {
    size -= static_cast<size_t>(colon + 1 - name);
    name = colon + 1;
  }
  return std::strlen(wanted) == size && std::memcmp(name, wanted, size) == 0;
}

/* The elements of a GPX document read one by one rather than in its tree:
 * the trkpt elements of the tracks, or the wpt elements. */
enum class Pieces { kTrackPoints, kWaypoints };

/* Where the pieces lie, found by the nesting check's own reading of the
 * elements: below the first element named gpx (any namespace, as Child
 * finds it), a wpt child, a trkpt child of a trkseg of a trk (with the
 * index of its trk among the gpx element's trk children), or an rtept
 * child of an rte.  Every such element is a piece, wanted or not, so the
 * parts not asked for never come into the tree of the rest either. */
class PieceSpans : public platform::XmlElementListener {
 public:
  // Offsets fit: the text is at most kMaxFileBytes.
  struct Piece {
    uint32_t begin;
    uint32_t end;
    int32_t trk;
    bool wanted;
  };

  PieceSpans(const char* base, Pieces wanted) : base_(base), wanted_(wanted) {}

  void Start(const char* tag, const char* name, const char* nameEnd, const char* contentBegin, bool empty,
             int depth) override {
    const size_t size = static_cast<size_t>(nameEnd - name);
    const Kind parent = open_.empty() ? kOther : open_.back().kind;
    Kind kind = kOther;
    if (depth == 1) {
      if (!gpxSeen_ && LocalNameIs(name, size, "gpx")) {
        kind = kGpx;
        gpxSeen_ = true;
      }
    } else if (depth == 2 && parent == kGpx) {
      if (LocalNameIs(name, size, "trk")) {
        kind = kTrk;
        ++trks_;
      } else if (LocalNameIs(name, size, "rte")) {
        kind = kRte;
      } else if (LocalNameIs(name, size, "wpt")) {
        kind = kWpt;
      }
    } else if (depth == 3 && parent == kTrk && LocalNameIs(name, size, "trkseg")) {
      kind = kSeg;
    } else if (depth == 3 && parent == kRte && LocalNameIs(name, size, "rtept")) {
      kind = kRtept;
    } else if (depth == 4 && parent == kSeg && LocalNameIs(name, size, "trkpt")) {
      kind = kTrkpt;
    }
    const Open o{kind, static_cast<uint32_t>(tag - base_)};
    if (empty) {
      Close(o, contentBegin);
    } else {
      open_.push_back(o);
    }
  }

  void End(const char*, const char* end) override {
    if (open_.empty()) return;
    Close(open_.back(), end);
    open_.pop_back();
  }

  std::vector<Piece> pieces;

 private:
  enum Kind { kOther, kGpx, kTrk, kSeg, kRte, kTrkpt, kWpt, kRtept };
  struct Open {
    Kind kind;
    uint32_t begin;
  };
  void Close(const Open& o, const char* end) {
    if (o.kind != kTrkpt && o.kind != kWpt && o.kind != kRtept) return;
    const bool wanted = o.kind == (wanted_ == Pieces::kTrackPoints ? kTrkpt : kWpt);
    pieces.push_back(Piece{o.begin, static_cast<uint32_t>(end - base_), o.kind == kTrkpt ? trks_ - 1 : -1, wanted});
  }

  const char* base_;
  Pieces wanted_;
  std::vector<Open> open_;
  bool gpxSeen_ = false;
  int32_t trks_ = 0;
};

/* A parsed document with the text it lives in, its pieces taken out. */
struct Parsed {
  std::string text;
  Document doc;
  platform::UndeclaredEvidence undeclared;  // the whole file's, for names not in UTF-8
};

/* Reads, decodes and parses a GPX file; false for any failure.  Each piece
 * is parsed alone where it lies, a wanted one handed to onPiece(node, trk
 * index), and blanked, so the tree of the rest never holds them all (a
 * tree of every point of a large file takes several times the file),
 * whichever part the file holds.  A piece that does not parse fails the
 * file, as it would parsed whole. */
template <class OnPiece>
bool ParseFile(const std::wstring& path, Pieces wanted, Parsed& out, OnPiece onPiece) {
  std::string& text = out.text;
  // A reference to a character XML refuses ("&#0;", "&#xD800;") makes the
  // document not well-formed: it is refused whole, as the track reader does.
  if (!ReadWhole(path, text) || text.empty() || !DecodeInPlace(text)) return false;
  PieceSpans spans(text.c_str(), wanted);
  if (!platform::XmlNestingWithin(text, kMaxDepth, &spans) || !platform::XmlReferencesLegal(text)) return false;
  platform::WeighUndeclaredText(text, out.undeclared);
  char* const buffer = &text[0];
  {
    // On the heap: a document carries a 64 KB pool.
    std::unique_ptr<Document> piece(new (std::nothrow) Document);
    if (!piece) return false;
    for (const PieceSpans::Piece& s : spans.pieces) {
      const char after = buffer[s.end];
      buffer[s.end] = 0;  // the piece's end stands in for the end of text
      piece->clear();
      try {
        piece->parse<rapidxml::parse_default>(buffer + s.begin);
      } catch (const rapidxml::parse_error&) {
        return false;
      }
      buffer[s.end] = after;
      const Node* node = s.wanted ? piece->first_node() : nullptr;
      if (node) onPiece(node, s.trk);
      std::memset(buffer + s.begin, ' ', s.end - s.begin);
    }
  }
  try {
    out.doc.parse<rapidxml::parse_default>(buffer);
  } catch (const rapidxml::parse_error&) {
    return false;
  }
  return true;
}

/* The first element child with that local name, any namespace. */
Node* Child(const Node* parent, const char* name) {
  if (!parent) return nullptr;
  for (Node* c = parent->first_node(); c; c = c->next_sibling()) {
    if (c->type() == rapidxml::node_element && LocalNameIs(c->name(), c->name_size(), name)) return c;
  }
  return nullptr;
}

Node* NextNamed(const Node* node, const char* name) {
  for (Node* c = node->next_sibling(); c; c = c->next_sibling()) {
    if (c->type() == rapidxml::node_element && LocalNameIs(c->name(), c->name_size(), name)) return c;
  }
  return nullptr;
}

const Attr* Attribute(const Node* node, const char* name) {
  for (const Attr* a = node->first_attribute(); a; a = a->next_attribute()) {
    if (LocalNameIs(a->name(), a->name_size(), name)) return a;
  }
  return nullptr;
}

/* The text of an element: its data and CDATA children in order, so text
 * on both sides of a comment or a CDATA section is kept whole (the parser
 * gives the element only its first piece as its value). */
std::string Text(const Node* node) {
  std::string text;
  if (!node) return text;
  for (const Node* c = node->first_node(); c; c = c->next_sibling()) {
    if (c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata)
      text.append(c->value(), c->value_size());
  }
  return text;
}

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

/* A finite number, or false. */
bool Number(const std::string& text, double& v) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end != t.c_str() && std::isfinite(v);
}

/* The leading decimal digits of a text (with sign), as int64; 0 without. */
int64_t LeadingInteger(const std::string& text) {
  const std::string t = Trimmed(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int64_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    if (v < (int64_t{1} << 40)) v = v * 10 + (t[i] - '0');
  }
  return negative ? -v : v;
}

/* Degrees to whole 1e-5 degree, toward zero; a value within 1e-6 unit of a
 * whole unit is that unit (decimal text rarely converts exactly). */
int32_t Units(double degrees) {
  const double u = degrees * 100000.0;
  const double r = std::nearbyint(u);
  return static_cast<int32_t>(std::fabs(u - r) < 1e-6 ? r : std::trunc(u));
}

/* A label: the shared rule for text of no declared encoding (UTF-8 unless
 * the file cannot be, else Big5, code page 936 or Windows-1252 as the whole
 * file reads), never U+FFFD, so
 * a save and reload keep it. */
std::wstring Label(const std::string& bytes, const platform::UndeclaredEvidence& file) {
  return platform::UndeclaredTextToWide(bytes, file);
}

/* Label as UTF-8, the form waypoint texts are kept in. */
std::string LabelUtf8(const std::string& bytes, const platform::UndeclaredEvidence& file) {
  if (platform::UndeclaredTextIsUtf8(bytes, file)) return bytes;
  return WideToUtf8(Label(bytes, file));
}

bool ValidPosition(double lon, double lat) { return lon >= -180.0 && lon <= 180.0 && lat >= -90.0 && lat <= 90.0; }

/* Degrees of whole 1e-5 units as a track point holds them: units * 1e-5
 * puts 90 and 180 a hair beyond (90.00000000000001), so the product is
 * kept within the limit it was read within. */
double StoredDegrees(int32_t units, double limit) { return std::clamp(units * 0.00001, -limit, limit); }

/* A stored position brought onto the globe: what rounding put a hair
 * beyond a pole or the date line (tracks stored before the clamp above)
 * is clamped; false for a position truly off the globe or no number (a
 * damaged track file). */
bool OntoGlobe(double& lon, double& lat) {
  const double kSlack = 1e-9;  // degrees; rounding leaves some 1e-14
  if (!(std::fabs(lon) <= 180.0 + kSlack && std::fabs(lat) <= 90.0 + kSlack)) return false;
  lon = std::clamp(lon, -180.0, 180.0);
  lat = std::clamp(lat, -90.0, 90.0);
  return true;
}

/* A longitude as GPX 1.1 takes it (-180 <= lon < 180), printed with the
 * given decimals: 180 east, or a value that rounds to it, is 180 west. */
std::string Longitude(double lon, int decimals) {
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(lon * scale) / scale;
  if (rounded >= 180.0) rounded -= 360.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
  return text;
}

// ---- writing ----------------------------------------------------------------

/* An altitude beyond any on or above the earth (metres): such a value, or
 * one that is no number, is left out rather than written in all its digits,
 * which schema validators refuse as a decimal. */
const double kMostAltitude = 1e6;

bool PlausibleAltitude(double metres) { return std::isfinite(metres) && std::fabs(metres) <= kMostAltitude; }

/* Stand-ins for a text's own line ends while the document is printed (the
 * printer writes them raw, and a reader takes a raw CR for a line end and
 * gives back LF); they become character references after printing.  Texts
 * never hold either: XmlSafe and XmlText keep control characters out. */
const char kTextLf = '\x01';
const char kTextCr = '\x02';

/* Fixed notation (xsd:decimal) with the fewest decimals that read back as
 * the same value (as float when single). */
std::string Decimal(double v, bool single) {
  char text[400];
  for (int p = 0; p <= 17; ++p) {
    std::snprintf(text, sizeof text, "%.*f", p, v);
    const double back = std::strtod(text, nullptr);
    if (single ? static_cast<float>(back) == static_cast<float>(v) : back == v) break;
  }
  return text;
}

/* Text that XML 1.0 can carry: characters it forbids become U+FFFD. */
std::wstring XmlSafe(const std::wstring& s) {
  std::wstring out = s;
  for (wchar_t& c : out) {
    const uint32_t u = static_cast<uint32_t>(c);
    if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF ||
        u > 0x10FFFF) {
      c = 0xFFFD;
    }
  }
  return out;
}

/* Whether UTF-8 bytes hold only characters XML 1.0 allows. */
bool XmlText(const char* bytes) {
  const size_t n = std::strlen(bytes);
  if (!IsValidUtf8(bytes, n)) return false;
  const std::wstring w = Utf8ToWide(bytes);
  return XmlSafe(w) == w;
}

class Writer {
 public:
  Writer() = default;
  Document doc;

  /* name: a string literal (kept by pointer, not copied). */
  Node* Element(Node* parent, const char* name, const std::string* text = nullptr) {
    Node* n = doc.allocate_node(rapidxml::node_element, name);
    if (text) {
      char* value = doc.allocate_string(text->c_str(), text->size() + 1);
      for (size_t i = 0; i < text->size(); ++i) {
        if (value[i] == '\n') value[i] = kTextLf;
        if (value[i] == '\r') value[i] = kTextCr;
      }
      n->value(value, text->size());
    }
    parent->append_node(n);
    return n;
  }
  Node* Element(Node* parent, const char* name, const std::string& text) { return Element(parent, name, &text); }
  void Attribute(Node* node, const char* name, const std::string& value) {
    node->append_attribute(doc.allocate_attribute(name, doc.allocate_string(value.c_str())));
  }
  /* Declaration and root; the root is returned. */
  Node* Head() {
    Node* decl = doc.allocate_node(rapidxml::node_declaration);
    doc.append_node(decl);
    Attribute(decl, "version", "1.0");
    Attribute(decl, "encoding", "utf-8");
    Attribute(decl, "standalone", "yes");
    Node* gpx = Element(&doc, "gpx");
    Attribute(gpx, "version", "1.1");
    Attribute(gpx, "creator", kCreator);
    Attribute(gpx, "xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    Attribute(gpx, "xmlns", kGpxNamespace);
    Attribute(gpx, "xmlns:vx", kExtNamespace);
    Attribute(gpx, "xsi:schemaLocation", std::string(kGpxNamespace) + " " + kGpxNamespace + "/gpx.xsd");
    return gpx;
  }
  std::string Print() {
    std::string printed;
    rapidxml::print(std::back_inserter(printed), doc);
    std::string out;
    out.reserve(printed.size());
    for (char c : printed) {
      if (c == kTextLf) {
        out += "&#10;";
      } else if (c == kTextCr) {
        out += "&#13;";
      } else {
        out += c;
      }
    }
    return out;
  }
};

std::string Int(int64_t v) { return std::to_string(v); }

/* Appends one trk of the track; false when it gets no name. */
bool WriteTrackPoint(Writer& w, Node* root, CSTrackBase* track, const std::wstring& fallbackName) {
  Node* trk = w.Element(root, "trk");
  wchar_t held[64] = {};
  track->GetName(held);
  std::wstring name = held[0] ? std::wstring(held) : fallbackName;
  if (name.empty()) return false;
  w.Element(trk, "name", WideToUtf8(XmlSafe(name)));
  const tagSTrackInfo* info = track->GetTrackInfo();
  Node* ext = w.Element(trk, "extensions");
  Node* head = w.Element(ext, "vx:TrackExtension");
  w.Element(head, "vx:DisplayColor", Int(static_cast<int32_t>(info->color)));
  w.Element(head, "vx:DisplayOrNot", Int(info->visible ? 1 : 0));
  Node* seg = w.Element(trk, "trkseg");
  char time[32];
  for (const tagSTrackPoint* p : *track->GetTrackPointOriginal()) {
    // A point off the globe (a damaged track file) has no text GPX takes.
    double x = p->x, y = p->y;
    if (!OntoGlobe(x, y)) continue;
    Node* pt = w.Element(seg, "trkpt");
    char lat[64];
    std::snprintf(lat, sizeof lat, "%f", y);
    w.Attribute(pt, "lat", lat);
    w.Attribute(pt, "lon", Longitude(x, 6));
    if (PlausibleAltitude(p->height)) w.Element(pt, "ele", Decimal(p->height, true));
    // 0 is no time: an import keeps none it cannot hold (before 1970,
    // after 2106), and GPX takes a point without one.
    if (p->time != 0) {
      GetFormatTime(p->time, time);
      w.Element(pt, "time", std::string(time));
    }
    Node* pext = w.Element(pt, "extensions");
    if (std::isfinite(p->speed)) w.Element(pext, "vx:speed", Decimal(p->speed, false));
    if (p->keyPointId != 0) {
      w.Element(pext, "vx:KeyPointId", Int(p->keyPointId));
      const std::wstring label = FieldToWide(p->keyPointInfo, 8);
      if (!label.empty()) w.Element(pext, "vx:KeyPointInfo", WideToUtf8(XmlSafe(label)));
    }
  }
  return true;
}

/* A document the reader would refuse (above its size limit) is not written. */
bool WriteFile(const std::wstring& path, const std::string& bytes) {
  if (bytes.size() > kMaxFileBytes) return false;
  return platform::ReplaceFileAtomically(path, bytes.data(), bytes.size());
}

std::wstring Wide(const char* cp936) {
  if (!cp936) return std::wstring();
  std::vector<wchar_t> out(std::strlen(cp936) + 1);
  if (CharToUnicode(cp936, out.data(), static_cast<int>(out.size())) <= 0) return std::wstring();
  return std::wstring(out.data());
}

char* CopyText(const std::string& s) {
  char* c = static_cast<char*>(EngineHeapAlloc(s.size() + 1));
  if (c) std::memcpy(c, s.c_str(), s.size() + 1);
  return c;
}

void FreeRecord(WayPoint* r) {
  if (!r) return;
  EngineHeapFree(r->name);
  EngineHeapFree(r->tel);
  EngineHeapFree(r->addr);
  EngineHeapFree(r);
}

}  // namespace

// ---- times --------------------------------------------------------------------

namespace {

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool Digits(const char* t, size_t at, size_t n, int& v) {
  v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  return true;
}

}  // namespace

void GetFormatTime(uint32_t seconds, char* out) {
  if (!out) return;
  const int64_t days = seconds / 86400, rest = seconds % 86400;
  // Civil date from days since 1970-01-01.
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(y), static_cast<int>(m),
                static_cast<int>(d), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  std::memcpy(out, text, 21);  // years up to 2106: always 20 characters
}

bool GetUtcTimeBaseFormatTime(const char* text, uint32_t& seconds) {
  seconds = 0;
  if (!text) return false;
  const size_t n = std::strlen(text);
  int y, mo, d, h, mi, s;
  if (n < 19 || !Digits(text, 0, 4, y) || !Digits(text, 5, 2, mo) || !Digits(text, 8, 2, d) ||
      !Digits(text, 11, 2, h) || !Digits(text, 14, 2, mi) || !Digits(text, 17, 2, s)) {
    return false;
  }
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap) || h > 23 || mi > 59 || s > 60) return false;
  size_t i = 19;
  if (i < n && (text[i] == '.' || text[i] == ',')) {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
  }
  int64_t offset = 0;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    const int sign = text[i] == '-' ? -1 : 1;
    int oh = 0, om = 0;
    if (i + 3 > n || !Digits(text, i + 1, 2, oh)) return false;
    size_t j = i + 3;
    if (j < n && text[j] == ':') ++j;
    if (j + 2 <= n && Digits(text, j, 2, om)) j += 2;
    if (oh > 23 || om > 59) return false;
    offset = sign * (oh * 3600 + om * 60);
  }
  const int64_t t = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
  if (t < 0 || t > 0xFFFFFFFFll) return false;
  seconds = static_cast<uint32_t>(t);
  return true;
}

// ---- the converter ----------------------------------------------------------

CGpxConvert* CGpxConvert::GetInstance() {
  if (!s_instance) s_instance = new CGpxConvert();
  return s_instance;
}

void CGpxConvert::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CGpxConvert::~CGpxConvert() {
  FreePathList();
  ReleaseForGpxToWayPoint();
}

void CGpxConvert::FreePathList() {
  for (uint32_t i = 0; i < m_pathCount; ++i) EngineHeapFree(m_paths[i]);
  EngineHeapFree(m_paths);
  m_paths = nullptr;
  m_pathCount = 0;
}

bool CGpxConvert::GpxToTrack(const wchar_t* gpxPath, const wchar_t* folder, bool offset) {
  if (!gpxPath) return false;
  const std::wstring path = gpxPath;
  const size_t sep = path.find_last_of(L"/\\");
  if (sep == std::wstring::npos || sep == 0 || path.size() - sep - 1 <= 4) return false;
  std::wstring base = path.substr(sep + 1);
  base.resize(base.size() - 4);
  if (base.size() > 259) base.resize(259);
  std::wmemset(m_importBase, 0, 260);
  std::wmemcpy(m_importBase, base.c_str(), base.size());
  CSTrackManager* manager = CSTrackManager::PeekInstance();
  if (manager && manager->IsFileExist(base.c_str())) return false;

  std::unique_ptr<Parsed> parsed(new (std::nothrow) Parsed());  // the parser's pool is large for a stack
  if (!parsed) return false;
  m_offset = offset;
  // The points of each trk, by its index, made as the pieces are read.
  std::vector<std::vector<tagSTrackPoint*>> points;
  auto freePoints = [&points] {
    for (std::vector<tagSTrackPoint*>& list : points)
      for (tagSTrackPoint* p : list) EngineHeapFree(p);
    points.clear();
  };
  const platform::UndeclaredEvidence& undeclared = parsed->undeclared;
  auto onPoint = [&](const Node* pt, int trkIndex) {
    if (trkIndex < 0) return;
    const Attr* lonA = Attribute(pt, "lon");
    const Attr* latA = Attribute(pt, "lat");
    double lon, lat;
    if (!lonA || !latA || !Number(std::string(lonA->value(), lonA->value_size()), lon) ||
        !Number(std::string(latA->value(), latA->value_size()), lat) || !ValidPosition(lon, lat)) {
      return;
    }
    auto* p = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
    if (!p) return;
    std::memset(p, 0, sizeof *p);
    if (Node* t = Child(pt, "time")) GetUtcTimeBaseFormatTime(Trimmed(Text(t)).c_str(), p->time);
    double v;
    if (Number(Text(Child(pt, "ele")), v)) p->height = static_cast<float>(v);
    if (m_offset) ToChinaOffsetCoords(lon, lat, &lon, &lat);
    p->x = StoredDegrees(Units(lon), 180.0);
    p->y = StoredDegrees(Units(lat), 90.0);
    if (Number(Text(Child(pt, "magvar")), v)) p->magvar = static_cast<float>(v);
    Node* ext = Child(pt, "extensions");
    if (Number(Text(Child(ext, "speed")), v) || Number(Text(Child(pt, "speed")), v)) p->speed = v;
    if (Node* id = Child(ext, "KeyPointId")) p->keyPointId = static_cast<uint16_t>(LeadingInteger(Text(id)));
    if (Node* info = Child(ext, "KeyPointInfo")) WideToField(Label(Text(info), undeclared), p->keyPointInfo, 8);
    if (points.size() <= static_cast<size_t>(trkIndex)) points.resize(static_cast<size_t>(trkIndex) + 1);
    points[static_cast<size_t>(trkIndex)].push_back(p);
  };
  if (!ParseFile(path, Pieces::kTrackPoints, *parsed, onPoint)) {
    freePoints();
    return false;
  }
  Node* gpx = Child(&parsed->doc, "gpx");
  Node* trk = Child(gpx, "trk");
  const bool toArchive = folder == nullptr;
  const std::wstring target = toArchive ? (manager ? manager->AchieveFolder() : std::wstring()) : std::wstring(folder);
  CSTrackFile* store = CSTrackFile::GetInstance();
  if (!trk || target.empty() || !store) {
    freePoints();
    return false;
  }

  // The heads of the tracks; then the document goes, before the saves.
  struct Head {
    std::wstring name;
    uint32_t color;
    bool visible;
  };
  std::vector<Head> heads;
  for (; trk; trk = NextNamed(trk, "trk")) {
    Head h{Label(Text(Child(trk, "name")), parsed->undeclared), 65280, false};
    if (h.name.size() > 255) h.name.resize(255);
    if (toArchive || h.name.empty()) h.name = base;
    Node* head = Child(Child(trk, "extensions"), "TrackExtension");
    if (Node* c = Child(head, "DisplayColor")) h.color = static_cast<uint32_t>(LeadingInteger(Text(c)));
    if (Node* v = Child(head, "DisplayOrNot")) h.visible = LeadingInteger(Text(v)) != 0;
    heads.push_back(std::move(h));
  }
  parsed.reset();
  if (points.size() < heads.size()) points.resize(heads.size());

  std::vector<std::string> written;
  std::vector<std::wstring> usedPaths;
  for (size_t t = 0; t < heads.size(); ++t) {
    const std::wstring& name = heads[t].name;
    CSTrack track;
    STrackPointList* list = track.GetTrackPointOriginal();
    list->set_step(-2);  // long tracks: doubling, not 8 more at a time
    std::vector<tagSTrackPoint*> mine;
    mine.swap(points[t]);
    for (size_t i = 0; i < mine.size(); ++i) {
      if (!list->push_back(mine[i])) {
        for (size_t j = i; j < mine.size(); ++j) EngineHeapFree(mine[j]);
        break;
      }
    }
    std::vector<tagSTrackPoint*>().swap(mine);
    // Several tracks of one file never share a file: later ones get "_2" …
    std::wstring full = TrackFilePath(target, name, L".trk");
    for (int k = 2; !full.empty(); ++k) {
      bool taken = false;
      for (const std::wstring& u : usedPaths) taken = taken || u == full;
      if (!taken) break;
      full = TrackFilePath(target, name + L"_" + std::to_wstring(k), L".trk");
    }
    if (full.empty() || !track.SetFullPath(full.c_str())) {
      track.UnloadTrackData();
      continue;
    }
    tagSTrackInfo* info = track.GetTrackInfo();
    info->color = heads[t].color;
    info->visible = heads[t].visible ? 1 : 0;
    WideToField(name, info->name, 64);
    const bool ok = store->SaveTrack(full.c_str(), info, list);
    track.UnloadTrackData();
    if (!ok) continue;  // neither listed nor added
    usedPaths.push_back(full);
    written.push_back(WideToUtf8(full));
    if (toArchive && manager) {
      CSTrack* saved = new CSTrack();
      if (saved && (!saved->SetFullPath(full.c_str()) || !manager->AddToTrackList(saved))) delete saved;
    }
  }
  freePoints();
  if (written.empty()) return false;
  FreePathList();
  m_paths = static_cast<char**>(EngineHeapAlloc(written.size() * sizeof(char*)));
  if (m_paths) {
    for (const std::string& w : written) {
      char* c = CopyText(w);
      if (!c) break;
      m_paths[m_pathCount++] = c;
    }
  }
  return true;
}

bool CGpxConvert::GpxToTrackGetFileList(char**& paths, uint32_t& count) {
  paths = m_paths;
  count = m_pathCount;
  return true;
}

bool CGpxConvert::TrackToGpx(const char* const* utf8TrkPaths, uint32_t count, const char* gpxPath) {
  if (!utf8TrkPaths || count == 0 || !gpxPath) return false;
  const std::wstring target = Wide(gpxPath);
  if (target.empty()) return false;
  Writer w;
  Node* root = w.Head();
  uint64_t total = 0;
  int tracks = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!utf8TrkPaths[i]) continue;
    std::wstring path = Utf8ToWide(utf8TrkPaths[i]);
    if (path.size() > 512) continue;
    CSTrack t;
    if (!t.SetFullPath(path.c_str()) || !t.LoadTrackData()) continue;
    const bool ok = WriteTrackPoint(w, root, &t, FallbackName(path));
    total += t.GetTrackPointOriginal()->size();
    t.UnloadTrackData();
    if (!ok) return false;
    ++tracks;
  }
  (void)total;
  if (tracks == 0) return false;
  return WriteFile(target, w.Print());
}

std::wstring CGpxConvert::FallbackName(const std::wstring& path) {
  (void)path;
  std::wmemset(m_exportName, 0, 64);
  CSTrackManager* manager = CSTrackManager::PeekInstance();
  CSTrackEx* recording = manager ? manager->GetTrackEx() : nullptr;
  if (!recording) return std::wstring();
  wchar_t file[64] = {};
  recording->GetFileName(file, 64);
  const size_t n = std::wcslen(file);
  if (n <= 4) return std::wstring();
  std::wmemcpy(m_exportName, file, n - 4);
  return std::wstring(m_exportName);
}

bool CGpxConvert::TrackToGpx(int id, const wchar_t* folder) {
  CSTrackManager* manager = CSTrackManager::PeekInstance();
  if (!manager) return false;
  CSTrackBase* track = nullptr;
  std::wstring name;
  if (id == -1) {
    track = manager->GetTrackEx();
    name = FallbackName(std::wstring());
  } else {
    CSTrack* saved = nullptr;
    manager->GetTrackByID(id, &saved);
    track = saved;
    if (saved) {
      wchar_t held[64] = {};
      saved->GetName(held);
      name = held;
    }
  }
  if (!track || name.empty()) return false;
  const std::wstring path = TrackFilePath(folder ? std::wstring(folder) : manager->GpxFolder(), name, L".gpx");
  if (path.empty() || GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  Writer w;
  Node* root = w.Head();
  if (!WriteTrackPoint(w, root, track, name)) return false;
  return WriteFile(path, w.Print());
}

bool CGpxConvert::TrackToGpx(CSTrack* track, const wchar_t* folder) {
  CSTrackManager* manager = CSTrackManager::PeekInstance();
  if (!track || (!folder && !manager)) return false;
  wchar_t held[64] = {};
  track->GetName(held);
  const std::wstring name = held[0] ? std::wstring(held) : FallbackName(std::wstring());
  if (name.empty()) return false;
  const std::wstring path = TrackFilePath(folder ? std::wstring(folder) : manager->GpxFolder(), name, L".gpx");
  if (path.empty()) return false;
  Writer w;
  Node* root = w.Head();
  if (!WriteTrackPoint(w, root, track, name)) return false;
  return WriteFile(path, w.Print());
}

tagWptExceptionType CGpxConvert::WayPointToGpx(const WayPoint*& points, uint32_t count, const char* path) {
  if (!path || !points || count == 0) return WPT_BAD_ARGUMENT;
  const std::wstring target = Wide(path);
  if (target.empty()) return WPT_CANNOT_WRITE;
  // Texts go into the document as they are: they must be UTF-8 that XML
  // can carry, or nothing is written.
  for (uint32_t i = 0; i < count; ++i) {
    const WayPoint& r = points[i];
    for (const char* t : {r.name, r.tel, r.addr}) {
      if (t && !XmlText(t)) return WPT_BAD_DOCUMENT;
    }
  }
  Writer* w = new (std::nothrow) Writer();
  if (!w) return WPT_NO_MEMORY;
  Node* root = w->Head();
  char time[32];
  for (uint32_t i = 0; i < count; ++i) {
    const WayPoint& r = points[i];
    Node* wpt = w->Element(root, "wpt");
    char lat[32];
    std::snprintf(lat, sizeof lat, "%.5f", r.lat / 100000.0);
    w->Attribute(wpt, "lat", lat);
    w->Attribute(wpt, "lon", Longitude(r.lon / 100000.0, 5));
    if (PlausibleAltitude(r.ele) && r.ele > 0.001f) w->Element(wpt, "ele", Decimal(r.ele, true));
    if (r.time != 0) {
      GetFormatTime(r.time, time);
      w->Element(wpt, "time", std::string(time));
    }
    if (r.name) w->Element(wpt, "name", std::string(r.name));
    Node* ext = w->Element(wpt, "extensions");
    if (r.icon != 0) w->Element(ext, "vx:icon", Int(r.icon));
    if (r.linkId != -1) w->Element(ext, "vx:linkId", Int(r.linkId));
    if (r.tel) w->Element(ext, "vx:tel", std::string(r.tel));
    if (r.addr) w->Element(ext, "vx:addr", std::string(r.addr));
  }
  const bool ok = WriteFile(target, w->Print());
  delete w;
  return ok ? WPT_OK : WPT_CANNOT_WRITE;
}

tagWptExceptionType CGpxConvert::GpxToWayPoint(const char* path, WayPoint*& points, uint32_t& count, bool offset) {
  if (!path) return WPT_BAD_ARGUMENT;
  Parsed* parsed = new (std::nothrow) Parsed();
  if (!parsed) return WPT_NO_MEMORY;
  const std::wstring source = Wide(path);
  m_offset = offset;
  // The records, made as the wpt pieces are read.
  std::vector<WayPoint*> found;
  size_t seen = 0;
  tagWptExceptionType result = WPT_OK;
  const platform::UndeclaredEvidence& undeclared = parsed->undeclared;
  auto onWaypoint = [&](const Node* wpt, int) {
    ++seen;
    if (result != WPT_OK) return;
    const Attr* lonA = Attribute(wpt, "lon");
    const Attr* latA = Attribute(wpt, "lat");
    double lon, lat;
    if (!lonA || !latA || !Number(std::string(lonA->value(), lonA->value_size()), lon) ||
        !Number(std::string(latA->value(), latA->value_size()), lat) || !ValidPosition(lon, lat)) {
      return;
    }
    if (m_offset) ToChinaOffsetCoords(lon, lat, &lon, &lat);
    auto* r = static_cast<WayPoint*>(EngineHeapAlloc(sizeof(WayPoint)));
    if (!r) {
      result = WPT_NO_MEMORY;
      return;
    }
    std::memset(r, 0, sizeof *r);
    r->lon = Units(lon);
    r->lat = Units(lat);
    r->linkId = -1;
    double v;
    if (Number(Text(Child(wpt, "ele")), v)) r->ele = static_cast<float>(v);
    if (Node* t = Child(wpt, "time")) GetUtcTimeBaseFormatTime(Trimmed(Text(t)).c_str(), r->time);
    if (Node* n = Child(wpt, "name")) r->name = CopyText(LabelUtf8(Text(n), undeclared));
    Node* ext = Child(wpt, "extensions");
    if (Node* n = Child(ext, "icon")) r->icon = static_cast<int32_t>(LeadingInteger(Text(n)));
    if (Node* n = Child(ext, "linkId")) r->linkId = static_cast<int32_t>(LeadingInteger(Text(n)));
    if (Node* n = Child(ext, "tel")) r->tel = CopyText(LabelUtf8(Text(n), undeclared));
    if (Node* n = Child(ext, "addr")) r->addr = CopyText(LabelUtf8(Text(n), undeclared));
    found.push_back(r);
  };
  const bool read = !source.empty() && ParseFile(source, Pieces::kWaypoints, *parsed, onWaypoint);
  delete parsed;
  if (!read || seen == 0) {
    for (WayPoint* r : found) FreeRecord(r);
    return WPT_NO_WAYPOINT;
  }
  ReleaseForGpxToWayPoint();
  for (WayPoint* r : found) {
    if (result == WPT_OK && !m_records.push_back(r)) result = WPT_NO_MEMORY;
    if (result != WPT_OK) FreeRecord(r);
  }
  if (result == WPT_OK && !m_records.empty()) {
    m_array = static_cast<WayPoint*>(EngineHeapAlloc(m_records.size() * sizeof(WayPoint)));
    if (!m_array) result = WPT_NO_MEMORY;
  }
  if (result != WPT_OK) {
    ReleaseForGpxToWayPoint();
    return result;
  }
  for (size_t i = 0; i < m_records.size(); ++i) m_array[i] = *m_records[i];
  points = m_array;
  count = static_cast<uint32_t>(m_records.size());
  return WPT_OK;
}

void CGpxConvert::ReleaseForGpxToWayPoint() {
  for (WayPoint* r : m_records) FreeRecord(r);
  m_records.clear();
  EngineHeapFree(m_array);
  m_array = nullptr;
}

// ---- exported functions -------------------------------------------------------

int VL_Trk_GpxToTrack(const char* gpxPath, const char* folder, int offset) {
  CGpxConvert* c = CGpxConvert::GetInstance();
  if (!c || !gpxPath) return 0;
  const std::wstring path = Wide(gpxPath);
  const std::wstring dest = Wide(folder);
  if (path.empty() || (folder && dest.empty())) return 0;
  return c->GpxToTrack(path.c_str(), folder ? dest.c_str() : nullptr, offset != 0) ? 1 : 0;
}

int VL_Trk_GpxToTrackGetFileList(char**& paths, uint32_t& count) {
  CGpxConvert* c = CGpxConvert::GetInstance();
  if (!c) return 0;
  return c->GpxToTrackGetFileList(paths, count) ? 1 : 0;
}

int VL_Trk_TrackToGpx(int id, const char* folder) {
  CGpxConvert* c = CGpxConvert::GetInstance();
  if (!c) return 0;
  const std::wstring dest = Wide(folder);
  if (folder && dest.empty()) return 0;
  return c->TrackToGpx(id, folder ? dest.c_str() : nullptr) ? 1 : 0;
}

int VL_Trk_TrackToGpx(const char* const* utf8TrkPaths, uint32_t count, const char* gpxPath) {
  CGpxConvert* c = CGpxConvert::GetInstance();
  if (!c) return 0;
  return c->TrackToGpx(utf8TrkPaths, count, gpxPath) ? 1 : 0;
}

tagWptExceptionType VL_Wpt_WayPointToGpx(const WayPoint*& points, uint32_t count, const char* gpxPath) {
  CGpxConvert* c = CGpxConvert::GetInstance();
  if (!c) return WPT_BAD_ARGUMENT;
  return c->WayPointToGpx(points, count, gpxPath);
}

tagWptExceptionType VL_Wpt_GpxToWayPoint(const char* gpxPath, WayPoint*& points, uint32_t& count, int offset) {
  CGpxConvert* c = CGpxConvert::GetInstance();
  if (!c) return WPT_BAD_ARGUMENT;
  return c->GpxToWayPoint(gpxPath, points, count, offset != 0);
}

tagWptExceptionType VL_Wpt_ReleaseForGpxToWayPoint() {
  if (CGpxConvert* c = CGpxConvert::GetInstance()) c->ReleaseForGpxToWayPoint();
  return WPT_OK;
}

}  // namespace sde
