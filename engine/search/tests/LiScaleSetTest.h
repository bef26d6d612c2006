// A device root holding the li-scale set (Liechtenstein with 100,000
// synthetic POIs, made once per build tree) with the engine started on it
// and a search manager open: the fixture of the search tests that need
// long collections and many records.
#ifndef SEARCH_TESTS_LISCALESETTEST_H
#define SEARCH_TESTS_LISCALESETTEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CSDEControler.h"
#include "search/manager/CQueryMng.h"

namespace searchtest {

class LiScaleSetTest : public platform::testing::DeviceRootTest {
 public:
  explicit LiScaleSetTest(const char* prefix) : platform::testing::DeviceRootTest(prefix) {}
  static void SetUpTestSuite() { Stage() = compiledset::Set("--profile li-scale --input " + compiledset::Extract()); }
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    ASSERT_FALSE(Stage().empty());
    std::filesystem::create_directories(device_.Host("SDMMC"));
    std::filesystem::copy(Stage() + "/map", device_.Host("SDMMC/Map"), std::filesystem::copy_options::recursive);
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    q_ = new sde::CQueryMng();
    ASSERT_TRUE(q_->InitQuery(nullptr));
  }
  void TearDown() override {
    delete q_;
    q_ = nullptr;
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

 protected:
  /* The compiled set's folder (empty when it could not be made). */
  static std::string& Stage() {
    static std::string stage;
    return stage;
  }
  sde::CSDEControler* control_ = nullptr;
  sde::CQueryMng* q_ = nullptr;
};

}  // namespace searchtest

#endif  // SEARCH_TESTS_LISCALESETTEST_H
