/*
 * ManoeuvreKeys_test.cpp — the manoeuvre classifier against an independent
 * Python transcription of its rules (tests/data/manoeuvre_keys.py) over
 * the code space the rules test, and the cases whose write-back into the
 * records matters to the turn list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "routing/ManoeuvreKeys.h"
#include "platform/testing/ProgramRun.h"

namespace sde {
namespace {

struct Codes {
  ST_VOICE_NODE node;
  ST_VOICE_RUT prev;
  ST_VOICE_RUT cur;
};

/* c2, c3, c4, c8 on a new node; P = R = (8, 10, 13). */
Codes PlainTurn(int c2, int c3, int c4, int c8) {
  Codes k;
  k.node.Init();
  k.node.byCode[1] = static_cast<uint8_t>(c2);
  k.node.byCode[2] = static_cast<uint8_t>(c3);
  k.node.byCode[3] = static_cast<uint8_t>(c4);
  k.node.byCode[7] = static_cast<uint8_t>(c8);
  const uint8_t plain[5] = {8, 10, 13, 0, 0};
  std::memcpy(k.prev.byCode, plain, 5);
  std::memcpy(k.cur.byCode, plain, 5);
  return k;
}

std::string Keys(const ST_MANOEUVRE_KEYS& keys) {
  return std::string(keys.szFar) + " " + keys.szMid + " " + keys.szNear;
}

TEST(ManoeuvreKeys, AgreesWithTheReferenceOverTheCodeSpace) {
  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/engine/routing/tests/data/manoeuvre_keys.py";
  const std::string out = platform::testing::Capture("python3 " + script);
  std::istringstream lines(out);
  std::string line;
  int cases = 0, wrong = 0, found = 0;
  std::set<std::string> produced;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    Codes k;
    int v;
    for (int i = 0; i < 13; ++i) in >> v, k.node.byCode[i] = static_cast<uint8_t>(v);
    for (int i = 0; i < 5; ++i) in >> v, k.prev.byCode[i] = static_cast<uint8_t>(v);
    for (int i = 0; i < 5; ++i) in >> v, k.cur.byCode[i] = static_cast<uint8_t>(v);
    std::string bar, far, mid, nearKey;
    int p1, r1, c2, r5;
    in >> bar >> far >> mid >> nearKey >> bar >> p1 >> r1 >> c2 >> r5;
    ASSERT_FALSE(in.fail()) << "unreadable reference line: " << line;

    ST_MANOEUVRE_KEYS keys;
    const int got = ClassifyManoeuvre(&k.node, &k.prev, &k.cur, keys);
    const std::string want = far == "-" ? "  " : far + " " + mid + " " + nearKey;
    const bool same = Keys(keys) == want && got == (far != "-") && k.prev.byCode[0] == p1 && k.cur.byCode[0] == r1 &&
                      k.node.byCode[1] == c2 && k.cur.byCode[4] == r5;
    if (!same && ++wrong <= 20)
      ADD_FAILURE() << line << "\n  engine: " << Keys(keys) << " | " << int(k.prev.byCode[0]) << ' '
                    << int(k.cur.byCode[0]) << ' ' << int(k.node.byCode[1]) << ' ' << int(k.cur.byCode[4]);
    found += got;
    ++cases;
    if (got) produced.insert({keys.szFar, keys.szMid, keys.szNear});
  }
  EXPECT_EQ(wrong, 0) << "of " << cases << " cases";
  EXPECT_GT(cases, 300000) << "the reference ran";
  EXPECT_GT(found, 10000) << "the cases reach the keyed rules, not only the empty ones";

  // The keys the rules can give, read off the rules by the reference: the
  // engine gives no other, and these cases reach every one (the map-data
  // compiler writes one data.v1 line for each of the same list).
  std::istringstream all(platform::testing::Capture("python3 " + script + " --keys"));
  std::set<std::string> listed;
  while (std::getline(all, line)) listed.insert(line);
  EXPECT_GT(listed.size(), 600u);
  for (const std::string& key : produced) EXPECT_TRUE(listed.count(key)) << key << " is no key of the rules";
  EXPECT_EQ(produced.size(), listed.size());
}

TEST(ManoeuvreKeys, WriteBackAndSignFlag) {
  struct {
    const char* legend;
    Codes codes;
    const char* keys;
    uint8_t r5After;
  } cases[] = {
      {"announced turn clears the sign flag", PlainTurn(2, 11, 37, 28), "3-1-4 3-2-4 3-3-4", 0},
      {"linked-road turn keeps it", PlainTurn(2, 11, 16, 28), "3-1-8 3-2-8 3-3-8", 1},
      {"side code outside 27/28 decides with no keys", PlainTurn(2, 11, 15, 30), "  ", 1},
  };
  for (auto& c : cases) {
    c.codes.cur.byCode[4] = 1;
    ST_MANOEUVRE_KEYS keys;
    ClassifyManoeuvre(&c.codes.node, &c.codes.prev, &c.codes.cur, keys);
    EXPECT_EQ(Keys(keys), c.keys) << c.legend;
    EXPECT_EQ(c.codes.cur.byCode[4], c.r5After) << c.legend;
  }

  // Road code 34 counts as 8 and stays 8; a tunnel's 33 counts as 8 and
  // comes back.
  Codes k = PlainTurn(2, 11, 15, 27);
  k.prev.byCode[0] = 34;
  ST_MANOEUVRE_KEYS keys;
  EXPECT_EQ(ClassifyManoeuvre(&k.node, &k.prev, &k.cur, keys), 1);
  EXPECT_EQ(Keys(keys), "3-1-1 3-2-1 3-3-1");
  EXPECT_EQ(k.prev.byCode[0], 8);
  k = PlainTurn(2, 11, 15, 27);
  k.prev.byCode[0] = 33;
  EXPECT_EQ(ClassifyManoeuvre(&k.node, &k.prev, &k.cur, keys), 1);
  EXPECT_EQ(Keys(keys), "3-1-1 3-2-1 3-3-1");
  EXPECT_EQ(k.prev.byCode[0], 33);

  // No keys for an unannounced node and for a missing node; a missing
  // road record reads as zero codes.
  k = PlainTurn(2, 11, 15, 27);
  k.node.byCode[0] = 1;
  EXPECT_EQ(ClassifyManoeuvre(&k.node, &k.prev, &k.cur, keys), 0);
  EXPECT_STREQ(keys.szFar, "");
  EXPECT_EQ(ClassifyManoeuvre(nullptr, &k.prev, &k.cur, keys), 0);
  ST_VOICE_NODE arrival;
  arrival.Init();
  arrival.byCode[7] = 28;
  EXPECT_EQ(ClassifyManoeuvre(&arrival, nullptr, nullptr, keys), 1);
  EXPECT_EQ(Keys(keys), "24-1-2 24-2-2 24-3-2");
  EXPECT_EQ(keys.Family(), 24);
}

TEST(ManoeuvreKeys, MainRoadTablesGiveTheirVariants) {
  // Group 6 over T96: p1 = 8 without the class-1 bit, c4 = 37, c8 = 28,
  // c2 = 3, s = 1, q = 0.
  Codes k = PlainTurn(3, 11, 37, 28);
  k.node.byCode[4] = 21;
  k.cur.byCode[0] = 7;
  k.cur.byCode[4] = 1;
  ST_MANOEUVRE_KEYS keys;
  EXPECT_EQ(ClassifyManoeuvre(&k.node, &k.prev, &k.cur, keys), 1);
  EXPECT_EQ(Keys(keys), "8-1-86 8-2-86 8-3-86");
  // The same over T4 when the road before is class 1.
  k = PlainTurn(3, 11, 37, 28);
  k.node.byCode[4] = 21;
  k.cur.byCode[0] = 7;
  k.cur.byCode[4] = 1;
  k.prev.byCode[4] = 2;
  EXPECT_EQ(ClassifyManoeuvre(&k.node, &k.prev, &k.cur, keys), 1);
  EXPECT_EQ(Keys(keys), "8-1-23 8-2-23 8-3-23");
}

}  // namespace
}  // namespace sde
