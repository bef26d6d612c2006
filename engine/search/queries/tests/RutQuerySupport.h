/*
 * RutQuerySupport.h — the road-query tests' device: a network the compiler
 * builds (from a fixture or the Liechtenstein extract) in a device root,
 * the engine started on it, and a road query over it.
 */
#ifndef ENGINE_SEARCH_QUERIES_TESTS_RUTQUERYSUPPORT_H
#define ENGINE_SEARCH_QUERIES_TESTS_RUTQUERYSUPPORT_H

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CRouteMng.h"
#include "sde/CRutFullInfo.h"
#include "sde/CSDEControler.h"
#include "search/queries/CRutQuery.h"

namespace rutquerytest {

/* The great-circle distance in metres on the engine's sphere (111,230 m a
 * degree), by GeographicLib's geodesic on that sphere. */
inline double GreatCircle(double lon1, double lat1, double lon2, double lat2) {
  static const GeographicLib::Geodesic sphere(111230.0 * 180.0 / 3.14159265358979323846, 0.0);
  double s = 0;
  sphere.Inverse(lat1, lon1, lat2, lon2, s);
  return s;
}
inline double GreatCircle(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b) {
  return GreatCircle(a.x * 1e-5, a.y * 1e-5, b.x * 1e-5, b.y * 1e-5);
}

class RutQueryDevice : public platform::testing::DeviceRootTest {
 public:
  explicit RutQueryDevice(const char* prefix) : platform::testing::DeviceRootTest(prefix) {}

  /* Builds the set of `input` (profile li) into the device, dumps its road
   * graph with geometry into graphFile_ and starts the engine. */
  void Start(const std::string& input) {
    std::string stage = device_.base() + "/stage";
    graphFile_ = device_.base() + "/graph.json";
    if (input == compiledset::Extract()) {
      // The whole extract: compiled once for every test that reads it.
      stage = compiledset::Set("--profile li --input " + input);
      graphFile_ = compiledset::Dump("--profile li --graph --geometry --input " + input);
    } else {
      const std::string mapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";
      compiledset::Shell(mapmaker + " build --profile li --input " + input + " " + stage + " >/dev/null 2>&1 && " +
                         mapmaker + " dump --profile li --graph --geometry --input " + input + " 2>/dev/null >" +
                         graphFile_);
    }
    std::filesystem::create_directories(device_.Host("SDMMC"));
    std::filesystem::copy(stage + "/map", device_.Host("SDMMC/Map"),
                          std::filesystem::copy_options::recursive);
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    auto* route = static_cast<sde::CRouteMng*>(control_->GetSysTool(sde::EN_TOOL_ROUTE));
    ASSERT_NE(route, nullptr);
    dir_ = route->GetLordForRPData();
    ASSERT_TRUE(dir_ && dir_->IsLoaded());
    query_.reset(new sde::CRutQuery);
  }
  void TearDown() override {
    query_.reset();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  std::string graphFile_;
  sde::CSDEControler* control_ = nullptr;
  sde::CGIS_NetworkLoadForRPData* dir_ = nullptr;
  std::unique_ptr<sde::CRutQuery> query_;
};

/* Caller vectors of a full-information query, freed with the test. */
struct FullAnswer {
  sde::vector<sde::CRutFullInfo*> roads;
  sde::vector<sde::CNetVtxForMatch*> nodes;
  FullAnswer() = default;
  FullAnswer(const FullAnswer&) = delete;
  FullAnswer& operator=(const FullAnswer&) = delete;
  ~FullAnswer() { Clear(); }
  void Clear() {
    for (sde::CRutFullInfo* r : roads) delete r;
    for (sde::CNetVtxForMatch* n : nodes) delete n;
    roads.clear();
    nodes.clear();
  }
};

}  // namespace rutquerytest

#endif  // ENGINE_SEARCH_QUERIES_TESTS_RUTQUERYSUPPORT_H
