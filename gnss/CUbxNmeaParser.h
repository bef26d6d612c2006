/*
 * CUbxNmeaParser.h — the receiver port's parser: NMEA plus the UBX binary
 * configuration protocol.
 *
 * Every received byte is first offered to a UBX frame assembler; bytes that
 * are not part of a UBX frame go to the NMEA path of CNmeaParser.  Replies
 * handled: NAV-POSLLH / NAV-POSECEF (horizontal accuracy into the working
 * record), ACK-ACK of the configuration commands, and the CFG-GNSS reply
 * (which constellations the receiver tracks).  Configuration commands
 * (CFG-SBAS, CFG-NMEA, CFG-GNSS poll and set) are queued by the controlling
 * thread and sent after epochs, again every tenth epoch, until acknowledged.
 *
 * UBX frame: B5 62, class, id, payload length (16-bit little endian),
 * payload, checksum A and B (8-bit Fletcher over class … payload).
 *
 * Threads: Input, OnEpoch and the reply handling run on the reader thread;
 * SetSbas, SetLocationSystemMask, LocationSystemMask, ConfigModule and
 * TakeConfigChanged on any thread.  m_configLock guards the command bit sets,
 * the constellation mask, the SBAS choice and the changed flag; it is never
 * held while a command is written to the port.
 *
 * Invariants:
 *   1. A command bit in m_sent is also in m_requested.
 *   2. m_ubxCount <= kUbxBufferSize; m_ubx[0..1] is B5 62 while state is 3.
 */
#ifndef GNSS_CUBXNMEAPARSER_H
#define GNSS_CUBXNMEAPARSER_H

#include <mutex>
#include <vector>

#include "CNmeaParser.h"

class CUbxNmeaParser : public CNmeaParser {
 public:
  enum { kUbxBufferSize = 264 };
  // Command bits.
  enum : unsigned { kCfgSbas = 0x02, kCfgNmea = 0x10, kCfgGnssPoll = 0x20, kCfgGnssSet = 0x40 };
  // Constellation mask bits.
  enum : int { kMaskGps = 1, kMaskBeidou = 2, kMaskGlonass = 4 };

  CUbxNmeaParser();
  ~CUbxNmeaParser() override;

  void Input(const BYTE* bytes, DWORD count) override;
  void OnStart() override;

  // One byte to the UBX assembler; 1 when it was taken by the UBX path.
  int PutUbxByte(BYTE byte);

  void SetSbas(int on);
  void SetLocationSystemMask(int mask);
  int LocationSystemMask();
  // Module type changed (ConfigGNSSModule): 1 requests the CFG-GNSS poll.
  void OnModuleTypeChanged(int type);
  // Reads and clears "the receiver's configuration was read back changed".
  bool TakeConfigChanged();

  unsigned RequestedCommands();

  // The UBX frame of a command: sync, class, id, length, payload, checksum.
  static std::vector<BYTE> Frame(BYTE cls, BYTE id, const BYTE* payload, WORD length);
  // The CFG-GNSS set frame for a mask from the stored configuration blocks.
  std::vector<BYTE> GnssSetFrame(int mask) const;

  // Process-wide receiver module type (0 unknown, 1 UBX receiver) and the
  // count of published epochs.
  static int ModuleType();
  static void SetModuleType(int type);
  static unsigned EpochCounter();

 protected:
  void OnEpoch() override;

 private:
  struct GnssBlock {
    BYTE gnssId, resTrkCh, maxTrkCh, reserved1;
    DWORD flags;  // bit 0: enabled
  };

  void OnUbxFrame();
  void OnNavFrame(BYTE id, const BYTE* payload, WORD length);
  void OnAckFrame(BYTE id, const BYTE* payload, WORD length);
  void OnGnssConfig(const BYTE* payload, WORD length);
  void Send(const std::vector<BYTE>& frame);
  void Send(const BYTE* frame, DWORD length);
  void DropUbxFrame();

  BYTE m_ubx[kUbxBufferSize];
  unsigned m_ubxCount = 0;
  int m_ubxState = 0;  // 0 hunting, 1 first sync byte seen, 3 both seen

  std::mutex m_configLock;
  unsigned m_requested = 0;
  unsigned m_sent = 0;
  int m_mask = 0;
  int m_sbasWanted = 0;
  bool m_configReadBack = false;
  bool m_configChanged = false;

  int m_navPollCounter = 0;
  BYTE m_gnssHeader[4] = {0, 0, 0, 0};  // msgVer, numTrkChHw, numTrkChUse, numConfigBlocks
  GnssBlock m_blocks[5];                // GPS, SBAS, BeiDou, QZSS, GLONASS
};

#endif  // GNSS_CUBXNMEAPARSER_H
