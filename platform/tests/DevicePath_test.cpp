/*
 * Checks how device paths, with backslashes, no regard for case and a root of their own, turn into
 * host paths below the device root directory, and back again. Most tests call the resolver
 * directly and then repeat the access through the file calls, so both must agree on the result and
 * the error code. The fixture supplies the root and helpers to place files in it. The command-line
 * test at the end runs without that fixture.
 */
#include "platform/DevicePath.h"

#include <unistd.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

using DevicePathTest = platform::testing::DeviceRootTest;

TEST_F(DevicePathTest, NamesResolveWithoutCaseAndNewNamesKeepTheirSpelling) {
  device_.Put("Foo/Bar.TXT", "data");
  std::string host;
  // With false as second argument the last name must exist, and the result carries the spelling
  // stored on disk, not the one asked for.
  ASSERT_EQ(platform::ResolveDevicePath(L"\\foo\\bar.txt", false, host), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(host, device_.root() + "/Foo/Bar.TXT");
  // Forward slashes, doubled separators and "." parts are accepted and leave no trace in the host
  // path.
  ASSERT_EQ(platform::ResolveDevicePath(L"/FOO//./BAR.txt", false, host), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(host, device_.root() + "/Foo/Bar.TXT");
  // With true the last name may be missing. The existing folder still takes its stored spelling,
  // "Foo", while the new name is kept as typed, "New.Gpx".
  ASSERT_EQ(platform::ResolveDevicePath(L"\\fOO\\New.Gpx", true, host), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(host, device_.root() + "/Foo/New.Gpx");
  ASSERT_EQ(platform::ResolveDevicePath(L"\\", false, host), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(host, device_.root());

  HANDLE h = CreateFile(L"\\FOO\\bar.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[8] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "data");
  CloseHandle(h);
}

// Permission to create excuses only a missing last name: a missing folder, or a file standing
// where a folder is needed, is still a path error. The 300-character name exceeds the Windows path
// limit of 260.
TEST_F(DevicePathTest, MissingPartsAndBadNamesGiveTheirErrors) {
  device_.Put("Foo/file", "x");
  struct Case {
    const char* legend;
    std::wstring path;
    bool forCreate;
    DWORD error;
  } cases[] = {
      {"empty path", L"", true, ERROR_BAD_PATHNAME},
      {"missing last name", L"\\Foo\\none", false, ERROR_FILE_NOT_FOUND},
      {"missing folder", L"\\Nope\\x", true, ERROR_PATH_NOT_FOUND},
      {"a file used as folder", L"\\Foo\\file\\x", true, ERROR_PATH_NOT_FOUND},
      {"wildcard in a name", L"\\Foo\\*.txt", true, ERROR_INVALID_NAME},
      {"too long", std::wstring(300, L'a'), true, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(platform::ResolveDevicePath(c.path, c.forCreate, host), c.error) << c.legend;
  }
}

TEST_F(DevicePathTest, PathsCannotLeaveTheRoot) {
  // A file beside the root that no device path may reach.
  std::string outside = device_.base() + "/secret.txt";
  std::ofstream(outside) << "secret";
  std::filesystem::create_directories(device_.root() + "/Dir");
  // Both links lie inside the root but point out of it, so a check of the path's text alone would
  // let them through. The other-case rows show that the refusal also holds when the link is found
  // by caseless lookup.
  ASSERT_EQ(symlink(device_.base().c_str(), (device_.root() + "/Dir/LinkOut").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (device_.root() + "/Dir/FileLink").c_str()), 0);

  struct Case {
    const char* legend;
    std::wstring path;
    DWORD error;
  } cases[] = {
      {"parent of the root", L"..\\secret.txt", ERROR_BAD_PATHNAME},
      {"rooted parent", L"\\..\\secret.txt", ERROR_BAD_PATHNAME},
      {"parent further down", L"\\Dir\\..\\..\\secret.txt", ERROR_BAD_PATHNAME},
      {"drive letter", L"C:\\secret.txt", ERROR_BAD_PATHNAME},
      {"link to a folder outside", L"\\Dir\\LinkOut\\secret.txt", ERROR_ACCESS_DENIED},
      {"link to a file outside", L"\\Dir\\FileLink", ERROR_ACCESS_DENIED},
      {"link to a folder outside, spelt in other case", L"\\Dir\\linkout\\secret.txt", ERROR_ACCESS_DENIED},
      {"link to a file outside, spelt in other case", L"\\Dir\\FILELINK", ERROR_ACCESS_DENIED},
      {"absolute host path stays inside", std::wstring(outside.begin(), outside.end()), ERROR_PATH_NOT_FOUND},
  };
  // Each path goes through the resolver, CreateFile and _wfopen, since a refusal in just one of
  // them would leave another way out. The absolute host path is taken as starting at the device
  // root, where its folders do not exist, hence a missing path and not a denied one.
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(platform::ResolveDevicePath(c.path, true, host), c.error) << c.legend;
    // Clears the error so that the code compared below must come from this CreateFile call.
    SetLastError(0);
    HANDLE h = CreateFile(c.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.legend;
    EXPECT_EQ(GetLastError(), c.error) << c.legend;
    EXPECT_EQ(_wfopen(c.path.c_str(), L"rb"), nullptr) << c.legend;
  }
  EXPECT_EQ(GetFileAttributes(L"\\Dir\\FileLink"), INVALID_FILE_ATTRIBUTES);
  // Deleting through the link must fail as well, and the next line confirms that the target
  // outside is still there.
  EXPECT_FALSE(DeleteFile(L"\\Dir\\FileLink"));
  EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(DevicePathTest, Cp936NamesBecomeUtf8HostNames) {
  // "轨迹.gpx" in code page 936.
  const char gbkName[] = "\\\xB9\xEC\xBC\xA3.gpx";
  HANDLE h = CreateFileA(gbkName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(device_.Exists("\xE8\xBD\xA8\xE8\xBF\xB9.gpx"));
  // The file made through the narrow call is found through the wide one, even with the extension
  // in capitals, so both lead to the same UTF-8 host name.
  EXPECT_NE(GetFileAttributes(L"\\\x8F68\x8FF9.GPX"), INVALID_FILE_ATTRIBUTES);
  FILE* f = platform::DeviceFopen(gbkName, "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

TEST_F(DevicePathTest, HostPathsMapBackToDevicePaths) {
  std::wstring dev;
  ASSERT_TRUE(platform::HostToDevice(device_.root() + "/SDMMC/a.txt", dev));
  EXPECT_EQ(dev, L"\\SDMMC\\a.txt");
  ASSERT_TRUE(platform::HostToDevice(device_.root(), dev));
  EXPECT_EQ(dev, L"\\");
  // This path begins with the root's text but belongs to a sibling folder, so the match must end
  // at a separator.
  EXPECT_FALSE(platform::HostToDevice(device_.root() + "x/a.txt", dev));
  EXPECT_FALSE(platform::HostToDevice("/etc/passwd", dev));
}

TEST_F(DevicePathTest, ProgramFolderExistsInEveryRoot) {
  EXPECT_EQ(GetFileAttributes(L"\\APP"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
}

TEST(DevicePathCommandLine, DeviceRootOptionIsRemoved) {
  char prog[] = "prog", opt[] = "--device-root", dir[] = "/tmp/x", verbose[] = "-v",
       eq[] = "--device-root=/tmp/y";
  // The option comes in both forms, as two arguments and joined by "=". Three of the five
  // arguments go, leaving "prog" and "-v", and the null terminator has to move down to index 2.
  char* argv[] = {prog, opt, dir, verbose, eq, nullptr};
  int argc = 5;
  platform::ParseCommandLine(argc, argv);
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[0], "prog");
  EXPECT_STREQ(argv[1], "-v");
  EXPECT_EQ(argv[2], nullptr);
}

}  // namespace
