/*
 * CNmeaParser.h — NMEA 0183 sentence framing and decoding into GPSInfo.
 *
 * Turns the receiver's byte stream into fix epochs: frames sentences from
 * '$' to "\r\n" (at most 128 bytes), checks their checksums, recognises 19
 * sentence addresses, copies selected raw sentences to the output port
 * (forwarding) and decodes GGA, GSA, GSV and RMC into the working record.
 * Once GGA, GSA, GSV and RMC have all been decoded since the last epoch the
 * epoch callback gets the working record.
 *
 * Callers: the receiver port (through CUbxNmeaParser) and the simulator's
 * replay.  Runs on the one thread that feeds it (the reader thread); never
 * blocks, never allocates while parsing.
 *
 * Units: see GPSInfo.h (speed knots × 0.513888888888889 → m/s, degrees).
 *
 * Invariants:
 *   1. m_sentence is always zero-terminated at m_length; m_length <= 128.
 *   2. m_epochMask holds only bits of decoded sentences since the last epoch.
 *   3. After every epoch the used and in-view counts of all groups are 0.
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
};

class CNmeaParser : public IGPSProtocol {
 public:
  enum { kMaxSentence = 128 };

  CNmeaParser();
  ~CNmeaParser() override;

  void Input(const BYTE* bytes, DWORD count) override;
  // Opens the output port (forwarding) on COM<port>: at baud; 1 when open.
  int ConfigOutput(int port, int baud) override;

  // One byte of the stream; 1 when it completed an epoch.
  int PutByte(BYTE byte);

  // The working record (what the next epoch will publish).
  const GPSInfo& Working() const { return m_info; }

 protected:
  // After every published epoch.
  virtual void OnEpoch() {}
  // Feeds one byte to the NMEA path and handles a completed epoch.
  void FeedNmea(BYTE byte);

  GPSInfo m_info;

 private:
  struct FieldCursor;

  bool CheckSum();
  bool Dispatch();
  bool ParseGGA(FieldCursor& f);
  bool ParseGSA(FieldCursor& f, bool gn);
  bool ParseGSV(FieldCursor& f, GPSSatGroup& group);
  bool ParseRMC(FieldCursor& f);

  char m_sentence[kMaxSentence + 1];
  unsigned m_length = 0;
  unsigned m_star = 0;        // position of the checksum '*' of a checked sentence
  unsigned m_epochMask = 0;
  bool m_inSentence = false;
  std::unique_ptr<CSerial> m_output;  // forwarding port, never a reader
};

#endif  // GNSS_CNMEAPARSER_H
