// PromptTable.cpp — see PromptTable.h.
//
// The keys follow the classifier's families: 1, 2, 9, 11 straight on;
// 3 turns, 4 sharp turns, 5 turns onto another name, 8 turns onto a road
// of road code 7 (each with its side); 6, 7 turning back; 15 to 18
// counted exits; 19 into and 20 out of a tunnel; 24 arrival.  Variants
// that only have a far and a near key (the mid text uses the far key)
// get two lines.
#include "PromptTable.h"

#include "Text.h"
#include <iconv.h>

#include <cstdio>
#include <cwctype>
#include <set>
#include <stdexcept>

namespace mapmaker {

namespace {

struct Variant {
  std::string variant;
  bool triple;          // far, mid and near keys; else far and near only
  std::wstring action;  // what the driver does, e.g. "左转"
};

/* The English of an action ("左转" "turn left"), for the English table. */
std::wstring EnglishAction(const std::wstring& action) {
  static const std::pair<const wchar_t*, const wchar_t*> kWords[] = {
      {L"左转", L"turn left"},           {L"右转", L"turn right"},         {L"靠左行驶", L"keep left"},
      {L"靠右行驶", L"keep right"},      {L"向左前方行驶", L"bear left"},  {L"向右前方行驶", L"bear right"},
      {L"向左急转", L"turn sharp left"}, {L"向右急转", L"turn sharp right"}, {L"直行", L"continue straight on"},
      {L"掉头", L"make a U-turn"},       {L"", L""}};
  for (const auto& [zh, en] : kWords)
    if (action == zh) return en;
  throw std::logic_error("prompt action without English: " + WideToUtf8(action));
}

std::wstring Side(bool left) { return left ? L"左" : L"右"; }

std::string Num(int n) { return std::to_string(n); }

/* Turn families 3 and 4: the connection code of each variant picks the
 * wording, the side comes from the table. */
std::wstring TurnAction(int connection, bool left, bool sharp) {
  if (sharp) return L"向" + Side(left) + L"急转";
  switch (connection) {
    case 37: return L"靠" + Side(left) + L"行驶";
    case 38: return L"向" + Side(left) + L"前方行驶";
    default: return Side(left) + L"转";
  }
}

std::vector<std::pair<int, std::vector<Variant>>> Families() {
  std::vector<std::pair<int, std::vector<Variant>>> f;
  auto add = [&](int family, std::vector<Variant> v) { f.push_back({family, std::move(v)}); };

  std::vector<Variant> straight1;
  for (int v = 1; v <= 3; ++v) straight1.push_back({Num(v), true, L"直行"});
  for (int v = 4; v <= 6; ++v) straight1.push_back({Num(v), false, L"直行"});
  add(1, straight1);
  add(2, {{"1", true, L"直行"}, {"2", true, L"直行"}, {"3", true, L"直行"}});

  // Family 3: triples 1-8 and far/near 9-16, (connection, left) per variant.
  const int c3[17][2] = {{0, 0},   {15, 1}, {37, 1}, {15, 0}, {37, 0}, {38, 1}, {38, 0}, {16, 1}, {16, 0},
                         {15, 1},  {37, 1}, {15, 0}, {37, 0}, {38, 1}, {38, 0}, {16, 1}, {16, 0}};
  std::vector<Variant> turns;
  for (int v = 1; v <= 16; ++v) turns.push_back({Num(v), v <= 8, TurnAction(c3[v][0], c3[v][1], false)});
  add(3, turns);
  std::vector<Variant> sharp;
  for (int v = 1; v <= 16; ++v) sharp.push_back({Num(v), v <= 8, TurnAction(0, v % 2 == 1, true)});
  add(4, sharp);
  std::vector<Variant> renamed;
  for (int v = 1; v <= 16; ++v) renamed.push_back({Num(v), true, Side(v % 2 == 1) + L"转"});
  add(5, renamed);
  add(6, {{"1", true, L"掉头"}});
  add(7, {{"1", true, L"掉头"}});

  // Family 8: variants 1-16 and 20-23 in decimal, then the 96 of two
  // hexadecimal digits whose first digit gives the side (odd: left).
  std::vector<Variant> ramps;
  for (int v = 1; v <= 16; ++v) ramps.push_back({Num(v), true, Side(v % 2 == 1) + L"转"});
  for (int v = 20; v <= 23; ++v) ramps.push_back({Num(v), true, Side(v <= 21) + L"转"});
  static const char kHex[] = "0123456789abcdef";
  for (int first = 3; first <= 10; ++first)
    for (int second = 0; second <= 11; ++second)
      ramps.push_back({std::string{kHex[first], kHex[second]}, true, Side(first % 2 == 1) + L"转"});
  add(8, ramps);

  std::vector<Variant> ahead;
  for (int v = 1; v <= 9; ++v) ahead.push_back({Num(v), true, L"直行"});
  for (int v = 20; v <= 25; ++v) ahead.push_back({Num(v), true, L"直行"});
  for (int v = 30; v <= 41; ++v) ahead.push_back({Num(v), true, L"直行"});
  add(9, ahead);
  add(11, {{"1", true, L"直行"}, {"2", true, L"直行"}, {"3", true, L"直行"}});
  for (int family : {15, 16, 17, 18}) add(family, {{"1", true, L""}});
  for (int family : {19, 20})
    add(family, {{"1", true, L"左转"}, {"2", true, L"右转"}, {"3", true, L"向左急转"}, {"4", true, L"向右急转"},
                 {"5", true, L"直行"}});
  add(24, {{"1", true, L""}, {"2", true, L""}});
  return f;
}

/* The far, mid and near texts of one family and action. */
void ChineseTexts(int family, const std::wstring& act, std::wstring t[3]) {
  switch (family) {
    case 15:
    case 16:
      t[0] = L"请从第%d出口驶出";
      t[1] = L"请从第%d出口驶出";
      t[2] = L"请从第%d出口驶出";
      return;
    case 17:
    case 18:
      t[0] = L"前方%s后进入环岛，从第%d出口驶出";
      t[1] = L"%s后进入环岛，从第%d出口驶出";
      t[2] = L"请从第%d出口驶出";
      return;
    case 19:
      t[0] = L"前方%s后" + act + L"进入隧道";
      t[1] = L"%s后" + act + L"进入隧道";
      t[2] = L"请" + act + L"进入隧道";
      return;
    case 20:
      t[0] = L"前方%s后驶出隧道，" + act + L"驶入 %s";
      t[1] = L"%s后驶出隧道，" + act + L"驶入 %s";
      t[2] = L"请" + act + L"驶入 %s";
      return;
    case 24:
      t[0] = L"前方%s后到达目的地";
      t[1] = L"%s后到达目的地";
      t[2] = L"到达目的地";
      return;
    default:
      t[0] = L"前方%s后" + act + L"驶入 %s";
      t[1] = L"%s后" + act + L"驶入 %s";
      t[2] = L"请" + act + L"驶入 %s";
  }
}

/* The same in English: the distance "In %s" (far "After %s") ahead of
 * what to do, the road entered as " onto %s" (cut by the engine when
 * there is no road to name), the exit as "exit %d". */
void EnglishTexts(int family, const std::wstring& action, std::wstring t[3]) {
  const std::wstring act = EnglishAction(action);
  std::wstring cap = act;
  if (!cap.empty()) cap[0] = static_cast<wchar_t>(std::towupper(cap[0]));
  switch (family) {
    case 15:
    case 16:
      t[0] = t[1] = t[2] = L"Take exit %d";
      return;
    case 17:
    case 18:
      t[0] = L"After %s, enter the roundabout and take exit %d";
      t[1] = L"In %s, enter the roundabout and take exit %d";
      t[2] = L"Take exit %d";
      return;
    case 19:
      t[0] = L"After %s, " + act + L" into the tunnel";
      t[1] = L"In %s, " + act + L" into the tunnel";
      t[2] = cap + L" into the tunnel";
      return;
    case 20:
      t[0] = L"After %s, leave the tunnel and " + act + L" onto %s";
      t[1] = L"In %s, leave the tunnel and " + act + L" onto %s";
      t[2] = cap + L" onto %s";
      return;
    case 24:
      t[0] = L"After %s, arrive at the destination";
      t[1] = L"In %s, arrive at the destination";
      t[2] = L"Arrive at the destination";
      return;
    default:
      t[0] = L"After %s, " + act + L" onto %s";
      t[1] = L"In %s, " + act + L" onto %s";
      t[2] = cap + L" onto %s";
  }
}

void Texts(int family, const std::wstring& act, bool english, std::wstring t[3]) {
  if (english) EnglishTexts(family, act, t);
  else ChineseTexts(family, act, t);
}

/* UTF-8 to code page 936 through iconv; every text here is plain Chinese
 * that encodes, so a failure is a fault of this table. */
std::string Cp936(const std::string& utf8) {
  iconv_t cd = iconv_open("CP936", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: no CP936");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = &out[0];
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || inLeft) throw std::runtime_error("prompt text does not encode in CP936: " + utf8);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::wstring>> PromptTableLines(bool english) {
  std::vector<std::pair<std::string, std::wstring>> lines;
  std::set<std::string> seen;
  for (const auto& [family, variants] : Families()) {
    for (const Variant& v : variants) {
      std::wstring t[3];
      Texts(family, v.action, english, t);
      for (int n = 1; n <= 3; ++n) {
        if (n == 2 && !v.triple) continue;
        const std::string key = Num(family) + "-" + Num(n) + "-" + v.variant;
        if (!seen.insert(key).second) throw std::logic_error("prompt key twice: " + key);
        lines.push_back({key, t[n - 1]});
      }
    }
  }
  return lines;
}

Bytes WritePromptTable(bool english) {
  std::string utf8;
  for (const auto& [key, text] : PromptTableLines(english)) utf8 += key + ":" + WideToUtf8(text) + "\n";
  const std::string bytes = Cp936(utf8);
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace mapmaker
