// End-to-end runs of the widget gallery: headless with a key script against
// golden screenshots, and on a virtual X server through the desktop backend.
//
// Regenerate the goldens with CORVANE_UPDATE_GOLDEN=1; a mismatch leaves the
// picture the program drew in the test's scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/tools/guidemo/tests/data/";
const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A device root holding the UI font and the Chinese resource pack where the
// program looks for them.
std::string DeviceWithFont(const std::string& dir) {
  const std::string root = dir + "/device";
  std::filesystem::create_directories(root + "/APP/cfg2");
  std::filesystem::create_directories(root + "/APP/Language");
  std::filesystem::copy_file(kFont, root + "/APP/cfg2/YH2312E.ttf");
  std::filesystem::copy_file(kBin + "/Respack.rpk", root + "/APP/Language/Respack.rpk");
  return root;
}

void Compare(const std::string& shot, const std::string& goldenName) {
  platform::Image got, want;
  ASSERT_TRUE(ReadPng(shot, &got)) << got.error();
  EXPECT_EQ(got.width(), 240);
  EXPECT_EQ(got.height(), 320);
  const std::string golden = kData + goldenName;
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
    std::ifstream src(shot, std::ios::binary);
    std::ofstream(golden, std::ios::binary) << src.rdbuf();
  }
  ASSERT_TRUE(ReadPng(golden, &want)) << "missing golden " << golden << " (CORVANE_UPDATE_GOLDEN=1 writes it)";
  EXPECT_EQ(Mismatches(got, want, 0), 0) << "compare " << shot << " with " << golden;
}

TEST(GuiDemo, HeadlessKeyScriptMatchesGoldens) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("guidemo_");
  const std::string dir = scratch;
  const std::string root = DeviceWithFont(dir);
  auto shot = [&](const std::string& name) { return "shot " + dir + "/" + name + ".png\n"; };
  // The main menu; key 1 and two ticks of the counter; Enter: the second
  // page through a push; F3 back to the menu, the focus moved to the
  // three-row menu's entry, which opens the modal page with that menu.
  WriteTextFile(dir + "/keys.txt", "wait 200\n" + shot("mainmenu") + "press 1\nwait 1200\n" + shot("gallery") +
                                       "press RETURN\nwait 300\n" + shot("second") +
                                       "press F3\nwait 200\npress RIGHT\npress DOWN\nwait 100\n" +
                                       shot("mainmenu_focus") + "press RETURN\nwait 600\n" + shot("mainmenu_entry") +
                                       "quit\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/guidemo", "--headless", "--device-root", root, "--keys", dir + "/keys.txt"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(60000), 0);
  for (const char* name : {"mainmenu", "gallery", "second", "mainmenu_focus", "mainmenu_entry"})
    Compare(dir + "/" + name + ".png", std::string("guidemo_") + name + ".png");
}

// The page of controls (key 3): focus in the nested container with a
// disabled check box and disabled grid items, a drop list open below its
// combo box, a scrolled list with the focus, the link button's relay.
TEST(GuiDemo, HeadlessControlsPageMatchesGoldens) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("guidemo_");
  const std::string dir = scratch;
  const std::string root = DeviceWithFont(dir);
  WriteTextFile(dir + "/keys.txt", "press 3\nwait 300\nshot " + dir +
                                       "/controls.png\n"
                                       // out of the nested container, to the combo box opening below; open it
                                       "press DOWN\npress DOWN\npress DOWN\npress RIGHT\npress RETURN\npress DOWN\n"
                                       "wait 100\nshot " + dir +
                                       "/droplist.png\n"
                                       // close it, over to the list and down five rows
                                       "press F3\npress DOWN\npress LEFT\npress DOWN\npress DOWN\npress DOWN\n"
                                       "press DOWN\npress DOWN\nwait 100\nshot " + dir +
                                       "/scrolled.png\n"
                                       // off the list's end to the link button; show its relay
                                       "press DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 100\nshot " + dir +
                                       "/relay.png\nquit\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/guidemo", "--headless", "--device-root", root, "--keys", dir + "/keys.txt"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(60000), 0);
  for (const char* name : {"controls", "droplist", "scrolled", "relay"})
    Compare(dir + "/" + name + ".png", std::string("guidemo_") + name + ".png");
}

// The page of key 4, a modal window over the gallery: the three-row menu
// with its disabled row skipped, the nine-row menu wrapped to its last row,
// message boxes of masks 6, 9 (dimmed) and 15, the 5 s time-out's answer,
// the radio group, and the decimal field in each of its eleven forms (a
// second modal window).
TEST(GuiDemo, HeadlessExtrasPageMatchesGoldens) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("guidemo_");
  const std::string dir = scratch;
  const std::string root = DeviceWithFont(dir);
  auto shot = [&](const std::string& name) { return "shot " + dir + "/" + name + ".png\n"; };
  std::string keys = "press 4\nwait 300\n" + shot("extras") +
                     "press F4\nwait 400\npress DOWN\nwait 100\n" + shot("menu3") +
                     "press RETURN\nwait 400\npress M\nwait 400\npress UP\nwait 100\n" + shot("menu9") +
                     "press F3\nwait 300\npress 6\nwait 200\npress LEFT\nwait 100\n" + shot("box6") +
                     "press RETURN\nwait 200\npress 9\nwait 300\n" + shot("box9") +
                     "press F3\nwait 200\npress F\nwait 200\n" + shot("box15") +
                     "press F3\nwait 200\npress 1\nwait 5600\n" + shot("timeout") +
                     "press DOWN\npress DOWN\npress RETURN\nwait 200\npress DOWN\npress RETURN\npress RIGHT\n"
                     "press RIGHT\npress UP\nwait 200\n" + shot("editing") +
                     // the eleven forms; the seconds' tens of the third pair stepped up
                     "press RETURN\nwait 100\npress N\nwait 300\n" + shot("forms") +
                     "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\n"
                     "press RETURN\npress RIGHT\npress RIGHT\npress RIGHT\npress RIGHT\npress RIGHT\npress UP\n"
                     "wait 200\n" + shot("forms_edit") + "press RETURN\npress F3\nwait 300\n";
  const std::vector<std::string> names = {"extras", "box6",    "box9",  "box15",
                                          "timeout", "editing", "forms", "forms_edit", "menu3", "menu9"};
  keys += "press F3\nwait 300\nquit\n";
  WriteTextFile(dir + "/keys.txt", keys);
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/guidemo", "--headless", "--device-root", root, "--keys", dir + "/keys.txt"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(60000), 0);
  for (const std::string& name : names) Compare(dir + "/" + name + ".png", "guidemo_" + name + ".png");
}

// The same pictures in a window on a virtual X server, keys by xdotool.
TEST(GuiDemo, DesktopWindowShowsTheMenuAndTakesKeys) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("guidemo_");
  const std::string dir = scratch;
  const std::string root = DeviceWithFont(dir);
  const std::string before = dir + "/before.png", after = dir + "/after.png";
  const std::string extras = dir + "/extras.png", menu = dir + "/menu.png";
  // The main menu, the gallery of key 1, back to the menu, the modal page
  // of key 4 and its menu.
  WriteTextFile(dir + "/ref.txt", "wait 700\nshot " + before + "\npress 1\nwait 300\nshot " + after +
                                      "\npress F3\nwait 300\npress 4\nwait 300\nshot " + extras +
                                      "\npress F4\nwait 400\nshot " + menu + "\nquit\n");
  {
    Child ref;
    ASSERT_TRUE(ref.Start({kBin + "/guidemo", "--headless", "--keys", dir + "/ref.txt"},
                          {"CORVANE_DEVICE_ROOT=" + root}));
    ASSERT_EQ(ref.Wait(60000), 0);
  }
  platform::Image wantBefore, wantAfter, wantExtras, wantMenu;
  ASSERT_TRUE(ReadPng(before, &wantBefore));
  ASSERT_TRUE(ReadPng(after, &wantAfter));
  ASSERT_TRUE(ReadPng(extras, &wantExtras));
  ASSERT_TRUE(ReadPng(menu, &wantMenu));

  VirtualDisplay screen;
  if (!screen.Start(190 + getpid() % 100)) GTEST_SKIP() << "Xvfb cannot start";

  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/guidemo", "--desktop", "--scale", "1"},
                         {screen.Env(), "CORVANE_DEVICE_ROOT=" + root, "ASAN_OPTIONS=detect_leaks=0",
                          "SDL_RENDER_DRIVER=software"}));
  const std::string x = screen.Prefix();
  const std::string id = screen.FindWindow("guidemo", 60000);
  ASSERT_FALSE(id.empty()) << "no window";
  const std::string grab = dir + "/grab.png";
  // The counter runs on its own clock: its box is left out of the gallery
  // comparison.
  auto counter = [](int px, int py) { return px >= 128 && px < 236 && py >= 292 && py < 316; };
  auto shows = [&](const platform::Image& want, bool skipCounter) {
    platform::Image img;
    return Shell(x + "import -window " + id + " " + grab + " 2>/dev/null") && ReadPng(grab, &img) &&
           Mismatches(img, want, 8, skipCounter ? std::function<bool(int, int)>(counter) : nullptr) == 0;
  };
  EXPECT_TRUE(WaitFor([&] { return shows(wantBefore, false); }, 60000)) << "main menu not shown";
  Shell(x + "xdotool windowfocus --sync " + id + " key 1");
  EXPECT_TRUE(WaitFor([&] { return shows(wantAfter, true); }, 60000)) << "key 1 not taken";
  Shell(x + "xdotool windowfocus --sync " + id + " key F3");
  EXPECT_TRUE(WaitFor([&] { return shows(wantBefore, false); }, 60000)) << "not back on the main menu";
  Shell(x + "xdotool windowfocus --sync " + id + " key 4");
  EXPECT_TRUE(WaitFor([&] { return shows(wantExtras, false); }, 60000)) << "modal page not shown";
  Shell(x + "xdotool windowfocus --sync " + id + " key F4");
  EXPECT_TRUE(WaitFor([&] { return shows(wantMenu, false); }, 60000)) << "menu not shown";
  Shell(x + "xdotool key --window " + id + " Escape; " + x + "xdotool windowfocus " + id + " key Escape");
  EXPECT_EQ(demo.Wait(60000), 0) << "Escape ends the program";
}

}  // namespace
