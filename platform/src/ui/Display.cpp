// The screen surface, backend choice, screenshots and the key script.

#include "platform/Display.h"

#include <stb/stb_image_write.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "../serial/NmeaReplay.h"
#include "DisplaySdl.h"
#include "GdiObjects.h"
#include "UiState.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/Kernel.h"
#include "platform/Window.h"

namespace platform {
namespace ui {

std::shared_ptr<Surface> ScreenSurface() {
  static std::shared_ptr<Surface> screen(
      Surface::Create(display::ScreenWidth(), display::ScreenHeight(), PixelFormat::Rgb565, true).release());
  return screen;
}

std::recursive_mutex& ScreenMutex() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace ui

namespace display {
namespace {

enum class Cmd { Down, Up, Press, Wait, Shot, Quit, Event, Texts, Typed };

struct Step {
  Cmd cmd;
  UINT key = 0;
  DWORD ms = 0;
  int code = 0;
  std::string file;
  int line = 0;
};

struct State {
  std::mutex lock;
  Backend backend = Backend::Headless;
  bool initialised = false;
  std::string shotFile;
  std::vector<Step> script;
  size_t next = 0;
  bool pressUpPending = false;  // a "press" whose key-up is still to come
  bool waiting = false;
  uint64_t waitUntil = 0;
  std::string errors;
  DWORD thread = 0;
  uint32_t presented = ~0u;
  uint64_t keysUpSeen = 0;        // window key releases a "typed" step has taken
  uint64_t typedSince = 0;        // real ms a "typed" step has waited since, 0 for none
};

std::atomic<TextsWriter> g_textsWriter{nullptr};
std::atomic<CloseHandler> g_closeHandler{nullptr};

State& St() {
  static State* s = new State;  // never destroyed: the display thread may run during exit
  return *s;
}

struct NamedKey {
  const char* name;
  UINT vk;
};

const NamedKey kKeys[] = {
    {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE}, {"LEFT", VK_LEFT},
    {"UP", VK_UP},         {"RIGHT", VK_RIGHT},  {"DOWN", VK_DOWN},     {"BACK", VK_BACK},  {"SPACE", VK_SPACE},
    {"TAB", VK_TAB},       {"SHIFT", VK_SHIFT},  {"CONTROL", VK_CONTROL}, {"MENU", VK_MENU}, {"HOME", VK_HOME},
    {"END", VK_END},       {"PRIOR", VK_PRIOR},  {"NEXT", VK_NEXT},     {"DELETE", VK_DELETE},
};

bool ParseKey(std::string k, UINT* vk) {
  if (k.empty()) return false;
  if (k.size() > 2 && (k[0] == '0') && (k[1] == 'x' || k[1] == 'X')) {
    char* end = nullptr;
    unsigned long v = std::strtoul(k.c_str() + 2, &end, 16);
    if (*end || v > 255) return false;
    *vk = static_cast<UINT>(v);
    return true;
  }
  if (k.size() == 1) {
    char c = k[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
      *vk = static_cast<UINT>(c);
      return true;
    }
    return false;
  }
  bool digits = true;
  for (char c : k) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    unsigned long v = std::strtoul(k.c_str(), nullptr, 10);
    if (v > 255) return false;
    *vk = static_cast<UINT>(v);
    return true;
  }
  for (auto& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (k.compare(0, 3, "VK_") == 0) k = k.substr(3);
  if (k[0] == 'F' && k.size() <= 3) {
    int n = std::atoi(k.c_str() + 1);
    if (n >= 1 && n <= 24 && k.find_first_not_of("0123456789", 1) == std::string::npos) {
      *vk = static_cast<UINT>(VK_F1 + n - 1);
      return true;
    }
  }
  for (const NamedKey& nk : kKeys)
    if (k == nk.name) {
      *vk = nk.vk;
      return true;
    }
  return false;
}

bool ParseScript(const std::string& text, std::vector<Step>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    std::string word, arg, extra;
    if (!(ls >> word)) continue;
    ls >> arg;
    ls >> extra;
    Step s;
    s.line = n;
    auto fail = [&](const char* why) {
      if (error) *error = "key script line " + std::to_string(n) + ": " + why;
      return false;
    };
    if (!extra.empty()) return fail("too many arguments");
    if (word == "down" || word == "up" || word == "press") {
      s.cmd = word == "down" ? Cmd::Down : word == "up" ? Cmd::Up : Cmd::Press;
      if (!ParseKey(arg, &s.key)) return fail("unknown key");
    } else if (word == "wait") {
      char* end = nullptr;
      unsigned long v = arg.empty() ? 0 : std::strtoul(arg.c_str(), &end, 10);
      if (arg.empty() || *end || v > 3600000) return fail("wait needs milliseconds (0 to 3600000)");
      s.cmd = Cmd::Wait;
      s.ms = static_cast<DWORD>(v);
    } else if (word == "shot") {
      if (arg.empty()) return fail("shot needs a file name");
      s.cmd = Cmd::Shot;
      s.file = arg;
    } else if (word == "texts") {
      if (arg.empty()) return fail("texts needs a file name");
      s.cmd = Cmd::Texts;
      s.file = arg;
    } else if (word == "typed") {
      if (!arg.empty()) return fail("typed takes no argument");
      s.cmd = Cmd::Typed;
    } else if (word == "event") {
      if (arg.empty()) return fail("event needs a name");
      s.cmd = Cmd::Event;
      s.file = arg;
    } else if (word == "quit") {
      s.cmd = Cmd::Quit;
      if (!arg.empty()) {
        char* end = nullptr;
        long v = std::strtol(arg.c_str(), &end, 10);
        if (*end) return fail("quit code must be a number");
        s.code = static_cast<int>(v);
      }
    } else {
      return fail("unknown command");
    }
    out->push_back(s);
  }
  return true;
}

void AddError(State& st, const std::string& e) {
  st.errors += e;
  st.errors += '\n';
}

// A wait on the manual clock: the script moves the clock itself, 100 ms a
// step, each once the queue is idle, the replayed receivers have been read
// and no work holds the clock (settled for 30 ms of real time, at most 30 s:
// a loaded machine can starve the reader for seconds), and the script goes
// on only once the epochs of the last step have been read too, so a
// scripted run sees the same ticks and fixes every time.
uint64_t RealMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// 0 once the replays and holds have been settled for 30 ms (or 30 s have
// passed); else how long the caller may sleep before asking again: 5 ms
// while a replay is unread or work holds the clock, the rest of the 30 ms
// once all is settled (a message posted meanwhile wakes the queue sooner).
// Each call releases the replays up to the clock's present time, unless
// work that decides whether the program takes a fix holds the fixes (the
// track list's load): that work then ends before the next fix, on any load.
DWORD ManualSettleWait() {
  static uint64_t settledSince = 0, waitingSince = 0;
  const uint64_t real = RealMs();
  if (!waitingSince) waitingSince = real;
  if (real - waitingSince < 30000) {
    if (!clock::FixesHeld()) serial::ReleaseReplays();
    if (!serial::ReplaysSettled() || clock::Held()) {
      settledSince = 0;
      return 5;
    }
    if (!settledSince) settledSince = real;
    if (real - settledSince < 30) return static_cast<DWORD>(30 - (real - settledSince));
  } else {
    serial::ReleaseReplays();
  }
  settledSince = waitingSince = 0;
  return 0;
}

// Called on the idle queue, so the timers due at the clock's present time
// have run: ManualSettleWait may now release that time's epochs.
DWORD ManualWaitStep(uint64_t left) {
  if (const DWORD wait = ManualSettleWait()) return wait;
  clock::AdvanceMs(std::min<uint64_t>(left, 100));
  return 0;
}

// Runs script steps until one needs the queue to work first.  Returns the
// longest the caller may sleep.
DWORD RunScript() {
  State& st = St();
  for (;;) {
    Step step;
    {
      std::lock_guard<std::mutex> g(st.lock);
      if (st.waiting) {
        uint64_t now = clock::TickMs64();
        if (now < st.waitUntil) {
          // Real time: sleep to the end of the wait (a clock jump wakes the
          // queue, which runs this again).
          if (!clock::IsManual()) return static_cast<DWORD>(std::min<uint64_t>(st.waitUntil - now, 3600 * 1000));
          return ManualWaitStep(st.waitUntil - now);
        }
        if (clock::IsManual()) {
          if (const DWORD wait = ManualSettleWait()) return wait;
        }
        st.waiting = false;
      }
      // "typed": held until a key typed into the desktop window has come up
      // (at most 20 s); the key is handled before the next step, as the
      // queue runs the script only when idle.
      if (!st.pressUpPending && st.next < st.script.size() && st.script[st.next].cmd == Cmd::Typed) {
        const uint64_t up = SdlKeysUp();
        if (st.backend == Backend::Desktop && up <= st.keysUpSeen) {
          const uint64_t real = RealMs();
          if (!st.typedSince) st.typedSince = real;
          if (real - st.typedSince < 20000) return 5;
          AddError(st, "key script line " + std::to_string(st.script[st.next].line) + ": no key typed in the window");
        }
        st.keysUpSeen = up;
        st.typedSince = 0;
        ++st.next;
        continue;
      }
      if (st.pressUpPending) {
        st.pressUpPending = false;
        step = st.script[st.next - 1];
        step.cmd = Cmd::Up;
      } else {
        if (st.next >= st.script.size()) return INFINITE;
        step = st.script[st.next++];
      }
      if (step.cmd == Cmd::Press) st.pressUpPending = true;
      if (step.cmd == Cmd::Wait) {
        st.waiting = true;
        st.waitUntil = clock::TickMs64() + step.ms;
        continue;
      }
    }
    switch (step.cmd) {
      case Cmd::Down:
      case Cmd::Press:
      case Cmd::Up:
        if (!window::InjectKey(step.key, step.cmd != Cmd::Up)) {
          std::lock_guard<std::mutex> g(st.lock);
          AddError(st, "key script line " + std::to_string(step.line) + ": no window takes keys");
          continue;
        }
        return 0;  // let the queue hand the key out first
      case Cmd::Shot: {
        std::string err;
        if (!SaveScreenshot(step.file, &err)) {
          std::lock_guard<std::mutex> g(st.lock);
          AddError(st, "key script line " + std::to_string(step.line) + ": " + err);
        }
        continue;
      }
      case Cmd::Texts: {
        std::string err = "no texts writer installed";
        const TextsWriter writer = g_textsWriter.load();
        if (!writer || !writer(step.file, &err)) {
          std::lock_guard<std::mutex> g(st.lock);
          AddError(st, "key script line " + std::to_string(step.line) + ": " + err);
        }
        continue;
      }
      case Cmd::Event: {
        // Sets an event the program made (the USB cable's, for one).
        HANDLE e = OpenEvent(0, FALSE, Utf8ToWide(step.file).c_str());
        if (e) {
          SetEvent(e);
          CloseHandle(e);
        } else {
          std::lock_guard<std::mutex> g(st.lock);
          AddError(st, "key script line " + std::to_string(step.line) + ": no event " + step.file);
        }
        continue;
      }
      case Cmd::Quit: PostQuitMessage(step.code); return 0;
      case Cmd::Wait:
      case Cmd::Typed: break;
    }
  }
}

// SIGUSR1 on the desktop emulator stands for the USB cable: the handler
// only marks it, the display thread sets the program's event when idle.
volatile std::sig_atomic_t g_usbSignal = 0;
void OnUsbSignal(int) { g_usbSignal = 1; }

void SetUsbEvent() {
  g_usbSignal = 0;
  if (HANDLE e = OpenEvent(0, FALSE, L"USB_PLUGIN_EVENT")) {
    SetEvent(e);
    CloseHandle(e);
  }
}

// The screen was drawn on: another thread's drawing (the busy animation's)
// wakes the display thread, which may sleep until its next event.
void ScreenTouched() {
  static thread_local const bool display = GetCurrentThreadId() == St().thread;
  if (!display) ui::WakeIdleThread();
}

DWORD IdleWork() {
  State& st = St();
  if (g_usbSignal) SetUsbEvent();
  DWORD limit = RunScript();
  if (st.backend == Backend::Desktop) {
    if (!SdlPump()) RequestClose();  // window closed: the power key
    uint32_t gen = ui::ScreenSurface()->generation();
    if (gen != st.presented || SdlStale()) {
      {
        std::lock_guard<std::recursive_mutex> screen(ui::ScreenMutex());
        SdlPresent(*ui::ScreenSurface());
      }
      st.presented = gen;
    }
    // The thread sleeps in SDL's wait, which the window's events, a posted
    // message, a drawing from another thread or a new brightness end.  The
    // USB signal cannot end it: it is seen within a second.
    limit = std::min<DWORD>(limit, 1000);
  }
  return limit;
}

int EnvScale() {
  const char* v = std::getenv("CORVANE_DISPLAY_SCALE");
  int s = v ? std::atoi(v) : 0;
  return s >= 1 && s <= 8 ? s : 2;
}

}  // namespace

void SetTextsWriter(TextsWriter writer) { g_textsWriter.store(writer); }

void SetCloseHandler(CloseHandler handler) { g_closeHandler.store(handler); }

void RequestClose() {
  const CloseHandler handler = g_closeHandler.load();
  if (!handler || !handler()) PostQuitMessage(0);
}

int ScreenWidth() { return 240; }
int ScreenHeight() { return 320; }

bool ParseCommandLine(int& argc, char** argv, Options* o, std::string* error) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* dst) {
      if (i + 1 >= argc) {
        if (error) *error = a + " needs a value";
        return false;
      }
      *dst = argv[++i];
      return true;
    };
    if (a == "--headless") {
      o->backendGiven = true;
      o->backend = Backend::Headless;
    } else if (a == "--desktop") {
      o->backendGiven = true;
      o->backend = Backend::Desktop;
    } else if (a == "--keys") {
      if (!value(&o->keysFile)) return false;
    } else if (a == "--shot") {
      if (!value(&o->shotFile)) return false;
    } else if (a == "--scale") {
      std::string v;
      if (!value(&v)) return false;
      o->scale = std::atoi(v.c_str());
      if (o->scale < 1 || o->scale > 8) {
        if (error) *error = "--scale must be 1 to 8";
        return false;
      }
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  argv[argc] = nullptr;
  return true;
}

bool Init(const Options& o, std::string* error) {
  State& st = St();
  Backend b = o.backend;
  bool explicitChoice = o.backendGiven;
  if (!explicitChoice) {
    const char* env = std::getenv("CORVANE_DISPLAY");
    if (env && std::strcmp(env, "headless") == 0) {
      b = Backend::Headless;
      explicitChoice = true;
    } else if (env && std::strcmp(env, "desktop") == 0) {
      b = Backend::Desktop;
      explicitChoice = true;
    } else {
      const char* d = std::getenv("DISPLAY");
      b = d && *d ? Backend::Desktop : Backend::Headless;
    }
  }
  if (!o.keysFile.empty() && !LoadKeyScriptFile(o.keysFile, error)) return false;
  ui::ScreenSurface();
  if (b == Backend::Desktop) {
    std::string err;
    if (!SdlOpen(o.title, o.scale ? o.scale : EnvScale(), &err)) {
      if (explicitChoice) {
        if (error) *error = "desktop display: " + err;
        return false;
      }
      b = Backend::Headless;
    }
  }
  {
    std::lock_guard<std::mutex> g(st.lock);
    st.backend = b;
    st.shotFile = o.shotFile;
    st.initialised = true;
    st.thread = GetCurrentThreadId();
  }
  ui::ThisQueue();
  ui::SetIdleHook(GetCurrentThreadId(), &IdleWork);
  if (b == Backend::Desktop) {
    ui::SetQueueSleep(&SdlWait, &SdlWake);
    ui::ScreenSurface()->SetTouchHook(&ScreenTouched);
    struct sigaction sa {};
    sa.sa_handler = &OnUsbSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
  }
  return true;
}

bool Shutdown(std::string* error) {
  State& st = St();
  std::string shot;
  Backend b;
  {
    std::lock_guard<std::mutex> g(st.lock);
    shot = st.shotFile;
    b = st.backend;
    st.initialised = false;
    st.backend = Backend::Headless;
  }
  ui::SetIdleHook(0, nullptr);
  if (b == Backend::Desktop) {
    ui::ScreenSurface()->SetTouchHook(nullptr);
    ui::SetQueueSleep(nullptr, nullptr);
    SdlClose();
  }
  if (!shot.empty()) return SaveScreenshot(shot, error);
  return true;
}

Backend Current() {
  std::lock_guard<std::mutex> g(St().lock);
  return St().backend;
}

void LockScreen() { ui::ScreenMutex().lock(); }
void UnlockScreen() { ui::ScreenMutex().unlock(); }

bool SaveScreenshot(const std::string& hostPath, std::string* error) {
  auto s = ui::ScreenSurface();
  int w = s->width(), h = s->height();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = s->GetArgb(x, y);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = (c >> 16) & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = c & 0xFF;
    }
  if (!stbi_write_png(hostPath.c_str(), w, h, 3, rgb.data(), w * 3)) {
    if (error) *error = "cannot write " + hostPath;
    return false;
  }
  return true;
}

COLORREF ScreenPixel(int x, int y) {
  auto s = ui::ScreenSurface();
  if (x < 0 || y < 0 || x >= s->width() || y >= s->height()) return CLR_INVALID;
  return ui::ArgbToColorref(s->GetArgb(x, y));
}

bool LoadKeyScript(const std::string& text, std::string* error) {
  std::vector<Step> steps;
  if (!ParseScript(text, &steps, error)) return false;
  State& st = St();
  std::lock_guard<std::mutex> g(st.lock);
  st.script = std::move(steps);
  serial::PaceReplaysByScript(clock::IsManual() && !st.script.empty());
  st.next = 0;
  st.pressUpPending = false;
  st.waiting = false;
  st.errors.clear();
  return true;
}

bool LoadKeyScriptFile(const std::string& hostPath, std::string* error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read key script " + hostPath;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return LoadKeyScript(ss.str(), error);
}

void RunScriptOnThisThread() {
  ui::ThisQueue();
  ui::SetIdleHook(GetCurrentThreadId(), &IdleWork);
}

bool ScriptFinished() {
  State& st = St();
  std::lock_guard<std::mutex> g(st.lock);
  return st.next >= st.script.size() && !st.pressUpPending && !st.waiting;
}

std::string ScriptErrors() {
  std::lock_guard<std::mutex> g(St().lock);
  return St().errors;
}

}  // namespace display
}  // namespace platform
