/*
 * CGeoLine.cpp — point lines kept in step with the engine line, and routes.
 */
#include "CGeoLine.h"

#include <cmath>
#include <cwchar>
#include <memory>
#include <utility>
#include <vector>

#include "CRouteMgr.h"
#include "GisCalc.h"
#include "sde/RingArea.h"

// Keeps a list of owned point objects and the engine line's own coordinates in the same order, so
// index i means the same point in both. Every change to one must be made to the other, which is
// why inserting, removing, swapping and trimming touch both. CRoute builds on this with waypoints
// as the points, adding all-or-nothing copying, updates by waypoint id, and length and area worked
// out from latitude and longitude instead of map coordinates.
CGeoLine::CGeoLine() = default;

CGeoLine::~CGeoLine() { ClearPts(); }

CGeoLine& CGeoLine::operator=(const CGeoLine& other) {
  if (this == &other) return *this;
  ClearPts();
  // A copy the engine heap cannot hold whole stays empty.
  AppendEach(other.m_points.size(), [&](size_t i) { return sde::HeapMake<CGeoPt>(*other.m_points[i]); });
  SetId(other.GetId());
  SetName(other.GetName());
  SetDescribe(other.GetDescribe());
  return *this;
}

// Takes ownership of pt even on failure: if the engine line refuses the coordinate, pt is deleted
// and the caller must not use it again. An index outside the current points appends, so with 3
// points index 1 inserts before the second, while 3 or -1 adds at the end.
int CGeoLine::Insert(CGeoPt* pt, int index) {
  if (!pt) return 0;
  const int count = GetGeoPtCount();
  int ok;
  if (index >= 0 && index < count) {
    ok = InsertPoint(pt->GetPoint(), index);
    if (ok) m_points.insert(m_points.begin() + index, pt);
  } else {
    ok = InsertTail(pt->GetPoint());
    if (ok) m_points.push_back(pt);
  }
  if (!ok) delete pt;
  return ok;
}

int CGeoLine::Remove(int index) {
  if (index < 0 || index >= GetGeoPtCount()) return -1;
  delete m_points[static_cast<size_t>(index)];
  m_points.erase(m_points.begin() + index);
  RemovePoint(index);
  return -1;
}

int CGeoLine::Swap(int i, int j) {
  const int count = GetGeoPtCount();
  if (i == j || i < 0 || j < 0 || i >= count || j >= count) return -1;
  std::swap(m_points[static_cast<size_t>(i)], m_points[static_cast<size_t>(j)]);
  // The engine line holds coordinates of its own, so exchanging the pointers is not enough. Both
  // are read before either is written, or the first SetAt would overwrite the value the second
  // needs.
  const sde::ST_GEO_PTXY a = (*this)[i];
  const sde::ST_GEO_PTXY b = (*this)[j];
  SetAt(i, b);
  SetAt(j, a);
  return 0;
}

void CGeoLine::Reverse() {
  const int count = GetGeoPtCount();
  // Each pair is swapped once: with 5 points, 0 with 4 and 1 with 3, and the middle one stays.
  for (int k = 0; k < count / 2; ++k) Swap(k, count - 1 - k);
}

void CGeoLine::ClearPts() {
  for (CGeoPt* pt : m_points) delete pt;
  m_points.clear();
  RemoveAll();
}

void CGeoLine::TrimTo(size_t count) {
  if (count >= m_points.size()) return;
  // Shrinking the vector drops the pointers without freeing the points, so they are deleted first.
  for (size_t i = count; i < m_points.size(); ++i) delete m_points[i];
  m_points.resize(count);
  // The kept points copied once (a shorter list keeps its buffer): taking
  // the tail off a point at a time would measure the rectangle each time.
  const sde::ST_GEO_PTXY* points = GetPointList();
  const std::vector<sde::ST_GEO_PTXY> kept(points, points ? points + count : points);
  SetPointList(kept.data(), static_cast<int>(count));
}

void CGeoLine::CloneDline(sde::CGIS_BaseFeaDLine* target) {
  if (!target || target == this) return;
  if (GetGeoPtCount() > 0) target->SetPointList(GetPointList(), GetPointCount());
  target->SetId(GetId());
  target->SetName(GetName());
  target->SetDescribe(GetDescribe());
}

// ---- CRoute --------------------------------------------------------------------

bool TextHeld(const wchar_t* held, const wchar_t* wanted) {
  // Null and empty count as the same text. CopyFrom uses this to detect a name that did not arrive
  // complete.
  return std::wcscmp(held ? held : L"", wanted ? wanted : L"") == 0;
}

CRoute::CRoute() : m_naviOn(0) {
  SetId(-1);
  SetName(L"Route");
}

CRoute::~CRoute() = default;

CRoute::CRoute(const CRoute& other) : CRoute() { *this = other; }

// Drops the result of CopyFrom, so a failed copy shows only as a route without points; call
// CopyFrom directly to learn of it.
CRoute& CRoute::operator=(const CRoute& other) {
  (void)CopyFrom(other);
  return *this;
}

bool CRoute::CopyFrom(const CRoute& other) {
  if (this == &other) return true;
  ClearPts();
  // A copy the engine heap cannot hold whole stays empty.
  bool whole = AppendEach(other.m_points.size(), [&](size_t i) {
    const CWayPt& source = *other.GetWpt(static_cast<unsigned>(i));
    std::unique_ptr<CWayPt> wpt = sde::HeapMake<CWayPt>(source);
    // A waypoint whose name was not copied in full is treated like one that could not be
    // allocated.
    if (wpt && !TextHeld(wpt->GetName(), source.GetName())) wpt.reset();
    return wpt;
  });
  SetId(other.GetId());
  SetName(other.GetName());
  SetDescribe(other.GetDescribe());
  m_naviOn = other.m_naviOn;
  m_lostPts = other.m_lostPts;
  whole = whole && TextHeld(GetName(), other.GetName());
  // Only the points are cleared; the id, description and navigation state taken from the other
  // route remain.
  if (!whole) ClearPts();
  return whole;
}

CWayPt* CRoute::GetWpt(unsigned index) const {
  if (index >= m_points.size()) return nullptr;
  // The cast relies on every point put into a route being a CWayPt, which Insert does not check.
  return static_cast<CWayPt*>(m_points[index]);
}

int CRoute::GetWptID(unsigned index) const {
  const CWayPt* w = GetWpt(index);
  return w ? w->GetId() : -1;
}

int CRoute::UpdateWptByID(CWayPt* w) {
  if (!w) return 1;
  for (size_t i = 0; i < m_points.size(); ++i) {
    CWayPt* own = static_cast<CWayPt*>(m_points[i]);
    if (own->GetId() != w->GetId()) continue;
    if (own != w) *own = *w;
    // Needed even when w is the route's own object, since its position may have changed in place
    // while the engine line still holds the old one. The loop goes on because a route can pass the
    // same waypoint more than once.
    SetAt(static_cast<int>(i), w->GetPoint());
  }
  return 1;
}

void CRoute::RemoveWptsByID(int id) {
  std::wstring name = GetName() ? GetName() : L"";
  const int automatic = CRouteMgr::Instance()->IsNameAnalyzed(name);
  // Runs from the end so that an erase does not shift indexes still to be visited: with matches at
  // 1 and 2, going forward would skip the second.
  for (int i = GetGeoPtCount() - 1; i >= 0; --i)
    if (m_points[static_cast<size_t>(i)]->GetId() == id) CGeoLine::Remove(i);
  // Only a name the route manager recognised as its own is renewed; a name of another kind, or
  // that of an emptied route, stays.
  if (automatic && GetGeoPtCount() > 0) SetName(CRouteMgr::Instance()->GetRouteName(this).c_str());
}

double CRoute::CalRouteLength() const {
  double total = 0.0;
  // Sums the legs between neighbours, so 4 points give 3 legs, and none leads back to the start.
  // Fewer than 2 points give 0.
  for (size_t i = 1; i < m_points.size(); ++i) {
    double lat1, lon1, lat2, lon2;
    m_points[i - 1]->GetGpsPos(lat1, lon1);
    m_points[i]->GetGpsPos(lat2, lon2);
    double distance = 0.0;
    double azimuth = 0.0;
    CalDistance(lat1, lon1, lat2, lon2, 0.0, &distance, &azimuth);
    total += distance;
  }
  return total;
}

double CRoute::CalRouteArea() const {
  if (m_points.size() < 3) return 0.0;
  sde::CRingArea ring;
  for (const auto* p : m_points) {
    double lat, lon;
    p->GetGpsPos(lat, lon);
    ring.Add(lon, lat);
  }
  // The sign depends on the direction in which the points run round the ring, so it is dropped.
  return std::fabs(ring.SignedArea(sde::kRingSquareMetresPerSquareDegree));
}
