/*
 * CSQLiteLine.h — the values of one row for sde::CSQLiteMng::TBInsert.
 *
 * A client adds the row's values in column order; TBInsert binds them to
 * the statement as parameters, so no value ever becomes SQL text.
 * GetDataFormat shows the row as SQL literals separated by commas
 * ("3,1.500,'ab'"), quotes doubled inside text, blobs as X'..', NULL for a
 * null text; it is for display and logs, never executed.
 *
 * Units and encodings: text is multi-byte (code page 936) and stored as
 * given, byte for byte; floats are kept to three decimals (what the row
 * shows is what is stored).  Values and the display text live on the engine
 * heap; there is no length limit.
 *
 * Threads: none of its own; one thread uses a line at a time.
 */
#ifndef SDE_CSQLITELINE_H
#define SDE_CSQLITELINE_H

#include <cstdint>

#include "sde/EngineHeap.h"
#include "sde/vector.h"

namespace sde {

class CSQLiteLine : public CMHeapObject {
 public:
  /* Storage classes of a value, as SQLite numbers them. */
  enum EnValueType { VALUE_INTEGER = 1, VALUE_FLOAT = 2, VALUE_TEXT = 3, VALUE_BLOB = 4, VALUE_NULL = 5 };

  /* One stored value.  bytes (engine heap, NUL-terminated) holds text and
   * blobs, length their size in bytes. */
  struct Value {
    int type;
    int length;
    int64_t integer;
    double real;
    char* bytes;
  };

  CSQLiteLine();
  ~CSQLiteLine();
  // Owns its values: copies would share them.
  CSQLiteLine(const CSQLiteLine&) = delete;
  CSQLiteLine& operator=(const CSQLiteLine&) = delete;

  /* Each appends one value; 1, or 0 (line unchanged) when memory runs out. */
  int AddIntField(int value);
  /* Rounded to three decimals, as the row shows it. */
  int AddFloatField(float value);
  /* A copy of the text; null adds an SQL NULL. */
  int AddStringField(const char* text);
  /* The same as AddStringField (a zero-terminated value is stored as text). */
  int AddBinaryField(const char* text);
  /* A blob of `length` bytes (embedded zero bytes kept); length < 0 or a null
   * data pointer with length > 0 adds nothing and returns 0. */
  int AddBinaryField(const void* data, int length);

  /* Empties the line. */
  void Reset();

  /* The row as SQL literals (see above); "" for an empty line.  Valid until
   * the next change of the line. */
  const char* GetDataFormat();

  int GetFieldCount() const { return static_cast<int>(m_values.size()); }
  /* Value i, or null outside 0..count - 1. */
  const Value* GetField(int i) const;

 private:
  int Append(const Value& value);

  vector<Value> m_values;
  char* m_text;  // GetDataFormat's rendering, rebuilt on demand
};

}  // namespace sde

#endif  // SDE_CSQLITELINE_H
