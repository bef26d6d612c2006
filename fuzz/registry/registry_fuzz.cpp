/*
 * registry_fuzz.cpp — the device registry's file ("registry.dat") as the
 * outside world can hand it over: any bytes.
 *
 * Each input is written as the store file of a temporary device root and
 * loaded.  A damaged file must be set aside and the store start empty; a
 * file that loads is walked through the API, saved again (by creating a
 * key) and reloaded, and must come back as the same tree.
 */
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Registry.h"
#include "platform/testing/TempDeviceRoot.h"
#include "FuzzHarness.h"

namespace {

using fuzzharness::Device;

// Keys and values below key as text, in enumeration order; depth-limited.
void Dump(HKEY key, int depth, std::string& out) {
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD cch = 256, type = 0, cb = 0;
    LONG err = RegEnumValue(key, i, name, &cch, nullptr, &type, nullptr, &cb);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err != ERROR_SUCCESS) {
      out += "value error " + std::to_string(err) + "\n";
      continue;
    }
    std::string data(cb, '\0');
    DWORD got = cb;
    RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]), &got);
    out += "V " + std::to_string(type) + " " + std::to_string(cch) + " " + data.substr(0, got) + "\n";
  }
  if (depth >= 32) return;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD cch = 256;
    LONG err = RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err != ERROR_SUCCESS) {
      out += "key error " + std::to_string(err) + "\n";
      continue;
    }
    if (std::wstring(name, cch) == L"FuzzProbe") continue;
    out += "K " + std::to_string(depth) + " " + std::to_string(cch) + "\n";
    HKEY child;
    if (RegOpenKeyEx(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) {
      out += "cannot open\n";
      continue;
    }
    Dump(child, depth + 1, out);
    RegCloseKey(child);
  }
}

std::string DumpAll() {
  std::string out;
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) Dump(root, 0, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& device = Device("corvane-fuzz-registry-");
  std::error_code ec;
  std::filesystem::remove_all(device.Host("Registry"), ec);
  device.Put("Registry/registry.dat", std::string(reinterpret_cast<const char*>(data), size));
  platform::registry::ReloadForTest();

  const std::string before = DumpAll();
  if (!device.Exists("Registry/registry.dat.bad")) fuzzharness::Reached();
  if (device.Exists("Registry/registry.dat.bad")) {
    if (!before.empty()) {
      std::fprintf(stderr, "a damaged store did not start empty\n");
      std::abort();
    }
    return 0;
  }
  // Saved again, the store must load as the same tree.
  HKEY probe;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"FuzzProbe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe, nullptr) !=
      ERROR_SUCCESS) {
    return 0;
  }
  RegCloseKey(probe);
  platform::registry::ReloadForTest();
  const std::string after = DumpAll();
  if (device.Exists("Registry/registry.dat.bad") || after != before) {
    std::fprintf(stderr, "the store changed through a save and reload\n");
    std::abort();
  }
  return 0;
}
