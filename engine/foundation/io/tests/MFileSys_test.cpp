/*
 * MFileSys_test.cpp — folder scans, file tests and deletion, local time.
 */
#include "sde/MFileSys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Clock.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

// Runs the sde file calls against a device root that the first two tests fill through device_.
// Files are put there under relative paths with forward slashes and then looked up by absolute
// paths with backslashes, so the path translation is exercised too. The time test compares with
// GetLocalTime instead.
class MFileSysTest : public platform::testing::DeviceRootTest {};

TEST_F(MFileSysTest, ScansEveryEntryOfAFolder) {
  device_.Put("maps/basemap/data.f1", "1");
  device_.Put("maps/dg.ini", "2");
  device_.Put("maps/mapcfg.dat", "3");
  // A set, so the test does not depend on the order in which the scan returns the entries.
  std::set<std::string> names;
  sde::MFINDDATA state;
  ASSERT_EQ(sde::MFindFirst("\\maps", &state), 1);
  do names.insert(state.szName);
  while (sde::MFindNext(&state));
  sde::MFindClose(&state);
  EXPECT_EQ(names, (std::set<std::string>{"basemap", "dg.ini", "mapcfg.dat"})) << "subfolders included";

  EXPECT_EQ(sde::MFindFirst("\\empty-or-missing", &state), 0);
  sde::MFindClose(&state);
  // The backslash and 300 letters make a path of 301 characters.
  EXPECT_EQ(sde::MFindFirst(("\\" + std::string(300, 'm')).c_str(), &state), 0) << "too long";
  sde::MFindClose(&state);
}

TEST_F(MFileSysTest, ExistenceAndDeletion) {
  device_.Put("trk/a.trk", "x");
  EXPECT_NE(sde::MFileExists("\\trk\\a.trk"), 0);
  EXPECT_NE(sde::MFileExists("\\trk"), 0) << "folders exist too";
  EXPECT_EQ(sde::MFileExists("\\trk\\b.trk"), 0);
  EXPECT_EQ(sde::MFileExists(nullptr), 0);
  EXPECT_NE(sde::MDeleteFile("\\trk\\a.trk"), 0);
  EXPECT_FALSE(device_.Exists("trk/a.trk"));
  EXPECT_EQ(sde::MDeleteFile("\\trk\\a.trk"), 0);
}

TEST_F(MFileSysTest, LocalTimeComesFromThePlatformClock) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  sde::tagMTIME t{};
  sde::MGetLocalTime(&t);
  // Only the year and month are compared, so a tick between the two readings matters just when it
  // crosses a month end.
  EXPECT_EQ(t.wYear, before.wYear);
  EXPECT_EQ(t.wMonth, before.wMonth);
  EXPECT_LE(t.wDayOfWeek, 6);
  EXPECT_GE(t.wDay, 1);
}

}  // namespace
