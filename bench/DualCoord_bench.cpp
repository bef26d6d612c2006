/*
 * DualCoord_bench.cpp — one refresh of the dual coordinates screen: the
 * fix converted into the four references of the demo device (UTM 32, a
 * two-parallel Lambert on Bessel with a shift, a Transverse Mercator on
 * Krasovsky with a shift, geographic on CGCS2000) through the kept
 * transformations, and the five rows' texts.  Beside the same four
 * conversions through PROJ's proj_trans on four PJ made once (target:
 * within 3×), and beside the four conversions with a transformation built
 * for each (every set new, as when only one set a direction was kept).
 * The four conversions alone through the kept transformations are timed
 * too, for the comparison with proj_trans: both must agree on the fix in
 * every reference (checked before timing, else both runs fail), and only
 * this pair prints a ratio.
 * Items are refreshes (four conversions each); the table at the end
 * prints the ratio (ours / peer time; above 1 = slower).
 */
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CControlCenter.h"
#include "CDualCoordWnd.h"
#include "CGpsDataHub.h"
#include "CoordTransform.h"
#include "GuiBenchFrame.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr double kLon = 9.5209, kLat = 47.1410;

struct Reference {
  bool projected;
  ST_UserGridParam p;
  const char* proj;  // the same system for PROJ
};

std::vector<Reference> References() {
  std::vector<Reference> refs(4);
  refs[0].projected = true;
  refs[0].p.projectionType = PROJ_UTM, refs[0].p.centralMeridian = 32;
  refs[0].proj = "+proj=utm +zone=32 +a=6378137 +rf=298.2572236 +towgs84=0,0,0 +no_defs +type=crs";
  ST_UserGridParam& b = refs[1].p;
  refs[1].projected = true;
  b.a = 6377397.155, b.invFlattening = 299.1528128, b.dx = 674.374, b.dy = 15.056, b.dz = 405.346;
  b.projectionType = PROJ_LAMBERT_BELGIUM, b.standardParallel1 = 46, b.standardParallel2 = 49;
  b.latitudeOfOrigin = 47, b.centralMeridian = 9.5, b.falseEasting = 600000, b.falseNorthing = 200000;
  refs[1].proj =
      "+proj=lcc +lat_1=46 +lat_2=49 +lat_0=47 +lon_0=9.5 +x_0=600000 +y_0=200000 +a=6377397.155 "
      "+rf=299.1528128 +towgs84=674.374,15.056,405.346 +no_defs +type=crs";
  ST_UserGridParam& k = refs[2].p;
  refs[2].projected = true;
  k.a = 6378245, k.invFlattening = 298.3, k.dx = 23.92, k.dy = -141.27, k.dz = -80.9, k.rx = 0, k.ry = -0.35,
  k.rz = -0.82, k.k = -0.12;
  k.projectionType = PROJ_TM, k.centralMeridian = 9, k.scaleFactor = 1, k.falseEasting = 2500000;
  refs[2].proj =
      "+proj=tmerc +lat_0=0 +lon_0=9 +k_0=1 +x_0=2500000 +y_0=0 +a=6378245 +rf=298.3 "
      "+towgs84=23.92,-141.27,-80.9,0,0.35,0.82,-0.12 +no_defs +type=crs";
  refs[3].projected = false;
  refs[3].p.invFlattening = 298.257222101;
  refs[3].proj = "+proj=longlat +a=6378137 +rf=298.257222101 +towgs84=0,0,0 +no_defs +type=crs";
  return refs;
}

std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

std::string ConfigXml() {
  std::string x = "<config version=\"1.0\"><Cordinate><Base>3</Base></Cordinate>";
  const std::vector<Reference> refs = References();
  for (size_t i = 0; i < refs.size(); ++i) {
    const ST_UserGridParam& p = refs[i].p;
    const std::string s = "Cordinate_Base" + std::to_string(i);
    x += "<" + s + "><Type>" + (refs[i].projected ? "1" : "0") + "</Type><Unit>1</Unit><ProjectionType>" +
         std::to_string(p.projectionType) + "</ProjectionType><LongAxle>" + Num(p.a) + "</LongAxle><FlatRate>" +
         Num(p.invFlattening) + "</FlatRate><Dx>" + Num(p.dx) + "</Dx><Dy>" + Num(p.dy) + "</Dy><Dz>" +
         Num(p.dz) + "</Dz><Rx>" + Num(p.rx) + "</Rx><Ry>" + Num(p.ry) + "</Ry><Rz>" + Num(p.rz) + "</Rz><K>" +
         Num(p.k) + "</K><Stand1>" + Num(p.standardParallel1) + "</Stand1><Stand2>" +
         Num(p.standardParallel2) + "</Stand2><CentralMeridian>" + Num(p.centralMeridian) +
         "</CentralMeridian><LaitudeOrgin>" + Num(p.latitudeOfOrigin) + "</LaitudeOrgin><East>" +
         Num(p.falseEasting) + "</East><FalseNorth>" + Num(p.falseNorthing) + "</FalseNorth><ScaleFactor>" +
         Num(p.scaleFactor) + "</ScaleFactor></" + s + ">";
  }
  return x + "</config>\n";
}

int ReadFix(GPSInfo& info) {
  std::memset(&info, 0, sizeof info);
  info.latitude = kLat, info.longitude = kLon, info.altitude = 455.0f, info.fixMode = 3, info.fixQuality = 1;
  return 1;
}
int Mask() { return 1; }

void BM_DualCoord_Refresh(benchmark::State& state) {
  if (!guibench::Frame()) {
    state.SkipWithError("no UI font");
    return;
  }
  static platform::testing::TempDeviceRoot device("dualcoordbench.");
  device.Put("ResidentFlash/UserData/Config/Config.xml", ConfigXml());
  CControlCenter::ReleaseInstance();
  CGpsDataHub::SetReceiver(&ReadFix, &Mask);
  CGpsDataHub::Instance()->Update();
  {
    CDualCoordWnd screen(nullptr, 52);
    screen.Create(nullptr, RECT{0, 0, 240, 320});
    screen.LoadBases();
    for (auto _ : state) {
      screen.Refresh();
      benchmark::DoNotOptimize(screen.GetShown(4, 1));
    }
    state.SetItemsProcessed(state.iterations());
  }
  CGpsDataHub::SetReceiver(nullptr, nullptr);
}
BENCHMARK(BM_DualCoord_Refresh)->Unit(benchmark::kMicrosecond);

/* Empty when ours and PROJ agree on the fix in all four references (a
 * millimetre on a grid, 1e-9 degree geographic), else the first that does
 * not. */
std::string CompareWithProj() {
  PJ_CONTEXT* ctx = proj_context_create();
  std::string differ;
  for (const Reference& r : References()) {
    PJ* raw = proj_create_crs_to_crs(ctx, "+proj=longlat +datum=WGS84 +no_defs +type=crs", r.proj, nullptr);
    PJ* pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
    if (raw) proj_destroy(raw);
    if (!pj) {
      differ = std::string("PROJ could not make ") + r.proj;
      break;
    }
    const PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(kLon, kLat, 0, 0));
    proj_destroy(pj);
    double x = kLon, y = kLat, z = 0;
    const int ok = r.projected ? WgsToCustomProj(x, y, z, r.p) : WgsToCustomGeog(x, y, z, r.p);
    const double tolerance = r.projected ? 1e-3 : 1e-9;
    if (!ok || std::fabs(x - c.xy.x) > tolerance || std::fabs(y - c.xy.y) > tolerance) {
      char line[300];
      std::snprintf(line, sizeof line, "%s: %.9f,%.9f (ours), %.9f,%.9f (PROJ)", r.proj, x, y, c.xy.x, c.xy.y);
      differ = line;
      break;
    }
  }
  proj_context_destroy(ctx);
  return differ;
}

const std::string& Agreement() {
  static const std::string differ = CompareWithProj();
  return differ;
}

// The refresh's four conversions alone, through the kept transformations.
void BM_DualCoord_Convert(benchmark::State& state) {
  if (!Agreement().empty()) return peerratio::Mismatch(state, Agreement());
  const std::vector<Reference> refs = References();
  for (auto _ : state) {
    for (const Reference& r : refs) {
      double x = kLon, y = kLat, z = 0;
      benchmark::DoNotOptimize(r.projected ? WgsToCustomProj(x, y, z, r.p) : WgsToCustomGeog(x, y, z, r.p));
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DualCoord_Convert)->Unit(benchmark::kMicrosecond);

void BM_DualCoord_Proj(benchmark::State& state) {
  if (!Agreement().empty()) return peerratio::Mismatch(state, Agreement());
  PJ_CONTEXT* ctx = proj_context_create();
  std::vector<PJ*> made;
  for (const Reference& r : References()) {
    PJ* raw = proj_create_crs_to_crs(ctx, "+proj=longlat +datum=WGS84 +no_defs +type=crs", r.proj, nullptr);
    PJ* pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
    proj_destroy(raw);
    if (!pj) {
      state.SkipWithError("PROJ could not make a transformation");
      return;
    }
    made.push_back(pj);
  }
  for (auto _ : state) {
    for (PJ* pj : made) {
      PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(kLon, kLat, 0, 0));
      benchmark::DoNotOptimize(c);
    }
  }
  for (PJ* pj : made) proj_destroy(pj);
  proj_context_destroy(ctx);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DualCoord_Proj)->Unit(benchmark::kMicrosecond);

// Each round's four sets are new (the false easting moved by a millimetre
// a round), so every conversion builds its transformation.
void BM_DualCoord_PerCall(benchmark::State& state) {
  std::vector<Reference> refs = References();
  for (auto _ : state) {
    for (Reference& r : refs) {
      r.p.falseEasting += 0.001;
      double x = kLon, y = kLat, z = 0;
      benchmark::DoNotOptimize(r.projected ? WgsToCustomProj(x, y, z, r.p) : WgsToCustomGeog(x, y, z, r.p));
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DualCoord_PerCall)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Only the conversions do the work of PROJ (the refresh also makes the
  // texts; the per-call sets differ): the others have no ratio.
  return peerratio::Main(argc, argv, {{"_Convert", "_Proj"}});
}
