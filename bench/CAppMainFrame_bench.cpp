/*
 * CAppMainFrame_bench.cpp — one key message through the program's frame
 * procedure (monitor, framework, the frame's own cases) beside the same
 * message through the framework's frame procedure alone, on one frame with
 * a screen that takes nothing.  The difference is the frame's own cost per
 * message.  A third run puts the system monitor's seven handlers in front,
 * as the program has them.
 */
#include <benchmark/benchmark.h>

#include "CAppMainFrame.h"
#include "CSysMonitor.h"
#include "CWndMng.h"
#include "PeerRatio.h"
#include "UApplication.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

// Sees every message and takes none, as a monitor between its events.
class PassingMonitor : public IFrameMonitor {
 public:
  int OnMessage(UINT message, WPARAM, LPARAM) override {
    seen += message != 0;
    return 0;
  }
  long seen = 0;
};

class IdleScreen : public CBaseWnd {
 public:
  IdleScreen(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
};

CAppMainFrame* Frame() {
  static CAppMainFrame* frame = []() -> CAppMainFrame* {
    static platform::testing::TempDeviceRoot device("framebench.");
    auto* app = new CApp();
    if (!app->Create(nullptr, L"bench", L"FRAMEBENCH", nullptr)) return nullptr;
    auto* f = static_cast<CAppMainFrame*>(GetMainFrame());
    RegisterWndCreator(WND_ID_MAIN, [](CUWnd* parent, int type) -> CBaseWnd* { return new IdleScreen(parent, type); });
    auto* mng = static_cast<CWndMng*>(f->GetWndMng());
    mng->AddWindow(WND_ID_MAIN);
    mng->ShowWnd(WND_ID_MAIN, nullptr, false);
    static PassingMonitor monitor;
    CAppMainFrame::SetMonitor(&monitor);
    return f;
  }();
  return frame;
}

// A key no one takes, so both procedures walk their whole way.
constexpr WPARAM kIdleKey = 'Z';

void BM_Message_Frame(benchmark::State& state) {
  CAppMainFrame* f = Frame();
  if (!f) return state.SkipWithError("no window");
  for (auto _ : state) benchmark::DoNotOptimize(f->MainFrameProc(WM_KEYUP, kIdleKey, 0));
  state.SetItemsProcessed(state.iterations());
}

void BM_Message_Framework(benchmark::State& state) {
  CAppMainFrame* f = Frame();
  if (!f) return state.SkipWithError("no window");
  for (auto _ : state) benchmark::DoNotOptimize(f->IUMainFrame::MainFrameProc(WM_KEYUP, kIdleKey, 0));
  state.SetItemsProcessed(state.iterations());
}

void BM_Message_SevenHandlers(benchmark::State& state) {
  CAppMainFrame* f = Frame();
  if (!f) return state.SkipWithError("no window");
  CAppMainFrame::SetMonitor(CSysMonitor::Instance());
  for (auto _ : state) benchmark::DoNotOptimize(f->MainFrameProc(WM_KEYUP, kIdleKey, 0));
  state.SetItemsProcessed(state.iterations());
  static PassingMonitor passing;
  CAppMainFrame::SetMonitor(&passing);
}

BENCHMARK(BM_Message_Frame);
BENCHMARK(BM_Message_SevenHandlers);
BENCHMARK(BM_Message_Framework);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_Frame", "_Framework"}, {"_SevenHandlers", "_Framework"}}); }
