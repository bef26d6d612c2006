/*
 * ManoeuvreKeys.cpp — see ManoeuvreKeys.h.
 *
 * The rules are tried group by group; the first group whose condition
 * holds decides, and "no keys" decides too.  Group 5 only concerns
 * direction 5, groups 4 and 6 directions 2 to 4, group 7 direction 1.
 *
 * Four lookup tables give the keys of the manoeuvres onto and along the
 * main roads (family 8 and 9).  They are searched entry by entry in their
 * fixed order:
 *   T4   family 8, by c8 then s            variants 20..23
 *   T96  family 8, by c4 (15, 16, 37, 38), c8, c2, then (s, q)
 *        variant two hex digits: 3 + 2i + (c8 - 27), 4 (c2 - 2) + 2s + q
 *   T6   family 9, by c4 (15, 37, 38) then s     variants 20..25
 *   T12  family 9, by c4, s, q                    variants 30..41
 */
#include "ManoeuvreKeys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sde {

namespace {

/* One table entry: the codes it matches (-1: not part of the match) and
 * its key family and variant. */
struct TableEntry {
  int c4, c8, c2, s, q;
  int family;
  char variant[4];
};

struct KeyTable {
  TableEntry entries[96];
  int count;
};

void Add(KeyTable& t, int c4, int c8, int c2, int s, int q, int family, const char* variant) {
  TableEntry& e = t.entries[t.count++];
  e.c4 = c4;
  e.c8 = c8;
  e.c2 = c2;
  e.s = s;
  e.q = q;
  e.family = family;
  std::snprintf(e.variant, sizeof(e.variant), "%s", variant);
}

const int kT96Exits[4] = {15, 16, 37, 38};
const int kT6Exits[3] = {15, 37, 38};

KeyTable MakeT4() {
  KeyTable t{};
  char v[4];
  for (int c8 = 27; c8 <= 28; ++c8)
    for (int s = 0; s <= 1; ++s) {
      std::snprintf(v, sizeof(v), "%d", 20 + 2 * (c8 - 27) + s);
      Add(t, -1, c8, -1, s, -1, 8, v);
    }
  return t;
}

KeyTable MakeT96() {
  static const char kHex[] = "0123456789abcdef";
  KeyTable t{};
  for (int i = 0; i < 4; ++i)
    for (int c8 = 27; c8 <= 28; ++c8)
      for (int c2 = 2; c2 <= 4; ++c2)
        for (int sq = 0; sq < 4; ++sq) {
          const int s = sq >> 1, q = sq & 1;
          const char v[3] = {kHex[3 + 2 * i + (c8 - 27)], kHex[4 * (c2 - 2) + 2 * s + q], 0};
          Add(t, kT96Exits[i], c8, c2, s, q, 8, v);
        }
  return t;
}

KeyTable MakeT6() {
  KeyTable t{};
  char v[4];
  for (int j = 0; j < 3; ++j)
    for (int s = 0; s <= 1; ++s) {
      std::snprintf(v, sizeof(v), "%d", 20 + 2 * j + s);
      Add(t, kT6Exits[j], -1, -1, s, -1, 9, v);
    }
  return t;
}

KeyTable MakeT12() {
  KeyTable t{};
  char v[4];
  for (int j = 0; j < 3; ++j)
    for (int s = 0; s <= 1; ++s)
      for (int q = 0; q <= 1; ++q) {
        std::snprintf(v, sizeof(v), "%d", 30 + 4 * j + 2 * s + q);
        Add(t, kT6Exits[j], -1, -1, s, q, 9, v);
      }
  return t;
}

const KeyTable kT4 = MakeT4();
const KeyTable kT96 = MakeT96();
const KeyTable kT6 = MakeT6();
const KeyTable kT12 = MakeT12();

bool Matches(int want, int have) { return want < 0 || want == have; }

const TableEntry* Find(const KeyTable& t, int c4, int c8, int c2, int s, int q) {
  for (int i = 0; i < t.count; ++i) {
    const TableEntry& e = t.entries[i];
    if (Matches(e.c4, c4) && Matches(e.c8, c8) && Matches(e.c2, c2) && Matches(e.s, s) && Matches(e.q, q)) return &e;
  }
  return nullptr;
}

bool In(int v, int a, int b) { return v == a || v == b; }
bool In(int v, int a, int b, int c) { return v == a || v == b || v == c; }

/* The working state of one classification. */
class Classifier {
 public:
  Classifier(const ST_VOICE_NODE& node, const ST_VOICE_RUT& prev, const ST_VOICE_RUT& cur, ST_MANOEUVRE_KEYS& keys)
      : keys_(keys) {
    for (int i = 0; i < 13; ++i) c[i + 1] = node.byCode[i];
    for (int i = 0; i < 5; ++i) {
      p[i + 1] = prev.byCode[i];
      r[i + 1] = cur.byCode[i];
    }
    e = (c[13] >> 3) & 1;
    q = (c[13] >> 2) & 1;
    s = r[5] & 1;
    p5Main = (p[5] >> 1) & 1;
  }

  int c[14];
  int p[6];
  int r[6];
  int e, q, s, p5Main;
  bool clearSign = false;

  /* Runs the groups; true when a group decided (with or without keys). */
  void Run() {
    if (Group1() || Group2() || Group3() || Group4() || Group5() || Group6() || Group7()) return;
    Group8();
  }

 private:
  ST_MANOEUVRE_KEYS& keys_;

  /* A-1-C, A-2-C, A-3-C. */
  void Triple(int family, const char* variant) {
    std::snprintf(keys_.szFar, sizeof(keys_.szFar), "%d-1-%s", family, variant);
    std::snprintf(keys_.szMid, sizeof(keys_.szMid), "%d-2-%s", family, variant);
    std::snprintf(keys_.szNear, sizeof(keys_.szNear), "%d-3-%s", family, variant);
  }
  void Triple(int family, int variant) {
    char v[8];
    std::snprintf(v, sizeof(v), "%d", variant);
    Triple(family, v);
  }
  /* A-1-C, A-1-C, A-3-C: far and mid share the far key. */
  void FarNear(int family, int variant) {
    std::snprintf(keys_.szFar, sizeof(keys_.szFar), "%d-1-%d", family, variant);
    std::snprintf(keys_.szMid, sizeof(keys_.szMid), "%d-1-%d", family, variant);
    std::snprintf(keys_.szNear, sizeof(keys_.szNear), "%d-3-%d", family, variant);
  }
  void Signed(int family, int variant) {
    Triple(family, variant);
    clearSign = true;
  }
  void Entry(const TableEntry& t) { Triple(t.family, t.variant); }

  bool Plain(const int* x) const { return x[1] == 8 && x[2] == 10 && x[3] == 13; }
  bool Main(int code) const { return In(code, 6, 7, 8); }

  void RuleB() { s == 0 ? Triple(2, 1) : FarNear(1, 4); }
  void RuleC() { s == 0 ? Triple(2, 2) : FarNear(1, 5); }
  void RuleD() { s == 0 ? Triple(2, 3) : FarNear(1, 6); }
  void RuleJ() {
    if (c[8] == 27)
      s == 0 ? Triple(5, 1) : FarNear(3, 15);
    else if (c[8] == 28)
      s == 0 ? Triple(5, 2) : FarNear(3, 16);
  }
  void RuleBCD(int c4) {
    if (c4 == 15)
      RuleB();
    else if (c4 == 37)
      RuleC();
    else if (c4 == 38)
      RuleD();
  }

  /* The eight-row tables of groups 4 and 6: by c4, c2 (2 and 3, or 4),
   * c8 and s.  A row gives a family-`plain` triple for s = 0 and a
   * far/near pair of families 3 or 4 for s = 1. */
  struct SideRow {
    int c4;
    bool exitTurn;  // c2 = 4
    int plain27, plain28;
    int signed27, signed28;
  };
  void SideTable(const SideRow* rows, int n, int plainFamily) {
    const bool exitTurn = c[2] == 4;
    for (int i = 0; i < n; ++i) {
      const SideRow& row = rows[i];
      if (row.c4 != c[4] || row.exitTurn != exitTurn) continue;
      const int signedFamily = exitTurn ? 4 : 3;
      if (c[8] == 27)
        s == 0 ? Triple(plainFamily, row.plain27) : FarNear(signedFamily, row.signed27);
      else if (c[8] == 28)
        s == 0 ? Triple(plainFamily, row.plain28) : FarNear(signedFamily, row.signed28);
      return;
    }
  }

  /* Straight on. */
  bool Group1() {
    if (c[2] != 1) return false;
    if (c[3] == 11 && In(c[4], 15, 37, 38) && c[5] == 21 && Plain(p) && Plain(r)) {
      if (e)
        Signed(1, c[4] == 15 ? 1 : c[4] == 37 ? 2 : 3);
      else
        RuleBCD(c[4]);
      return true;
    }
    if (c[3] == 12 && c[5] == 21 && Main(p[1]) && p[2] == 10 && p[3] == 13 && Plain(r)) {
      RuleBCD(c[4]);
      return true;
    }
    return false;
  }

  /* Turns at a plain crossing. */
  bool Group2() {
    if (!In(c[2], 2, 3) || c[3] != 11 || !Plain(p) || !Plain(r)) return false;
    if (c[8] != 27 && c[8] != 28) return true;
    const int right = c[8] - 27;
    switch (c[4]) {
      case 15: Signed(3, 1 + 2 * right); break;
      case 37: Signed(3, 2 + 2 * right); break;
      case 38: Signed(3, 5 + right); break;
      case 16: Triple(3, 7 + right); break;
      default: break;
    }
    return true;
  }

  bool Group3() {
    if (c[2] != 4 || c[3] != 11 || c[5] != 21 || c[6] != 24 || !Plain(p) || !Plain(r)) return false;
    if (c[8] != 27 && c[8] != 28) return true;
    const int right = c[8] - 27;
    switch (c[4]) {
      case 15: Signed(4, 1 + right); break;
      case 37: Signed(4, 3 + right); break;
      case 38: Signed(4, 5 + right); break;
      case 16: Triple(4, 7 + right); break;
      default: break;
    }
    return true;
  }

  bool Group4() {
    if (!In(c[2], 2, 3, 4) || c[3] != 12 || !Main(p[1]) || p[3] != 13 || !Plain(r)) return false;
    if (c[4] == 16 && In(c[2], 2, 3)) {
      RuleJ();
      return true;
    }
    static const SideRow kRows[] = {
        {16, true, 3, 4, 15, 16},   {15, false, 5, 6, 9, 11},   {15, true, 7, 8, 9, 10},
        {37, false, 9, 10, 10, 12}, {37, true, 11, 12, 11, 12}, {38, false, 13, 14, 13, 14},
        {38, true, 15, 16, 13, 14},
    };
    SideTable(kRows, sizeof(kRows) / sizeof(kRows[0]), 5);
    return true;
  }

  /* Turning back. */
  bool Group5() {
    if (c[2] != 5) return false;
    if (c[3] == 11 && c[6] == 24 && p[1] == 8 && p[3] == 13 && r[1] == 8 && r[3] == 13) {
      Triple(6, 1);
      return true;
    }
    if (c[3] == 11 && c[6] == 23 && p[3] == 13 && r[3] == 13) {
      Triple(7, 1);
      return true;
    }
    return false;
  }

  /* Turning onto a road of road code 7. */
  bool Group6() {
    if (!In(c[2], 2, 3, 4) || c[5] != 21 || !Main(p[1]) || p[3] != 13 || r[1] != 7 || r[3] != 13) return false;
    const TableEntry* hit = nullptr;
    if (p[1] == 6 || (p[1] == 8 && p5Main))
      hit = Find(kT4, c[4], c[8], c[2], s, q);
    else if (p[1] == 8)
      hit = Find(kT96, c[4], c[8], c[2], s, q);
    if (hit) {
      Entry(*hit);
      return true;
    }
    if (p[1] == 6) {
      if (c[8] == 27)
        RuleB();
      else if (c[8] == 28)
        RuleC();
      return true;
    }
    static const SideRow kRows[] = {
        {15, false, 1, 2, 9, 11},   {15, true, 3, 4, 9, 10},    {37, false, 5, 6, 10, 12},
        {37, true, 7, 8, 11, 12},   {38, false, 9, 10, 13, 14}, {38, true, 11, 12, 13, 14},
        {16, false, 13, 14, 15, 16}, {16, true, 15, 16, 15, 16},
    };
    SideTable(kRows, sizeof(kRows) / sizeof(kRows[0]), 8);
    return true;
  }

  /* Straight on onto a road of road code 6 or 7. */
  bool Group7() {
    if (c[2] != 1 || c[5] != 21 || !Main(p[1]) || c[7] != 26 || p[3] != 13 || !In(r[1], 6, 7) || r[3] != 13)
      return false;
    const TableEntry* hit = nullptr;
    if (r[1] == 7 && (p[1] == 6 || (p[1] == 8 && p5Main)))
      hit = Find(kT6, c[4], c[8], c[2], s, q);
    else if (r[1] == 7 && p[1] == 8)
      hit = Find(kT12, c[4], c[8], c[2], s, q);
    if (hit) {
      Entry(*hit);
      return true;
    }
    const bool sameRoad = c[3] == 11 && r[1] == 6;
    int base = 0;
    if (c[4] == 15)
      base = 1;
    else if (c[4] == 37)
      base = 3;
    else if (c[4] == 38)
      base = 5;
    if (!base) return true;
    if (sameRoad)
      Signed(9, base);
    else if (s == 0)
      Triple(9, base + 1);
    else
      Triple(9, 7 + (base - 1) / 2);
    return true;
  }

  /* By side for the tunnel families 19 and 20. */
  void Tunnel(int family) {
    if (c[2] == 1)
      Triple(family, 5);
    else if (In(c[2], 2, 3) && In(c[8], 27, 28))
      Triple(family, 1 + (c[8] - 27));
    else if (c[2] == 4 && In(c[8], 27, 28))
      Triple(family, 3 + (c[8] - 27));
  }

  void Group8() {
    if (In(c[2], 2, 3) && c[3] == 11 && c[4] == 16 && c[5] == 21 && p[1] == 6 && p[3] == 13 && r[1] == 6 &&
        r[3] == 13) {
      if (c[8] == 27)
        s == 1 ? FarNear(3, 15) : Triple(3, 7);
      else if (c[8] == 28)
        s == 1 ? FarNear(3, 16) : Triple(3, 8);
      return;
    }
    if (c[2] == 1 && c[3] == 11 && In(c[4], 15, 37, 38) && p[1] == 6 && p[3] == 13 && c[12] == 20 && r[1] == 6 &&
        r[3] == 13) {
      const int n = c[4] == 15 ? 0 : c[4] == 37 ? 1 : 2;
      s == 1 ? FarNear(1, 4 + n) : Triple(11, 1 + n);
      return;
    }
    if (In(c[2], 2, 3) && c[3] == 12 && c[5] == 21 && p[1] == 6 && p[3] == 13 && r[1] == 6 && r[3] == 13) {
      RuleJ();
      return;
    }
    if (c[7] == 25 && p[2] == 9 && p[3] == 13 && r[2] == 9 && r[3] == 13) return Triple(15, 1);
    if (p[2] == 9 && p[3] == 13 && r[2] == 10 && r[3] == 13) return Triple(16, 1);
    if (c[7] == 25 && p[2] == 10 && In(p[3], 13, 14) && r[2] == 9 && r[3] == 13) return Triple(17, 1);
    if (c[9] == 29 && p[2] == 10 && In(p[3], 13, 14) && r[2] == 10 && r[3] == 13) return Triple(18, 1);
    if (Main(p[1]) && p[3] == 13 && r[1] == 33 && r[3] == 13) return Tunnel(19);
    if (p[1] == 33 && p[3] == 13 && Main(r[1]) && r[3] == 13) return Tunnel(20);
    if (c[2] == 5 && c[3] == 12 && c[6] == 23 && p[3] == 13 && r[3] == 13) return Triple(7, 1);
    if (c[7] == 25) return Triple(24, c[8] == 27 ? 1 : 2);
  }
};

}  // namespace

int ST_MANOEUVRE_KEYS::Family() const { return szFar[0] ? std::atoi(szFar) : 0; }

int ClassifyManoeuvre(ST_VOICE_NODE* node, ST_VOICE_RUT* prev, ST_VOICE_RUT* cur, ST_MANOEUVRE_KEYS& keys) {
  std::memset(&keys, 0, sizeof(keys));
  if (!node || node->byCode[0] == 1) return 0;
  // Road code 34 (class 10) is announced as any other class, for good.
  if (prev && prev->byCode[0] == 34) prev->byCode[0] = 8;
  if (cur && cur->byCode[0] == 34) cur->byCode[0] = 8;
  // Turning back onto another name counts as a sharp turn, for good.
  if (node->byCode[1] == 5 && node->byCode[2] == 12) node->byCode[1] = 4;

  const ST_VOICE_RUT zero{};
  Classifier rules(*node, prev ? *prev : zero, cur ? *cur : zero, keys);
  // Leaving a tunnel except by a linked road: both roads count as plain
  // roads for this classification only.
  if (rules.p[1] == 33 && rules.c[4] != 16) {
    rules.p[1] = 8;
    rules.r[1] = 8;
  }
  rules.Run();
  if (!keys.szFar[0] || !keys.szMid[0] || !keys.szNear[0]) {
    std::memset(&keys, 0, sizeof(keys));
    return 0;
  }
  if (rules.clearSign && cur) cur->byCode[4] &= static_cast<uint8_t>(~1u);
  return 1;
}

}  // namespace sde
