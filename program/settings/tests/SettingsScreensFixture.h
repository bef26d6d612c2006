// The settings screens under the window manager, for their tests: a
// program frame with every window type registered (the settings screens
// for real, the others as plain screens), restore ports that answer the
// question from a value and count the forwarding, a Config.xml made of
// elements and read back with xmllint.
#ifndef PROGRAM_SETTINGS_TESTS_SETTINGSSCREENSFIXTURE_H
#define PROGRAM_SETTINGS_TESTS_SETTINGSSCREENSFIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "CAppMainFrame.h"
#include "CWndMng.h"
#include "DeviceProfile.h"
#include "Messagebox.h"
#include "SettingsRestore.h"
#include "SettingsScreens.h"
#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "UApplication.h"
#include "platform/Window.h"

namespace settingstest {

using platform::testing::RunCommand;

const char kConfig[] = "ResidentFlash/UserData/Config/Config.xml";

class Plain : public CBaseWnd {
 public:
  Plain(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
  int CreateMenu() override { return 0; }
};

// Answers the restore question from a queue and records the forwarding.
class Ports : public IRestorePorts {
 public:
  int Ask(int, int) override {
    ++asked;
    return answer;
  }
  int RunningLanguage() override { return 0; }
  void PostRestart() override {}
  INaviSession& Navigation() override { return navi; }
  void StartReceiver() override {}
  void SetSbas(int) override {}
  void SetLocationSystemMask(int) override {}
  int ModuleKind() override { return 0; }
  void ApplyNmeaOutput() override { ++nmea; }
  CWndMng* WndMng() override { return nullptr; }
  int answer = 1;
  int asked = 0;
  int nmea = 0;
  INaviSession navi;
};

class SettingsScreensTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    device_.Put("Drivers/BAT1.txt", "BatteryType=1\n");
    device_.Put("Drivers/KBD1.txt", "KeyClick=0\n");
    gui::SetPauseHook([](DWORD) {});
    for (int t = 2; t <= 58; ++t)
      RegisterWndCreator(t, [](CUWnd* p, int type) -> CBaseWnd* { return new Plain(p, type); });
    RegisterSettingsScreens();
    static std::atomic<int> n{0};
    app_ = new CApp();
    ASSERT_EQ(app_->Create(nullptr, L"settings", (L"SettingsTest" + std::to_wstring(++n)).c_str(), nullptr),
              1);
    frame_ = static_cast<CAppMainFrame*>(GetMainFrame());
    mng_ = static_cast<CWndMng*>(frame_->GetWndMng());
    SetRestorePorts(&ports_);
  }
  void TearDown() override {
    SetRestorePorts(nullptr);
    g_modelClassA = g_modelClassC = false;
    shelltest::EndApplication(app_, frame_);
    for (int t = 1; t <= 58; ++t) RegisterWndCreator(t, nullptr);
    gui::SetPauseHook(nullptr);
    ShellTest::TearDown();
  }
  // A fresh settings file holding these elements ("Section/Key", value).
  void Config(const std::vector<std::pair<std::string, std::string>>& keys) {
    CControlCenter::ReleaseInstance();
    std::vector<std::pair<std::string, std::string>> sections;  // name, elements
    for (const auto& k : keys) {
      const std::string section = k.first.substr(0, k.first.find('/'));
      const std::string name = k.first.substr(k.first.find('/') + 1);
      auto it = sections.begin();
      while (it != sections.end() && it->first != section) ++it;
      if (it == sections.end()) it = sections.insert(sections.end(), {section, ""});
      it->second += "\t\t<" + name + ">" + k.second + "</" + name + ">\n";
    }
    std::string xml = "<config version=\"1.0\">\n";
    for (const auto& s : sections) xml += "\t<" + s.first + ">\n" + s.second + "\t</" + s.first + ">\n";
    device_.Put(kConfig, xml + "</config>\n");
  }
  std::string OnDisk(const std::string& path) {
    std::string out;
    RunCommand("xmllint --xpath 'string(/config/" + path + ")' '" + device_.Host(kConfig) + "'", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  int ActiveType() {
    auto* w = dynamic_cast<CBaseWnd*>(frame_->GetActiveWnd());
    return w ? w->GetWndType() : -99;
  }
  // The screen of that type, opened and shown (OnShow has loaded it).
  template <class W>
  W* Show(int type) {
    auto* w = dynamic_cast<W*>(mng_->ShowWnd(type, nullptr, false));
    EXPECT_NE(w, nullptr);
    return w;
  }
  // Hides the screen as leaving it does (it stores).
  void Leave(CBaseWnd* w) { mng_->CloseWnd(w->GetWidgetID()); }

  CApp* app_ = nullptr;
  CAppMainFrame* frame_ = nullptr;
  CWndMng* mng_ = nullptr;
  Ports ports_;
};

}  // namespace settingstest

#endif  // PROGRAM_SETTINGS_TESTS_SETTINGSSCREENSFIXTURE_H
