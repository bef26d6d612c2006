/*
 * CNmeaParser.h — NMEA 0183 sentence framing and decoding into GPSInfo.
 *
 * Turns the receiver's byte stream into fix epochs: frames sentences from
 * '$' to "\r\n" or a bare "\n" (at most 128 bytes), checks their checksums,
 * recognises 19 sentence addresses, copies selected raw sentences to the
 * output port (forwarding) and decodes GGA, GSA, GSV and RMC into the working
 * record.
 *
 * An epoch is one receiver second (one time stamp of its output, so a tenth
 * of a second at 10 Hz).  It starts at a sentence carrying a UTC time of day
 * (GGA, RMC, GST, GLL, ZDA) and ends when a sentence of another time arrives,
 * or a second timed sentence of the same kind (receivers without a clock
 * send empty times).  Sentences without a time (GSA, GSV, VTG, TXT) belong to
 * the epoch in progress.  Sentences before the first timed one belong to no
 * second and are not published.
 *
 * Publication: an epoch holding a GGA or an RMC is published once.  The
 * parser learns the receiver's cycle: the sentence that closes it (address
 * and its place in the second, a GSV only at the last message of its cycle)
 * once two successive seconds have ended with it.  From then on an epoch is
 * published as soon as that sentence is decoded; until then, and for a
 * second that lacks it (which unlearns it), when the next second starts.
 * Flush publishes the epoch in progress at the end of a stream, Expire after
 * a time-out of one receiver period (the reader calls it while it waits).
 *
 * What a published record holds: the position, quality, dilutions and time
 * of its own second.  An epoch without an accepted GGA position (or whose
 * RMCs all have an empty position) is published without a fix (mode 1,
 * quality 0), so an older position never passes under a new time.  The
 * talkers of one second ($GN, $GP) are twins: one without a position does
 * not cancel the other's fix, nor lend it its satellites or altitude.  The time is the RMC's
 * when the second has one on the clock, else the second's time of day with
 * the last known date (no date, day 0, until one is known); a second with no
 * time of day at all has a zero time and no fix.  Sentences whose position
 * fields are not well formed are refused and counted (RejectedSentences).
 * The fix mode is GSA's when the second had one, else derived from the GGA
 * quality, satellite count and altitude and the RMC status.  Satellites in
 * view are those of the last complete GSV cycle of each constellation (a
 * cycle replaces them only once its last message arrived) and are dropped
 * when they are 10 s older than the epoch; the used PRNs are the second's
 * own.
 *
 * Callers: the receiver port (through CUbxNmeaParser) and the simulator's
 * replay.  Runs on the one thread that feeds it (the reader thread); never
 * blocks, never allocates while parsing.
 *
 * Units: see GPSInfo.h (speed knots × 0.513888888888889 → m/s, degrees).
 *
 * Invariants:
 *   1. m_sentence is always zero-terminated at m_length; m_length <= 128.
 *   2. m_epochMask holds only the bits of sentences of the epoch in progress.
 *   3. usedCount <= 12 and inViewCount <= 20 in every group of m_info.
 */
#ifndef GNSS_CNMEAPARSER_H
#define GNSS_CNMEAPARSER_H

#include <cstdint>
#include <memory>

#include "IGPSProtocol.h"

class CSerial;

// Sentence-type bits (also the forwarding mask bits).
enum : unsigned {
  NMEA_GGA = 0x1,
  NMEA_GST = 0x2,
  NMEA_GNGSA = 0x4,
  NMEA_GPGSA = 0x8,
  NMEA_GPGSV = 0x80,
  NMEA_GBGSV = 0x100,
  NMEA_GLGSV = 0x200,
  NMEA_RMC = 0x400,
  NMEA_VTG = 0x800,
  NMEA_GLL = 0x1000,
  NMEA_ZDA = 0x2000,
  NMEA_TXT = 0x4000,
  NMEA_EPOCH_COMPLETE = 0x78D,  // GGA | both GSA | all GSV | RMC
  NMEA_EPOCH_POSITION = 0x401,  // GGA | RMC: an epoch holding one is published
};

class CNmeaParser : public IGPSProtocol {
 public:
  enum { kMaxSentence = 128 };

  CNmeaParser();
  ~CNmeaParser() override;

  void Input(const BYTE* bytes, DWORD count) override;
  // Opens the output port (forwarding) on COM<port>: at baud; 1 when open.
  int ConfigOutput(int port, int baud) override;

  // One byte of the stream; when it completes a sentence that publishes an
  // epoch (callback, then OnEpoch), returns 1, else 0.
  int PutByte(BYTE byte);

  // The working record (what the next epoch will publish).
  const GPSInfo& Working() const { return m_info; }

  // End of the stream: publishes the epoch in progress unless it was.
  // 1 when it published.
  int Flush();
  // Milliseconds clock for the receiver period and the time-out (the
  // platform's tick count unless replaced; tests set their own).
  using ClockFn = uint64_t (*)();
  void SetClock(ClockFn clock) { m_clock = clock; }
  // When an epoch waits for its closing sentence: the clock time at which
  // Expire publishes it (its start plus one period and a quarter).
  bool PendingDeadline(uint64_t* deadline) const;
  // Publishes a waiting epoch whose deadline has passed; 1 when it did.
  int Expire(uint64_t now);
  // The sentence that closes the receiver's cycle is known.
  bool CycleKnown() const { return m_closer != 0; }
  // The receiver period measured between epoch starts (1000 until known).
  unsigned PeriodMs() const { return m_periodMs; }
  // Sentences refused for damaged fields (a position that is not well
  // formed, a GGA cut short): their contents were not taken.
  unsigned RejectedSentences() const { return m_rejected; }

 protected:
  // After every published epoch.
  virtual void OnEpoch() {}
  // Feeds one byte to the NMEA path.
  void FeedNmea(BYTE byte) { PutByte(byte); }

  GPSInfo m_info;

 private:
  struct FieldCursor;

  bool CheckSum();
  bool Dispatch();
  // Epoch bookkeeping of a checked sentence of table row `row` before it is
  // decoded: ends (and publishes) the epoch in progress when the sentence
  // starts a new one.
  void BeforeDecode(unsigned row);
  void StartEpoch(long timeOfDay);
  // Ends the epoch in progress: publishes it unless it was, and learns the
  // closing sentence from it.
  void EndEpoch();
  // Publishes the epoch in progress (fix mode settled first).
  void Publish();
  // Gives the record its second's time; false when the second has none.
  bool SettleTime();
  void SettleFixMode(bool timed);
  // Counts a damaged sentence; false.
  bool Reject();
  // The cycle key of the decoded sentence of table row `row` (0: none).
  unsigned CycleKey(unsigned row, bool lastOfGsvCycle);
  // Drops satellites in view older than the keep time at epoch time `now`.
  void AgeSky(long now);
  // The sentence's UTC time of day in milliseconds, -1 when it has none.
  long SentenceTime(unsigned row) const;
  // 1-based field `index` of the checked sentence, without cutting it out.
  const char* PeekField(int index, size_t* length) const;
  bool ParseGGA(FieldCursor& f);
  // Puts back what a GGA without a position overwrote in the record.
  void RestoreBeforeEmptyGga();
  bool ParseGSA(FieldCursor& f, bool gn);
  bool ParseGSV(FieldCursor& f, int group);
  bool ParseRMC(FieldCursor& f);

  char m_sentence[kMaxSentence + 1];
  unsigned m_length = 0;
  unsigned m_star = 0;        // position of the checksum '*' of a checked sentence
  unsigned m_epochMask = 0;
  bool m_inSentence = false;
  bool m_epochOpen = false;     // a timed sentence has started an epoch
  long m_epochTime = -1;        // its time of day (ms), -1 while unknown
  unsigned m_timedRows = 0;     // table rows (bits) of its timed sentences
  unsigned m_publications = 0;  // epochs published so far
  unsigned m_rejected = 0;      // sentences refused for damaged fields
  GPSTm m_date = {};            // last known date (day 0: none yet)
  long m_dateTime = -1;         // time of day it was last carried to (ms)

  // Epoch in progress.
  bool m_published = false;     // already published (at its closer or by time-out)
  bool m_ggaAccepted = false;   // holds a GGA that was decoded and in range
  bool m_ggaAltitude = false;   // that GGA gave an altitude
  bool m_ggaGeoid = false;      // a GGA of it gave a geoid separation
  int m_ggaSatellites = -1;     // its satellites-used field, -1 when empty
  bool m_ggaEmptyWrote = false; // a GGA without a position stored its fields
  float m_ggaKeptAltitude = 0.0f, m_ggaKeptAltitude2 = 0.0f, m_ggaKeptGeoid = 0.0f,
        m_ggaKeptHdop = 0.0f;   // the record's before it
  bool m_rmcVoid = false;       // an RMC said the position is void
  bool m_rmcNoPosition = false; // an RMC had an empty latitude or longitude
  bool m_rmcFixed = false;      // an RMC gave a position, not void
  bool m_rmcTime = false;       // an RMC gave the record its date and time
  bool m_closerSeen = false;
  bool m_gsvClosed = false;     // the GSV just decoded completed its cycle
  unsigned m_lastKey = 0;       // cycle key of its last decoded sentence
  unsigned char m_rowCount[32] = {};  // sentences of each table row so far
  uint64_t m_epochStartMs = 0;  // clock at its start

  // Receiver cycle.
  unsigned m_closer = 0;        // key of the closing sentence, 0 unknown
  unsigned m_candidate = 0;     // key that ended the last epochs
  unsigned m_agreement = 0;     // how many in a row
  unsigned m_periodMs = 1000;
  bool m_periodStarted = false;
  ClockFn m_clock;

  // GSV cycles being received, one per group, and the sky kept.
  struct SkyCycle {
    int next = 0;          // message number expected next, 0 when none
    int messages = 0;
    int inView = 0;
    int signal = -1;       // signal id of the cycle, -1 without one
    GPSSatInfo sats[GPS_MAX_SATS];
  };
  SkyCycle m_cycles[3];
  long m_skyTime[3] = {-1, -1, -1};   // epoch time of the cycle held
  unsigned m_skyEpochs[3] = {0, 0, 0};  // epochs since, for receivers without time
  bool m_skyThisEpoch[3] = {false, false, false};
  int m_skySignal[3] = {-1, -1, -1};    // signal id of the last cycle taken
  // Slots (bits) that a cycle without strengths of this epoch added: the
  // next signal to list them with a strength gives theirs.
  uint32_t m_skyUnheard[3] = {0, 0, 0};
  // The epoch's sky holds only cycles without strengths so far.
  bool m_skyStrengthless[3] = {false, false, false};
  std::unique_ptr<CSerial> m_output;  // forwarding port, never a reader
};

#endif  // GNSS_CNMEAPARSER_H
