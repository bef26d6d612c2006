/*
 * CUserDataTracks.cpp — the track layers of the user-data proxy: saved
 * tracks on layer 4 and the live track on layer 8 (see CUserDataProxy.h).
 */
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_set>

#include "CBrowMapView.h"
#include "CTrack.h"
#include "CTrackEx.h"
#include "CTrackMan.h"
#include "CTrackMangSet.h"
#include "CTrackProxy.h"
#include "CTime64.h"
#include "CUserDataProxy.h"
#include "GPSInfo.h"
#include "PositionOffset.h"
#include "TckPt.h"
#include "TextConv.h"
#include "mapviews/UserDataShared.h"
#include "platform/Cp936.h"
#include "platform/DamagedFiles.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMPtrList.h"

namespace userdata_map {

std::recursive_mutex& ProxyLock() {
  static std::recursive_mutex lock;
  return lock;
}

LiveState& Live() {
  static LiveState state;
  return state;
}

void ResetLiveState() {
  Live().segmentId = 0;
  Live().lastTime = 0;
}

sde::ST_GEO_PTXY ToMapPoint(double longitude, double latitude) {
  int x = 0, y = 0;
  if (!Gps2mapCord(longitude, latitude, &x, &y, 1)) Gps2mapCord(longitude, latitude, &x, &y, 0);
  return {x, y};
}

}  // namespace userdata_map

using userdata_map::Live;
using userdata_map::ProxyLock;

namespace {

const int kNoId = -1;

sde::tagFEAVIEWSET TrackViewSet(uint32_t colour) {
  sde::tagFEAVIEWSET set = {};
  set.font = {0x804000, 0x804000, 20, 0};
  set.brush.clrFill = 0;
  set.pen = userdata_map::Pen(colour, 2);
  return set;
}

sde::tagFEAVIEWSET LiveViewSet() {
  sde::tagFEAVIEWSET set = {};
  set.font = {0x00FF00, 0x00FF00, 30, 0};
  set.brush.clrFill = 0;
  set.pen = userdata_map::Pen(CTrackMangSet::Instance()->GetTrackDefaultColor(), 2);
  return set;
}

std::vector<sde::ST_GEO_PTXY> MapPoints(const std::vector<TckPt>& points) {
  std::vector<sde::ST_GEO_PTXY> out;
  out.reserve(points.size());
  for (const TckPt& p : points) out.push_back(userdata_map::ToMapPoint(p.longitude, p.latitude));
  return out;
}

/* A code page 936 name as UTF-16. */
std::wstring WideName(const std::string& name) {
  std::wstring out(name.size() + 1, L'\0');
  xA2W_s(name.c_str(), static_cast<int>(name.size()), &out[0], out.size());
  out.resize(std::wcslen(out.c_str()));
  return out;
}

void SetLayerStyle(sde::CGIS_MapLayer* layer, bool withFont) {
  if (withFont) layer->GetLayerInfo()->SetFont(userdata_map::kLayerFont);
  layer->GetLayerInfo()->SetPen(userdata_map::Pen(0, 2));
}

// A line with all its parts, or null when the engine heap (a fixed space
// that a track of many segments can spend) refused one of them.
sde::CGIS_BaseFeaDLine* NewLine(int id, const sde::ST_GEO_PTXY* points, int count, const wchar_t* name,
                                const sde::tagFEAVIEWSET& set) {
  auto* fea = new sde::CGIS_BaseFeaDLine;
  if (!fea) return nullptr;
  fea->SetId(id);
  fea->SetPointList(points, count);
  if (name) fea->SetName(name);
  fea->SetViewSet(&set);
  if (fea->GetPointCount() != count || (name && *name && !fea->GetName()) || !fea->GetViewSet()) {
    delete fea;
    return nullptr;
  }
  return fea;
}

// Takes the lines of one identifier off the layer and out of the list, one
// pass over each (a track may have a hundred thousand lines, and a search
// per line would take minutes); the caller deletes them after the layer's
// lock.  Under the layer's lock.
std::vector<sde::CGIS_BaseFeaDLine*> TakeLines(sde::CGIS_MapLayer* layer, std::vector<sde::CGIS_BaseFeaDLine*>& list,
                                               int id) {
  std::vector<sde::CGIS_BaseFeaDLine*> gone;
  std::vector<sde::CGIS_BaseFeaDLine*> kept;
  kept.reserve(list.size());
  for (sde::CGIS_BaseFeaDLine* fea : list) (fea->GetId() == id ? gone : kept).push_back(fea);
  if (gone.empty()) return gone;
  list.swap(kept);
  const std::unordered_set<const void*> goneSet(gone.begin(), gone.end());
  sde::CMPtrList* data = layer->GetDataList();
  for (sde::MPOSITION pos = data->GetHeadPosition(); pos;) {
    const sde::MPOSITION at = pos;
    if (goneSet.count(data->GetNext(pos))) data->RemoveAt(at);
  }
  return gone;
}

// One more line of the live track, with the next id; false, with nothing
// changed, where the engine heap or the layer has no room for it.
bool AddLiveLine(sde::CGIS_MapLayer* layer, userdata_map::LiveState& live, const sde::ST_GEO_PTXY* points,
                 int count) {
  sde::CGIS_BaseFeaDLine* segment = NewLine(live.segmentId + 1, points, count, nullptr, LiveViewSet());
  layer->Lock();
  const bool added = segment && layer->AddObject(segment);
  layer->Unlock();
  if (!added) {
    delete segment;
    return false;
  }
  ++live.segmentId;
  live.segments.push_back(segment);
  return true;
}

// A saved track's file as the damaged-files report names files: a device
// path from the root, however the folder setting reads.
std::wstring TrackFileName(const std::string& cp936Path) {
  std::wstring path = platform::Cp936ToWide(cp936Path);
  if (!path.empty() && path[0] != L'\\') path.insert(0, 1, L'\\');
  return path;
}

}  // namespace

sde::CGIS_MapLayer* CUserDataProxy::TrackLayer(bool create) {
  sde::CGIS_MapLayer* layer = FindLayer(kTrackLayer);
  if (layer || !create) return layer;
  layer = CreateLayer(kTrackLayer);
  if (layer) SetLayerStyle(layer, true);
  return layer;
}

sde::CGIS_MapLayer* CUserDataProxy::LiveLayer(bool create, bool withFont) {
  sde::CGIS_MapLayer* layer = FindLayer(kLiveLayer);
  if (layer || !create) return layer;
  layer = CreateLayer(kLiveLayer);
  if (layer) SetLayerStyle(layer, withFont);
  return layer;
}

// ---- Saved tracks

void CUserDataProxy::InitTrack() {
  CTrackMan* manager = CTrackMan::Instance();
  const unsigned long count = manager->GetCnt();
  for (unsigned long i = 0; i < count; ++i) AddTrackProx(manager->GetTrack(i));
  // The log's slices are copied under the log's lock: the recording thread
  // may change the log meanwhile.
  CTrackEx* log = manager->GetLogTrack();
  const int slices = log->GetSliceNum();
  for (int i = 0; i < slices; ++i) {
    CTrack slice;
    if (!log->CopySliceTrace(i, slice)) continue;
    slice.SimplifyPt(0);
    AddTempTrack(&slice);
  }
  OnTempTrackClrChange();
}

bool CUserDataProxy::AddTrackPoints(const char* name, unsigned long colour, const std::vector<TckPt>& points,
                                    const std::vector<uint32_t>& segmentStarts, int* idOut, unsigned int* uidOut) {
  sde::CGIS_MapLayer* layer = TrackLayer(true);
  if (!layer) return false;
  if (points.empty()) return true;
  const std::vector<sde::ST_GEO_PTXY> mapPoints = MapPoints(points);
  const int id = ++m_nTrackId;
  if (idOut) *idOut = id;
  if (uidOut) *uidOut = static_cast<unsigned int>(id);
  const std::wstring wideName = WideName(name ? name : "");
  const sde::tagFEAVIEWSET set = TrackViewSet(static_cast<uint32_t>(colour));
  // One line a segment, all under the track's identifier: a line across the
  // gap between two segments would show a way never gone.
  std::vector<size_t> cuts = {0};
  for (uint32_t s : segmentStarts)
    if (s > cuts.back() && s < mapPoints.size()) cuts.push_back(s);
  cuts.push_back(mapPoints.size());
  m_tracks.reserve(m_tracks.size() + cuts.size() - 1);
  bool whole = true;
  layer->Lock();
  for (size_t k = 0; whole && k + 1 < cuts.size(); ++k) {
    sde::CGIS_BaseFeaDLine* fea =
        NewLine(id, mapPoints.data() + cuts[k], static_cast<int>(cuts[k + 1] - cuts[k]), wideName.c_str(), set);
    if (fea && layer->AddObject(fea)) {
      m_tracks.push_back(fea);
    } else {
      delete fea;
      whole = false;
    }
  }
  // A track the heap cannot hold whole is left out whole: a part would
  // look like the whole way, and its lines would keep the heap the map
  // itself needs.
  std::vector<sde::CGIS_BaseFeaDLine*> gone;
  if (!whole) gone = TakeLines(layer, m_tracks, id);
  layer->Unlock();
  for (sde::CGIS_BaseFeaDLine* fea : gone) delete fea;
  return whole;
}

void CUserDataProxy::AddTrackProx(CTrackProxy* track) {
  if (!track || !track->GetVisible()) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  if (!TrackLayer(true)) return;
  // The simplification keeps the segments.
  if (!track->VacuatedData()) track->SimplyTrack(1);
  std::vector<TckPt> points;
  std::vector<uint32_t> starts;
  track->GetPtList(points, starts);
  if (points.empty()) return;
  unsigned int id = 0;
  const bool whole = AddTrackPoints(track->GetName().c_str(), track->GetColor(), points, starts, nullptr, &id);
  track->SetID(id);
  // Told as a damaged file is; the file itself stays as it is.
  if (!whole && track->GetTrackPath()[0])
    platform::damaged::Add(TrackFileName(track->GetTrackPath()), platform::damaged::Action::NotShown);
}

void CUserDataProxy::AddTrack(CTrack* track) {
  if (!track || !track->GetVisible()) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  if (!TrackLayer(true)) return;
  const std::vector<TckPt>& points = track->GetPtList();
  if (points.empty()) return;
  int id = 0;
  AddTrackPoints(track->GetName().c_str(), track->GetColor(), points, track->GetSegmentStarts(), &id, nullptr);
  track->SetID(id);
}

sde::CGIS_BaseFeaDLine* CUserDataProxy::GetTrackByID(int id) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  for (sde::CGIS_BaseFeaDLine* fea : m_tracks)
    if (fea->GetId() == id) return fea;
  return nullptr;
}

int CUserDataProxy::ExistTrack(int id) { return GetTrackByID(id) ? 1 : 0; }

void CUserDataProxy::OnTrackSetChange(CTrackProxy* track) {
  if (!track) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  if (!track->GetVisible()) {
    DeleteTrackProx(track);
    return;
  }
  const int id = static_cast<int>(track->GetID());
  if (!ExistTrack(id)) {
    AddTrackProx(track);
    return;
  }
  sde::CGIS_MapLayer* layer = TrackLayer(false);
  if (!layer) return;
  const std::wstring name = WideName(track->GetName());
  const sde::tagFEAVIEWSET set = TrackViewSet(static_cast<uint32_t>(track->GetColor()));
  layer->Lock();
  for (sde::CGIS_BaseFeaDLine* fea : m_tracks) {
    if (fea->GetId() != id) continue;
    fea->SetName(name.c_str());
    fea->SetViewSet(&set);
  }
  layer->Unlock();
}

void CUserDataProxy::SetVisible(CTrackProxy* track) {
  if (!track) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  const int id = static_cast<int>(track->GetID());
  if (!ExistTrack(id))
    AddTrackProx(track);
  else if (!track->GetVisible())
    DeleteTrackByIDLocked(id);
}

void CUserDataProxy::DeleteTrackProx(CTrackProxy* track) {
  if (track) DeleteTrackByID(static_cast<int>(track->GetID()));
}

void CUserDataProxy::DeleteTrackByID(int id) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  DeleteTrackByIDLocked(id);
}

void CUserDataProxy::DeleteTrackByIDLocked(int id) {
  sde::CGIS_MapLayer* layer = TrackLayer(false);
  if (id == kNoId || !layer) return;
  layer->Lock();
  const std::vector<sde::CGIS_BaseFeaDLine*> gone = TakeLines(layer, m_tracks, id);
  layer->Unlock();
  for (sde::CGIS_BaseFeaDLine* fea : gone) delete fea;
}

void CUserDataProxy::DeleteAllTrack() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  sde::CGIS_MapLayer* layer = TrackLayer(false);
  if (!layer) return;
  layer->Lock();
  layer->ClearMapData();
  for (sde::CGIS_BaseFeaDLine* fea : m_tracks) delete fea;
  m_tracks.clear();
  layer->Unlock();
  DeleteLayer(kTrackLayer);
  m_nTrackId = 0;
}

int CUserDataProxy::GetTrackCount() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  std::set<int> ids;
  for (sde::CGIS_BaseFeaDLine* fea : m_tracks) ids.insert(fea->GetId());
  return static_cast<int>(ids.size());
}

std::vector<sde::CGIS_BaseFeaDLine*> CUserDataProxy::GetTrackLines(int id) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  std::vector<sde::CGIS_BaseFeaDLine*> lines;
  for (sde::CGIS_BaseFeaDLine* fea : m_tracks)
    if (fea->GetId() == id) lines.push_back(fea);
  return lines;
}

// ---- Live track

void CUserDataProxy::AddTmpTckPt(GPSInfo* info) {
  if (!info) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  if (s_pInstance) s_pInstance->AddTmpTckPtLocked(info);
}

void CUserDataProxy::AddTmpTckPtLocked(GPSInfo* info) {
  sde::CGIS_MapLayer* layer = LiveLayer(true, false);
  if (!layer) return;
  const struct tm utc = GPSTmToTm(info->utc);
  time_t seconds = 0;
  tm2timet(&utc, &seconds);
  const int64_t t = static_cast<int64_t>(seconds);

  userdata_map::LiveState& live = Live();
  const int total = GetTempPointCount();
  if (total >= kMaxLivePoints) {
    if (!CTrackMangSet::Instance()->GetTrackOverWriteMode()) return;
    for (int n = total - kMaxLivePoints + 1; n > 0 && !live.segments.empty(); --n) {
      sde::CGIS_BaseFeaDLine* oldest = live.segments.front();
      layer->Lock();
      oldest->RemovePoint(0);
      const bool empty = oldest->GetPointCount() == 0;
      if (empty) layer->DelObject(oldest);
      layer->Unlock();
      if (empty) {
        live.segments.erase(live.segments.begin());
        delete oldest;
      }
    }
  }

  const sde::ST_GEO_PTXY point = userdata_map::ToMapPoint(info->longitude, info->latitude);
  // A fix the last one could not lead to (time back, a gap, a leap) starts
  // a new line, as it starts a new slice of the recording log.
  if (live.segments.empty() ||
      StartsNewSegment(live.lastTime, live.lastLatitude, live.lastLongitude, t, info->latitude, info->longitude)) {
    // A fix the engine heap has no room for is not drawn (the recording
    // log keeps it); the next fix tries again.
    if (!AddLiveLine(layer, live, &point, 1)) {
      if (live.segments.empty()) DeleteLayer(kLiveLayer);
      return;
    }
  } else {
    layer->Lock();
    const bool added = live.segments.back()->InsertTail(point) != 0;
    layer->Unlock();
    if (!added) return;
  }
  live.lastTime = t;
  live.lastLatitude = info->latitude;
  live.lastLongitude = info->longitude;
}

void CUserDataProxy::AddTempTrack(CTrack* track) {
  if (!track || track->GetPtList().empty()) return;
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  sde::CGIS_MapLayer* layer = LiveLayer(true, true);
  if (!layer) return;
  userdata_map::LiveState& live = Live();
  const TckPt& end = track->GetPtList().back();
  if (end.time > live.lastTime) {
    live.lastTime = end.time;
    live.lastLatitude = end.latitude;
    live.lastLongitude = end.longitude;
  }
  const std::vector<sde::ST_GEO_PTXY> points = MapPoints(track->GetPtList());
  // A slice the engine heap has no room for is not drawn; the log keeps it.
  if (!AddLiveLine(layer, live, points.data(), static_cast<int>(points.size()))) {
    if (live.segments.empty()) DeleteLayer(kLiveLayer);
    return;
  }
  track->SetID(live.segmentId);
}

sde::CGIS_BaseFeaDLine* CUserDataProxy::GetTempTrackByIndex(int index) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  const auto& segments = Live().segments;
  return index >= 0 && index < static_cast<int>(segments.size()) ? segments[static_cast<size_t>(index)] : nullptr;
}

void CUserDataProxy::DeleteTmpTrack(int index) {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  auto& segments = Live().segments;
  sde::CGIS_MapLayer* layer = LiveLayer(false, false);
  if (!layer || index < 0 || index >= static_cast<int>(segments.size())) return;
  sde::CGIS_BaseFeaDLine* segment = segments[static_cast<size_t>(index)];
  layer->Lock();
  segments.erase(segments.begin() + index);
  layer->DelObject(segment);
  layer->Unlock();
  delete segment;
  if (segments.empty()) DeleteLayer(kLiveLayer);
}

void CUserDataProxy::ClearTmpTrack() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  sde::CGIS_MapLayer* layer = LiveLayer(false, false);
  if (!layer) return;
  userdata_map::LiveState& live = Live();
  layer->Lock();
  layer->ClearMapData();
  for (sde::CGIS_BaseFeaDLine* segment : live.segments) delete segment;
  live.segments.clear();
  layer->Unlock();
  live.segmentId = 0;
  DeleteLayer(kLiveLayer);
}

void CUserDataProxy::OnTempTrackClrChange() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  sde::CGIS_MapLayer* layer = LiveLayer(false, false);
  if (!layer) return;
  const sde::tagFEAVIEWSET set = LiveViewSet();
  layer->Lock();
  for (sde::CGIS_BaseFeaDLine* segment : Live().segments) segment->SetViewSet(&set);
  layer->Unlock();
}

int CUserDataProxy::GetTempTrackCount() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  return static_cast<int>(Live().segments.size());
}

int CUserDataProxy::GetTempPointCount() {
  std::lock_guard<std::recursive_mutex> hold(ProxyLock());
  int total = 0;
  for (sde::CGIS_BaseFeaDLine* segment : Live().segments) total += segment->GetPointCount();
  return total;
}
