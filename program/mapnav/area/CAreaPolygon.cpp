/*
 * CAreaPolygon.cpp — see CAreaPolygon.h.
 */
#include "CAreaPolygon.h"

#include <algorithm>
#include <cmath>

#include "AppPath.h"
#include "CControlCenter.h"
#include "GisCalc.h"
#include "platform/Cp936.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/GeoStyle.h"
#include "sde/VL_MapDataApi.h"

namespace {

// Line style of the three lines: one colour, width 2 at every level.
sde::tagFEAVIEWSET LineStyle(uint32_t colour) {
  sde::tagFEAVIEWSET set = {};
  set.pen = sde::MakeGeoPen(colour, colour, 2, 4);
  set.pen.byScaleCount = 27;
  return set;
}

// The start icon's pictures come from "icon\icon" beside the program; the
// engine's icon loader learns that once per process.  It exists only once
// the engine has its map data tool, so an earlier polygon leaves it for the
// next one.
void RegisterStartIcon() {
  static bool registered = false;
  if (registered) return;
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  auto* mng = control ? static_cast<sde::CMapDataMng*>(control->PeekSysTool(sde::EN_TOOL_MAPDATA)) : nullptr;
  if (!mng || !mng->GetMapContainer()) return;
  auto* loader =
      static_cast<sde::CGIS_LoadForMapIcon*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_MAPICON));
  if (!loader) return;
  wchar_t path[260];
  if (GetGlobalFileName(L"icon\\icon", path, 260))
    loader->SetIconSrc(CAreaPolygon::kStartIcon >> 16, platform::WideToCp936(path).c_str());
  registered = true;
}

// The start icon hangs from its tip, pixel (10, 29) of the picture.  The
// engine keys alignments by icon set, so the set (130) is given: the icon's
// own number (1) would name the map's icon pack and move every POI icon of
// every view.
void SetStartIconAlign() {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  if (!control || !control->PeekSysTool(sde::EN_TOOL_MAPDATA)) return;
  sde::tagMPOINT offset;
  offset.x = 10;
  offset.y = 29;
  sde::VL_Dsp_SetIconAlign(static_cast<short>(CAreaPolygon::kStartIcon >> 16), offset);
}

enUnitArea UnitSetting() {
  enUnitArea unit = static_cast<enUnitArea>(0);
  CControlCenter::Instance()->GetUnitArea(unit);
  return unit;
}

}  // namespace

CAreaPolygon::CAreaPolygon()
    : m_length(0),
      m_area(0),
      m_extent{0, 0, 0, 0},
      m_runLength(0),
      m_lastLon(0),
      m_lastLat(0),
      m_lengthBias(0),
      m_areaBias(0),
      m_areaUnit(UnitSetting()),
      m_pPixelDistance(nullptr) {
  RegisterStartIcon();
  const sde::tagFEAVIEWSET outline = LineStyle(0x000000);
  const sde::tagFEAVIEWSET last = LineStyle(0xFF0000);
  const sde::tagFEAVIEWSET closing = LineStyle(0x00FF00);
  SetViewSet(&outline);
  m_lastEdge.SetViewSet(&last);
  m_closingEdge.SetViewSet(&closing);
}

CAreaPolygon::~CAreaPolygon() { delete m_pPixelDistance; }

void CAreaPolygon::SetPixelDistance(CValueCallback* callback) {
  if (callback == m_pPixelDistance) return;
  delete m_pPixelDistance;
  m_pPixelDistance = callback;
}

void CAreaPolygon::Clear() {
  m_length = m_area = m_runLength = m_lastLon = m_lastLat = m_lengthBias = m_areaBias = 0;
  m_ring.Clear();
  m_extent = ST_AREA_EXTENT{0, 0, 0, 0};
  ClearPts();
  m_lastEdge.ClearPts();
  m_closingEdge.ClearPts();
  m_pts.clear();
  m_areaUnit = UnitSetting();
}

double CAreaPolygon::Threshold() { return m_pPixelDistance ? m_pPixelDistance->Invoke() : 1.0; }

void CAreaPolygon::AddPoint(const CGeoPt& pt, int add) {
  m_lastEdge.ClearPts();
  m_closingEdge.ClearPts();
  const bool added = add == 1;
  double lat = 0, lon = 0, alt = 0;
  if (added) {
    pt.GetGpsPos(lat, lon, alt);
    m_pts.push_back(ST_AREA_POINT{static_cast<float>(lon), static_cast<float>(lat), static_cast<float>(alt)});
    // The first point always opens the outline; a later one joins it only
    // when it lies more than one map pixel from the last vertex.
    if (m_pts.size() == 1 || GetGeoPtCount() == 0) {
      Insert(new CGeoPt(pt), -1);
    } else {
      double lastLat, lastLon;
      GetGeoPt(GetGeoPtCount() - 1)->GetGpsPos(lastLat, lastLon);
      if (CalcDisRaw(lon, lat, lastLon, lastLat) > Threshold()) Insert(new CGeoPt(pt), -1);
    }
    if (m_pts.size() == 1) {
      m_startMarker = pt;
      SetStartIconAlign();
      m_startMarker.SetIcon(kStartIcon);
    }
  }
  if (GetGeoPtCount() > 0) {
    if (!added) {
      m_lastEdge.Insert(new CGeoPt(*GetGeoPt(GetGeoPtCount() - 1)), -1);
      m_lastEdge.Insert(new CGeoPt(pt), -1);
    }
    m_closingEdge.Insert(new CGeoPt(*GetGeoPt(0)), -1);
    m_closingEdge.Insert(new CGeoPt(pt), -1);
  }
  UpdateArea(added, lon, lat);
  UpdateLength(added, lon, lat);
  UpdateExtent(pt.GetPoint());
}

void CAreaPolygon::UpdateArea(bool added, double lon, double lat) {
  // The engine's one rule for rings (sde/RingArea.h) takes a point at a
  // time; it gets the offered position, not the float the record keeps
  // (0.4 m steps would move a small plot's area by a quarter).
  if (added) m_ring.Add(lon, lat);
  m_area = std::fabs(m_ring.SignedArea(kSquareMetresPerSquareDegree)) + m_areaBias;
}

void CAreaPolygon::KeepSavedFigures(double length, double area) {
  // Figures the float points could have come from: each point within about
  // half a metre of its position (half a float step of latitude), so the
  // length within a metre a point and the area within half a metre times
  // the outline.  Anything else (a row another program wrote, 0 for "not
  // measured") is no measurement of these points.
  const double pointsLength = m_length - m_lengthBias, pointsArea = m_area - m_areaBias;
  if (!std::isfinite(length) || !std::isfinite(area) || length < 0 || area < 0 ||
      std::fabs(length - pointsLength) > 1.0 * GetPtCount() ||
      std::fabs(area - pointsArea) > 0.5 * std::max(length, pointsLength) + 1e-9)
    return;
  m_lengthBias = length - pointsLength;
  m_areaBias = area - pointsArea;
  m_length = length;
  m_area = area;
}

void CAreaPolygon::UpdateLength(bool added, double lon, double lat) {
  const size_t n = m_pts.size();
  if (added) {
    if (n == 2) m_runLength = 0;
    if (n >= 2) {
      double distance = 0, azimuth = 0;
      CalDistance(m_lastLat, m_lastLon, lat, lon, 0.0, &distance, &azimuth);
      m_runLength += distance;
    }
    m_lastLon = lon;
    m_lastLat = lat;
  }
  if (n >= 2) m_length = m_runLength + m_lengthBias;
}

void CAreaPolygon::Widen(const sde::ST_GEO_PTXY& pt) {
  if (pt.x < m_extent.minX) {
    m_extent.minX = pt.x;
  } else if (pt.x > m_extent.maxX) {
    m_extent.maxX = pt.x;
  }
  if (pt.y < m_extent.minY) {
    m_extent.minY = pt.y;
  } else if (pt.y > m_extent.maxY) {
    m_extent.maxY = pt.y;
  }
}

void CAreaPolygon::UpdateExtent(const sde::ST_GEO_PTXY& pt) {
  const int c = GetGeoPtCount();
  if (c <= 2) m_extent = ST_AREA_EXTENT{pt.x, pt.y, pt.x, pt.y};
  if (c == 2) Widen(GetGeoPt(0)->GetPoint());
  if (c > 2) Widen(pt);
}

int CAreaPolygon::GetPointAt(int index, double& longitude, double& latitude, double& altitude) const {
  if (index < 0 || index >= GetPtCount()) return 0;
  const ST_AREA_POINT& p = m_pts[static_cast<size_t>(index)];
  longitude = p.lon;
  latitude = p.lat;
  altitude = p.alt;
  return 1;
}

CAreaCollectMethod* CAreaCollectMethod::Create(int method) {
  if (method != AREA_METHOD_TRACK && method != AREA_METHOD_FEATURE) return nullptr;
  return new CAreaCollectMethod(method);
}

int CAreaCollectMethod::Offer(const CGeoPt& pt, CAreaPolygon& polygon, int manual) {
  if (polygon.GetPtCount() >= CAreaPolygon::kMaxPoints) return kFull;
  if (m_method == AREA_METHOD_TRACK) {
    polygon.AddPoint(pt, 1);
    return kTaken;
  }
  const bool byHand = manual == 1;
  polygon.AddPoint(pt, byHand ? 1 : 0);
  return byHand ? kTaken : kNotTaken;
}
