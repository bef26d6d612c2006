// Key-script lines that type on the shared text entry the way a user does
// with the device's keys alone: the arrow keys walk the mode panel's
// buttons, Return presses one.  The panel is a telephone keypad
//     1 2 3 / 4 5 6 / 7 8 9 / * 0 #
// under a top row  << >> < > Del; a letter is its key pressed once per
// letter before it ("c" is 2 three times), and the same key again for the
// next letter needs the tap window (one second of the platform clock) to
// pass first.  The focus starts on 5 when the entry is first shown and
// stays where the last key left it, so one KeypadEntry follows one program
// run, and its calls go one a statement (the operands of one "+" chain may
// run in any order).  F1/F2 switch the input mode forward/back (the caller says which);
// Up from the top row reaches the candidate bar, whose Left/Right choose
// and Return inserts; coming back Down the panel's focus is on <<.
#ifndef CORVANE_PROGRAM_USERSCREENS_TESTS_KEYPADENTRY_H
#define CORVANE_PROGRAM_USERSCREENS_TESTS_KEYPADENTRY_H

#include <algorithm>
#include <cstring>
#include <string>

namespace keypadtest {

class KeypadEntry {
 public:
  // Letters by multi-tap in the mode that is on (the mode decides the case);
  // digits and '0' as a space in the digit and letter modes.
  std::string Type(const std::string& text) {
    static const char* const kLetters[10] = {" ",   "",    "abc",  "def", "ghi",
                                             "jkl", "mno", "pqrs", "tuv", "wxyz"};
    std::string out;
    for (char c : text) {
      const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (lower >= '0' && lower <= '9') {
        out += Tap(lower, 1);
        continue;
      }
      for (int key = 0; key < 10; ++key)
        if (const char* at = std::strchr(kLetters[key], lower); at && *at)
          out += Tap(static_cast<char>('0' + key), static_cast<int>(at - kLetters[key]) + 1);
    }
    return out;
  }
  // Del pressed n times: n characters (or composition letters) removed.
  std::string Delete(int n) { return Tap('D', n); }
  // Picks candidate `index` of the bar, then back to the panel (on <<).
  std::string Choose(int index) {
    std::string out = MoveTo(0, 0) + "press UP\n";
    for (int i = 0; i < index; ++i) out += "press RIGHT\n";
    out += "press RETURN\npress DOWN\n";
    row_ = column_ = 0;
    last_ = 0;
    return out;
  }

 private:
  // Key k (a digit, '*', '#', or 'D' for Del) pressed `times` times.
  std::string Tap(char key, int times) {
    int row = 0, column = 4;
    if (key == '0' || key == '*' || key == '#') {
      row = 4;
      column = key == '*' ? 0 : key == '0' ? 1 : 2;
    } else if (key != 'D') {
      row = (key - '1') / 3 + 1;
      column = (key - '1') % 3;
    }
    std::string out = key == last_ ? "wait 1000\n" : "";
    out += MoveTo(row, column);
    for (int i = 0; i < times; ++i) out += "press RETURN\n";
    last_ = key;
    return out;
  }
  // The panel's own moves: Up/Down keep the column (the top row's five
  // buttons over the keypad's three), Left/Right stay in the row.
  std::string MoveTo(int row, int column) {
    std::string out;
    while (row_ != row) {
      const int across = row_ == 0 ? column_ : 2 * column_;  // the button's place in its row
      if (row_ < row) {
        ++row_;
        column_ = std::min(2, (across + 1) / 2);
        out += "press DOWN\n";
      } else {
        --row_;
        column_ = row_ == 0 ? across : across / 2;
        out += "press UP\n";
      }
    }
    for (; column_ < column; ++column_) out += "press RIGHT\n";
    for (; column_ > column; --column_) out += "press LEFT\n";
    return out;
  }

  int row_ = 2, column_ = 1;  // on 5
  char last_ = 0;
};

}  // namespace keypadtest

#endif  // CORVANE_PROGRAM_USERSCREENS_TESTS_KEYPADENTRY_H
