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
 * the epoch in progress.  An epoch holding a GGA or an RMC is published when
 * it ends, before the sentence that ended it is decoded; the last second of
 * a stream therefore waits for the next one.  The satellite groups, fix
 * mode, PDOP and VDOP are cleared when an epoch starts, so a published record
 * holds the GSA and GSV data of its own second or none.  Sentences before the
 * first timed one belong to no second and are not published.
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
 *   3. After every epoch the used counts, used PRNs and in-view counts of all
 *      groups are 0.
 */
#ifndef GNSS_CNMEAPARSER_H
#define GNSS_CNMEAPARSER_H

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

  // One byte of the stream; publishes the epoch it completes (callback,
  // OnEpoch, count reset) and then returns 1, else 0.
  int PutByte(BYTE byte);

  // The working record (what the next epoch will publish).
  const GPSInfo& Working() const { return m_info; }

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
  void Publish();
  // The sentence's UTC time of day in milliseconds, -1 when it has none.
  long SentenceTime(unsigned row) const;
  // 1-based field `index` of the checked sentence, without cutting it out.
  const char* PeekField(int index, size_t* length) const;
  bool ParseGGA(FieldCursor& f);
  bool ParseGSA(FieldCursor& f, bool gn);
  bool ParseGSV(FieldCursor& f, GPSSatGroup& group);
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
  std::unique_ptr<CSerial> m_output;  // forwarding port, never a reader
};

#endif  // GNSS_CNMEAPARSER_H
