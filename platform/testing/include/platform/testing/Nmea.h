// NMEA sentences for the tests' replayed receivers.
#ifndef PLATFORM_TESTING_NMEA_H
#define PLATFORM_TESTING_NMEA_H

#include <cstdio>
#include <string>

namespace platform {
namespace testing {

// "$body*HH\r\n": the sentence with its checksum (the XOR of the body's bytes).
inline std::string NmeaSentence(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_NMEA_H
