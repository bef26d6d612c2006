/*
 * CNmeaParser.cpp — framing, checksum, sentence table and the GGA, GSA, GSV
 * and RMC decoders.
 */
#include "CNmeaParser.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "CSerial.h"
#include "Fixwell.h"
#include "CDebug.h"

namespace {

enum Decoder { kNone, kGGA, kGPGSA, kGNGSA, kGPGSV, kGBGSV, kGLGSV, kRMC };

struct SentenceType {
  const char* address;
  unsigned type;
  Decoder decoder;
};

// Searched in this order; the first address matching the sentence start wins.
const SentenceType kSentenceTable[] = {
    {"$GPGGA", NMEA_GGA, kGGA},     {"$GNGGA", NMEA_GGA, kGGA},     {"$GPGST", NMEA_GST, kNone},
    {"$GNGST", NMEA_GST, kNone},    {"$GPGSA", NMEA_GPGSA, kGPGSA}, {"$GNGSA", NMEA_GNGSA, kGNGSA},
    {"$GPGSV", NMEA_GPGSV, kGPGSV}, {"$GBGSV", NMEA_GBGSV, kGBGSV}, {"$GLGSV", NMEA_GLGSV, kGLGSV},
    {"$GPRMC", NMEA_RMC, kRMC},     {"$GNRMC", NMEA_RMC, kRMC},     {"$GPVTG", NMEA_VTG, kNone},
    {"$GNVTG", NMEA_VTG, kNone},    {"$GPGLL", NMEA_GLL, kNone},    {"$GNGLL", NMEA_GLL, kNone},
    {"$GPZDA", NMEA_ZDA, kNone},    {"$GNZDA", NMEA_ZDA, kNone},    {"$GPTXT", NMEA_TXT, kNone},
    {"$GNTXT", NMEA_TXT, kNone},
};
const unsigned kAddressLength = 6;
static_assert(sizeof kSentenceTable / sizeof kSentenceTable[0] <= 32, "one bit a row in m_timedRows");

// Epoch bits a decoded sentence sets: every GSA sets both GSA bits, every GSV
// all three GSV bits.
unsigned EpochBits(unsigned type) {
  if (type & (NMEA_GNGSA | NMEA_GPGSA)) return NMEA_GNGSA | NMEA_GPGSA;
  if (type & (NMEA_GPGSV | NMEA_GBGSV | NMEA_GLGSV)) return NMEA_GPGSV | NMEA_GBGSV | NMEA_GLGSV;
  return type;
}

const double kKnotsToMetresPerSecond = 0.513888888888889;

// The C library's leading-digits rule: optional blanks and sign, then digits;
// anything else ends the number (empty → 0).  At most maxChars characters.
int ParseInt(const char* s, size_t maxChars = static_cast<size_t>(-1)) {
  size_t i = 0;
  while (i < maxChars && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < maxChars && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long value = 0;
  for (; i < maxChars && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (value < 100000000L) value = value * 10 + (s[i] - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

const double kMaxReal = 3.0e38;  // below FLT_MAX

// Decimal reals as written in NMEA ("-12.345"); no exponent, locale-free.
// Leading-digits rule as ParseInt; empty → 0.0.
double ParseReal(const char* s, size_t maxChars = static_cast<size_t>(-1)) {
  static const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  size_t i = 0;
  while (i < maxChars && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < maxChars && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  unsigned long long mantissa = 0;
  int digits = 0;  // significant digits kept in the mantissa
  int scale = 0;   // digits kept after the point
  int dropped = 0; // integer digits beyond the mantissa's capacity
  for (; i < maxChars && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (digits < 18) {
      mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
      if (mantissa) ++digits;
    } else {
      ++dropped;
    }
  }
  if (i < maxChars && s[i] == '.') {
    for (++i; i < maxChars && s[i] >= '0' && s[i] <= '9'; ++i) {
      if (digits < 18 && dropped == 0) {
        mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
        if (mantissa) ++digits;
        ++scale;
      }
    }
  }
  double value = static_cast<double>(mantissa);
  if (dropped) {
    for (int k = 0; k < dropped; ++k) value *= 10.0;
  } else {
    // Leading zeros after the point ("0.000…1") count in the scale beyond
    // the table.
    for (; scale > 18; scale -= 18) value /= kPow10[18];
    value /= kPow10[scale];
  }
  // Every real of a record is narrowed to float somewhere: keep it in range.
  if (value > kMaxReal) value = kMaxReal;
  return negative ? -value : value;
}

// ddmm.mmmm → degrees.
double ParseLatitude(const char* s) {
  size_t length = std::strlen(s);
  if (length == 0) return 0.0;
  double degrees = ParseInt(s, 2);
  double minutes = length > 2 ? ParseReal(s + 2, 31) : 0.0;
  return degrees + minutes / 60.0;
}

// dddmm.mmmm → degrees; minutes from the seven characters after the degrees.
double ParseLongitude(const char* s) {
  size_t length = std::strlen(s);
  if (length == 0) return 0.0;
  double degrees = ParseInt(s, 3);
  double minutes = length > 3 ? ParseReal(s + 3, 7) : 0.0;
  return degrees + minutes / 60.0;
}

// Reads characters [2k, 2k+1] of a field as an integer (0 when absent).
int Pair(const char* s, size_t length, size_t k) {
  if (2 * k >= length) return 0;
  return ParseInt(s + 2 * k, 2);
}

}  // namespace

// Walks the comma-separated fields between the address and the '*'.  Each
// field is cut out in place by overwriting its delimiter with a zero.
struct CNmeaParser::FieldCursor {
  char* next;
  char* end;  // the '*'

  // The next field, or null once the field before the '*' has been taken.
  char* Next() {
    if (next > end) return nullptr;
    char* field = next;
    char* comma = static_cast<char*>(std::memchr(field, ',', static_cast<size_t>(end - field)));
    if (comma) {
      *comma = '\0';
      next = comma + 1;
    } else {
      *end = '\0';
      next = end + 1;
    }
    return field;
  }
  // Skips n fields; false when the sentence ended first.
  bool Skip(int n) {
    for (int i = 0; i < n; ++i) {
      if (!Next()) return false;
    }
    return true;
  }
};

CNmeaParser::CNmeaParser() : m_output(new CSerial(4)) {
  GPSClear(m_info);
  m_sentence[0] = '\0';
}

CNmeaParser::~CNmeaParser() = default;

int CNmeaParser::ConfigOutput(int port, int baud) { return m_output->Config(port, baud); }

void CNmeaParser::Input(const BYTE* bytes, DWORD count) {
  for (DWORD i = 0; i < count; ++i) FeedNmea(bytes[i]);
}

int CNmeaParser::PutByte(BYTE byte) {
  if (byte == '$') {
    // A '$' always starts a new sentence; a partial one is dropped.
    m_inSentence = true;
    m_length = 0;
  } else if (!m_inSentence) {
    return 0;
  }
  if (m_length >= kMaxSentence) {
    m_length = 0;
    m_inSentence = false;
    CDebug::LOG(L"Error ! Nmea buffer full !!");
    return 0;
  }
  m_sentence[m_length++] = static_cast<char>(byte);
  m_sentence[m_length] = '\0';
  // "\r\n" from a receiver, a bare "\n" from a log saved with Unix line ends.
  if (byte != '\n') return 0;
  m_inSentence = false;
  const unsigned before = m_publications;
  Dispatch();
  return m_publications != before ? 1 : 0;
}

void CNmeaParser::Publish() {
  ++m_publications;
  if (m_epochCallback) m_epochCallback(&m_info, m_user);
  OnEpoch();
  for (GPSSatGroup* group : {&m_info.gps, &m_info.beidou, &m_info.glonass}) {
    group->usedCount = 0;
    group->inViewCount = 0;
    std::memset(group->usedPrn, 0, sizeof group->usedPrn);
  }
}

bool CNmeaParser::CheckSum() {
  // The last '*', at position 2 or later ('$' is at 0).
  unsigned star = m_length;
  while (star > 2 && m_sentence[star - 1] != '*') --star;
  if (star <= 2 || m_sentence[star - 1] != '*') {
    CDebug::LOG(L"Find Error Pkg");
    return false;
  }
  --star;
  // Two checksum digits inside the sentence.
  if (star + 2 >= m_length) {
    CDebug::LOG(L"Find Error Pkg");
    return false;
  }
  unsigned sum = 0;
  for (unsigned i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(m_sentence[i]);
  static const char kHex[] = "0123456789ABCDEF";
  if (m_sentence[star + 1] != kHex[(sum >> 4) & 0xF] || m_sentence[star + 2] != kHex[sum & 0xF]) {
    CDebug::LOG(L"Find Error Pkg");
    return false;
  }
  m_star = star;
  return true;
}

bool CNmeaParser::Dispatch() {
  if (!CheckSum()) return false;

  const SentenceType* entry = nullptr;
  if (m_length >= kAddressLength) {
    for (const SentenceType& row : kSentenceTable) {
      if (std::memcmp(m_sentence, row.address, kAddressLength) == 0) {
        entry = &row;
        break;
      }
    }
  }
  if (!entry) return false;  // unrecognised: neither forwarded nor decoded
  const unsigned row = static_cast<unsigned>(entry - kSentenceTable);

  // Forward before decoding: decoding overwrites the delimiters.
  if (IsNeedExport(static_cast<int>(entry->type)) && m_output->IsOpen()) {
    m_output->Write(m_sentence, m_length);
  }

  BeforeDecode(row);
  FieldCursor fields{m_sentence + kAddressLength + 1, m_sentence + m_star};
  bool ok = false;
  switch (entry->decoder) {
    case kGGA: ok = ParseGGA(fields); break;
    case kGPGSA: ok = ParseGSA(fields, false); break;
    case kGNGSA: ok = ParseGSA(fields, true); break;
    case kGPGSV: ok = ParseGSV(fields, m_info.gps); break;
    case kGBGSV: ok = ParseGSV(fields, m_info.beidou); break;
    case kGLGSV: ok = ParseGSV(fields, m_info.glonass); break;
    case kRMC: ok = ParseRMC(fields); break;
    case kNone: break;
  }
  // The bits are set even when the decoder failed: the sentence was sent.
  m_epochMask |= EpochBits(entry->type);
  return ok;
}

/*
 * Epochs.  Receivers start each second's output with a timed sentence (RMC
 * first, or GGA first) and follow it with the untimed ones; GSV may come
 * every few seconds only, and fast receivers send GGA and RMC alone.  Which
 * sentence ends a second varies (GSV or not), so a second is over only when
 * the next one begins.
 */
const char* CNmeaParser::PeekField(int index, size_t* length) const {
  const char* p = m_sentence + kAddressLength + 1;
  const char* end = m_sentence + m_star;
  if (p > end) return nullptr;
  for (int i = 1; i < index; ++i) {
    const void* comma = std::memchr(p, ',', static_cast<size_t>(end - p));
    if (!comma) return nullptr;
    p = static_cast<const char*>(comma) + 1;
  }
  const void* comma = std::memchr(p, ',', static_cast<size_t>(end - p));
  *length = static_cast<size_t>((comma ? static_cast<const char*>(comma) : end) - p);
  return p;
}

long CNmeaParser::SentenceTime(unsigned row) const {
  int index;
  switch (kSentenceTable[row].type) {
    case NMEA_GGA:
    case NMEA_RMC:
    case NMEA_GST:
    case NMEA_ZDA: index = 1; break;
    case NMEA_GLL: index = 5; break;
    default: return -1;
  }
  size_t length = 0;
  const char* s = PeekField(index, &length);
  // hhmmss with an optional fraction.
  if (!s || length < 6) return -1;
  for (size_t i = 0; i < 6; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
  }
  long ms = ((ParseInt(s, 2) * 60L + ParseInt(s + 2, 2)) * 60L + ParseInt(s + 4, 2)) * 1000L;
  if (length > 6) {
    if (s[6] != '.') return -1;
    long scale = 100;
    for (size_t i = 7; i < length; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      ms += (s[i] - '0') * scale;
      scale /= 10;
    }
  }
  return ms;
}

void CNmeaParser::StartEpoch(long timeOfDay) {
  m_epochOpen = true;
  m_epochMask = 0;
  m_epochTime = timeOfDay;
  // GSA and GSV data of the new second only.
  GPSClearSatGroups(m_info);
  m_info.fixMode = 0;
  m_info.pdop = 0.0f;
  m_info.vdop = 0.0f;
}

void CNmeaParser::BeforeDecode(unsigned row) {
  const unsigned type = kSentenceTable[row].type;
  if (!(type & (NMEA_GGA | NMEA_RMC | NMEA_GST | NMEA_GLL | NMEA_ZDA))) return;
  const long time = SentenceTime(row);
  const unsigned rowBit = 1u << row;
  if (m_epochOpen) {
    const bool newTime = time >= 0 && m_epochTime >= 0 && time != m_epochTime;
    if (!newTime && !(m_timedRows & rowBit)) {
      // Another timed sentence of the same second.
      if (m_epochTime < 0) m_epochTime = time;
      m_timedRows |= rowBit;
      return;
    }
    // The epoch in progress is over.
    if (m_epochMask & NMEA_EPOCH_POSITION) Publish();
  }
  StartEpoch(time);
  m_timedRows = rowBit;
}

/*
 * GGA — position fix.
 *   $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
 *   1 time (ignored)  2 latitude ddmm.mmmm  3 N/S  4 longitude dddmm.mmmm
 *   5 E/W  6 quality  7 satellites (ignored)  8 HDOP  9 altitude  10 unit
 *   11 geoid separation  12… ignored
 */
bool CNmeaParser::ParseGGA(FieldCursor& f) {
  char* field;
  if (!f.Skip(1)) return true;
  if (!(field = f.Next())) return true;
  double latitude = ParseLatitude(field);
  if ((field = f.Next()) && std::strcmp(field, "S") == 0) latitude = -latitude;
  // A position off the globe is a damaged sentence, whatever its checksum:
  // nothing of it is stored.
  if (!(std::fabs(latitude) <= 90.0)) return false;
  if (!field || !(field = f.Next())) {
    m_info.latitude = latitude;
    return true;
  }
  double longitude = ParseLongitude(field);
  if ((field = f.Next()) && std::strcmp(field, "W") == 0) longitude = -longitude;
  if (!(std::fabs(longitude) <= 180.0)) return false;
  m_info.latitude = latitude;
  m_info.longitude = longitude;
  if (!field || !(field = f.Next())) return true;
  m_info.fixQuality = ParseInt(field);
  if (!f.Skip(1) || !(field = f.Next())) return true;
  m_info.hdop = static_cast<float>(ParseReal(field));
  if (!(field = f.Next())) return true;
  m_info.altitude = m_info.altitude2 = static_cast<float>(ParseReal(field));
  if (!f.Skip(1) || !(field = f.Next())) return true;
  m_info.geoidSeparation = static_cast<float>(ParseReal(field));
  return true;
}

/*
 * GSA — dilutions and satellites used.
 *   $GNGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.0,0.5,0.8,1*3C
 *   1 mode A/M (ignored)  2 fix type 1/2/3  3–14 PRNs used  15 PDOP
 *   16 HDOP  17 VDOP  18 system id (NMEA 4.1: 1 GPS, 2 GLONASS, 4 BeiDou)
 * "$GPGSA" writes the GPS group directly.  A "$GNGSA" with field 18 replaces
 * the used PRNs of that system's group.  A "$GNGSA" without it (NMEA up to
 * 4.0, one sentence per system or mixed) adds each PRN to the group its
 * number belongs to, in the numberings receivers use:
 *   GPS 1–32, SBAS 33–64 and 120–158 (GPS group), GLONASS 65–96,
 *   BeiDou 201–237, and 401–437 (stored as 201–237, the same satellites).
 * Other numbers are not counted.  The groups are cleared when an epoch
 * starts, so the sentences of one second add up.
 */
namespace {

GPSSatGroup* GroupOfPrn(GPSInfo& info, int prn, int* stored) {
  *stored = prn;
  if ((prn >= 1 && prn <= 64) || (prn >= 120 && prn <= 158)) return &info.gps;
  if (prn >= 65 && prn <= 96) return &info.glonass;
  if (prn >= 201 && prn <= 237) return &info.beidou;
  if (prn >= 401 && prn <= 437) {
    *stored = prn - 200;
    return &info.beidou;
  }
  return nullptr;
}

// A used-PRN field of one to three digits as its number (0 for anything else).
int ParsePrnNumber(const char* s) {
  size_t length = std::strlen(s);
  if (length == 0 || length > 3) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
  }
  return ParseInt(s);
}

}  // namespace

bool CNmeaParser::ParseGSA(FieldCursor& f, bool gn) {
  int prns[12] = {};
  bool systemId = false;
  int system = 0;

  char* field;
  if (f.Skip(1) && (field = f.Next())) {
    if (std::strlen(field) == 1) m_info.fixMode = ParseInt(field);
    int i = 0;
    for (; i < 12 && (field = f.Next()); ++i) prns[i] = ParsePrnNumber(field);
    if (i == 12 && (field = f.Next())) {
      m_info.pdop = static_cast<float>(ParseReal(field));
      if ((field = f.Next())) {
        m_info.hdop = static_cast<float>(ParseReal(field));
        if ((field = f.Next())) {
          m_info.vdop = static_cast<float>(ParseReal(field));
          if ((field = f.Next())) {
            systemId = true;
            system = ParseInt(field);
          }
        }
      }
    }
  }

  // Positional entries as the sentence gives them (0 where not a PRN).
  GPSSatGroup positional;
  std::memset(&positional, 0, sizeof positional);
  for (int i = 0; i < 12; ++i) {
    int prn = prns[i] <= 255 ? prns[i] : 0;
    positional.usedPrn[i] = static_cast<unsigned char>(prn);
    if (prn) ++positional.usedCount;
  }

  auto store = [&positional](GPSSatGroup& group) {
    group.usedCount = positional.usedCount;
    std::memcpy(group.usedPrn, positional.usedPrn, sizeof group.usedPrn);
  };
  if (!gn) store(m_info.gps);
  if (systemId) {
    switch (system) {
      case 1: store(m_info.gps); return true;
      case 4: store(m_info.beidou); return true;
      case 2: store(m_info.glonass); return true;
      default: return false;  // another constellation (Galileo 3): no group of ours
    }
  }
  if (!gn) return true;

  // "$GNGSA" without a system id: each PRN to the group of its number.
  for (int prn : prns) {
    int stored = 0;
    GPSSatGroup* target = prn ? GroupOfPrn(m_info, prn, &stored) : nullptr;
    if (!target || target->usedCount >= GPS_MAX_SATS) continue;
    target->usedPrn[target->usedCount++] = static_cast<unsigned char>(stored);
  }
  return true;
}

/*
 * GSV — satellites in view, up to four per message.
 *   $GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74
 *   1 messages in cycle  2 message number  3 satellites in view
 *   4–7, 8–11, 12–15, 16–19: PRN, elevation, azimuth, SNR (empty → 0)
 *   NMEA 4.10 and later end with a signal id after the last satellite.
 * The satellites of a message are counted from its fields (four each; a
 * single field left over is the signal id, and a last block without its SNR
 * still counts), and the last message holds no more than the in-view count
 * leaves.  Satellite i of message n goes to slot 4 × (n − 1) + i; slot 20 and
 * above are dropped.  Message 1 clears the group's slots.
 */
bool CNmeaParser::ParseGSV(FieldCursor& f, GPSSatGroup& group) {
  // Fields after the address: commas between it and the '*', plus one.
  const char* start = f.next;
  long fieldCount = 1;
  for (const char* p = start; p < f.end; ++p) fieldCount += *p == ',';

  char* field;
  if (!(field = f.Next())) return true;
  int messages = ParseInt(field);
  if (!(field = f.Next())) return true;
  int number = ParseInt(field);
  if (number == 1) {
    group.inViewCount = 0;
    std::memset(group.sats, 0, sizeof group.sats);
  }
  if (!(field = f.Next())) return true;
  int inView = ParseInt(field);
  // The record holds 20 satellites; a larger count would send readers past
  // the slots.
  group.inViewCount = static_cast<unsigned char>(inView < 0 ? 0 : (inView > GPS_MAX_SATS ? GPS_MAX_SATS : inView));
  if (number < 1) return true;

  long inMessage = (fieldCount - 3 + 1) / 4;
  if (inMessage > 4) inMessage = 4;
  if (number == messages && inView - 4L * (number - 1) < inMessage) inMessage = inView - 4L * (number - 1);
  for (long i = 0; i < inMessage; ++i) {
    long slot = 4L * (number - 1) + i;
    if (slot >= GPS_MAX_SATS) break;
    GPSSatInfo& sat = group.sats[slot];
    if (!(field = f.Next())) break;
    sat.prn = ParseInt(field);
    if (!(field = f.Next())) break;
    sat.elevation = ParseReal(field);
    if (!(field = f.Next())) break;
    sat.azimuth = ParseReal(field);
    if (!(field = f.Next())) break;
    sat.snr = ParseInt(field);
  }
  return true;
}

/*
 * RMC — recommended minimum: time, date, speed, course, variation.
 *   $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A
 *   1 time hhmmss(.ss)  2–6 status and position (not taken)  7 speed, knots
 *   8 course  9 date ddmmyy  10 magnetic variation  11 E/W
 * Empty speed or course fields keep the previous values; the time of the
 * record is replaced once the date field has been read.
 */
bool CNmeaParser::ParseRMC(FieldCursor& f) {
  GPSTm time;
  std::memset(&time, 0, sizeof time);
  char* field;
  if (!(field = f.Next())) return true;
  size_t length = std::strlen(field);
  time.tm_hour = Pair(field, length, 0);
  time.tm_min = Pair(field, length, 1);
  time.tm_sec = Pair(field, length, 2);
  if (!f.Skip(5) || !(field = f.Next())) return true;
  if (*field) m_info.speed = static_cast<float>(ParseReal(field) * kKnotsToMetresPerSecond);
  if (!(field = f.Next())) return true;
  if (*field) m_info.course = static_cast<float>(ParseReal(field));
  if (!(field = f.Next())) return true;
  length = std::strlen(field);
  time.tm_mday = Pair(field, length, 0);
  time.tm_mon = Pair(field, length, 1);
  time.tm_year = Pair(field, length, 2) + 2000;
  m_info.utc = time;
  if (!(field = f.Next())) return true;
  double variation = ParseReal(field);
  if ((field = f.Next()) && std::strcmp(field, "W") == 0) variation = -variation;
  m_info.magneticVariation = variation;
  return true;
}
