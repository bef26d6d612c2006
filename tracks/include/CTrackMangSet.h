/*
 * CTrackMangSet.h — the track library's settings: record mode and steps,
 * recording on/off, simulation flag, log overwrite mode, compress mode,
 * default track colour and three folders.  Values live in memory only; the
 * application-logic library pushes the persisted values in at start-up and the
 * track settings screen reads and writes them directly.
 *
 * Units: distance step metres, time step seconds; colour 0x00BBGGRR (a value
 * of trackColor); folders are device paths (UTF-16 in wchar_t).
 *
 * Threads: written on the GUI thread, read there and on the track-list loader
 * thread (the track folder).  Every accessor takes the object's lock, so a
 * reader never sees a folder string half replaced.  Instance and
 * ReleaseInstance take a process-wide lock; ReleaseInstance must not race
 * with users of the object.
 */
#ifndef TRACKS_CTRACKMANGSET_H
#define TRACKS_CTRACKMANGSET_H

#include <mutex>
#include <string>

class CTrackMangSet {
 public:
  static CTrackMangSet* Instance();
  static void ReleaseInstance();

  // Factory defaults: mode 1, 3 m, 1 s, overwrite 1, compress 1, colour
  // 0xFF0000, the three default folders, recording on, simulation off.
  void Init();

  // mode: 0 by distance, 1 by time, 2 by distance or time.
  void GetTrackRecordMode(int& mode, int& distance, int& seconds);
  void SetTrackRecordMode(int mode, int distance, int seconds);
  // 0: the recording log stops when full; other: it overwrites its oldest points.
  int GetTrackOverWriteMode();
  void SetTrackOverWriteMode(int mode);
  int GetTrackCompressMode();
  void SetTrackCompressMode(int mode);
  unsigned int GetTrackDefaultColor();
  void SetTrackDefaultColor(unsigned int color);
  int GetTrackRecordState();
  void SetTrackRecordState(int state);
  int GetSimulationState();
  void SetSimulationState(int state);
  std::wstring GetTrackPath();
  void SetTrackPath(std::wstring path);
  std::wstring GetExtTrackPath();
  void SetExtTrackPath(std::wstring path);
  std::wstring GetUserDataPath();
  void SetUserDataPath(std::wstring path);

  static CTrackMangSet* m_pInstance;

 private:
  CTrackMangSet();
  CTrackMangSet(const CTrackMangSet&) = delete;
  CTrackMangSet& operator=(const CTrackMangSet&) = delete;

  std::mutex m_lock;
  int m_iRecordMode;
  int m_iDistance;
  int m_iSeconds;
  int m_iOverWrite;
  int m_iCompress;
  unsigned int m_uColor;
  std::wstring m_strTrackPath;
  std::wstring m_strExtTrackPath;
  std::wstring m_strUserDataPath;
  int m_iRecordOn;
  int m_iSimulation;
};

#endif  // TRACKS_CTRACKMANGSET_H
