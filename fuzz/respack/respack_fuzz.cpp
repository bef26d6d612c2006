/*
 * respack_fuzz.cpp — a resource pack as the outside world can hand it over:
 * any bytes in the language folder.
 *
 * Each input is written as a pack of a temporary device root and opened as
 * a data file.  A damaged pack must be refused with a reason; a pack that
 * opens is read through every resource function (bitmaps, string blocks,
 * named resources, their bytes), which must stay inside the pack.
 */
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Gdi.h"
#include "platform/Module.h"
#include "platform/Resource.h"
#include "platform/testing/TempDeviceRoot.h"
#include "FuzzHarness.h"

using fuzzharness::Device;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Device("corvane-fuzz-respack-").Put("APP/Language/Fuzz.rpk", std::string(reinterpret_cast<const char*>(data), size));
  HMODULE pack = LoadLibraryEx(L"\\APP\\Language\\Fuzz.rpk", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!pack) {
    if (platform::LastPackError().empty()) std::abort();  // a refusal always says why
    return 0;
  }
  fuzzharness::Reached();
  for (int id = 1; id <= 40; ++id) {
    if (HBITMAP bmp = LoadBitmap(pack, MAKEINTRESOURCE(id))) {
      BITMAP info = {};
      if (!GetObject(bmp, sizeof info, &info) || info.bmWidth <= 0) std::abort();
      DeleteObject(bmp);
    }
    const LPCWSTR types[] = {L"PNG", RT_RCDATA, RT_BITMAP};
    for (LPCWSTR type : types) {
      HRSRC res = FindResource(pack, MAKEINTRESOURCE(id), type);
      if (!res) continue;
      const DWORD n = SizeofResource(pack, res);
      const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(pack, res)));
      unsigned sum = 0;
      for (DWORD i = 0; p && i < n; ++i) sum += p[i];
      volatile unsigned sink = sum;
      (void)sink;
    }
  }
  wchar_t text[64];
  for (UINT id = 0; id < 640; ++id) {
    const int n = LoadString(pack, id, text, 64);
    if (n < 0 || n > 63 || text[n] != 0) std::abort();
  }
  if (!FreeLibrary(pack)) std::abort();
  return 0;
}
