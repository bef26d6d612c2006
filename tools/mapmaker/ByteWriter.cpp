/*
 * Builds a binary block in memory, lowest byte first, by appending to one growing byte vector. The
 * unsigned stores, appending or patching, share one range check that throws BuildError with the
 * field's name before a byte is changed. For a value known only later, a caller keeps the position
 * ReserveU32 returns, appends what follows and hands that position to PatchU32.
 */
#include "ByteWriter.h"

#include "Model.h"

namespace mapmaker {

uint64_t CheckedUnsigned(uint64_t v, uint64_t max, const char* what) {
  if (v > max)
    throw BuildError(std::string(what) + ": value " + std::to_string(v) + " exceeds the limit " +
                     std::to_string(max));
  return v;
}

void ByteWriter::U8(uint64_t v, const char* what) { bytes_.push_back(static_cast<uint8_t>(CheckedUnsigned(v, 0xFF, what))); }

void ByteWriter::U16(uint64_t v, const char* what) {
  v = CheckedUnsigned(v, 0xFFFF, what);
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::I16(int64_t v, const char* what) {
  // Checked as signed before the cast, which would wrap: 40000 would read back as -25536. A
  // negative value passes on as its two's complement, -2 as 0xFFFE.
  if (v < -32768 || v > 32767)
    throw BuildError(std::string(what) + ": value " + std::to_string(v) + " does not fit 16 signed bits");
  U16(static_cast<uint16_t>(v), what);
}

void ByteWriter::U32(uint64_t v, const char* what) {
  v = CheckedUnsigned(v, 0xFFFFFFFFull, what);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::I32(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) throw BuildError("coordinate does not fit 32 signed bits");
  U32(static_cast<uint32_t>(static_cast<int32_t>(v)), "int32");
}

void ByteWriter::Raw(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

void ByteWriter::Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }

void ByteWriter::FixedText(const std::string& text, size_t size, const char* what) {
  // The + 1 keeps room for the NUL: a field of 8 bytes takes at most 7 bytes of text.
  if (text.size() + 1 > size)
    throw BuildError(std::string(what) + ": \"" + text + "\" is longer than " + std::to_string(size - 1) + " bytes");
  Raw(text.data(), text.size());
  Zeros(size - text.size());
}

size_t ByteWriter::ReserveU32() {
  size_t pos = bytes_.size();
  Zeros(4);
  return pos;
}

void ByteWriter::PatchU32(size_t pos, uint64_t v, const char* what) {
  v = CheckedUnsigned(v, 0xFFFFFFFFull, what);
  // at() throws on a position outside the buffer, so a patch can only overwrite bytes already
  // appended.
  for (int i = 0; i < 4; ++i) bytes_.at(pos + i) = static_cast<uint8_t>(v >> (8 * i));
}

void ByteWriter::PatchU16(size_t pos, uint64_t v, const char* what) {
  v = CheckedUnsigned(v, 0xFFFF, what);
  bytes_.at(pos) = static_cast<uint8_t>(v);
  bytes_.at(pos + 1) = static_cast<uint8_t>(v >> 8);
}

void ByteWriter::PatchU8(size_t pos, uint64_t v, const char* what) {
  bytes_.at(pos) = static_cast<uint8_t>(CheckedUnsigned(v, 0xFF, what));
}

}  // namespace mapmaker
