/*
 * LiechtensteinNetworkTest.h — a test fixture over the compiled
 * Liechtenstein set: the set built from the OSM extract into a device root
 * with its road graph dumped, the engine started on it, and the network
 * loader, container, road cache and leg search the routing tests work with.
 */
#ifndef ENGINE_ROUTING_TESTS_LIECHTENSTEINNETWORKTEST_H
#define ENGINE_ROUTING_TESTS_LIECHTENSTEINNETWORKTEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CMapDataMng.h"
#include "sde/CRouteLegSearch.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"

namespace routetest {

class LiechtensteinNetworkTest : public platform::testing::DeviceRootTest {
 public:
  explicit LiechtensteinNetworkTest(const char* prefix) : platform::testing::DeviceRootTest(prefix) {}

  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    const std::string extract = compiledset::Extract();
    const std::string stage = compiledset::Set("--profile li --input " + extract);
    dump_ = compiledset::Dump("--profile li --graph --input " + extract);
    std::filesystem::create_directories(device_.Host("SDMMC"));
    std::filesystem::copy(stage + "/map", device_.Host("SDMMC/Map"), std::filesystem::copy_options::recursive);
    graph_ = nlohmann::json::parse(compiledset::ReadFile(dump_), nullptr, false);
    ASSERT_FALSE(graph_.is_discarded());
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    mng_ = static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA));
    ASSERT_NE(mng_, nullptr);
    loader_.reset(new sde::CGIS_NetworkLoadForRPData(mng_));
    ASSERT_EQ(loader_->IsLoaded(), 1);
    container_.reset(new sde::CGIS_NetworkMainDataContainer(loader_.get()));
    cache_.reset(new sde::CGIS_NetworkRoadCache(loader_.get()));
    search_.reset(new sde::CRouteLegSearch(loader_.get(), container_.get(), cache_.get()));
  }
  void TearDown() override {
    search_.reset();
    cache_.reset();
    container_.reset();
    loader_.reset();
    sde::CRouteMemoryPools::DeleteInstance();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
  /* Frees every node, road and pool record of the last search. */
  void ResetPools() {
    container_->ReleaseAll();
    cache_->Release();
    sde::CRouteMemoryPools* pools = sde::CRouteMemoryPools::Instance();
    for (int p = 1; p <= 3; ++p) pools->Reset(p);
  }

  std::string dump_;
  nlohmann::json graph_;
  sde::CSDEControler* control_ = nullptr;
  sde::CMapDataMng* mng_ = nullptr;
  std::unique_ptr<sde::CGIS_NetworkLoadForRPData> loader_;
  std::unique_ptr<sde::CGIS_NetworkMainDataContainer> container_;
  std::unique_ptr<sde::CGIS_NetworkRoadCache> cache_;
  std::unique_ptr<sde::CRouteLegSearch> search_;
};

}  // namespace routetest

#endif  // ENGINE_ROUTING_TESTS_LIECHTENSTEINNETWORKTEST_H
