/*
 * CTurnListBuilder_test.cpp — turn lists of paths built here point by
 * point: plain turns, a roundabout, close-follow thresholds, road names,
 * sign texts, the arrival side, a missing and a hostile text table, the
 * English texts of the table beside the Chinese one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "routing/CTurnListBuilder.h"
#include "routing/PromptText.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapPathTable.h"
#include "sde/CSDEControler.h"
#include "sde/CRouteMemoryPools.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/EngineUtil.h"

namespace sde {
namespace {

/* The prompt texts the tests use, keyed as the classifier keys them. */
const std::vector<std::wstring> kTexts = {
    L"3-1-1:前方%s后左转，进入%s",   L"3-2-1:%s后左转进入%s",        L"3-3-1:请左转进入%s",
    L"3-1-8:前方%s后右转驶入 %s",    L"3-2-8:%s后右转驶入 %s",       L"3-3-8:请右转驶入 %s",
    L"18-1-1:前方%s后进入环岛，从第%d出口驶出", L"18-2-1:%s后从第%d出口驶出", L"18-3-1:请从第%d出口驶出",
    L"24-1-1:前方%s后到达目的地",    L"24-2-1:%s后到达目的地",       L"24-3-1:到达目的地",
    L"24-1-2:前方%s后到达目的地",    L"24-2-2:%s后到达目的地",       L"24-3-2:到达目的地",
};

// Writes one text per line in the byte encoding of UnicodeToChar. Host gives the path on the test
// machine for writing; the returned path with the backslash is the one the engine opens.
std::string WriteTable(const platform::testing::TempDeviceRoot& root, const std::string& name, const std::vector<std::wstring>& lines) {
  std::ofstream out(root.Host(name), std::ios::binary);
  for (const std::wstring& line : lines) {
    // Room for two bytes per character and the terminator. Shorter results leave zeros at the end,
    // and c_str() in the output below stops before them.
    std::string bytes(line.size() * 2 + 1, '\0');
    UnicodeToChar(line.c_str(), &bytes[0], static_cast<int>(bytes.size()));
    out << bytes.c_str() << "\n";
  }
  return "\\" + name;  // the device path
}

/* One point of a hand-built path. */
struct Pt {
  char kind;  // 'b' start, 's' shape, 'n' node, 'v' via, 'e' destination
  int x, y;
  float len = 0;          // metres from the previous node or mark
  // Numbered from one, so Fill stores them in byCode[1], [3], [6] and [7] of the voice node.
  int c2 = 1, c4 = 16, c7 = 0, c8 = 0;
  // Copied to the road's voice codes. A 9 in road[1] makes the point part of a roundabout, and
  // road[4] is the sign flag.
  uint8_t road[5] = {8, 10, 13, 0, 0};
  const wchar_t* name = nullptr;
  const wchar_t* sign = nullptr;
  // Affects the close-follow limit: 6 stands for an ordinary road, and 0 has a longer limit.
  int rclass = 6;
  int order = 0;
  // Where the way point really lies, apart from the end of the path at x, y. The side announced on
  // arrival comes from the difference.
  int wx = 0, wy = 0;  // way point of a mark
};

Pt Start(int x, int y) {
  Pt p{'b', x, y};
  return p;
}
Pt Shape(int x, int y) {
  Pt p{'s', x, y};
  return p;
}
/* A turn at a plain crossing: c2 2, c4 connection, c8 27 left / 28 right. */
Pt Turn(int x, int y, float len, int c4, int c8, const wchar_t* name = nullptr) {
  Pt p{'n', x, y, len};
  p.c2 = 2;
  p.c4 = c4;
  p.c8 = c8;
  p.name = name;
  return p;
}
/* A node of a roundabout (linked road, code 9) with its road order. */
Pt Ring(int x, int y, float len, int order) {
  Pt p{'n', x, y, len};
  p.c2 = 1;
  p.road[1] = 9;
  p.order = order;
  return p;
}
// The road codes are cleared, so a destination is not part of a roundabout unless a test sets them
// again.
Pt Dest(int x, int y, float len, int wx, int wy) {
  Pt p{'e', x, y, len};
  p.c7 = 25;
  p.c8 = 27;
  p.wx = wx;
  p.wy = wy;
  std::memset(p.road, 0, 5);
  return p;
}

// Builds a path from Pt lists and runs the turn list builder on it. A test that fills the path
// more than once calls ReleasePathData in between.
class TurnListTest : public ::testing::Test {
 protected:
  platform::testing::TempDeviceRoot root_{"turns-"};
  CGIS_NetworkPath path_;
  std::vector<CGIS_WayPoint*> wps_;
  // Initialized from root_, so it has to be declared after it.
  std::string table_ = WriteTable(root_, "turns.v1", kTexts);

  // The marks only point to the way points; the fixture made them and frees them.
  ~TurnListTest() override {
    for (CGIS_WayPoint* wp : wps_) delete wp;
  }

  // The points and their array come from the path's own pool, so nothing is freed here.
  void Fill(const std::vector<Pt>& pts) {
    CPathMemoryManage* pool = path_.GetPathMemoryManage();
    auto** points = static_cast<CGIS_Pathpoint**>(pool->Alloc(pts.size() * sizeof(CGIS_Pathpoint*)));
    for (size_t i = 0; i < pts.size(); ++i) {
      const Pt& s = pts[i];
      CGIS_Pathpoint* p = nullptr;
      ST_VOICE_NODE* vn = nullptr;
      ST_VOICE_RUT* vr = nullptr;
      if (s.kind == 'n') {
        CGIS_PathpointNode* node = pool->AllocPathpointNode();
        vn = node->GetVNodeInfo(pool);
        vr = node->GetVRutInfo(pool);
        node->SetLenToPreNode(s.len);
        node->SetRType(static_cast<uint8_t>(s.rclass));
        node->SetRMOrder(static_cast<uint16_t>(s.order));
        // The names are string literals behind a const_cast, so nothing may write through this
        // pointer.
        node->SetRutAnno(const_cast<wchar_t*>(s.name));
        if (s.sign) {
          // Only nodes with a text get a sign record. Whether it is used also depends on the flag
          // in road[4], which a test sets separately.
          _tagSignInfo sign{};
          sign.byLength = static_cast<uint8_t>(std::wcslen(s.sign));
          std::wcscpy(sign.szText, s.sign);
          node->SetSignInfo(&sign, pool);
        }
        p = node;
      } else if (s.kind == 'b' || s.kind == 'v' || s.kind == 'e') {
        CGIS_PathpointMark* mark = pool->AllocPathpointMark();
        mark->SetPathpointType(s.kind == 'b' ? EN_PATHPT_START : s.kind == 'v' ? EN_PATHPT_VIA : EN_PATHPT_DEST);
        vn = mark->GetVNodeInfo(pool);
        vr = mark->GetVRutInfo(pool);
        mark->SetLenToPreNode(s.len);
        auto* wp = new CGIS_WayPoint;
        // The way point gets wx, wy while the path point gets x, y further down; keeping them
        // apart makes the side of the destination testable.
        wp->SetWPPosition({s.wx, s.wy});
        wp->SetWPAnnoation(s.kind == 'e' ? L"终点" : L"途经");
        wps_.push_back(wp);
        mark->SetWayPoint(wp);
        p = mark;
      } else {
        p = pool->AllocPathpoint();
      }
      // Shape points have no voice codes. vn and vr are always set together, so one check covers
      // both.
      if (vn) {
        vn->byCode[1] = static_cast<uint8_t>(s.c2);
        vn->byCode[3] = static_cast<uint8_t>(s.c4);
        vn->byCode[6] = static_cast<uint8_t>(s.c7);
        vn->byCode[7] = static_cast<uint8_t>(s.c8);
        std::memcpy(vr->byCode, s.road, 5);
      }
      p->SetPathpointPosition({s.x, s.y});
      points[i] = p;
    }
    path_.SetPathPoint(points, static_cast<int>(pts.size()));
  }

  // The entries stay the path's and are not freed here, so they must not be used after
  // ReleasePathData. With no entries the result is an empty vector.
  std::vector<ST_TURN_INFO*> Build(const char* table) {
    ST_TURN_INFO** list = nullptr;
    int count = 0;
    EnSysErrorCode error = EN_ERR_NONE;
    BuildTurnList(&path_, list, count, error, table);
    EXPECT_EQ(error, EN_ERR_NONE);
    return std::vector<ST_TURN_INFO*>(list, list + count);
  }
  std::vector<ST_TURN_INFO*> Build() { return Build(table_.c_str()); }
};

// Shows a missing text as (null), so that it differs from an empty one and a failed comparison can
// be printed.
std::wstring Text(const wchar_t* t) { return t ? t : L"(null)"; }

TEST_F(TurnListTest, TurnsAndArrival) {
  Fill({Start(0, 0), Shape(100, 0), Turn(200, 0, 300, 15, 27, L"长安街"), Turn(200, 300, 400, 16, 28, L"建国路"),
        Shape(400, 300), Dest(500, 300, 250, 500, 290)});
  const auto turns = Build();
  ASSERT_EQ(turns.size(), 3u);
  const ST_TURN_INFO& left = *turns[0];
  // Indexes count the path's points including the shapes: start 0, shape 1, first turn 2, second
  // turn 3, shape 4, destination 5.
  EXPECT_EQ(left.nIndex, 2);
  EXPECT_EQ(left.byKind, 1);
  EXPECT_EQ(left.byDirection, 2);
  EXPECT_FLOAT_EQ(left.fLength, 300);
  EXPECT_EQ(Text(left.pFarText), L"前方%s后左转，进入长安街") << "the distance placeholder stays";
  EXPECT_EQ(Text(left.pMidText), L"%s后左转进入长安街");
  EXPECT_EQ(Text(left.pNearText), L"请左转进入长安街");
  EXPECT_EQ(Text(left.pRutName), L"长安街");
  EXPECT_EQ(left.byCloseFollow, 0);
  EXPECT_EQ(turns[1]->byKind, 2);
  EXPECT_EQ(Text(turns[1]->pNearText), L"请右转驶入 建国路");
  const ST_TURN_INFO& arrival = *turns[2];
  EXPECT_EQ(arrival.byKind, 5);
  EXPECT_EQ(arrival.nIndex, 5);
  EXPECT_EQ(Text(arrival.pRutName), L"终点");
  EXPECT_FLOAT_EQ(arrival.fLength, 250);
  // The last leg runs east from (400, 300) to (500, 300) and the way point lies at (500, 290),
  // south of it, so it is on the right.
  EXPECT_EQ(Text(arrival.pFarText), L"前方%s后到达目的地,位于右侧");
  EXPECT_EQ(Text(arrival.pNearText), L"到达目的地,位于右侧");
}

TEST_F(TurnListTest, ArrivalSideAndCoincidentPoints) {
  // In the first row the last leg runs north along x = 100 and the way point at x = 90 is on its
  // left. In the third the way point is straight ahead, and in the last no two points differ, so
  // there is no heading to compare with.
  struct {
    const char* legend;
    std::vector<Pt> pts;
    const wchar_t* nearText;
  } cases[] = {
      {"left of the last leg, mark right after a turn",
       {Start(0, 0), Turn(100, 0, 100, 16, 28, L"路"), Dest(100, 200, 200, 90, 200)},
       L"到达目的地,位于左侧"},
      {"right, heading north", {Start(0, 0), Shape(0, 50), Dest(0, 100, 100, 10, 100)}, L"到达目的地,位于右侧"},
      {"on the line: no side", {Start(0, 0), Dest(0, 100, 100, 0, 200)}, L"到达目的地"},
      {"every point at the mark's position: no side, no walk off the start",
       {Start(5, 5), Shape(5, 5), Dest(5, 5, 0, 50, 0)},
       L"到达目的地"},
  };
  for (auto& c : cases) {
    CGIS_NetworkPath fresh;
    path_.ReleasePathData();
    Fill(c.pts);
    const auto turns = Build();
    ASSERT_FALSE(turns.empty()) << c.legend;
    EXPECT_EQ(Text(turns.back()->pNearText), c.nearText) << c.legend;
    EXPECT_EQ(turns.back()->byKind, 5) << c.legend;
  }
}

TEST_F(TurnListTest, RoundaboutIsOneCountedExit) {
  // The exit's own road is not a roundabout road, which ends the sequence. c2 goes back to 1, so
  // it is not taken for a turn at a plain crossing.
  Pt exit = Turn(330, 100, 40, 16, 28, L"出口路");
  exit.c2 = 1;
  Fill({Start(0, 0), Ring(200, 0, 200, 1), Shape(250, 20), Ring(300, 50, 40, 3), Ring(320, 80, 40, 2), exit,
        Dest(600, 100, 270, 600, 90)});
  const auto turns = Build();
  // Three roundabout nodes and the exit fold into one entry; the arrival is the other.
  ASSERT_EQ(turns.size(), 2u);
  const ST_TURN_INFO& ring = *turns[0];
  EXPECT_EQ(ring.byKind, 4);
  EXPECT_EQ(ring.nIndex, 1) << "at the sequence start";
  EXPECT_EQ(ring.nEndIndex, 5) << "composite end at the exit";
  EXPECT_EQ(ring.byExitNum, 4) << "largest road order 3, plus one";
  EXPECT_EQ(ring.byExitForm, 2);
  // The three stretches of 40 m inside the roundabout count neither here nor in the next leg.
  EXPECT_FLOAT_EQ(ring.fLength, 200) << "the leg closes at the sequence start";
  // The text names exit 3 while byExitNum is 4, so the two must not be taken for the same number.
  EXPECT_EQ(Text(ring.pFarText), L"前方%s后进入环岛，从第3出口驶出");
  EXPECT_EQ(Text(ring.pNearText), L"请从第3出口驶出");
  EXPECT_EQ(Text(ring.pRutName), L"出口路");
  EXPECT_EQ(turns[1]->byKind, 5);
  EXPECT_FLOAT_EQ(turns[1]->fLength, 270) << "the next leg starts after the exit";
}

/* A destination on a roundabout road ends the sequence: the counted exit
 * runs to it and the destination still gets its arrival. */
TEST_F(TurnListTest, RoundaboutEndingAtTheDestinationStillArrives) {
  // Dest clears the road codes; they are set again here so that the destination lies on the
  // roundabout itself and no exit follows.
  Pt dest = Dest(350, 100, 70, 360, 90);
  dest.road[0] = 8;
  dest.road[1] = 9;
  dest.road[2] = 13;
  Fill({Start(0, 0), Ring(200, 0, 200, 1), Ring(300, 50, 100, 2), dest});
  const auto turns = Build();
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0]->byKind, 4);
  EXPECT_EQ(turns[0]->nIndex, 1);
  EXPECT_EQ(turns[0]->nEndIndex, 3);
  const ST_TURN_INFO& arrival = *turns[1];
  EXPECT_EQ(arrival.byKind, 5);
  // Point 3 is both the end of the roundabout entry and the place of the arrival.
  EXPECT_EQ(arrival.nIndex, 3);
  EXPECT_EQ(Text(arrival.pRutName), L"终点");
  EXPECT_EQ(Text(arrival.pMidText), L"%s后到达目的地,位于右侧");
  EXPECT_EQ(Text(arrival.pNearText), L"到达目的地,位于右侧");
  EXPECT_EQ(arrival.byCloseFollow, 1) << "no leg after the sequence's end";
}

// The flag looks at the leg that leads to the entry. On an ordinary road it is set below 200 m,
// with 200 itself outside; at a class-0 node the limit lies between 505 and 520 m.
TEST_F(TurnListTest, CloseFollowThresholds) {
  struct {
    const char* legend;
    float leg;
    int rclass;
    uint8_t close;
  } cases[] = {
      {"150 m on an ordinary road", 150, 6, 1}, {"199 m", 199, 6, 1},          {"200 m", 200, 6, 0},
      {"505 m at a class-0 node", 505, 0, 1},   {"520 m at a class-0 node", 520, 0, 0},
  };
  for (const auto& c : cases) {
    path_.ReleasePathData();
    Pt turn = Turn(100, 0, c.leg, 16, 28, L"路");
    turn.rclass = c.rclass;
    Fill({Start(0, 0), turn, Dest(100, 800, 800, 90, 800)});
    const auto turns = Build();
    ASSERT_EQ(turns.size(), 2u) << c.legend;
    EXPECT_EQ(turns[0]->byCloseFollow, c.close) << c.legend;
    // The leg from the turn to the destination is 800 m in each row, so the arrival never follows
    // closely.
    EXPECT_EQ(turns[1]->byCloseFollow, 0) << c.legend;
  }
}

TEST_F(TurnListTest, RoadNamesAndSigns) {
  // A turn of connection 15 without a name is completed with a general word for road, while one of
  // connection 16 loses the words that lead to the name.
  struct {
    const char* legend;
    Pt turn;
    const wchar_t* nearText;
  } cases[] = {
      {"no sign and no name", Turn(100, 0, 300, 15, 27), L"请左转进入道路"},
      {"sign flag set, kept by a linked-road turn; cut at '/'", Turn(100, 0, 300, 16, 28, L"路名"), L"请右转驶入 京沪/G2"},
      {"node class 16 without a name: cut before 驶入 %s", Turn(100, 0, 300, 16, 28), L"请右转"},
      {"a '%' in a road name adds no placeholder", Turn(100, 0, 300, 15, 27, L"A%sB%n"), L"请左转进入A\xFF05sB\xFF05n"},
  };
  // Turn takes no sign, so the text and the flag are set here, along with the expected text. 京沪/G2
  // is cut at the slash, and the sign takes the place of the road name 路名.
  cases[1].turn.sign = L"京沪/G2";
  cases[1].turn.road[4] = 1;
  cases[1].nearText = L"请右转驶入 京沪";
  for (auto& c : cases) {
    path_.ReleasePathData();
    Fill({Start(0, 0), c.turn, Dest(100, 800, 800, 90, 800)});
    const auto turns = Build();
    ASSERT_EQ(turns.size(), 2u) << c.legend;
    // In the last row each '%' of the name comes out as the full-width U+FF05, so whoever later
    // fills in the distance finds only the text's own placeholders.
    EXPECT_EQ(Text(turns[0]->pNearText), c.nearText) << c.legend;
  }
  // An announced turn clears the sign flag, so its sign is not copied.
  path_.ReleasePathData();
  // Connection 15 instead of the 16 used with the sign above: this turn keeps the road name.
  Pt turn = Turn(100, 0, 300, 15, 27, L"路名");
  turn.sign = L"标志";
  turn.road[4] = 1;
  Fill({Start(0, 0), turn, Dest(100, 800, 800, 90, 800)});
  const auto turns = Build();
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0]->pSignText, nullptr);
  EXPECT_EQ(Text(turns[0]->pNearText), L"请左转进入路名");
}

TEST_F(TurnListTest, MissingAndHostileTables) {
  const std::vector<Pt> pts = {Start(0, 0), Turn(100, 0, 300, 15, 27, L"路"), Turn(100, 300, 300, 16, 28, L"街"),
                               Dest(300, 300, 200, 300, 290)};
  Fill(pts);
  auto turns = Build("\\no-such.v1");
  // A missing table is not an error: Build also expects no error code, and only the texts stay
  // null.
  ASSERT_EQ(turns.size(), 3u) << "the list is built without texts";
  for (const ST_TURN_INFO* t : turns) {
    EXPECT_EQ(t->pFarText, nullptr);
    EXPECT_EQ(t->pMidText, nullptr);
    EXPECT_EQ(t->pNearText, nullptr);
  }

  std::vector<std::wstring> hostile = {L"3-1-1:%n%s%n%s%s%s%s", L"3-2-1:%d%d%d", L"3-3-1:%1$s%s%%",
                                       L"3-1-8:" + std::wstring(600, L'x') + L"%s", L"3-3-8:short"};
  while (hostile.size() < 900) hostile.push_back(L"0-0-0:filler");
  // Placed at index 850 behind the filler entries, so it lies beyond the lines that are searched.
  hostile.insert(hostile.begin() + 850, L"3-2-8:after the 800th line");
  const std::string table = WriteTable(root_, "hostile-turns.v1", hostile);
  path_.ReleasePathData();
  Fill(pts);
  turns = Build(table.c_str());
  ASSERT_EQ(turns.size(), 3u);
  // The name takes the second placeholder and the further %s are dropped. %n stays as plain
  // characters, so the table's text is never run as a format.
  EXPECT_EQ(Text(turns[0]->pFarText), L"%n%s%n路");
  EXPECT_EQ(Text(turns[0]->pMidText), L"%s路");
  EXPECT_EQ(Text(turns[0]->pNearText), L"%1$s路%%");
  // The limit of 499 bytes includes the key: 3-1-8: takes 6, which leaves 493 of the 600 letters.
  EXPECT_EQ(Text(turns[1]->pFarText), std::wstring(493, L'x')) << "cut at 499 bytes, before its %s";
  EXPECT_EQ(Text(turns[1]->pMidText), L"") << "the key past line 800 is not found";
  EXPECT_EQ(Text(turns[1]->pNearText), L"short");
}

/* The English table of kTexts, as the map compiler writes it. */
const std::vector<std::wstring> kEnglish = {
    L"3-1-1:After %s, turn left onto %s", L"3-2-1:In %s, turn left onto %s", L"3-3-1:Turn left onto %s",
    L"3-1-8:After %s, turn right onto %s", L"3-2-8:In %s, turn right onto %s", L"3-3-8:Turn right onto %s",
    L"24-1-1:After %s, arrive at the destination", L"24-2-1:In %s, arrive at the destination",
    L"24-3-1:Arrive at the destination",
};

// The English table beside the Chinese one gives every entry its English
// texts, completed by the same rules (name, no road to name, side); where
// there is none, the Chinese texts stand in for English.
TEST_F(TurnListTest, EnglishTextsFromTheTableBeside) {
  // The second turn has no name, so its English text must also lose the words leading to the name,
  // not only the Chinese one.
  const std::vector<Pt> pts = {Start(0, 0), Turn(100, 0, 300, 15, 27, L"Altenbach"), Turn(100, 300, 300, 16, 28),
                               Dest(300, 300, 200, 300, 290)};
  Fill(pts);
  auto turns = Build();
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_EQ(turns[0]->pEnText[0], nullptr) << "no English table yet";
  // Asking for English gives the Chinese text as long as there is no English one, so the caller
  // always has something to say.
  EXPECT_EQ(Text(TurnText(*turns[0], 2, kPromptEnglish)), L"请左转进入Altenbach");

  // The English table is found by adding .en to the name of the Chinese one.
  WriteTable(root_, "turns.v1.en", kEnglish);
  // The entries collected above end with this release; the next Build reads the tables again and
  // finds both.
  path_.ReleasePathData();
  Fill(pts);
  turns = Build();
  ASSERT_EQ(turns.size(), 3u);
  const struct {
    int entry, slot;
    const wchar_t *chinese, *english;
  } cases[] = {
      {0, 0, L"前方%s后左转，进入Altenbach", L"After %s, turn left onto Altenbach"},
      {0, 1, L"%s后左转进入Altenbach", L"In %s, turn left onto Altenbach"},
      {0, 2, L"请左转进入Altenbach", L"Turn left onto Altenbach"},
      {1, 1, L"%s后右转", L"In %s, turn right"},  // no road to name
      {1, 2, L"请右转", L"Turn right"},
      {2, 1, L"%s后到达目的地,位于右侧", L"In %s, arrive at the destination, on the right"},
      {2, 2, L"到达目的地,位于右侧", L"Arrive at the destination, on the right"},
  };
  // Slot 0 is the far text, 1 the middle and 2 the near one. The %s for the distance stays in both
  // languages.
  for (const auto& c : cases) {
    EXPECT_EQ(Text(TurnText(*turns[c.entry], c.slot, kPromptChinese)), c.chinese) << c.entry << "/" << c.slot;
    EXPECT_EQ(Text(TurnText(*turns[c.entry], c.slot, kPromptEnglish)), c.english) << c.entry << "/" << c.slot;
  }
}

TEST_F(TurnListTest, CalcuatePathTurnListReadsTheMapDataSetsTable) {
  // The engine's builder takes data.v1 from slot 34 of the data-file table.
  std::ifstream in(root_.Host("turns.v1"), std::ios::binary);
  // Copies the bytes of the table already written, read in binary mode, so the encoding is kept.
  root_.Put("SDMMC/Map/data.v1", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  WriteTable(root_, "SDMMC/Map/data.v1.en", kEnglish);
  root_.Put("SDMMC/Map/dg.ini", "[map_data_path]\r\n");
  auto* table = static_cast<CMapPathTable*>(CSDEControler::GetSDEControl()->GetSysTool(EN_TOOL_PATHTABLE));
  ASSERT_NE(table, nullptr);
  table->LoadIni("\\SDMMC\\Map\\dg.ini");
  // The ini names no file for this slot, yet a path must be there; without it the builder below
  // would have no table.
  ASSERT_NE(table->GetPath(34), nullptr);
  Fill({Start(0, 0), Turn(100, 0, 300, 15, 27, L"长安街"), Dest(100, 300, 300, 90, 300)});
  EnSysErrorCode error = EN_ERR_NONE;
  EXPECT_EQ(path_.CalcuatePathTurnList(error), 1);
  ASSERT_EQ(path_.GetTurnInfoCount(), 2);
  EXPECT_EQ(Text(path_.GetTurnInfoList()[0]->pNearText), L"请左转进入长安街");
  // The last leg runs north along x = 100 and the way point lies at x = 90, on its left.
  EXPECT_EQ(Text(path_.GetTurnInfoList()[1]->pNearText), L"到达目的地,位于左侧");
  EXPECT_EQ(Text(path_.GetTurnInfoList()[0]->pEnText[2]), L"Turn left onto 长安街") << "and data.v1.en beside it";
  // The path table belongs to the shared engine control and outlives this test, so the paths
  // loaded here are taken out again.
  table->Clear();
}

TEST_F(TurnListTest, NothingToAnnounceGivesNoList) {
  Pt quiet = Turn(100, 0, 300, 15, 27, L"路");
  // Only a start and shape points: no node to turn at and no destination to arrive at.
  Fill({Start(0, 0), Shape(50, 0), Shape(80, 0)});
  EXPECT_TRUE(Build().empty());
  // Starts with an error code set to show that the call leaves it alone when there is no list; the
  // result 0 is then the only sign.
  EnSysErrorCode error = EN_ERR_FILE;
  EXPECT_EQ(path_.CalcuatePathTurnList(error), 0);
  EXPECT_EQ(error, EN_ERR_FILE);
  (void)quiet;
}

}  // namespace
}  // namespace sde
