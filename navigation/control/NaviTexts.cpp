// The navigation library's own texts (see NaviTexts.h).
#include "NaviTexts.h"

#include <array>

namespace navitexts {

namespace {

std::array<std::wstring, static_cast<size_t>(EnNaviText::Count)>& Texts() {
  static std::array<std::wstring, static_cast<size_t>(EnNaviText::Count)> texts = {
      L"所有类别", L"所有", L"起点", L"终点", L"目标点", L"%s到%s"};
  return texts;
}

// A route name format is filled with two wide strings: exactly two "%s",
// no other conversion (a "%%" is a literal percent sign).
bool TwoStrings(const std::wstring& format) {
  int strings = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') continue;
    if (i + 1 >= format.size()) return false;
    const wchar_t c = format[++i];
    if (c == L's')
      ++strings;
    else if (c != L'%')
      return false;
  }
  return strings == 2;
}

}  // namespace

void SetNaviText(EnNaviText which, const std::wstring& text) {
  if (which >= EnNaviText::Count || text.empty()) return;
  if (which == EnNaviText::RouteName && !TwoStrings(text)) return;
  Texts()[static_cast<size_t>(which)] = text;
}

const std::wstring& NaviText(EnNaviText which) {
  return Texts()[static_cast<size_t>(which < EnNaviText::Count ? which : EnNaviText::AllClasses)];
}

}  // namespace navitexts
