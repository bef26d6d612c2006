// The navigation library's own texts: replaced from the pack, a route name
// format only with exactly two %s (it is filled with two wide strings).
#include "NaviTexts.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

using navitexts::EnNaviText;

// Checks which replacement texts the library accepts, reading each one back after setting it. An
// empty text or an unsuitable route format leaves the current text in place.
TEST(NaviTexts, ReplacedOnlyByUsableTexts) {
  const std::wstring start = navitexts::NaviText(EnNaviText::Start);
  const std::wstring route = navitexts::NaviText(EnNaviText::RouteName);
  EXPECT_EQ(L"起点", start);
  EXPECT_EQ(L"%s到%s", route);

  navitexts::SetNaviText(EnNaviText::Start, L"");
  EXPECT_EQ(start, navitexts::NaviText(EnNaviText::Start)) << "an empty text keeps the old one";
  navitexts::SetNaviText(EnNaviText::Start, L"Start");
  EXPECT_EQ(L"Start", navitexts::NaviText(EnNaviText::Start));

  // "%%" is a literal percent sign and does not count as a conversion. A third conversion, or %d
  // in place of %s, would not match the two strings passed.
  const struct {
    const wchar_t* format;
    bool taken;
  } formats[] = {{L"%s to %s", true}, {L"100%% %s to %s", true}, {L"%s to", false},        {L"%s %s %s", false},
                 {L"%s to %d", false}, {L"%s to %s%", false},     {L"%s to %s %n", false}};
  for (const auto& f : formats) {
    // Restores the original first, so a refused format is not compared with the one accepted
    // before it.
    navitexts::SetNaviText(EnNaviText::RouteName, route);
    navitexts::SetNaviText(EnNaviText::RouteName, f.format);
    EXPECT_EQ(f.taken ? std::wstring(f.format) : route, navitexts::NaviText(EnNaviText::RouteName))
        << std::string(f.format, f.format + std::wcslen(f.format));
  }
  // The texts outlive this test, so the originals are put back.
  navitexts::SetNaviText(EnNaviText::Start, start);
  navitexts::SetNaviText(EnNaviText::RouteName, route);
}
