// The track library's settings singleton.
#include "CTrackMangSet.h"

#include <utility>

namespace {
// Keeps the recording options, default colour and folder paths that the track code shares, in one
// object created on first use. Two locks divide the work: this one guards the instance pointer,
// while the object's own m_lock guards its fields. Getters copy values out and setters store them
// as given. Nothing is written to storage here, so changed values last only until ReleaseInstance,
// and the next object starts from the defaults in Init.
std::mutex g_instanceLock;
}

CTrackMangSet* CTrackMangSet::m_pInstance = nullptr;

CTrackMangSet* CTrackMangSet::Instance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!m_pInstance) m_pInstance = new CTrackMangSet();
  return m_pInstance;
}

// Pointers handed out by Instance dangle after this, so callers must be done with them first.
// Deleting null is harmless, and the next Instance call builds a new object.
void CTrackMangSet::ReleaseInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  delete m_pInstance;
  m_pInstance = nullptr;
}

CTrackMangSet::CTrackMangSet() { Init(); }

// Takes m_lock itself, and std::mutex is not recursive, so a caller must not already hold it.
void CTrackMangSet::Init() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_iRecordMode = 1;
  m_iDistance = 3;
  m_iSeconds = 1;
  m_iOverWrite = 1;
  m_iCompress = 1;
  m_uColor = 0xFF0000;
  m_strTrackPath = L"\\ResidentFlash\\UserData\\Track";
  m_strExtTrackPath = L"SDMMC:\\ExtTrack";
  m_strUserDataPath = L"\\ResidentFlash\\UserData";
  m_iRecordOn = 1;
  m_iSimulation = 0;
}

// Reads all three under one lock, so a caller cannot get the mode of one SetTrackRecordMode call
// with the distance of another.
void CTrackMangSet::GetTrackRecordMode(int& mode, int& distance, int& seconds) {
  std::lock_guard<std::mutex> guard(m_lock);
  mode = m_iRecordMode;
  distance = m_iDistance;
  seconds = m_iSeconds;
}

void CTrackMangSet::SetTrackRecordMode(int mode, int distance, int seconds) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_iRecordMode = mode;
  m_iDistance = distance;
  m_iSeconds = seconds;
}

#define TRACKSET_INT(Get, Set, field)                 \
  int CTrackMangSet::Get() {                          \
    std::lock_guard<std::mutex> guard(m_lock);        \
    return field;                                     \
  }                                                   \
  void CTrackMangSet::Set(int value) {                \
    std::lock_guard<std::mutex> guard(m_lock);        \
    field = value;                                    \
  }

TRACKSET_INT(GetTrackOverWriteMode, SetTrackOverWriteMode, m_iOverWrite)
TRACKSET_INT(GetTrackCompressMode, SetTrackCompressMode, m_iCompress)
TRACKSET_INT(GetTrackRecordState, SetTrackRecordState, m_iRecordOn)
TRACKSET_INT(GetSimulationState, SetSimulationState, m_iSimulation)
#undef TRACKSET_INT

unsigned int CTrackMangSet::GetTrackDefaultColor() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_uColor;
}

void CTrackMangSet::SetTrackDefaultColor(unsigned int color) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_uColor = color;
}

// Get copies the string under the lock, so a later Set cannot change text the caller is still
// reading.
#define TRACKSET_PATH(Get, Set, field)                \
  std::wstring CTrackMangSet::Get() {                 \
    std::lock_guard<std::mutex> guard(m_lock);        \
    return field;                                     \
  }                                                   \
  void CTrackMangSet::Set(std::wstring path) {        \
    std::lock_guard<std::mutex> guard(m_lock);        \
    field = std::move(path);                          \
  }

TRACKSET_PATH(GetTrackPath, SetTrackPath, m_strTrackPath)
TRACKSET_PATH(GetExtTrackPath, SetExtTrackPath, m_strExtTrackPath)
TRACKSET_PATH(GetUserDataPath, SetUserDataPath, m_strUserDataPath)
#undef TRACKSET_PATH
