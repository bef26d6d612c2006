/*
 * CGpxFile.h — reads and writes saved tracks as GPX 1.0 documents, one track
 * per file.
 *
 * Callers: CTrack::Save / CTrack::Load with a path, the saved-track proxy
 * (head-only and points-only reads, head rewrites) and the track manager's
 * day-track export.  A CGpxFile is made on the stack for one call.
 *
 * Document written (RapidXml printer, tab indentation, UTF-8 with a
 * byte-order mark, CR LF line ends):
 *   <?xml version="1.0" encoding="utf-8" standalone="yes"?>
 *   <gpx version="1.0" creator=… xmlns:xsi=… xmlns=GPX 1.0 xsi:schemaLocation=…>
 *     metadata name, desc, author, email, url, urlname, time, keywords (when
 *     set), bounds (when any bound is nonzero)
 *     <trk> name, number, <extensions> color visible vacuated [length]
 *           [area] [starttime] [endtime] </extensions>
 *           <trkseg> <trkpt lat= lon=> [ele] [time] </trkpt> … </trkseg> … </trk>
 * one trkseg per segment of the track.  A text's own line ends are written
 * as character references (&#10;, &#13;), so they read back as written;
 * line ends read as XML reads them (a literal CR LF or CR is LF).
 * The extensions element carries a namespace of its own so that the file
 * validates against the GPX 1.0 schema (which admits foreign elements
 * only); readers match it by its local name, as they match every element.
 *
 * Reading takes the first trk of a root element gpx and every trkseg of
 * that trk (GpxTrackData::segments marks where each after the first
 * begins); all else is ignored.  The points are parsed one at a time and
 * the rest of the document alone, so a file near kMaxGpxFileSize is held
 * once, never as a tree of all its points.  The encoding is that of the byte-order
 * mark (UTF-8, UTF-16 either byte order), else of the first bytes (UTF-16
 * without mark), else the one the XML declaration names (converted with
 * iconv: the GB family, ISO-8859-x, Windows code pages …; GB2312 and GBK
 * are read as GB18030, their superset; a 16- or 32-bit encoding declared
 * in an 8-bit file is a mislabel and read as UTF-8), else UTF-8; a declared
 * encoding iconv does not know, or bytes invalid in it, fail the read.  Line ends may
 * be CR LF or LF.  A file is only read: reading never changes it and never
 * writes any other file.  Parser errors are caught here; a file that does
 * not parse, is nested absurdly deep or exceeds kMaxGpxFileSize, as bytes
 * or as text decoded to UTF-8, fails with result 0.  An element's text is
 * all of its text and CDATA, comments between them left out.
 *
 * Points: a trkpt whose lat or lon is missing, empty, not a number, not
 * finite or out of range is left out and counted in GpxTrackData::dropped;
 * count is the number of points kept (trk's number element is the track's
 * number, not a count).  An empty time element is no time (0).
 *
 * Size: the reader takes files up to kMaxGpxFileSize.  The writer refuses
 * (ERROR_FILE_TOO_LARGE) a track of more than kMaxGpxPoints points, the
 * most whose document stays below that size however long each point's
 * text is, so every file written here can be read back; 390,000 points are
 * some 108 hours at one point a second, far above the 10,000-point
 * recording log.
 *
 * Units: degrees, metres, square metres; times are seconds since
 * 1970-01-01 UTC written and read as "YYYY-MM-DDThh:mm:ssZ" (a read time with
 * a zone offset is converted to UTC; fractions are dropped).  Names are
 * UTF-8 in GpxTrackData and in the file.  Paths are device paths.
 *
 * Threads: no shared state; one object per call, any thread.
 */
#ifndef TRACKS_CGPXFILE_H
#define TRACKS_CGPXFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TckPt.h"

// Largest GPX file read, and written (bytes).
constexpr size_t kMaxGpxFileSize = 64u << 20;
// Most bytes one trkpt takes in a written document: 47 for the element
// with lat="-90.000000" lon="-180.000000", 32 for the longest altitude
// written (-1000000.000000; beyond 1e6 m none is), 39 for the time, 13 for
// the end tag, with indentation and CR LF.
constexpr size_t kMaxGpxPointBytes = 131;
// Most points the writer takes; leaves 3 MB for everything but the points
// (the head and metadata take at most a few kilobytes).
constexpr size_t kMaxGpxPoints = 390000;
static_assert(kMaxGpxPoints * kMaxGpxPointBytes + (3u << 20) <= kMaxGpxFileSize,
              "every track the writer takes must be readable");

// Last-error values of the writers beyond the platform's own.
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif

// Document-level description handed to the writer; texts are UTF-8,
// NUL-terminated, at most 63 bytes.
struct GpxMetadata {
  char name[64];
  char desc[64];
  char author[64];
  char email[64];
  char url[64];
  char urlname[64];
  char time[64];
  char keywords[64];
  float minlat;
  float minlon;
  float maxlat;
  float maxlon;
};

// Head and points of the one track of a file.  The point list belongs to the
// caller; readers append to it.
struct GpxTrackData {
  explicit GpxTrackData(std::vector<TckPt>& pointList);

  char name[64];       // GPX track name, UTF-8, at most 63 bytes
  uint32_t count;      // number of points (reads: those kept)
  uint32_t color;      // a trackColor value or 0
  int visible;         // visible flag
  int vacuated;        // simplified flag
  double length;       // metres
  double area;         // square metres, non-negative
  int64_t startTime;   // seconds since 1970
  int64_t endTime;     // seconds since 1970
  uint32_t dropped;    // reads: trkpt left out for a missing or invalid position
  std::vector<TckPt>& points;
  // Where each segment after the first begins: ascending indexes into
  // points.  The writer starts a trkseg there; readers append the starts of
  // the segments they read (those with points).
  std::vector<uint32_t> segments;
};

class CGpxFile {
 public:
  CGpxFile();
  virtual ~CGpxFile();

  // Copies the metadata for the next Save.
  void SetMetadata(const GpxMetadata& metadata);
  // The record the next Save writes (not owned; must outlive the call).
  void SetTrackData(GpxTrackData* data);

  // Writes the document for the metadata and the track data to path,
  // replacing an existing file atomically (the old file survives a failure
  // or a crash).  Points whose latitude or longitude is not a finite value
  // in range are left out.  1 when the file was written, 0 otherwise (no
  // track data, folder missing, disk full, larger than kMaxGpxFileSize …).
  [[nodiscard]] int Save(const std::wstring& path);

  // Reads head and points into data (points appended).  1 on success; 0 when
  // the name does not end in ".gpx"/".GPX", the file cannot be read or
  // parsed, the root is not gpx, or it has no trk with a trkseg.
  int LoadTrack(const std::wstring& path, GpxTrackData& data);
  // Head only / points only; these also need a non-empty base name and at
  // least one trkpt in a trkseg.
  int LoadHeadInfo(const std::wstring& path, GpxTrackData& data);
  int LoadPoints(const std::wstring& path, GpxTrackData& data);
  // After a failed load: whether the file is damaged (it or its text larger
  // than kMaxGpxFileSize, bytes invalid in its encoding, not well-formed XML,
  // nested too deep, a root other than gpx), rather than unreadable or a
  // GPX document without a track.
  bool LastLoadDamaged() const { return m_bDamaged; }
  // After a failed load: the file itself is larger than kMaxGpxFileSize (a
  // case of LastLoadDamaged the user is told apart: too large, not damaged).
  bool LastLoadTooLarge() const { return m_bTooLarge; }

  // What UpdateTrack changes.
  enum Update : unsigned {
    kUpdateName = 1,     // trk's name element, from data.name
    kUpdateHead = 2,     // the head values (color … endtime) that differ from the file's
    kReversePoints = 4,  // the order of the trkpt elements, and of the trksegs of the first trk
  };
  // Changes an existing file in place, only as asked: every other byte stays
  // as it was (other segments and tracks, waypoints, routes, metadata,
  // comments, the encoding and its declaration; a reversed trkpt keeps its
  // own text).  A name character the file's encoding cannot hold is written
  // as a character reference.  The result is read back before it is
  // written; 1 on success, 0 with the file unchanged when it cannot be read
  // or would not read back as asked (ERROR_INVALID_DATA), is too large or
  // cannot be written.
  [[nodiscard]] int UpdateTrack(const std::wstring& path, const GpxTrackData& data, unsigned what);

  // Metadata as every track writer fills it: name "track" followed by the
  // UTC time of now ("YYYY-MM-DDThh:mm:ssZ"), time the same text,
  // everything else empty or 0.
  static GpxMetadata MakeTrackMetadata();
  // "YYYY-MM-DDThh:mm:ssZ" of the calendar fields of t (no zone change), the
  // whole 64-bit count; empty outside years 1601 to 9999 (the writers then
  // leave the time out).
  static std::string FormatTime(int64_t t);
  // Seconds since 1970 of a GPX time text; false when it is no date-time.
  static bool ParseTime(const char* text, size_t length, int64_t& t);

 private:
  enum class Part { kAll, kHead, kPoints };
  int Load(const std::wstring& path, GpxTrackData& data, Part part);
  // Reads a document already decoded to UTF-8.
  // *damaged (when given) tells a document that is not GPX from one without a track.
  static int ParseDocument(const std::string& text, GpxTrackData& data, Part part, bool* damaged = nullptr);
  // The same, using text itself as the parser's buffer (text is changed).
  static int ParseInPlace(std::string& text, GpxTrackData& data, Part part, bool* damaged = nullptr);

  GpxMetadata m_metadata;
  GpxTrackData* m_data;
  bool m_bDamaged = false;
  bool m_bTooLarge = false;
};

#endif  // TRACKS_CGPXFILE_H
