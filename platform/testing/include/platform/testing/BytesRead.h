// Test support: how many bytes this process has read through the kernel so
// far (its "rchar" in /proc/self/io), so a test can tell that a reader
// refused a file from its first bytes rather than reading it whole.
#ifndef PLATFORM_TESTING_BYTESREAD_H
#define PLATFORM_TESTING_BYTESREAD_H

#include <fstream>
#include <string>

namespace platform {
namespace testing {

// −1 when the kernel does not say.
inline long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_BYTESREAD_H
