// The calculator: the worked examples and edge cases as one table, 2,000
// seeded key sequences against a model of the keys written apart in Python
// (tests/data/calc_model.py), the keypad's arrow moves from every button,
// its layout, and Return on the keypad pressing the focused button.
#include "CCalculatorWnd.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CCalcKeypad.h"
#include "OutdoorScreenKit.h"
#include "ToolScreenTest.h"

namespace {

using outdoorscreentest::ToolScreenTest;

// The keypad index of a key letter (as the model names them).
int IndexOf(char key) {
  switch (key) {
    case 'C': return 0;
    case 'c': return 1;
    case 'r': return 2;
    case 'M': return 3;
    case 'E': return 4;
    case 'N': return 5;
    case '/': return 6;
    case '*': return 7;
    case '-': return 11;
    case '+': return 15;
    case '=': return 19;
    case '0': return 20;
    case '.': return 21;
    default: break;
  }
  static const int kDigits[10] = {20, 16, 17, 18, 12, 13, 14, 8, 9, 10};
  return key >= '0' && key <= '9' ? kDigits[key - '0'] : -1;
}

class CalculatorTest : public ToolScreenTest {
 protected:
  CCalculatorWnd* Open() { return Show<CCalculatorWnd>(51); }
  // What the display shows after each key; messages as E358 / E359.
  std::vector<std::string> Type(CCalculatorWnd* w, const std::string& keys) {
    const std::wstring divisor = outdoorscreens::PackText(358), range = outdoorscreens::PackText(359);
    std::vector<std::string> shown;
    for (char k : keys) {
      w->Press(IndexOf(k));
      const std::wstring& s = w->GetShown();
      shown.push_back(s == divisor ? "E358" : s == range ? "E359" : std::string(s.begin(), s.end()));
    }
    return shown;
  }
};

TEST_F(CalculatorTest, WorkedExamplesAndEdgeCases) {
  ASSERT_EQ(outdoorscreens::PackText(358), L"除数不能为0");
  const struct {
    const char* keys;
    const char* shown;  // after the last key
  } cases[] = {
      {"2+3*", "5"},                  // applied in order, no precedence
      {"2+3*4=", "20"},
      {"10/4=", "2.5"},
      {"1/3=", "0.333333"},
      {"5+=", "10"},                  // "=" takes the display as operand
      {"5+==", "15"},                 // and repeats it
      {"7/0=", "E358"},
      {"99999999999*10=", "E359"},
      {"7/0=5", "5"},                 // the next calculation starts afresh
      {"999999999999", "99999999999"},  // the twelfth character is refused
      {"1234567890N1", "-1234567890"},  // so is one after a sign and ten digits
      {"1.23456789012", "1.234567890"},
      {"00", "0"},
      {".", "0."},
      {"1..5", "1.5"},
      {"12=3", "3"},                  // a digit after "=" starts a new calculation
      {"2+3=*2=", "10"},              // an operator continues with the result
      {"5+N", "0"},
      {"N", "0"},                     // the sign of zero is not shown
      {"1-1=", "0"},
      {"0-0.000001/3=", "0"},         // a negative result below six decimals is 0
      {"2.5M1Mr", "3.5"},
      {"2.5Mcr", "0"},
      {"1/0.00000001=", "E358"},
      {"1/0.0000001=", "10000000"},
      {"2.50+", "2.5"},
      {"8-3E1=", "7"},
      {"7/0=c", "E358"},              // the message stays until the display changes
  };
  for (const auto& c : cases) {
    CCalculatorWnd* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Type(w, c.keys).back(), c.shown) << c.keys;
    Leave(w);
  }
}

TEST_F(CalculatorTest, SeededSequencesAgreeWithTheModel) {
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 '" + std::string(CORVANE_SOURCE_DIR) +
                                                 "/program/outdoor/screens/tests/data/calc_model.py' 9301 2000",
                                             &out));
  CCalculatorWnd* w = Open();
  ASSERT_NE(w, nullptr);
  w->SetStateVisable(0);  // no painting: the texts are compared
  std::istringstream lines(out);
  std::string line;
  int sequences = 0, failures = 0;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string keys = line.substr(0, tab);
    // Clear and memory clear bring back the state of a fresh screen.
    Type(w, "Cc");
    std::string joined;
    for (const std::string& s : Type(w, keys)) joined += (joined.empty() ? "" : "|") + s;
    ++sequences;
    if (joined != line.substr(tab + 1) && ++failures <= 5)
      ADD_FAILURE() << keys << "\n ours  " << joined << "\n model " << line.substr(tab + 1);
  }
  EXPECT_EQ(sequences, 2000);
  EXPECT_EQ(failures, 0);
}

TEST_F(CalculatorTest, ArrowsMoveBetweenButtonsAndReturnPressesTheFocusedOne) {
  // From each button: Left, Right, Up, Down.
  const int moves[CCalcKeypad::kButtons][4] = {
      {0, 1, 0, 4},     {0, 2, 1, 5},     {1, 3, 2, 6},     {2, 3, 3, 7},     {4, 5, 0, 8},
      {4, 6, 1, 9},     {5, 7, 2, 10},    {6, 7, 3, 11},    {8, 9, 4, 12},    {8, 10, 5, 13},
      {9, 11, 6, 14},   {10, 11, 7, 15},  {12, 13, 8, 16},  {12, 14, 9, 17},  {13, 15, 10, 18},
      {14, 15, 11, 19}, {16, 17, 12, 20}, {16, 18, 13, 20}, {17, 19, 14, 21}, {18, 19, 15, 19},
      {20, 21, 16, 20}, {20, 19, 18, 21}};
  const WPARAM keys[4] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};
  CCalculatorWnd* w = Open();
  ASSERT_NE(w, nullptr);
  CCalcKeypad* pad = w->GetKeypad();
  EXPECT_EQ(w->GetActiveControl(), pad);
  for (int from = 0; from < CCalcKeypad::kButtons; ++from)
    for (int k = 0; k < 4; ++k) {
      pad->SetFocusIndex(from);
      EXPECT_EQ(w->MessageDispatch(WM_KEYDOWN, keys[k], 0), 1);
      EXPECT_EQ(pad->GetFocusIndex(), moves[from][k]) << "from " << from << " key " << k;
      EXPECT_EQ(pad->GetButton(moves[from][k])->GetStateActive(), 1);
      if (moves[from][k] != from) EXPECT_EQ(pad->GetButton(from)->GetStateActive(), 0);
    }
  // Return (on key-up) presses the focused button: 7, then "+/-".
  pad->SetFocusIndex(8);
  w->MessageDispatch(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(w->GetShown(), L"0") << "key-down does nothing";
  w->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  pad->SetFocusIndex(5);
  w->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(w->GetShown(), L"-7");
  Leave(w);
}

TEST_F(CalculatorTest, KeypadLayout) {
  const RECT pad{5, 95, 235, 315};  // buttons 55 x 34 with gaps of 3
  const struct {
    int index;
    RECT rect;
  } cases[] = {{0, {5, 95, 60, 129}},      {7, {179, 132, 234, 166}},  {18, {121, 243, 176, 277}},
               {19, {179, 243, 234, 314}}, {20, {5, 280, 118, 314}},   {21, {121, 280, 176, 314}}};
  for (const auto& c : cases) {
    const RECT r = CCalcKeypad::ButtonRect(pad, c.index);
    EXPECT_EQ(r.left, c.rect.left) << c.index;
    EXPECT_EQ(r.top, c.rect.top) << c.index;
    EXPECT_EQ(r.right, c.rect.right) << c.index;
    EXPECT_EQ(r.bottom, c.rect.bottom) << c.index;
  }
}

}  // namespace
