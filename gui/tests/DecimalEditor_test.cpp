// The decimal field's forms: digit steps per method, caret moves, value
// round trips, random walks over the coordinate forms, exhaustive walks
// over times and dates, and the field's keys and notifications.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "DecimalInput.h"
#include "GuiTestApp.h"

namespace {

// Gives each caller a fresh editor that it owns, so no digit, caret or range carries over from one
// case to the next.
std::unique_ptr<CDecimalEditor> Make(int method) { return std::unique_ptr<CDecimalEditor>(CDecimalEditor::Create(method)); }

// The unique_ptr above deletes a derived editor through a CDecimalEditor pointer, which is
// undefined behaviour without a virtual destructor. This stops the build instead.
static_assert(std::has_virtual_destructor<CDecimalEditor>::value, "editors are deleted through the base");

// The fractions carry over in sixties: 39.9041166666 leaves 0.9041166666 * 60 = 54.247 minutes,
// and 39.904111111 leaves 54 minutes and 14.80 seconds. The 12-hour form counts minutes from 0 to
// 719 and shows hour 0 as 12, so 5 gives 12:05 and 105 gives 01:45. A date is year * 100 + month.
TEST(DecimalEditor, TextForms) {
  const struct {
    int method;
    int index;
    double value;
    const wchar_t* text;
  } cases[] = {
      {DM_DECIMAL, 0, 123.45, L"+00000123.45"},
      {DM_DECIMAL_PAIR, 1, -1.5, L"-00000001.50"},
      {DM_DEGREES, 0, 39.90411, L"+039.904110\u00B0"},
      {DM_DEGREES, 0, -0.5, L"-000.500000\u00B0"},
      {DM_DEG_MIN, 0, 39.9041166666, L"+039\u00B054.247'"},
      {DM_DEG_MIN, 0, -0.5, L"-000\u00B030.000'"},
      {DM_DEG_MIN_SEC, 0, 39.904111111, L"+039\u00B054'14.80\""},
      {DM_LATLON_DEG, 0, 39.90411, L"N 39.904110\u00B0"},
      {DM_LATLON_DEG, 1, -116.404, L"W116.404000\u00B0"},
      {DM_LATLON_DEG_MIN, 0, -39.9041166666, L"S 39\u00B054.247'"},
      {DM_LATLON_DMS, 1, 116.404, L"E116\u00B024'14.40\""},
      // Rounded as shown: never 60 minutes or seconds.
      {DM_DEG_MIN, 0, 39.99999999, L"+040\u00B000.000'"},
      {DM_LATLON_DMS, 0, 89.9999999, L"N 90\u00B000'00.00\""},
      {DM_TIME_12, 0, 5, L"012:05"},
      {DM_TIME_12, 0, 13 * 60 - 720 + 45, L"001:45"},
      {DM_TIME_24, 0, 13 * 60 + 45, L"013:45"},
      {DM_YEAR_MONTH, 0, 201205, L"02012.05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto e = Make(c.method);
    ASSERT_EQ(e->SetValue(c.index, c.value), 1);
    EXPECT_STREQ(e->GetText(c.index), c.text);
  }
}

// The limits are taken just past the edge where one exists: 720 is one minute after 11:59, 190001
// is before 1901 and 205013 has a month 13. The last two cases have a value that would fit but an
// index the form does not have.
TEST(DecimalEditor, ValuesWhoseTextDoesNotFitAreRefused) {
  const struct {
    int method;
    int index;
    double value;
  } cases[] = {
      {DM_DECIMAL, 0, 1e15},           {DM_DECIMAL_PAIR, 0, 1e15},  {DM_DEGREES, 0, 1234.5},
      {DM_DEG_MIN, 0, 1e12},           {DM_DEG_MIN_SEC, 0, -5000},  {DM_LATLON_DEG, 0, 90.5},
      {DM_LATLON_DEG_MIN, 1, -180.01}, {DM_LATLON_DMS, 0, NAN},     {DM_TIME_12, 0, 720},
      {DM_TIME_24, 0, -1},             {DM_YEAR_MONTH, 0, 190001},  {DM_YEAR_MONTH, 0, 205013},
      {DM_DEGREES, 1, 1.0},            {DM_LATLON_DEG, 2, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " " + std::to_string(c.value));
    auto e = Make(c.method);
    // Widens the range first, so that 1e15 is refused for lack of digits and not because it lies
    // outside the range.
    e->SetRange(-1e30, 1e30, -1);
    // Also called with an index the form lacks, so GetText has to return a real string there:
    // building a wstring from null is undefined.
    const std::wstring before = e->GetText(c.index);
    EXPECT_EQ(e->SetValue(c.index, c.value), 0);
    EXPECT_EQ(std::wstring(e->GetText(c.index)), before);
  }
}

// One step on one digit: the text before and after.
struct Step {
  const char* what;
  int method;
  int index;
  double value;
  // A position in the shown text, counted from 0 and including the sign, letters and separators.
  // In +00000099.50 the tens digit is at 7 and the point at 9.
  int caret;
  int up;
  const wchar_t* after;
};

// Runs each step on its own editor, so the order of the steps does not matter. NaN stands for no
// range given, and only rangeMin is tested for it, so the two limits must be passed together.
void RunSteps(const std::vector<Step>& steps, double rangeMin = NAN, double rangeMax = NAN) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    auto e = Make(s.method);
    if (!std::isnan(rangeMin)) e->SetRange(rangeMin, rangeMax, -1);
    ASSERT_EQ(e->SetValue(s.index, s.value), 1);
    e->SetCaret(s.index, s.caret);
    // A caret that had been moved off the requested cell would make the step change another digit,
    // so the position is confirmed first.
    ASSERT_EQ(e->GetCaret(), s.caret);
    if (s.up)
      e->StepUp();
    else
      e->StepDown();
    EXPECT_STREQ(e->GetText(s.index), s.after);
    double v = 0;
    EXPECT_EQ(e->GetValue(s.index, v), 1) << "the text stays valid";
  }
}

// A step that would leave the range stops at the limit. With 0 to 100, raising the hundreds of
// 99.50 would give 199.50 and ends at 100.00. With 10 to 100, lowering the tens of 10.50 would
// give 0.50 and ends at 10.00. A 9 raised in the tens wraps to 0 without a carry, giving 9.50.
TEST(DecimalEditor, PlainDecimalClampsToItsRange) {
  auto e = Make(DM_DECIMAL);
  e->SetRange(0, 100, -1);
  ASSERT_EQ(e->SetValue(0, 99.5), 1);
  EXPECT_STREQ(e->GetText(0), L"+00000099.50");
  EXPECT_EQ(e->GetFirst(), 1) << "no negative minimum: the sign is not editable";
  EXPECT_EQ(e->GetCaret(), 1);
  // There are ten digit cells, at 1 to 8, 10 and 11, so 30 moves go round more than once and would
  // meet the sign or the point if either were not skipped.
  for (int i = 0; i < 30; ++i) {
    e->MoveLeft();
    EXPECT_NE(e->GetCaret(), 0);
    EXPECT_NE(e->GetCaret(), 9) << "the point is skipped";
  }
  RunSteps({{"tens wraps", DM_DECIMAL, 0, 99.5, 7, 1, L"+00000009.50"},
            {"hundreds beyond the maximum", DM_DECIMAL, 0, 99.5, 6, 1, L"+00000100.00"}},
           0, 100);
  RunSteps({{"tens below the minimum", DM_DECIMAL, 0, 10.5, 7, 0, L"+00000010.00"}}, 10, 100);
  RunSteps({{"sign toggles", DM_DECIMAL, 0, 5, 0, 1, L"-00000005.00"},
            {"pairs are not clamped", DM_DECIMAL_PAIR, 1, 99.5, 6, 1, L"+00000199.50"}});
}

// In these forms a part that would pass its limit is capped, not wrapped. Raising the tens of 55
// minutes would give 65 and becomes 59.999. Raising 80 degrees 30 minutes to 90 clears the
// minutes, since nothing may follow 90.
TEST(DecimalEditor, DegreeForms) {
  RunSteps({
      {"m3 minutes beyond 59", DM_DEG_MIN, 0, 10 + 55.0 / 60, 5, 1, L"+010\u00B059.999'"},
      {"m3 at 90 the minutes are 0", DM_DEG_MIN, 0, 80.5, 2, 1, L"+090\u00B000.000'"},
      {"m4 seconds beyond 59", DM_DEG_MIN_SEC, 0, 10.0 + 50.0 / 3600, 8, 1, L"+010\u00B000'59.90\""},
      {"m4 minutes beyond 59", DM_DEG_MIN_SEC, 0, 10.0 + 50.0 / 60, 5, 1, L"+010\u00B059'00.00\""},
      {"m2 sign", DM_DEGREES, 0, 1.25, 0, 0, L"-001.250000\u00B0"},
  });
}

// Here a digit wraps within what keeps the whole coordinate at most 90 or 180, so the other digits
// decide how far it may go. From 80 exactly the tens may reach 9, but with any rest they go to 0
// instead. Once 90 or 180 is reached, the digits after it stay 0.
TEST(DecimalEditor, CoordinateDigitRules) {
  // 89 degrees 59 minutes 59.99 seconds, the largest latitude below 90 that this form can show. A
  // tens digit of 9 would make it 99, so it wraps to 09.
  const double lat89 = 89 + 59.0 / 60 + 59.99 / 3600;
  // The longitude cases turn on the hundreds digit. From 90 it cannot become 1, since 190 is too
  // large, while 80 may become 180. Lowering the tens of 100.5 gives 170.5, because 180.5 is not
  // allowed, but from 100 exactly 180 is.
  RunSteps({
      {"lat tens 8 up wraps when the rest is not zero", DM_LATLON_DMS, 0, lat89, 2, 1, L"N 09\u00B059'59.99\""},
      {"lat tens 0 down gives 8", DM_LATLON_DMS, 0, 9.5, 2, 0, L"N 89\u00B030'00.00\""},
      {"lat tens 8 up to 90 exactly", DM_LATLON_DMS, 0, 80, 2, 1, L"N 90\u00B000'00.00\""},
      {"lat 90: minute tens stays 0", DM_LATLON_DMS, 0, 90, 5, 1, L"N 90\u00B000'00.00\""},
      {"lat 90: minute units stays 0", DM_LATLON_DMS, 0, 90, 6, 0, L"N 90\u00B000'00.00\""},
      {"lat 90: second tens stays 0", DM_LATLON_DMS, 0, -90, 8, 1, L"S 90\u00B000'00.00\""},
      {"lat 90: fraction stays 0", DM_LATLON_DMS, 0, 90, 12, 1, L"N 90\u00B000'00.00\""},
      {"lat 90: units stay 0", DM_LATLON_DMS, 0, 90, 3, 1, L"N 90\u00B000'00.00\""},
      {"lon hundreds 1 up wraps to 0", DM_LATLON_DMS, 1, 179.5, 1, 1, L"E079\u00B030'00.00\""},
      {"lon hundreds 0 down gives 1", DM_LATLON_DMS, 1, 79.5, 1, 0, L"E179\u00B030'00.00\""},
      {"lon hundreds forced 0 for 90 and more", DM_LATLON_DMS, 1, 90, 1, 1, L"E090\u00B000'00.00\""},
      {"lon hundreds to 180 exactly", DM_LATLON_DMS, 1, 80, 1, 1, L"E180\u00B000'00.00\""},
      {"lon 081 keeps its units", DM_LATLON_DMS, 1, 81, 3, 1, L"E082\u00B000'00.00\""},
      {"lon 180 forces the units to 0", DM_LATLON_DMS, 1, -180, 3, 1, L"W180\u00B000'00.00\""},
      {"lon tens of 1xx beyond 7 with a rest", DM_LATLON_DMS, 1, 170.5, 2, 1, L"E100\u00B030'00.00\""},
      {"lon tens of 1xx down from 0 with a rest", DM_LATLON_DMS, 1, 100.5, 2, 0, L"E170\u00B030'00.00\""},
      {"lon tens of 1xx down from 0 without", DM_LATLON_DMS, 1, 100, 2, 0, L"E180\u00B000'00.00\""},
      {"lon 180: minute tens stays 0", DM_LATLON_DMS, 1, 180, 5, 0, L"E180\u00B000'00.00\""},
      {"m6 minute tens 5 up wraps", DM_LATLON_DEG_MIN, 0, 10 + 55.0 / 60, 5, 1, L"N 10\u00B005.000'"},
      {"m6 minute tens 0 down gives 5", DM_LATLON_DEG_MIN, 0, 10 + 5.0 / 60, 5, 0, L"N 10\u00B055.000'"},
      {"m7 second tens 5 up wraps", DM_LATLON_DMS, 1, 10 + 55.0 / 3600, 8, 1, L"E010\u00B000'05.00\""},
      {"m5 lat tens 8 up with fraction", DM_LATLON_DEG, 0, 80.5, 2, 1, L"N 00.500000\u00B0"},
      {"m5 lat 90 fraction stays 0", DM_LATLON_DEG, 0, 90, 6, 1, L"N 90.000000\u00B0"},
      {"m5 hemisphere letter", DM_LATLON_DEG, 1, 10, 0, 1, L"W010.000000\u00B0"},
  });
}

// A step that makes an impossible hour changes the units to fit. In the 12-hour form, 09 with tens
// 1 would be 19 and becomes 12, and 10 with tens 0 would be 00 and becomes 01. In the 24-hour form
// 19 would turn into 29 and becomes 23.
TEST(DecimalEditor, TimeAndDateSteps) {
  // Years are held to 1901 to 2050 in the same way: 1977 moved to the 2000s would be 2077 and
  // becomes 2050, and 2000 moved to the 1900s would be 1900 and becomes 1901. Months behave like
  // 12-hour hours, so 09 with tens 1 becomes 12.
  RunSteps({
      {"m8 12:59 hour units up", DM_TIME_12, 0, 59, 2, 1, L"010:59"},
      {"m8 01:00 hour units down skips 0", DM_TIME_12, 0, 60, 2, 0, L"009:00"},
      {"m8 hour tens to 1 caps the units", DM_TIME_12, 0, 9 * 60, 1, 1, L"012:00"},
      {"m8 hour tens to 0 lifts a 0 unit", DM_TIME_12, 0, 10 * 60, 1, 0, L"001:00"},
      {"m8 minute tens wrap", DM_TIME_12, 0, 50, 4, 1, L"012:00"},
      {"m9 23:45 hour tens up", DM_TIME_24, 0, 23 * 60 + 45, 1, 1, L"003:45"},
      {"m9 hour tens to 2 caps the units", DM_TIME_24, 0, 19 * 60, 1, 1, L"023:00"},
      {"m9 hour units of 2x wrap at 3", DM_TIME_24, 0, 23 * 60, 2, 1, L"020:00"},
      {"m10 2049.12 tens up", DM_YEAR_MONTH, 0, 204912, 3, 1, L"02050.12"},
      {"m10 1901 units down", DM_YEAR_MONTH, 0, 190101, 4, 0, L"01909.01"},
      {"m10 2050 units unchanged", DM_YEAR_MONTH, 0, 205001, 4, 1, L"02050.01"},
      {"m10 thousands up from 19xx", DM_YEAR_MONTH, 0, 197703, 1, 1, L"02050.03"},
      {"m10 thousands down from 20xx", DM_YEAR_MONTH, 0, 201203, 1, 0, L"01912.03"},
      {"m10 2000 to 19xx is 1901", DM_YEAR_MONTH, 0, 200003, 2, 0, L"01901.03"},
      {"m10 hundreds 9 up", DM_YEAR_MONTH, 0, 193003, 2, 1, L"02030.03"},
      {"m10 hundreds 9 down stays", DM_YEAR_MONTH, 0, 193003, 2, 0, L"01930.03"},
      {"m10 month tens to 1", DM_YEAR_MONTH, 0, 201209, 6, 1, L"02012.12"},
      {"m10 month tens to 0", DM_YEAR_MONTH, 0, 201210, 6, 1, L"02012.01"},
      {"m10 month units of 1x", DM_YEAR_MONTH, 0, 201212, 7, 1, L"02012.10"},
      {"m10 month units of 0x skip 0", DM_YEAR_MONTH, 0, 201201, 7, 0, L"02012.09"},
  });
  auto e = Make(DM_TIME_12);
  e->SetValue(0, 30);
  // Starts at a value no time can have, so a GetValue that returned 1 without writing would be
  // noticed.
  double v = -1;
  ASSERT_EQ(e->GetValue(0, v), 1);
  EXPECT_EQ(v, 30) << "12:30 is 30 minutes after midnight";
}

// In N 39°54'14.80" the cells 1, 4, 7 and 10 are the blank and the separators, so Right visits 2,
// 3, 5, 6, 8, 9, 11, 12 and then goes on to the letter of the second value. In a form with one
// value it returns to the first editable cell.
TEST(DecimalEditor, CaretSkipsSeparatorsAndPassesBetweenValues) {
  const struct {
    int method;
    std::vector<std::pair<int, int>> rightFromStart;  // (value, caret) after each Right
  } cases[] = {
      {DM_DEG_MIN, {{0, 1}, {0, 2}, {0, 3}, {0, 5}, {0, 6}, {0, 8}, {0, 9}, {0, 10}, {0, 0}}},
      {DM_LATLON_DMS, {{0, 2}, {0, 3}, {0, 5}, {0, 6}, {0, 8}, {0, 9}, {0, 11}, {0, 12}, {1, 0}, {1, 1}}},
      {DM_TIME_24, {{0, 2}, {0, 4}, {0, 5}, {0, 1}}},
      {DM_YEAR_MONTH, {{0, 2}, {0, 3}, {0, 4}, {0, 6}, {0, 7}, {0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto e = Make(c.method);
    std::vector<std::pair<int, int>> got;
    // The starting caret is not listed: the first entry is where the first Right leads.
    for (size_t i = 0; i < c.rightFromStart.size(); ++i) {
      e->MoveRight();
      got.push_back({e->GetCurrent(), e->GetCaret()});
    }
    EXPECT_EQ(got, c.rightFromStart);
    // Left retraces the same positions.
    for (size_t i = c.rightFromStart.size(); i-- > 1;) {
      // With nine entries i runs from 8 to 1, so the first Left goes back from entry 8 to entry 7.
      // In the forms with one value that crosses the wrap from the first cell to the last.
      e->MoveLeft();
      EXPECT_EQ(std::make_pair(e->GetCurrent(), e->GetCaret()), c.rightFromStart[i - 1]);
    }
  }
}

TEST(DecimalEditor, SetAndGetRoundTrip) {
  std::mt19937 rng(7);
  // Counts through the forms as integers, so this and the comparisons below depend on the
  // constants keeping their order, with the hemisphere forms last.
  for (int method = DM_DECIMAL; method <= DM_LATLON_DMS; ++method) {
    SCOPED_TRACE(method);
    auto e = Make(method);
    for (int k = 0; k < 200; ++k) {
      for (int i = 0; i < e->GetValueCount(); ++i) {
        // The hemisphere forms stop at 90 and 180. For the others 999 still fits the three degree
        // digits.
        const double limit = method >= DM_LATLON_DEG ? (i == 0 ? 90.0 : 180.0) : 999.0;
        const double v = std::uniform_real_distribution<double>(-limit, limit)(rng);
        ASSERT_EQ(e->SetValue(i, v), 1) << v;
        double got = 0;
        ASSERT_EQ(e->GetValue(i, got), 1) << v;
        // The text holds the value to its last shown digit.
        const double step = method <= DM_DECIMAL_PAIR ? 0.005 : method == DM_DEGREES || method == DM_LATLON_DEG
                                                                   ? 5e-7
                                                                   : method == DM_DEG_MIN || method == DM_LATLON_DEG_MIN
                                                                         ? 0.0005 / 60
                                                                         : 0.005 / 3600;
        // step is half of the last shown digit, in the unit of the value: 0.005 for two decimals,
        // 0.0005 / 60 degrees for thousandths of a minute. The factor 1.0001 leaves room for
        // floating-point error when a value falls almost halfway.
        EXPECT_NEAR(got, v, step * 1.0001) << v;
        const std::wstring text = e->GetText(i);
        // Writing back what was read must not move the text. Cutting digits off instead of
        // rounding could show 54.247, read back a hair lower, as 54.246.
        ASSERT_EQ(e->SetValue(i, got), 1);
        EXPECT_EQ(std::wstring(e->GetText(i)), text) << "the value read back shows the same text";
      }
    }
  }
}

// Random key steps from random valid coordinates never leave a text that
// GetValue rejects.
TEST(DecimalEditor, CoordinateRandomWalksStayValid) {
  // The seed is shared by the three forms in turn, so changing the number of draws in one form
  // changes the walks of those after it.
  std::mt19937 rng(2024);
  for (int method : {DM_LATLON_DEG, DM_LATLON_DEG_MIN, DM_LATLON_DMS}) {
    SCOPED_TRACE(method);
    int steps = 0;
    for (int start = 0; start < 20; ++start) {
      auto e = Make(method);
      ASSERT_EQ(e->SetValue(0, std::uniform_real_distribution<double>(-90, 90)(rng)), 1);
      ASSERT_EQ(e->SetValue(1, std::uniform_real_distribution<double>(-180, 180)(rng)), 1);
      for (int k = 0; k < 1000; ++k, ++steps) {
        // Raw generator output is the same under every standard library, and 4 divides its range
        // evenly, so the four keys are equally likely.
        switch (rng() % 4) {
          case 0: e->MoveLeft(); break;
          case 1: e->MoveRight(); break;
          case 2: e->StepUp(); break;
          default: e->StepDown(); break;
        }
        double a = 0, b = 0;
        // Both values are read after every key, because the caret passes from one to the other and
        // a step may change either.
        ASSERT_TRUE(e->GetValue(0, a) && e->GetValue(1, b))
            << testing::PrintToString(std::wstring(e->GetText(0))) << " "
            << testing::PrintToString(std::wstring(e->GetText(1)));
        ASSERT_LE(std::fabs(a), 90.0);
        ASSERT_LE(std::fabs(b), 180.0);
      }
    }
    // 20 starts of 1000 keys each.
    EXPECT_EQ(steps, 20000);
  }
}

// Every step from every valid time or date (at every caret position) gives
// a valid text: so every text the keys can reach is valid.
TEST(DecimalEditor, TimesAndDatesWalkedExhaustively) {
  // One step from each valid value is enough to cover key sequences of any length: if no single
  // key can turn a valid text into an invalid one, no series of keys can either.
  const struct {
    int method;
    std::vector<double> values;
  } cases[] = {
      {DM_TIME_12, [] { std::vector<double> v; for (int i = 0; i < 720; ++i) v.push_back(i); return v; }()},
      {DM_TIME_24, [] { std::vector<double> v; for (int i = 0; i < 1440; ++i) v.push_back(i); return v; }()},
      {DM_YEAR_MONTH, [] {
         // 150 years of 12 months make 1800 values, from 190101 to 205012.
         std::vector<double> v;
         for (int y = 1901; y <= 2050; ++y)
           for (int m = 1; m <= 12; ++m) v.push_back(y * 100 + m);
         return v;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // Only asked for its first cell and width, which bound the caret loop. It is not edited.
    auto probe = Make(c.method);
    int checked = 0;
    for (double value : c.values) {
      for (int caret = probe->GetFirst(); caret < probe->GetWidth(); ++caret) {
        for (int op = 0; op < 4; ++op) {
          // Built anew for each key, so every step starts from the listed value and not from the
          // result of the previous key.
          auto e = Make(c.method);
          ASSERT_EQ(e->SetValue(0, value), 1);
          e->SetCaret(0, caret);
          switch (op) {
            case 0: e->StepUp(); break;
            case 1: e->StepDown(); break;
            case 2: e->MoveLeft(); break;
            default: e->MoveRight(); break;
          }
          const std::wstring t = e->GetText(0);
          double v = 0;
          ASSERT_EQ(e->GetValue(0, v), 1);
          // A valid text is the one its own value shows.
          auto check = Make(c.method);
          // Reading without an error is not enough. The value is written into a second editor and
          // has to produce the same text, which catches a text that is accepted but is not how its
          // value is shown.
          ASSERT_EQ(check->SetValue(0, v), 1) << testing::PrintToString(t);
          ASSERT_EQ(std::wstring(check->GetText(0)), t);
          if (c.method == DM_TIME_12) {
            // The first three characters are a leading 0 and the two hour digits. stoi reads base
            // 10 by default, so 012 is twelve and not an octal number.
            const int h = std::stoi(t.substr(0, 3));
            ASSERT_TRUE(h >= 1 && h <= 12) << testing::PrintToString(t);
          }
          ++checked;
        }
      }
    }
    // An empty caret range would skip every check above and still pass, so at least one has to
    // have run.
    EXPECT_GT(checked, 0);
  }
}

TEST(DecimalEditor, RangesAndIndexes) {
  auto e = Make(DM_LATLON_DEG);
  double lo = 0, hi = 0;
  ASSERT_EQ(e->GetRange(lo, hi, 1), 1);
  EXPECT_EQ(lo, -180);
  EXPECT_EQ(hi, 180);
  EXPECT_EQ(e->GetRange(lo, hi, 2), 0);
  EXPECT_EQ(e->SetRange(0, 1, 2), 0);
  // GetFirst serves both values together. Limiting the latitude alone to 0 to 50 leaves it at 0,
  // since the longitude can still be negative and needs its letter.
  EXPECT_EQ(e->SetRange(0, 50, 0), 1);
  EXPECT_EQ(e->GetFirst(), 0) << "the longitude still allows negative values";
  // An index of -1 sets both ranges. Now neither letter can be edited, and the first cell is 1,
  // which is a digit in the longitude but the blank in the latitude, so the caret has to go past
  // it there.
  EXPECT_EQ(e->SetRange(0, 50, -1), 1);
  EXPECT_EQ(e->GetFirst(), 1);
  EXPECT_NE(e->GetCaret(), 1) << "never on the latitude's blank";
  // The forms are numbered 0 to 10, and the numbers on either side give null.
  EXPECT_EQ(CDecimalEditor::Create(11), nullptr);
  EXPECT_EQ(CDecimalEditor::Create(-1), nullptr);
}

/* ---- the field ------------------------------------------------------------------------ */

class Owner : public CUWnd {
 public:
  // Keeps just the code and p2, which is enough to tell which key ended the editing.
  int OnNotify(TNotifyMessage* msg) override {
    notes.push_back({msg->code, msg->p2});
    return 1;
  }
  // Counts the call and then paints as usual, so the window under test still behaves like a CUWnd.
  int Paint(HDC hdc) override {
    ++paints;
    return CUWnd::Paint(hdc);
  }
  std::vector<std::pair<uint32_t, uintptr_t>> notes;
  int paints = 0;
};

// The members are destroyed in reverse order: the field goes first, while its owner and the
// application still exist.
class DecimalFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // the application.
    ASSERT_EQ(scope_.created, 1);
    field_.Create(&owner_, RECT{0, 0, 200, 40});
  }
  // The message matters as much as the key: the arrows act on WM_KEYDOWN, while Return and F3 act
  // on WM_KEYUP.
  int Key(UINT m, WPARAM w) { return field_.MessageDispatch(m, w, 0); }
  guitest::AppScope scope_;
  Owner owner_;
  CDecimalInput field_;
};

TEST_F(DecimalFieldTest, ReturnEditsAndConfirmsBackCancels) {
  ASSERT_EQ(field_.SetMethod(DM_TIME_24), 1);
  ASSERT_EQ(field_.SetVal(13 * 60 + 45), 1);
  EXPECT_EQ(Key(WM_KEYDOWN, VK_UP), 0) << "not editing: the focus moves";
  EXPECT_EQ(Key(WM_KEYUP, VK_F3), 0) << "not editing: the window closes";
  EXPECT_EQ(field_.IsEdited(), 0);
  EXPECT_EQ(Key(WM_KEYUP, VK_RETURN), 1);
  EXPECT_EQ(field_.IsEditing(), 1);
  // Set as soon as editing starts, before any digit has changed.
  EXPECT_EQ(field_.IsEdited(), 1);
  EXPECT_EQ(Key(WM_KEYDOWN, VK_RIGHT), 1);
  EXPECT_EQ(Key(WM_KEYDOWN, VK_UP), 1);  // hour units 3 -> 4
  EXPECT_EQ(Key(WM_KEYUP, VK_RETURN), 1);
  EXPECT_EQ(field_.IsEditing(), 0);
  double v = 0;
  ASSERT_EQ(field_.GetVal(v), 1);
  EXPECT_EQ(v, 14 * 60 + 45);
  // A second round of editing without a Right. The Up still changes the hour units, from 14 to 15,
  // so the caret stayed where the first round had left it.
  EXPECT_EQ(Key(WM_KEYUP, VK_RETURN), 1);
  EXPECT_EQ(Key(WM_KEYDOWN, VK_UP), 1);
  EXPECT_EQ(Key(WM_KEYUP, VK_F3), 1);
  ASSERT_EQ(field_.GetVal(v), 1);
  EXPECT_EQ(v, 15 * 60 + 45) << "cancel keeps the edited text";
  // Both ways out send the same code, and only the key in p2 tells confirming from cancelling.
  // That matters to an owner because the text is not restored on cancel.
  const std::vector<std::pair<uint32_t, uintptr_t>> want = {{NM_NUMBER_DONE, VK_RETURN}, {NM_NUMBER_DONE, VK_F3}};
  EXPECT_EQ(owner_.notes, want);
  // Setting a value from outside clears the edited mark.
  field_.SetVal(0);
  EXPECT_EQ(field_.IsEdited(), 0);
}

// The editing text may reach past the field: leaving the editor by either
// key repaints the whole window that holds it, not the field alone.
TEST_F(DecimalFieldTest, LeavingTheEditorRepaintsItsWindow) {
  ASSERT_EQ(field_.SetMethod(DM_TIME_24), 1);
  for (WPARAM leave : {VK_RETURN, VK_F3}) {
    SCOPED_TRACE(leave);
    ASSERT_EQ(Key(WM_KEYUP, VK_RETURN), 1);
    ASSERT_EQ(field_.IsEditing(), 1);
    // Taken after editing has begun, so repaints caused by entering the editor do not count.
    const int before = owner_.paints;
    ASSERT_EQ(Key(WM_KEYUP, leave), 1);
    EXPECT_EQ(field_.IsEditing(), 0);
    EXPECT_GT(owner_.paints, before);
  }
}

// A rejected method leaves the field without an editor. The value and range calls then answer 0
// and Return is not taken, but Paint still answers 1, so painting goes on to the other controls.
TEST_F(DecimalFieldTest, WithoutAFormNothingHappens) {
  EXPECT_EQ(field_.SetMethod(11), 0);
  EXPECT_EQ(field_.GetEditor(), nullptr);
  double v = 0, lo = 0, hi = 0;
  EXPECT_EQ(field_.SetVal(1.0), 0);
  EXPECT_EQ(field_.GetVal(v), 0);
  EXPECT_EQ(field_.SetRange(0, 1), 0);
  EXPECT_EQ(field_.GetRange(lo, hi), 0);
  EXPECT_EQ(Key(WM_KEYUP, VK_RETURN), 0);
  EXPECT_EQ(field_.Paint(scope_.frame->GetDC()), 1);
  // The earlier rejection does not last: a valid method makes the field usable. A pair has indexes
  // 0 and 1, so 2 is refused.
  EXPECT_EQ(field_.SetMethod(DM_DECIMAL_PAIR), 1);
  EXPECT_EQ(field_.SetRange(0, 1, 2), 0);
  EXPECT_EQ(field_.SetRange(0, 1, 1), 1);
  EXPECT_EQ(field_.GetRange(lo, hi, 1), 1);
  EXPECT_EQ(hi, 1);
}

TEST_F(DecimalFieldTest, CaretHighlightOnlyWhileEditing) {
  auto root = guitest::FontRoot();
  // The highlight is measured on painted text, so the test needs the real font and is skipped
  // where it is missing.
  if (!root) GTEST_SKIP() << guitest::kSystemFont << " is not installed";
  ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
  field_.SetMethod(DM_LATLON_DEG_MIN);
  field_.SetVal(0, 39.9041166);
  field_.SetVal(1, 116.4);
  field_.SetRect(RECT{0, 0, 240, 80});
  // The frame buffer holds 16-bit pixels, so the colour is converted before it is compared.
  const uint16_t highlight = guitest::To565(0x3DC8FF);
  // Paints again before each count and then reads 240 * 80 pixels in one run from the top-left
  // corner, which matches the field only if the buffer rows are 240 pixels wide.
  auto count = [&] {
    field_.Paint(scope_.frame->GetDC());
    const uint16_t* px = scope_.frame->GetBufferByDC(scope_.frame->GetDC());
    int n = 0;
    for (int i = 0; i < 240 * 80; ++i) n += px[i] == highlight;
    return n;
  };
  EXPECT_EQ(count(), 0);
  Key(WM_KEYUP, VK_RETURN);
  // A loose lower bound, because the exact number depends on the size of the cell and on how much
  // of it the glyph covers.
  EXPECT_GT(count(), 20) << "the sign cell";
  Key(WM_KEYDOWN, VK_RIGHT);
  EXPECT_GT(count(), 20) << "the digit under the caret";
}

}  // namespace
