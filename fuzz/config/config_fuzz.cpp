/*
 * config_fuzz.cpp — the settings file ("Config.xml") as the outside world
 * can hand it over: any bytes.
 *
 * Each input is written as the settings file of a temporary device root and
 * loaded; a few settings are read and written.  A value that is set, saved
 * and loaded again must read back as it was set, whatever else the file
 * held, and the saved file is never much larger than the input: at most
 * every byte written as an entity (six bytes) and two tabs and a line end
 * for each element the settings' levels hold.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CConfigMan.h"
#include "FuzzHarness.h"
#include "FuzzOptions.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

using fuzzharness::Device;

const wchar_t kPath[] = L"\\APP\\Config.xml";

}  // namespace

// Up to the store's size limit and a little beyond it, so nesting far past
// the depth limit (100 000 levels are 700 kB) is reachable.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  return fuzzopts::DefaultMaxLen(argc, argv, CConfigMan::kMaxFileBytes + 4096);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& device = Device("corvane-fuzz-config-");
  std::error_code ec;
  std::filesystem::remove_all(device.Host("APP"), ec);
  device.Put("APP/Config.xml", std::string(reinterpret_cast<const char*>(data), size));

  // The last bytes name what is written back: a blank value or text.
  const std::string value = size > 0 && data[size - 1] % 2 ? std::string(1 + data[size - 1] % 5, ' ') : "v<&>";
  {
    CConfigMan cm;
    if (cm.Load(kPath, 0) != 1) return 0;
    fuzzharness::Reached();
    std::string text;
    int i = 0;
    int64_t i64 = 0;
    double d = 0;
    for (const char* section : {"config", "Map", "System", "a"}) {
      for (const char* key : {"version", "Scale", "b", "a"}) {
        cm.GetString(section, key, text);
        cm.GetInt(section, key, i);
        cm.GetInt64(section, key, i64);
        cm.GetDouble(section, key, d);
      }
    }
    cm.SetString("Fuzz", "value", value.c_str());
    if (cm.Save() != 1) return 0;  // a damaged file that could not be kept aside
  }
  std::error_code sizeError;
  const uintmax_t saved = std::filesystem::file_size(device.Host("APP/Config.xml"), sizeError);
  if (!sizeError && saved > 6 * size + 4096) {
    std::fprintf(stderr, "a save grew the file from %zu to %ju bytes\n", size, saved);
    std::abort();
  }
  CConfigMan again;
  std::string back;
  if (again.Load(kPath, 0) != 1 || again.GetString("Fuzz", "value", back) != 1 || back != value) {
    std::fprintf(stderr, "a saved value did not read back\n");
    std::abort();
  }
  return 0;
}
