/*
 * CCursorSelection.cpp — see CCursorSelection.h.
 */
#include "view/cursor/CCursorSelection.h"

#include <cstdlib>
#include <cstring>

#include "sde/CDspLayerMng.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/GeoBase.h"
#include "sde/GeoLine.h"
#include "view/basemap/DspBlockData.h"
#include "view/cursor/CDspUserMapLayer.h"
#include "view/state/CMapViewState.h"

namespace sde {

namespace {

/* The name of a base-map road that has none. */
const wchar_t kUnnamedRoad[] = L"\u9053\u8def";
/* Thinning distance of lines and areas, and the on-demand tolerance. */
const int kThinPixels = 5;
const int kUserPointPixels = 10;
// Half of 22 pixels is 11, the first half size above kUserPointPixels, so an icon that replaces
// the 10 pixel tolerance can only widen it.
const int kUserPointIconMin = 22;

// What a user layer holds, judged by Classify from its first feature. kNone stands for an empty
// layer or another feature type, and UserLayersAt drops such layers.
enum UserLayerKind { kNone, kPoints, kLines, kPolyLines, kAreas, kEditAreas };

/* A scratch buffer of points, grown on the engine heap. */
class PointBuffer {
 public:
  ~PointBuffer() { EngineHeapFree(m_points); }
  // Returns room for n points without keeping the old contents. The new block is had before the
  // old one is freed, so a failed growth leaves the buffer as it was. The pointer holds until the
  // next Get that grows; a copy of this object would free the same block twice.
  ST_GEO_PTXY* Get(int n) {
    if (n <= m_capacity) return m_points;
    ST_GEO_PTXY* grown = static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(sizeof(ST_GEO_PTXY) * static_cast<size_t>(n)));
    if (!grown) return nullptr;
    EngineHeapFree(m_points);
    m_points = grown;
    m_capacity = n;
    return m_points;
  }

 private:
  ST_GEO_PTXY* m_points = nullptr;
  int m_capacity = 0;
};

/* What one search needs of the view. */
struct SearchContext {
  CMapView& view;
  ST_GEO_PTXY at;
  // Points outside this rectangle are skipped even when the cursor is within their tolerance.
  ST_GEO_RECT drawRect;
  ST_GEO_RECT square;  // (x ± t, y ± t), map order
  double tolerance;    // t
  double thin;         // 5 pixels
  int level;
  // May be null; points then keep the pixel tolerance.
  CGIS_LoadForMapIcon* icons;
  // Shared by the line and area tests of one search, so memory is taken only when a shape has more
  // points than those before it.
  PointBuffer buffer;
};

/* Half icon sizes as tolerances: the larger of the pixel tolerance and
 * half the icon in each direction. */
void PointTolerances(SearchContext& c, int iconId, double* across, double* down) {
  const int pixels = CMapView::GetDpi() / 10;
  int w = 0, h = 0;
  *across = *down = c.tolerance;
  if (iconId < 0 || !c.icons || !c.icons->GetIconSize(w, h, iconId)) return;
  if (w / 2 > pixels) *across = static_cast<double>(static_cast<long long>(c.view.GetDisFromPixel(w / 2)));
  if (h / 2 > pixels) *down = static_cast<double>(static_cast<long long>(c.view.GetDisFromPixel(h / 2)));
}

// Compares each axis on its own, so the reach is a rectangle and not a circle. The coordinates are
// widened first because the difference of two int values can overflow. The limits are exclusive: a
// tolerance of 0 matches nothing, not even the same point.
bool WithinPoint(const ST_GEO_PTXY& p, const ST_GEO_PTXY& at, double across, double down) {
  return std::llabs(static_cast<long long>(at.x) - p.x) < across && std::llabs(static_cast<long long>(at.y) - p.y) < down;
}

/* The thinned points of a line or area; null when the buffer cannot be
 * had. */
const ST_GEO_PTXY* Thinned(SearchContext& c, const ST_GEO_PTXY* points, int n, int* count) {
  ST_GEO_PTXY* out = c.buffer.Get(n);
  if (!out) return nullptr;
  VLPosFilter(points, n, out, *count, c.thin);
  return out;
}

/* 1 passes, 0 fails, -1 no buffer. */
int LinePasses(SearchContext& c, const ST_GEO_RECT& rect, const ST_GEO_PTXY* points, int n) {
  if (n <= 1 || !points) return 0;
  if (!IntersectRectGeo(&rect, &c.square)) return 0;
  int count = 0;
  const ST_GEO_PTXY* thin = Thinned(c, points, n, &count);
  if (!thin) return -1;
  return GeoDisPointToPolyLine(thin, count, c.at) < c.tolerance ? 1 : 0;
}

// Results are as in LinePasses. The square flag only picks the quick test: user areas pass when
// their rectangle meets the tolerance square, base-map areas when it holds the point. In both
// cases the point must then lie inside the thinned polygon, so no tolerance is added to the
// outline.
int AreaPasses(SearchContext& c, const ST_GEO_RECT& rect, const ST_GEO_PTXY* points, int n, bool square) {
  if (n <= 1 || !points) return 0;
  if (square ? !IntersectRectGeo(&rect, &c.square) : !IsPointInRect(c.at, rect)) return 0;
  int count = 0;
  const ST_GEO_PTXY* thin = Thinned(c, points, n, &count);
  if (!thin) return -1;
  return GeoPtInPolygon(c.at, thin, count) ? 1 : 0;
}

// Starts from an all-zero record, so fields a caller does not set read as 0. The id is the
// exception: it stays -1 except for base-map points, which fill it in.
tagSTCURSORSELINFO Entry(int kind, const wchar_t* name) {
  tagSTCURSORSELINFO info;
  std::memset(&info, 0, sizeof info);
  info.nKind = kind;
  info.nId = -1;
  SetCursorSelName(info, name);
  return info;
}

// Reads the feature list, so the caller must hold the layer's lock. Only the head feature counts;
// a mixed layer is searched as the kind of its first one.
UserLayerKind Classify(CGIS_MapLayer* layer) {
  CMPtrList* list = layer->GetDataList();
  if (list->IsEmpty()) return kNone;
  const CGIS_BaseFea* first = static_cast<const CGIS_BaseFea*>(list->GetHead());
  const int type = first->GetFeatureType();
  if (type == EN_GEOOBJ_BASE) return kPoints;
  // Tested before the base type, since a multi-part line whose base type is line would otherwise
  // be taken for kLines and its parts joined into one line.
  if (type == EN_GEOOBJ_POLYLINE) return kPolyLines;
  if (first->GetFeatureBaseType() == EN_GEOBASE_LINE) return kLines;
  if (type == EN_GEOOBJ_POLY) return kAreas;
  if (type == EN_GEOOBJ_DPOLYGON) return kEditAreas;
  return kNone;
}

/* The user layers a search looks at, with their kinds; a layer that is
 * busy now is left out. */
struct UserLayer {
  CGIS_MapLayer* layer;
  UserLayerKind kind;
};

vector<UserLayer> UserLayersAt(int level) {
  vector<UserLayer> out;
  for (CGIS_MapLayer* layer : CDspUserMapLayer::Snapshot()) {
    if (!UserLayerShownAt(layer, static_cast<float>(level))) continue;
    // The lock is held just for Classify and taken again for the search. The layer may change in
    // between, which is why the searches check the type of each feature again.
    if (!layer->LockWait(CCursorSelection::kLayerWaitMs)) continue;
    const UserLayerKind kind = Classify(layer);
    layer->Unlock();
    if (kind != kNone) out.push_back({layer, kind});
  }
  return out;
}

/* Searches the features of one user layer of a kind; false when a point
 * buffer could not be had. */
bool SearchUserLayer(SearchContext& c, CCursorSelection& sel, CGIS_MapLayer* layer, UserLayerKind kind) {
  CMPtrList* list = layer->GetDataList();
  for (MPOSITION pos = list->GetHeadPosition(); pos;) {
    CGIS_BaseFea* fea = static_cast<CGIS_BaseFea*>(list->GetNext(pos));
    const int type = fea->GetFeatureType();
    if (kind == kPoints) {
      CGIS_BaseFeaPoint* point = dynamic_cast<CGIS_BaseFeaPoint*>(fea);
      if (!point || !point->GetName() || !point->GetName()[0]) continue;
      const ST_GEO_PTXY p = point->GetPoint();
      if (!IsPointInRect(p, c.drawRect)) continue;
      double across, down;
      PointTolerances(c, point->GetIcon(), &across, &down);
      if (!WithinPoint(p, c.at, across, down)) continue;
      tagSTCURSORSELINFO info = Entry(EN_CURSEL_USER_POINT, point->GetName());
      info.nIcon = point->GetIcon();
      info.nPoiOutType = point->GetPoiOutType();
      info.nOutInfo = point->GetOutInfo();
      info.pos = p;
      sel.Add(info);
      continue;
    }
    CGIS_BaseFeaMultiPoint* multi = dynamic_cast<CGIS_BaseFeaMultiPoint*>(fea);
    if (!multi) continue;
    int result = 0;
    if (kind == kLines) {
      if (fea->GetFeatureBaseType() != EN_GEOBASE_LINE || type == EN_GEOOBJ_POLYLINE) continue;
      result = LinePasses(c, *multi->GetRect(), multi->GetPointList(), multi->GetPointCount());
      if (result > 0) {
        tagSTCURSORSELINFO info = Entry(EN_CURSEL_USER_LINE, fea->GetName());
        info.nOutInfo = fea->GetOutInfo();
        sel.Add(info);
      }
    } else if (kind == kPolyLines) {
      CGIS_BaseFeaPolyLine* poly = dynamic_cast<CGIS_BaseFeaPolyLine*>(fea);
      if (!poly || !poly->GetPartList()) continue;
      const ST_GEO_PTXY* points = poly->GetPointList();
      // The parts lie one after another in a single point array, and start is the sum of the
      // lengths before this part: lengths 3 and 4 give starts 0 and 3. The step adds the length of
      // the part just done before part moves on.
      for (int part = 0, start = 0; part < poly->GetPartCount(); start += poly->GetPartList()[part++]) {
        const int n = poly->GetPartList()[part];
        ST_GEO_RECT box;
        CalcRect(points + start, n, box);
        result = n > 1 ? LinePasses(c, box, points + start, n) : 0;
        if (result < 0) return false;
        if (result > 0) {
          tagSTCURSORSELINFO info = Entry(EN_CURSEL_USER_POLYLINE, fea->GetName());
          info.nOutInfo = fea->GetOutInfo();
          sel.Add(info);
        }
      }
    } else {
      if (fea->GetFeatureBaseType() != EN_GEOBASE_AREA) continue;
      result = AreaPasses(c, *multi->GetRect(), multi->GetPointList(), multi->GetPointCount(), true);
      if (result > 0) {
        tagSTCURSORSELINFO info = Entry(EN_CURSEL_USER_AREA, fea->GetName());
        info.nOutInfo = fea->GetOutInfo();
        sel.Add(info);
      }
    }
    if (result < 0) return false;
  }
  return true;
}

void SearchUserLayers(SearchContext& c, CCursorSelection& sel) {
  const vector<UserLayer> layers = UserLayersAt(c.level);
  // The kind is the outer loop, so the points of all layers are listed before any line. This sets
  // who wins, as Add keeps the first entry of a name and turns entries away once the list is full.
  for (UserLayerKind kind : {kPoints, kLines, kPolyLines, kAreas, kEditAreas}) {
    for (const UserLayer& l : layers) {
      if (l.kind != kind) continue;
      if (!l.layer->LockWait(CCursorSelection::kLayerWaitMs)) continue;
      const bool ok = SearchUserLayer(c, sel, l.layer, kind);
      l.layer->Unlock();
      // Leaves only the pass for this kind; the next kind is still tried and may manage with the
      // buffer already held.
      if (!ok) break;
    }
  }
}

enum BaseGroup { kBasePoints, kBaseRoads, kBaseAreas, kBaseOther };

// The first matching test decides. Styles in kBaseOther match none of the groups SearchBaseMap
// asks for and are passed over.
BaseGroup GroupOf(int layerId) {
  if (IsDspAreaLayer(layerId)) return kBaseAreas;
  if (IsDspRoadLayer(layerId)) return kBaseRoads;
  if (IsDspPoiLayer(layerId)) return kBasePoints;
  return kBaseOther;
}

void SearchBlockPoints(SearchContext& c, CCursorSelection& sel, CDspBlockData* data, const CDspLayerStyle& style) {
  ST_DSP_POI* pois = data->GetPois();
  // The cast loses nothing, as SearchBaseMap turns away levels outside 0 to 255.
  const unsigned char level = static_cast<unsigned char>(c.level);
  for (uint32_t i = 0; pois && i < data->GetCount(); ++i) {
    ST_DSP_POI& poi = pois[i];
    const ST_GEO_PTXY p = poi.GetPos();
    if (!IsPointInRect(p, c.drawRect)) continue;
    const int icon = static_cast<int>(poi.GetIconKey());
    double across, down;
    PointTolerances(c, poi.GetIconKey() == kDspNoIcon ? -1 : icon, &across, &down);
    if (!WithinPoint(p, c.at, across, down)) continue;
    // The style's level test drops only points whose icon key is 0xFFFFFFFF; a point with another
    // key is kept whatever InALevelAt answers.
    if (!style.InALevelAt(level, poi.GetDataLevel()) && poi.GetIconKey() == 0xFFFFFFFFu) continue;
    const wchar_t* name = poi.GetName();
    if (!name || !name[0]) continue;
    tagSTCURSORSELINFO info = Entry(EN_CURSEL_BASE_POINT, name);
    info.nId = poi.GetId();
    info.nIcon = icon;
    info.pos = p;
    sel.Add(info);
  }
}

bool SearchBlockRoads(SearchContext& c, CCursorSelection& sel, CDspBlockData* data) {
  ST_DSP_ROAD* roads = data->GetRoads();
  for (uint32_t i = 0; roads && i < data->GetCount(); ++i) {
    ST_DSP_ROAD& road = roads[i];
    const int result = LinePasses(c, road.GetRect(), road.GetPoints(), road.GetPointCount());
    if (result < 0) return false;
    if (!result) continue;
    wchar_t** names = road.GetNameCount() > 0 ? road.GetLongNames() : nullptr;
    const wchar_t* name = names && names[0] && names[0][0] ? names[0] : nullptr;
    // A road without a decoded name goes by its own label, else as "road".
    if (!name) name = road.pLabel && road.pLabel[0] ? road.pLabel : kUnnamedRoad;
    // Roads without a name or label all share kUnnamedRoad, so Add lists just the first of them.
    sel.Add(Entry(EN_CURSEL_BASE_ROAD, name));
  }
  return true;
}

bool SearchBlockAreas(SearchContext& c, CCursorSelection& sel, CDspBlockData* data) {
  ST_DSP_AREA* areas = data->GetAreas();
  for (uint32_t i = 0; areas && i < data->GetCount(); ++i) {
    ST_DSP_AREA& area = areas[i];
    const int result = AreaPasses(c, area.GetRect(), area.GetPoints(), area.GetPointCount(), false);
    if (result < 0) return false;
    if (result) sel.Add(Entry(EN_CURSEL_BASE_AREA, area.pName1));
  }
  return true;
}

void SearchBaseMap(SearchContext& c, CCursorSelection& sel) {
  CDspLayerMng* registry = c.view.GetDrawer()->GetLayerRegistry();
  if (!registry || c.level < 0 || c.level > 255) return;
  const unsigned char level = static_cast<unsigned char>(c.level);
  // Walks the ids by number, so the layer ids from EN_DSPMAP_A11 to EN_DSPMAP_A6 must stay
  // consecutive. A lower id is searched completely first and so has first claim on a name.
  for (int id = EN_DSPMAP_A11; id <= EN_DSPMAP_A6; ++id) {
    CDspLayer* layer = registry->GetLayer(id);
    if (!layer) continue;
    // Only the block holding the point is searched; an object stored solely in a neighbouring
    // block is not found, however near it is.
    const int block = layer->GetBlockIdAt(c.at);
    if (block == -1) continue;
    for (BaseGroup group : {kBasePoints, kBaseRoads, kBaseAreas}) {
      CMPtrList& entries = layer->GetStyleEntries();
      for (MPOSITION pos = entries.GetHeadPosition(); pos;) {
        CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(entries.GetNext(pos));
        const CDspLayerStyle* style = entry->GetStyle();
        if (GroupOf(style->GetLayerId()) != group) continue;
        if (!style->InGLevel(level) && !style->InALevel(level)) continue;
        CDspBlockData* data = entry->GetBlockData(static_cast<unsigned>(block));
        if (!data) continue;
        bool ok = true;
        if (group == kBasePoints)
          SearchBlockPoints(c, sel, data, *style);
        else if (group == kBaseRoads)
          ok = SearchBlockRoads(c, sel, data);
        else
          ok = SearchBlockAreas(c, sel, data);
        // Ends the search of all remaining layers, not just this one; what was found so far stays
        // listed.
        if (!ok) return;
      }
    }
  }
}

}  // namespace

void SetCursorSelName(tagSTCURSORSELINFO& info, const wchar_t* name) {
  // Clears the whole field, not just the first unit: Add compares all of szName, so leftovers
  // behind a short name would make equal names differ.
  std::memset(info.szName, 0, sizeof info.szName);
  int n = 0;
  for (const wchar_t* p = name; p && *p; ++p) {
    const unsigned long c = static_cast<unsigned long>(*p);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      if (n + 2 > 39) break;  // a pair is never split
      // Splits a character above 0xFFFF into a surrogate pair. For 0x1F600, v is 0xF600, giving
      // 0xD83D and 0xDE00. With 38 units written a pair would need 40, so the name ends at 38.
      const unsigned long v = c - 0x10000;
      info.szName[n++] = static_cast<uint16_t>(0xD800 + (v >> 10));
      info.szName[n++] = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
    } else {
      if (n + 1 > 39) break;
      // Values above 0x10FFFF are no characters and become the replacement character 0xFFFD.
      info.szName[n++] = static_cast<uint16_t>(c > 0xFFFF ? 0xFFFD : c);
    }
  }
}

bool CCursorSelection::Add(const tagSTCURSORSELINFO& info) {
  if (m_frame.size() >= static_cast<size_t>(kMaxEntries)) return false;
  // A user point at another place does not end the scan, because a later entry may still be the
  // same point. Two user points "Home" at different places are both listed, while a road "Home"
  // found after them is refused.
  for (const tagSTCURSORSELINFO& e : m_frame) {
    if (std::memcmp(e.szName, info.szName, sizeof info.szName) != 0) continue;
    // A user point elsewhere is another of the user's points whose name
    // reads alike (the record keeps 39 units of it); at the same place it
    // is the same point again.
    if (e.nKind == EN_CURSEL_USER_POINT && info.nKind == EN_CURSEL_USER_POINT &&
        (e.pos.x != info.pos.x || e.pos.y != info.pos.y))
      continue;
    return false;
  }
  return m_frame.push_back(info);
}

tagSTCURSORSELINFO* CCursorSelection::GetList(int& count) {
  count = static_cast<int>(m_frame.size());
  return count ? m_frame.begin() : nullptr;
}

void CCursorSelection::Select(CMapView& view, int x, int y) {
  m_frame.clear();
  const double t = static_cast<double>(static_cast<long long>(view.GetDisFromPixel(CMapView::GetDpi() / 10)));
  // Filled by position, so the values must follow the field order of SearchContext. The square is
  // set afterwards because it needs the tolerance.
  SearchContext c{view,
                  {x, y},
                  view.GetNewDrawRect(),
                  {0, 0, 0, 0},
                  t,
                  view.GetDisFromPixel(kThinPixels),
                  view.GetCurSLevel(),
                  view.GetDrawer()->GetIconLoader(),
                  {}};
  const long long it = static_cast<long long>(t);
  // The sums are made in 64 bits and then held to the 32-bit range. With x at 2147483000 and a
  // tolerance of 1000, the right edge would be 2147484000 and becomes 2147483647 instead of
  // wrapping to a negative value.
  auto clamp = [](long long v) {
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
  };
  // Map order: top is the larger latitude.
  c.square = {clamp(x - it), clamp(y + it), clamp(x + it), clamp(y - it)};
  SearchUserLayers(c, *this);
  SearchBaseMap(c, *this);
}

// Fills m_onDemand directly instead of through Add, so neither the entry limit nor the rule on
// equal names applies, and the frame list is left untouched.
int CCursorSelection::GetUserPointsAt(CMapView& view, int x, int y, tagSTCURSORSELINFO*& list, int& count) {
  m_onDemand.clear();
  list = nullptr;
  count = 0;
  const int level = view.GetCurSLevel();
  const double base = view.GetDisFromPixel(kUserPointPixels);
  CGIS_LoadForMapIcon* icons = view.GetDrawer()->GetIconLoader();
  const ST_GEO_PTXY at = {x, y};
  // Smallest distance so far over all layers; -1 means no point has been met yet.
  long long nearest = -1;
  for (const UserLayer& l : UserLayersAt(level)) {
    if (l.kind != kPoints || !l.layer->LockWait(kLayerWaitMs)) continue;
    CMPtrList* features = l.layer->GetDataList();
    for (MPOSITION pos = features->GetHeadPosition(); pos;) {
      CGIS_BaseFeaPoint* point = dynamic_cast<CGIS_BaseFeaPoint*>(static_cast<CGIS_BaseFea*>(features->GetNext(pos)));
      if (!point) continue;
      double across = base, down = base;
      int w = 0, h = 0;
      if (icons && point->GetIcon() >= 0 && icons->GetIconSize(w, h, point->GetIcon())) {
        if (w >= kUserPointIconMin) across = view.GetDisFromPixel(w / 2);
        if (h >= kUserPointIconMin) down = view.GetDisFromPixel(h / 2);
      }
      const ST_GEO_PTXY p = point->GetPoint();
      if (!WithinPoint(p, at, across, down)) continue;
      const long long dx = std::llabs(static_cast<long long>(p.x) - x), dy = std::llabs(static_cast<long long>(p.y) - y);
      // The distance is the larger of the two axis offsets: 3 across and 7 down count as 7. A
      // point farther than the nearest so far is skipped and a tie is kept, so named points met at
      // distances 8, 12 and 5 leave 8 and 5 in the list.
      const long long d = dx > dy ? dx : dy;
      if (nearest >= 0 && d > nearest) continue;
      nearest = d;
      if (!point->GetName() || !point->GetName()[0]) continue;
      tagSTCURSORSELINFO info = Entry(EN_CURSEL_USER_POINT, point->GetName());
      info.nIcon = point->GetIcon();
      info.nPoiOutType = point->GetPoiOutType();
      info.nOutInfo = point->GetOutInfo();
      info.pos = p;
      m_onDemand.push_back(info);
    }
    // Each skip above stays inside the feature loop, so this line is reached; a return in there
    // would leave the layer locked.
    l.layer->Unlock();
  }
  count = static_cast<int>(m_onDemand.size());
  list = count ? m_onDemand.begin() : nullptr;
  return count ? 1 : 0;
}

CCursorSelection* GetCursorSelection(CMapView& view) {
  CMapViewState* s = view.GetState();
  // Kept in the view's state, so later calls get the same object and its lists last between
  // frames. If creation fails the pointer stays null and the next call tries again.
  if (!s->m_pCursorSel) s->m_pCursorSel = new CCursorSelection;
  return s->m_pCursorSel;
}

}  // namespace sde
