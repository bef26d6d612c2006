// The desktop backend over SDL2.

#include "DisplaySdl.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "UiState.h"
#include "platform/Window.h"

// Last: Xlib's macros (None, Status, ...) must not reach the headers above.
#include <X11/Xlib.h>

namespace platform {
namespace display {
namespace {

SDL_Window* g_window = nullptr;
// The device screen in the window's pixel format, 240 × 320: the 565
// screen is converted into it (with the backlight's dimming), then scaled
// into the window's own surface.  No renderer, so no GL context and none of
// its worker threads.
SDL_Surface* g_frame = nullptr;
// What the window shows: a copy of the screen last presented, the
// brightness it was presented with, and whether the window must be drawn
// again anyway (shown, exposed, resized).
std::vector<uint8_t> g_shown;
int g_shownBrightness = -1;
bool g_exposed = true;
// The event another thread pushes to end the display thread's wait.
std::atomic<Uint32> g_wakeEvent{static_cast<Uint32>(-1)};

// SDL ends a wait by sending an X event to its window through a second
// connection, also for the keys it reads itself.  One sent just before the
// window closes can reach the server after the window is gone: BadWindow,
// read when SDL closes that connection, and Xlib's default handler would end
// the program there, on its way out.  Only that error is let pass; every
// other goes to the handler that was in place (SDL keeps ours as the one to
// give back when it closes).
XErrorHandler g_previousXErrors = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  constexpr int kSendEvent = 25;  // X_SendEvent (Xproto.h clashes with the Windows types)
  if (error->error_code == BadWindow && error->request_code == kSendEvent) return 0;
  return g_previousXErrors ? g_previousXErrors(display, error) : 0;
}

UINT MapKey(SDL_Keycode k) {
  switch (k) {
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_F1: return VK_F1;
    case SDLK_F2: return VK_F2;
    case SDLK_F3: return VK_F3;
    case SDLK_F4: return VK_F4;
    case SDLK_F5: return VK_F5;
    case SDLK_F6: return VK_F6;
    case SDLK_F7: return VK_F7;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_PLUS:
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return VK_SUBTRACT;
  }
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<UINT>('0' + (k - SDLK_0));
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<UINT>('A' + (k - SDLK_a));
  return 0;
}

}  // namespace

bool SdlOpen(const std::string& title, int scale, std::string* error) {
  // The window's framebuffer is the X server's own image, never a texture
  // of an accelerated renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Before SDL starts: it hands back the handler it found when it closes.
  const XErrorHandler previous = XSetErrorHandler(OnXError);
  if (previous != OnXError) g_previousXErrors = previous;
  // A window system that refuses the connection (an X server busy for a
  // moment, seen under load) makes SDL fall back to a driver that shows no
  // window: that is no desktop display.  A few tries over two seconds.
  for (int attempt = 1;; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = SDL_GetError();
    } else {
      const char* driver = SDL_GetCurrentVideoDriver();
      const std::string name = driver ? driver : "";
      if (name != "offscreen" && name != "dummy" && name != "evdev") break;
      *error = "no window system (SDL took its " + name + " driver)";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (attempt == 5) return false;
    SDL_Delay(500);
  }
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  g_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w * scale, h * scale,
                              SDL_WINDOW_HIDDEN);
  SDL_Surface* target = g_window ? SDL_GetWindowSurface(g_window) : nullptr;
  if (target) g_frame = SDL_CreateRGBSurfaceWithFormat(0, w, h, target->format->BitsPerPixel, target->format->format);
  if (!g_frame) {
    *error = SDL_GetError();
    SdlClose();
    return false;
  }
  const Uint32 wakeEvent = SDL_RegisterEvents(1);
  g_wakeEvent = wakeEvent == static_cast<Uint32>(-1) ? static_cast<Uint32>(SDL_USEREVENT) : wakeEvent;
  SDL_ShowWindow(g_window);
  g_exposed = true;
  return true;
}

std::atomic<uint64_t> g_keysUp{0};

uint64_t SdlKeysUp() { return g_keysUp.load(); }

bool SdlPump() {
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == g_wakeEvent.load()) continue;
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      open = false;
    } else if (e.type == SDL_WINDOWEVENT) {
      g_exposed = true;  // shown, exposed, resized: draw the window again
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      UINT vk = MapKey(e.key.keysym.sym);
      if (vk) window::InjectKey(vk, e.type == SDL_KEYDOWN, e.key.repeat != 0);
      if (vk && e.type == SDL_KEYUP) g_keysUp.fetch_add(1);
    }
  }
  return open;
}

void SdlWait(DWORD ms) {
  // SDL waits on the window system's connection and returns on its events
  // or on an event pushed by SdlWake.
  SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<DWORD>(ms, 24u * 3600 * 1000)));
}

void SdlWake() {
  SDL_Event e{};
  e.type = g_wakeEvent.load();
  SDL_PushEvent(&e);
}

std::atomic<int> g_brightness{255};

bool SdlStale() { return g_exposed || g_brightness.load() != g_shownBrightness; }

void SdlSetBrightness(int value) {
  value = value < 0 ? 0 : value > 255 ? 255 : value;
  // The display thread may sleep: it presents the new brightness once woken.
  if (g_brightness.exchange(value) != value) ui::WakeIdleThread();
}

void SdlPresent(const ui::Surface& screen) {
  if (!g_frame) return;
  const int b = g_brightness.load();
  const size_t bytes = static_cast<size_t>(screen.stride()) * static_cast<size_t>(screen.height());
  const auto* bits = static_cast<const uint8_t*>(screen.bits());
  // Nothing changed on the device screen: the window keeps its picture.
  if (!g_exposed && b == g_shownBrightness && g_shown.size() == bytes &&
      std::memcmp(g_shown.data(), bits, bytes) == 0)
    return;
  g_shown.assign(bits, bits + bytes);
  g_shownBrightness = b;
  g_exposed = false;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(screen.bits(), screen.width(),
                                                           screen.height(), 16, screen.stride(),
                                                           SDL_PIXELFORMAT_RGB565);
  SDL_Surface* target = SDL_GetWindowSurface(g_window);  // new after a resize
  if (!source || !target) {
    if (source) SDL_FreeSurface(source);
    g_exposed = true;  // try again at the next present
    return;
  }
  SDL_SetSurfaceColorMod(source, static_cast<Uint8>(b), static_cast<Uint8>(b), static_cast<Uint8>(b));
  SDL_BlitSurface(source, nullptr, g_frame, nullptr);
  SDL_FreeSurface(source);
  SDL_Rect all = {0, 0, target->w, target->h};
  SDL_BlitScaled(g_frame, nullptr, target, &all);
  SDL_UpdateWindowSurface(g_window);
}

void SdlClose() {
  if (g_frame) SDL_FreeSurface(g_frame);
  if (g_window) SDL_DestroyWindow(g_window);
  g_frame = nullptr;
  g_window = nullptr;
  g_shown.clear();
  g_shownBrightness = -1;
  g_exposed = true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace display
}  // namespace platform
