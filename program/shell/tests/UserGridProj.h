/*
 * UserGridProj.h — the user grid as PROJ's cs2cs states it, for tests that
 * check the grid conversions against PROJ: the PROJ string of a parameter
 * record (rotations negated for +towgs84) and one point through cs2cs.
 */
#ifndef PROGRAM_SHELL_TESTS_USERGRIDPROJ_H
#define PROGRAM_SHELL_TESTS_USERGRIDPROJ_H

#include <sstream>
#include <string>

#include "CControlCenter.h"
#include "CoordTransform.h"
#include "platform/testing/TempDeviceRoot.h"

namespace usergridtest {

using platform::testing::RunCommand;

constexpr char kWgs84[] = "+proj=longlat +datum=WGS84 +no_defs";

inline std::string Num(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// The PROJ string of a parameter record, as cs2cs takes it.
inline std::string ProjString(const ST_UserGridParam& p, bool projected) {
  std::string proj;
  const std::string lat0 = Num(p.latitudeOfOrigin), lon0 = Num(p.centralMeridian), k = Num(p.scaleFactor);
  const std::string xy = " +x_0=" + Num(p.falseEasting) + " +y_0=" + Num(p.falseNorthing);
  const std::string sp = " +lat_1=" + Num(p.standardParallel1) + " +lat_2=" + Num(p.standardParallel2);
  switch (projected ? p.projectionType : -1) {
    case -1:
      proj = "+proj=longlat";
      break;
    case PROJ_ALBERS:
      proj = "+proj=aea" + sp + " +lat_0=" + lat0 + " +lon_0=" + lon0 + xy;
      break;
    case PROJ_BONNE:
      proj = "+proj=bonne +lat_1=" + Num(p.standardParallel1) + " +lon_0=" + lon0 + xy;
      break;
    case PROJ_EQUIDISTANT:
      proj = "+proj=eqdc" + sp + " +lat_0=" + lat0 + " +lon_0=" + lon0 + xy;
      break;
    case PROJ_LAMBERT_1SP:
      proj = "+proj=lcc +lat_1=" + lat0 + " +lat_0=" + lat0 + " +lon_0=" + lon0 + " +k_0=" + k + xy;
      break;
    case PROJ_LAMBERT_BELGIUM:
      proj = "+proj=lcc" + sp + " +lat_0=" + lat0 + " +lon_0=" + lon0 + xy;
      break;
    case PROJ_MERCATOR:
      // PROJ takes the scale from lat_ts when both are given.
      proj = "+proj=merc" + (p.latitudeOfOrigin != 0 ? " +lat_ts=" + lat0 : " +k_0=" + k) +
             " +lon_0=" + lon0 + xy;
      break;
    case PROJ_POLYCONIC:
      proj = "+proj=poly +lat_0=" + lat0 + " +lon_0=" + lon0 + xy;
      break;
    case PROJ_TM:
    case PROJ_USER_UTM:
      proj = "+proj=tmerc +lat_0=" + lat0 + " +lon_0=" + lon0 + " +k_0=" + k + xy;
      break;
    case PROJ_UTM:
      proj = "+proj=utm +zone=" + std::to_string(static_cast<int>(p.centralMeridian));
      break;
  }
  return proj + " +a=" + Num(p.a) + " +rf=" + Num(p.invFlattening) + " +towgs84=" + Num(p.dx) + "," +
         Num(p.dy) + "," + Num(p.dz) + "," + Num(-p.rx) + "," + Num(-p.ry) + "," + Num(-p.rz) + "," +
         Num(p.k) + " +no_defs";
}

// cs2cs of one point; false when it failed.
inline bool Cs2cs(const std::string& from, const std::string& to, const char* fmt, double& x, double& y,
                  double& z) {
  std::string out;
  const std::string cmd =
      "echo '" + Num(x) + " " + Num(y) + " " + Num(z) + "' | cs2cs -f " + fmt + " " + from + " +to " + to;
  if (RunCommand(cmd, &out) != 0) return false;
  std::istringstream in(out);
  return static_cast<bool>(in >> x >> y >> z);
}

// Writes a grid's parameters into the settings, as the grid screen does;
// projected picks the grid (1) over plain degrees on the ellipsoid (0).
// Returns false when the settings refuse the type.
inline bool ApplyToSettings(CControlCenter& c, const ST_UserGridParam& p, bool projected) {
  if (c.SetCordinateType(static_cast<enCordinateType>(projected ? 1 : 0)) != 1) return false;
  if (c.SetCordinateProjectionType(static_cast<enCordinateProjectionType>(p.projectionType)) != 1) return false;
  c.SetCordinateEllipsoidLongAxle(p.a);
  c.SetCordinateEllipsoidFlatRate(p.invFlattening);
  c.SetCordinateEllipsoidDx(p.dx);
  c.SetCordinateEllipsoidDy(p.dy);
  c.SetCordinateEllipsoidDz(p.dz);
  c.SetCordinateEllipsoidRx(p.rx);
  c.SetCordinateEllipsoidRy(p.ry);
  c.SetCordinateEllipsoidRz(p.rz);
  c.SetCordinateEllipsoidK(p.k);
  c.SetCordinateProjectionNorth(p.falseNorthing);
  c.SetCordinateProjectionEast(p.falseEasting);
  c.SetCordinateProjectionLaitudeOrgin(p.latitudeOfOrigin);
  c.SetCordinateProjectionCentralMeridian(p.centralMeridian);
  c.SetCordinateProjectionScaleFactor(p.scaleFactor);
  c.SetCordinateProjectionStand1(p.standardParallel1);
  c.SetCordinateProjectionStand2(p.standardParallel2);
  return true;
}

}  // namespace usergridtest

#endif  // PROGRAM_SHELL_TESTS_USERGRIDPROJ_H
