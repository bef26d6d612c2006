/*
 * PromptText.cpp — see PromptText.h.
 */
#include "PromptText.h"

#include <cstring>

#include "sde/CMapPathTable.h"
#include "sde/CSDEControler.h"
#include "sde/CVlFile.h"
#include "sde/EngineUtil.h"
#include "sde/VL_MapDataApi.h"

namespace sde {

// Supplies the wording of the prompts in Chinese or English. Fixed phrases come from two built-in
// word sets, while manoeuvre texts come from a table file that is loaded line by line and then
// searched by key. The placeholders of a text are filled by SubstitutePrompt, which does not scan
// the inserted arguments again. A table must be loaded before Lookup can find anything; without
// lines it returns three empty texts.
int PromptLanguage() { return VL_CFG_GetLanguage() == EN_VL_LANG_ENGLISH ? kPromptEnglish : kPromptChinese; }

const PromptWords& PromptWordsOf(int language) {
  static const PromptWords kChinese = {L"、然后", L"、通过隧道后", L",位于左侧", L",位于右侧", L"位于", L"道路",
                                       L"驶入 %s", L"环岛",
                                       {L"开始导航，行驶%s到达目的地", L"目的地已到达", L"在听到下一提示前请直行"},
                                       L"请立即掉头", L"%s后掉头"};
  static const PromptWords kEnglish = {L", then ", L", after the tunnel, ", L", on the left", L", on the right",
                                       L"on the ", L"the road", L" onto %s", L"Roundabout",
                                       {L"Navigation started, drive %s to the destination",
                                        L"You have arrived at your destination",
                                        L"Continue straight on until the next prompt"},
                                       L"Make a U-turn now", L"In %s, make a U-turn"};
  return language == kPromptEnglish ? kEnglish : kChinese;
}

std::wstring JoinPrompt(int language, const wchar_t* joint, const std::wstring& text) {
  std::wstring out = text;
  // The joined text no longer opens the sentence, so "Turn left" after ", then " becomes ", then
  // turn left". Only A to Z are changed.
  if (language == kPromptEnglish && !out.empty() && out[0] >= L'A' && out[0] <= L'Z') out[0] += L'a' - L'A';
  return joint + out;
}

const wchar_t* TurnText(const ST_TURN_INFO& entry, int slot, int language) {
  if (slot < 0 || slot > 2) return nullptr;
  const wchar_t* chinese[3] = {entry.pFarText, entry.pMidText, entry.pNearText};
  // The fallback works slot by slot: an entry that lacks one English text still gives its Chinese
  // text there.
  if (language == kPromptEnglish && entry.pEnText[slot]) return entry.pEnText[slot];
  return chinese[slot];
}

std::string EnglishTablePath(const char* path) { return std::string(path ? path : "") + ".en"; }

std::wstring SubstitutePrompt(const wchar_t* text, const wchar_t* const* args, int count) {
  std::wstring out;
  if (!text) return out;
  int next = 0;
  for (const wchar_t* p = text; *p; ++p) {
    if (p[0] == L'%' && (p[1] == L's' || p[1] == L'd')) {
      if (next < count && args && args[next]) out += args[next];
      // The placeholder counts even when its argument is null or absent. It then vanishes from the
      // result, and later arguments keep their positions.
      ++next;
      ++p;
    } else if (p[0] == L'%' && p[1] == L'%') {
      // Both percent signs are kept, so the result can go through another substitution without a
      // literal percent turning into a placeholder.
      out += L"%%";
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::wstring SubstitutePrompt(const std::wstring& text, std::initializer_list<std::wstring> args) {
  std::vector<const wchar_t*> ptrs;
  for (const std::wstring& a : args) ptrs.push_back(a.c_str());
  return SubstitutePrompt(text.c_str(), ptrs.data(), static_cast<int>(ptrs.size()));
}

std::wstring PromptLiteral(const wchar_t* name) {
  std::wstring out = name ? name : L"";
  // The full-width percent sign replaces the plain one, so a name containing "%s" is not taken for
  // a placeholder in a later pass.
  for (wchar_t& ch : out)
    if (ch == L'%') ch = 0xFF05;
  return out;
}

namespace {

/* Drops a lead byte of a double-byte character that the cut separated
 * from its trail byte. */
void DropCutLeadByte(std::string& line) {
  // The scan must start at the front, because a trail byte can lie in the lead-byte range too. For
  // B0 A1 41 C4 it steps over the pair and the single byte, then cuts the lone C4.
  size_t i = 0;
  while (i < line.size()) {
    const unsigned char b = static_cast<unsigned char>(line[i]);
    if (b >= 0x81 && b <= 0xFE) {
      if (i + 1 >= line.size()) {
        line.resize(i);
        return;
      }
      i += 2;
    } else {
      ++i;
    }
  }
}

}  // namespace

bool CPromptTextTable::Load(const char* path) {
  m_lines.clear();
  m_bLoaded = true;  // a missing file is not looked for again
  CVlFile file;
  if (!path || !file.Open(path)) return false;

  std::string line;
  bool overLong = false;  // the rest of a cut line is being dropped
  // Blank lines are stored as well and count towards kMaxLines.
  auto finish = [&] {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    DropCutLeadByte(line);
    std::vector<wchar_t> wide(line.size() + 1);
    CharToUnicode(line.c_str(), wide.data(), static_cast<int>(wide.size()));
    m_lines.emplace_back(wide.data());
    line.clear();
    overLong = false;
  };
  char buffer[4096];
  unsigned long got;
  // The line limit is tested before the read, and an unfinished line carries over from one buffer
  // to the next.
  while (static_cast<int>(m_lines.size()) < kMaxLines && (got = file.Read(buffer, sizeof(buffer))) > 0) {
    for (unsigned long i = 0; i < got && static_cast<int>(m_lines.size()) < kMaxLines; ++i) {
      const char ch = buffer[i];
      if (ch == '\n') {
        finish();
      } else if (!overLong) {
        // A NUL inside a line ends its text as in a C string.
        if (ch == '\0') overLong = true;
        else if (static_cast<int>(line.size()) < kMaxLineBytes) line += ch;
        else overLong = true;
      }
    }
  }
  // The last line may lack its newline. The overLong test also keeps one that began with a NUL and
  // so has no text.
  if ((!line.empty() || overLong) && static_cast<int>(m_lines.size()) < kMaxLines) finish();
  return true;
}

bool CPromptTextTable::LoadFromMapData(int language) {
  CSDEControler* control = CSDEControler::GetSDEControl();
  const CMapPathTable* table =
      control ? static_cast<CMapPathTable*>(control->GetSysTool(EN_TOOL_PATHTABLE)) : nullptr;
  const char* path = table ? table->GetPath(kTextSlot) : nullptr;
  if (!path) {
    // Old lines are dropped here too, so a failed load never leaves the texts of an earlier table
    // in use.
    m_lines.clear();
    m_bLoaded = true;
    return false;
  }
  return language == kPromptEnglish ? Load(EnglishTablePath(path).c_str()) : Load(path);
}

void CPromptTextTable::Lookup(const char* farKey, const char* midKey, const char* nearKey,
                              std::wstring texts[3]) const {
  const char* keys[3] = {farKey, midKey, nearKey};
  bool taken[3] = {false, false, false};
  int left = 3;
  for (int k = 0; k < 3; ++k) {
    texts[k].clear();
    if (!keys[k] || !*keys[k]) {
      taken[k] = true;
      --left;
    }
  }
  for (const std::wstring& line : m_lines) {
    if (left == 0) break;
    // Every open slot is tested against the line, so equal far and mid keys both receive its text.
    // The first matching line wins.
    for (int k = 0; k < 3; ++k) {
      if (taken[k]) continue;
      const size_t n = std::strlen(keys[k]);
      // The length test protects line[n], and the colon stops a key from matching a longer one:
      // "1-1-1" does not match "1-1-10:".
      if (line.size() <= n || line[n] != L':') continue;
      bool same = true;
      for (size_t c = 0; c < n && same; ++c) same = line[c] == static_cast<unsigned char>(keys[k][c]);
      if (!same) continue;
      texts[k] = line.substr(n + 1);
      taken[k] = true;
      --left;
    }
  }
}

}  // namespace sde
