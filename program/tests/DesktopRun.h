// The program in its SDL2 window under a virtual display, for the tests
// that check the desktop window shows the headless pictures: started on the
// manual clock with a key script that only waits and then takes a shot, so
// keys typed afterwards never reach it while the clock still stands inside
// the first wait.
#ifndef CORVANE_PROGRAM_TESTS_DESKTOPRUN_H
#define CORVANE_PROGRAM_TESTS_DESKTOPRUN_H

#include <chrono>
#include <filesystem>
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

}  // namespace programtest

#endif  // CORVANE_PROGRAM_TESTS_DESKTOPRUN_H
