// The note of save reports: read whatever its line ends, and the closing
// saves' marker that tells the next start-up of a failure the note could
// not keep.
#include "SaveReports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CConfigMan.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

using platform::damaged::Action;

std::string Line(Action a, const std::string& path) { return std::to_string(static_cast<int>(a)) + " " + path; }

class SaveReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(device_.Host("APP"));
    platform::damaged::Clear();
  }
  void TearDown() override {
    // What a case left unseen must not reach the next one.
    std::vector<std::wstring> all;
    for (const platform::damaged::Report& r : platform::damaged::Take()) all.push_back(r.path);
    savereports::Acknowledge(all);
    platform::damaged::Clear();
  }
  // The reports a start-up hands to its box, as (path, action).
  std::vector<std::pair<std::wstring, Action>> NextStart() {
    platform::damaged::Clear();
    savereports::Restore();
    std::vector<std::pair<std::wstring, Action>> out;
    for (const platform::damaged::Report& r : platform::damaged::Take()) out.emplace_back(r.path, r.action);
    return out;
  }
  platform::testing::TempDeviceRoot device_{"savereports-"};
};

// Each line end a note may have been given elsewhere ends a line; none of
// it stays in a path shown.
TEST_F(SaveReportsTest, NoteLinesEndWithLfCrLfOrCr) {
  const std::string a = Line(Action::Trimmed, "\\APP\\Config.xml");
  const std::string b = Line(Action::NotWritten, "\\State.ini");
  const struct {
    const char* legend;
    std::string note;
  } cases[] = {
      {"LF", a + "\n" + b + "\n"},
      {"CR LF", a + "\r\n" + b + "\r\n"},
      {"CR", a + "\r" + b + "\r"},
      {"mixed, no end on the last", a + "\r\n\r\n" + b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    device_.Put("APP/SaveReports.txt", c.note);
    const std::vector<std::pair<std::wstring, Action>> expected = {{L"\\APP\\Config.xml", Action::Trimmed},
                                                                   {L"\\State.ini", Action::NotWritten}};
    EXPECT_EQ(NextStart(), expected);
    savereports::Acknowledge(std::vector<std::wstring>{L"\\APP\\Config.xml", L"\\State.ini"});
    EXPECT_FALSE(std::filesystem::exists(device_.Host("APP/SaveReports.txt"))) << "both seen";
  }
}

// A settings save that fails while the program closes (Config.xml without
// its write bit) is told at the next start: by its own report when the
// note could be written, else by the marker the closing saves left, which
// no write had to make after the failure.  Saves that all succeed leave
// nothing to tell.
TEST_F(SaveReportsTest, FailedClosingSaveIsToldAtTheNextStart) {
  const std::string note = device_.Host("APP/SaveReports.txt");
  const std::string config = device_.Host("APP/Config.xml");
  const std::string marker = device_.Host("APP/SaveReports.pending");
  const std::vector<std::pair<std::wstring, Action>> ownReport = {{L"\\APP\\Config.xml", Action::NotWritten}};
  const std::vector<std::pair<std::wstring, Action>> markerOnly = {{savereports::kClosingMarker, Action::MaybeNotSaved}};
  const struct {
    const char* legend;
    bool saveFails;
    const char* obstacle;  // what stands where the note goes
    std::vector<std::pair<std::wstring, Action>> told;
  } cases[] = {
      {"saved", false, "", {}},
      {"failed, note written", true, "", ownReport},
      {"failed, a folder at the note", true, "folder", markerOnly},
      {"failed, a link at the note", true, "link", markerOnly},
      {"failed, the note without its write bit", true, "read-only", markerOnly},
      {"saved, a folder at the note", false, "folder", {}},
      // An empty folder where the marker goes gives way to it.
      {"failed, folders at the note and the marker", true, "folders", markerOnly},
      {"saved, folders at the note and the marker", false, "folders", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::filesystem::remove_all(note);
    std::filesystem::remove(config);
    const std::string obstacle = c.obstacle;
    if (obstacle == "folder" || obstacle == "folders") std::filesystem::create_directories(note);
    if (obstacle == "folders") std::filesystem::create_directories(marker);
    if (obstacle == "link") {
      device_.Put("APP/elsewhere.txt", "");
      ASSERT_EQ(symlink(device_.Host("APP/elsewhere.txt").c_str(), note.c_str()), 0);
    }
    if (obstacle == "read-only") {
      device_.Put("APP/SaveReports.txt", "");
      std::filesystem::permissions(note, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    }
    {
      CConfigMan cm;
      ASSERT_EQ(cm.Load(L"\\APP\\Config.xml", 1), 1);
      ASSERT_EQ(cm.SetInt("A", "a", 1), 1);
      if (c.saveFails)
        std::filesystem::permissions(config, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
      savereports::BeginClosingSaves();
      ASSERT_TRUE(std::filesystem::exists(marker));
      cm.SetDouble("A", "b", 2.5);
      EXPECT_EQ(cm.Save(), c.saveFails ? 0 : 1);
      savereports::EndClosingSaves();
    }
    EXPECT_EQ(std::filesystem::exists(marker), !c.told.empty() && c.told[0].second == Action::MaybeNotSaved);
    if (std::filesystem::exists(config))
      std::filesystem::permissions(config, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);

    // The next start tells it until the box is confirmed, then never again.
    EXPECT_EQ(NextStart(), c.told);
    EXPECT_EQ(NextStart(), c.told) << "not seen yet: told again";
    std::vector<std::wstring> seen;
    for (const auto& t : c.told) seen.push_back(t.first);
    savereports::Acknowledge(seen);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(NextStart().empty());
    std::filesystem::remove_all(note);
    std::filesystem::remove(device_.Host("APP/elsewhere.txt"));
  }
}

// A marker that stays where it is once seen (a file that cannot be
// deleted, a folder that holds something) is told until it is confirmed,
// then not again while it stays; once it has gone, the note forgets it,
// and whatever stands there later is news.
TEST_F(SaveReportsTest, AMarkerThatCannotBeRemovedIsToldUntilSeen) {
  namespace fs = std::filesystem;
  const std::string marker = device_.Host("APP/SaveReports.pending");
  const std::vector<std::pair<std::wstring, Action>> markerOnly = {{savereports::kClosingMarker, Action::MaybeNotSaved}};
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder holding a file" : "a file without its write bit");
    if (folder) {
      device_.Put("APP/SaveReports.pending/kept.txt", "x");
    } else {
      device_.Put("APP/SaveReports.pending", "");
      fs::permissions(marker, fs::perms::owner_write, fs::perm_options::remove);
    }
    EXPECT_EQ(NextStart(), markerOnly);
    EXPECT_EQ(NextStart(), markerOnly) << "not seen yet";
    savereports::Acknowledge(savereports::kClosingMarker);
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_TRUE(NextStart().empty());
    // Closing saves that all work leave it as it is, and seen.
    savereports::BeginClosingSaves();
    savereports::EndClosingSaves();
    EXPECT_TRUE(NextStart().empty());

    if (!folder) fs::permissions(marker, fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(marker);
    EXPECT_TRUE(NextStart().empty());
    EXPECT_FALSE(fs::exists(device_.Host("APP/SaveReports.txt"))) << "nothing left to remember";
  }
  // A folder where neither the marker nor the note can go: the saves at
  // power-off cannot be watched, which is told.
  device_.Put("APP/SaveReports.pending/kept.txt", "x");
  device_.Put("APP/SaveReports.txt/kept.txt", "x");
  savereports::BeginClosingSaves();
  savereports::Report(L"\\APP\\Config.xml", Action::NotWritten);
  savereports::EndClosingSaves();
  EXPECT_EQ(NextStart(), markerOnly);
  savereports::Acknowledge(savereports::kClosingMarker);
  fs::remove_all(marker);
  fs::remove_all(device_.Host("APP/SaveReports.txt"));
}

// A file is named in one spelling whoever reports it: a path given
// without its leading backslash (as the folder settings give the settings
// file) is named with it in the box and in the note, and so is one in the
// note of an earlier run; either spelling settles it.
TEST_F(SaveReportsTest, AFileIsNamedWithItsLeadingBackslash) {
  savereports::Report(L"ResidentFlash\\Config\\Config.xml", Action::NotWritten);
  const std::vector<platform::damaged::Report> told = platform::damaged::Take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, L"\\ResidentFlash\\Config\\Config.xml");
  EXPECT_EQ(device_.Read("APP/SaveReports.txt"), Line(Action::NotWritten, "\\ResidentFlash\\Config\\Config.xml") + "\n");
  savereports::Saved(L"\\ResidentFlash\\Config\\Config.xml");
  EXPECT_FALSE(std::filesystem::exists(device_.Host("APP/SaveReports.txt")));

  device_.Put("APP/SaveReports.txt", Line(Action::Trimmed, "State\\State.ini") + "\n");
  const std::vector<std::pair<std::wstring, Action>> restored = {{L"\\State\\State.ini", Action::Trimmed}};
  EXPECT_EQ(NextStart(), restored);
  savereports::Acknowledge(L"\\State\\State.ini");
  EXPECT_FALSE(std::filesystem::exists(device_.Host("APP/SaveReports.txt")));
}

}  // namespace
