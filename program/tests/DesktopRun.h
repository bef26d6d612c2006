// The program in its SDL2 window under a virtual display, for the tests
// that check the desktop window shows the headless pictures: started on the
// manual clock with a key script that only waits and then takes a shot, so
// keys typed afterwards never reach it while the clock still stands inside
// the first wait.
#ifndef CORVANE_PROGRAM_TESTS_DESKTOPRUN_H
#define CORVANE_PROGRAM_TESTS_DESKTOPRUN_H

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/ProgramRun.h"

namespace programtest {

// The window's id once its key script has reached its end; empty (with
// `why` set) when the window did not come up or the script did not end.
inline std::string StartDesktopProgram(platform::testing::VirtualDisplay& screen, platform::testing::Child& program,
                                       const std::string& binDir, const std::string& root, const std::string& dir,
                                       const std::vector<std::string>& extraArgs, std::string* why) {
  platform::testing::WriteTextFile(dir + "/wait.txt", "wait 3000\nshot " + dir + "/ready.png\n");
  std::vector<std::string> args = {binDir + "/Corvane", "--device-root", root, "--desktop", "--scale", "1",
                                   "--manual-clock", "--keys", dir + "/wait.txt"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  const std::string id = screen.StartWithWindow(
      program, args, {"ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"}, "Corvane", 60000, why);
  if (id.empty()) return id;
  if (!platform::testing::WaitFor([&] { return std::filesystem::exists(dir + "/ready.png"); }, 60000)) {
    *why = "the window's key script did not reach its end";
    return "";
  }
  return id;
}

// Types keys (names as xdotool takes them, separated by spaces) one at a
// time, as a thumb presses them.
inline void TypeInWindow(platform::testing::VirtualDisplay& screen, const std::string& id, const std::string& keys) {
  std::istringstream list(keys);
  for (std::string key; list >> key;) {
    screen.PressKeys(id, key);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
}

// Types keys into window id of program and expects it to show the picture
// in the PNG file shot (skip leaves pixels out); false, with the reason
// reported, when it does not within timeoutMs, so a caller can leave the
// steps that would follow.
inline bool ExpectKeysShow(platform::testing::VirtualDisplay& screen, platform::testing::Child& program,
                           const std::string& id, const std::string& keys, const std::string& shot,
                           const std::string& grab, const std::function<bool(int, int)>& skip = nullptr,
                           int timeoutMs = 60000) {
  platform::Image want;
  if (!platform::testing::ReadPng(shot, &want)) {
    ADD_FAILURE() << "cannot read " << shot;
    return false;
  }
  TypeInWindow(screen, id, keys);
  std::string why;
  if (screen.ShowsWhileRunning(program, id, want, grab, skip, timeoutMs, &why)) return true;
  ADD_FAILURE() << "the window does not show " << shot << ": " << why << " (last grab " << grab << ")";
  return false;
}

// One step of a desktop check: its keys as xdotool names them and as the
// key script writes them, then a shot "<name>.png".
struct WindowStep {
  const char* name;
  const char* xkeys;
  const char* script;
};

// The headless key script of the steps: a first wait, then each step's
// keys and its shot into dir (no power-off).
inline std::string StepsScript(const std::vector<WindowStep>& steps, const std::string& dir) {
  std::string script = "wait 3000\n";
  for (const auto& step : steps) script += std::string(step.script) + "shot " + dir + "/" + step.name + ".png\n";
  return script;
}

// Starts the program in its window on root (a fresh copy of the device the
// headless run used) and checks that after each step's keys the window
// shows that step's headless shot in dir; F7 then powers it off.  Skipped
// where Xvfb cannot start.
inline void ExpectWindowShowsSteps(const std::vector<WindowStep>& steps, const std::string& binDir,
                                   const std::string& root, const std::string& dir) {
  platform::testing::VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start: the desktop window is not checked";
  platform::testing::Child program;
  std::string why;
  const std::string id = StartDesktopProgram(screen, program, binDir, root, dir, {}, &why);
  ASSERT_FALSE(id.empty()) << why;
  const std::string grab = dir + "/grab.png";
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (!ExpectKeysShow(screen, program, id, step.xkeys, dir + "/" + step.name + ".png", grab)) break;
  }
  screen.PressKeys(id, "F7");
  EXPECT_EQ(program.Wait(60000), 0) << "F7 powers off";
}

}  // namespace programtest

#endif  // CORVANE_PROGRAM_TESTS_DESKTOPRUN_H
