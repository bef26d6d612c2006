/*
 * CGpxConvert.h — the engine's converter between its tracks and GPX files,
 * and between GPX way points and the plain WayPoint record.
 *
 * Files written are GPX 1.1 (UTF-8, no byte-order mark, RapidXml's default
 * print).  The engine's own values travel in extensions, in the namespace
 * "urn:x-valdrin:gpx-ext:1" (prefix "vx", declared on the root):
 *   trk:    vx:TrackExtension / vx:DisplayColor, vx:DisplayOrNot
 *   trkpt:  vx:speed, vx:KeyPointId, vx:KeyPointInfo
 *   wpt:    vx:icon, vx:linkId, vx:tel, vx:addr
 * The values' schema is data/schema/gpx-engine-ext.xsd.  Every file is
 * replaced atomically; a failed export leaves no partial file, and a
 * document larger than the reader takes (64 MiB) is not written.
 *
 * Reading accepts GPX 1.0 and 1.1 and matches every element and attribute
 * by its local name in any namespace, so files of the older layout (GPX 1.0,
 * un-namespaced extensions, a label in code page 936) read as before; a
 * GPX 1.0 trkpt speed is read when no extension speed is given.  The
 * declared encoding is honoured (UTF-8 with or without byte-order mark,
 * UTF-16 by its mark, the GB family and ISO-8859-x through iconv).  Files
 * over 64 MiB, files whose text as UTF-8 would be longer, nesting deeper
 * than 256 elements and malformed documents are refused.  An element's
 * text is all of its text and CDATA, comments between them left out.
 *
 * Track files made by an import are named by sde::TrackFileStem, so a name
 * in a GPX file can never lead out of the destination folder.
 *
 * Coordinates of imported track points and way points are truncated toward
 * zero to whole 1e-5 degree (a value within 1e-6 unit of a whole unit is
 * taken as that unit, so numbers written by the export read back as they
 * were), and held within ±90 / ±180, so points on the poles and the date
 * line are kept by import and export.  Times are UTC; a zone designator is
 * applied, fractions dropped, a text that is no calendar time or outside
 * 1970..2106 (what a track point holds) gives 0, which the export writes
 * as no time.
 *
 * Threads: none; one thread at a time (a process-wide singleton).
 */
#ifndef SDE_CGPXCONVERT_H
#define SDE_CGPXCONVERT_H

#include <cstdint>
#include <string>

#include "sde/EngineHeap.h"
#include "sde/vector.h"

class CSTrack;
class CSTrackBase;

namespace sde {

/* One way point: coordinates in 1e-5 degree, elevation in metres, time in
 * UTC seconds (0 = none), texts as UTF-8 bytes (null = none), icon 0 = none,
 * link id -1 = none. */
struct WayPoint {
  int32_t lon;
  int32_t lat;
  float ele;
  uint32_t time;
  char* name;
  int32_t icon;
  int32_t linkId;
  char* tel;
  char* addr;
};

enum tagWptExceptionType : int32_t {
  WPT_OK = 0,
  WPT_BAD_ARGUMENT = 1,   // null path, null array, zero count, or no converter
  WPT_NO_MEMORY = 2,      // document or result array
  WPT_BAD_DOCUMENT = 3,   // the document cannot be built (also: a text that is not UTF-8)
  WPT_CANNOT_WRITE = 4,   // the file cannot be written
  WPT_NO_WAYPOINT = 5,    // no readable gpx root, or no wpt in it
};

/* "YYYY-MM-DDThh:mm:ssZ" of UTC seconds; out holds at least 21 bytes. */
void GetFormatTime(uint32_t seconds, char* out);
/* UTC seconds of an ISO 8601 time text (date and time at the fixed
 * positions of "YYYY-MM-DDThh:mm:ss", then an optional fraction and an
 * optional zone "Z", "+hh:mm", "+hhmm" or "+hh").  False, with 0, for a
 * text that is no calendar time or lies outside 1970..2106. */
bool GetUtcTimeBaseFormatTime(const char* text, uint32_t& seconds);

class CGpxConvert : public CMHeapObject {
 public:
  static CGpxConvert* GetInstance();
  static void ReleaseInstance();

  /* Imports every trk of the file as a ".trk" in folder (null: the
   * archive, and the tracks join the saved-track list).  False for a bad
   * path, a base name already used by a saved track, an unreadable or
   * malformed file, no trk, or when no track file was written. */
  bool GpxToTrack(const wchar_t* gpxPath, const wchar_t* folder, bool offset);
  /* The UTF-8 paths of the ".trk" files made by the last import that wrote
   * any; the converter keeps them. */
  bool GpxToTrackGetFileList(char**& paths, uint32_t& count);
  /* All tracks of the ".trk" files into one GPX file (code page 936
   * path); a file that cannot be read is skipped; false when none could. */
  bool TrackToGpx(const char* const* utf8TrkPaths, uint32_t count, const char* gpxPath);
  /* The saved track id (-1: the recording track) into folder (null: the GPX
   * folder) + "/" + its name + ".gpx"; refused when that file exists. */
  bool TrackToGpx(int id, const wchar_t* folder);
  /* The track into folder (null: the GPX folder) + "/" + its name + ".gpx",
   * replacing that file. */
  bool TrackToGpx(CSTrack* track, const wchar_t* folder);

  tagWptExceptionType WayPointToGpx(const WayPoint*& points, uint32_t count, const char* path);
  tagWptExceptionType GpxToWayPoint(const char* path, WayPoint*& points, uint32_t& count, bool offset);
  void ReleaseForGpxToWayPoint();

 private:
  CGpxConvert() = default;
  ~CGpxConvert();

  void FreePathList();
  /* The recording track's time-stamp file name less ".trk" (the name of a
   * track that has none); kept as the export name. */
  std::wstring FallbackName(const std::wstring& path);

  wchar_t m_exportName[64] = {};
  wchar_t m_importBase[260] = {};
  bool m_offset = false;
  vector<WayPoint*> m_records;
  WayPoint* m_array = nullptr;
  uint32_t m_pathCount = 0;
  char** m_paths = nullptr;

  static CGpxConvert* s_instance;
};

/* The exported plain functions. */
int VL_Trk_GpxToTrack(const char* gpxPath, const char* folder, int offset);
int VL_Trk_GpxToTrackGetFileList(char**& paths, uint32_t& count);
int VL_Trk_TrackToGpx(int id, const char* folder);
int VL_Trk_TrackToGpx(const char* const* utf8TrkPaths, uint32_t count, const char* gpxPath);
tagWptExceptionType VL_Wpt_WayPointToGpx(const WayPoint*& points, uint32_t count, const char* gpxPath);
tagWptExceptionType VL_Wpt_GpxToWayPoint(const char* gpxPath, WayPoint*& points, uint32_t& count, int offset);
tagWptExceptionType VL_Wpt_ReleaseForGpxToWayPoint();

}  // namespace sde

#endif  // SDE_CGPXCONVERT_H
