/*
 * CLineNaviOverlay.cpp — the two lines of straight-line navigation in user
 * map 1005 and their hand-over to the map views.
 */
#include "navi/CLineNaviOverlay.h"

#include <cstring>

#include "CGeoLine.h"
#include "INavigation.h"
#include "navi/CNaviLeg.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace {

// Draws straight-line navigation as two line features in one user layer: the leg from the position
// to the target, and the points from the target onwards. SetPoint and SetLine fill them, and
// OnSubNotify moves them on as the navigator reports its state codes. The views are reached
// through the callbacks in g_views, shared by all overlays, where an empty callback is skipped. A
// view's callbacks must be set before an overlay is constructed for its layer to be registered
// there; later, SetLayerVisible can do it.
ST_LINE_NAVI_VIEW g_views[2] = {};  // navigation view, browse view

// Returns null while the engine or its map-data tool is missing; UserMap passes that on and the
// callers then do nothing.
sde::CGIS_MapManager* MapManager() {
  sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
  if (!engine) return nullptr;
  auto* mapData = static_cast<sde::CMapDataMng*>(engine->PeekSysTool(sde::EN_TOOL_MAPDATA));
  return mapData ? mapData->GetMapManager() : nullptr;
}

// Creates the map when it is absent, so even a lookup through this function can bring it into
// being.
sde::CGIS_GeoMap* UserMap(sde::CGIS_MapManager* manager) {
  if (!manager) return nullptr;
  sde::CGIS_GeoMap* map = manager->GetMap(CLineNaviOverlay::kUserMapId);
  return map ? map : manager->CreateMap(CLineNaviOverlay::kUserMapId);
}

void RegisterEverywhere(sde::CGIS_MapLayer* layer) {
  for (const ST_LINE_NAVI_VIEW& view : g_views)
    if (view.RegistUserMapLayer) view.RegistUserMapLayer(layer);
}

void UnregisterEverywhere(sde::CGIS_MapLayer* layer) {
  for (const ST_LINE_NAVI_VIEW& view : g_views)
    if (view.UnregistUserMapLayer) view.UnregistUserMapLayer(layer);
}

// Zero font and brush; the pen in the line's colour, width 2 at all fifty
// levels, 27 levels described, style 4.
sde::tagFEAVIEWSET LineViewSet(unsigned colour) {
  sde::tagFEAVIEWSET set;
  std::memset(&set, 0, sizeof set);
  set.pen.clrBorder = colour;
  set.pen.clrLine = colour;
  std::memset(set.pen.byWidth, 2, sizeof set.pen.byWidth);
  set.pen.byScaleCount = 27;
  set.pen.byStyle = 4;
  return set;
}

sde::CGIS_BaseFeaDLine* MakeLine(int id, unsigned colour) {
  auto* line = new sde::CGIS_BaseFeaDLine();
  if (!line) return nullptr;
  line->SetId(id);
  const sde::tagFEAVIEWSET set = LineViewSet(colour);
  line->SetViewSet(&set);
  return line;
}

// Layer lock held for one change; the change is skipped when the lock is
// not obtained.
class LayerHold {
 public:
  // A null layer is never locked and counts as not held, so an overlay without a layer needs no
  // separate test in its methods.
  explicit LayerHold(sde::CGIS_MapLayer* layer) : m_layer(layer), m_held(layer && layer->Lock()) {}
  ~LayerHold() {
    if (m_held) m_layer->Unlock();
  }
  // A copy would unlock the layer a second time.
  LayerHold(const LayerHold&) = delete;
  LayerHold& operator=(const LayerHold&) = delete;
  bool Held() const { return m_held; }

 private:
  sde::CGIS_MapLayer* m_layer;
  bool m_held;
};

// Tells the codes that come with a handled fix from start and stop, for which the navigator has no
// position to draw.
bool PositionCode(unsigned long code) {
  switch (code) {
    case NAVI_STATE_NORMAL:
    case NAVI_STATE_POINT_REACHED:
    case NAVI_STATE_ARRIVED:
    case NAVI_STATE_NEXT_NEARER:
    case NAVI_STATE_OFF_COURSE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Without a map or layer the lines stay null and the later calls return early. A layer already
// present under the id is reused.
CLineNaviOverlay::CLineNaviOverlay() : m_leg(nullptr), m_ahead(nullptr), m_layer(nullptr) {
  sde::CGIS_GeoMap* map = UserMap(MapManager());
  if (!map) return;
  sde::CGIS_LayerManager* layers = map->GetLayerMng();
  m_layer = layers->GetLayer(kLayerId);
  if (!m_layer) m_layer = layers->CreateLayer(kLayerId);
  if (!m_layer) return;
  m_leg = MakeLine(kLegLineId, kLegColour);
  m_ahead = MakeLine(kAheadLineId, kAheadColour);
  {
    LayerHold hold(m_layer);
    m_layer->AddObject(m_leg);
    m_layer->AddObject(m_ahead);
  }
  // Registered only after the lines were added, so that the views do not get a half-filled layer.
  RegisterEverywhere(m_layer);
}

CLineNaviOverlay::~CLineNaviOverlay() {
  if (m_layer) {
    // Taken from the views first, so that they stop using the layer before it is emptied and
    // deleted.
    UnregisterEverywhere(m_layer);
    {
      // The inner scope releases the lock before DeleteAllLayer; otherwise the hold would unlock a
      // deleted layer. That call removes every layer of the user map, not just this one.
      LayerHold hold(m_layer);
      m_layer->ClearMapData();
    }
    sde::CGIS_GeoMap* map = UserMap(MapManager());
    if (map) map->GetLayerMng()->DeleteAllLayer();
  }
  delete m_leg;
  delete m_ahead;
}

// The callers hold the layer lock, so the points cannot change under it while the views are told.
// An empty line is reported as null with count 0.
void CLineNaviOverlay::TellViewsAhead() {
  const int count = m_ahead ? m_ahead->GetPointCount() : 0;
  sde::ST_GEO_PTXY* points = count > 0 ? m_ahead->GetPointList() : nullptr;
  for (const ST_LINE_NAVI_VIEW& view : g_views)
    if (view.SetLineRouteDst) view.SetLineRouteDst(points, points ? count : 0);
}

void CLineNaviOverlay::SetPoint(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest) {
  LayerHold hold(m_layer);
  if (!hold.Held() || !m_leg || !m_ahead) return;
  m_leg->RemoveAll();
  m_ahead->RemoveAll();
  m_leg->InsertTail(start);
  m_leg->InsertTail(dest);
  // The line ahead holds the destination alone, so a "point reached" code finds no second point
  // and leaves both lines as they are.
  m_ahead->InsertTail(dest);
  TellViewsAhead();
}

void CLineNaviOverlay::SetLine(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index) {
  LayerHold hold(m_layer);
  if (!hold.Held() || !m_leg || !m_ahead) return;
  // Both lines are cleared before the index is checked, so a bad index or null line leaves them
  // empty and the views are told so.
  m_leg->RemoveAll();
  m_ahead->RemoveAll();
  const int count = line ? line->GetPointCount() : 0;
  const sde::ST_GEO_PTXY* points = line ? line->GetPointList() : nullptr;
  if (points && index >= 0 && index < count) {
    // With five points and index 2, the line ahead gets points 2, 3 and 4, and the leg runs from
    // start to point 2.
    m_ahead->SetPointList(points + index, count - index);
    m_leg->InsertTail(start);
    m_leg->InsertTail(points[index]);
  }
  TellViewsAhead();
}

void CLineNaviOverlay::OnSubNotify(ISubject* subject, unsigned long code, void* data) {
  (void)data;
  LayerHold hold(m_layer);
  if (!hold.Held() || !m_leg || !m_ahead) return;
  // Moves on by one point: with P2, P3, P4 ahead, the leg becomes P2 to P3 and P3, P4 stay ahead.
  // The code below then puts the current position in place of P2. On arrival only the line ahead
  // is cleared, so the leg still follows the fixes.
  if (code == NAVI_STATE_POINT_REACHED && m_ahead->GetPointCount() > 1) {
    const sde::ST_GEO_PTXY first = (*m_ahead)[0];
    const sde::ST_GEO_PTXY second = (*m_ahead)[1];
    m_leg->RemoveAll();
    m_leg->InsertTail(first);
    m_leg->InsertTail(second);
    m_ahead->RemoveHead();
    TellViewsAhead();
  } else if (code == NAVI_STATE_ARRIVED) {
    m_ahead->RemoveAll();
    TellViewsAhead();
  } else if (code == NAVI_STATE_STOPPED) {
    m_leg->RemoveAll();
    m_ahead->RemoveAll();
    TellViewsAhead();
  }
  // The leg follows the position of a handled fix only: on start (0) the
  // navigator has none yet, on stop (5) none is left.
  auto* navigator = dynamic_cast<INavigation*>(subject);
  // SetAt below replaces point 0, so the leg must already have one.
  if (!navigator || !PositionCode(code) || m_leg->GetPointCount() < 1) return;
  // As a user point placed there would be (offset datum when available).
  sde::ST_GEO_PTXY position;
  // If the conversion fails, the leg keeps its former start point.
  if (navileg::FixToMapPoint(navigator->GetLong(), navigator->GetLat(), &position)) m_leg->SetAt(0, position);
}

// Only the registration with the views changes; a hidden layer keeps its lines, and they are still
// updated. The layer is found by its id, as a static method has no overlay at hand.
void CLineNaviOverlay::SetLayerVisible(int visible) {
  sde::CGIS_GeoMap* map = UserMap(MapManager());
  if (!map) return;
  sde::CGIS_MapLayer* layer = map->GetLayerMng()->GetLayer(kLayerId);
  if (!layer) return;
  if (visible)
    RegisterEverywhere(layer);
  else
    UnregisterEverywhere(layer);
}

// The callbacks are copied, so the caller's structure may go afterwards. Null clears the entry,
// and that view is then no longer called.
void CLineNaviOverlay::SetNaviMapView(const ST_LINE_NAVI_VIEW* view) {
  g_views[0] = view ? *view : ST_LINE_NAVI_VIEW();
}

void CLineNaviOverlay::SetBrowMapView(const ST_LINE_NAVI_VIEW* view) {
  g_views[1] = view ? *view : ST_LINE_NAVI_VIEW();
}

void CLineNaviOverlay::SetMapViews(const ST_LINE_NAVI_VIEW* naviView, const ST_LINE_NAVI_VIEW* browView) {
  SetNaviMapView(naviView);
  SetBrowMapView(browView);
}
