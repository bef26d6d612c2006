// GPX 1.1 export of waypoints and routes.
#include "userdata/UserGpx.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Files.h"

namespace usergpx {

namespace {

const char kCreator[] = "Corvane " CORVANE_VERSION;
const char kSchemaLocation[] =
    "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd "
    "http://www.topografix.com/GPX/gpx_style/0/2 http://www.topografix.com/GPX/gpx_style/0/2/gpx_style.xsd "
    "http://www.topografix.com/GPX/gpx_overlay/0/2 "
    "http://www.topografix.com/GPX/gpx_overlay/0/2/gpx_overlay.xsd "
    "http://www.topografix.com/GPX/Private/TopoGrafix/0/3 "
    "http://www.topografix.com/GPX/Private/TopoGrafix/0/3/topografix.xsd";

// An altitude beyond any on or above the earth (or no number at all) is no
// altitude: it is left out rather than written in all its digits, which
// schema validators refuse as a decimal.
const double kMostAltitude = 1e6;

// Appends a number in printf form, whatever its length: the text is made
// where it goes, never taken from a fixed buffer by the length the
// formatter would have needed.
void AppendNumber(std::string& out, const char* format, double value) {
  const int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(&out[at], static_cast<size_t>(n) + 1, format, value);
  out.resize(at + static_cast<size_t>(n));
}

void Line(std::string& out, int tabs, const std::string& content) {
  out.append(static_cast<size_t>(tabs), '\t');
  out += content;
  out += "\r\n";
}

}  // namespace

double Gpx11Longitude(double lon) {
  double rounded = std::round(lon * 1e6) / 1e6;
  if (rounded >= 180.0) rounded -= 360.0;
  return rounded;
}

std::string ElementText(const wchar_t* text, size_t limit) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) {
    wchar_t c = *text;
    if ((c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
        c == 0xFFFF || static_cast<unsigned long>(c) > 0x10FFFF)
      c = 0xFFFD;
    // One character as its escape or its UTF-8 bytes; a character that would
    // cross the limit ends the text.
    char piece[8];
    size_t n = 0;
    const unsigned long u = static_cast<unsigned long>(c);
    if (c == L'&') {
      std::memcpy(piece, "&amp;", n = 5);
    } else if (c == L'<') {
      std::memcpy(piece, "&lt;", n = 4);
    } else if (c == L'>') {
      std::memcpy(piece, "&gt;", n = 4);
    } else if (c == L'\n') {
      // A text's own line ends as references: a reader takes a raw CR
      // (and CR LF) for a line end and would give back LF.
      std::memcpy(piece, "&#10;", n = 5);
    } else if (c == L'\r') {
      std::memcpy(piece, "&#13;", n = 5);
    } else if (u < 0x80) {
      piece[n++] = static_cast<char>(u);
    } else if (u < 0x800) {
      piece[n++] = static_cast<char>(0xC0 | (u >> 6));
      piece[n++] = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      piece[n++] = static_cast<char>(0xE0 | (u >> 12));
      piece[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      piece[n++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      piece[n++] = static_cast<char>(0xF0 | (u >> 18));
      piece[n++] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      piece[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      piece[n++] = static_cast<char>(0x80 | (u & 0x3F));
    }
    if (out.size() + n > limit) break;
    out.append(piece, n);
  }
  return out;
}

Document::Document(Kind kind) {
  const int tabs = kind == kWaypoints ? 3 : 2;
  m_text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> \r\n";
  m_text += " \t\t<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" \r\n";
  const std::string indent = " " + std::string(static_cast<size_t>(tabs), '\t');
  m_text += indent + "creator=\"" + kCreator + "\" \r\n";
  m_text += indent + "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" \r\n";
  m_text += indent + "xsi:schemaLocation=\"" + kSchemaLocation + "\"> \r\n";
  m_text += " ";
}

void Document::AddPoint(const CWayPt& wpt, int openTabs, int innerTabs, const char* tag) {
  double lat = 0.0, lon = 0.0;
  wpt.GetGpsPos(lat, lon);
  auto tabs = [this](int n) { m_text.append(static_cast<size_t>(n), '\t'); };
  tabs(openTabs);
  m_text += '<';
  m_text += tag;
  m_text += " lat=\"";
  AppendNumber(m_text, "%.6f", lat);
  m_text += "\" lon=\"";
  AppendNumber(m_text, "%.6f", Gpx11Longitude(lon));
  m_text += "\">\r\n";
  // An altitude that is no number, or none on earth, is unknown: GPX has
  // no text for it.
  const double ele = wpt.GetAltitude();
  if (std::isfinite(ele) && std::fabs(ele) <= kMostAltitude) {
    tabs(innerTabs);
    m_text += "<ele>";
    AppendNumber(m_text, "%.2f", ele);
    m_text += "</ele>\r\n";
  }
  tabs(innerTabs);
  m_text += "<name>";
  m_text += ElementText(wpt.GetName(), kNameBytes);
  m_text += "</name>\r\n";
  tabs(innerTabs);
  m_text += "<desc>";
  m_text += ElementText(wpt.GetNote(), kNoteBytes);
  m_text += "</desc>\r\n";
  tabs(innerTabs);
  m_text += "<sym>ardenfell:1</sym>\r\n";
  tabs(innerTabs - 1);
  m_text += "</";
  m_text += tag;
  m_text += ">\r\n";
}

void Document::AddWaypoint(const CWayPt& wpt) { AddPoint(wpt, 1, 5, "wpt"); }

void Document::AddRoute(const CRoute& route) {
  Line(m_text, 1, "<rte>");
  Line(m_text, 5, "<name>" + ElementText(route.GetName(), kNameBytes) + "</name>");
  for (int i = 0; i < route.GetWptCount(); ++i) {
    const CWayPt* w = route.GetWpt(static_cast<unsigned>(i));
    if (w) AddPoint(*w, 3, 8, "rtept");
  }
  Line(m_text, 1, "</rte>");
}

bool Document::Save(const std::wstring& path) {
  // The closing tag goes on in place for the write (the document can be
  // megabytes; a copy would double the peak), then comes off again.
  static const char kEnd[] = "</gpx>";
  m_text += kEnd;
  const bool ok = platform::ReplaceFileAtomically(path, m_text.data(), m_text.size());
  m_text.resize(m_text.size() - (sizeof kEnd - 1));
  return ok;
}

}  // namespace usergpx
