/*
 * main.cpp — the program's entry: takes the device-root and display options,
 * opens the display and runs WinMain, whose start-up body records how the
 * program ended.  The process exit status tells that ending:
 *   0 power-off, 1 restart, 2 hand-over to the USB program,
 *   3 a start-up failure (window, settings or module group);
 * 64 for bad options or a display that cannot open.
 * --allocator prints the process allocator ("jemalloc" or "system") and
 * ends.  A restart in the desktop window without a key script starts the
 * program again with the same options, as the device reboots; headless
 * and scripted runs end with the status.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RealStartupPorts.h"
#include "Startup.h"
#include "UserScreenKit.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/DevicePath.h"
#include "platform/Window.h"

namespace {
EnEnding g_ending = EnEnding::StartupFailed;
}

int WinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int showCommand) {
  RealStartupPorts ports;
  g_ending = RunStartup(ports, instance, showCommand).ending;
  return -1;
}

// Takes --manual-clock out of argv: the clock moves only with the key
// script's waits (repeatable scripted runs).
bool TakeManualClock(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--manual-clock") != 0) continue;
    for (int j = i; j + 1 <= argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

// Takes --open-window N out of argv: window type N opens over the first
// page once the program has booted.  False for a missing or bad number.
bool TakeOpenWindow(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--open-window") != 0) continue;
    char* end = nullptr;
    const long type = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
    if (!end || *end || type < 1 || type > 58) return false;
    SetStartWindow(static_cast<int>(type));
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    return true;
  }
  return true;
}

// The process allocator: "jemalloc" when its mallctl is bound, else
// "system" (the C library's, or the sanitizer's in the sanitizer build).
const char* AllocatorName() { return dlsym(RTLD_DEFAULT, "mallctl") ? "jemalloc" : "system"; }

// Runs the program again in this process with the arguments it started
// with; returns only when that fails.
void StartAgain(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  execv("/proc/self/exe", argv.data());
  std::perror("Corvane: restart");
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--allocator") == 0) {
    std::printf("%s\n", AllocatorName());
    return 0;
  }
  const std::vector<std::string> startArgs(argv, argv + argc);
  platform::ParseCommandLine(argc, argv);  // --device-root
  if (TakeManualClock(argc, argv)) platform::clock::SetManual(true);
  platform::display::Options options;
  std::string error;
  if (!TakeOpenWindow(argc, argv)) error = "--open-window needs a window type 1-58";
  if (!error.empty() || !platform::display::ParseCommandLine(argc, argv, &options, &error) || argc > 1) {
    std::fprintf(stderr, "Corvane: %s\nusage: Corvane [--device-root DIR] [--headless|--desktop] [--scale N] "
                 "[--keys FILE] [--shot FILE] [--manual-clock] [--open-window N]\n", error.empty() ? "unknown option" : error.c_str());
    return 64;
  }
  if (!platform::display::Init(options, &error)) {
    std::fprintf(stderr, "Corvane: %s\n", error.c_str());
    return 64;
  }
  WinMain(nullptr, nullptr, nullptr, SW_SHOW);
  const bool window = platform::display::Current() == platform::display::Backend::Desktop;
  if (!platform::display::Shutdown(&error)) std::fprintf(stderr, "Corvane: %s\n", error.c_str());
  const std::string scriptErrors = platform::display::ScriptErrors();
  if (!scriptErrors.empty()) std::fprintf(stderr, "Corvane: %s", scriptErrors.c_str());
  if (g_ending == EnEnding::Restart && window && options.keysFile.empty()) StartAgain(startArgs);
  return static_cast<int>(g_ending);
}
