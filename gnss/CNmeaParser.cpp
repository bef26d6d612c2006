/*
 * CNmeaParser.cpp — framing, checksum, sentence table and the GGA, GSA, GSV
 * and RMC decoders.
 */
#include "CNmeaParser.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "CSerial.h"
#include "Fixwell.h"
#include "CDebug.h"
#include "platform/Clock.h"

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

// A number field as receivers write it: an optional sign, digits with at
// most one point among or after them, nothing else ("5x.0", "1e3", " 5"
// and "." are none).  A field that is no number is taken as an empty one
// for that second: its leading digits would publish another value.
bool WellFormedNumber(const char* s) {
  size_t i = (*s == '+' || *s == '-') ? 1 : 0;
  bool digit = false, point = false;
  for (; s[i]; ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// The field, or an empty one when it is no number.
char* NumberField(char* s) {
  static char empty[1] = {'\0'};
  return s && !WellFormedNumber(s) ? empty : s;
}

// Degrees and minutes in their fixed widths (ddmm.mmmm with two degree
// digits, dddmm.mmmm with three) → degrees; minutes from at most minuteChars
// characters.  The field is checked character by character: the degree
// digits, exactly two whole-minute digits, then at most one point followed
// by digits; minutes below 60 and a value up to maxDegrees.  A field of
// another width ("807.038", "48.12000") is not shifted into place: its
// digits would read tens of degrees off.  False for anything else (a letter
// O for a zero, a sign, a second point).  The field must not be empty.
bool ParseCoordinate(const char* s, size_t degreeDigits, size_t minuteChars, double maxDegrees, double* out) {
  const size_t whole = degreeDigits + 2;  // digits before the point
  size_t length = 0;
  for (; s[length]; ++length) {
    const char c = s[length];
    if (c >= '0' && c <= '9') {
      if (length == whole) return false;  // a third minute digit before the point
      continue;
    }
    if (c != '.' || length != whole) return false;
  }
  if (length < whole) return false;
  const double degrees = ParseInt(s, degreeDigits);
  const double minutes = ParseReal(s + degreeDigits, minuteChars);
  if (!(minutes >= 0.0 && minutes < 60.0)) return false;
  *out = degrees + minutes / 60.0;
  return *out <= maxDegrees;
}

enum class Position { kNone, kFix, kDamaged };

// A hemisphere field: empty, or exactly one of the two letters (capitals).
bool Hemisphere(const char* s, char positive, char negative, bool* negate) {
  *negate = false;
  if (!*s) return true;
  if (s[1] || (*s != positive && *s != negative)) return false;
  *negate = *s == negative;
  return true;
}

// The four position fields of a GGA or RMC.  kNone: a coordinate is empty
// (the receiver has no position); kDamaged: a field that is neither empty
// nor well formed, or a coordinate without its hemisphere.
Position ReadPosition(const char* lat, const char* ns, const char* lon, const char* ew, double* latitude,
                      double* longitude) {
  bool south = false, west = false;
  if (!Hemisphere(ns, 'N', 'S', &south) || !Hemisphere(ew, 'E', 'W', &west)) return Position::kDamaged;
  if ((*lat && !ParseCoordinate(lat, 2, 31, 90.0, latitude)) || (*lon && !ParseCoordinate(lon, 3, 7, 180.0, longitude)))
    return Position::kDamaged;
  if ((*lat && !*ns) || (*lon && !*ew)) return Position::kDamaged;
  if (!*lat || !*lon) return Position::kNone;
  if (south) *latitude = -*latitude;
  if (west) *longitude = -*longitude;
  return Position::kFix;
}

// A dilution of precision: receivers write 99.99 for "unknown"; anything
// negative is no value, anything larger is held at that ceiling.
float ParseDop(const char* s) {
  const double v = ParseReal(s);
  if (!(v >= 0.0)) return 0.0f;
  return static_cast<float>(v > 99.99 ? 99.99 : v);
}

// How long satellites in view are kept without a new GSV cycle (ms of
// receiver time), and in epochs for receivers that send no time.
const long kSkyKeepMs = 10000;
const unsigned kSkyKeepEpochs = 10;
const long kDayMs = 86400000L;

// The most used PRNs a GSA can name (fields 3–14).
const int kMaxUsed = 12;
// A GSV cycle's signal id when it has no field for one, and when that
// field is empty; ids sent are 0 and up.
const int kNoSignalId = -1, kEmptySignalId = -2;

uint64_t PlatformClock() { return platform::clock::TickMs64(); }

// Reads characters [2k, 2k+1] of a field as an integer (0 when absent).
int Pair(const char* s, size_t length, size_t k) {
  if (2 * k >= length) return 0;
  return ParseInt(s + 2 * k, 2);
}

// "hhmmss" with an optional fraction → milliseconds of the day; -1 when the
// field is not a time on the clock.
long TimeOfDay(const char* s, size_t length) {
  if (length < 6) return -1;
  for (size_t i = 0; i < 6; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
  }
  const int hours = ParseInt(s, 2), minutes = ParseInt(s + 2, 2), seconds = ParseInt(s + 4, 2);
  if (hours > 23 || minutes > 59 || seconds > 59) return -1;
  long ms = ((hours * 60L + minutes) * 60L + seconds) * 1000L;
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

// Days of month 1–12 of a Gregorian year.
int DaysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month + 11) % 12];
}

// "ddmmyy" → day, month and full year (two-digit year + 2000), the other
// fields zero; false when it is not a calendar date.
bool ReadDate(const char* s, GPSTm* date) {
  std::memset(date, 0, sizeof *date);
  if (std::strlen(s) != 6) return false;
  for (int i = 0; i < 6; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  date->tm_mday = ParseInt(s, 2);
  date->tm_mon = ParseInt(s + 2, 2);
  date->tm_year = ParseInt(s + 4, 2) + 2000;
  return date->tm_mon >= 1 && date->tm_mon <= 12 && date->tm_mday >= 1 &&
         date->tm_mday <= DaysInMonth(date->tm_mon, date->tm_year);
}

// The calendar day after `date` (day, month and year only).
void NextDay(GPSTm* date) {
  const int days = DaysInMonth(date->tm_mon, date->tm_year);
  if (++date->tm_mday <= days) return;
  date->tm_mday = 1;
  if (++date->tm_mon <= 12) return;
  date->tm_mon = 1;
  ++date->tm_year;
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
    // Fields are short: a plain scan beats a library call.
    char* p = field;
    while (p < end && *p != ',') ++p;
    *p = '\0';
    next = p + 1;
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

CNmeaParser::CNmeaParser() : m_clock(&PlatformClock), m_output(new CSerial(4)) {
  GPSClear(m_info);
  m_sentence[0] = '\0';
}

CNmeaParser::~CNmeaParser() = default;

int CNmeaParser::ConfigOutput(int port, int baud) { return m_output->Config(port, baud); }

// As PutByte for every byte, but the bytes between delimiters are copied
// in one run.
void CNmeaParser::Input(const BYTE* bytes, DWORD count) {
  const BYTE* p = bytes;
  const BYTE* const end = bytes + count;
  while (p < end) {
    if (!m_inSentence) {
      p = static_cast<const BYTE*>(std::memchr(p, '$', static_cast<size_t>(end - p)));
      if (!p) return;
    }
    if (*p == '$' || *p == '\n') {
      PutByte(*p++);
      continue;
    }
    const BYTE* q = p;
    while (q < end && *q != '$' && *q != '\n') ++q;
    const size_t run = static_cast<size_t>(q - p), room = kMaxSentence - m_length;
    if (run > room) {
      // The byte after the buffer's last drops the sentence (and is lost).
      m_length = 0;
      m_inSentence = false;
      CDebug::LOG(L"Error ! Nmea buffer full !!");
      p += room + 1;
      continue;
    }
    std::memcpy(m_sentence + m_length, p, run);
    m_length += static_cast<unsigned>(run);
    m_sentence[m_length] = '\0';
    p = q;
  }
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
  SettleFixMode(SettleTime());
  // A 2-D fix has no altitude of its own, nor has a fix whose GGA gave
  // none: 0, the record's "no altitude", never the last second's.
  const bool fixed = m_info.fixMode == 2 || m_info.fixMode == 3;
  if (fixed && (m_info.fixMode == 2 || !m_ggaAltitude)) m_info.altitude = m_info.altitude2 = 0.0f;
  // Nor is a geoid separation its GGA left out the last second's.
  if (!m_ggaGeoid) m_info.geoidSeparation = 0.0f;
  m_published = true;
  ++m_publications;
  if (m_epochCallback) m_epochCallback(&m_info, m_user);
  OnEpoch();
}

/*
 * The time of the epoch's record.  An RMC of the second with a time and a
 * date on the clock gave it already.  Otherwise the second's own time of day
 * (GGA's, or any timed sentence's) with the last known date, moved on a day
 * when the time of day passed midnight since; no date (day, month and year
 * 0) until an RMC gave one.  A second without a time of day gets a record
 * time of all zeros.  False then: its position cannot be told from another
 * second's.
 */
bool CNmeaParser::SettleTime() {
  if (m_rmcTime) return true;
  if (m_epochTime < 0) {
    std::memset(&m_info.utc, 0, sizeof m_info.utc);
    return false;
  }
  // Past midnight: a time of day far below the one the date came with (a
  // receiver's step back of a few minutes is no new day).
  if (m_dateTime >= 0 && m_date.tm_mday != 0 && m_dateTime - m_epochTime > kDayMs / 2) {
    NextDay(&m_date);
  }
  if (m_dateTime >= 0) m_dateTime = m_epochTime;
  GPSTm& t = m_info.utc;
  t = m_date;
  t.tm_hour = static_cast<int>(m_epochTime / 3600000);
  t.tm_min = static_cast<int>(m_epochTime / 60000 % 60);
  t.tm_sec = static_cast<int>(m_epochTime / 1000 % 60);
  return true;
}

/*
 * The fix mode of the epoch.  Without a GGA position of its own, or without
 * a time of its own, the epoch has no position of its own: no fix, whatever
 * else it says; so also when its RMCs gave no position.  A GSA of the epoch
 * decides the mode; receivers that send none (many fast ones) are judged by
 * their GGA quality, satellites used and altitude and their RMC status.
 */
void CNmeaParser::SettleFixMode(bool timed) {
  // An RMC twin with a fix outweighs one without, as a GGA twin does.
  if (!m_ggaAccepted || !timed || (m_rmcNoPosition && !m_rmcFixed)) {
    m_info.fixMode = 1;
    m_info.fixQuality = 0;
    return;
  }
  const bool gsa = (m_epochMask & (NMEA_GNGSA | NMEA_GPGSA)) != 0;
  if (gsa && m_info.fixMode >= 1 && m_info.fixMode <= 3) return;
  if (m_info.fixQuality <= 0 || (m_rmcVoid && !m_rmcFixed)) {
    m_info.fixMode = 1;
  } else if (!m_ggaAltitude || (m_ggaSatellites >= 0 && m_ggaSatellites < 4)) {
    m_info.fixMode = 2;
  } else {
    m_info.fixMode = 3;
  }
}

int CNmeaParser::Flush() {
  if (!m_epochOpen || m_published || !(m_epochMask & NMEA_EPOCH_POSITION)) return 0;
  Publish();
  return 1;
}

bool CNmeaParser::PendingDeadline(uint64_t* deadline) const {
  if (!m_epochOpen || m_published || !(m_epochMask & NMEA_EPOCH_POSITION)) return false;
  *deadline = m_epochStartMs + m_periodMs + m_periodMs / 4;
  return true;
}

int CNmeaParser::Expire(uint64_t now) {
  uint64_t deadline = 0;
  if (!PendingDeadline(&deadline) || now < deadline) return 0;
  Publish();
  return 1;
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
  // A position sentence of an epoch already published at its closing
  // sentence: that sentence does not close the cycle.
  if (m_published && m_closerSeen && (entry->type & NMEA_EPOCH_POSITION)) {
    m_closer = 0;
    m_agreement = 0;
  }
  FieldCursor fields{m_sentence + kAddressLength + 1, m_sentence + m_star};
  bool ok = false;
  m_gsvClosed = false;
  switch (entry->decoder) {
    case kGGA: ok = ParseGGA(fields); break;
    case kGPGSA: ok = ParseGSA(fields, false); break;
    case kGNGSA: ok = ParseGSA(fields, true); break;
    case kGPGSV: ok = ParseGSV(fields, 0); break;
    case kGBGSV: ok = ParseGSV(fields, 1); break;
    case kGLGSV: ok = ParseGSV(fields, 2); break;
    case kRMC: ok = ParseRMC(fields); break;
    case kNone: break;
  }
  // The bits are set even when the decoder failed: the sentence was sent.
  m_epochMask |= EpochBits(entry->type);

  if (m_epochOpen && entry->type != NMEA_TXT) {
    const unsigned key = CycleKey(row, m_gsvClosed);
    m_lastKey = key;
    if (key != 0 && key == m_closer) {
      m_closerSeen = true;
      if (!m_published && (m_epochMask & NMEA_EPOCH_POSITION)) Publish();
    }
  }
  return ok;
}

// Row and rank within the epoch ("the third $GNGSA"); a GSV counts only at
// the last message of its cycle, its other messages close nothing.
unsigned CNmeaParser::CycleKey(unsigned row, bool lastOfGsvCycle) {
  const unsigned type = kSentenceTable[row].type;
  if ((type & (NMEA_GPGSV | NMEA_GBGSV | NMEA_GLGSV)) && !lastOfGsvCycle) return 0;
  if (m_rowCount[row] < 255) ++m_rowCount[row];
  return ((row + 1) << 8) | m_rowCount[row];
}

/*
 * Epochs.  Receivers start each second's output with a timed sentence (RMC
 * first, or GGA first) and follow it with the untimed ones; GSV may come
 * every few seconds only, and fast receivers send GGA and RMC alone.  Which
 * sentence ends a second varies from receiver to receiver, so it is learnt
 * from the seconds seen (EndEpoch); until it is known a second is over when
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
  return s ? TimeOfDay(s, length) : -1;
}

void CNmeaParser::StartEpoch(long timeOfDay) {
  // A second that ended without a fix keeps what its GGA without a
  // position said to itself: the next second's fix must not find an
  // altitude or HDOP of a receiver that had none ($GPGGA,…,0,00,99.99,9999.0).
  if (m_epochOpen && m_ggaEmptyWrote && !m_ggaAccepted) RestoreBeforeEmptyGga();
  m_epochOpen = true;
  m_epochMask = 0;
  m_epochTime = timeOfDay;
  m_published = false;
  m_ggaAccepted = false;
  m_ggaAltitude = false;
  m_ggaGeoid = false;
  m_ggaSatellites = -1;
  m_ggaEmptyWrote = false;
  m_rmcVoid = false;
  m_rmcNoPosition = false;
  m_rmcFixed = false;
  m_rmcTime = false;
  m_closerSeen = false;
  m_lastKey = 0;
  std::memset(m_rowCount, 0, sizeof m_rowCount);
  // GSA data of the new second only; the sky stays until it is replaced or
  // too old.
  for (GPSSatGroup* group : {&m_info.gps, &m_info.beidou, &m_info.glonass}) {
    group->usedCount = 0;
    std::memset(group->usedPrn, 0, sizeof group->usedPrn);
  }
  m_info.fixMode = 0;
  m_info.pdop = 0.0f;
  m_info.vdop = 0.0f;
  AgeSky(timeOfDay);
  // The receiver period, from the clock between epoch starts (bursts of a
  // reader that fell behind do not count).
  const uint64_t now = m_clock ? m_clock() : 0;
  if (m_periodStarted && now >= m_epochStartMs) {
    const uint64_t period = now - m_epochStartMs;
    if (period >= 20 && period <= 5000) m_periodMs = static_cast<unsigned>(period);
  }
  m_epochStartMs = now;
  m_periodStarted = true;
}

void CNmeaParser::AgeSky(long now) {
  GPSSatGroup* groups[3] = {&m_info.gps, &m_info.beidou, &m_info.glonass};
  for (int g = 0; g < 3; ++g) {
    if (m_skyEpochs[g] < 0xFFFFFFFFu) ++m_skyEpochs[g];
    bool old;
    if (now >= 0 && m_skyTime[g] >= 0) {
      old = (now - m_skyTime[g] + kDayMs) % kDayMs > kSkyKeepMs;
    } else {
      old = m_skyEpochs[g] > kSkyKeepEpochs;
    }
    if (old) {
      groups[g]->inViewCount = 0;
      std::memset(groups[g]->sats, 0, sizeof groups[g]->sats);
    }
    m_skyThisEpoch[g] = false;
  }
}

void CNmeaParser::EndEpoch() {
  if (!m_published && (m_epochMask & NMEA_EPOCH_POSITION)) Publish();
  // Learning the closing sentence: the same last sentence twice in a row.
  // A second that lacked the learned one unlearns it.
  if (m_closer != 0) {
    if (!m_closerSeen) {
      m_closer = 0;
      m_candidate = m_lastKey;
      m_agreement = m_lastKey ? 1 : 0;
    }
    return;
  }
  if (m_lastKey == 0 || !(m_epochMask & NMEA_EPOCH_POSITION)) {
    m_agreement = 0;
    return;
  }
  if (m_lastKey == m_candidate) {
    ++m_agreement;
  } else {
    m_candidate = m_lastKey;
    m_agreement = 1;
  }
  if (m_agreement >= 2) m_closer = m_candidate;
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
    EndEpoch();
  }
  StartEpoch(time);
  m_timedRows = rowBit;
}

/*
 * GGA — position fix.
 *   $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
 *   1 time (the epoch's)  2 latitude ddmm.mmmm  3 N/S  4 longitude dddmm.mmmm
 *   5 E/W  6 quality  7 satellites used  8 HDOP  9 altitude  10 unit
 *   11 geoid separation  12… ignored
 * A position field that is not well formed (a letter in the digits, a
 * hemisphere other than N/S or E/W, minutes of 60 or more, latitude above
 * 90°, longitude above 180°) or a quality outside 0–8 (or no number) is a damaged sentence,
 * whatever its checksum: nothing of it is stored, it is counted, and its
 * epoch has no position of its own.  So is a GGA cut short before its
 * quality.  An empty latitude or longitude is no position: the rest is
 * read, but the epoch has no fix unless another talker's GGA of the second
 * gave one.  An epoch whose GGAs left the geoid separation empty or out has
 * none (0), as one without an altitude has none.  Any other number field
 * that is no number ("5x.0", "1e3") is taken as empty.  An altitude goes
 * with the separation of its own sentence.
 */
bool CNmeaParser::ParseGGA(FieldCursor& f) {
  char *lat, *ns, *lon, *ew, *field;
  if (!f.Skip(1) || !(lat = f.Next()) || !(ns = f.Next()) || !(lon = f.Next()) || !(ew = f.Next())) return Reject();
  double latitude = 0.0, longitude = 0.0;
  const Position position = ReadPosition(lat, ns, lon, ew, &latitude, &longitude);
  if (position == Position::kDamaged || !(field = f.Next()) || (*field && !WellFormedNumber(field)))
    return Reject();
  const int quality = ParseInt(field);
  if (quality < 0 || quality > 8) return Reject();
  // A second's GGAs come from different talkers ($GNGGA, $GPGGA: the same
  // talker again starts the next second).  One without a position after
  // another's fix says only that its system alone has none: the fix, its
  // quality, satellites and altitude stand, whatever the order.
  if (position == Position::kNone && m_ggaAccepted) return true;
  if (position == Position::kNone && !m_ggaEmptyWrote) {
    m_ggaEmptyWrote = true;
    m_ggaKeptAltitude = m_info.altitude;
    m_ggaKeptAltitude2 = m_info.altitude2;
    m_ggaKeptGeoid = m_info.geoidSeparation;
    m_ggaKeptHdop = m_info.hdop;
  }
  if (position == Position::kFix && !m_ggaAccepted && m_ggaEmptyWrote) {
    // The first fix of the second: what a twin without a position said
    // ("00" satellites, an altitude) is not the fix's.
    m_ggaSatellites = -1;
    m_ggaAltitude = false;
    m_ggaGeoid = false;
    RestoreBeforeEmptyGga();
  }
  m_info.fixQuality = quality;
  if (position == Position::kFix) {
    m_info.latitude = latitude;
    m_info.longitude = longitude;
    m_ggaAccepted = true;
  }
  if (!(field = NumberField(f.Next()))) return true;
  if (*field) {
    const int satellites = ParseInt(field);
    m_ggaSatellites = satellites < 0 ? 0 : satellites;
  }
  if (!(field = NumberField(f.Next()))) return true;
  m_info.hdop = ParseDop(field);
  if (!(field = NumberField(f.Next()))) return true;
  // An altitude and its geoid separation are one talker's pair: a GGA
  // that gives an altitude gives the separation with it (none when its
  // field is empty), and one without an altitude gives a separation only
  // while no talker of the second gave an altitude; never one talker's
  // altitude beside the other's separation.
  const bool altitude = *field != '\0';
  const bool altitudeBefore = m_ggaAltitude;
  if (altitude) {
    m_info.altitude = m_info.altitude2 = static_cast<float>(ParseReal(field));
    m_ggaAltitude = true;
  }
  if (!f.Skip(1) || !(field = NumberField(f.Next()))) field = nullptr;
  if (field && *field && (altitude || !altitudeBefore)) {
    m_info.geoidSeparation = static_cast<float>(ParseReal(field));
    m_ggaGeoid = true;
  } else if (altitude) {
    m_info.geoidSeparation = 0.0f;
    m_ggaGeoid = false;
  }
  return true;
}

void CNmeaParser::RestoreBeforeEmptyGga() {
  m_info.altitude = m_ggaKeptAltitude;
  m_info.altitude2 = m_ggaKeptAltitude2;
  m_info.geoidSeparation = m_ggaKeptGeoid;
  m_info.hdop = m_ggaKeptHdop;
}

bool CNmeaParser::Reject() {
  ++m_rejected;
  return false;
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
    if (std::strlen(field) == 1 && field[0] >= '1' && field[0] <= '3') m_info.fixMode = field[0] - '0';
    int i = 0;
    for (; i < 12 && (field = f.Next()); ++i) prns[i] = ParsePrnNumber(field);
    if (i == 12 && (field = NumberField(f.Next()))) {
      m_info.pdop = ParseDop(field);
      if ((field = NumberField(f.Next()))) {
        m_info.hdop = ParseDop(field);
        if ((field = NumberField(f.Next()))) {
          m_info.vdop = ParseDop(field);
          if ((field = NumberField(f.Next()))) {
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

  // "$GNGSA" without a system id: each PRN to the group of its number, at
  // most twelve a group (the entries a GSA can fill).
  for (int prn : prns) {
    int stored = 0;
    GPSSatGroup* target = prn ? GroupOfPrn(m_info, prn, &stored) : nullptr;
    if (!target || target->usedCount >= kMaxUsed) continue;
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
 * above are dropped.  A cycle is gathered apart and replaces the group's
 * sky only when its last message arrives in order, so a record never holds
 * half a cycle; a message out of order drops the cycle.  A cycle of another
 * signal id for the same group within one epoch (receivers list each signal
 * of a satellite in a cycle of its own) adds the satellites the first did
 * not list.
 * An empty signal-id field is a signal of its own only where the cycle's
 * strengths say so (one SNR above 0 at least).  Dual-band receivers send
 * each sky twice a second, first with strengths and signal id 1, then the
 * same satellites with every SNR and the signal id empty:
 *   $GBGSV,3,1,10,01,29,321,,03,12,292,,04,37,345,,08,49,229,27,1*7D
 *   $GBGSV,3,1,10,01,29,321,,03,12,292,,04,37,345,,08,49,229,,*49
 * A cycle without strengths (its signal id empty or numbered) never erases
 * the strengths of a cycle taken in the same epoch: it only adds the
 * satellites that one did not list, and a later signal of that epoch gives
 * them their strength.  In an epoch without an earlier cycle it is the sky
 * as sent, and the epoch's later cycles add to it, whatever their signal:
 * its satellites stay in view, each taking its strength from the first to
 * list it with one.
 */
bool CNmeaParser::ParseGSV(FieldCursor& f, int groupIndex) {
  // Fields after the address: commas between it and the '*', plus one.
  const char* start = f.next;
  long fieldCount = 1;
  for (const char* p = start; p < f.end; ++p) fieldCount += *p == ',';

  SkyCycle& cycle = m_cycles[groupIndex];
  char* field;
  if (!(field = NumberField(f.Next()))) return false;
  const int messages = ParseInt(field);
  if (!(field = NumberField(f.Next()))) return false;
  const int number = ParseInt(field);
  if (!(field = NumberField(f.Next()))) return false;
  const int inView = ParseInt(field);
  // Nine messages of four satellites are more than any receiver tracks of
  // one constellation.
  if (messages < 1 || messages > 9 || number < 1 || number > messages || inView < 0) {
    cycle.next = 0;
    return false;
  }
  if (number == 1) {
    cycle.next = 1;
    cycle.messages = messages;
    cycle.inView = inView > GPS_MAX_SATS ? GPS_MAX_SATS : inView;
    std::memset(cycle.sats, 0, sizeof cycle.sats);
    // A field left over after the blocks of four is the signal id; one
    // that is empty (or no number) is told apart from none.
    cycle.signal = kNoSignalId;
    if ((fieldCount - 3) % 4 == 1) {
      const char* last = f.end;
      while (last > f.next && last[-1] != ',') --last;
      const std::string id(last, static_cast<size_t>(f.end - last));
      cycle.signal = WellFormedNumber(id.c_str()) ? ParseInt(id.c_str()) : kEmptySignalId;
    }
  }
  if (number != cycle.next || messages != cycle.messages) {
    cycle.next = 0;
    return false;
  }

  long inMessage = (fieldCount - 3 + 1) / 4;
  if (inMessage > 4) inMessage = 4;
  if (number == messages && inView - 4L * (number - 1) < inMessage) inMessage = inView - 4L * (number - 1);
  for (long i = 0; i < inMessage; ++i) {
    long slot = 4L * (number - 1) + i;
    if (slot >= GPS_MAX_SATS) break;
    GPSSatInfo& sat = cycle.sats[slot];
    if (!(field = NumberField(f.Next()))) break;
    sat.prn = ParseInt(field);
    if (!(field = NumberField(f.Next()))) break;
    sat.elevation = ParseReal(field);
    if (!(field = NumberField(f.Next()))) break;
    sat.azimuth = ParseReal(field);
    if (!(field = NumberField(f.Next()))) break;
    sat.snr = ParseInt(field);
  }
  if (number < messages) {
    cycle.next = number + 1;
    return true;
  }

  // The cycle is complete: it becomes the group's sky.
  cycle.next = 0;
  GPSSatGroup* groups[3] = {&m_info.gps, &m_info.beidou, &m_info.glonass};
  GPSSatGroup& group = *groups[groupIndex];
  bool strengths = false;
  for (int i = 0; i < cycle.inView && !strengths; ++i) strengths = cycle.sats[i].snr > 0;
  // Without strengths an empty id repeats the epoch's sky; with them it is
  // a signal of its own, unlike any numbered one.  While the epoch's sky
  // holds no strength yet, every later set adds to it: its satellites stay
  // in view until a set lists them with their strengths.
  const bool thisEpoch = m_skyThisEpoch[groupIndex];
  const bool repeat = thisEpoch && cycle.signal == kEmptySignalId && !strengths;
  const bool otherSignal = repeat || (thisEpoch && m_skyStrengthless[groupIndex]) ||
                           (thisEpoch && cycle.signal != kNoSignalId && m_skySignal[groupIndex] != kNoSignalId &&
                            cycle.signal != m_skySignal[groupIndex]);
  uint32_t& unheard = m_skyUnheard[groupIndex];
  if (!otherSignal) {
    group.inViewCount = static_cast<unsigned char>(cycle.inView);
    std::memcpy(group.sats, cycle.sats, sizeof group.sats);
    // A set without strengths leaves them to the epoch's later signals.
    unheard = strengths ? 0 : (1u << cycle.inView) - 1;
    m_skyStrengthless[groupIndex] = !strengths;
  } else {
    int count = group.inViewCount;
    for (int i = 0; i < cycle.inView; ++i) {
      int k = 0;
      while (k < count && group.sats[k].prn != cycle.sats[i].prn) ++k;
      if (k == count) {
        if (count == GPS_MAX_SATS) continue;
        group.sats[count++] = cycle.sats[i];
        if (!strengths) unheard |= 1u << k;
      } else if ((unheard & (1u << k)) && cycle.sats[i].snr > 0) {
        // Listed first by the set without strengths: this signal's
        // strength is the first heard of it.
        group.sats[k] = cycle.sats[i];
        unheard &= ~(1u << k);
      }
    }
    group.inViewCount = static_cast<unsigned char>(count);
    if (strengths) m_skyStrengthless[groupIndex] = false;
  }
  m_skyThisEpoch[groupIndex] = true;
  if (!repeat) m_skySignal[groupIndex] = cycle.signal == kEmptySignalId && !strengths ? kNoSignalId : cycle.signal;
  m_skyTime[groupIndex] = m_epochTime;
  m_skyEpochs[groupIndex] = 0;
  m_gsvClosed = true;
  return true;
}

/*
 * RMC — recommended minimum: time, date, position check, speed, course,
 * variation.
 *   $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A
 *   1 time hhmmss(.ss)  2 status A/V  3–6 position (checked, not taken: the
 *   GGA gives it)  7 speed, knots  8 course  9 date ddmmyy  10 magnetic
 *   variation  11 E/W
 * Position fields that are not well formed make the sentence damaged:
 * counted, nothing of it stored.  An empty latitude or longitude leaves the
 * epoch without a fix (quality 0) unless another talker's RMC of the second
 * gave a position.  Empty speed or course fields keep the previous
 * values.  The time and date become the record's only when both are on the
 * clock and the calendar (hour up to 23, minute and second up to 59, a day
 * of the month, leap years counted); the date is then the last known one.  Status V marks
 * the epoch's position void.
 */
bool CNmeaParser::ParseRMC(FieldCursor& f) {
  char *timeField, *status, *lat, *ns, *lon, *ew, *field;
  if (!(timeField = f.Next())) return true;
  if (!(status = f.Next())) return true;
  if (!(lat = f.Next()) || !(ns = f.Next()) || !(lon = f.Next()) || !(ew = f.Next())) return Reject();
  double latitude = 0.0, longitude = 0.0;
  const Position position = ReadPosition(lat, ns, lon, ew, &latitude, &longitude);
  if (position == Position::kDamaged) return Reject();
  // Twins ($GNRMC, $GPRMC) of one second: one with a fix outweighs one
  // without (SettleFixMode).
  const bool isVoid = std::strcmp(status, "V") == 0;
  if (position == Position::kNone) m_rmcNoPosition = true;
  if (isVoid) m_rmcVoid = true;
  if (position == Position::kFix && !isVoid) m_rmcFixed = true;
  if (!(field = NumberField(f.Next()))) return true;
  if (*field) m_info.speed = static_cast<float>(ParseReal(field) * kKnotsToMetresPerSecond);
  if (!(field = NumberField(f.Next()))) return true;
  if (*field) m_info.course = static_cast<float>(ParseReal(field));
  if (!(field = f.Next())) return true;
  const long timeOfDay = TimeOfDay(timeField, std::strlen(timeField));
  GPSTm date;
  const bool onClock = timeOfDay >= 0 && ReadDate(field, &date);
  if (onClock) {
    date.tm_hour = static_cast<int>(timeOfDay / 3600000);
    date.tm_min = static_cast<int>(timeOfDay / 60000 % 60);
    date.tm_sec = static_cast<int>(timeOfDay / 1000 % 60);
    m_info.utc = date;
    m_date = date;
    m_dateTime = timeOfDay;
    m_rmcTime = true;
  }
  if (!(field = NumberField(f.Next()))) return onClock;
  double variation = ParseReal(field);
  if ((field = f.Next()) && std::strcmp(field, "W") == 0) variation = -variation;
  m_info.magneticVariation = variation;
  return onClock;
}
