/*
 * CGeoPt.cpp — plain points, points of interest and city points.
 */
#include "CGeoPt.h"

#include <cmath>
#include <limits>

#include "CIconManage.h"
#include "PositionOffset.h"

namespace {

// Degrees to map units, cut toward zero; false when the result does not fit
// an int (or is not a number).
bool DegreesToMapUnit(double degrees, int* out) {
  // Five decimals are kept: 116.397128 becomes 11639712, and -0.000019 becomes -1, not -2.
  const double v = std::trunc(degrees * 100000.0);
  // Written as a negated range test because NaN fails every comparison and so is refused as well.
  // It must come before the cast, as converting a double outside the range of int is undefined.
  if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

CGeoPt::CGeoPt() : m_resIcon(0), m_latitude(0.0), m_longitude(0.0), m_height(0.0) {}

CGeoPt::~CGeoPt() = default;

CGeoPt::CGeoPt(const CGeoPt& other)
    : sde::CGIS_BaseFeaPoint(), CFieldSet(), m_resIcon(0), m_latitude(0.0), m_longitude(0.0), m_height(0.0) {
  *this = other;
  // Assignment does not carry the alarm radius, the out type or the out info, so a copied point
  // gets them here. A point that is assigned to keeps its own.
  sde::CGIS_BaseFeaPoint::SetPoiAlarmRadius(other.m_nAlarmRadius);
  sde::CGIS_BaseFeaPoint::SetPoiOutType(other.m_nPoiOutType);
  SetOutInfo(other.GetOutInfo());
}

CGeoPt& CGeoPt::operator=(const CGeoPt& other) {
  if (this == &other) return *this;
  SetId(other.GetId());
  sde::CGIS_BaseFea::SetDescribe(other.GetDescribe());
  sde::CGIS_BaseFea::SetName(other.GetName());
  // A source without a font leaves the present font in place.
  if (other.m_pFont) SetFont(other.m_pFont);
  m_latitude = other.m_latitude;
  m_longitude = other.m_longitude;
  // The map position is copied as it stands, not worked out again from latitude and longitude, so
  // it stays the same whether or not it was converted.
  SetPoint(other.GetPoint());
  SetIcon(other.GetIcon());
  return *this;
}

bool CGeoPt::operator==(const CGeoPt& other) const {
  const wchar_t* a = GetName();
  const wchar_t* b = other.GetName();
  // Two missing names are equal, but a missing and an empty one are not. The coordinates below are
  // compared exactly, without tolerance.
  const bool sameName = (!a && !b) || (a && b && std::wstring(a) == b);
  return GetId() == other.GetId() && sameName && m_latitude == other.m_latitude &&
         m_longitude == other.m_longitude && GetPoint().x == other.GetPoint().x &&
         GetPoint().y == other.GetPoint().y;
}

void CGeoPt::SetResIcon(int id) {
  m_resIcon = id;
  // The resource id is kept for storage and lookup, while the engine draws by a map id, so both
  // are set together.
  SetIcon(CIconManage::Instance()->ResourceIDToMapID(id));
}

// Replaces an unknown id with the default in the object itself; KnownResIcon gives the same answer
// without changing the point.
int CGeoPt::GetResIcon() {
  m_resIcon = KnownResIcon();
  return m_resIcon;
}

int CGeoPt::KnownResIcon() const {
  int group = 0;
  int index = 0;
  return CIconManage::Instance()->GetIndexByResouseID(m_resIcon, group, index) ? m_resIcon : kDefaultResIcon;
}

// Leaves the map position alone; SetGpsPos is the call that moves the point on the map as well.
void CGeoPt::SetLatiLongi(double latitude, double longitude) {
  m_latitude = latitude;
  m_longitude = longitude;
}

void CGeoPt::SetGpsPos(double latitude, double longitude, bool convert) {
  m_latitude = latitude;
  m_longitude = longitude;
  int x = 0;
  int y = 0;
  // Longitude goes first here, as x, although this method takes latitude first. If the call fails
  // and either plain conversion does not fit an int, the map position stays as it was while the
  // new latitude and longitude are kept.
  if (Gps2mapCord(longitude, latitude, &x, &y, convert ? 1 : 0)) {
    SetPoint({x, y});
    return;
  }
  // No offset library: the point is placed unconverted rather than left
  // where it was.
  if (DegreesToMapUnit(longitude, &x) && DegreesToMapUnit(latitude, &y)) SetPoint({x, y});
}

void CGeoPt::SetGpsPos(double latitude, double longitude, double height, bool convert) {
  SetGpsPos(latitude, longitude, convert);
  m_height = height;
}

void CGeoPt::GetGpsPos(double& latitude, double& longitude) const {
  latitude = m_latitude;
  longitude = m_longitude;
}

void CGeoPt::GetGpsPos(double& latitude, double& longitude, double& height) const {
  GetGpsPos(latitude, longitude);
  height = m_height;
}

// Hands over only what an engine point can hold; latitude, longitude, height and the resource id
// stay behind. A null target or the point itself is ignored.
void CGeoPt::CloneMapPt(sde::CGIS_BaseFeaPoint* target) {
  if (!target || target == this) return;
  target->SetId(GetId());
  target->SetDescribe(GetDescribe());
  target->SetName(GetName());
  if (m_pFont) target->SetFont(m_pFont);
  target->SetPoiAlarmRadius(GetPoiAlarmRadius());
  target->SetPoint(GetPoint());
  target->SetIcon(GetIcon());
}

// ---- CPoi ----------------------------------------------------------------------

CPoi::CPoi() : m_category(0) {}

CPoi::~CPoi() = default;

CPoi::CPoi(const CPoi& other)
    : CGeoPt(other),
      m_address(other.m_address),
      m_telephone(other.m_telephone),
      m_category(other.m_category) {}

CPoi& CPoi::operator=(const CPoi& other) {
  if (this == &other) return *this;
  // The base assignment copies the shared part under its own rules, so the alarm radius of this
  // point survives, whereas the copy constructor takes it from the other.
  CGeoPt::operator=(other);
  m_address = other.m_address;
  m_telephone = other.m_telephone;
  m_category = other.m_category;
  return *this;
}

// ---- CCityPt -------------------------------------------------------------------

CCityPt::CCityPt() : m_areaCode(0) {}

CCityPt::~CCityPt() = default;

CCityPt::CCityPt(const CCityPt& other)
    : CGeoPt(other), m_areaCode(other.m_areaCode), m_cityName(other.m_cityName) {}

CCityPt& CCityPt::operator=(const CCityPt& other) {
  if (this == &other) return *this;
  // As with CPoi, the shared part must be assigned explicitly, or only the area code and city name
  // would change.
  CGeoPt::operator=(other);
  m_areaCode = other.m_areaCode;
  m_cityName = other.m_cityName;
  return *this;
}
