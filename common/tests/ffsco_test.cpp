// Tests of the folder search, on a small folder tree in a temporary device root.
#include "ffsco.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/testing/TempDeviceRoot.h"

namespace fs = std::filesystem;

namespace {

// \Tracks holds:
//   a.gpx  b.GPX  c.gp  d.gpxx  gpx  .hidden.gpx  notes.txt
//   sub.gpx\ (folder)  with  e.gpx
//   locked\  (read-only folder)  with  f.gpx
//   .cache\ (folder, hidden by its name)
class FfscoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path tracks = fs::path(m_device.root()) / "Tracks";
    fs::create_directories(tracks / "sub.gpx");
    fs::create_directories(tracks / "locked");
    fs::create_directories(tracks / ".cache");
    for (const char* name : {"a.gpx", "b.GPX", "c.gp", "d.gpxx", "gpx", ".hidden.gpx", "notes.txt", "sub.gpx/e.gpx",
                             "locked/f.gpx", ".cache/g.gpx"}) {
      std::ofstream(tracks / name) << "x";
    }
    // Write permission is removed last, because f.gpx could not be created in a read-only folder.
    chmod((tracks / "locked").c_str(), 0555);
  }
  // Deleting an entry needs write permission on its folder, so it is given back before the
  // temporary tree goes away.
  void TearDown() override { chmod((fs::path(m_device.root()) / "Tracks" / "locked").c_str(), 0755); }

  // Enumeration order is not fixed, so tests sort a copy before comparing. The search's own lists
  // stay as they were.
  static ffsco::typeT Sorted(ffsco::typeT v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  // As a member it exists before SetUp builds the tree and outlasts TearDown, which still needs
  // the path.
  platform::testing::TempDeviceRoot m_device{"ffsco_test_"};
};

}  // namespace

TEST_F(FfscoTest, PatternFiltersByExactExtension) {
  // A trailing separator on the folder must make no difference.
  for (const wchar_t* folder : {L"\\Tracks", L"\\Tracks\\"}) {
    ffsco search;
    // Two folders and two files. The searched folder itself counts as a folder, although the
    // pattern does not match its name.
    EXPECT_EQ(search.find(folder, L"*.gpx"), 4);
    EXPECT_EQ(Sorted(search.co_file()), (ffsco::typeT{L"\\Tracks\\a.gpx", L"\\Tracks\\b.GPX"}));
    // The platform's enumeration applies the pattern to folders too.
    const ffsco::typeT dirs = search.co_dir();
    // Stops the test on a wrong size, since the lines below index into the list.
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], L"\\Tracks\\");
    EXPECT_EQ(dirs[1], L"\\Tracks\\sub.gpx\\");
    // Combined: folders first, then files; get and count read it.
    const ffsco::typeT all = search.co();
    ASSERT_EQ(search.count(), 4);
    EXPECT_EQ(all[0], L"\\Tracks\\");
    EXPECT_EQ(search.get(1), L"\\Tracks\\sub.gpx\\");
    EXPECT_EQ(Sorted(ffsco::typeT(all.begin() + 2, all.end())), Sorted(search.co_file()));
  }
}

TEST_F(FfscoTest, StarListsEverythingButDotNames) {
  // Both patterns mean everything, so *.* must also find names without a dot, such as gpx and
  // locked.
  for (const wchar_t* pattern : {L"*", L"*.*"}) {
    ffsco search;
    // Three folders including \Tracks itself, and six files; .hidden.gpx and .cache are left out.
    EXPECT_EQ(search.find(L"\\Tracks", pattern), 3 + 6);
    EXPECT_EQ(Sorted(search.co_dir()),
              (ffsco::typeT{L"\\Tracks\\", L"\\Tracks\\locked\\", L"\\Tracks\\sub.gpx\\"}));
    EXPECT_EQ(search.co_file().size(), 6u);
    for (const std::wstring& f : search.co_file()) EXPECT_EQ(f.find(L"\\."), std::wstring::npos) << f;
  }
}

TEST_F(FfscoTest, RecursionListsEachSubFolderOnce) {
  ffsco search;
  // A value of 1 makes find descend into the sub-folders; the searches above list them without
  // their contents.
  search.dirs(1);
  EXPECT_EQ(search.dirs(), 1);
  search.find(L"\\Tracks", L"*");
  // Comparing the full sorted list would show a folder entered twice, once by its parent's search
  // and once by its own.
  EXPECT_EQ(Sorted(search.co_dir()),
            (ffsco::typeT{L"\\Tracks\\", L"\\Tracks\\locked\\", L"\\Tracks\\sub.gpx\\"}));
  const ffsco::typeT files = search.co_file();
  // The six files of \Tracks plus e.gpx and f.gpx. The file g.gpx is missing because .cache is not
  // entered.
  EXPECT_EQ(files.size(), 8u);
  EXPECT_NE(std::find(files.begin(), files.end(), L"\\Tracks\\sub.gpx\\e.gpx"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), L"\\Tracks\\locked\\f.gpx"), files.end());
}

TEST_F(FfscoTest, MissingFolderAndLimits) {
  ffsco search;
  // A folder that does not exist still yields itself as the single entry, so a result of 1 does
  // not prove that it is there.
  EXPECT_EQ(search.find(L"\\Nowhere", L"*.gpx"), 1);
  EXPECT_EQ(search.co_dir(), ffsco::typeT{L"\\Nowhere\\"});
  EXPECT_TRUE(search.co_file().empty());

  search.limit(1);
  // The limit covers folders and files together, and the searched folder takes the first place.
  EXPECT_EQ(search.find(L"\\Tracks", L"*"), 1);
  search.limit(3);
  EXPECT_EQ(search.find(L"\\Tracks", L"*"), 3);
  search.dirs(1);
  // Recursion would give 3 folders and 8 files, but the limit holds for the whole search, not for
  // each folder.
  EXPECT_EQ(search.find(L"\\Tracks", L"*"), 3);

  const struct {
    int set;
    int expected;
  } limits[] = {{0, 65536}, {-5, 65536}, {1, 1}, {1048575, 1048575}, {1048576, 1048575}, {7, 7}};
  // Zero and negative values select 65536; larger values are cut to 1048575.
  for (const auto& l : limits) {
    search.limit(l.set);
    EXPECT_EQ(search.limit(), l.expected) << l.set;
  }
}

// The pattern must cover the whole name, so *.gpx rejects a.gpx.bak and track* rejects a.track. A
// question mark stands for exactly one character: *.gp? accepts a.gpx but not a.gp.
TEST_F(FfscoTest, MatchComparesWholeExtensionsIgnoringCase) {
  const struct {
    const wchar_t* pattern;
    const wchar_t* name;
    int expected;
  } cases[] = {
      {L"*.gpx", L"track.gpx", 1},     {L"*.GPX", L"track.gpx", 1},   {L"*.gpx", L"TRACK.GPX", 1},
      {L"*.gpx", L"track.gp", 0},      {L"*.gpx", L"track.g", 0},     {L"*.gpx", L"track.gpxx", 0},
      {L"*.gpx", L"gpx", 0},           {L"*.gpx", L"a.gpx.bak", 0},   {L"*.gp?", L"a.gpx", 1},
      {L"*.gp?", L"a.gp", 0},          {L"*.tar.gz", L"x.tar.gz", 1}, {L"*.g*", L"a.gpxx", 1},
      {L"track*", L"Track1", 1},       {L"track*", L"a.track", 0},
  };
  ffsco search;
  for (const auto& c : cases) {
    EXPECT_EQ(search.match(c.pattern, c.name), c.expected) << "pattern " << c.pattern << " name " << c.name;
  }
}

// The result is 0 both for a file and for a missing path, so it cannot tell the two apart.
TEST_F(FfscoTest, DirIsTrueForAnyFolder) {
  ffsco search;
  EXPECT_EQ(search.dir(L"\\Tracks"), 1);
  EXPECT_EQ(search.dir(L"\\Tracks\\locked"), 1);  // read-only folder
  EXPECT_EQ(search.dir(L"\\Tracks\\a.gpx"), 0);
  EXPECT_EQ(search.dir(L"\\Tracks\\missing"), 0);
}

TEST_F(FfscoTest, CopiesKeepListsAndSettings) {
  ffsco search;
  search.limit(50);
  search.dirs(1);
  search.find(L"\\Tracks", L"*.gpx");
  ffsco copy(search);
  ffsco assigned;
  assigned = search;
  // Copy construction and assignment are separate operations, so each is checked for the settings
  // and for the combined list, including its order.
  for (const ffsco* c : {&copy, &assigned}) {
    EXPECT_EQ(c->limit(), 50);
    EXPECT_EQ(c->dirs(), 1);
    EXPECT_EQ(c->co(), search.co());
  }
}
