// Test support of the tool screens (sun and moon, calculator, trip
// computer): the outdoor screens' fixture with the program's own Chinese
// resource pack bound, so texts are the real ones, and a check that every
// bitmap reference the screens took has been given back when they close.
#ifndef PROGRAM_OUTDOOR_SCREENS_TESTS_TOOLSCREENTEST_H
#define PROGRAM_OUTDOOR_SCREENS_TESTS_TOOLSCREENTEST_H

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "CReskeeper.h"
#include "OutdoorScreenTest.h"

namespace outdoorscreentest {

class ToolScreenTest : public OutdoorScreenTest {
 protected:
  void SetUp() override {
    OutdoorScreenTest::SetUp();
    std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", std::ios::binary);
    ASSERT_TRUE(pack.good());
    device_.Put("APP/Language/Respack.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
    baseline_ = Held();
  }
  void TearDown() override {
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
    EXPECT_EQ(Held(), baseline_) << "bitmap references left";
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
    OutdoorScreenTest::TearDown();
  }
  // The resource manager's reference count of every bitmap held.
  struct RefPeek : CReskeeper {
    static std::map<size_t, int> Held() {
      const auto* k = static_cast<const RefPeek*>(CReskeeper::Instance());
      std::map<size_t, int> held;
      for (size_t i = 0; i < k->m_refs.size(); ++i)
        if (k->m_refs[i] != 0) held[i] = k->m_refs[i];
      return held;
    }
  };
  static std::map<size_t, int> Held() { return RefPeek::Held(); }

  std::map<size_t, int> baseline_;
};

}  // namespace outdoorscreentest

#endif  // PROGRAM_OUTDOOR_SCREENS_TESTS_TOOLSCREENTEST_H
