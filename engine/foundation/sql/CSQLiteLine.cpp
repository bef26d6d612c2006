/*
 * CSQLiteLine.cpp — the typed values of one row to insert.
 */
#include "sde/CSQLiteLine.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sde {

// Collects the typed values of one row and renders them on demand as a comma-separated list of SQL
// literals. The Add methods build a Value, copying text and binary data to the engine heap, and
// hand it to Append, which stores it and drops the cached text. GetDataFormat builds that text
// when it is next asked for and keeps it. The line owns both the copies and the text until Reset
// or destruction.
CSQLiteLine::CSQLiteLine() : m_text(nullptr) {}

CSQLiteLine::~CSQLiteLine() { Reset(); }

void CSQLiteLine::Reset() {
  for (Value& v : m_values) EngineHeapFree(v.bytes);
  m_values.clear();
  EngineHeapFree(m_text);
  m_text = nullptr;
}

// On success the line takes over value.bytes; on 0 the caller still owns them and must free them.
// Text returned earlier by GetDataFormat is freed here, so such a pointer lasts only until the
// next successful add.
int CSQLiteLine::Append(const Value& value) {
  if (!m_values.push_back(value)) return 0;
  if (m_text) {
    EngineHeapFree(m_text);
    m_text = nullptr;
  }
  return 1;
}

int CSQLiteLine::AddIntField(int value) {
  Value v = {VALUE_INTEGER, 0, value, 0.0, nullptr};
  return Append(v);
}

// For example, 1.23456 becomes 1234.56, then 1235, and is stored as 1.235.
int CSQLiteLine::AddFloatField(float value) {
  // The stored number is the three-decimal one the row shows ("%.3f" read
  // back), computed without text: a float times 1000 is exact in a double,
  // so rounding it to a whole number rounds as "%.3f" does, and the
  // division by 1000 rounds once, as reading the decimal text does.
  Value v = {VALUE_FLOAT, 0, 0, std::nearbyint(static_cast<double>(value) * 1000.0) / 1000.0, nullptr};
  return Append(v);
}

// A null pointer is stored as SQL NULL, while an empty string becomes a text value of length 0.
int CSQLiteLine::AddStringField(const char* text) {
  if (!text) {
    Value v = {VALUE_NULL, 0, 0, 0.0, nullptr};
    return Append(v);
  }
  const size_t n = std::strlen(text);
  if (n > INT32_MAX - 1) return 0;
  char* copy = static_cast<char*>(EngineHeapAlloc(n + 1));
  if (!copy) return 0;
  std::memcpy(copy, text, n + 1);
  Value v = {VALUE_TEXT, static_cast<int>(n), 0, 0.0, copy};
  if (Append(v)) return 1;
  EngineHeapFree(copy);
  return 0;
}

// Without a length the data is stored as text, not as a blob, and ends at the first zero byte.
int CSQLiteLine::AddBinaryField(const char* text) { return AddStringField(text); }

// Null data is accepted with length 0 and gives an empty blob. The extra terminating byte is not
// counted in the length.
int CSQLiteLine::AddBinaryField(const void* data, int length) {
  if (length < 0 || (!data && length > 0)) return 0;
  char* copy = static_cast<char*>(EngineHeapAlloc(static_cast<size_t>(length) + 1));
  if (!copy) return 0;
  if (length) std::memcpy(copy, data, static_cast<size_t>(length));
  copy[length] = '\0';
  Value v = {VALUE_BLOB, length, 0, 0.0, copy};
  if (Append(v)) return 1;
  EngineHeapFree(copy);
  return 0;
}

const CSQLiteLine::Value* CSQLiteLine::GetField(int i) const {
  if (i < 0 || i >= GetFieldCount()) return nullptr;
  return &m_values[static_cast<size_t>(i)];
}

const char* CSQLiteLine::GetDataFormat() {
  if (m_text) return m_text;
  std::string out;
  // The largest float has 39 digits before the point, so sign and three decimals still fit.
  char num[64];
  for (size_t i = 0; i < m_values.size(); ++i) {
    const Value& v = m_values[i];
    if (i) out += ',';
    switch (v.type) {
      case VALUE_INTEGER:
        std::snprintf(num, sizeof num, "%" PRId64, v.integer);
        out += num;
        break;
      case VALUE_FLOAT:
        std::snprintf(num, sizeof num, "%.3f", v.real);
        out += num;
        break;
      case VALUE_TEXT:
        out += '\'';
        for (int k = 0; k < v.length; ++k) {
          // Doubles a quote inside the text: it's is written as 'it''s'.
          if (v.bytes[k] == '\'') out += '\'';
          out += v.bytes[k];
        }
        out += '\'';
        break;
      case VALUE_BLOB:
        out += "X'";
        for (int k = 0; k < v.length; ++k) {
          // The cast keeps a byte such as 0xFF at two digits; a negative char would print as
          // FFFFFFFF.
          std::snprintf(num, sizeof num, "%02X", static_cast<unsigned char>(v.bytes[k]));
          out += num;
        }
        out += '\'';
        break;
      default:
        out += "NULL";
        break;
    }
  }
  m_text = static_cast<char*>(EngineHeapAlloc(out.size() + 1));
  // The text stays null here, so the next call tries again.
  if (!m_text) return "";
  std::memcpy(m_text, out.c_str(), out.size() + 1);
  return m_text;
}

}  // namespace sde
