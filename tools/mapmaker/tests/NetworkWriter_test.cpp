// The road network writer against the hand-written one-block file of the
// engine's tests, the local layout's two kinds of file, and the limits the
// writer enforces (each a build error, never a file a reader refuses).
#include "NetworkWriter.h"

#include <gtest/gtest.h>

#include <functional>

#include "RoadGraph.h"
#include "routing/tests/RoadNetworkGolden.h"

namespace mapmaker {
namespace {

// Hours take bits 21 to 25 and minutes start at bit 26, so 18:30 becomes 0x02400000 | 0x78000000 =
// 0x7A400000.
uint32_t Packed(int hour, int minute) { return static_cast<uint32_t>(hour << 21 | minute << 26); }

// The tests share this block as their valid baseline. Its output is compared byte for byte with
// the golden file, so a value changed here needs the matching change there, and each refusal case
// damages a fresh copy of it.
NetBlockRec GoldenBlock() {
  NetBlockRec b;
  b.id = 7;
  b.rect = Rect{0, 1000, 1000, 0};
  NetRoadRec r;
  r.number = 0, r.start = 0, r.end = 1;
  r.w6 = 3 | 1 << 4 | 2 << 7 | 3 << 10 | 2 << 12;
  // The low 18 bits hold the road's length, here 1234; the refusal case for length 0 clears just
  // those bits.
  r.w8 = 1234 | 0x80u << 18;
  r.w12 = 1 | 1u << 18 | 1u << 27;
  // The low bits of a connection are an index into a list at the node. Index 0 is valid here
  // because the lists hold one entry; the refusal cases raise it to 1.
  r.c1 = {0x0140};
  r.c0 = {0x0010};
  r.c3 = {0x0280};
  r.c2 = {0x4000};
  r.forward = {{0, {{Packed(7, 0), 0, Packed(9, 0), 0}, {Packed(16, 0), 0, Packed(18, 30), 0}}}};
  // The first and last points equal the positions of nodes 0 and 1 below, the road's start and
  // end.
  r.points = {{100, 200}, {200, 250}, {300, 200}};
  r.nameOffset = 16;
  r.shortName = "B28";
  r.signs = {{0, 5, u"Ab"}};
  r.pictures = {{0, 12, 34}};
  r.firstList = {0};
  r.secondList = {0};
  r.lanes = {0x21, 0x00, 0x01, 0x02, 0x00, 0x00, 0x03, 0x04};
  b.roads[4] = {r};
  NetNodeRec n0;
  n0.number = 0, n0.pos = {100, 200}, n0.substitute = 5u << 17, n0.second = {0}, n0.partner = 3 | 9u << 17,
  n0.roads = {0};
  NetNodeRec n1;
  n1.number = 1, n1.flags = 2, n1.pos = {300, 200}, n1.roads = {0};
  b.nodes[4] = {n0, n1};
  // Entries must stay in ascending key order, (0, 0) before (0, 1); swapping them is one of the
  // refused inputs.
  b.expansion = {{0, 0, {{0, 0x0009}, {0, 0x0016}}}, {0, 1, {{0, 0x0001}}}};
  return b;
}

// Each {0} is a list with the single element 0, not an empty list.
std::array<std::vector<uint16_t>, 5> OneGroupEach() { return {{{0}, {0}, {0}, {0}, {0}}}; }

TEST(NetworkWriter, ReproducesTheHandWrittenFile) {
  NetTreeNode root;
  root.rect = Rect{0, 1000, 1000, 0};
  // Bit 0 goes with child slot 0, which holds index 0, the only block passed; the other slots stay
  // empty.
  root.leafMask = 1;
  root.child = {0, kNoId, kNoId, kNoId};
  const std::vector<uint8_t> bytes =
      WriteNetworkFile(NetworkFileKind::kNational, {GoldenBlock()}, {root}, OneGroupEach(), NetworkHead{});
  const std::string golden = network_golden::GoldenFile();
  ASSERT_EQ(std::string(bytes.begin(), bytes.end()), golden);
}

TEST(NetworkWriter, HeadWordsFromTheVersions) {
  const std::vector<uint8_t> bytes = WriteNationalRoadNetwork(RoadGraph{}, Versions{});
  // Stops the test before the fixed offsets below could read past the end of a short file.
  ASSERT_GE(bytes.size(), 128u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 20), network_golden::Hex(network_golden::kHeadWords));
  EXPECT_EQ(bytes[86], 0);
}

TEST(NetworkWriter, LocalLayoutFiles) {
  NetBlockRec b = GoldenBlock();
  NetTreeNode root;
  root.leafMask = 1;
  root.child = {0, kNoId, kNoId, kNoId};
  NetworkHead head;
  // These land from byte 8 of the file on, so 8 + 12 gives the 20 bytes compared with the golden
  // head words.
  head.versionWords = {0, 0, 3, 0, 0x23, 0x03, 0xDD, 0x07, 1, 0, 1, 0};
  const std::vector<uint8_t> base = WriteNetworkFile(NetworkFileKind::kBase, {b}, {root}, OneGroupEach(), head);
  using network_golden::Hex;
  EXPECT_EQ(std::string(base.begin(), base.begin() + 20), Hex(network_golden::kHeadWords));
  EXPECT_EQ(std::string(base.begin() + 228, base.begin() + 256), Hex(network_golden::kBlockEntry28));
  const uint32_t groupsAt = base[188] | base[189] << 8;
  EXPECT_EQ(std::string(base.begin() + groupsAt, base.end()), Hex(network_golden::kLocalGroups));
  // 28-byte entry with two level headers (levels 3, 4), right after the tree.
  const uint32_t table = 192 + 36;
  EXPECT_EQ(base[8 + 2], 3);
  EXPECT_EQ(base[128 + 52], table & 0xFF);
  // The offset is 228 + 28 = 256, whose low byte is 0, so both bytes have to be read to check it.
  EXPECT_EQ(base[table + 20] | base[table + 21] << 8, static_cast<int>(table + 28));
  // Level headers are 20 bytes apart, so level 4 starts 20 bytes after level 3.
  EXPECT_EQ(base[table + 28 + 20], 1) << "level 4 is the second array: one road";
  // Group lists one byte after the stored offset: four counts of 1, then 0s.
  const uint32_t groups = base[188] | base[189] << 8;
  ASSERT_EQ(base.size(), groups + 1 + 8 + 8);
  EXPECT_EQ(base[groups + 1], 1);
  NetBlockRec low = b;
  // The level 4 content is copied to level 2 before it is cleared, leaving the set's block with
  // roads and nodes on level 2 alone.
  low.roads[2] = low.roads[4];
  low.nodes[2] = low.nodes[4];
  low.roads[4].clear();
  low.nodes[4].clear();
  low.expansion.clear();
  // With no tree nodes passed, the block entry follows the 192-byte head directly.
  const std::vector<uint8_t> set = WriteNetworkFile(NetworkFileKind::kSet, {low}, {}, {}, head);
  EXPECT_EQ(std::string(set.begin() + 192, set.begin() + 224), Hex(network_golden::kBlockEntry32));
  EXPECT_EQ(set[128 + 20], 0) << "no tree in a set's file";
  EXPECT_EQ(set[128 + 52], 192);
  EXPECT_EQ(set[192 + 20] | set[192 + 21] << 8, 192 + 32) << "32-byte entry, three level headers";
  // The headers start at 192 + 32 = 224, and two of 20 bytes precede the one for level 2, hence
  // the 40.
  EXPECT_EQ(set[192 + 32 + 40], 1) << "level 2 is the third array";
}

TEST(NetworkWriter, RefusesWhatAReaderWouldRefuse) {
  struct Case {
    const char* legend;
    std::function<void(NetBlockRec&)> damage;
  } cases[] = {
      {"a node with 17 roads", [](NetBlockRec& b) { b.nodes[4][1].roads.assign(17, 0); }},
      {"13 restriction entries", [](NetBlockRec& b) { b.roads[4][0].forward.resize(13); }},
      {"13 periods", [](NetBlockRec& b) { b.roads[4][0].forward[0].periods.resize(13); }},
      {"33 second-list roads on a node", [](NetBlockRec& b) { b.nodes[4][0].second.assign(33, 0); }},
      {"8 roads in the geometry's second list",
       [](NetBlockRec& b) { b.roads[4][0].secondList.assign(8, 0); }},
      {"33 expansion items", [](NetBlockRec& b) { b.expansion[0].items.resize(33); }},
      {"expansion keys out of order", [](NetBlockRec& b) { std::swap(b.expansion[0], b.expansion[1]); }},
      {"a road of length 0", [](NetBlockRec& b) { b.roads[4][0].w8 &= ~0x3FFFFu; }},
      {"a step over 32767 units", [](NetBlockRec& b) { b.roads[4][0].points[1].x = 40000; }},
      {"a 16-byte short name", [](NetBlockRec& b) { b.roads[4][0].shortName = std::string(16, 'A'); }},
      {"a sign text of 32 units",
       [](NetBlockRec& b) { b.roads[4][0].signs[0].text = std::u16string(32, u'a'); }},
      {"64 connections in one list", [](NetBlockRec& b) { b.roads[4][0].c1.assign(64, 0); }},
      {"a road number out of order", [](NetBlockRec& b) { b.roads[4][0].number = 1; }},
      {"a road ending at no node", [](NetBlockRec& b) { b.roads[4][0].end = 9; }},
      {"a node listing no road", [](NetBlockRec& b) { b.nodes[4][1].roads = {4}; }},
      {"a connection indexing past the exit node's list",
       [](NetBlockRec& b) { b.roads[4][0].c3 = {0x0281}; }},
      {"a connection within the road list but past the second list",
       [](NetBlockRec& b) {
         // Two roads make index 1 valid in this list, while the node's second list still has one
         // entry, so only the second list's limit is broken.
         b.nodes[4][0].roads = {0, 0};
         b.roads[4][0].c1 = {0x0141};
       }},
      {"32,768 roads",
       [](NetBlockRec& b) {
         // A copy, not a reference, since push_back below may reallocate the vector.
         NetRoadRec r = b.roads[4][0];
         r.c0.clear(), r.c1.clear(), r.c2.clear(), r.c3.clear(), r.forward.clear();
         // Road 0 exists already, so numbers 1 to 32767 bring the total to 32,768 and stay
         // consecutive, which keeps the number-order check out of play.
         for (int i = 1; i < 32768; ++i) {
           r.number = static_cast<uint16_t>(i);
           b.roads[4].push_back(r);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    NetBlockRec b = GoldenBlock();
    c.damage(b);
    NetTreeNode root;
    root.leafMask = 1;
    root.child = {0, kNoId, kNoId, kNoId};
    // Only the exception type is checked, not its message, so a case should break one limit alone
    // or it may pass for the wrong reason.
    EXPECT_THROW(WriteNetworkFile(NetworkFileKind::kNational, {b}, {root}, OneGroupEach(), NetworkHead{}), BuildError);
  }
}

}  // namespace
}  // namespace mapmaker
