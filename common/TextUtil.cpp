/*
 * TextUtil.cpp — trimming, file-name checks and SQL quoting.
 */
#include "TextUtil.h"

void Trim(std::wstring& text) {
  const size_t end = text.find_last_not_of(L' ');
  if (end == std::wstring::npos) {
    text.clear();
    return;
  }
  // Text of spaces alone has already returned, so the search for the first kept character cannot
  // fail.
  text.erase(end + 1);
  text.erase(0, text.find_first_not_of(L' '));
}

int CheckName(const std::wstring& name) {
  return name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos ? 1 : 0;
}

std::wstring CaseSqlStr(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 8);
  for (wchar_t c : text) {
    out += c;
    // Doubling keeps the quote inside an SQL literal: O'Hara becomes O''Hara.
    if (c == L'\'') out += L'\'';
  }
  return out;
}
