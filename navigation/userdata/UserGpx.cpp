// GPX 1.1 export of waypoints and routes.
#include "userdata/UserGpx.h"

#include <cstdio>

#include "platform/Cp936.h"
#include "platform/Files.h"

namespace usergpx {

namespace {

const char kCreator[] = "Corvane";
const char kSchemaLocation[] =
    "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd "
    "http://www.topografix.com/GPX/gpx_style/0/2 http://www.topografix.com/GPX/gpx_style/0/2/gpx_style.xsd "
    "http://www.topografix.com/GPX/gpx_overlay/0/2 "
    "http://www.topografix.com/GPX/gpx_overlay/0/2/gpx_overlay.xsd "
    "http://www.topografix.com/GPX/Private/TopoGrafix/0/3 "
    "http://www.topografix.com/GPX/Private/TopoGrafix/0/3/topografix.xsd";

void Line(std::string& out, int tabs, const std::string& content) {
  out.append(static_cast<size_t>(tabs), '\t');
  out += content;
  out += "\r\n";
}

std::string Format(const char* format, double a, double b) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

}  // namespace

std::string ElementText(const wchar_t* text, size_t limit) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) {
    wchar_t c = *text;
    if ((c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
        c == 0xFFFF || static_cast<unsigned long>(c) > 0x10FFFF)
      c = 0xFFFD;
    std::string piece;
    if (c == L'&')
      piece = "&amp;";
    else if (c == L'<')
      piece = "&lt;";
    else if (c == L'>')
      piece = "&gt;";
    else
      piece = platform::WideToUtf8(std::wstring(1, c));
    if (out.size() + piece.size() > limit) break;
    out += piece;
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
  Line(m_text, openTabs, std::string("<") + tag + Format(" lat=\"%.6f\" lon=\"%.6f\">", lat, lon));
  Line(m_text, innerTabs, Format("<ele>%.2f</ele>", wpt.GetAltitude(), 0.0));
  Line(m_text, innerTabs, "<name>" + ElementText(wpt.GetName(), kNameBytes) + "</name>");
  Line(m_text, innerTabs, "<desc>" + ElementText(wpt.GetNote(), kNoteBytes) + "</desc>");
  Line(m_text, innerTabs, "<sym>ardenfell:1</sym>");
  Line(m_text, innerTabs - 1, std::string("</") + tag + ">");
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
  const std::string text = m_text + "</gpx>";
  return platform::ReplaceFileAtomically(path, text.data(), text.size());
}

}  // namespace usergpx
