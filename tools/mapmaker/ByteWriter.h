// Little-endian byte writer with back-patched offsets: a writer reserves a
// field, writes what follows, and fills the field once its value is known.
// Every narrowing store checks its range and fails the build with the
// field's name, so no reader ever sees a wrapped value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mapmaker {

class ByteWriter {
 public:
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  void U8(uint64_t v, const char* what);
  void U16(uint64_t v, const char* what);
  void I16(int64_t v, const char* what);
  void U32(uint64_t v, const char* what);
  void I32(int64_t v);
  void Raw(const void* data, size_t n);
  void Zeros(size_t n);
  // Fixed-size field: the text, NUL-padded; fails unless the text and its NUL fit.
  void FixedText(const std::string& text, size_t size, const char* what);

  // Back-patching: Reserve* writes a zero placeholder and returns its position.
  size_t ReserveU32();
  void PatchU32(size_t pos, uint64_t v, const char* what);
  void PatchU16(size_t pos, uint64_t v, const char* what);
  void PatchU8(size_t pos, uint64_t v, const char* what);

 private:
  std::vector<uint8_t> bytes_;
};

// Checked narrowing for values that go into a fixed-width field.
uint64_t CheckedUnsigned(uint64_t v, uint64_t max, const char* what);

}  // namespace mapmaker
