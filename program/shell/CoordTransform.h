/*
 * CoordTransform.h — WGS 84 positions in the user's coordinate system (a
 * geographic or projected grid on its own ellipsoid, with a seven-parameter
 * datum shift), and the local Transverse Mercator grid that the design and
 * measurement screens use for planar distances and offsets.
 *
 * Units: on the WGS 84 side x is longitude and y latitude in degrees; on the
 * user side longitude and latitude in degrees (geographic) or easting and
 * northing in metres (projected); z metres.  Datum rotations are
 * arc-seconds, the scale ppm, projection angles degrees.
 *
 * The transformation built for a parameter set is kept, up to four sets
 * for each direction (the least recently used gives way); a set that
 * differs in any parameter is built anew.  The results are those of a
 * fresh build.
 *
 * Threads: any; the kept transformations are guarded by one lock.
 */
#ifndef PROGRAM_SHELL_COORDTRANSFORM_H
#define PROGRAM_SHELL_COORDTRANSFORM_H

class CGeoshift;

/* Projection types of the coordinate settings. */
enum EnUserProjection : int {
  PROJ_ALBERS = 0,          // Albers conic equal-area: stdp1, stdp2, lat0, lon0
  PROJ_BONNE = 1,           // Bonne: stdp1, lon0
  PROJ_EQUIDISTANT = 2,     // equidistant conic: stdp1, stdp2, lat0, lon0
  PROJ_LAMBERT_1SP = 3,     // Lambert conformal conic, one parallel: lat0, lon0, scale
  PROJ_LAMBERT_BELGIUM = 4, // Lambert conformal conic, two parallels, Belgian variant
  PROJ_MERCATOR = 5,        // lat0, lon0, scale
  PROJ_POLYCONIC = 6,       // lat0, lon0
  PROJ_TM = 7,              // Transverse Mercator: lat0, lon0, scale
  PROJ_UTM = 8,             // zone = the central meridian value (1..60), north
  PROJ_USER_UTM = 9         // Transverse Mercator as 7
};

/* The user grid: ellipsoid, datum shift to WGS 84 and projection.  False
 * eastings and northings in metres. */
struct ST_UserGridParam {
  double a = 6378137.0;
  double invFlattening = 298.257223563;
  double dx = 0, dy = 0, dz = 0;
  double rx = 0, ry = 0, rz = 0;
  double k = 0;
  int projectionType = PROJ_TM;
  double falseNorthing = 0;
  double falseEasting = 0;
  double latitudeOfOrigin = 0;
  double centralMeridian = 0;
  double scaleFactor = 1;
  double standardParallel1 = 0;
  double standardParallel2 = 0;
};

/* The parameter record of one coordinate reference, as the conversions
 * take it: ellipsoid, datum shift and projection.  The ellipsoid type and
 * the north base and angle of the settings are not needed by any
 * conversion and are not part of it. */
using CoordRefParams = ST_UserGridParam;

/* Through the coordinate settings of the current base (geographic or
 * projected by its coordinate type).  1 on success; 0, point untouched,
 * when no transformation can be made or the point lies outside the
 * grid's domain (a Transverse Mercator point about 81° or more from its
 * central meridian). */
int WgsToUserGrid(double& x, double& y, double& z);
int UserGridToWgs(double& x, double& y, double& z);
/* Through a parameter record: to its geographic system, or to its grid.
 * The height is not used (converted at height 0) and left as it is. */
int WgsToCustomGeog(double& x, double& y, double& z, const ST_UserGridParam& params);
int WgsToCustomProj(double& x, double& y, double& z, const ST_UserGridParam& params);
/* The user grid's parameters as the coordinate settings hold them. */
ST_UserGridParam UserGridFromSettings();

/* Whether the settings' grid (a record's grid) can be made at all: false
 * when a value lies outside the range the coordinate settings take (NaN,
 * 1e308, a scale of 0, an axis of 0, a flattening of 1), the type is
 * unknown, the UTM zone is none of 1..60, or the values make no
 * projection (standard parallels symmetric about the equator).  No
 * position can then be shown in it, where a grid that can be made refuses
 * only points outside its domain. */
bool UserGridUsable();
bool CustomGridUsable(const ST_UserGridParam& params, bool projected);
/* Names a grid's settings as invalid: a line in the trace log and a
 * message box at the next ShowGridSettingsNotice, once for each set of
 * values however often it is asked (a screen refreshed every second).
 * True when told now.  Any thread. */
bool TellGridSettingsInvalid(const ST_UserGridParam& params, bool projected);
/* The same for the grid of the coordinate settings. */
bool TellUserGridSettingsInvalid();
/* Shows the box of a grid told invalid and not shown yet; called on the
 * application tick (GUI thread), so a screen being filled never waits on
 * a box. */
void ShowGridSettingsNotice();

/* ---- Local grid: Transverse Mercator on WGS 84, scale 1, false easting
 * 500 km, latitude of origin 0.  Its central meridian is chosen once per
 * run from the first position the program knows: 117° E when that lies
 * within 3° of it, else the whole degree nearest its longitude. */

/* The central meridian for a first known longitude. */
double LocalGridMeridianFor(double longitude);
/* Fixes the meridian from the first known position; later calls change
 * nothing.  Returns the meridian in force. */
double SetLocalGridOrigin(double longitude);
/* The meridian in force (117 until a position is known; the first use of
 * the grid fixes it). */
double GetLocalGridMeridian();

/* One point, WGS 84 longitude/latitude to local easting/northing, in place;
 * untouched when the transformation fails. */
void ProjectToLocalGrid(double& x, double& y);
/* Transformations for repeated use, owned by the caller (delete); null
 * when they cannot be made. */
CGeoshift* CreateTmFromWgs84Transform();
CGeoshift* CreateWgs84FromTmTransform();
/* One point through such a transformation; nothing without one. */
void TransformXY(double& x, double& y, CGeoshift* transformation);
/* Distance in grid units and bearing in degrees clockwise from grid north
 * (0-360) from (x1, y1) to (x2, y2). */
void PlanarDistAngle(double x1, double y1, double x2, double y2, double& distance, double& bearing);
/* The point at distance and bearing (degrees) from (x, y). */
void PlanarOffsetPoint(double x, double y, double distance, double bearing, double& x2, double& y2);

namespace testing_only {
/* Transformations to or from the user systems built so far. */
int UserGridBuildCount();
/* Forgets the chosen local meridian (tests of the choice). */
void ResetLocalGridMeridian();
/* Forgets which invalid grids were told. */
void ForgetToldGrids();
}  // namespace testing_only

#endif  // PROGRAM_SHELL_COORDTRANSFORM_H
