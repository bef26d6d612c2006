/*
 * ITrack.h — the abstract track: statistics, display attributes and the
 * binary record form shared by the in-memory track (CTrack), the recording
 * log (CTrackEx) and the saved-track proxy.
 *
 * Callers: the track manager and its loader thread, the navigation library's
 * track layers, the track screens.
 *
 * Encodings: the name and the GPX track name are multibyte text in code page
 * 936.  Times are 64-bit seconds since 1970-01-01 UTC, lengths metres, areas
 * square metres, colours 0x00BBGGRR.
 *
 * No lock of its own; see the derived classes.
 */
#ifndef TRACKS_ITRACK_H
#define TRACKS_ITRACK_H

#include <cstdint>
#include <string>
#include <vector>

#include "TckPt.h"

class ITrack {
 public:
  ITrack() = default;
  ITrack(const ITrack& other) = default;
  ITrack& operator=(const ITrack& other) = default;
  virtual ~ITrack();

  virtual int64_t GetStartTime() = 0;
  virtual int64_t GetEndTime() = 0;
  virtual double GetLength() = 0;
  virtual double GetArea() = 0;
  virtual unsigned long GetPtCount() = 0;
  // The name: for a saved track its file name without folder and extension.
  virtual const std::string& GetName();
  virtual void SetName(const char* name) = 0;
  virtual unsigned long GetColor() = 0;
  virtual void SetColor(unsigned long color) = 0;
  virtual int GetVisible() = 0;
  virtual void SetVisible(int visible) = 0;
  virtual void GetKeyPtList(std::vector<TckPt>& out) = 0;
  // stream: an open FILE*; 1 on success, 0 otherwise.
  virtual int Save(void* stream) = 0;
  virtual int Load(void* stream) = 0;
  virtual void Init() = 0;

 protected:
  std::string m_strName;
  // The text of the name element of a GPX track file.
  std::string m_strGpxName;
};

#endif  // TRACKS_ITRACK_H
