/*
 * CAreaKml.cpp — see CAreaKml.h.
 */
#include "CAreaKml.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <rapidxml/rapidxml.hpp>

#include "CAppLog.h"
#include "CAreaDB.h"
#include "CAreaPolygon.h"
#include "CControlCenter.h"
#include "CReskeeper.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/XmlNesting.h"
#include "sde/TrackText.h"

namespace {

using Node = rapidxml::xml_node<char>;

constexpr int kPathChars = 260;

// Text content: the markup characters escaped, control characters (which
// XML 1.0 does not allow) left out.
void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // A text's own line ends as references: a reader takes a raw CR
      // (and CR LF) for a line end and would give back LF.
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

void AppendData(std::string& out, const char* name, const std::string& value) {
  out += "\t\t\t<Data name=\"";
  out += name;
  out += "\">\n\t\t\t\t<value>";
  out += value;
  out += "</value>\n\t\t\t</Data>\n";
}

// Metres: an altitude beyond this either way (or no number) is none on
// earth and is left out of its tuple.
constexpr double kMostAltitude = 1e6;

// One tuple "lon,lat[,alt] ", each number made whole whatever its length.
void AppendPoint(std::string& out, const ST_AREA_POINT& p) {
  out += platform::FormatA("%f,%f", static_cast<double>(p.lon), static_cast<double>(p.lat));
  const double alt = p.alt;
  if (std::isfinite(alt) && std::fabs(alt) <= kMostAltitude) out += platform::FormatA(",%f", alt);
  out += ' ';
}

// The whole file at a device path, when it can be read and is not larger
// than the reader takes.
bool ReadWhole(const wchar_t* path, std::string& bytes) {
  FILE* f = _wfopen(path, L"rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && static_cast<size_t>(size) <= CAreaKml::kMaxFileBytes &&
       std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = size == 0 || std::fread(&bytes[0], 1, bytes.size(), f) == bytes.size();
  }
  std::fclose(f);
  return ok;
}

Node* Child(Node* parent, const char* name) { return parent ? parent->first_node(name) : nullptr; }

// The first Placemark of the Document, also one inside (nested) Folders.
Node* FindPlacemark(Node* container) {
  if (!container) return nullptr;
  if (Node* mark = container->first_node("Placemark")) return mark;
  for (Node* folder = container->first_node("Folder"); folder; folder = folder->next_sibling("Folder")) {
    if (Node* mark = FindPlacemark(folder)) return mark;
  }
  return nullptr;
}

// The text of an element: its data and CDATA children in order, so text on
// both sides of a comment or a CDATA section is whole (the parser gives the
// element only its first piece as its value).
std::string TextOf(Node* node) {
  std::string text;
  for (Node* c = node ? node->first_node() : nullptr; c; c = c->next_sibling()) {
    if (c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata) text.append(c->value(), c->value_size());
  }
  return text;
}

// "%d" of a text: an int, or false when it holds none.
bool ReadInt(const std::string& text, long long& value) {
  return std::sscanf(text.c_str(), "%lld", &value) == 1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A number written out whole ("%.2f", spaces around it allowed), or false.
bool ReadNumber(const std::string& text, double& value) {
  char* stop = nullptr;
  value = std::strtod(text.c_str(), &stop);
  if (stop == text.c_str()) return false;
  while (IsSpace(*stop)) ++stop;
  return *stop == '\0';
}

// Half the last of the six decimals the coordinates are written with.
constexpr double kTextDegrees = 0.5e-6;

struct Tuple {
  const char* begin;
  const char* end;
};

// Coordinate tuples: runs of characters between whitespace.
std::vector<Tuple> SplitTuples(const char* text, const char* end, size_t limit) {
  std::vector<Tuple> tuples;
  const char* p = text;
  while (p < end && tuples.size() <= limit) {
    while (p < end && IsSpace(*p)) ++p;
    if (p >= end) break;
    const char* start = p;
    while (p < end && !IsSpace(*p)) ++p;
    tuples.push_back(Tuple{start, p});
  }
  return tuples;
}

// The fields of a tuple "lon,lat[,alt]": each must be a number written out
// whole (infinities and NaN are read, the caller refuses them).  false, with
// the tuple in `unread`, when a field is empty or not a number, or the tuple
// has fewer than two fields or more than three.
bool ReadTuple(const Tuple& t, double* lon, double* lat, double* alt, std::string* unread) {
  double* out[3] = {lon, lat, alt};
  int fields = 0;
  const char* p = t.begin;
  for (;;) {
    const char* comma = p;
    while (comma < t.end && *comma != ',') ++comma;
    const std::string field(p, comma);
    char* stop = nullptr;
    const double value = field.empty() ? 0.0 : std::strtod(field.c_str(), &stop);
    if (fields >= 3 || field.empty() || !stop || *stop != '\0') {
      unread->assign(t.begin, t.end);
      return false;
    }
    *out[fields++] = value;
    if (comma >= t.end) break;
    p = comma + 1;
  }
  if (fields < 2) {
    unread->assign(t.begin, t.end);
    return false;
  }
  return true;
}

}  // namespace

CAreaKml* CAreaKml::s_instance = nullptr;

CAreaKml* CAreaKml::Instance() {
  if (!s_instance) s_instance = new CAreaKml;
  return s_instance;
}

void CAreaKml::Release() {
  delete s_instance;
  s_instance = nullptr;
}

CAreaKml::CAreaKml() { m_folder[0] = 0; }

CAreaKml::~CAreaKml() { JoinWorker(); }

void CAreaKml::SetFolder(const wchar_t* folder) {
  std::wcsncpy(m_folder, folder ? folder : L"", kFolderChars - 1);
  m_folder[kFolderChars - 1] = 0;
}

std::wstring CAreaKml::FilePath(const wchar_t* name) const {
  if (!name) return std::wstring();
  const std::wstring stem = sde::TrackFileStem(name);
  if (stem.empty()) return std::wstring();
  const std::wstring path = std::wstring(L"\\") + m_folder + L"\\" + stem + L".kml";
  return path.size() < kPathChars ? path : std::wstring();
}

int CAreaKml::WriteKml(const wchar_t* name, CAreaPolygon* polygon) {
  SetResult(0);
  SetProgress(0.0);
  const std::wstring path = FilePath(name);
  if (!polygon || polygon->GetPtCount() < 3 || path.empty()) {
    SetProgress(1.0);
    return 0;
  }
  const std::vector<ST_AREA_POINT>& pts = polygon->GetPoints();
  const int count = static_cast<int>(pts.size());
  std::string out;
  out.reserve(1024 + pts.size() * 40);
  SetProgress(0.1);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";
  out += "<Document>\n";
  out += "\t<Placemark>\n";
  out += "\t\t<name>";
  AppendEscaped(out, platform::WideToUtf8(name));
  out += "</name>\n";
  SetProgress(0.2);
  const ST_AREA_EXTENT& e = polygon->GetExtent();
  out += "\t\t<ExtendedData>\n";
  AppendData(out, "count", platform::FormatA("%d", count));
  AppendData(out, "length", platform::FormatA("%.2f", polygon->GetLength()));
  AppendData(out, "area", platform::FormatA("%.2f", polygon->GetArea()));
  enUnitArea unit = static_cast<enUnitArea>(0);
  CControlCenter::Instance()->GetUnitArea(unit);
  AppendData(out, "unit", platform::FormatA("%d", static_cast<int>(unit)));
  AppendData(out, "externd", platform::FormatA("%d %d %d %d", e.minX, e.minY, e.maxX, e.maxY));
  out += "\t\t</ExtendedData>\n";
  SetProgress(0.3);
  out += "\t\t<Polygon>\n";
  out += "\t\t\t<outerBoundaryIs>\n";
  out += "\t\t\t\t<LinearRing>\n";
  out += "\t\t\t\t\t<coordinates>";
  for (int i = 0; i < count; ++i) {
    AppendPoint(out, pts[static_cast<size_t>(i)]);
    SetProgress(0.3 + 0.6 * i / count);
  }
  AppendPoint(out, pts[0]);  // a LinearRing ends where it starts
  out += "\n";
  out += "\t\t\t\t\t</coordinates>\n";
  out += "\t\t\t\t</LinearRing>\n";
  out += "\t\t\t</outerBoundaryIs>\n";
  out += "\t\t</Polygon>\n";
  out += "\t</Placemark>\n";
  out += "</Document>\n";
  out += "</kml>\n";
  if (platform::ReplaceFileAtomically(path, out.data(), out.size())) SetResult(1);
  SetProgress(1.0);
  return GetResult();
}

int CAreaKml::ReadKml(const wchar_t* path, CAreaPolygon* polygon) {
  SetResult(0);
  m_error.clear();
  SetProgress(0.0);
  if (polygon) polygon->SetAreaUnit(static_cast<enUnitArea>(0));
  std::string bytes;
  if (!path || !polygon || !ReadWhole(path, bytes) || !sde::IsValidUtf8(bytes.data(), bytes.size()) ||
      !platform::XmlNestingWithin(bytes, CAreaKml::kMaxDepth) || !platform::XmlReferencesLegal(bytes)) {
    SetProgress(1.0);
    return 0;
  }
  std::vector<char> text(bytes.begin(), bytes.end());
  text.push_back(0);
  rapidxml::xml_document<char> doc;
  try {
    doc.parse<rapidxml::parse_default>(text.data());
  } catch (const rapidxml::parse_error&) {
    SetProgress(1.0);
    return 0;
  }
  Node* kml = doc.first_node("kml");
  if (kml) SetProgress(0.1);
  Node* mark = FindPlacemark(Child(kml, "Document"));
  long long count = 0;
  bool haveCount = false;
  double figures[2] = {-1, -1};  // the length and area the file was written with
  bool haveFigures[2] = {false, false};
  bool usable = mark != nullptr;
  if (Node* data = Child(Child(mark, "ExtendedData"), "Data")) {
    for (; data; data = data->next_sibling("Data")) {
      SetProgress(0.2);
      rapidxml::xml_attribute<char>* key = data->first_attribute("name");
      if (!key) continue;
      const std::string name(key->value(), key->value_size());
      long long value = 0;
      if (name == "count") {
        haveCount = ReadInt(TextOf(Child(data, "value")), value);
        if (haveCount) count = value;
      } else if (name == "length" || name == "area") {
        const int k = name == "area" ? 1 : 0;
        haveFigures[k] = ReadNumber(TextOf(Child(data, "value")), figures[k]);
      } else if (name == "unit") {
        if (ReadInt(TextOf(Child(data, "value")), value) && value >= 0 && value <= INT32_MAX)
          polygon->SetAreaUnit(static_cast<enUnitArea>(value));
      }
    }
  }
  SetProgress(0.3);
  Node* coordinates =
      Child(Child(Child(Child(mark, "Polygon"), "outerBoundaryIs"), "LinearRing"), "coordinates");
  if (!coordinates || count < 0 || count > CAreaPolygon::kMaxPoints) usable = false;
  if (usable) {
    const std::string coords = TextOf(coordinates);
    const char* begin = coords.data();
    const char* end = begin + coords.size();
    const std::vector<Tuple> tuples = SplitTuples(begin, end, CAreaPolygon::kMaxPoints);
    // Files of other programs carry no count: every tuple is a point.
    if (!haveCount) count = static_cast<long long>(tuples.size());
    if (count > CAreaPolygon::kMaxPoints) count = 0;
    // Every position is checked before the first is kept: a file with one
    // impossible point is refused whole, naming its Placemark.
    struct Position {
      double lon, lat, alt;
    };
    std::vector<Position> read;
    read.reserve(static_cast<size_t>(count));
    for (long long i = 0; i < count && usable; ++i) {
      Position at{0, 0, 0};
      std::string unread;
      const bool present = static_cast<size_t>(i) < tuples.size();
      if (!present || !ReadTuple(tuples[static_cast<size_t>(i)], &at.lon, &at.lat, &at.alt, &unread)) {
        // An empty or unreadable field never lets the next number take its
        // place.
        char where[48];
        std::snprintf(where, sizeof where, "\" point %lld ", i + 1);
        m_error =
            "Placemark \"" + TextOf(Child(mark, "name")) + where +
            (present ? "has a coordinate that is no number: \"" + unread + "\"" : std::string("is missing"));
        usable = false;
        break;
      }
      if (!std::isfinite(at.lon) || !std::isfinite(at.lat) || !std::isfinite(at.alt) ||
          std::fabs(at.lon) > 180.0 || std::fabs(at.lat) > 90.0) {
        char where[96];
        std::snprintf(where, sizeof where, "\" point %lld (%.9g, %.9g, %.9g) is outside ", i + 1, at.lon,
                      at.lat, at.alt);
        m_error = "Placemark \"" + TextOf(Child(mark, "name")) + where + "longitude +-180, latitude +-90";
        usable = false;
      }
      read.push_back(at);
    }
    CGeoPt pt;
    for (long long i = 0; usable && i < count; ++i) {
      const Position& at = read[static_cast<size_t>(i)];
      pt.SetGpsPos(at.lat, at.lon, at.alt, false);
      polygon->AddPoint(pt, 1);
      SetProgress(0.3 + 0.6 * static_cast<double>(i) / static_cast<double>(count));
    }
    // The figures the file was written with came from the unrounded
    // positions, which its float points (printed to six decimals) no longer
    // hold: a small plot read back would measure up to a quarter off, and
    // one on the date line may fold to nothing.
    if (usable && haveFigures[0] && haveFigures[1])
      polygon->KeepSavedFigures(figures[0], figures[1], kTextDegrees);
    if (usable && count > 1) SetResult(1);
  }
  if (!m_error.empty()) CAppLog::Instance()->WriteA("area file not read: %s", m_error.c_str());
  SetProgress(1.0);
  return GetResult();
}

int CAreaKml::ExchangeWithCard(const wchar_t* name) {
  CAreaKml* kml = Instance();
  kml->SetFolder(CControlCenter::Instance()->GetSDCardRootName());
  CAreaPolygon polygon;
  wchar_t loading[64] = L"", saving[64] = L"";
  CReskeeper::Instance()->RequestString(206, loading, 64);
  CReskeeper::Instance()->RequestString(207, saving, 64);
  CAreaDB::Instance()->RunWorker(false, name, &polygon, loading);
  kml->RunWorker(true, name, &polygon, saving);
  const int result = kml->GetResult();
  Release();
  return result;
}
