// A compiled map set put into a device root's map folder "\SDMMC\Map", with
// the engine started on it: what the search benches query.
#ifndef CORVANE_BENCH_MAPSETROOT_H
#define CORVANE_BENCH_MAPSETROOT_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSDEControler.h"

// A fresh device root (folder names begin with prefix) holding every file
// of the set folder as "\SDMMC\Map\<name>", and the engine started on it
// with the configuration folder "\cfg"; *started tells whether the engine
// came up.
inline std::unique_ptr<platform::testing::TempDeviceRoot> MapSetRoot(const std::string& folder, const char* prefix,
                                                                     bool* started) {
  auto root = std::make_unique<platform::testing::TempDeviceRoot>(prefix);
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    root->Put("SDMMC/Map/" + e.path().filename().string(),
              std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
  *started = control && control->InitSDE("\\cfg", error) == 1;
  if (*started) control->SetMapPath("\\SDMMC\\Map", 1);
  return root;
}

#endif  // CORVANE_BENCH_MAPSETROOT_H
