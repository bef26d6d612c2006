/*
 * Tests loading libraries by name and the module paths reported to the program. The first test
 * follows one handle from load through export lookup and a second load to its last release, so its
 * calls depend on their order. The others check that names outside the program folder are refused
 * and that the program has a device path of its own.
 */
#include "platform/Module.h"

#include <gtest/gtest.h>

#include "platform/Kernel.h"

namespace {

TEST(Module, LoadsALibraryOfTheProgramFolderByName) {
  platform::SetProgramFolder(CORVANE_BIN_DIR);
  HMODULE lib = LoadLibrary(L"PlatformTestLib.dll");
  ASSERT_NE(lib, nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(
      reinterpret_cast<void*>(GetProcAddress(lib, "PlatformTestLib_Add")));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  auto counter =
      reinterpret_cast<int*>(reinterpret_cast<void*>(GetProcAddress(lib, L"PlatformTestLib_Counter")));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(*counter, 42);
  EXPECT_EQ(GetProcAddress(lib, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);

  // A lookup ignores case and takes no reference: two loads and two frees still unload the library
  // below.
  EXPECT_EQ(GetModuleHandle(L"platformtestlib.DLL"), lib);
  wchar_t path[MAX_PATH];
  // The length leaves out the terminator: 5 characters for "\APP\" and 19 for the file name.
  EXPECT_EQ(GetModuleFileName(lib, path, MAX_PATH), 24u);
  EXPECT_STREQ(path, L"\\APP\\PlatformTestLib.dll");

  HMODULE again = LoadLibrary(L"\\APP\\PlatformTestLib.dll");  // the program's device folder
  EXPECT_EQ(again, lib);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_NE(GetProcAddress(lib, "PlatformTestLib_Add"), nullptr);  // still one reference
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_EQ(GetModuleHandle(L"PlatformTestLib.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(lib));
  platform::SetProgramFolder("");
}

TEST(Module, NamesOutsideTheProgramFolderAreRefused) {
  platform::SetProgramFolder(CORVANE_BIN_DIR);
  const std::string folder = platform::GetProgramFolder();
  for (const wchar_t* name :
       {L"..\\PlatformTestLib.dll", L"\\SDMMC\\PlatformTestLib.dll", L"bin/PlatformTestLib.dll",
        L"C:PlatformTestLib.dll", L"libc.so.6", L"", L"NoSuchLibrary.dll"}) {
    // Cleared on each pass, so an error left by the previous name cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(name), nullptr) << std::string(name, name + wcslen(name));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  }
  std::wstring hostPath = std::wstring(folder.begin(), folder.end()) + L"/libPlatformTestLib.so";
  EXPECT_EQ(LoadLibrary(hostPath.c_str()), nullptr);
  // Another program folder does not hold the library.
  platform::SetProgramFolder("/tmp");
  EXPECT_EQ(LoadLibrary(L"PlatformTestLib.dll"), nullptr);
  platform::SetProgramFolder("");
}

TEST(Module, TheProgramReportsItsDevicePath) {
  EXPECT_NE(GetModuleHandle(nullptr), nullptr);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileName(nullptr, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::wstring p(path, n);
  EXPECT_EQ(p.rfind(L"\\APP\\", 0), 0u);
  EXPECT_EQ(p.substr(p.size() - 4), L".exe");
  wchar_t tiny[4];
  // A path cut short returns the buffer size, 4, which here means three characters and the
  // terminator.
  EXPECT_EQ(GetModuleFileName(nullptr, tiny, 4), 4u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(tiny[3], L'\0');
}

}  // namespace
