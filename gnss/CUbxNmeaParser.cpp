/*
 * CUbxNmeaParser.cpp — UBX frame assembly, reply handling and the
 * configuration command queue.
 */
#include "CUbxNmeaParser.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace {

std::atomic<int> g_moduleType{0};
std::atomic<unsigned> g_epochCounter{0};

const BYTE kClassNav = 0x01;
const BYTE kClassAck = 0x05;
const BYTE kClassCfg = 0x06;
const BYTE kIdNavPosEcef = 0x01;
const BYTE kIdNavPosLlh = 0x02;
const BYTE kIdAckNak = 0x00;
const BYTE kIdAckAck = 0x01;
const BYTE kIdCfgSbas = 0x16;
const BYTE kIdCfgNmea = 0x17;
const BYTE kIdCfgGnss = 0x3E;

// CFG-SBAS: mode enabled, usage range + differential corrections, at most 3
// SBAS channels, automatic PRN scan.
const BYTE kSbasOn[] = {0x01, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
const BYTE kSbasOff[] = {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
// CFG-NMEA: NMEA version 4.1 (payload byte 1 = 0x41); the other fields are
// the device's fixed receiver set-up.
const BYTE kNmea41[] = {0x00, 0x41, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x0A, 0xD7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Stored configuration block slot of a gnssId, or -1.
int SlotOf(BYTE gnssId) {
  switch (gnssId) {
    case 0: return 0;  // GPS
    case 1: return 1;  // SBAS
    case 3: return 2;  // BeiDou
    case 5: return 3;  // QZSS
    case 6: return 4;  // GLONASS
    default: return -1;
  }
}
const BYTE kSlotIds[5] = {0, 1, 3, 5, 6};

DWORD ReadU32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

}  // namespace

int CUbxNmeaParser::ModuleType() { return g_moduleType.load(); }
void CUbxNmeaParser::SetModuleType(int type) { g_moduleType.store(type); }
unsigned CUbxNmeaParser::EpochCounter() { return g_epochCounter.load(); }

CUbxNmeaParser::CUbxNmeaParser() {
  std::memset(m_ubx, 0, sizeof m_ubx);
  std::memset(m_blocks, 0, sizeof m_blocks);
  // Each stored block names its system from the start, so a set command sent
  // before the receiver's reply still addresses the right constellations.
  for (int i = 0; i < 5; ++i) m_blocks[i].gnssId = kSlotIds[i];
  m_requested = kCfgNmea;
  if (ModuleType() == 1) m_requested |= kCfgGnssPoll;
}

CUbxNmeaParser::~CUbxNmeaParser() = default;

std::vector<BYTE> CUbxNmeaParser::Frame(BYTE cls, BYTE id, const BYTE* payload, WORD length) {
  std::vector<BYTE> frame;
  frame.reserve(length + 8u);
  frame.push_back(0xB5);
  frame.push_back(0x62);
  frame.push_back(cls);
  frame.push_back(id);
  frame.push_back(static_cast<BYTE>(length & 0xFF));
  frame.push_back(static_cast<BYTE>(length >> 8));
  if (length) frame.insert(frame.end(), payload, payload + length);
  BYTE a = 0, b = 0;
  for (size_t i = 2; i < frame.size(); ++i) {
    a = static_cast<BYTE>(a + frame[i]);
    b = static_cast<BYTE>(b + a);
  }
  frame.push_back(a);
  frame.push_back(b);
  return frame;
}

std::vector<BYTE> CUbxNmeaParser::GnssSetFrame(int mask) const {
  BYTE payload[4 + 5 * 8];
  std::memcpy(payload, m_gnssHeader, 4);
  payload[3] = 5;
  const bool enable[5] = {(mask & kMaskGps) != 0, true, (mask & kMaskBeidou) != 0, (mask & kMaskGlonass) != 0,
                          (mask & kMaskGlonass) != 0};
  for (int i = 0; i < 5; ++i) {
    BYTE* out = payload + 4 + 8 * i;
    const GnssBlock& block = m_blocks[i];
    DWORD flags = (block.flags & ~1u) | (enable[i] ? 1u : 0u);
    out[0] = block.gnssId;
    out[1] = block.resTrkCh;
    out[2] = block.maxTrkCh;
    out[3] = block.reserved1;
    out[4] = static_cast<BYTE>(flags);
    out[5] = static_cast<BYTE>(flags >> 8);
    out[6] = static_cast<BYTE>(flags >> 16);
    out[7] = static_cast<BYTE>(flags >> 24);
  }
  return Frame(kClassCfg, kIdCfgGnss, payload, sizeof payload);
}

void CUbxNmeaParser::Input(const BYTE* bytes, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    if (!PutUbxByte(bytes[i])) {
      m_ubxCount = 0;
      FeedNmea(bytes[i]);
    }
  }
}

int CUbxNmeaParser::PutUbxByte(BYTE byte) {
  switch (m_ubxState) {
    case 0:
      if (byte != 0xB5) return 0;
      m_ubx[0] = byte;
      m_ubxCount = 1;
      m_ubxState = 1;
      return 1;
    case 1:
      if (byte != 0x62) {
        m_ubxState = 0;  // the 0xB5 before it is lost
        return 0;
      }
      m_ubx[1] = byte;
      m_ubxCount = 2;
      m_ubxState = 3;
      return 1;
    default:
      break;
  }
  if (m_ubxCount < 2 || m_ubx[0] != 0xB5 || m_ubx[1] != 0x62) {
    m_ubxState = 0;
    return 0;
  }
  m_ubx[m_ubxCount++] = byte;
  if (m_ubxCount < 6) return 1;
  const unsigned length = m_ubx[4] | static_cast<unsigned>(m_ubx[5]) << 8;
  if (length + 8 > kUbxBufferSize) {
    // Cannot be one of the receiver's replies: a sync pair inside noise.
    DropUbxFrame();
    return 1;
  }
  if (m_ubxCount < length + 8) return 1;
  BYTE a = 0, b = 0;
  for (unsigned i = 2; i < length + 6; ++i) {
    a = static_cast<BYTE>(a + m_ubx[i]);
    b = static_cast<BYTE>(b + a);
  }
  if (a != m_ubx[length + 6] || b != m_ubx[length + 7]) {
    DropUbxFrame();
    return 1;
  }
  OnUbxFrame();
  m_ubxState = 0;
  m_ubxCount = 0;
  return 1;
}

// A frame that cannot be valid gives its bytes after the sync pair back to
// the NMEA path, so sentences it swallowed are still seen.
void CUbxNmeaParser::DropUbxFrame() {
  BYTE rest[kUbxBufferSize];
  unsigned count = m_ubxCount > 2 ? m_ubxCount - 2 : 0;
  std::memcpy(rest, m_ubx + 2, count);
  m_ubxState = 0;
  m_ubxCount = 0;
  for (unsigned i = 0; i < count; ++i) FeedNmea(rest[i]);
}

void CUbxNmeaParser::OnUbxFrame() {
  const BYTE cls = m_ubx[2];
  const BYTE id = m_ubx[3];
  const WORD length = static_cast<WORD>(m_ubx[4] | m_ubx[5] << 8);
  const BYTE* payload = m_ubx + 6;
  switch (cls) {
    case kClassNav: OnNavFrame(id, payload, length); break;
    case kClassAck: OnAckFrame(id, payload, length); break;
    case kClassCfg:
      if (id == kIdCfgGnss) OnGnssConfig(payload, length);
      break;
    default: break;
  }
}

/*
 * NAV-POSECEF (01 01, 20 bytes): iTOW, ecefX, ecefY, ecefZ, pAcc (U4 cm at 16).
 * NAV-POSLLH  (01 02, 28 bytes): iTOW, lon, lat, height, hMSL, hAcc (U4 mm at
 * 20), vAcc.  A reply too short to hold its accuracy field is ignored.
 */
void CUbxNmeaParser::OnNavFrame(BYTE id, const BYTE* payload, WORD length) {
  if (id == kIdNavPosEcef && length >= 20) {
    m_info.horizontalAccuracy = static_cast<float>(ReadU32(payload + 16) * 0.01);
    m_navPollCounter = 0;
  } else if (id == kIdNavPosLlh && length >= 24) {
    m_info.horizontalAccuracy = static_cast<float>(ReadU32(payload + 20) * 0.001);
    m_navPollCounter = 0;
  }
}

// ACK-ACK (05 01): clsID, msgID of the acknowledged command.  ACK-NAK leaves
// the command queued; it is sent again at a tenth epoch.
void CUbxNmeaParser::OnAckFrame(BYTE id, const BYTE* payload, WORD length) {
  if (id != kIdAckAck || length < 2 || payload[0] != kClassCfg) return;
  unsigned done = 0;
  switch (payload[1]) {
    case kIdCfgSbas: done = kCfgSbas; break;
    case kIdCfgNmea: done = kCfgNmea; break;
    case kIdCfgGnss: done = kCfgGnssSet; break;
    default: return;
  }
  std::lock_guard<std::mutex> lock(m_configLock);
  m_requested &= ~done;
  m_sent &= ~done;
}

/*
 * CFG-GNSS (06 3E): msgVer, numTrkChHw, numTrkChUse, numConfigBlocks, then
 * numConfigBlocks × {gnssId, resTrkCh, maxTrkCh, reserved1, flags U4}.
 */
void CUbxNmeaParser::OnGnssConfig(const BYTE* payload, WORD length) {
  if (length < 4) return;
  std::memcpy(m_gnssHeader, payload, 4);
  const unsigned blocks = payload[3];
  for (unsigned i = 0; i < blocks && 4 + 8 * (i + 1) <= length; ++i) {
    const BYTE* in = payload + 4 + 8 * i;
    int slot = SlotOf(in[0]);
    if (slot < 0) continue;
    GnssBlock& block = m_blocks[slot];
    block.gnssId = in[0];
    block.resTrkCh = in[1];
    block.maxTrkCh = in[2];
    block.reserved1 = in[3];
    block.flags = ReadU32(in + 4);
  }
  const int readBack = ((m_blocks[0].flags & 1) ? kMaskGps : 0) | ((m_blocks[2].flags & 1) ? kMaskBeidou : 0) |
                       ((m_blocks[4].flags & 1) ? kMaskGlonass : 0);

  std::lock_guard<std::mutex> lock(m_configLock);
  m_requested &= ~kCfgGnssPoll;
  m_sent &= ~kCfgGnssPoll;
  // A selection the user made that is still on its way to the receiver wins
  // over what the receiver reports now.
  if (readBack != m_mask && !(m_requested & kCfgGnssSet)) {
    m_mask = readBack;
    m_configChanged = true;
  }
  m_configReadBack = true;
}

void CUbxNmeaParser::Send(const std::vector<BYTE>& frame) { Send(frame.data(), static_cast<DWORD>(frame.size())); }

void CUbxNmeaParser::Send(const BYTE* frame, DWORD length) {
  if (m_send) m_send(m_sendContext, frame, length);
}

void CUbxNmeaParser::OnEpoch() {
  if (m_navPollCounter < 4) {
    ++m_navPollCounter;
  } else {
    Send(Frame(kClassNav, kIdNavPosLlh, nullptr, 0));
    m_navPollCounter = 0;
  }

  std::vector<std::vector<BYTE>> frames;
  const unsigned counter = g_epochCounter.load();
  {
    std::lock_guard<std::mutex> lock(m_configLock);
    for (unsigned command : {kCfgSbas, kCfgNmea, kCfgGnssPoll, kCfgGnssSet}) {
      if (!(m_requested & command)) continue;
      if ((m_sent & command) && counter % 10 != 0) continue;
      if (command == kCfgNmea && ModuleType() == 0) continue;  // stays requested
      switch (command) {
        case kCfgSbas:
          frames.push_back(m_sbasWanted ? Frame(kClassCfg, kIdCfgSbas, kSbasOn, sizeof kSbasOn)
                                        : Frame(kClassCfg, kIdCfgSbas, kSbasOff, sizeof kSbasOff));
          break;
        case kCfgNmea: frames.push_back(Frame(kClassCfg, kIdCfgNmea, kNmea41, sizeof kNmea41)); break;
        case kCfgGnssPoll: frames.push_back(Frame(kClassCfg, kIdCfgGnss, nullptr, 0)); break;
        case kCfgGnssSet: frames.push_back(GnssSetFrame(m_mask)); break;
      }
      m_sent |= command;
    }
  }
  for (const std::vector<BYTE>& frame : frames) Send(frame);
  g_epochCounter.fetch_add(1);
}

void CUbxNmeaParser::OnStart() {
  std::lock_guard<std::mutex> lock(m_configLock);
  m_requested |= kCfgNmea;
  if (m_configReadBack && ModuleType() == 1) m_requested |= kCfgGnssSet;
}

void CUbxNmeaParser::SetSbas(int on) {
  std::lock_guard<std::mutex> lock(m_configLock);
  m_sbasWanted = on;
  m_requested |= kCfgSbas;
}

void CUbxNmeaParser::SetLocationSystemMask(int mask) {
  std::lock_guard<std::mutex> lock(m_configLock);
  m_mask = mask;
  m_requested |= kCfgGnssSet;
}

int CUbxNmeaParser::LocationSystemMask() {
  std::lock_guard<std::mutex> lock(m_configLock);
  return m_mask;
}

void CUbxNmeaParser::OnModuleTypeChanged(int type) {
  if (type != 1) return;
  std::lock_guard<std::mutex> lock(m_configLock);
  m_requested |= kCfgGnssPoll;
}

bool CUbxNmeaParser::TakeConfigChanged() {
  std::lock_guard<std::mutex> lock(m_configLock);
  bool changed = m_configChanged;
  m_configChanged = false;
  return changed;
}

unsigned CUbxNmeaParser::RequestedCommands() {
  std::lock_guard<std::mutex> lock(m_configLock);
  return m_requested;
}
