/*
 * Paneworks_bench.cpp — the GUI framework's hot paths:
 *   - FT_DrawText of a 20-character Chinese line and of a Latin line into
 *     the main frame's 565 drawing surface, beside sde::CSdeFont::DrawTextW
 *     drawing the same characters at the same places on the same surface
 *     (the peer: the renderer called directly, under its lock);
 *   - MyGetMessage thinning a burst of 50 queued messages behind a key-down;
 *   - a full-screen Invalidate of the main frame (frames per second).
 * Run: build/bin/Paneworks_bench (Release build for figures).
 */
#include <cwchar>
#include <filesystem>
#include <memory>

#include "GuiDraw.h"
#include "GuiBenchFrame.h"
#include "PeerRatio.h"
#include "UApplication.h"
#include "platform/Platform.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSdeFont.h"

namespace {

const wchar_t kChinese[] = L"北京市东城区第一加油站旁边的停车场入口";
const wchar_t kLatin[] = L"Vaduz, Staedtle 12 - P";

IUMainFrame* Ready() { return guibench::Frame(); }

void FtDrawText(benchmark::State& state, const wchar_t* text) {
  IUMainFrame* f = Ready();
  if (!f) return state.SkipWithError("UI font missing");
  FT_SetFontSize(16, 16);
  FT_SetTextColor(0xFFFFFF);
  const RECT r = {0, 100, 240, 130};
  for (auto _ : state) benchmark::DoNotOptimize(FT_DrawText(f->GetDC(), text, -1, r, 0x01));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::wcslen(text)));
}

// The same characters at the same places, through the renderer directly.
void RendererDirect(benchmark::State& state, const wchar_t* text) {
  IUMainFrame* f = Ready();
  if (!f) return state.SkipWithError("UI font missing");
  sde::tagUIDRAW target;
  target.width = f->GetFrameWidth();
  target.height = f->GetFrameHeight();
  target.bpp = 16;
  target.pitch = ((target.width * 16 + 31) / 32) * 4;
  target.pixels = reinterpret_cast<unsigned char*>(f->GetBufferByDC(f->GetDC()));
  const int n = static_cast<int>(std::wcslen(text));
  for (auto _ : state) {
    sde::CSdeFont::SetEvent(1);
    sde::CSdeFont::SetFontSize(16, 16);
    sde::CSdeFont::SetTextColor(0xFFFFFF);
    const int h = sde::CSdeFont::GetTextHeight(), g = sde::CSdeFont::GetTextLineGap();
    int x = 0;
    const int y = (100 + 130 + g - h) / 2;
    for (int i = 0; i < n; ++i) {
      const int w = sde::CSdeFont::GetTextWidth(&text[i], 1);
      if (x + w > 240) break;
      sde::tagRECT_I box;
      sde::CSdeFont::GetCharRect(text[i], box);
      box.right += x - box.left, box.bottom += y - box.top, box.left = x, box.top = y;
      sde::CSdeFont::DrawTextW(&target, text[i], &box, sde::CSdeFont::kDrawBeyond);
      x += w;
    }
    sde::CSdeFont::PrevTextColor();
    sde::CSdeFont::SetEvent(0);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void Burst(benchmark::State& state) {
  IUMainFrame* f = Ready();
  if (!f) return state.SkipWithError("UI font missing");
  HWND w = f->GetWnd();
  ValidateRect(w, nullptr);
  MSG m;
  for (auto _ : state) {
    state.PauseTiming();
    PostMessage(w, WM_KEYDOWN, VK_DOWN, 0);
    for (int i = 0; i < 50; ++i) PostMessage(w, i % 5 == 0 ? 1058u : (i % 2 ? UINT(WM_KEYDOWN) : UINT(UM_GPS_FIX)), i, 0);
    state.ResumeTiming();
    MyGetMessage(&m, nullptr, 0, 0);
    state.PauseTiming();
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    state.ResumeTiming();
  }
}

void FullScreenInvalidate(benchmark::State& state) {
  IUMainFrame* f = Ready();
  if (!f) return state.SkipWithError("UI font missing");
  for (auto _ : state) f->Invalidate();
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(FtDrawText, chinese, kChinese);
BENCHMARK_CAPTURE(RendererDirect, chinese, kChinese);
BENCHMARK_CAPTURE(FtDrawText, latin, kLatin);
BENCHMARK_CAPTURE(RendererDirect, latin, kLatin);
BENCHMARK(Burst);
BENCHMARK(FullScreenInvalidate);

}  // namespace

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv, {{"FtDrawText", "RendererDirect"}});
}
