// UBX frames sent to the receiver (byte-exact), reply handling, the command
// queue and UBX mixed with NMEA.
#include "CUbxNmeaParser.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NmeaTestUtil.h"

namespace {

using Bytes = std::vector<BYTE>;

// Takes ints so that byte lists can be written without casts; each value is narrowed to a BYTE, so
// entries must stay within 0 to 255.
Bytes Hex(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }

// A receiver parser whose commands are captured instead of sent.
class Receiver {
 public:
  // The module type belongs to the class, not to one parser, so it is set before construction for
  // the new parser to start with it. Creating a second Receiver changes it for the first one too.
  explicit Receiver(int moduleType) {
    CUbxNmeaParser::SetModuleType(moduleType);
    parser.reset(new CUbxNmeaParser);
    // The parser keeps this raw pointer for its callbacks, so a Receiver must stay where it was
    // built; after a move they would still reach the old object.
    parser->SetSendFunction(&Receiver::Capture, this);
    parser->SetEpochCallback(&Receiver::OnEpoch, this);
  }
  void Feed(const Bytes& b) { parser->Input(b.data(), static_cast<DWORD>(b.size())); }
  void Feed(const std::string& s) { Feed(Bytes(s.begin(), s.end())); }
  // One receiver second and the first sentence of the next, which ends it:
  // exactly one published epoch, after which the parser runs its command
  // queue.
  void Epoch() {
    // The next second is cut after its first newline. The first call feeds second 0 whole plus the
    // first sentence of second 1 and keeps the remainder in m_rest; the second call feeds that
    // remainder plus the first sentence of second 2. No sentence is fed twice.
    const std::string next = nmeatest::Epoch(m_second + 1, 10.0, 20.0);
    const size_t first = next.find('\n') + 1;
    Feed(m_second == 0 ? nmeatest::Epoch(0, 10.0, 20.0) : m_rest);
    Feed(next.substr(0, first));
    m_rest = next.substr(first);
    ++m_second;
  }
  // Frames of class/id sent since the last call.
  int Count(BYTE cls, BYTE id) {
    int n = 0;
    // Class and id sit at offsets 2 and 3, behind the sync pair. The count runs over the whole of
    // sent and leaves it unchanged, so a test that wants later frames alone clears sent first.
    for (const Bytes& f : sent) n += f.size() >= 4 && f[2] == cls && f[3] == id;
    return n;
  }
  std::unique_ptr<CUbxNmeaParser> parser;
  std::vector<Bytes> sent;
  int epochs = 0;

 private:
  // Copies the bytes, so the tests can inspect a frame after the parser has returned. It reports
  // TRUE every time, so a failing send is not exercised here.
  static BOOL Capture(void* self, const BYTE* bytes, DWORD count) {
    static_cast<Receiver*>(self)->sent.emplace_back(bytes, bytes + count);
    return TRUE;
  }
  static void OnEpoch(GPSInfo*, void* self) { ++static_cast<Receiver*>(self)->epochs; }
  int m_second = 0;
  std::string m_rest;
};

// Uses the parser's own Frame, so replies fed by the tests rest on it too.
// CommandFramesAreByteExact pins its result against literal bytes.
Bytes Ubx(BYTE cls, BYTE id, const Bytes& payload) {
  return CUbxNmeaParser::Frame(cls, id, payload.data(), static_cast<WORD>(payload.size()));
}

// A CFG-GNSS reply with blocks {gnssId, enabled}; flags carry other bits too.
Bytes GnssReply(std::initializer_list<std::pair<int, bool>> blocks, int extraUnknownBlocks = 0) {
  // The fourth byte is the block count and each block takes 8 bytes: two known blocks give count 2
  // and a payload of 4 + 16 = 20 bytes.
  Bytes p = {0x00, 0x20, 0x20, static_cast<BYTE>(blocks.size() + extraUnknownBlocks)};
  // The filler blocks use id 2 and come first, which pushes the blocks under test to the end of
  // the payload.
  for (int i = 0; i < extraUnknownBlocks; ++i) p.insert(p.end(), {2, 4, 8, 0, 0x01, 0x00, 0x01, 0x01});
  for (const auto& b : blocks) {
    p.insert(p.end(), {static_cast<BYTE>(b.first), 2, 16, 0, static_cast<BYTE>(b.second ? 1 : 0), 0x00, 0x01, 0x01});
  }
  return Ubx(0x06, 0x3E, p);
}

TEST(CUbxNmeaParserTest, CommandFramesAreByteExact) {
  Receiver r(1);
  // The last two bytes are running sums over everything after the sync pair. For 01 02 00 00 the
  // first sum goes 1, 3, 3, 3 and the second 1, 4, 7, 10, which gives 03 0A.
  struct {
    const char* legend;
    Bytes frame;
    Bytes expected;
  } cases[] = {
      {"CFG-SBAS on",
       Ubx(0x06, 0x16, Hex({0x01, 0x03, 0x03, 0, 0, 0, 0, 0})),
       Hex({0xB5, 0x62, 0x06, 0x16, 0x08, 0x00, 0x01, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2B, 0xB9})},
      {"CFG-SBAS off",
       Ubx(0x06, 0x16, Hex({0x00, 0x01, 0x01, 0, 0, 0, 0, 0})),
       Hex({0xB5, 0x62, 0x06, 0x16, 0x08, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x26, 0x97})},
      {"CFG-GNSS poll", Ubx(0x06, 0x3E, {}), Hex({0xB5, 0x62, 0x06, 0x3E, 0x00, 0x00, 0x44, 0xD2})},
      {"NAV-POSLLH poll", Ubx(0x01, 0x02, {}), Hex({0xB5, 0x62, 0x01, 0x02, 0x00, 0x00, 0x03, 0x0A})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.legend;

  // What the queue actually sends: NMEA 4.1, SBAS on, the poll.
  r.parser->SetSbas(1);
  r.Epoch();
  const Bytes nmea = Hex({0xB5, 0x62, 0x06, 0x17, 0x14, 0x00, 0x00, 0x41, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x0A, 0xD7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0x7F});
  // The test asked for SBAS alone; with module type 1 the NMEA configuration and the poll are
  // queued without a request. The order of the three frames is part of the check.
  ASSERT_EQ(r.sent.size(), 3u);
  EXPECT_EQ(r.sent[0], cases[0].expected);
  EXPECT_EQ(r.sent[1], nmea);
  EXPECT_EQ(r.sent[2], cases[2].expected);
}

// The other commands as the queue sends them: SBAS off, a constellation set
// made before any reply (only the systems and enable bits known), and the
// NAV-POSLLH poll of every fifth epoch.
TEST(CUbxNmeaParserTest, QueuedFramesAreByteExact) {
  Receiver r(0);
  r.parser->SetSbas(0);
  r.parser->SetLocationSystemMask(5);
  for (int i = 0; i < 5; ++i) r.Epoch();
  const Bytes sbasOff =
      Hex({0xB5, 0x62, 0x06, 0x16, 0x08, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x26, 0x97});
  // Mask 5 is 1 + 4, so blocks 0 and 6 are enabled and block 3 is not. Block 5 follows block 0
  // here, and block 1 is on. The length 0x2C is 44, a 4-byte head plus five 8-byte blocks.
  const Bytes gnssSet = Hex({0xB5, 0x62, 0x06, 0x3E, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
                             0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                             0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01,
                             0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x88, 0x6F});
  const Bytes navPoll = Hex({0xB5, 0x62, 0x01, 0x02, 0x00, 0x00, 0x03, 0x0A});
  // A lower bound, because unacknowledged commands may repeat within these five epochs, depending
  // on where the shared epoch counter stands.
  ASSERT_GE(r.sent.size(), 3u);
  EXPECT_EQ(r.sent[0], sbasOff);
  EXPECT_EQ(r.sent[1], gnssSet);
  EXPECT_EQ(std::count(r.sent.begin(), r.sent.end(), navPoll), 1);
  for (const Bytes& f : r.sent) EXPECT_TRUE(f == sbasOff || f == gnssSet || f == navPoll);
}

TEST(CUbxNmeaParserTest, CommandRepeatsEveryTenthEpochUntilAcknowledged) {
  Receiver r(0);
  r.parser->SetSbas(1);
  int sbas = 0;
  for (int i = 0; i < 25; ++i) {
    // The counter is static, so its value does not depend on this parser alone. The test reads it
    // before each epoch instead of assuming a start value.
    unsigned counter = CUbxNmeaParser::EpochCounter();
    size_t before = r.sent.size();
    r.Epoch();
    int now = 0;
    for (size_t k = before; k < r.sent.size(); ++k) now += r.sent[k][3] == 0x16;
    // A new command goes out in the first epoch whatever the counter says, then at multiples of
    // ten. Starting at 1, the 25 epochs send at 1, 10 and 20; starting at 6, at 6, 10, 20 and 30.
    // Hence at least three.
    bool expected = i == 0 || counter % 10 == 0;
    EXPECT_EQ(now, expected ? 1 : 0) << "epoch " << i << " counter " << counter;
    sbas += now;
  }
  EXPECT_GE(sbas, 3);
  r.Feed(Ubx(0x05, 0x00, Hex({0x06, 0x16})));  // NAK: still queued
  EXPECT_TRUE(r.parser->RequestedCommands() & CUbxNmeaParser::kCfgSbas);
  r.Feed(Ubx(0x05, 0x01, Hex({0x06, 0x16})));  // ACK
  EXPECT_FALSE(r.parser->RequestedCommands() & CUbxNmeaParser::kCfgSbas);
  r.sent.clear();
  // Twelve epochs in a row must include a multiple of ten, so a command still queued would show
  // up.
  for (int i = 0; i < 12; ++i) r.Epoch();
  EXPECT_EQ(r.Count(0x06, 0x16), 0);
}

// Module type 0: neither CFG-NMEA nor the poll goes out; SBAS, the NAV poll
// (every fifth epoch without replies) and a requested set still do.
TEST(CUbxNmeaParserTest, UnknownModuleSendsNoNmeaConfiguration) {
  Receiver r(0);
  r.parser->SetSbas(0);
  r.parser->SetLocationSystemMask(1);
  for (int i = 0; i < 10; ++i) r.Epoch();
  EXPECT_EQ(r.Count(0x06, 0x17), 0);
  int sets = 0, polls = 0;
  for (const Bytes& f : r.sent) {
    // A set is 6 header bytes + 44 payload + 2 checksum = 52 bytes, while a poll has no payload
    // and is 8 bytes long.
    if (f[2] == 0x06 && f[3] == 0x3E) (f.size() == 52 ? sets : polls)++;
  }
  EXPECT_GE(sets, 1);
  EXPECT_EQ(polls, 0);
  EXPECT_GE(r.Count(0x06, 0x16), 1);
  EXPECT_EQ(r.Count(0x01, 0x02), 2);  // epochs 5 and 10
  // The request stays pending; it is just not sent while the module type is 0.
  EXPECT_TRUE(r.parser->RequestedCommands() & CUbxNmeaParser::kCfgNmea);
}

TEST(CUbxNmeaParserTest, NavRepliesSetHorizontalAccuracy) {
  Receiver r(1);
  // The accuracy is a little-endian value at offset 20: C4 09 is 0x09C4 = 2500 mm, or 2.5 m. The
  // other message has it at offset 16 in centimetres, so 150 becomes 1.5 m.
  Bytes llh(28, 0);
  llh[20] = 0xC4;  // hAcc 2500 mm
  llh[21] = 0x09;
  r.Feed(Ubx(0x01, 0x02, llh));
  EXPECT_FLOAT_EQ(r.parser->Working().horizontalAccuracy, 2.5f);
  Bytes ecef(20, 0);
  ecef[16] = 150;  // pAcc 150 cm
  r.Feed(Ubx(0x01, 0x01, ecef));
  EXPECT_FLOAT_EQ(r.parser->Working().horizontalAccuracy, 1.5f);
  // Too short to hold the field: ignored, nothing read past the payload.
  r.Feed(Ubx(0x01, 0x02, Bytes(20, 0xFF)));
  r.Feed(Ubx(0x01, 0x01, Bytes(16, 0xFF)));
  EXPECT_FLOAT_EQ(r.parser->Working().horizontalAccuracy, 1.5f);
}

TEST(CUbxNmeaParserTest, GnssReadBackKeepsGlonassAndReportsChanges) {
  // Enabled ids 0, 3 and 6 add 1, 2 and 4 to the mask. In the last case ids 0 and 3 give 3, and
  // the enabled id 1 adds nothing.
  struct {
    const char* legend;
    int maskBefore;
    Bytes reply;
    int maskAfter;
    bool changed;
  } cases[] = {
      {"GPS + GLONASS read back as 5 keeps 5", 5, GnssReply({{0, true}, {3, false}, {6, true}}), 5, false},
      {"GPS only replaces 5", 5, GnssReply({{0, true}, {3, false}, {6, false}}), 1, true},
      {"GPS + BeiDou", 1, GnssReply({{0, true}, {1, true}, {3, true}, {5, false}, {6, false}}), 3, true},
  };
  for (const auto& c : cases) {
    Receiver r(1);
    r.parser->SetLocationSystemMask(c.maskBefore);
    // Without this acknowledgement the set would still be pending and the reply could not replace
    // the mask, as the end of this test shows.
    r.Feed(Ubx(0x05, 0x01, Hex({0x06, 0x3E})));  // the set was acknowledged
    r.Feed(c.reply);
    EXPECT_EQ(r.parser->LocationSystemMask(), c.maskAfter) << c.legend;
    EXPECT_EQ(r.parser->TakeConfigChanged(), c.changed) << c.legend;
    // Taking the flag clears it, so a change is reported once.
    EXPECT_FALSE(r.parser->TakeConfigChanged()) << c.legend;
    EXPECT_FALSE(r.parser->RequestedCommands() & CUbxNmeaParser::kCfgGnssPoll) << c.legend;
  }
  // A selection not yet acknowledged is not overwritten by the read-back.
  Receiver r(1);
  r.parser->SetLocationSystemMask(2);
  r.Feed(GnssReply({{0, true}, {3, false}}));
  EXPECT_EQ(r.parser->LocationSystemMask(), 2);
  EXPECT_FALSE(r.parser->TakeConfigChanged());
}

TEST(CUbxNmeaParserTest, GnssSetFrameCarriesReadBackBlocks) {
  Receiver r(1);
  // The reply has to come before the new mask: a pending selection keeps its mask against a
  // read-back, and the set frame is built from the blocks read here.
  r.Feed(GnssReply({{0, true}, {1, true}, {3, false}, {5, true}, {6, true}}));
  r.parser->SetLocationSystemMask(2);
  r.sent.clear();
  r.Epoch();
  // Points into r.sent, so no further epoch may run while it is in use: a new frame could
  // reallocate the vector.
  const Bytes* set = nullptr;
  for (const Bytes& f : r.sent) {
    if (f[2] == 0x06 && f[3] == 0x3E && f.size() == 52) set = &f;
  }
  ASSERT_NE(set, nullptr);
  const Bytes& f = *set;
  EXPECT_EQ(f[4], 44);
  EXPECT_EQ(f[6 + 3], 5);  // numConfigBlocks
  const BYTE ids[5] = {0, 1, 3, 5, 6};
  const BYTE enabled[5] = {0, 1, 1, 0, 0};  // GPS, SBAS, BeiDou, QZSS, GLONASS
  for (int i = 0; i < 5; ++i) {
    // Blocks begin at offset 10, after 6 header bytes and the 4-byte payload head; block 2 is
    // therefore at 26.
    const BYTE* b = &f[10 + 8 * i];
    EXPECT_EQ(b[0], ids[i]) << i;
    EXPECT_EQ(b[1], 2) << i;
    EXPECT_EQ(b[2], 16) << i;
    EXPECT_EQ(b[4], enabled[i]) << i;
    EXPECT_EQ(b[6], 1) << "other flag bits kept " << i;
  }
  // Recomputes the checksum independently of Frame. It covers offsets 2 to 49, leaving out the
  // sync pair and the checksum itself, and both sums wrap at 256.
  BYTE a = 0, bsum = 0;
  for (size_t i = 2; i < 50; ++i) {
    a = static_cast<BYTE>(a + f[i]);
    bsum = static_cast<BYTE>(bsum + a);
  }
  EXPECT_EQ(f[50], a);
  EXPECT_EQ(f[51], bsum);
}

// The byte count covers the whole 264-byte buffer: a 260-byte reply (31
// blocks) is assembled and its last blocks are read.
TEST(CUbxNmeaParserTest, LongReplyIsAssembled) {
  Receiver r(1);
  // 28 filler blocks and 3 known ones make 31. The mask can reach 1 + 2 + 4 = 7 from this reply
  // only if the final three blocks are read.
  Bytes reply = GnssReply({{0, true}, {3, true}, {6, true}}, 28);
  ASSERT_EQ(reply.size(), 4u + 6u + 31u * 8u + 2u);
  r.Feed(reply);
  EXPECT_EQ(r.parser->LocationSystemMask(), 7);
}

TEST(CUbxNmeaParserTest, UbxMixedWithNmea) {
  Bytes llh(28, 0);
  llh[20] = 0xE8;  // 1000 mm
  llh[21] = 0x03;
  Bytes good = Ubx(0x01, 0x02, llh);
  Bytes bad = good;
  // Flips the last checksum byte and leaves the rest valid, so the accuracy must stay 0 when this
  // frame arrives.
  bad.back() ^= 0xFF;
  // A second, and the same closed by the next one's first sentence.
  const std::string second = nmeatest::Epoch(1, 10.0, 20.0);
  const std::string epoch = second + nmeatest::SecondStart(2);

  struct {
    const char* legend;
    Bytes stream;
    int epochs;
    float hacc;
  } cases[] = {
      {"frame between sentences", [&] {
         // The stream stops before the second is closed, so no epoch is published, yet the
         // accuracy already shows in Working().
         Bytes s(epoch.begin(), epoch.begin() + 80);
         s.insert(s.end(), good.begin(), good.end());
         return s;
       }(), 0, 1.0f},
      {"frame between epochs", [&] {
         Bytes s(second.begin(), second.end());
         s.insert(s.end(), good.begin(), good.end());
         // The same second follows again: its start ends the first copy and the start of second 2
         // ends the repeat, which makes two epochs. The accuracy outlasts both.
         s.insert(s.end(), epoch.begin(), epoch.end());
         return s;
       }(), 2, 1.0f},
      {"bad checksum frame does not swallow the next epoch", [&] {
         Bytes s(bad);
         s.insert(s.end(), epoch.begin(), epoch.end());
         return s;
       }(), 1, 0.0f},
      {"sync pair in noise with a huge length", [&] {
         // The length field reads 65535, far beyond the 264-byte buffer. A parser that waited for
         // that many bytes would lose the epoch behind it.
         Bytes s = Hex({0xB5, 0x62, 0x01, 0x02, 0xFF, 0xFF});
         s.insert(s.end(), epoch.begin(), epoch.end());
         return s;
       }(), 1, 0.0f},
      {"lone sync byte before a sentence", [&] {
         // The byte after the sync byte is the start of a sentence and must still be parsed as
         // one.
         Bytes s = Hex({0xB5});
         s.insert(s.end(), epoch.begin(), epoch.end());
         return s;
       }(), 1, 0.0f},
  };
  for (const auto& c : cases) {
    Receiver r(1);
    r.Feed(c.stream);
    EXPECT_EQ(r.epochs, c.epochs) << c.legend;
    EXPECT_FLOAT_EQ(r.parser->Working().horizontalAccuracy, c.hacc) << c.legend;
  }
}

TEST(CUbxNmeaParserTest, ModuleTypeAndRestartRequests) {
  Receiver r(0);
  EXPECT_FALSE(r.parser->RequestedCommands() & CUbxNmeaParser::kCfgGnssPoll);
  r.parser->OnModuleTypeChanged(1);
  EXPECT_TRUE(r.parser->RequestedCommands() & CUbxNmeaParser::kCfgGnssPoll);

  Receiver s(1);
  s.Feed(Ubx(0x05, 0x01, Hex({0x06, 0x17})));
  EXPECT_FALSE(s.parser->RequestedCommands() & CUbxNmeaParser::kCfgNmea);
  s.parser->OnStart();
  // Masking both bits checks two things at once: a restart queues the NMEA configuration again,
  // and no set is queued while no constellation has been chosen or read back.
  EXPECT_EQ(s.parser->RequestedCommands() & (CUbxNmeaParser::kCfgNmea | CUbxNmeaParser::kCfgGnssSet),
            CUbxNmeaParser::kCfgNmea);
  // Once a reply has been read there is a constellation to restore, so the next restart queues the
  // set as well.
  s.Feed(GnssReply({{0, true}}));
  s.parser->OnStart();
  EXPECT_TRUE(s.parser->RequestedCommands() & CUbxNmeaParser::kCfgGnssSet);
}

}  // namespace
