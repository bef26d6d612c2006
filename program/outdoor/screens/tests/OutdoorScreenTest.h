// Test support of the tool and sensor screens: the application and its
// window manager over a fresh device root (outdoortest::OutdoorTest, manual
// clock), every other window type a plain screen, the outdoor screens
// registered, the restore question and the message boxes answered from the
// test and recorded, Config.xml written and read back with xmllint.
#ifndef PROGRAM_OUTDOOR_SCREENS_TESTS_OUTDOORSCREENTEST_H
#define PROGRAM_OUTDOOR_SCREENS_TESTS_OUTDOORSCREENTEST_H

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "CAppMainFrame.h"
#include "CWndMng.h"
#include "DeviceProfile.h"
#include "Messagebox.h"
#include "OutdoorScreenKit.h"
#include "OutdoorScreens.h"
#include "OutdoorTestSupport.h"
#include "SettingsRestore.h"
#include "SettingsScreensFixture.h"
#include "UApplication.h"
#include "platform/Window.h"
#include "platform/testing/ProgramRun.h"
#include "tests/AppTestSupport.h"

namespace outdoorscreentest {

// A stand-in window and the restore ports, as the settings screens' tests
// have them.
using Plain = settingstest::Plain;
using Ports = settingstest::Ports;

struct Box {
  int title, text, buttons;
  std::wstring words;  // the text shown
};

class OutdoorScreenTest : public outdoortest::OutdoorTest {
 protected:
  static constexpr const char* kConfig = "ResidentFlash/UserData/Config/Config.xml";

  void SetUp() override {
    OutdoorTest::SetUp();
    g_modelClassA = g_modelClassB = g_modelClassC = false;
    gui::SetPauseHook([](DWORD) {});
    for (int t = 2; t <= 58; ++t)
      RegisterWndCreator(t, [](CUWnd* p, int type) -> CBaseWnd* { return new Plain(p, type); });
    RegisterOutdoorScreens();
    static std::atomic<int> n{0};
    app_ = new CApp();
    ASSERT_EQ(app_->Create(nullptr, L"outdoor", (L"OutdoorTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    frame_ = static_cast<CAppMainFrame*>(GetMainFrame());
    mng_ = static_cast<CWndMng*>(frame_->GetWndMng());
    SetRestorePorts(&ports_);
    outdoorscreens::SetBoxHook([this](int title, int text, const std::wstring& words, int buttons) -> int {
      boxes_.push_back({title, text, buttons, words});
      if (answers_.empty()) return buttons & MB_BUTTON_OK ? MB_BUTTON_OK : MB_BUTTON_CANCEL;
      const int a = answers_.front();
      answers_.pop_front();
      return a;
    });
  }
  void TearDown() override {
    outdoorscreens::SetBoxHook(nullptr);
    SetRestorePorts(nullptr);
    g_modelClassA = g_modelClassB = g_modelClassC = false;
    shelltest::EndApplication(app_, frame_);
    for (int t = 1; t <= 58; ++t) RegisterWndCreator(t, nullptr);
    gui::SetPauseHook(nullptr);
    OutdoorTest::TearDown();
  }
  // A fresh settings file of these elements.
  void Config(const std::string& elements) {
    CControlCenter::ReleaseInstance();
    device_.Put(kConfig, "<config version=\"1.0\">\n" + elements + "</config>\n");
  }
  std::string OnDisk(const std::string& path) {
    std::string out;
    platform::testing::RunCommand(
        "xmllint --xpath 'string(/config/" + path + ")' '" + device_.Host(kConfig) + "' 2>/dev/null", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  int ActiveType() {
    auto* w = dynamic_cast<CBaseWnd*>(frame_->GetActiveWnd());
    return w ? w->GetWndType() : -99;
  }
  template <class W>
  W* Show(int type) {
    auto* w = dynamic_cast<W*>(mng_->ShowWnd(type, nullptr, false));
    EXPECT_NE(w, nullptr);
    return w;
  }
  void Leave(CBaseWnd* w) { mng_->CloseWnd(w->GetWidgetID()); }

  CApp* app_ = nullptr;
  CAppMainFrame* frame_ = nullptr;
  CWndMng* mng_ = nullptr;
  Ports ports_;
  std::vector<Box> boxes_;
  std::deque<int> answers_;  // the boxes' answers in turn; then OK, or Cancel
};

}  // namespace outdoorscreentest

#endif  // PROGRAM_OUTDOOR_SCREENS_TESTS_OUTDOORSCREENTEST_H
