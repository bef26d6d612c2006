/*
 * RouteObjects_test.cpp — the route objects: ownership (ASan finds what a
 * route feature fails to free), way-point growth, text cuts, the path
 * slots (count, ActivePath, ReleaseAllPath), path and turn-list
 * comparison on hand-built paths, the Init values of every path record
 * and the turn-list hook.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sde/CGIS_FeatureRoute.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CRouteMemoryPools.h"

namespace sde {
namespace {

// Routes are assembled by hand, run through one operation and read back through their getters. The
// helpers below build the input: way-points come from the heap and are handed to the route, while
// points, turn entries and texts come from the memory pool of the path they are put in, so they go
// when that path is released or destroyed. Most tests keep their objects local and do not depend
// on each other. The turn-list builder is the exception: it is set on the class, not on one path,
// so the test that changes it must clear it at its end.
CGIS_WayPoint* NewWayPoint(int x, int y, tagENWAYPOINTTYPE type = EN_WAYPOINT_VIA) {
  CGIS_WayPoint* wp = new CGIS_WayPoint;
  wp->SetWPPosition({x, y});
  wp->SetWPType(type);
  return wp;
}

// Null stays null, so an entry can lack a text. The length counts the terminator: "mid" takes 3 +
// 1 = 4 wide characters. The copy belongs to the pool and must not be deleted by the caller.
wchar_t* PoolText(CPathMemoryManage* pool, const wchar_t* text) {
  if (!text) return nullptr;
  const size_t n = std::wcslen(text) + 1;
  wchar_t* copy = static_cast<wchar_t*>(pool->Alloc(n * sizeof(wchar_t)));
  std::wmemcpy(copy, text, n);
  return copy;
}

/* Fills a path from a string of point kinds: 's' shape, 'n' node, 'b', 'v',
 * 'e' start, via and end marks; point i sits at (i, y[i] or 0). */
void FillPath(CGIS_NetworkPath* path, const std::string& kinds, const std::vector<int>& ys = {}) {
  // Points have to come from this path's own pool, because releasing the path gives back what that
  // pool handed out.
  CPathMemoryManage* pool = path->GetPathMemoryManage();
  // The extra byte keeps the request above zero when the string is empty.
  CGIS_Pathpoint** points = static_cast<CGIS_Pathpoint**>(pool->Alloc(kinds.size() * sizeof(CGIS_Pathpoint*) + 1));
  for (size_t i = 0; i < kinds.size(); ++i) {
    CGIS_Pathpoint* p = nullptr;
    switch (kinds[i]) {
      case 'n': {
        CGIS_PathpointNode* node = pool->AllocPathpointNode();
        // Asking for the voice records creates them in the pool, so a filled path also holds
        // nested records and not just bare points.
        node->GetVNodeInfo(pool);
        node->GetVRutInfo(pool);
        p = node;
        break;
      }
      case 'b':
      case 'v':
      case 'e': {
        CGIS_PathpointMark* mark = pool->AllocPathpointMark();
        // The three mark kinds share one class and differ only in this type. It is set for 'v'
        // too, so the result does not rest on the mark's initial type.
        mark->SetPathpointType(kinds[i] == 'b' ? EN_PATHPT_START : kinds[i] == 'v' ? EN_PATHPT_VIA : EN_PATHPT_DEST);
        mark->GetVNodeInfo(pool);
        p = mark;
        break;
      }
      // Any letter not handled above gives a plain shape point, so a mistyped kind is not
      // reported.
      default:
        p = pool->AllocPathpoint();
    }
    // Using the index as x keeps the points of a path apart, and y moves a single one. With ys {0,
    // 7}, point 1 sits at (1, 7) and point 2, past the end of the list, at (2, 0).
    p->SetPathpointPosition({static_cast<int>(i), i < ys.size() ? ys[i] : 0});
    points[i] = p;
  }
  path->SetPathPoint(points, static_cast<int>(kinds.size()));
  // GetNetworkPathCount goes by this flag; points alone would not make the slot count.
  path->SetPathEffective(1);
}

/* Turn entries with (road name, far, mid, near) texts; null for none. */
void FillTurns(CGIS_NetworkPath* path, const std::vector<std::vector<const wchar_t*>>& entries) {
  CPathMemoryManage* pool = path->GetPathMemoryManage();
  // One byte more than the pointers need, as in FillPath, so an empty list still asks for a
  // non-zero size.
  ST_TURN_INFO** turns = static_cast<ST_TURN_INFO**>(pool->Alloc(entries.size() * sizeof(ST_TURN_INFO*) + 1));
  for (size_t i = 0; i < entries.size(); ++i) {
    ST_TURN_INFO* t = pool->AllocTurnInfo();
    // Each inner list must have four elements, with nullptr for a missing text; a shorter one
    // would be read past its end.
    t->pRutName = PoolText(pool, entries[i][0]);
    t->pFarText = PoolText(pool, entries[i][1]);
    t->pMidText = PoolText(pool, entries[i][2]);
    t->pNearText = PoolText(pool, entries[i][3]);
    turns[i] = t;
  }
  path->SetTurnInfo(turns, static_cast<int>(entries.size()));
}

TEST(RouteObjects, DeletingTheFeatureFreesRouteWayPointsAndPaths) {
  // Made on the heap because its deletion is the thing under test.
  CGIS_FeatureRoute* feature = new CGIS_FeatureRoute(42);
  EXPECT_EQ(feature->GetId(), 42);
  EXPECT_EQ(feature->GetFeatureType(), EN_GEOOBJ_ROUTE);
  EXPECT_EQ(feature->GetFeatureBaseType(), EN_GEOBASE_LINE);
  feature->SetRouteName(L"Vaduz - Schaan");
  EXPECT_STREQ(feature->GetRouteName(), L"Vaduz - Schaan");
  CGIS_NetworkRoute* route = feature->GetNetworkRoute();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(feature->GetNetworkRoute(), route) << "made once";
  // The route takes over each way-point it accepts. Three are added so that the array, which
  // starts with room for two, has to grow once before it is freed.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(route->AddWayPoint(NewWayPoint(i, i)), 1);
  // Slots 0 and 2 are filled and slot 1 stays empty, so the destructor meets used and unused slots
  // side by side. Slot 0 also carries turn entries, one of them with a missing text.
  FillPath(&route->GetNetworkALLPath()[0], "bsnsnse");
  FillTurns(&route->GetNetworkALLPath()[0], {{L"a", L"b", nullptr, L"d"}});
  FillPath(&route->GetNetworkALLPath()[2], "bne");
  ST_PATH_INFO info = {1, 2, 3, 4, 5};
  route->GetNetworkALLPath()[2].SetPathInfo(info);
  delete feature;  // ASan reports anything left behind
}

TEST(RouteObjects, DefaultsOfRouteWayPointAndPath) {
  CGIS_NetworkRoute route;
  EXPECT_EQ(route.GetNetworkPathInfo(), nullptr);
  EXPECT_EQ(route.GetWayPointCount(), 0);
  EXPECT_EQ(route.GetWayPointCapacity(), 0);
  EXPECT_EQ(route.GetWayPointList(), nullptr);
  EXPECT_EQ(route.GetNWRouteState(), 0);
  EXPECT_EQ(route.GetActivePath(), EN_RUTPREF_FASTEST);
  // With the default preference the active path is the first slot, so both getters give the same
  // address.
  EXPECT_EQ(route.GetNetworkPath(), route.GetNetworkALLPath());
  EXPECT_EQ(route.GetNetworkPathCount(), 0);
  // 0x101 is 257; keeping the low byte leaves 1.
  route.SetNWRouteState(0x101);
  EXPECT_EQ(route.GetNWRouteState(), 1) << "low 8 bits";

  CGIS_WayPoint wp;
  EXPECT_EQ(wp.GetWPType(), EN_WAYPOINT_START);
  EXPECT_STREQ(wp.GetWPAnnoation(), L"");
  EXPECT_STREQ(wp.GetWPRutName(), L"");
  EXPECT_EQ(wp.GetRutID().IsValid(), 0);
  EXPECT_EQ(wp.GetWPRutLevel(), 0);
  EXPECT_EQ(wp.GetRutDirection(), 0);
  EXPECT_EQ(wp.GetRutAttr(), 0u);
  EXPECT_EQ(wp.GetToEndVterxDis(), 0u);
  wp.SetRutAttr(1u << 15);
  EXPECT_TRUE(wp.IsRutAttr(15));
  // Bit 32 does not exist in a 32-bit attribute word. Shifting by 32 is undefined in C++, so the
  // index has to be refused before the shift.
  EXPECT_FALSE(wp.IsRutAttr(32));

  CGIS_NetworkPath path;
  EXPECT_EQ(path.GetPathPointList(), nullptr);
  EXPECT_EQ(path.GetPathPointCount(), 0);
  EXPECT_EQ(path.GetTurnInfoList(), nullptr);
  EXPECT_EQ(path.GetTurnInfoCount(), 0);
  EXPECT_EQ(path.GetPathEffective(), 0);
  const ST_PATH_INFO zero = {};
  // Comparing the bytes covers all the fields at once, including one added later.
  EXPECT_EQ(std::memcmp(path.GetPathInfo(), &zero, sizeof(zero)), 0);
}

TEST(RouteObjects, WayPointArrayGrowsByTwo) {
  CGIS_NetworkRoute route;
  // Room is added two at a time and only when the array is full: the third way-point raises 2 to
  // 4, the fifth raises 4 to 6.
  const int capacityAfter[] = {2, 2, 4, 4, 6};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(route.AddWayPoint(NewWayPoint(i, 0)), 1);
    EXPECT_EQ(route.GetWayPointCount(), i + 1);
    EXPECT_EQ(route.GetWayPointCapacity(), capacityAfter[i]) << "after " << i + 1;
  }
  // Each x holds the order of insertion, so a pointer lost or swapped while the array is moved
  // shows up here.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(route.GetWayPointList()[i]->GetWPPosition().x, i) << "order kept";
  EXPECT_EQ(route.AddWayPoint(nullptr), 0);
  // Frees the way-points but keeps the array, which is why element 0 can still be read below; it
  // must be null so that no freed way-point is left reachable.
  route.RemoveAllWp();
  EXPECT_EQ(route.GetWayPointCount(), 0);
  EXPECT_EQ(route.GetWayPointCapacity(), 6) << "capacity stays";
  EXPECT_EQ(route.GetWayPointList()[0], nullptr);
}

TEST(RouteObjects, StartWayPointIsACopyOfItsFourFields) {
  CGIS_NetworkRoute route;
  CGIS_WayPoint wp;
  wp.SetWPPosition({5, 6});
  wp.SetWPType(EN_WAYPOINT_DEST);
  wp.SetWPAnnoation(L"Schaan");
  _tagOUID id;
  // A road identifier with both of its halves non-zero, so a copy of only one half would be
  // noticed.
  id.nValue = 0x00060005;
  wp.SetRutID(id);
  wp.SetWPRutName(L"Landstrasse");
  wp.SetWPRutLevel(3);
  route.SetStartWp(&wp);
  // A null source must leave the copy made on the line before as it is.
  route.SetStartWp(nullptr);
  CGIS_WayPoint* start = route.GetStartWp();
  EXPECT_EQ(start->GetWPPosition().x, 5);
  EXPECT_EQ(start->GetWPPosition().y, 6);
  EXPECT_EQ(start->GetWPType(), EN_WAYPOINT_DEST);
  EXPECT_STREQ(start->GetWPAnnoation(), L"Schaan");
  EXPECT_EQ(start->GetRutID().nValue, 0x00060005u);
  // The source has a road name and a level, so finding the defaults here proves that they are not
  // carried over.
  EXPECT_STREQ(start->GetWPRutName(), L"") << "only the four fields";
  EXPECT_EQ(start->GetWPRutLevel(), 0);
}

TEST(RouteObjects, TextsAreCutToTheirLimits) {
  // A letter outside ASCII shows that the limit counts wide characters, not bytes.
  const std::wstring k45(45, L'\u00c4');
  const std::wstring k39 = k45.substr(0, 39);
  const std::wstring k40(40, L'x');
  struct {
    const char* legend;
    // Applying several texts in turn makes the second act on what the first left: null keeps the
    // old text, an empty string removes it.
    std::vector<const wchar_t*> annotations;  // set in this order
    std::vector<const wchar_t*> roadNames;
    std::wstring annotation;
    std::wstring roadName;
  } cases[] = {
      {"45 characters: 39 kept", {k45.c_str()}, {}, k39, L""},
      {"39 characters kept whole", {k39.c_str()}, {}, k39, L""},
      {"road name of 40: 31 kept", {}, {k40.c_str()}, L"", k40.substr(0, 31)},
      {"null leaves the old text", {L"Vaduz", nullptr}, {L"Schaan", nullptr}, L"Vaduz", L"Schaan"},
      {"empty text clears", {L"Vaduz", L""}, {L"Schaan", L""}, L"", L""},
  };
  for (const auto& c : cases) {
    // A new way-point for each case, so no text is left over from the case before.
    CGIS_WayPoint wp;
    for (const wchar_t* t : c.annotations) wp.SetWPAnnoation(t);
    for (const wchar_t* t : c.roadNames) wp.SetWPRutName(t);
    EXPECT_EQ(std::wstring(wp.GetWPAnnoation()), c.annotation) << c.legend;
    EXPECT_EQ(std::wstring(wp.GetWPRutName()), c.roadName) << c.legend;
  }

  CPathMemoryManage pool;
  CGIS_PathpointNode* node = pool.AllocPathpointNode();
  _tagSignInfo sign = {};
  sign.nCode = 7;
  // The stated length is larger than the text. The node must not trust it: it stores 31
  // characters, a terminator and a length of 31.
  sign.byLength = 40;
  for (int i = 0; i < 32; ++i) sign.szText[i] = L'a' + (i % 26);  // no terminator
  ASSERT_EQ(node->SetSignInfo(&sign, &pool), 1);
  EXPECT_EQ(node->GetSignInfo()->nCode, 7);
  EXPECT_EQ(node->GetSignInfo()->byLength, 31);
  EXPECT_EQ(std::wcslen(node->GetSignInfo()->szText), 31u);
  EXPECT_EQ(std::wmemcmp(node->GetSignInfo()->szText, sign.szText, 31), 0);
  // The stored sign is a copy in the pool; its address is kept to show that the refused calls
  // below do not replace it.
  _tagSignInfo* kept = node->GetSignInfo();
  EXPECT_EQ(node->SetSignInfo(nullptr, &pool), 0);
  EXPECT_EQ(node->GetSignInfo(), kept) << "null stores nothing";
  // Without a pool there is nowhere to put the copy, so the call fails.
  EXPECT_EQ(node->SetSignInfo(&sign, nullptr), 0);

  ASSERT_EQ(node->SetSignToll(12, &pool), 1);
  EXPECT_EQ(node->GetSignFreeWayMode()->nCode, 12);
  EXPECT_EQ(node->GetSignFreeWayMode()->byLength, 3);
  // The caller gives only the code; the node supplies this three-character text itself, which is
  // where the length of 3 comes from.
  EXPECT_STREQ(node->GetSignFreeWayMode()->szText, L"\u6536\u8d39\u7ad9");
  EXPECT_EQ(node->GetSignInfo(), kept) << "the toll sign is the free-way sign";
}

/* The slots of a route with effective flags from a mask. */
void MakeEffective(CGIS_NetworkRoute& route, unsigned mask) {
  // Bit i stands for slot i: mask 0xD is binary 1101 and fills slots 0, 2 and 3, leaving a gap at
  // 1.
  for (int i = 0; i < 4; ++i)
    if (mask & (1u << i)) FillPath(&route.GetNetworkALLPath()[i], "bsne");
}

TEST(RouteObjects, ActivePathOnlyWithAllFourSlotsAndChangesNothingOtherwise) {
  struct {
    const char* legend;
    unsigned effective;
    int pref;
    int result;
  } cases[] = {
      {"one slot", 0x1, 0, 0},       {"two slots", 0x3, 1, 0},        {"three slots, the chosen last", 0x7, 3, 0},
      {"three slots, a gap", 0xD, 0, 0}, {"all four", 0xF, 2, 1},     {"all four, the first", 0xF, 0, 1},
      {"no slot", 0x0, 1, 0},
  };
  for (const auto& c : cases) {
    CGIS_NetworkRoute route;
    MakeEffective(route, c.effective);
    // Starting from a preference other than the default tells an index that was kept from one that
    // was reset.
    route.SetActivePath(EN_RUTPREF_SHORTEST);
    int before = route.GetNetworkPathCount();
    // The count is the number of bits set in the mask: 0xD gives 3.
    EXPECT_EQ(before, __builtin_popcount(c.effective)) << c.legend;
    EXPECT_EQ(route.ActivePath(static_cast<tagENROUTEPREFERENCE>(c.pref)), c.result) << c.legend;
    if (c.result) {
      EXPECT_EQ(route.GetActivePath(), c.pref) << c.legend;
      // A successful choice releases the other three slots, so the count drops from 4 to 1 while
      // the chosen path keeps its four points.
      EXPECT_EQ(route.GetNetworkPathCount(), 1) << c.legend;
      EXPECT_EQ(route.GetNetworkPath()->GetPathPointCount(), 4) << c.legend;
    } else {
      EXPECT_EQ(route.GetActivePath(), EN_RUTPREF_SHORTEST) << c.legend << ": index kept";
      EXPECT_EQ(route.GetNetworkPathCount(), before) << c.legend << ": nothing released";
      // A refused call must leave each slot as it was filled: for mask 0x7, slots 0 to 2 hold four
      // points and slot 3 none.
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(route.GetNetworkALLPath()[i].GetPathPointCount(), (c.effective >> i) & 1 ? 4 : 0) << c.legend;
    }
  }
}

TEST(RouteObjects, ReleaseAllPathEmptiesEveryEffectiveSlot) {
  CGIS_NetworkRoute route;
  MakeEffective(route, 0x5);
  // Slot 0 also gets turns and path figures, since a release has to clear these along with the
  // points; slot 2 has points only.
  FillTurns(&route.GetNetworkALLPath()[0], {{L"a", L"b", L"c", L"d"}});
  ST_PATH_INFO info = {100, 60, 40, 9, 2};
  route.GetNetworkALLPath()[0].SetPathInfo(info);
  EXPECT_EQ(route.ReleaseAllPath(), 1);
  EXPECT_EQ(route.GetNetworkPathCount(), 0);
  // All four slots are checked, so the ones that were never filled must come through the release
  // unharmed as well.
  for (int i = 0; i < 4; ++i) {
    CGIS_NetworkPath& p = route.GetNetworkALLPath()[i];
    EXPECT_EQ(p.GetPathPointList(), nullptr);
    EXPECT_EQ(p.GetPathPointCount(), 0);
    EXPECT_EQ(p.GetTurnInfoList(), nullptr);
    EXPECT_EQ(p.GetTurnInfoCount(), 0);
    EXPECT_EQ(p.GetPathInfo()->nLength, 0);
  }
  // The pool serves the next calculation.
  FillPath(&route.GetNetworkALLPath()[0], "bnne");
  EXPECT_EQ(route.GetNetworkPathCount(), 1);
}

TEST(RouteObjects, PathAndTurnListComparison) {
  using Texts = std::vector<std::vector<const wchar_t*>>;
  // One route in short form: way-points are given by x alone, with y fixed at 1 when they are
  // added.
  struct Side {
    std::vector<int> wayPointsX;
    std::string kinds;
    std::vector<int> ys;
    Texts turns;
  };
  const Texts base = {{L"A", L"far", L"mid", L"near"}, {L"B", L"f2", L"m2", L"n2"}};
  struct {
    const char* legend;
    Side a;
    Side b;
    // Way-points must agree in number and position, then only the node points are compared, in
    // order. Shape points and marks are ignored: "bsse" and "bssse" match although their lengths
    // and end positions differ.
    int samePoints;
    // Differing way-points make this 0 even when the turn lists are equal, but a moved node does
    // not. A text missing on one side is skipped, so only two present and unequal texts, or
    // unequal entry counts, tell the lists apart.
    int sameTurns;
  } cases[] = {
      {"equal", {{0, 9}, "bsnsnse", {}, base}, {{0, 9}, "bsnsnse", {}, base}, 1, 1},
      {"equal nodes, different shape points", {{0, 9}, "bsnsne", {0, 5, 0, 0, 0, 0}, base},
       {{0, 9}, "bsnsne", {0, 7, 0, 0, 0, 0}, base}, 1, 1},
      {"one node moved", {{0, 9}, "bsnsnse", {}, base}, {{0, 9}, "bsnsnse", {0, 0, 0, 0, 3, 0, 0}, base}, 0, 1},
      {"different way points", {{0, 9}, "bne", {}, base}, {{0, 8}, "bne", {}, base}, 0, 0},
      {"different way-point count", {{0, 9}, "bne", {}, base}, {{0, 5, 9}, "bne", {}, base}, 0, 0},
      {"no nodes", {{0, 9}, "bsse", {}, {}}, {{0, 9}, "bssse", {}, {}}, 1, 1},
      {"no points at all", {{0, 9}, "", {}, {}}, {{0, 9}, "", {}, {}}, 1, 1},
      {"an extra node early on", {{0, 9}, "bnsssse", {}, {}}, {{0, 9}, "bnnssse", {}, {}}, 0, 1},
      {"a missing text on one side", {{0, 9}, "bne", {}, {{L"A", nullptr, L"mid", L"near"}}},
       {{0, 9}, "bne", {}, {{L"A", L"far", L"mid", nullptr}}}, 1, 1},
      {"a different text", {{0, 9}, "bne", {}, {{L"A", L"far", L"mid", L"near"}}},
       {{0, 9}, "bne", {}, {{L"A", L"far", L"MID", L"near"}}}, 1, 0},
      {"different turn counts", {{0, 9}, "bne", {}, base}, {{0, 9}, "bne", {}, {base[0]}}, 1, 0},
  };
  for (const auto& c : cases) {
    CGIS_NetworkRoute ra;
    CGIS_NetworkRoute rb;
    for (auto* side : {&c.a, &c.b}) {
      // The address of the side picks the route it is built into.
      CGIS_NetworkRoute& r = side == &c.a ? ra : rb;
      for (int x : side->wayPointsX) r.AddWayPoint(NewWayPoint(x, 1));
      // An empty string leaves the point list null instead of installing an array of length 0, so
      // the comparison also meets paths that were never filled.
      if (!side->kinds.empty()) FillPath(r.GetNetworkPath(), side->kinds, side->ys);
      if (!side->turns.empty()) FillTurns(r.GetNetworkPath(), side->turns);
    }
    EXPECT_EQ(CGIS_NetworkRoute::IsSamePathPoint(&ra, &rb), c.samePoints) << c.legend;
    // Swapping the routes catches a comparison that stops at the end of one side's nodes: one node
    // against two must differ in both directions.
    EXPECT_EQ(CGIS_NetworkRoute::IsSamePathPoint(&rb, &ra), c.samePoints) << c.legend << " (swapped)";
    EXPECT_EQ(CGIS_NetworkRoute::IsSameTurnInfo(&ra, &rb), c.sameTurns) << c.legend;
  }
  // Two null routes are not taken as equal; null on both sides gives 0.
  EXPECT_EQ(CGIS_NetworkRoute::IsSamePathPoint(nullptr, nullptr), 0);
  EXPECT_EQ(CGIS_NetworkRoute::IsSameTurnInfo(nullptr, nullptr), 0);
}

TEST(RouteObjects, InitValuesOfEveryPathRecord) {
  // All records below come from this one pool and are given back with it, so the test deletes none
  // of them.
  CPathMemoryManage pool;

  ST_VOICE_NODE* voice = pool.AllocVoiceNode();
  const uint8_t expectedVoice[13] = {0, 1, 11, 16, 21, 24, 25, 0, 30, 31, 18, 20, 0};
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(std::memcmp(voice->byCode, expectedVoice, 13), 0);

  CGIS_PathpointNode* node = pool.AllocPathpointNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetPathpointType(), EN_PATHPT_NODE);
  // A new node has all identifier bits set, not zero, so code that looks for an unset road must
  // not test for 0.
  EXPECT_EQ(node->GetRutID()->nValue, 0xFFFFFFFFu);
  EXPECT_EQ(node->GetTurnAngle(), 0);
  EXPECT_EQ(node->GetRutAnno(), nullptr);
  EXPECT_EQ(node->GetRutAnnoNum(), 0);
  EXPECT_EQ(node->GetRType(), 6);
  EXPECT_EQ(node->GetRMOrder(), 0);
  EXPECT_EQ(node->GetRutType(), 1u);
  EXPECT_EQ(node->GetCrossStatus(), EN_CROSS_NONE);
  EXPECT_EQ(node->GetCrossImageID(), -1);
  EXPECT_EQ(node->GetCrossArrowID(), -1);
  EXPECT_EQ(node->GetCrossPos(), 1);
  EXPECT_EQ(node->GetTollFlag(), 0);
  EXPECT_EQ(node->GetSignInfo(), nullptr);
  EXPECT_EQ(node->GetSignFreeWayMode(), nullptr);
  EXPECT_EQ(node->GetLaneInfo(), nullptr);
  EXPECT_EQ(node->GetSignInfoList(), nullptr);
  EXPECT_EQ(node->GetSignInfoCount(), 0);
  EXPECT_EQ(node->GetUpLevel(), 5);
  EXPECT_EQ(node->GetVoiceValid(), 1);
  EXPECT_EQ(node->GetRutIdList(), nullptr);
  // The count starts at 1 while the list is null, so the count alone does not tell that a list
  // exists.
  EXPECT_EQ(node->GetRutIdNum(), 1);
  EXPECT_EQ(node->GetLenToPreNode(), 0.0f);
  EXPECT_TRUE(node->IsRutType(0));
  EXPECT_FALSE(node->IsRutType(15));
  // An index past the last bit gives false, as with the attribute bits of a way-point.
  EXPECT_FALSE(node->IsRutType(32));

  // The voice records are made once, from the pool, initialised.
  ST_VOICE_NODE* nodeVoice = node->GetVNodeInfo(&pool);
  ASSERT_NE(nodeVoice, nullptr);
  EXPECT_EQ(node->GetVNodeInfo(&pool), nodeVoice);
  EXPECT_EQ(std::memcmp(nodeVoice->byCode, expectedVoice, 13), 0);
  ST_VOICE_RUT* rut = node->GetVRutInfo(&pool);
  const uint8_t zeros[5] = {};
  ASSERT_NE(rut, nullptr);
  EXPECT_EQ(std::memcmp(rut->byCode, zeros, 5), 0);

  // Road identifier halves and UnInit.
  node->SetPBreadthID(5);
  node->SetNextRutID(3);
  // Both numbers share one word: 3 shifted left by 17 is 0x60000, and adding 5 gives 0x60005. The
  // word started with all bits set, so the setters must also clear the old bits of their part.
  EXPECT_EQ(node->GetRutID()->nValue, 0x00060005u);
  EXPECT_EQ(node->GetPBreadthID(), 5u);
  EXPECT_EQ(node->GetNextRutID(), 3u);
  wchar_t name[] = L"Landstrasse";
  node->SetRutAnno(name);
  node->SetRutAnnoNum(11);
  node->SetTurnAngle(1);
  // Resets the angle and the name's length but not the name pointer, so after it the length, not
  // the pointer, tells whether there is a name.
  node->UnInit();
  EXPECT_EQ(node->GetTurnAngle(), 0);
  EXPECT_EQ(node->GetRutAnnoNum(), 0);
  // Compares addresses, not texts: the node keeps the caller's pointer, so the array has to
  // outlive its use by the node.
  EXPECT_EQ(node->GetRutAnno(), name) << "the name pointer stays";

  CGIS_PathpointMark* mark = pool.AllocPathpointMark();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->GetPathpointType(), EN_PATHPT_VIA);
  EXPECT_EQ(mark->GetWayPoint(), nullptr);
  EXPECT_EQ(mark->GetLenToPreNode(), 0.0f);
  EXPECT_NE(mark->GetVNodeInfo(&pool), nullptr);
  CGIS_WayPoint wp;
  mark->SetWayPoint(&wp);
  // Drops the pointer without deleting the way-point, which here is a local object and not the
  // mark's to free.
  mark->UnInit();
  EXPECT_EQ(mark->GetWayPoint(), nullptr);

  CGIS_Pathpoint* point = pool.AllocPathpoint();
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetPathpointType(), EN_PATHPT_SHAPE);

  ST_TURN_INFO* turn = pool.AllocTurnInfo();
  ASSERT_NE(turn, nullptr);
  ST_TURN_INFO expectedTurn;
  // Clearing the whole record first also zeroes any padding, which the byte comparison below would
  // otherwise read with random content. The three fields set afterwards are the ones that do not
  // start at zero.
  std::memset(static_cast<void*>(&expectedTurn), 0, sizeof(expectedTurn));
  expectedTurn.nIndex = -1;
  expectedTurn.nEndIndex = -1;
  expectedTurn.byNodeClass = 16;
  EXPECT_EQ(std::memcmp(static_cast<void*>(turn), &expectedTurn, sizeof(expectedTurn)), 0) << "byte for byte";

  // Typed frees only hand the block back: the next allocation of the same
  // size reuses it.
  pool.FreeTurnInfo(turn);
  // Getting the same address back shows that the block was returned to the pool. From here the
  // pointer stands for the new record.
  EXPECT_EQ(pool.AllocTurnInfo(), turn);
  pool.FreePathpoint(node);
  EXPECT_EQ(pool.AllocPathpointNode(), node);
  pool.FreeVoiceNode(voice);
  EXPECT_EQ(pool.AllocVoiceNode(), voice);
}

int s_builderCalls = 0;
// A builder hands back its list and count through the references and returns 1. Array and entries
// both come from the path's pool, so they are released together with the path.
int BuildTwoEntries(CGIS_NetworkPath* path, ST_TURN_INFO**& list, int& count, EnSysErrorCode&) {
  ++s_builderCalls;
  CPathMemoryManage* pool = path->GetPathMemoryManage();
  list = static_cast<ST_TURN_INFO**>(pool->Alloc(2 * sizeof(ST_TURN_INFO*)));
  list[0] = pool->AllocTurnInfo();
  list[1] = pool->AllocTurnInfo();
  count = 2;
  return 1;
}
// Returns 0 without touching the error, which means that there was nothing to build.
int BuildNothing(CGIS_NetworkPath*, ST_TURN_INFO**&, int& count, EnSysErrorCode&) {
  count = 0;
  return 0;
}
// Also returns 0; only the error tells this failure from an empty result.
int BuildOutOfMemory(CGIS_NetworkPath*, ST_TURN_INFO**&, int& count, EnSysErrorCode& error) {
  count = 0;
  error = EN_ERR_MEMORY;
  return 0;
}

TEST(RouteObjects, TurnListComesFromTheInstalledBuilder) {
  CGIS_NetworkPath empty;
  // Starts with an error none of these builders sets, so a call that leaves it alone can be
  // recognised.
  EnSysErrorCode error = EN_ERR_FILE;
  // This call must come before the first SetTurnListBuilder, while the default builder is still in
  // place.
  EXPECT_EQ(empty.CalcuatePathTurnList(error), 0) << "the engine's builder: no points, no entry";
  EXPECT_EQ(error, EN_ERR_FILE) << "error untouched";
  EXPECT_EQ(empty.GetTurnInfoCount(), 0);

  CGIS_NetworkPath path;
  FillPath(&path, "bnne");

  CGIS_NetworkPath::SetTurnListBuilder(BuildNothing);
  EXPECT_EQ(path.CalcuatePathTurnList(error), 0);
  EXPECT_EQ(error, EN_ERR_FILE);
  CGIS_NetworkPath::SetTurnListBuilder(BuildOutOfMemory);
  EXPECT_EQ(path.CalcuatePathTurnList(error), 0);
  EXPECT_EQ(error, EN_ERR_MEMORY);
  EXPECT_EQ(path.GetTurnInfoList(), nullptr);
  CGIS_NetworkPath::SetTurnListBuilder(BuildTwoEntries);
  // Cleared by hand because the previous call left its memory error here and a successful builder
  // does not reset it.
  error = EN_ERR_NONE;
  EXPECT_EQ(path.CalcuatePathTurnList(error), 1);
  EXPECT_EQ(path.GetTurnInfoCount(), 2);
  // 16 is the initial value of a turn entry, so the path holds the builder's entries as the pool
  // initialised them.
  EXPECT_EQ(path.GetTurnInfoList()[1]->byNodeClass, 16);
  EXPECT_EQ(error, EN_ERR_NONE);
  // The builder is shared by all paths in the process; left installed, it would also serve the
  // tests that run later.
  CGIS_NetworkPath::SetTurnListBuilder(nullptr);
}

}  // namespace
}  // namespace sde
