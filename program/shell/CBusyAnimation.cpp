/*
 * CBusyAnimation.cpp — see CBusyAnimation.h.
 */
#include "CBusyAnimation.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CReskeeper.h"
#include "GuiDraw.h"
#include "ResourceImage.h"
#include "platform/Display.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Resource.h"

namespace {

constexpr int kFirstFrame = 632, kLastFrame = 639;
constexpr DWORD kPeriod = 200;
constexpr unsigned kCentred = 34;

struct Animation {
  HANDLE event = nullptr;  // manual reset: set once, by the stop
  RECT box{0, 0, 0, 0};
  std::vector<HBITMAP> frames;  // composed over the screen's content
  std::thread thread;

  ~Animation() {
    for (HBITMAP b : frames) DeleteObject(b);
    if (event) CloseHandle(event);
  }
};

std::mutex g_lock;  // guards g_current
std::shared_ptr<Animation> g_current;
std::atomic<unsigned> g_copied{0};
std::atomic<DWORD> g_period{kPeriod};

void Run(std::shared_ptr<Animation> a) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = nullptr;
  const int w = a->box.right - a->box.left, h = a->box.bottom - a->box.top;
  size_t i = 0;
  do {
    HGDIOBJ prev = SelectObject(mem, a->frames[i]);
    if (!old) old = prev;
    // One blit, under the screen lock the platform takes for it.
    BitBlt(screen, a->box.left, a->box.top, w, h, mem, 0, 0, SRCCOPY);
    g_copied.fetch_add(1);
    i = (i + 1) % a->frames.size();
  } while (WaitForSingleObject(a->event, g_period.load()) == WAIT_TIMEOUT);
  if (old) SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

// An animation of `count` frames of w x h in the screen's centre, each the
// screen's present content there with draw(i, dc) over it (false: the
// frame is left out); null when no frame was drawn.
template <typename Draw>
std::shared_ptr<Animation> ComposeFrames(int w, int h, int count, Draw draw) {
  auto a = std::make_shared<Animation>();
  const int sw = platform::display::ScreenWidth(), sh = platform::display::ScreenHeight();
  w = std::min(w, sw);
  h = std::min(h, sh);
  a->box = RECT{(sw - w) / 2, (sh - h) / 2, (sw - w) / 2 + w, (sh - h) / 2 + h};
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP background = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, background);
  BitBlt(mem, 0, 0, w, h, screen, a->box.left, a->box.top, SRCCOPY);
  HDC frameDC = CreateCompatibleDC(screen);
  for (int i = 0; i < count; ++i) {
    HBITMAP frame = CreateCompatibleBitmap(screen, w, h);
    if (!frame) continue;
    HGDIOBJ frameOld = SelectObject(frameDC, frame);
    BitBlt(frameDC, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    const bool drawn = draw(i, frameDC, w, h);
    SelectObject(frameDC, frameOld);
    if (drawn) a->frames.push_back(frame);
    else DeleteObject(frame);
  }
  DeleteDC(frameDC);
  SelectObject(mem, old);
  DeleteObject(background);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  if (a->frames.empty()) return nullptr;
  a->event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  return a->event ? a : nullptr;
}

// The frames of the pack over the screen's present content: its "PNG"
// frames (a ring turning in eight steps, 70 x 70 or 70 x 71), else its
// bitmap frames; null when the pack holds none of them.
std::shared_ptr<Animation> Compose() {
  CReskeeper* keeper = CReskeeper::Instance();
  const HMODULE pack = reinterpret_cast<HMODULE>(keeper->GetResDll());
  if (pack && FindResource(pack, MAKEINTRESOURCE(kFirstFrame), L"PNG"))
    return ComposeFrames(70, 71, kLastFrame - kFirstFrame + 1, [pack](int i, HDC dc, int, int) {
      const int id = kFirstFrame + i;
      return DrawImageFromResource(dc, pack, MAKEINTRESOURCE(id), L"PNG", RECT{0, 0, 70, 70 + (id % 2)}) != 0;
    });
  std::vector<std::pair<int, HBITMAP>> held;
  int w = 0, h = 0;
  for (int id = kFirstFrame; id <= kLastFrame; ++id) {
    HBITMAP b = keeper->RequestBmp(id);
    if (!b) continue;
    BITMAP info{};
    if (GetObject(b, sizeof info, &info) == 0) {
      keeper->ReleaseBmp(id);
      continue;
    }
    w = std::max(w, static_cast<int>(info.bmWidth));
    h = std::max(h, static_cast<int>(info.bmHeight));
    held.emplace_back(id, b);
  }
  std::shared_ptr<Animation> a;
  if (!held.empty())
    a = ComposeFrames(w, h, static_cast<int>(held.size()), [&held](int i, HDC dc, int fw, int fh) {
      SafeAlphaBlend(held[i].second, dc, 0, 0, fw, fh, kCentred);
      return true;
    });
  for (const auto& entry : held) keeper->ReleaseBmp(entry.first);
  return a;
}

// Ends the given animation when it is still the running one (null: any).
void StopAnimation(const Animation* only) {
  std::shared_ptr<Animation> a;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_current || (only && g_current.get() != only)) return;
    a = std::move(g_current);
  }
  SetEvent(a->event);
  if (a->thread.joinable()) a->thread.join();
}

}  // namespace

int StartBusyAnimation(int wait, DWORD timeoutMs) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_current) return 0;
  }
  std::shared_ptr<Animation> a = Compose();
  if (!a) return 0;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_current) return 0;
    g_current = a;
    a->thread = std::thread(Run, a);
  }
  if (wait && WaitForSingleObject(a->event, timeoutMs) != WAIT_OBJECT_0) StopAnimation(a.get());
  return 1;
}

void StopBusyAnimation() { StopAnimation(nullptr); }

bool IsBusyAnimationRunning() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_current != nullptr;
}

unsigned BusyAnimationFrameCount() { return g_copied.load(); }

void SetBusyAnimationPeriod(DWORD ms) { g_period.store(ms ? ms : kPeriod); }
