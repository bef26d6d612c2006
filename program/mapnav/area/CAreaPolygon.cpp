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

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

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
      m_firstLon(0),
      m_firstLat(0),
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
  m_length = m_area = m_runLength = m_firstLon = m_firstLat = m_lastLon = m_lastLat = m_lengthBias =
      m_areaBias = 0;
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

double CAreaPolygon::RoundingRadius(double textDegrees) const {
  // Half a float step of each coordinate, which is 16 times coarser in
  // longitude beyond ±128° (1.7 m at the equator on the date line) than
  // at 10°, plus the rounding of the text the points were read from.
  double most = 0;
  for (const ST_AREA_POINT& p : m_pts) {
    const double lon = 0.5 * (std::nextafter(std::fabs(p.lon), INFINITY) - std::fabs(p.lon)) + textDegrees;
    const double lat = 0.5 * (std::nextafter(std::fabs(p.lat), INFINITY) - std::fabs(p.lat)) + textDegrees;
    const double east = lon * std::cos(p.lat * kDegreesToRadians);
    most = std::max(most, std::hypot(east, lat) * sde::kRingMetresPerDegree);
  }
  return most;
}

void CAreaPolygon::KeepSavedFigures(double length, double area, double textDegrees) {
  // Figures the stored points could have come from: each point within its
  // rounding radius r of its position, so each edge within 2r of its length
  // and the area within r times the closed outline (at most twice the
  // path).  Anything else (a row another program wrote, 0 for "not
  // measured") is no measurement of these points.
  const double pointsLength = m_length - m_lengthBias, pointsArea = m_area - m_areaBias;
  const double r = RoundingRadius(textDegrees);
  if (!std::isfinite(length) || !std::isfinite(area) || length < 0 || area < 0 ||
      std::fabs(length - pointsLength) > 2 * r * GetPtCount() + 0.01 ||
      std::fabs(area - pointsArea) > 2 * r * std::max(length, pointsLength) + 0.01)
    return;
  m_lengthBias = length - pointsLength;
  m_areaBias = area - pointsArea;
  m_length = length;
  m_area = area;
}

bool CAreaPolygon::GetEnds(double ends[4]) const {
  if (m_pts.empty()) return false;
  ends[0] = m_firstLon;
  ends[1] = m_firstLat;
  ends[2] = m_lastLon;
  ends[3] = m_lastLat;
  return true;
}

void CAreaPolygon::RebuildRing(double firstLon, double firstLat, double lastLon, double lastLat) {
  m_ring.Clear();
  const size_t n = m_pts.size();
  for (size_t i = 0; i < n; ++i) {
    if (i == 0)
      m_ring.Add(firstLon, firstLat);
    else if (i + 1 == n)
      m_ring.Add(lastLon, lastLat);
    else
      m_ring.Add(m_pts[i].lon, m_pts[i].lat);
  }
}

void CAreaPolygon::KeepSavedEnds(const double ends[4]) {
  if (m_pts.empty()) return;
  // Each end within half a float step of its stored point: the float is
  // the rounding of that very position.
  const auto rounds = [](double value, float stored) {
    const double step = std::nextafter(std::fabs(stored), INFINITY) - std::fabs(stored);
    return std::isfinite(value) && std::fabs(value - stored) <= 0.5 * step;
  };
  const ST_AREA_POINT& first = m_pts.front();
  const ST_AREA_POINT& last = m_pts.back();
  if (!rounds(ends[0], first.lon) || !rounds(ends[1], first.lat) || !rounds(ends[2], last.lon) ||
      !rounds(ends[3], last.lat))
    return;
  // The figures shown stay: what the new ends change goes into the bias.
  const double before = m_area - m_areaBias;
  RebuildRing(ends[0], ends[1], ends[2], ends[3]);
  const double after = std::fabs(m_ring.SignedArea(kSquareMetresPerSquareDegree));
  m_areaBias += before - after;
  m_firstLon = ends[0];
  m_firstLat = ends[1];
  m_lastLon = ends[2];
  m_lastLat = ends[3];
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
    if (n == 1) {
      m_firstLon = lon;
      m_firstLat = lat;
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
