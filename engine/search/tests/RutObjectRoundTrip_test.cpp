/*
 * RutObjectRoundTrip_test.cpp — road names of road objects on the data set
 * the compiler (tools/mapmaker) writes from the Liechtenstein extract: a
 * road object given an offset of data.r1 reads the name the compiler's
 * dump lists there, through the engine as the program starts it, and a
 * road object asked before the data set is open reads its name once it is.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Cp936.h"
#include "../../mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"

namespace {

namespace fs = std::filesystem;
using compiledset::Extract;
using compiledset::ReadFile;
using nlohmann::json;

/* The name as the road object gives it: code page 936 through the engine's
 * conversion. */
std::string Narrow(const std::wstring& name) {
  std::string out(2 * name.size() + 1, '\0');
  sde::UnicodeToChar(name.c_str(), &out[0], static_cast<int>(out.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

class RutObjectRoundTrip : public platform::testing::DeviceRootTest {
 public:
  RutObjectRoundTrip() : platform::testing::DeviceRootTest("corvane-rutobject-") {}
  void TearDown() override {
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
};

TEST_F(RutObjectRoundTrip, NamesByOffsetFromTheCompiledSet) {
  const std::string stage = compiledset::Set("--profile li --input " + Extract());
  const std::string dumpFile = compiledset::Dump("--profile li --input " + Extract());
  ASSERT_FALSE(stage.empty() || dumpFile.empty());
  fs::create_directories(device_.Host("SDMMC"));
  fs::copy(stage + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
  const json dump = json::parse(ReadFile(dumpFile), nullptr, false);
  ASSERT_FALSE(dump.is_discarded());
  const json& entries = dump["files"]["map/data.r1"]["entries"];
  ASSERT_GT(entries.size(), 100u);

  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
  ASSERT_EQ(control->InitSDE("\\cfg", error), 1);

  // Asked before the data set is open: nothing yet, the name once it is.
  sde::_tagOUID id;
  id.nValue = 0x00060005;
  sde::CRutObject early(id);
  early.SetNameOffset(entries[0][0].get<int>());
  EXPECT_EQ(early.GetAnnotation(), nullptr);
  control->SetMapPath("\\SDMMC\\Map", 1);
  const std::string first = Narrow(platform::Utf8ToWide(entries[0][1].get<std::string>()));
  ASSERT_NE(early.GetAnnotation(), nullptr);
  EXPECT_EQ(early.GetAnnotation(), first);

  int checked = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    const std::wstring name = platform::Utf8ToWide(entries[k][1].get<std::string>());
    if (name.empty()) continue;
    sde::CRutObject road(id);
    road.SetRoadText("text");
    road.SetNameOffset(entries[k][0].get<int>());
    const char* got = road.GetAnnotation();
    ASSERT_NE(got, nullptr) << "offset " << entries[k][0];
    EXPECT_EQ(std::string(got), Narrow(name)) << "offset " << entries[k][0];
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
