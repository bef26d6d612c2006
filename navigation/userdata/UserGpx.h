// GPX 1.1 documents of the waypoint and route managers, built in memory from
// fixed text templates and written in one atomic replacement, so that a
// failed export leaves any older file at the path untouched.
#ifndef NAVIGATION_USERDATA_USERGPX_H
#define NAVIGATION_USERDATA_USERGPX_H

#include <cstddef>
#include <string>

#include "CGeoLine.h"
#include "CWayPt.h"

namespace usergpx {

// Largest name and note in bytes of UTF-8 after escaping.
const size_t kNameBytes = 127;
const size_t kNoteBytes = 511;

// text as UTF-8 element content: "&", "<" and ">" as entities, LF and CR
// as character references (so they read back as written), other control
// characters (which XML cannot carry) as U+FFFD, cut before the first
// character or entity that would pass limit bytes.
std::string ElementText(const wchar_t* text, size_t limit);

// lon rounded to the six decimals written, in the range GPX 1.1 takes
// (-180 <= lon < 180): 180 east, or a value that rounds to it, is 180 west.
double Gpx11Longitude(double lon);

class Document {
 public:
  enum Kind { kWaypoints, kRoutes };
  explicit Document(Kind kind);
  void AddWaypoint(const CWayPt& wpt);
  void AddRoute(const CRoute& route);
  // Ends the document and replaces the file at the device path: false on
  // any failure of writing, syncing or renaming.
  [[nodiscard]] bool Save(const std::wstring& path);
  const std::string& Text() const { return m_text; }

 private:
  void AddPoint(const CWayPt& wpt, int openTabs, int innerTabs, const char* tag);
  std::string m_text;
};

}  // namespace usergpx

#endif  // NAVIGATION_USERDATA_USERGPX_H
