/*
 * CoordTransform.cpp — see CoordTransform.h.
 */
#include "CoordTransform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "CAppLog.h"
#include "CConfigMan.h"
#include "CControlCenter.h"
#include "CReskeeper.h"
#include "Messagebox.h"
#include "geoshift/Geoshift.h"

namespace {

std::wstring PackString(int id, const wchar_t* fallback) {
  wchar_t buffer[256] = {};
  CReskeeper* keeper = CReskeeper::Instance();
  return keeper && keeper->RequestString(id, buffer, 256) > 0 ? std::wstring(buffer) : std::wstring(fallback);
}

// Equal values, NaN counting as equal to NaN: a set holding one is the
// same set at every call (kept once, told once).
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameParams(const ST_UserGridParam& a, const ST_UserGridParam& b) {
  return Same(a.a, b.a) && Same(a.invFlattening, b.invFlattening) && Same(a.dx, b.dx) && Same(a.dy, b.dy) &&
         Same(a.dz, b.dz) && Same(a.rx, b.rx) && Same(a.ry, b.ry) && Same(a.rz, b.rz) && Same(a.k, b.k) &&
         a.projectionType == b.projectionType && Same(a.falseNorthing, b.falseNorthing) &&
         Same(a.falseEasting, b.falseEasting) && Same(a.latitudeOfOrigin, b.latitudeOfOrigin) &&
         Same(a.centralMeridian, b.centralMeridian) && Same(a.scaleFactor, b.scaleFactor) &&
         Same(a.standardParallel1, b.standardParallel1) && Same(a.standardParallel2, b.standardParallel2);
}

bool Within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// The ranges the coordinate settings take values in; a value beyond them
// (a settings file edited by hand or damaged: NaN, 1e308) makes no grid.
constexpr double kMaxAxis = 9999999.0, kMaxInvFlattening = 999.0, kMaxShift = 10000000.0,
                 kMaxRotation = 1000.0, kMaxPpm = 10.0, kMaxFalseOrigin = 100000000.0, kMaxScale = 10.0;

/* The projection's own values within their ranges (those it does not use
 * are not looked at). */
bool ProjectionValuesInRange(const ST_UserGridParam& p) {
  const bool origin = Within(p.latitudeOfOrigin, -90, 90) && Within(p.centralMeridian, -180, 180) &&
                      Within(p.falseEasting, -kMaxFalseOrigin, kMaxFalseOrigin) &&
                      Within(p.falseNorthing, -kMaxFalseOrigin, kMaxFalseOrigin);
  const bool scale = p.scaleFactor > 0 && p.scaleFactor <= kMaxScale;
  const bool parallels = Within(p.standardParallel1, -90, 90) && Within(p.standardParallel2, -90, 90);
  // Two parallels on either side of the equator at the same distance
  // make no cone.
  const bool cone = parallels && std::fabs(p.standardParallel1 + p.standardParallel2) > 1e-10;
  switch (p.projectionType) {
    case PROJ_ALBERS:
    case PROJ_EQUIDISTANT:
    case PROJ_LAMBERT_BELGIUM:
      return origin && cone;
    case PROJ_BONNE:
      return origin && Within(p.standardParallel1, -90, 90);
    case PROJ_LAMBERT_1SP:
    case PROJ_MERCATOR:
    case PROJ_TM:
    case PROJ_USER_UTM:
      return origin && scale;
    case PROJ_POLYCONIC:
      return origin;
    case PROJ_UTM:
      return true;  // the zone is checked where it is set
    default:
      return false;
  }
}

/* The projection of the record on sr; non-zero when it is refused. */
int SetProjection(SpatialReference& sr, const ST_UserGridParam& p) {
  if (!ProjectionValuesInRange(p)) return -1;
  const double lat0 = p.latitudeOfOrigin, lon0 = p.centralMeridian, k = p.scaleFactor;
  const double fe = p.falseEasting, fn = p.falseNorthing;
  switch (p.projectionType) {
    case PROJ_ALBERS:
      return sr.SetACEA(p.standardParallel1, p.standardParallel2, lat0, lon0, fe, fn);
    case PROJ_BONNE:
      return sr.SetBonne(p.standardParallel1, lon0, fe, fn);
    case PROJ_EQUIDISTANT:
      return sr.SetEC(p.standardParallel1, p.standardParallel2, lat0, lon0, fe, fn);
    case PROJ_LAMBERT_1SP:
      return sr.SetLCC1SP(lat0, lon0, k, fe, fn);
    case PROJ_LAMBERT_BELGIUM:
      return sr.SetLCCB(p.standardParallel1, p.standardParallel2, lat0, lon0, fe, fn);
    case PROJ_MERCATOR:
      return sr.SetMercator(lat0, lon0, k, fe, fn);
    case PROJ_POLYCONIC:
      return sr.SetPolyconic(lat0, lon0, fe, fn);
    case PROJ_TM:
    case PROJ_USER_UTM:
      return sr.SetTM(lat0, lon0, k, fe, fn);
    case PROJ_UTM: {
      // The settings keep the zone number in the central meridian.
      if (!(lon0 >= 1.0 && lon0 < 61.0)) return -1;
      return sr.SetUTM(static_cast<int>(lon0), 1);
    }
    default:
      return -1;
  }
}

/* A transformation between WGS 84 and the user system; null when refused. */
std::unique_ptr<CGeoshift> Build(const ST_UserGridParam& p, bool projected, bool toUser) {
  // An ellipsoid of positive axis and a flattening below 1 (an inverse
  // flattening of 0 is a sphere), a shift within the settings' ranges.
  if (!(p.a > 0 && p.a <= kMaxAxis) ||
      !(p.invFlattening == 0 || (p.invFlattening > 1 && p.invFlattening <= kMaxInvFlattening)))
    return nullptr;
  for (double v : {p.dx, p.dy, p.dz})
    if (!Within(v, -kMaxShift, kMaxShift)) return nullptr;
  for (double v : {p.rx, p.ry, p.rz})
    if (!Within(v, -kMaxRotation, kMaxRotation)) return nullptr;
  if (!Within(p.k, -kMaxPpm, kMaxPpm)) return nullptr;
  std::unique_ptr<CGeoshift> g(new (std::nothrow) CGeoshift());
  if (!g) return nullptr;
  SpatialReference* user = toUser ? g->GetSRTgt() : g->GetSRSrc();
  SpatialReference* wgs = toUser ? g->GetSRSrc() : g->GetSRTgt();
  if (user->SetGeogCS("User", "User_Datum", "User_Ellipsoid", p.a, p.invFlattening) != 0) return nullptr;
  // The settings give the rotations in the other sign convention.
  if (user->SetTOWGS84(p.dx, p.dy, p.dz, -p.rx, -p.ry, -p.rz, p.k) != 0) return nullptr;
  if (projected && SetProjection(*user, p) != 0) return nullptr;
  if (wgs->SetWellKnownGeogCS("WGS84") != 0) return nullptr;
  // Some values are refused only when the first point goes through (UTM on
  // a sphere, a Mercator true-scale parallel at a pole): the grid's own
  // origin, which every grid that can be made holds, tells them.
  const double lon0 =
      p.projectionType == PROJ_UTM ? std::floor(p.centralMeridian) * 6 - 183 : p.centralMeridian;
  double x = toUser || !projected ? (projected ? lon0 : 0.0) : p.falseEasting;
  double y = toUser || !projected ? 0.0 : p.falseNorthing;
  double z = 0;
  if (!g->Transform(x, y, z, x, y, z)) return nullptr;
  return g;
}

/* One transformation kept for a parameter set. */
struct Kept {
  bool projected = false;
  ST_UserGridParam params;
  std::unique_ptr<CGeoshift> transform;  // null: the set-up was refused
};

/* The transformations kept for one direction: one per distinct parameter
 * set, the most recently used first, so the four references of the dual
 * coordinates screen and the active one are built once, not once a row. */
struct KeptSet {
  static constexpr size_t kCapacity = 4;
  Kept entries[kCapacity];
  size_t count = 0;
};

int& BuildCount() {
  static int count = 0;
  return count;
}

std::mutex& KeptLock() {
  static std::mutex lock;
  return lock;
}

/* The entry for p (moved to the front), built when no entry holds it; the
 * least recently used entry gives way to a new set. */
Kept& Lookup(KeptSet& set, const ST_UserGridParam& p, bool projected, bool toUser) {
  size_t i = 0;
  while (i < set.count && !(set.entries[i].projected == projected && SameParams(set.entries[i].params, p))) ++i;
  if (i == set.count) {
    ++BuildCount();
    if (set.count < KeptSet::kCapacity) ++set.count;
    i = set.count - 1;
    set.entries[i].transform = Build(p, projected, toUser);
    set.entries[i].params = p;
    set.entries[i].projected = projected;
  }
  std::rotate(set.entries, set.entries + i, set.entries + i + 1);
  return set.entries[0];
}

int TransformKept(KeptSet& set, double& x, double& y, double& z, const ST_UserGridParam& p, bool projected,
                  bool toUser) {
  std::lock_guard<std::mutex> hold(KeptLock());
  Kept& kept = Lookup(set, p, projected, toUser);
  if (!kept.transform) return 0;
  return kept.transform->Transform(x, y, z, x, y, z) ? 1 : 0;
}

bool UsableKept(KeptSet& set, const ST_UserGridParam& p, bool projected, bool toUser) {
  std::lock_guard<std::mutex> hold(KeptLock());
  return Lookup(set, p, projected, toUser).transform != nullptr;
}

KeptSet& Forward() {
  static KeptSet set;
  return set;
}
KeptSet& Backward() {
  static KeptSet set;
  return set;
}

bool SettingsProjected() {
  enCordinateType type{};
  CControlCenter::Instance()->GetCordinateType(type);
  return type == 1;
}

// ---- local grid

constexpr double kDefaultMeridian = 117.0;

struct LocalMeridian {
  std::mutex lock;
  bool fixed = false;
  double meridian = kDefaultMeridian;
};
LocalMeridian& Meridian() {
  static LocalMeridian m;
  return m;
}

std::unique_ptr<CGeoshift> BuildLocal(bool toGrid) {
  std::unique_ptr<CGeoshift> g(new (std::nothrow) CGeoshift());
  if (!g) return nullptr;
  SpatialReference* grid = toGrid ? g->GetSRTgt() : g->GetSRSrc();
  SpatialReference* wgs = toGrid ? g->GetSRSrc() : g->GetSRTgt();
  if (grid->SetGeogCS("WGS84", "WGS_1984", "WGS 84", 6378137.0, 298.2572236) != 0 ||
      grid->SetTOWGS84(0, 0, 0) != 0 || grid->SetTM(0.0, GetLocalGridMeridian(), 1.0, 500000.0, 0.0) != 0 ||
      wgs->SetWellKnownGeogCS("WGS84") != 0)
    return nullptr;
  return g;
}

}  // namespace

ST_UserGridParam UserGridFromSettings() {
  CControlCenter* c = CControlCenter::Instance();
  ST_UserGridParam p;
  c->GetCordinateEllipsoidLongAxle(p.a);
  c->GetCordinateEllipsoidFlatRate(p.invFlattening);
  c->GetCordinateEllipsoidDx(p.dx);
  c->GetCordinateEllipsoidDy(p.dy);
  c->GetCordinateEllipsoidDz(p.dz);
  c->GetCordinateEllipsoidRx(p.rx);
  c->GetCordinateEllipsoidRy(p.ry);
  c->GetCordinateEllipsoidRz(p.rz);
  c->GetCordinateEllipsoidK(p.k);
  enCordinateProjectionType type{};
  c->GetCordinateProjectionType(type);
  p.projectionType = type;
  c->GetCordinateProjectionNorth(p.falseNorthing);
  c->GetCordinateProjectionEast(p.falseEasting);
  c->GetCordinateProjectionLaitudeOrgin(p.latitudeOfOrigin);
  c->GetCordinateProjectionCentralMeridian(p.centralMeridian);
  c->GetCordinateProjectionScaleFactor(p.scaleFactor);
  c->GetCordinateProjectionStand1(p.standardParallel1);
  c->GetCordinateProjectionStand2(p.standardParallel2);
  return p;
}

namespace {

/* The user grid of the settings, read again only when a setting changed
 * (reading the seventeen values costs more than the conversion). */
struct SettingsGrid {
  ST_UserGridParam params;
  bool projected = false;
};

SettingsGrid CurrentSettingsGrid() {
  static std::mutex lock;
  static bool valid = false;
  static uint64_t seen = 0;
  static SettingsGrid kept;
  // The count is taken before the values: a change while they are read
  // moves it again, and the next call reads anew.
  const uint64_t now = CConfigMan::ChangeCount();
  {
    std::lock_guard<std::mutex> hold(lock);
    if (valid && seen == now) return kept;
  }
  SettingsGrid fresh;
  fresh.params = UserGridFromSettings();
  fresh.projected = SettingsProjected();
  std::lock_guard<std::mutex> hold(lock);
  kept = fresh;
  seen = now;
  valid = true;
  return fresh;
}

}  // namespace

int WgsToUserGrid(double& x, double& y, double& z) {
  const SettingsGrid g = CurrentSettingsGrid();
  return TransformKept(Forward(), x, y, z, g.params, g.projected, true);
}

int UserGridToWgs(double& x, double& y, double& z) {
  const SettingsGrid g = CurrentSettingsGrid();
  return TransformKept(Backward(), x, y, z, g.params, g.projected, false);
}

// The height is taken and not used: the position is converted at height 0,
// so an altitude never moves a shown position.
int WgsToCustomGeog(double& x, double& y, double&, const ST_UserGridParam& params) {
  double h = 0;
  return TransformKept(Forward(), x, y, h, params, false, true);
}

int WgsToCustomProj(double& x, double& y, double&, const ST_UserGridParam& params) {
  double h = 0;
  return TransformKept(Forward(), x, y, h, params, true, true);
}

bool UserGridUsable() {
  const SettingsGrid g = CurrentSettingsGrid();
  return UsableKept(Forward(), g.params, g.projected, true);
}

bool CustomGridUsable(const ST_UserGridParam& params, bool projected) {
  return UsableKept(Forward(), params, projected, true);
}

namespace {

struct ToldGrids {
  std::mutex lock;
  std::vector<std::pair<ST_UserGridParam, bool>> sets;
};

// A notice told and not shown yet.
std::atomic<bool>& GridNoticePending() {
  static std::atomic<bool> pending{false};
  return pending;
}
ToldGrids& Told() {
  static ToldGrids told;
  return told;
}

}  // namespace

bool TellGridSettingsInvalid(const ST_UserGridParam& params, bool projected) {
  {
    ToldGrids& told = Told();
    std::lock_guard<std::mutex> hold(told.lock);
    for (const auto& set : told.sets)
      if (set.second == projected && SameParams(set.first, params)) return false;
    // A few sets are remembered: a settings file that keeps changing is
    // told again rather than held in memory without end.
    if (told.sets.size() >= 16) told.sets.erase(told.sets.begin());
    told.sets.emplace_back(params, projected);
  }
  CAppLog::Instance()->WriteW(L"coordinate system settings invalid: no position can be shown in them\n");
  GridNoticePending().store(true);
  return true;
}

void ShowGridSettingsNotice() {
  // One box at a time: a notice that comes while another box is shown
  // waits for the next tick.
  if (CMessagebox::IsVisible() || !GridNoticePending().exchange(false)) return;
  CMessagebox::ShowMessagebox(PackString(196, L"Coordinates"),
                              PackString(2566,
                                         L"The coordinate system's settings are invalid: no position can be "
                                         L"shown in it (---). Check the coordinate settings."),
                              MB_BUTTON_OK, -1, 1, 1);
}

double LocalGridMeridianFor(double longitude) {
  if (!std::isfinite(longitude)) return kDefaultMeridian;
  if (std::fabs(longitude - kDefaultMeridian) <= 3.0) return kDefaultMeridian;
  return std::round(longitude);
}

double SetLocalGridOrigin(double longitude) {
  LocalMeridian& m = Meridian();
  std::lock_guard<std::mutex> hold(m.lock);
  if (!m.fixed) {
    m.meridian = LocalGridMeridianFor(longitude);
    m.fixed = true;
  }
  return m.meridian;
}

double GetLocalGridMeridian() {
  LocalMeridian& m = Meridian();
  std::lock_guard<std::mutex> hold(m.lock);
  m.fixed = true;  // both directions of a run share one meridian
  return m.meridian;
}

void ProjectToLocalGrid(double& x, double& y) {
  // Kept for the meridian in force: building it costs far more than a
  // point, and the fix filter projects up to five points for every fix.
  static struct {
    std::mutex lock;
    double meridian = 0;
    std::unique_ptr<CGeoshift> transform;
  } kept;
  const double meridian = GetLocalGridMeridian();
  std::lock_guard<std::mutex> hold(kept.lock);
  if (!kept.transform || kept.meridian != meridian) {
    kept.transform = BuildLocal(true);
    kept.meridian = meridian;
  }
  double z = 0;
  if (kept.transform) kept.transform->Transform(x, y, z, x, y, z);
}

CGeoshift* CreateTmFromWgs84Transform() { return BuildLocal(true).release(); }

CGeoshift* CreateWgs84FromTmTransform() { return BuildLocal(false).release(); }

void TransformXY(double& x, double& y, CGeoshift* transformation) {
  if (!transformation) return;
  double z = 0;
  transformation->Transform(x, y, z, x, y, z);
}

void PlanarDistAngle(double x1, double y1, double x2, double y2, double& distance, double& bearing) {
  const double dx = x2 - x1, dy = y2 - y1;
  distance = std::sqrt(dx * dx + dy * dy);
  double b = std::atan2(dx, dy);
  while (b < 0) b += 6.28318530717958;
  bearing = b * 57.29577951308239;
}

void PlanarOffsetPoint(double x, double y, double distance, double bearing, double& x2, double& y2) {
  const double b = bearing * 0.017453292519943278;
  x2 = x + std::sin(b) * distance;
  y2 = y + std::cos(b) * distance;
}

bool TellUserGridSettingsInvalid() {
  const SettingsGrid g = CurrentSettingsGrid();
  return TellGridSettingsInvalid(g.params, g.projected);
}

namespace testing_only {
int UserGridBuildCount() {
  std::lock_guard<std::mutex> hold(KeptLock());
  return BuildCount();
}

void ForgetToldGrids() {
  ToldGrids& told = Told();
  std::lock_guard<std::mutex> hold(told.lock);
  told.sets.clear();
  GridNoticePending().store(false);
}

void ResetLocalGridMeridian() {
  LocalMeridian& m = Meridian();
  std::lock_guard<std::mutex> hold(m.lock);
  m.fixed = false;
  m.meridian = kDefaultMeridian;
}
}  // namespace testing_only
