/*
 * CSTrackDisplay.cpp — engine tracks as user map layers of a map view.
 */
#include "sde/CSTrackDisplay.h"

#include <cstring>
#include <string>

#include "sde/CMapView.h"
#include "sde/CSTrack.h"
#include "sde/CSTrackManager.h"
#include "sde/GeoStyle.h"
#include "sde/OffsetDatum.h"
#include "sde/TrackText.h"

namespace sde {

CSTrackDisplay* CSTrackDisplay::s_instance = nullptr;

namespace {

// With the exclusive end below, this leaves 24575 ids for saved groups.
const int32_t kSavedIdFirst = 8193;
const int32_t kSavedIdEnd = 32768;  // saved-group ids stay below the user ids

// Without a manager the answer is true, so points are drawn without a shift.
bool StoredInMapDatum() {
  CSTrackManager* m = CSTrackManager::PeekInstance();
  return !m || m->IsEncrypt();
}

ST_GEO_PTXY ToMapDatum(ST_GEO_PTXY p) {
  double lon = p.x / 100000.0, lat = p.y / 100000.0;
  ToChinaOffsetCoords(lon, lat, &lon, &lat);
  return ST_GEO_PTXY{static_cast<int32_t>(lon * 100000), static_cast<int32_t>(lat * 100000)};
}

}  // namespace

CSTrackDisplay::CSTrackDisplay() {
  m_saved.set_step(8);
  m_user.set_step(8);
  m_recording.pairs.set_step(8);
}

// Unregisters the layers before they are deleted, so the views that still show tracks must be
// alive at this point.
CSTrackDisplay::~CSTrackDisplay() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  HideRecording();
  HideSaved();
  HideUser();
}

CSTrackDisplay* CSTrackDisplay::GetInstance() {
  if (!s_instance) s_instance = new CSTrackDisplay();
  return s_instance;
}

// Does not create the display. CSTrackExUser::SaveTrackPoint uses it so that recording without a
// map makes none.
CSTrackDisplay* CSTrackDisplay::PeekInstance() { return s_instance; }

void CSTrackDisplay::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

// A negative first takes the whole track; otherwise points first to last, both included. Returns
// null when the track yields no points. The caller owns the line.
CGIS_BaseFeaDLine* CSTrackDisplay::BuildTrackFeature(CSTrackBase* track, uint32_t color, int first, int last) const {
  if (!track) return nullptr;
  ST_GEO_PTXY* points = nullptr;
  uint32_t count = 0;
  if (first < 0)
    track->GetTrackPointCoordiante(&points, count, false);
  else
    track->GetTrackPointCoordiante(first, last, &points, count, false);
  if (!points) return nullptr;
  if (!StoredInMapDatum()) {
    // The shift works on this temporary array, so the track keeps its stored coordinates.
    for (uint32_t i = 0; i < count; ++i) points[i] = ToMapDatum(points[i]);
  }
  CGIS_BaseFeaDLine* line = new CGIS_BaseFeaDLine();
  if (line) {
    line->SetPointList(points, static_cast<int>(count));
    tagFEAVIEWSET set;
    std::memset(&set, 0, sizeof set);
    set.font.nStyle = 12;
    set.pen.clrBorder = color;
    set.pen.clrLine = color;
    // Gives every width entry the same value. memset writes single bytes, which the upper limit of
    // 99 in SetLineWidth fits.
    std::memset(set.pen.byWidth, m_lineWidth, sizeof set.pen.byWidth);
    set.pen.byScaleCount = 25;
    line->SetViewSet(&set);
  }
  EngineHeapFree(points);
  return line;
}

// Gathers tracks of equal colour, so that each colour needs one layer: red, blue, red become a red
// group with two tracks and a blue group with one. Features and layers follow in
// CreateGroupLayers.
void CSTrackDisplay::BuildGroups(bool saved) {
  CSTrackManager* m = CSTrackManager::PeekInstance();
  if (!m) return;
  vector<TrackGroup>& groups = saved ? m_saved : m_user;
  const uint32_t n = saved ? m->GetTrackCount() : m->GetUserTrackCount();
  for (uint32_t i = 0; i < n; ++i) {
    CSTrack* t = nullptr;
    if (saved)
      m->GetTrackByID(static_cast<int>(i), &t);
    else
      m->GetUserTrackByID(static_cast<int>(i), &t);
    // Only saved tracks obey their visible flag; user tracks are taken regardless.
    if (!t || (saved && !t->GetVisible())) continue;
    const uint32_t color = saved ? t->GetColor() : m_userColor;
    const TrackPair pair = {t, nullptr};
    bool joined = false;
    for (TrackGroup& g : groups) {
      if (g.color == color) {
        joined = g.pairs.push_back(pair);
        break;
      }
    }
    // If the matching group could not take the track, it gets a group of its own below.
    if (joined) continue;
    TrackGroup group;
    group.color = color;
    group.pairs.set_step(8);
    if (group.pairs.push_back(pair)) groups.push_back(group);
  }
}

bool CSTrackDisplay::AddTrackGroup(CSTrackBase* track, bool saved) {
  if (!track || !track->GetTrackPointOriginal()) return false;
  TrackGroup group;
  group.color = saved ? track->GetColor() : m_userColor;
  group.pairs.set_step(8);
  // The track is only borrowed. Its feature stays null until CreateGroupLayers builds it.
  return group.pairs.push_back(TrackPair{track, nullptr}) && (saved ? m_saved : m_user).push_back(group);
}

int32_t CSTrackDisplay::NextSavedId() {
  // 8193 on, wrapping below the user ids, past ids that shown groups hold.
  const uint32_t span = static_cast<uint32_t>(kSavedIdEnd - kSavedIdFirst);
  for (uint32_t tries = 0; tries < span; ++tries) {
    // A counter of 24574 gives 32767 and the next one 8193 again.
    const int32_t id = kSavedIdFirst + static_cast<int32_t>(m_savedNumber++ % span);
    bool used = false;
    for (const TrackGroup& g : m_saved) used = used || (g.layer && g.id == id);
    if (!used) return id;
  }
  // Zero means that every id is taken; CreateGroupLayers then leaves the group without a layer.
  return 0;
}

// Builds the layer and features of each group that has none. Registering with a view is left to
// the caller, who must skip groups whose layer is still null.
void CSTrackDisplay::CreateGroupLayers(bool saved) {
  for (TrackGroup& g : saved ? m_saved : m_user) {
    if (g.layer) continue;  // made by an earlier show
    const int32_t id = saved ? NextSavedId() : kUserLayerBase + static_cast<int32_t>(m_userNumber++);
    CGIS_MapLayer* layer = new CGIS_MapLayer();
    if (!layer || id == 0) {
      delete layer;
      continue;
    }
    g.id = id;
    g.layer = layer;
    layer->SetZValue(kLayerZ);
    layer->GetLayerInfo()->SetLayerID(id);
    for (TrackPair& p : g.pairs) {
      delete p.feature;
      p.feature = BuildTrackFeature(p.track, saved ? p.track->GetColor() : g.color);
      // A track without points keeps its pair but adds nothing to the layer.
      if (p.feature) layer->AddObject(p.feature);
    }
  }
}

// The order matters: the layer leaves the view, the features leave the layer under its lock, and
// only then are features and layer deleted. Otherwise the view or layer could reach freed objects.
// The tracks themselves are not freed.
void CSTrackDisplay::FreeGroup(TrackGroup& group, CMapView* view) {
  if (group.layer) {
    if (view) view->UnregistUserMapLayer(group.layer);
    group.layer->Lock();
    for (TrackPair& p : group.pairs) {
      if (p.feature) group.layer->DelObject(p.feature);
    }
    group.layer->Unlock();
  }
  for (TrackPair& p : group.pairs) delete p.feature;
  group.pairs.clear();
  // m_recording is a single group used again and again, so it has to return to its empty state.
  group.id = 0;
  group.color = 0;
  delete group.layer;
  group.layer = nullptr;
}

void CSTrackDisplay::HideRecording() {
  // The layer is unregistered from m_shownView, so callers clear that pointer only after hiding.
  // The saved groups share it; user tracks have their own m_userView.
  FreeGroup(m_recording, m_shownView);
  m_recordingShown = false;
}

void CSTrackDisplay::HideSaved() {
  for (TrackGroup& g : m_saved) FreeGroup(g, m_shownView);
  m_saved.clear();
}

void CSTrackDisplay::HideUser() {
  m_userShown = false;
  for (TrackGroup& g : m_user) FreeGroup(g, m_userView);
  m_user.clear();
  m_userView = nullptr;
}

void CSTrackDisplay::LeaveOtherView(CMapView* view) {
  // Nothing to do on a first show or on the same view. Saved and recording layers stand on one
  // view at a time.
  if (!m_shownView || m_shownView == view) return;
  HideRecording();
  HideSaved();
  m_shownView = nullptr;
}

bool CSTrackDisplay::ShowTrackAll(CMapView* view) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (!view || !CSTrackManager::PeekInstance()) return false;
  // A view that already shows tracks is not rebuilt; later changes to the track list appear only
  // after hiding and showing again.
  if (view == m_shownView) return true;
  LeaveOtherView(view);
  BuildGroups(true);
  CreateGroupLayers(true);
  for (TrackGroup& g : m_saved) {
    if (g.layer) view->RegistUserMapLayer(g.layer);
  }
  m_shownView = view;
  CSTrackEx* rec = CSTrackManager::PeekInstance()->GetTrackEx();
  if (rec && rec->GetVisible()) {
    m_shownView = nullptr;  // so that the recording track is shown on this view
    // ShowTrackEx takes m_lock again, which works because the mutex is recursive.
    ShowTrackEx(view, -1, -1);
    m_recordingShown = m_recording.layer != nullptr;
  }
  // Set again because ShowTrackEx leaves the pointer null when it fails, and hiding the saved
  // layers needs it.
  m_shownView = view;
  return true;
}

bool CSTrackDisplay::HideTrackAll(CMapView* view) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // The argument is only checked for null; the layers are taken off the view recorded in
  // m_shownView.
  if (!view || !CSTrackManager::PeekInstance()) return false;
  HideRecording();
  HideSaved();
  m_shownView = nullptr;
  return true;
}

bool CSTrackDisplay::ShowSingleTrack(CMapView* view, int id) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CSTrackManager* m = CSTrackManager::PeekInstance();
  if (!view || !m) return false;
  // Answered before the id is looked up, so another track appears on the same view only after
  // hiding.
  if (view == m_shownView) return true;
  CSTrack* t = nullptr;
  m->GetTrackByID(id, &t);
  if (!t) return false;
  LeaveOtherView(view);
  // Unlike ShowTrackAll, this shows the track even if its visible flag is off.
  AddTrackGroup(t, true);
  CreateGroupLayers(true);
  if (m_saved.empty()) return false;
  if (m_saved[0].layer) view->RegistUserMapLayer(m_saved[0].layer);
  m_shownView = view;
  return true;
}

bool CSTrackDisplay::ShowTrackEx(CMapView* view, int first, int count) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CSTrackManager* m = CSTrackManager::PeekInstance();
  CSTrackEx* rec = m ? m->GetTrackEx() : nullptr;
  if (!view || !rec) return false;
  const int n = static_cast<int>(rec->GetTrackExSegCount());
  // First -1 means the whole recording, count -1 all segments from first on. With 5 segments,
  // first 1 and count 2 end at segment 2, and count -1 ends at 4.
  const int last = first == -1 ? -1 : count == -1 ? n - 1 : first + count - 1;
  if (view == m_shownView) return true;
  // Also turns away a count of 0, which puts last one before first.
  if (last < first || first >= n || last >= n) return false;
  LeaveOtherView(view);
  FreeGroup(m_recording, m_shownView);  // a recording line shown before is replaced
  m_recording.color = rec->GetColor();
  m_recording.pairs.set_step(8);
  if (!m_recording.pairs.push_back(TrackPair{rec, nullptr})) return false;
  CGIS_MapLayer* layer = new CGIS_MapLayer();
  if (!layer) return false;
  layer->SetZValue(kLayerZ);
  layer->GetLayerInfo()->SetLayerID(kRecordingLayerId);
  CGIS_BaseFeaDLine* line = nullptr;
  if (first == -1) {
    line = BuildTrackFeature(rec, rec->GetColor());
  } else {
    // From the first point of segment first to the last point of segment last.
    tagSTrackExSegInfo seg;
    rec->GetTrackExSegInfo(seg);
    // The list just fetched is checked again, since both indices were tested against the separate
    // segment count.
    if (static_cast<size_t>(last) < seg.segs.size())
      line = BuildTrackFeature(rec, rec->GetColor(), seg.segs[static_cast<size_t>(first)].first,
                               seg.segs[static_cast<size_t>(last)].last);
  }
  if (!line) {
    // Nothing is registered yet, so undoing means deleting the layer and emptying the group.
    delete layer;
    m_recording.pairs.clear();
    m_recording.color = 0;
    return false;
  }
  layer->AddObject(line);
  m_recording.pairs[0].feature = line;
  m_recording.layer = layer;
  m_recording.id = kRecordingLayerId;
  view->RegistUserMapLayer(layer);
  m_shownView = view;
  // Live points may extend the line only if it reaches the end of the recording. Showing segments
  // 1 to 2 of 5 gives 3 != 5, and a new point would otherwise be joined to the end of segment 2.
  m_recordingShown = (first == -1 && last == -1) || last + 1 == n;
  return true;
}

bool CSTrackDisplay::HideTrackEx(CMapView* view) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (!view || !CSTrackManager::PeekInstance()) return false;
  HideRecording();
  m_shownView = nullptr;
  return true;
}

void CSTrackDisplay::SetLineWidth(uint16_t width) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (width == m_lineWidth) return;
  // Keeps the width within 1 to 99: 0 becomes 1 and 150 becomes 99. Lines already shown keep their
  // width; it is read when a feature is built.
  m_lineWidth = width == 0 ? 1 : width > 99 ? 99 : width;
}

bool CSTrackDisplay::UserShow(CMapView* view, const char* const* utf8Paths, uint32_t count, uint32_t color,
                              int withLive) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CSTrackManager* m = CSTrackManager::PeekInstance();
  if (!view || !m) return false;
  // Must come before the groups are built, since they take their colour from here.
  m_userColor = color;
  HideUser();
  if (withLive) {
    CSTrackExUser* live = m->GetTrackExUser();
    // The live track goes in first. Tracks of the same colour then join its group behind it, and
    // it stays at m_user[0].pairs[0], where AddLivePoint appends.
    if (!live || !AddTrackGroup(live, false)) return false;
  }
  if (count > 0 && utf8Paths) {
    for (uint32_t i = 0; i < count; ++i) {
      const std::wstring path = utf8Paths[i] ? Utf8ToWide(utf8Paths[i]) : std::wstring();
      if (!path.empty() && path.size() <= 260) m->GetTrackObj(path.c_str());  // unreadable: passed over
    }
    // Covers the manager's whole user list, not just the paths given here.
    BuildGroups(false);
  }
  CreateGroupLayers(false);
  for (TrackGroup& g : m_user) {
    if (g.layer) view->RegistUserMapLayer(g.layer);
  }
  // Remembered so that HideUser unregisters the layers from the right view.
  m_userView = view;
  m_userShown = true;
  return true;
}

// A null path selects the live user track, any other path a track file. What was shown before is
// hidden first, even if the new track then cannot be found.
bool CSTrackDisplay::UserShow(CMapView* view, const char* utf8Path, uint32_t color) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CSTrackManager* m = CSTrackManager::PeekInstance();
  if (!view || !m) return false;
  m_userColor = color;
  HideUser();
  CSTrackBase* track = nullptr;
  if (utf8Path) {
    const std::wstring path = Utf8ToWide(utf8Path);
    if (!path.empty() && path.size() <= 260) track = m->GetTrackObj(path.c_str());
  } else {
    track = m->GetTrackExUser();
    // Only the live track sets this; a track from a file must not grow with live points.
    if (track) m_userShown = true;
  }
  if (!track) return false;
  AddTrackGroup(track, false);
  CreateGroupLayers(false);
  if (m_user.empty()) return false;
  if (m_user[0].layer) view->RegistUserMapLayer(m_user[0].layer);
  m_userView = view;
  return true;
}

bool CSTrackDisplay::UserHide(CMapView* view) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (!view || !CSTrackManager::PeekInstance()) return false;
  HideUser();
  return true;
}

// Takes units of 1/100000 degree in the datum the tracks are stored in. Returns false when no
// matching line is shown, which costs the caller nothing but the drawing.
bool CSTrackDisplay::AddLivePoint(int32_t x, int32_t y, bool recording) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  TrackGroup* g = nullptr;
  if (recording && m_recordingShown)
    g = &m_recording;
  else if (!recording && m_userShown && !m_user.empty())
    g = &m_user[0];
  if (!g || !g->layer || g->pairs.empty() || !g->pairs[0].feature) return false;
  ST_GEO_PTXY p{x, y};
  // The same shift as in BuildTrackFeature, so the new point lines up with the rest of the line.
  if (!StoredInMapDatum()) p = ToMapDatum(p);
  // The layer lock is taken inside m_lock, in the same order as in FreeGroup; reversing it
  // elsewhere could deadlock.
  g->layer->Lock();
  g->pairs[0].feature->InsertTail(p);
  g->layer->Unlock();
  return true;
}

}  // namespace sde

int VL_Trk_ShowTrackAll(sde::CMapView* view) {
  sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance();
  // These wrappers turn the result into 1 or 0, and the first call creates the display.
  return d && d->ShowTrackAll(view) ? 1 : 0;
}

int VL_Trk_HideTrackAll(sde::CMapView* view) {
  sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance();
  return d && d->HideTrackAll(view) ? 1 : 0;
}

// The id is the track's index in the manager's saved list, as BuildGroups uses it.
int VL_Trk_ShowSingleTrack(sde::CMapView* view, int id) {
  sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance();
  return d && d->ShowSingleTrack(view, id) ? 1 : 0;
}

// The track number is ignored: all saved layers and the recording line go.
int VL_Trk_HideSingleTrack(sde::CMapView* view, int) { return VL_Trk_HideTrackAll(view); }

int VL_Trk_ShowTrackEx(sde::CMapView* view, int firstSegment, int segmentCount) {
  sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance();
  return d && d->ShowTrackEx(view, firstSegment, segmentCount) ? 1 : 0;
}

int VL_Trk_HideTrackEx(sde::CMapView* view) {
  sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance();
  return d && d->HideTrackEx(view) ? 1 : 0;
}

void VL_Trk_SetLineWidth(uint16_t width) {
  // Takes effect at the next show.
  if (sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance()) d->SetLineWidth(width);
}

uint16_t VL_Trk_GetLineWidth() {
  sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance();
  // Zero means there is no display, as SetLineWidth does not store 0.
  return d ? d->GetLineWidth() : 0;
}

int VL_Trk_User_Show(sde::CMapView* view, const char* const* utf8Paths, uint32_t count, uint32_t color,
                     int withLive) {
  sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance();
  return d && d->UserShow(view, utf8Paths, count, color, withLive) ? 1 : 0;
}

// A null path shows the live user track.
int VL_Trk_User_Show(sde::CMapView* view, const char* utf8Path, uint32_t color) {
  sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance();
  return d && d->UserShow(view, utf8Path, color) ? 1 : 0;
}

int VL_Trk_User_Hide(sde::CMapView* view) {
  sde::CSTrackDisplay* d = sde::CSTrackDisplay::GetInstance();
  return d && d->UserHide(view) ? 1 : 0;
}
