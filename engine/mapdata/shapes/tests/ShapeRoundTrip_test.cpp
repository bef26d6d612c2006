/*
 * ShapeRoundTrip_test.cpp — the shapefiles the compiler writes from the
 * Liechtenstein extract and its fixtures (`mapmaker extra`, run by the
 * build into testdata/extra-out) go through the
 * converter and the loader; the Python decoder of tools/mapmaker/verify
 * (mbk.py) checks each ".mbk" against GDAL's reading of its shapefile and
 * the loader's features against its own decoding.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/testing/DeviceRootTest.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMShpDataMng.h"

namespace {

namespace fs = std::filesystem;
const std::string kMbk = std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/verify/mbk.py";
const sde::ST_GEO_RECT kWorld{-18000000, 9000000, 18000000, -9000000};

// Standard error is folded into the pipe, so a Python traceback reaches the text that a failing
// check prints. The result is the raw pclose status, not the exit code; it is 0 only when the
// command exited with 0. If the pipe cannot be opened, the result is -1 and *output keeps its old
// text.
int RunCommand(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::string out;
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (output) *output = out;
  return rc;
}

// The layer's loader must have run Load first, because the block ids come from it. Features are
// appended block by block in list order, and the comparison receives them in that order.
nlohmann::json Loaded(sde::CMDataLayer* layer) {
  nlohmann::json list = nlohmann::json::array();
  int* ids = nullptr;
  int count = 0;
  layer->GetDataLoader()->GetLoadBlock(ids, count);
  for (int i = 0; i < count; ++i) {
    sde::CMPtrList* objects = layer->GetObjects(ids[i]);
    for (sde::MPOSITION pos = objects ? objects->GetHeadPosition() : nullptr; pos;) {
      auto* f = static_cast<sde::CMFea*>(objects->GetNext(pos));
      nlohmann::json pts = nlohmann::json::array(), parts = nlohmann::json::array(),
                     z = nlohmann::json::array();
      const sde::ST_GEO_PTXY* p = nullptr;
      int n = 0;
      switch (f->GetFeaType()) {
        case sde::MFEA_POINT:
        case sde::MFEA_POINTZ: {
          const sde::ST_GEO_PTXY at = static_cast<sde::CMFeaPoint*>(f)->GetPosition();
          pts.push_back({at.x, at.y});
          if (f->GetFeaType() == sde::MFEA_POINTZ)
            z.push_back(static_cast<sde::CMFeaPointZ*>(f)->GetZValue());
          break;
        }
        case sde::MFEA_MPOINT:
        case sde::MFEA_MPOINTZ:
          p = static_cast<sde::CMFeaPointList*>(f)->GetPosition();
          n = static_cast<sde::CMFeaPointList*>(f)->GetPtCount();
          if (f->GetFeaType() == sde::MFEA_MPOINTZ)
            for (int k = 0; k < n; ++k) z.push_back(static_cast<sde::CMFeaMPointZ*>(f)->GetZValue()[k]);
          break;
        // Whatever is neither a point nor a multipoint is taken as a part list, and the cast is
        // unchecked, so a feature type with another layout needs its own case above.
        default: {
          auto* m = static_cast<sde::CMFeaPartList*>(f);
          p = m->GetPosition();
          n = m->GetPtCount();
          for (int k = 0; k < m->GetPartCount(); ++k) parts.push_back(m->GetPart()[k]);
          // The cast goes through the concrete class because the Z values are a base of that
          // class, and the compiler needs it to find the right offset. Other types leave zv null
          // and z empty.
          const sde::CMFeaZValues* zv =
              f->GetFeaType() == sde::MFEA_MLINEZ
                  ? static_cast<const sde::CMFeaZValues*>(static_cast<sde::CMFeaMLineZ*>(f))
              : f->GetFeaType() == sde::MFEA_MPOLYGONZ
                  ? static_cast<const sde::CMFeaZValues*>(static_cast<sde::CMFeaMPolygonZ*>(f))
                  : nullptr;
          for (int k = 0; zv && k < zv->GetZCount(); ++k) z.push_back(zv->GetZValue()[k]);
        }
      }
      // For single points n is still 0, since their one pair was added in the switch.
      for (int k = 0; k < n; ++k) pts.push_back({p[k].x, p[k].y});
      list.push_back({{"pts", pts}, {"parts", parts}, {"z", z}});
    }
  }
  return list;
}

class ShapeRoundTrip : public platform::testing::DeviceRootTest {};

TEST_F(ShapeRoundTrip, LiechtensteinShapefilesAndFixtures) {
  std::string out;
  fs::create_directories(device_.Host("extra"));
  // The test works on a copy because the ".mbk" files are expected beside the shapefiles; the
  // build's own output stays as it was.
  fs::copy(std::string(CORVANE_TEST_EXTRA) + "/shapes", device_.Host("extra/shapes"),
           fs::copy_options::recursive);
  sde::CMDataLayerMng layers;
  sde::CMShpDataMng mng(nullptr, &layers);
  int files = 0;
  for (const auto& e : fs::directory_iterator(device_.Host("extra/shapes"))) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".shp") continue;
    SCOPED_TRACE(name);
    ++files;
    sde::CMDataLayer* layer = mng.SetFilePath(("\\extra\\shapes\\" + name).c_str());
    ASSERT_NE(layer, nullptr);
    layer->GetDataLoader()->Load(kWorld, 1);
    const nlohmann::json loaded = Loaded(layer);
    if (name == "rootkeeps.shp") {
      EXPECT_EQ(loaded.size(), 6u) << "the triangles below the root with its own polygons";
    }
    const std::string json = device_.Host("loaded.json");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Python opens it. Each shapefile overwrites the previous one's list.
    std::ofstream(json) << loaded.dump();
    const std::string mbk = e.path().string().substr(0, e.path().string().size() - 4) + ".mbk";
    EXPECT_EQ(RunCommand("/usr/bin/python3 '" + kMbk + "' compare '" + mbk + "' '" + json + "'", &out), 0)
        << out;
  }
  // Without this count an empty or half-filled folder would pass, as the loop would simply check
  // less.
  EXPECT_EQ(files, 15);
  EXPECT_EQ(RunCommand("/usr/bin/python3 '" + kMbk + "' check '" + device_.Host("extra/shapes") + "'", &out),
            0)
      << out;
  std::cout << out;
}

}  // namespace
