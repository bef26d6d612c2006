// End-to-end runs of the widget gallery: headless with a key script against
// golden screenshots, and on a virtual X server through the desktop backend.
//
// Regenerate the goldens with CORVANE_UPDATE_GOLDEN=1; a mismatch leaves the
// picture the program drew in the test's scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
  std::filesystem::create_directories(root + "/APP/Ime");
  std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/gui/ftcore/data/chinese.ftd",
                             root + "/APP/Ime/chinese.ftd");
  return root;
}

// One step of a scripted run: a key (script name), a pause, or a picture.
struct Step {
  enum Kind { kKey, kWait, kShot } kind;
  std::string arg;  // key name, milliseconds or picture name
};

// Typing on the text entry's on-screen keypad as a user does: the arrows
// move the focus over the 17 buttons (top row: page back and forward, caret
// left and right, delete; below, a telephone keypad 1 2 3 / 4 5 6 / 7 8 9 /
// * 0 #), Return presses the focused one.  The moves follow the focus rules
// of the control container: a button's row and its column (0–4 on top,
// 0, 2, 4 below).
class Keypad {
 public:
  std::vector<Step> steps;

  void Key(const std::string& k) { steps.push_back({Step::kKey, k}); }
  void Wait(int ms) { steps.push_back({Step::kWait, std::to_string(ms)}); }
  void Shot(const std::string& name) { steps.push_back({Step::kShot, name}); }

  // Focus to a button and press it.
  void Press(int button) {
    Go(button);
    Key("RETURN");
  }
  // A word by multi-tap: a letter's key as often as its place on the key;
  // a pause of more than a second before a letter on the same key.
  void Letters(const std::string& word) {
    static const char* const keys[10] = {"", "", "abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};
    int last = -1;
    for (char c : word) {
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (int k = 2; k <= 9; ++k) {
        const char* at = std::strchr(keys[k], lower);
        if (!at) continue;
        if (k == last) Wait(1100);
        for (long t = 0; t <= at - keys[k]; ++t) Press(4 + k);
        last = k;
      }
    }
    if (last >= 0) Wait(1100);
  }
  // Digit or stroke keys, each pressed once ('*' and '#' too).
  void Digits(const std::string& digits) {
    for (char c : digits) Press(c == '0' ? 15 : c == '*' ? 14 : c == '#' ? 16 : 4 + (c - '0'));
  }
  // Up from the top row's first button into the candidate bar, right to
  // candidate `index`, Return; down again to the keypad's first button.
  void Choose(int index) {
    Go(0);
    Key("UP");
    for (int i = 0; i < index; ++i) Key("RIGHT");
    Key("RETURN");
    Key("DOWN");
    at_ = 0;
  }
 private:
  static int Row(int b) { return b < 5 ? 0 : 1 + (b - 5) / 3; }
  static int Col(int b) { return b < 5 ? b : 2 * ((b - 5) % 3); }
  void Go(int target) {
    while (Row(at_) != Row(target)) {
      if (Row(at_) < Row(target)) {
        // Down: the next row's first button at or right of this column.
        const int row = Row(at_) + 1, col = Col(at_);
        int next = 5 + (row - 1) * 3 + 2;
        for (int c = 2; c >= 0; --c)
          if (2 * c >= col) next = 5 + (row - 1) * 3 + c;
        at_ = next;
        Key("DOWN");
      } else {
        // Up: the previous row's last button at or left of this column.
        const int row = Row(at_) - 1, col = Col(at_);
        if (row == 0) {
          at_ = col;
        } else {
          int next = 5 + (row - 1) * 3;
          for (int c = 0; c < 3; ++c)
            if (2 * c <= col) next = 5 + (row - 1) * 3 + c;
          at_ = next;
        }
        Key("UP");
      }
    }
    while (at_ < target) ++at_, Key("RIGHT");
    while (at_ > target) --at_, Key("LEFT");
  }
  int at_ = 9;  // the keypad starts on key 5
};

// Places of the wanted characters and word among their candidates (the
// built-in dictionaries' order, characters only).
constexpr int kBeiIndex = 1, kJingIndex = 3, kStrokeBeiIndex = 0, kNavigationIndex = 2;

// The gallery's text-entry page: "北京" by pinyin, "北" by strokes,
// "navigation" by word prediction, "N47 E9" by letters, digits and the
// symbol grid's space, into the name field.
Keypad TextEntryRun() {
  Keypad k;
  // The main menu (a desktop run waits for it before its first key); its
  // last entry; the page; Return on the name field.
  k.Shot("mainmenu");
  for (int i = 0; i < 4; ++i) k.Key("DOWN");
  k.Key("RETURN");
  k.Wait(200);
  k.Shot("text_page");
  k.Key("RETURN");
  k.Wait(200);
  k.Shot("text_entry");
  // Pinyin: b e i, the candidate 北; j i n g, the candidate 京.
  k.Letters("bei");
  k.Shot("text_pinyin");
  k.Choose(kBeiIndex);
  k.Letters("jing");
  k.Choose(kJingIndex);
  // Strokes: F1; 北 is 丨一一丿乛.
  k.Key("F1");
  k.Digits("21135");
  k.Shot("text_strokes");
  k.Choose(kStrokeBeiIndex);
  // English prediction: F2 twice (stroke → pinyin → eng); n a v i g.
  k.Key("F2");
  k.Key("F2");
  k.Letters("navig");
  k.Shot("text_english");
  k.Choose(kNavigationIndex);
  // ABC (F2 twice): N; 123 (F2): 4 7; a space from the symbol grid; ABC
  // (F1): E; 123 (F2): 9.
  k.Key("F2");
  k.Key("F2");
  k.Letters("N");
  k.Key("F2");
  k.Digits("47");
  k.Press(14);
  k.Key("LEFT");  // the grid loops: from its first key to its last, a space
  k.Shot("text_symbols");
  k.Key("RETURN");
  k.Key("F1");
  k.Letters("E");
  k.Key("F2");
  k.Digits("9");
  k.Wait(200);
  k.Shot("text_typed");
  // F3 takes the text into the field.
  k.Key("F3");
  k.Wait(200);
  k.Shot("text_field");
  return k;
}

std::string ScriptOf(const std::vector<Step>& steps, const std::string& dir) {
  std::string out = "wait 200\n";
  for (const Step& s : steps) {
    if (s.kind == Step::kKey) out += "press " + s.arg + "\n";
    if (s.kind == Step::kWait) out += "wait " + s.arg + "\n";
    if (s.kind == Step::kShot) out += "shot " + dir + "/" + s.arg + ".png\n";
  }
  return out + "quit\n";
}

// The counter's box on the gallery page; it ticks on the wall clock, so a
// loaded machine can show one tick more or less than the golden.
bool InCounter(int px, int py) { return px >= 128 && px < 236 && py >= 292 && py < 316; }

void Compare(const std::string& shot, const std::string& goldenName,
             std::function<bool(int, int)> skip = nullptr) {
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
  EXPECT_EQ(Mismatches(got, want, 0, skip), 0) << "compare " << shot << " with " << golden;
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
    Compare(dir + "/" + name + ".png", std::string("guidemo_") + name + ".png",
            std::string(name) == "gallery" ? std::function<bool(int, int)>(InCounter) : nullptr);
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

// The shell page (the menu's last entry, left of the first): the home page
// of the cycle; two screens stacked over it through the forward effect;
// F3 closing the top one through the back effect; closing the rest brings
// the next page (tools); a worker under the progress box, which closes by
// itself; F4 back to the menu.
TEST(GuiDemo, HeadlessShellPageMatchesGoldens) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("guidemo_");
  const std::string dir = scratch;
  const std::string root = DeviceWithFont(dir);
  auto shot = [&](const std::string& name) { return "shot " + dir + "/" + name + ".png\n"; };
  WriteTextFile(dir + "/keys.txt", "wait 200\npress LEFT\nwait 100\n" + shot("mainmenu_shell") +
                                       "press RETURN\nwait 300\n" + shot("shell_home") +
                                       "press RETURN\nwait 200\npress RETURN\nwait 300\n" + shot("shell_stacked") +
                                       "press F3\nwait 300\n" + shot("shell_closed") +
                                       "press F3\nwait 200\npress F3\nwait 300\n" + shot("shell_cycled") +
                                       "press P\nwait 6000\n" + shot("progress_done") + "press F4\nwait 300\n" +
                                       shot("left") + "quit\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/guidemo", "--headless", "--device-root", root, "--keys", dir + "/keys.txt"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(90000), 0);
  for (const char* name : {"mainmenu_shell", "shell_home", "shell_stacked", "shell_closed", "shell_cycled"})
    Compare(dir + "/" + name + ".png", std::string("guidemo_") + name + ".png");
  // The box has closed and the screen under it is back as it was; F4 left
  // the page for the menu.
  Compare(dir + "/progress_done.png", "guidemo_shell_cycled.png");
  Compare(dir + "/left.png", "guidemo_mainmenu_shell.png");
}

// The shell page in a window on a virtual X server: the home page and a
// stacked screen as the headless run draws them.
TEST(GuiDemo, DesktopWindowShowsTheShellPage) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("guidemo_");
  const std::string dir = scratch;
  const std::string root = DeviceWithFont(dir);
  const std::string home = dir + "/home.png", stacked = dir + "/stacked.png";
  WriteTextFile(dir + "/ref.txt", "wait 500\npress LEFT\npress RETURN\nwait 300\nshot " + home +
                                      "\npress RETURN\nwait 300\nshot " + stacked + "\nquit\n");
  {
    Child ref;
    ASSERT_TRUE(ref.Start({kBin + "/guidemo", "--headless", "--keys", dir + "/ref.txt"},
                          {"CORVANE_DEVICE_ROOT=" + root}));
    ASSERT_EQ(ref.Wait(60000), 0);
  }
  platform::Image wantHome, wantStacked;
  ASSERT_TRUE(ReadPng(home, &wantHome));
  ASSERT_TRUE(ReadPng(stacked, &wantStacked));

  VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start";
  Child demo;
  std::string why;
  const std::string id = screen.StartWithWindow(
      demo, {kBin + "/guidemo", "--desktop", "--scale", "1"},
      {"CORVANE_DEVICE_ROOT=" + root, "ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"}, "guidemo",
      60000, &why);
  ASSERT_FALSE(id.empty()) << why;
  const std::string grab = dir + "/grab.png";
  auto shows = [&](const platform::Image& want) { return screen.Shows(id, want, grab); };
  platform::Image menu;
  ASSERT_TRUE(ReadPng(kData + "guidemo_mainmenu.png", &menu));
  EXPECT_TRUE(WaitFor([&] { return shows(menu); }, 60000)) << "main menu not shown";
  screen.PressKeys(id, "Left Return");
  EXPECT_TRUE(WaitFor([&] { return shows(wantHome); }, 60000)) << "shell page not shown";
  screen.PressKeys(id, "Return");
  EXPECT_TRUE(WaitFor([&] { return shows(wantStacked); }, 60000)) << "no screen stacked";
  screen.PressKeys(id, "F4");
  screen.PressKeys(id, "Escape");
  EXPECT_EQ(demo.Wait(60000), 0) << "Escape ends the program";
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
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start";

  Child demo;
  std::string why;
  const std::string id = screen.StartWithWindow(
      demo, {kBin + "/guidemo", "--desktop", "--scale", "1"},
      {"CORVANE_DEVICE_ROOT=" + root, "ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"}, "guidemo",
      60000, &why);
  ASSERT_FALSE(id.empty()) << why;
  const std::string grab = dir + "/grab.png";
  // The counter runs on its own clock: its box is left out of the gallery
  // comparison.
  auto shows = [&](const platform::Image& want, bool skipCounter) {
    return screen.Shows(id, want, grab, skipCounter ? std::function<bool(int, int)>(InCounter) : nullptr);
  };
  EXPECT_TRUE(WaitFor([&] { return shows(wantBefore, false); }, 60000)) << "main menu not shown";
  screen.PressKeys(id, "1");
  EXPECT_TRUE(WaitFor([&] { return shows(wantAfter, true); }, 60000)) << "key 1 not taken";
  screen.PressKeys(id, "F3");
  EXPECT_TRUE(WaitFor([&] { return shows(wantBefore, false); }, 60000)) << "not back on the main menu";
  screen.PressKeys(id, "4");
  EXPECT_TRUE(WaitFor([&] { return shows(wantExtras, false); }, 60000)) << "modal page not shown";
  screen.PressKeys(id, "F4");
  EXPECT_TRUE(WaitFor([&] { return shows(wantMenu, false); }, 60000)) << "menu not shown";
  screen.SendEscape(id);
  EXPECT_EQ(demo.Wait(60000), 0) << "Escape ends the program";
}

// The shell page's gallery of the shell's controls (key C on the home
// page): one run through every screen, each picture taken once the keys
// before it are handled.  `keys` are key-script names; the busy animation
// holds its first frame (--busy-period) and its slow operation lasts 4 s
// (12 s on the desktop, where each look at the window takes a while).
struct ControlsShot {
  const char* keys;
  int waitMs;
  const char* name;  // the golden "guidemo_<name>.png"
};
const ControlsShot kControlsRun[] = {
    {"LEFT RETURN", 300, "shell_home"},
    {"C", 300, "shell_controls"},
    {"1", 300, "shell_mainmenu"},
    {"RIGHT DOWN", 200, "shell_mainmenu_focus"},
    {"F3 2", 300, "shell_iconpick"},
    {"F3 3", 300, "shell_statusbar1"},
    {"RETURN", 200, "shell_statusbar2"},
    {"F3 4", 300, "shell_panel_idle"},
    {"RETURN", 200, "shell_panel_navi"},
    {"F3 5", 300, "shell_fields1"},
    {"F3 6", 300, "shell_fields2"},
    {"F3 7", 300, "shell_result0"},
    {"DOWN DOWN DOWN RIGHT", 200, "shell_result0_moved"},
    {"M", 200, "shell_result1"},
    {"M", 200, "shell_result2"},
    {"M", 200, "shell_result3"},
    {"F3 8", 300, "shell_popup"},
    {"DOWN DOWN RETURN", 200, "shell_popup_disabled"},
    {"DOWN RETURN", 200, "shell_popup_chosen"},  // the list closes on a choice
    {"F3 9", 300, "shell_units"},
    {"F3 0", 300, "shell_coords"},
    {"F3 B", 300, "shell_backlight2"},
    {"UP UP UP UP UP UP UP UP", 300, "shell_backlight10"},
    {"RETURN", 300, "shell_controls"},
    {"W", 300, "shell_busy"},
    {"", 6000, "shell_controls"},
    {"F3", 300, "shell_home"},
};

std::vector<std::string> Words(const std::string& keys) {
  std::vector<std::string> out;
  std::string w;
  for (char c : keys + " ") {
    if (c != ' ') {
      w += c;
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

// A key-script name as xdotool names the key.
std::string XKey(const std::string& k) {
  if (k == "RETURN") return "Return";
  if (k == "LEFT") return "Left";
  if (k == "RIGHT") return "Right";
  if (k == "UP") return "Up";
  if (k == "DOWN") return "Down";
  if (k.size() == 1 && std::isalpha(static_cast<unsigned char>(k[0])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(k[0]))));
  return k;
}

// A device root for the shell controls: a settings folder, so the unit
// settings the unit inputs are shown in can be written (and put back).
std::string DeviceWithSettings(const std::string& dir) {
  const std::string root = DeviceWithFont(dir);
  std::filesystem::create_directories(root + "/ResidentFlash/UserData/Config");
  return root;
}

TEST(GuiDemo, HeadlessShellControlsMatchGoldens) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("guidemo_");
  const std::string dir = scratch;
  const std::string root = DeviceWithSettings(dir);
  std::string keys = "wait 200\n";
  int i = 0;
  for (const ControlsShot& s : kControlsRun) {
    for (const std::string& k : Words(s.keys)) keys += "press " + k + "\nwait 100\n";
    keys += "wait " + std::to_string(s.waitMs) + "\nshot " + dir + "/" + std::to_string(i++) + ".png\n";
  }
  WriteTextFile(dir + "/keys.txt", keys + "quit\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/guidemo", "--headless", "--device-root", root, "--keys", dir + "/keys.txt",
                          "--busy-period", "600000"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(120000), 0);
  i = 0;
  for (const ControlsShot& s : kControlsRun) {
    SCOPED_TRACE(s.name);
    Compare(dir + "/" + std::to_string(i++) + ".png", std::string("guidemo_") + s.name + ".png");
  }
  // The gallery put the battery gauge back as it found it: none.
  EXPECT_FALSE(std::filesystem::exists(root + "/Drivers/BAT1.txt"));
}

// The same keys typed by xdotool into the desktop window on a virtual X
// server: each picture as the headless run drew it.
TEST(GuiDemo, DesktopWindowShowsTheShellControls) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("guidemo_");
  const std::string dir = scratch;
  const std::string root = DeviceWithSettings(dir);
  VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start";
  Child demo;
  std::string why;
  const std::string id = screen.StartWithWindow(
      demo, {kBin + "/guidemo", "--desktop", "--scale", "1", "--busy-period", "600000", "--busy-work", "12000"},
      {"CORVANE_DEVICE_ROOT=" + root, "ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"}, "guidemo",
      60000, &why);
  ASSERT_FALSE(id.empty()) << why;
  const std::string grab = dir + "/grab.png";
  platform::Image menu;
  ASSERT_TRUE(ReadPng(kData + "guidemo_mainmenu.png", &menu));
  ASSERT_TRUE(WaitFor([&] { return screen.Shows(id, menu, grab); }, 60000)) << "main menu not shown";
  for (const ControlsShot& s : kControlsRun) {
    platform::Image want;
    ASSERT_TRUE(ReadPng(kData + "guidemo_" + s.name + ".png", &want));
    // One key at a time, each once the window has shown what the key before
    // did (the demo runs on the real clock, so keys typed faster than a loaded
    // machine draws could meet the overlay's own loop half set up).
    for (const std::string& k : Words(s.keys)) {
      platform::Image before, now;
      const bool grabbed = screen.Grab(id, grab, &before);
      screen.PressKeys(id, XKey(k));
      if (grabbed)
        WaitFor([&] { return screen.Grab(id, grab, &now) && Mismatches(now, before, 0, nullptr) > 0; }, 5000);
    }
    // The steps build on each other: the first that fails ends the run.
    ASSERT_TRUE(WaitFor([&] { return screen.Shows(id, want, grab); }, 30000))
        << "after keys '" << s.keys << "' the window does not show " << s.name << " (last grab " << grab << ")";
  }
  screen.PressKeys(id, "F4");
  screen.SendEscape(id);
  EXPECT_EQ(demo.Wait(60000), 0) << "Escape ends the program";
}

// The text-entry page typed on headless, against goldens; the name field
// then holds exactly what was typed.
TEST(GuiDemo, HeadlessTextEntryTypesIntoTheNameField) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("guidemo_");
  const std::string dir = scratch;
  const std::string root = DeviceWithFont(dir);
  const Keypad run = TextEntryRun();
  WriteTextFile(dir + "/keys.txt", ScriptOf(run.steps, dir));
  Child demo;
  ASSERT_TRUE(demo.Start({"/bin/sh", "-c", "exec \"$0\" --headless --device-root \"$1\" --keys \"$2\" >\"$3\"",
                          kBin + "/guidemo", root, dir + "/keys.txt", dir + "/out.txt"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(120000), 0);
  std::ifstream out(dir + "/out.txt");
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line, "name field: \u5317\u4EAC\u5317navigationN47 E9");
  for (const Step& s : run.steps)
    if (s.kind == Step::kShot) Compare(dir + "/" + s.arg + ".png", "guidemo_" + s.arg + ".png");
}

}  // namespace
