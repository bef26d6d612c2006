// CTrack's GPX form: a track saved to and loaded from a GPX 1.0 track file
// (see CGpxFile.h for the document).
#include <cmath>
#include <cstring>

#include "CGpxFile.h"
#include "CTrack.h"
#include "TextConv.h"
#include "platform/Cp936.h"

namespace {

bool IsTrackColor(unsigned long color) {
  for (uint32_t c : trackColor) {
    if (c == color) return true;
  }
  return false;
}

// The text of a path between its last separator and its last '.'.
std::string BaseNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

int CTrack::Save(const std::string& path) {
  if (m_strGpxName.empty()) m_strGpxName = m_strName;
  GpxTrackData data(m_ptList);
  data.segments = m_segStarts;
  xA2U8(data.name, sizeof data.name, m_strGpxName.c_str(), 0);
  data.count = static_cast<uint32_t>(m_ptList.size());
  data.color = IsTrackColor(m_ulColor) ? static_cast<uint32_t>(m_ulColor) : 0;
  data.visible = m_iVisible;
  data.vacuated = m_iVacuated;
  data.length = m_dLength;
  data.area = std::fabs(m_dArea);
  data.startTime = m_tStart;
  data.endTime = m_tEnd;
  CGpxFile file;
  file.SetMetadata(CGpxFile::MakeTrackMetadata());
  file.SetTrackData(&data);
  return file.Save(platform::Cp936ToWide(path));
}

int CTrack::Load(const std::string& path) {
  m_ptList.clear();
  m_segStarts.clear();
  m_ulLoadDropped = 0;
  GpxTrackData data(m_ptList);
  CGpxFile file;
  if (!file.LoadTrack(platform::Cp936ToWide(path), data)) return 0;
  SetSegmentStarts(data.segments);
  m_ulLoadDropped = data.dropped;
  // The display name holds 32 characters and 32 bytes of code page 936; a
  // double-byte character is never split.
  std::wstring wide = platform::Utf8ToWide(std::string(data.name, strnlen(data.name, sizeof data.name)));
  if (wide.size() > 32) wide.resize(32);
  char name[33] = {};
  xW2A_s(wide.c_str(), static_cast<int>(wide.size()), name, sizeof name);
  m_strGpxName = name;
  m_ulColor = IsTrackColor(data.color) ? data.color : 0;
  m_iVisible = data.visible;
  m_dLength = data.length;
  m_dArea = data.area;
  m_tStart = data.startTime;
  m_tEnd = data.endTime;
  m_strName = BaseNameOf(path);
  return 1;
}
