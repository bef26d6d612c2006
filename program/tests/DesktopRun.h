// The program in its SDL2 window under a virtual display, for the tests
// that check the desktop window shows the headless pictures: given a
// headless key script whole, its keys typed in the window at the clock's
// same moments (ExpectWindowFollowsScript).  Keys typed freely while the
// program runs could reach it before the screen of the key before had
// settled under a loaded machine.
#ifndef CORVANE_PROGRAM_TESTS_DESKTOPRUN_H
#define CORVANE_PROGRAM_TESTS_DESKTOPRUN_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/ProgramRun.h"

namespace programtest {

// The program in its window on root, on the manual clock with the key
// script keysFile: the window's id, or "" with `why` set.
inline std::string StartWindow(platform::testing::VirtualDisplay& screen, platform::testing::Child& program,
                               const std::string& binDir, const std::string& root, const std::string& keysFile,
                               const std::vector<std::string>& extraArgs, std::string* why) {
  std::vector<std::string> args = {binDir + "/Corvane", "--device-root", root, "--desktop", "--scale", "1",
                                   "--manual-clock", "--keys", keysFile};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return screen.StartWithWindow(program, args, {"ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"},
                                "Corvane", 60000, why);
}

// One step of a desktop check: its keys as the key script writes them, then
// a shot "<name>.png".
struct WindowStep {
  const char* name;
  const char* script;
};

// The headless key script of the steps: a first wait, then each step's
// keys and its shot into dir (no power-off).
inline std::string StepsScript(const std::vector<WindowStep>& steps, const std::string& dir) {
  std::string script = "wait 3000\n";
  for (const auto& step : steps) script += std::string(step.script) + "shot " + dir + "/" + step.name + ".png\n";
  return script;
}

// ---- A headless key script followed in the window, clock for clock ------
//
// The program runs on the manual clock, which only its own key script's
// waits move, so keys typed into the window cannot be timed against the
// clock from outside: a name typed on the keypad needs a second of the
// clock between two letters of one key, and a search its seconds before the
// next key.  So the window gets the headless script itself, with its waits,
// and only its keys taken out: each key is typed with xdotool while the
// program is held at a gate, a "shot" into a named pipe, whose opening
// blocks the display thread until the test opens the pipe's other end.
// A "press KEY" of the headless script becomes, in the window's script,
//
//     shot <dir>/gate-a   the test sees the program arrive: the keys
//                         before were handled and the clock stands where
//                         the headless run stood before KEY
//     shot <dir>/gate-b   held here while the test types KEY
//     typed               KEY taken from the window and handled, however
//                         late the X server hands it over
//     wait 0              the replayed receiver settled; the clock stays
//
// so every key reaches the program at the same platform time as in the
// headless run, one key at a time.  A "shot FILE" becomes "wait 0" (the
// window presented) and both gates, between which the window is grabbed
// and compared with FILE, the headless picture; a "texts FILE" writes
// <dir>/window-<name of FILE>, which must equal FILE.

// Waits until the program has opened the named pipe `gate`, written it and
// closed it; opening the reading end releases a program blocked in its
// opening.  False when that does not happen within timeoutMs or alive()
// turns false.
inline bool PassGate(const std::string& gate, int timeoutMs, const std::function<bool()>& alive) {
  const int fd = open(gate.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool passed = false;
  while (std::chrono::steady_clock::now() < end) {
    // Linux reports no hang-up before a writer has come, so an event means
    // data or a writer that has come and gone.
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      if (!alive()) break;
      continue;
    }
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) {
      passed = true;
      break;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  close(fd);
  return passed;
}

// The xdotool name of a key as the key script writes it; empty for one the
// window check does not type.
inline std::string XKeyName(std::string key) {
  for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (key.rfind("VK_", 0) == 0) key = key.substr(3);
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
  if (key.size() <= 3 && key[0] == 'F' && key.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = std::atoi(key.c_str() + 1);
    return n >= 1 && n <= 7 ? key : "";
  }
  static const char* const kNames[][2] = {{"RETURN", "Return"}, {"ENTER", "Return"},  {"ESCAPE", "Escape"},
                                          {"ESC", "Escape"},    {"LEFT", "Left"},     {"UP", "Up"},
                                          {"RIGHT", "Right"},   {"DOWN", "Down"},     {"BACK", "BackSpace"},
                                          {"SPACE", "space"},   {"SHIFT", "Shift_L"}, {"PRIOR", "Prior"},
                                          {"NEXT", "Next"}};
  for (const auto& name : kNames)
    if (key == name[0]) return name[1];
  return "";
}

// Runs the headless key script `script` (shot and texts paths as the
// headless run wrote them) in the program's window on root, a fresh copy
// of the device the headless run started from, and checks each shot and
// texts file against the window's.  dir holds the gates and the window's
// texts; a grab that differs is kept as <output><prefix>_window_<shot>.png.
// The program is powered off at the end (the script's own F7, or one typed
// after it).  extraArgs go to the program after the usual ones.  Skipped
// where Xvfb cannot start.  skipFor(shot), where given, tells the pixels of
// a shot that follow a drive replayed in real time (the headless check
// leaves them out as well): the window may show them a fix apart.
//
// A key held down ("down KEY" ... "up KEY") cannot be typed at the clock's
// moments: the X server repeats a held key on its own timer, in real time.
// With scriptHolds such lines stay in the window's script, played by the
// program itself as in the headless run; without it they fail the test.
inline void ExpectWindowFollowsScript(
    const std::string& script, const std::string& binDir, const std::string& root, const std::string& dir,
    const std::string& output, const std::string& prefix, bool scriptHolds = false,
    const std::vector<std::string>& extraArgs = {},
    const std::function<std::function<bool(int, int)>(const std::string&)>& skipFor = nullptr) {
  enum class Act { Key, Shot };
  struct Action {
    Act act;
    std::string arg;  // the xdotool key, or the headless shot
  };
  std::vector<Action> actions;
  std::vector<std::pair<std::string, std::string>> texts;  // headless, window
  const std::string gateA = dir + "/gate-a", gateB = dir + "/gate-b";
  const std::string gates = "shot " + gateA + "\nshot " + gateB + "\n";
  std::string windowScript;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string word, arg;
    if (!(words >> word)) continue;
    words >> arg;
    if (word == "press") {
      const std::string key = XKeyName(arg);
      ASSERT_FALSE(key.empty()) << "no window key for \"" << line << "\"";
      actions.push_back({Act::Key, key});
      windowScript += gates + "typed\nwait 0\n";
    } else if (word == "shot") {
      actions.push_back({Act::Shot, arg});
      windowScript += "wait 0\n" + gates;
    } else if (word == "texts") {
      const std::string mine = dir + "/window-" + std::filesystem::path(arg).filename().string();
      texts.emplace_back(arg, mine);
      windowScript += "texts " + mine + "\n";
    } else if (scriptHolds && (word == "down" || word == "up")) {
      windowScript += line + "\n";
    } else {
      ASSERT_TRUE(word == "wait" || word == "event" || word == "quit")
          << "the window cannot follow \"" << line << "\"";
      windowScript += line + "\n";
    }
  }
  for (const std::string& gate : {gateA, gateB}) {
    std::filesystem::remove(gate);
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0) << "cannot make " << gate;
  }

  platform::testing::VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start: the desktop window is not checked";
  platform::testing::Child program;
  std::string why;
  platform::testing::WriteTextFile(dir + "/window-keys.txt", windowScript);
  const std::string id =
      StartWindow(screen, program, binDir, root, dir + "/window-keys.txt", extraArgs, &why);
  ASSERT_FALSE(id.empty()) << why;
  auto alive = [&program] {
    int status = 0;
    return !program.Ended(&status);
  };
  const std::string grab = dir + "/grab.png";
  bool poweredOff = false;
  for (size_t i = 0; i < actions.size(); ++i) {
    const Action& a = actions[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + a.arg);
    // A search or a long wait can take the sanitizer build a while.
    ASSERT_TRUE(PassGate(gateA, 180000, alive)) << "the program did not reach the step";
    if (a.act == Act::Key) {
      screen.PressKeys(id, a.arg);
      poweredOff = a.arg == "F7";
    } else {
      platform::Image want;
      ASSERT_TRUE(platform::testing::ReadPng(a.arg, &want)) << "no headless shot " << a.arg;
      // Held at the gate, the window stands still; the grab may lag a frame.
      const std::function<bool(int, int)> skip = skipFor ? skipFor(a.arg) : nullptr;
      if (!screen.ShowsWhileRunning(program, id, want, grab, skip, 20000, &why)) {
        const std::string kept =
            output + prefix + "_window_" + std::filesystem::path(a.arg).filename().string();
        std::error_code ignored;
        std::filesystem::create_directories(output, ignored);
        std::filesystem::copy_file(grab, kept, std::filesystem::copy_options::overwrite_existing, ignored);
        const std::string headless =
            output + prefix + "_headless_" + std::filesystem::path(a.arg).filename().string();
        std::filesystem::copy_file(a.arg, headless, std::filesystem::copy_options::overwrite_existing, ignored);
        FAIL() << "the window does not show " << a.arg << ": " << why << " (its grab: " << kept
               << ", the headless shot: " << headless << ")";
      }
    }
    ASSERT_TRUE(PassGate(gateB, 60000, alive)) << "the program was not held at the step";
  }
  if (!poweredOff) screen.PressKeys(id, "F7");
  EXPECT_EQ(program.Wait(60000), 0) << "F7 powers off";
  for (const auto& pair : texts) {
    SCOPED_TRACE(pair.second);
    std::ifstream headless(pair.first, std::ios::binary), window(pair.second, std::ios::binary);
    std::stringstream a, b;
    a << headless.rdbuf();
    b << window.rdbuf();
    EXPECT_FALSE(a.str().empty()) << "no headless texts " << pair.first;
    EXPECT_EQ(b.str(), a.str()) << "the window's screen texts differ from the headless run's";
  }
}

// Checks that after each step's keys the program's window on root (a fresh
// copy of the device the headless run used) shows that step's headless
// shot in dir, each key typed at the clock's moment of the headless run.
// skipFor(shot), where given, tells the pixels of a shot left out.
inline void ExpectWindowShowsSteps(
    const std::vector<WindowStep>& steps, const std::string& binDir, const std::string& root,
    const std::string& dir, const std::string& output, const std::string& prefix,
    const std::function<std::function<bool(int, int)>(const std::string&)>& skipFor = nullptr) {
  ExpectWindowFollowsScript(StepsScript(steps, dir), binDir, root, dir, output, prefix, false, {}, skipFor);
}

}  // namespace programtest

#endif  // CORVANE_PROGRAM_TESTS_DESKTOPRUN_H
