/*
 * CNameInputBtn_test.cpp — the name field: the input methods the shared
 * text entry offers per UI language and input settings, the method it
 * falls back to, and the notifications after the entry closes (1049 with
 * the new text, 1050 unchanged); every field relays to one entry.
 */
#include "CNameInputBtn.h"

#include <gtest/gtest.h>

#include <vector>

#include "ShellTestSupport.h"
#include "TextInput.h"
#include "UWnd.h"
#include "platform/Window.h"

namespace {

// Checks how name fields share one text entry and how the settings decide which input methods it
// offers. The first test applies settings to an entry of its own and reads back the enabled
// methods and the current one. The second creates two fields under an Owner, opens and closes the
// shared entry by keys sent to the fields, and reads the outcome from the codes Owner records.
// Owner passes each notification on to CUWnd, so recording does not replace the normal handling.
class Owner : public CUWnd {
 public:
  int OnNotify(TNotifyMessage* m) override {
    if (m->code == NM_NAME_CHANGED || m->code == NM_NAME_UNCHANGED) codes.push_back(m->code);
    return CUWnd::OnNotify(m);
  }
  std::vector<uint32_t> codes;
};

using NameFieldTest = shelltest::ShellTest;

TEST_F(NameFieldTest, MethodsFollowLanguageAndSettings) {
  // The order matches the settings and enabled columns below, and the values are cast to
  // EnumInput, so the three must stay in step.
  enum { PY, BH, NUM, UP, LOW, ENG };
  const struct Case {
    const char* legend;
    int language;
    int settings[6];  // PinYin, BiHua, NUM, ABC, abc, English
    int before;       // the entry's method before
    int enabled[6];   // per method after
    int method;
  } cases[] = {
      {"Chinese UI, defaults", 0, {1, 0, 1, 1, 1, 0}, PY, {1, 0, 1, 1, 1, 0}, PY},
      {"Chinese UI, current method off: pinyin", 0, {1, 0, 1, 1, 0, 0}, LOW, {1, 0, 1, 1, 0, 0}, PY},
      {"Chinese UI, stroke and English on", 0, {0, 1, 0, 0, 0, 1}, BH, {0, 1, 0, 0, 0, 1}, BH},
      {"Chinese UI, pinyin off yet the fallback", 0, {0, 0, 1, 0, 0, 0}, ENG, {0, 0, 1, 0, 0, 0}, PY},
      {"English UI: English words always, pinyin and stroke kept", 1, {0, 0, 1, 1, 1, 0}, PY,
       {1, 1, 1, 1, 1, 1}, ENG},
      {"English UI, digits kept as current", 1, {1, 1, 1, 0, 0, 0}, NUM, {1, 1, 1, 0, 0, 1}, NUM},
      {"English UI, upper case off: English", 1, {1, 1, 1, 0, 1, 0}, UP, {1, 1, 1, 0, 1, 1}, ENG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The settings object is shared between cases; each case writes all six values, so nothing
    // carries over.
    CControlCenter& s = Settings();
    s.SetInputPinYin(static_cast<enOnOFF>(c.settings[0]));
    s.SetInputBiHua(static_cast<enOnOFF>(c.settings[1]));
    s.SetInputNUM(static_cast<enOnOFF>(c.settings[2]));
    s.SetInputABC(static_cast<enOnOFF>(c.settings[3]));
    s.SetInputabc(static_cast<enOnOFF>(c.settings[4]));
    s.SetInputEnglish(static_cast<enOnOFF>(c.settings[5]));
    CTextInput input;
    // Everything starts enabled, so a 0 afterwards comes from ApplyInputSettings. In the fifth
    // case pinyin and stroke are off in the settings but stay 1, as the English UI leaves them as
    // they were.
    for (int m = 0; m < 6; ++m) input.SetEnable(static_cast<EnumInput>(m), 1);
    input.SetMethod(static_cast<EnumInput>(c.before));
    ApplyInputSettings(input, c.language);
    for (int m = 0; m < 6; ++m) EXPECT_EQ(input.GetModePanel()->GetEnable(m), c.enabled[m]) << "method " << m;
    // With upper case current and switched off in the English UI, the method becomes ENG; in the
    // Chinese UI a method that is off gives way to PY, even when pinyin is off too.
    EXPECT_EQ(input.GetMethod(), c.method);
  }
}

TEST_F(NameFieldTest, ClosingTheEntryTellsWhetherTheTextChanged) {
  Owner owner;
  CNameInputBtn a, b;
  a.Create(&owner, RECT{0, 40, 240, 70});
  b.Create(&owner, RECT{0, 80, 240, 110});
  ASSERT_NE(a.GetRelay(), nullptr);
  EXPECT_EQ(a.GetRelay(), b.GetRelay()) << "one entry for every field";
  EXPECT_EQ(a.GetMaxLength(), 256);
  CTextInput* entry = CNameInputBtn::SharedInput();

  a.SetText(L"营地");
  a.SetMaxLength(12);
  ASSERT_EQ(a.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_EQ(entry->GetState(WS_STATE_VISIBLE), 1);
  EXPECT_EQ(entry->GetText(), L"营地") << "the entry starts from the field's text";
  EXPECT_EQ(entry->GetMaxCount(), 12);
  // F3 goes to the field, not to the entry, and the field relays it while the entry is open. The
  // text is still the one it opened with, so the unchanged code follows.
  ASSERT_EQ(a.MessageDispatch(WM_KEYUP, VK_F3, 0), 1);
  EXPECT_EQ(owner.codes, std::vector<uint32_t>{NM_NAME_UNCHANGED});
  EXPECT_EQ(entry->GetState(WS_STATE_VISIBLE), 0);

  owner.codes.clear();
  ASSERT_EQ(b.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_EQ(entry->GetText(), L"") << "the second field's own, empty text";
  // Setting the entry's text directly takes the place of typing; closing then copies it into b,
  // the field that opened the entry, and leaves a alone.
  entry->SetText(L"Hut 7");
  ASSERT_EQ(b.MessageDispatch(WM_KEYUP, VK_F3, 0), 1);
  EXPECT_EQ(owner.codes, std::vector<uint32_t>{NM_NAME_CHANGED});
  EXPECT_EQ(b.GetText(), L"Hut 7");
  EXPECT_EQ(a.GetText(), L"营地");
}

}  // namespace
