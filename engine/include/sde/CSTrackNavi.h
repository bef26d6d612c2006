/*
 * CSTrackNavi.h — the engine's follow-track singleton.  This part holds the
 * track replay: one or more tracks played back as a moving position, a
 * distance step per call, with the position and time interpolated inside a
 * leg and the heading of travel.
 *
 * The tracks belong to the track manager; the manager ends a replay before
 * it deletes a track the replay plays (EndReplayOf), after which a run
 * returns 0.  Points are played as stored (no datum conversion).
 *
 * Units: positions in 1e-5 degree (track degrees times 100000, truncated),
 * steps in metres, headings in degrees clockwise from north, 0..360.
 * A track of one point is reported once with heading 0; an empty track is
 * skipped.
 *
 * Threads: none; one thread at a time.
 */
#ifndef SDE_CSTRACKNAVI_H
#define SDE_CSTRACKNAVI_H

#include <cstdint>

#include "sde/CSTrack.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/vector.h"

struct tagSTrackReplayInfo {
  int32_t x;
  int32_t y;
  uint32_t time;
  float heading;
};

namespace sde {

class CSTrackNavi : public CMHeapObject {
 public:
  /* Made on first use on the engine heap; null when the heap refuses. */
  static CSTrackNavi* GetInstance();
  /* The instance when one exists, never creating it. */
  static CSTrackNavi* PeekInstance();
  static void ReleaseInstance();
  /* Ends a replay that plays track (called before the track is deleted). */
  static void EndReplayOf(const CSTrack* track);

  /* Replay of track files (UTF-8 paths, opened into the manager's user
   * tracks) or of saved tracks by id.  False without the manager, for a
   * null array, an entry that cannot be resolved or no track with points;
   * the list is empty then. */
  bool TrackReplayInit(const char* const* utf8Paths, uint32_t count);
  bool TrackReplayInit(const int* ids, uint32_t count);
  /* Advances by step metres (at least 2).  False with nothing to play or a
   * step <= 0.  finished is 1 when the last point of the last track had
   * been reached already (info unchanged then). */
  bool TrackReplayRun(float step, tagSTrackReplayInfo& info, int& finished);
  void TrackReplayUnInit();

 private:
  CSTrackNavi() = default;
  ~CSTrackNavi() = default;

  bool StartReplay();
  /* The next track after index with points; -1 when none. */
  int NextPlayable(uint32_t index) const;

  vector<CSTrack*> m_replayTracks;
  uint32_t m_replayTrack = 0;
  uint32_t m_replayPoint = 0;
  ST_GEO_PTXY m_replayPos{0, 0};

  static CSTrackNavi* s_instance;
};

}  // namespace sde

int VL_Trk_TrackReplayInit(const char* const* utf8Paths, uint32_t count);
int VL_Trk_TrackReplayInit(const int* ids, uint32_t count);
int VL_Trk_TrackReplayRun(float step, tagSTrackReplayInfo& info, int& finished);
int VL_Trk_TrackReplayUnInit();

#endif  // SDE_CSTRACKNAVI_H
