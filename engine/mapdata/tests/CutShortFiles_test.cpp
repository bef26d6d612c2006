/*
 * CutShortFiles_test.cpp — map files shorter than their heads say (a copy
 * that did not finish, a card pulled while writing): the road network, the
 * picture and icon packs and the style file of the compiled Liechtenstein
 * set, each cut in half and cut by its last byte, are named as damaged by
 * the reader that opens them (the packs and the road network already when
 * the set is opened, so the start-up report names them), and nothing reads past their end (the
 * sanitizers watch).  The intact files are not named.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CompiledSetSupport.h"
#include "platform/DamagedFiles.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_LoadForPic.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace {

namespace fs = std::filesystem;
using compiledset::ReadFile;

class CutShortFilesTest : public platform::testing::DeviceRootTest {
 public:
  CutShortFilesTest() : platform::testing::DeviceRootTest("corvane-cutshort-") {}

  void TearDown() override {
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  sde::CMapDataMng* Mng() { return static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA)); }
  template <typename T>
  T* Loader(int kind) {
    return static_cast<T*>(Mng()->GetMapContainer()->GetLoader(kind));
  }

  /* The reports naming `name` since the last Clear. */
  static int ReportsOf(const std::string& name) {
    int n = 0;
    for (const platform::damaged::Report& r : platform::damaged::Take()) {
      const std::string path(r.path.begin(), r.path.end());
      n += path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
    }
    return n;
  }

  sde::CSDEControler* control_ = nullptr;
};

TEST_F(CutShortFilesTest, EachFileCutShortIsNamedByItsReader) {
  const std::string stage = compiledset::Set("--profile li") + "/map";
  fs::create_directories(device_.Host("SDMMC"));
  fs::copy(stage, device_.Host("SDMMC/Map"), fs::copy_options::recursive);

  auto picture = [this](int kind) {
    auto* pic = Loader<sde::CGIS_LoadForPic>(sde::EN_LOADER_PIC);
    pic->ReleaseExpandImg(pic->GetExpandImgByID(0, kind));
  };
  const struct {
    const char* file;
    bool namedAtOpen;            // named when the set is opened
    std::function<void()> read;  // what opens the file, as the program does
  } cases[] = {
      {"data.a12", true, [this] { sde::CGIS_NetworkLoadForRPData directory(Mng()); }},
      {"data.j2", true, [&] { picture(0); }},
      {"data.a2", true, [&] { picture(1); }},
      {"data.b0", true, [this] { Loader<sde::CGIS_LoadForMapIcon>(sde::EN_LOADER_MAPICON)->GetMapIcon(1 << 16); }},
      {"data.i1", true, [this] { Loader<sde::CGIS_LoadForMapIcon>(sde::EN_LOADER_MAPICON)->GetMapIcon(2 << 16); }},
      {"mapcfg.dat", false,
       [this] {
         sde::EnSysErrorCode e = sde::EN_ERR_NONE;
         Loader<sde::CGIS_LoadForViewConfig>(sde::EN_LOADER_VIEWCONFIG)->SetMapDisplayStyleXML("NorDayColor",
                                                                                              "NorMaxLevel", e);
       }},
  };
  for (const auto& c : cases) {
    const std::string whole = ReadFile(stage + "/" + c.file);
    ASSERT_GT(whole.size(), 256u) << c.file;
    const struct {
      const char* legend;
      std::string bytes;
      int reports;
    } copies[] = {
        {"intact", whole, 0},
        {"cut in half", whole.substr(0, whole.size() / 2), 1},
        // The last byte that is not a blank: a style file's closing '>'.
        {"cut by its last byte", whole.substr(0, whole.find_last_not_of(" \t\r\n")), 1},
    };
    for (const auto& copy : copies) {
      SCOPED_TRACE(std::string(c.file) + " " + copy.legend);
      device_.Put(std::string("SDMMC/Map/") + c.file, copy.bytes);
      platform::damaged::Clear();
      // A fresh engine each time, as at boot: no loader holds a file yet.
      control_ = sde::CSDEControler::GetSDEControl();
      sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
      ASSERT_EQ(control_->InitSDE("\\APP\\cfg2", error), 1);
      control_->SetMapPath("\\SDMMC\\Map", 1);
      const int atOpen = ReportsOf(c.file);
      EXPECT_EQ(atOpen, c.namedAtOpen ? copy.reports : 0);
      c.read();
      EXPECT_EQ(atOpen + ReportsOf(c.file), copy.reports) << "named once";
      control_->UninitSDE();  // deletes the controller
      control_ = nullptr;
    }
    device_.Put(std::string("SDMMC/Map/") + c.file, whole);
  }
}

}  // namespace
