/*
 * Prompts.cpp — see Prompts.h.
 */
#include "Prompts.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

namespace drivematrix {

namespace {

bool Has(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// The text up to the first of `marks`.
std::wstring Before(std::wstring text, std::initializer_list<const wchar_t*> marks) {
  for (const wchar_t* m : marks) {
    const size_t at = text.find(m);
    if (at != std::wstring::npos) text.resize(at);
  }
  return text;
}

// A distance as the guidance says it: a number and its unit's word, in
// metres, with the rounding of the number as said.
bool Distance(const std::wstring& said, double& metres, double& step) {
  size_t end = 0;
  while (end < said.size() && (std::iswdigit(said[end]) || said[end] == L'.')) ++end;
  if (end == 0) return false;
  const double value = std::wcstod(said.substr(0, end).c_str(), nullptr);
  std::wstring unit = said.substr(end);
  while (!unit.empty() && unit[0] == L' ') unit.erase(0, 1);
  struct Unit {
    const wchar_t* word;
    double metres, step;  // the rounding below 10 of the unit
  };
  // "nautical mile" before the "mile" in it.
  static const Unit kUnits[] = {
      {L"nautical mile", 1852.0, 18.52}, {L"海里", 1852.0, 18.52},      {L"kilometre", 1000.0, 100.0},
      {L"公里", 1000.0, 100.0},          {L"metre", 1.0, 10.0},         {L"米", 1.0, 10.0},
      {L"mile", 1609.344, 160.9344},     {L"英里", 1609.344, 160.9344}, {L"feet", 0.3048, 30.48},
      {L"foot", 0.3048, 30.48},          {L"英尺", 0.3048, 30.48}};
  for (const Unit& u : kUnits) {
    if (unit.compare(0, std::wcslen(u.word), u.word) != 0) continue;
    metres = value * u.metres;
    // Whole kilometres and miles from 10 on.
    step = u.metres >= 1000.0 && value >= 10.0 ? u.metres : u.step;
    return true;
  }
  return false;
}

// The words that name each manoeuvre in a language (a manoeuvre's head,
// its distance taken off), in the order they are looked for: a U-turn or
// a roundabout names a side too.
struct Words {
  const wchar_t* now;
  const wchar_t* uTurn;
  const wchar_t* roundabout[2];
  const wchar_t* arrive;
  const wchar_t* left;
  const wchar_t* keepLeft[2];
  const wchar_t* right;
  const wchar_t* keepRight[2];
  const wchar_t* straight;
};

// Chinese, English.
const Words kWords[] = {
    {L"立即", L"掉头", {L"环岛", L"出口"}, L"到达目的地", L"左", {L"靠左", L"左前方"}, L"右", {L"靠右", L"右前方"},
     L"直行"},
    {L" now", L"u-turn", {L"roundabout", L"take exit"}, L"arrive", L"left", {L"keep left", L"bear left"}, L"right",
     {L"keep right", L"bear right"}, L"straight on"}};

void Name(const std::wstring& head, const Words& w, Prompt& p) {
  p.now = Has(head, w.now);
  if (Has(head, w.uTurn))
    p.what = Manoeuvre::UTurn;
  else if (Has(head, w.roundabout[0]) || Has(head, w.roundabout[1]))
    p.what = Manoeuvre::Roundabout;
  else if (Has(head, w.arrive))
    p.what = Manoeuvre::Arrive;
  else if (Has(head, w.left))
    p.what = Manoeuvre::Left, p.soft = Has(head, w.keepLeft[0]) || Has(head, w.keepLeft[1]);
  else if (Has(head, w.right))
    p.what = Manoeuvre::Right, p.soft = Has(head, w.keepRight[0]) || Has(head, w.keepRight[1]);
  else if (Has(head, w.straight))
    p.what = Manoeuvre::Straight;
}

Prompt ReadChinese(const std::wstring& text) {
  Prompt p;
  if (Has(text, L"开始导航") || Has(text, L"目的地已到达") || Has(text, L"在听到下一提示前")) return p;
  std::wstring head = Before(text, {L"、然后", L"、通过隧道后", L"驶入"});
  // "前方N后…" (far) or "N后…" (mid).
  std::wstring said = head;
  if (said.compare(0, 2, L"前方") == 0) said.erase(0, 2);
  const size_t after = said.find(L"后");
  if (after != std::wstring::npos && Distance(said.substr(0, after), p.metres, p.step))
    head = said.substr(after + 1);
  Name(head, kWords[0], p);
  return p;
}

Prompt ReadEnglish(std::wstring text) {
  Prompt p;
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  if (Has(text, L"navigation started") || Has(text, L"you have arrived") ||
      Has(text, L"until the next prompt"))
    return p;
  std::wstring head = Before(text, {L", then ", L", after the tunnel, ", L" onto "});
  // "After N, …" (far) or "In N, …" (mid).
  for (const wchar_t* lead : {L"after ", L"in "}) {
    const size_t n = std::wcslen(lead), comma = head.find(L',');
    if (head.compare(0, n, lead) == 0 && comma != std::wstring::npos &&
        Distance(head.substr(n, comma - n), p.metres, p.step)) {
      head = head.substr(comma + 1);
      break;
    }
  }
  Name(head, kWords[1], p);
  return p;
}

}  // namespace

const char* ManoeuvreName(Manoeuvre m) {
  static const char* const names[] = {"none",   "straight on", "left",   "right",
                                      "U-turn", "roundabout",  "arrival"};
  return names[static_cast<int>(m)];
}

Prompt ReadPrompt(const std::wstring& text) {
  // A Chinese prompt holds Chinese characters; road names are Latin.
  const bool chinese =
      std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
  return chinese ? ReadChinese(text) : ReadEnglish(text);
}

Manoeuvre PictureManoeuvre(int mark) {
  if (mark < 0) return Manoeuvre::None;
  if (mark <= 2) return Manoeuvre::Straight;
  if (mark <= 5) return Manoeuvre::Left;
  if (mark <= 8) return Manoeuvre::Right;
  if (mark == 9) return Manoeuvre::UTurn;
  if (mark == 10) return Manoeuvre::Roundabout;
  return mark <= 12 ? Manoeuvre::Arrive : Manoeuvre::None;
}

bool SameManoeuvre(const Prompt& prompt, int mark) {
  if (prompt.what == Manoeuvre::None) return true;
  const Manoeuvre shown = PictureManoeuvre(mark);
  return prompt.what == shown || (prompt.soft && shown == Manoeuvre::Straight &&
                                  (prompt.what == Manoeuvre::Left || prompt.what == Manoeuvre::Right));
}

bool InBand(const Prompt& prompt, double shown) {
  if (prompt.what == Manoeuvre::None) return true;
  if (prompt.metres >= 0)
    return std::fabs(prompt.metres - shown) <= prompt.step + std::max(25.0, 0.1 * shown);
  return shown <= (prompt.now ? 30.0 : 350.0);
}

}  // namespace drivematrix
