// Text conversions at the file boundary: UTF-8 (OSM, JSON, rules files) to
// Unicode, Unicode to UTF-16LE units, and Unicode to code page 936 through
// iconv.  A character code page 936 lacks is replaced by the transliteration
// table (rules/translit.tsv); every replacement is logged, and a character
// with no replacement fails the build.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mapmaker {

class BuildLog;

std::wstring Utf8ToWide(const std::string& s);  // fails the build on malformed input
std::string WideToUtf8(const std::wstring& s);
std::vector<uint16_t> Utf16Units(const std::wstring& s);  // surrogate pairs above U+FFFF

class Cp936Encoder {
 public:
  // table: character → replacement text (replacement itself must encode).
  Cp936Encoder(std::map<wchar_t, std::wstring> table, BuildLog* log);
  ~Cp936Encoder();
  Cp936Encoder(const Cp936Encoder&) = delete;
  Cp936Encoder& operator=(const Cp936Encoder&) = delete;

  // Encodes `text`; `context` names the field for the log.
  std::string Encode(const std::wstring& text, const std::string& context);
  // The number of replacements made per character.
  const std::map<wchar_t, int>& Uses() const { return uses_; }

 private:
  bool EncodeChar(wchar_t c, std::string& out);

  std::map<wchar_t, std::wstring> table_;
  BuildLog* log_;
  void* cd_;
  std::map<wchar_t, int> uses_;
};

// Lines of the build report (also written to OUT/build.log).
class BuildLog {
 public:
  void Add(const std::string& line);
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace mapmaker
