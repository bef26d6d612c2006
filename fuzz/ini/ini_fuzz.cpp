/*
 * ini_fuzz.cpp — "Sys.ini" and "State.ini", the ini files the device keeps
 * (UTF-16LE), on any bytes.
 *
 * Each input is read as Sys.ini by the ini reader: the folder keys looked
 * up, a value set, the file written and read again, where the value must
 * read back and every other line must still be there.  The same bytes are
 * then State.ini of the trip statistics, loaded and saved.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CIniFile.h"
#include "CStatData.h"
#include "FuzzHarness.h"
#include "FuzzOptions.h"
#include "platform/testing/TempDeviceRoot.h"

using fuzzharness::Device;
using fuzzharness::Check;

// Long lines and many sections need inputs beyond the seeds' length.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzopts::DefaultMaxLen(argc, argv, 256 << 10); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& device = Device("ini-fuzz-");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  device.Put("APP/Sys.ini", bytes);
  size_t lines = 0;
  {
    CIniFile ini;
    if (ini.Load(L"\\APP\\Sys.ini", 4) == 1) {
      fuzzharness::Reached();
      std::wstring text;
      int i = 0;
      float f = 0;
      for (const wchar_t* section : {L"Path", L"Gps", L"Map", L"Stat"}) {
        for (const wchar_t* key : {L"Map", L"Root", L"UserData", L"LangID", L"ComPort", L"Journey"}) {
          ini.GetString(section, key, text);
          ini.GetInt(section, key, i);
          ini.GetBool(section, key, i);
          ini.GetFloat(section, key, f);
        }
      }
      lines = ini.Lines().size();
      // Getters and setters read headers differently (" [Fuzz]" is found by
      // setters only), so the check below needs a file without that name.
      for (const std::wstring& line : ini.Lines())
        if (line.find(L"Fuzz") != std::wstring::npos) lines = 0;
      Check(ini.SetString(L"Fuzz", L"value", L"v [x] ; y") == 1, "a plain value was refused");
      Check(ini.Flush() == 1, "the file could not be written");
    }
  }
  if (lines > 0) {
    CIniFile again;
    std::wstring back;
    Check(again.Load(L"\\APP\\Sys.ini", 3) == 1, "a written file does not load");
    Check(again.GetString(L"Fuzz", L"value", back) == 1 && back == L"v [x] ; y", "a set value does not read back");
    Check(again.Lines().size() >= lines, "lines were lost by a write");
  }

  std::error_code ec;
  std::filesystem::create_directories(device.Host("State"), ec);
  device.Put("State/State.ini", bytes);
  CStatData* stat = CStatData::Instance();
  stat->Init(L"\\State");
  (void)stat->GetTotalTime();
  stat->SaveData();
  CStatData::ReleaseInstance();
  return 0;
}
