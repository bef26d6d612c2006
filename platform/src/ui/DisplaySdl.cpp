// The desktop backend over SDL2.

#include "DisplaySdl.h"

#include <SDL.h>

#include <atomic>

#include "platform/Window.h"

namespace platform {
namespace display {
namespace {

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;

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
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  // Created hidden and untitled: making a renderer may replace the window
  // (SDL recreates it for an OpenGL-backed surface), so the window gets its
  // title and is shown only once it is the one that stays.
  g_window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              GetSystemMetrics(SM_CXSCREEN) * scale, GetSystemMetrics(SM_CYSCREEN) * scale,
                              SDL_WINDOW_HIDDEN);
  if (g_window) g_renderer = SDL_CreateRenderer(g_window, -1, 0);
  if (!g_renderer && g_window) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
  if (g_renderer)
    g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (!g_texture) {
    *error = SDL_GetError();
    SdlClose();
    return false;
  }
  SDL_RenderSetLogicalSize(g_renderer, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  SDL_SetWindowTitle(g_window, title.c_str());
  SDL_ShowWindow(g_window);
  return true;
}

bool SdlPump() {
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      open = false;
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      UINT vk = MapKey(e.key.keysym.sym);
      if (vk) window::InjectKey(vk, e.type == SDL_KEYDOWN, e.key.repeat != 0);
    }
  }
  return open;
}

std::atomic<int> g_brightness{255};

void SdlSetBrightness(int value) { g_brightness = value < 0 ? 0 : value > 255 ? 255 : value; }

void SdlPresent(const ui::Surface& screen) {
  if (!g_texture) return;
  const Uint8 b = static_cast<Uint8>(g_brightness.load());
  SDL_SetTextureColorMod(g_texture, b, b, b);
  SDL_UpdateTexture(g_texture, nullptr, screen.bits(), screen.stride());
  SDL_RenderClear(g_renderer);
  SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
  SDL_RenderPresent(g_renderer);
}

void SdlClose() {
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  if (g_window) SDL_DestroyWindow(g_window);
  g_texture = nullptr;
  g_renderer = nullptr;
  g_window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace display
}  // namespace platform
