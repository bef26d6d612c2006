// The gallery of the device's screens (scripts/screens.sh) made from this
// build tree: every window type opens in both languages, and no screen shows
// the colour key, the magenta that a bitmap's transparent parts carry and
// that a screen must key out, never draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Imaging.h"
#include "platform/testing/MadeOnce.h"
#include "platform/testing/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ReadPng;
using platform::testing::Shell;

// Magenta after the 16-bit screen: red and blue full, no green.
bool IsColourKey(const unsigned char* p) { return p[0] >= 0xF0 && p[1] <= 0x0C && p[2] >= 0xF0; }

// Runs the gallery script for one language (or the map frames) into a
// fresh folder, on a copy of this tree's demo device (made once for every
// test: the script compiles no set of its own); the pictures it wrote.
std::vector<fs::path> MakeGallery(const std::string& args, const std::string& folder) {
  const std::string out = std::string(CORVANE_BIN_DIR) + "/../test-output/gallery-" + folder;
  fs::remove_all(out);
  const std::string device = platform::testing::DemoDevice();
  EXPECT_FALSE(device.empty()) << "the demo device could not be made";
  const std::string build = fs::path(CORVANE_BIN_DIR).parent_path().string();
  EXPECT_TRUE(Shell(std::string(CORVANE_SOURCE_DIR) + "/scripts/screens.sh --build-dir " + build + " --out " + out +
                    " --device " + device + " --jobs 3 " + args))
      << "the gallery script failed";
  std::vector<fs::path> shots;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.path().extension() == ".png") shots.push_back(e.path());
  return shots;
}

// Every pixel of every picture; the names of those that show the key.
std::vector<std::string> ShowingColourKey(const std::vector<fs::path>& shots) {
  std::vector<std::string> bad;
  for (const auto& shot : shots) {
    platform::Image img;
    if (!ReadPng(shot.string(), &img)) {
      bad.push_back(shot.filename().string() + " (unreadable)");
      continue;
    }
    const unsigned char* px = img.rgba().data();
    int keyed = 0;
    for (int i = 0; i < img.width() * img.height(); ++i) keyed += IsColourKey(px + 4 * i);
    if (keyed) bad.push_back(shot.parent_path().filename().string() + "/" + shot.filename().string() + " (" +
                             std::to_string(keyed) + " pixels)");
  }
  return bad;
}

class Gallery : public ::testing::TestWithParam<const char*> {};

TEST_P(Gallery, EveryWindowTypeOpensAndShowsNoColourKey) {
  const std::string lang = GetParam();
  const auto shots = MakeGallery("--no-map --lang " + lang, lang);
  // Types 42 and 56 have no screen: the first page shows instead, still a
  // picture of the device.
  EXPECT_EQ(shots.size(), 58u);
  const auto bad = ShowingColourKey(shots);
  EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
}

INSTANTIATE_TEST_SUITE_P(Languages, Gallery, ::testing::Values("zh", "en"));

TEST(GalleryMap, FramesAtFiveScalesShowNoColourKey) {
  const auto shots = MakeGallery("--types '' --lang '' ", "map");
  EXPECT_EQ(shots.size(), 15u);
  const auto bad = ShowingColourKey(shots);
  EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
}

}  // namespace
