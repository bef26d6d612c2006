/*
 * CSTrackDisplay.h — engine tracks on map views as user map layers: the
 * visible saved tracks (or one of them), the recording track (whole or a
 * range of its segments) and user tracks (files opened by path and the
 * user-recorded track).  Each shown track is one polyline feature; tracks
 * of one colour share a layer.  While the recording or the user-recorded
 * track is shown, each point it keeps is appended to its line.
 *
 * Layer ids: the recording layer 8192; saved-group layers 8193 plus a
 * running group number, kept below 32768 and skipping ids in use; user-group
 * layers 32768 plus their own running number.  Every layer has z 20000.
 *
 * One view at a time holds the saved and recording layers: a show on
 * another view first takes them off the view that shows them, and a hide
 * takes layers off the view that holds them, whatever view it is given (the
 * same for user layers).  Showing on the view that already shows them does
 * nothing until a hide.
 *
 * Threads: show and hide run on the thread that owns the views; live points
 * may come from the recording thread.  A display mutex guards the groups
 * (taken before a layer's lock, never after): a hide never frees a line
 * that a live point is being appended to.
 */
#ifndef SDE_CSTRACKDISPLAY_H
#define SDE_CSTRACKDISPLAY_H

#include <cstdint>
#include <mutex>

#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CSTrackBase.h"
#include "sde/EngineHeap.h"
#include "sde/vector.h"

namespace sde {

class CMapView;

/* A shown track and its line (owned; null until built). */
struct TrackPair {
  CSTrackBase* track;
  CGIS_BaseFeaDLine* feature;
};

/* The tracks of one layer. */
struct TrackGroup {
  int32_t id = 0;
  CGIS_MapLayer* layer = nullptr;  // owned
  uint32_t color = 0;
  vector<TrackPair> pairs;
};

class CSTrackDisplay : public CMHeapObject {
 public:
  static constexpr int32_t kRecordingLayerId = 8192;
  static constexpr int32_t kUserLayerBase = 32768;
  static constexpr int kLayerZ = 20000;

  /* Made on first use on the engine heap; null when the heap refuses. */
  static CSTrackDisplay* GetInstance();
  static CSTrackDisplay* PeekInstance();
  static void ReleaseInstance();

  bool ShowTrackAll(CMapView* view);
  bool HideTrackAll(CMapView* view);
  bool ShowSingleTrack(CMapView* view, int id);
  /* first -1: the whole track; count -1: to the last segment. */
  bool ShowTrackEx(CMapView* view, int first, int count);
  bool HideTrackEx(CMapView* view);
  /* Stored limited to 1..99; lines already built keep their width. */
  void SetLineWidth(uint16_t width);
  uint16_t GetLineWidth() const { return m_lineWidth; }
  bool UserShow(CMapView* view, const char* const* utf8Paths, uint32_t count, uint32_t color, int withLive);
  /* One user track, or the user-recorded track for a null path. */
  bool UserShow(CMapView* view, const char* utf8Path, uint32_t color);
  bool UserHide(CMapView* view);
  /* A point just kept by the recording track (recording) or the
   * user-recorded track; false when no line of that kind is shown. */
  bool AddLivePoint(int32_t x, int32_t y, bool recording);

  /* What is shown (for tests and diagnostics). */
  const vector<TrackGroup>& SavedGroups() const { return m_saved; }
  const TrackGroup& RecordingGroup() const { return m_recording; }
  const vector<TrackGroup>& UserGroups() const { return m_user; }
  CMapView* ShownView() const { return m_shownView; }
  bool RecordingShown() const { return m_recordingShown; }
  bool UserShown() const { return m_userShown; }

 private:
  CSTrackDisplay();
  ~CSTrackDisplay();

  /* The line of a track (or of points first..last), in the map datum;
   * null when the track has no points or memory runs out. */
  CGIS_BaseFeaDLine* BuildTrackFeature(CSTrackBase* track, uint32_t color, int first = -1, int last = -1) const;
  void BuildGroups(bool saved);
  bool AddTrackGroup(CSTrackBase* track, bool saved);
  void CreateGroupLayers(bool saved);
  int32_t NextSavedId();
  void FreeGroup(TrackGroup& group, CMapView* view);
  void HideRecording();
  void HideSaved();
  void HideUser();
  /* Takes the saved and recording layers off a view other than view. */
  void LeaveOtherView(CMapView* view);

  uint16_t m_lineWidth = 2;
  vector<TrackGroup> m_saved;
  TrackGroup m_recording;
  uint32_t m_savedNumber = 0;
  vector<TrackGroup> m_user;
  uint32_t m_userNumber = 0;
  CMapView* m_shownView = nullptr;
  bool m_recordingShown = false;
  bool m_userShown = false;
  uint32_t m_userColor = 65280;
  CMapView* m_userView = nullptr;  // the view holding the user layers
  std::recursive_mutex m_lock;

  static CSTrackDisplay* s_instance;
};

}  // namespace sde

int VL_Trk_ShowTrackAll(sde::CMapView* view);
int VL_Trk_HideTrackAll(sde::CMapView* view);
int VL_Trk_ShowSingleTrack(sde::CMapView* view, int id);
int VL_Trk_HideSingleTrack(sde::CMapView* view, int id);
int VL_Trk_ShowTrackEx(sde::CMapView* view, int firstSegment, int segmentCount);
int VL_Trk_HideTrackEx(sde::CMapView* view);
extern "C" {
void VL_Trk_SetLineWidth(uint16_t width);
uint16_t VL_Trk_GetLineWidth();
}
int VL_Trk_User_Show(sde::CMapView* view, const char* const* utf8Paths, uint32_t count, uint32_t color,
                     int withLive);
int VL_Trk_User_Show(sde::CMapView* view, const char* utf8Path, uint32_t color);
int VL_Trk_User_Hide(sde::CMapView* view);

#endif  // SDE_CSTRACKDISPLAY_H
