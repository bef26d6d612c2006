/*
 * CMString.h — sde::CMString, the engine's reference-counted wide string.
 *
 * Map names, road names, search texts and display texts inside the engine
 * are held in it; it is exported and used by the libraries above.  One
 * pointer wide: it points at the first character of its string data, an
 * engine-heap block of three 32-bit counters followed by the characters and
 * a NUL.  Copies share the data until one of them is modified (copy on
 * write).  Characters are wchar_t holding Unicode; multi-byte input is code
 * page 936 (sde::CharToUnicode).
 *
 * Reference counts: 1 = one owner; > 1 = shared, read-only; -1 = the shared
 * empty data (never freed), or a buffer locked by LockBuffer (never shared:
 * copies of it copy the characters).  Allocation sizes are exact, without
 * growth slack.
 *
 * Out of memory: an operation that cannot get a block leaves the string
 * unchanged (a constructor gives the empty string); GetBuffer and
 * GetBufferSetLength return null.
 *
 * Threads: reference counts change atomically, so strings sharing one data
 * block may be copied, assigned and destroyed on different threads (label
 * drawing and search do).  One string object is used by one thread at a time.
 */
#ifndef SDE_CMSTRING_H
#define SDE_CMSTRING_H

#include <atomic>
#include <cstdarg>

namespace sde {

struct CMStringData {
  std::atomic<int> nRefs;
  int nDataLength;   // characters, without the NUL
  int nAllocLength;  // characters the block holds, without the NUL

  wchar_t* data() { return reinterpret_cast<wchar_t*>(this + 1); }
};

class CMString {
 public:
  CMString();
  CMString(const CMString& other);
  CMString(CMString&& other) noexcept;
  CMString(const wchar_t* text);
  CMString(const wchar_t* text, int count);
  CMString(wchar_t ch, int repeat = 1);
  CMString(const char* text);
  CMString(const unsigned char* text);
  /* Converts the whole multi-byte text into a block of `count` characters
   * (cut to `count` when it converts to more). */
  CMString(const char* text, int count);
  ~CMString();

  CMString& operator=(const CMString& other);
  CMString& operator=(CMString&& other) noexcept;
  CMString& operator=(const wchar_t* text);
  CMString& operator=(wchar_t ch);
  CMString& operator=(const char* text);
  CMString& operator=(const unsigned char* text);
  /* One unit of the byte's value, without code page conversion. */
  CMString& operator=(char ch);

  int GetLength() const { return GetData()->nDataLength; }
  int GetAllocLength() const { return GetData()->nAllocLength; }
  bool IsEmpty() const { return GetData()->nDataLength == 0; }
  /* 0 outside 0 … length - 1. */
  wchar_t GetAt(int index) const;
  wchar_t operator[](int index) const { return GetAt(index); }
  operator const wchar_t*() const { return m_pchData; }
  operator wchar_t*() { return m_pchData; }
  /* First two units packed: first × 65536 + second (0 when empty). */
  operator unsigned long() const;
  /* wcscmp of the two texts: negative, 0 or positive. */
  int Compare(const wchar_t* text) const;

  /* Zero-based index, -1 when not found.  A negative start counts as 0. */
  int Find(wchar_t ch) const;
  int Find(wchar_t ch, int start) const;
  int Find(const wchar_t* text) const;
  int Find(const wchar_t* text, int start) const;
  int ReverseFind(wchar_t ch) const;
  int FindOneOf(const wchar_t* set) const;

  /* Ignored outside 0 … length - 1. */
  void SetAt(int index, wchar_t ch);
  CMString& operator+=(const CMString& text);
  CMString& operator+=(const wchar_t* text);
  CMString& operator+=(wchar_t ch);
  CMString& operator+=(char ch);
  /* Index clamped to 0 … length; returns the new length. */
  int Insert(int index, wchar_t ch);
  int Insert(int index, const wchar_t* text);
  /* Deletes count units from index (to the end when fewer remain); returns
   * the length before the call. */
  int Delete(int index, int count = 1);
  /* Return the number of replacements / removals. */
  int Replace(wchar_t oldCh, wchar_t newCh);
  int Replace(const wchar_t* oldText, const wchar_t* newText);
  int Remove(wchar_t ch);
  void TrimRight();
  void TrimRight(wchar_t ch);
  void TrimRight(const wchar_t* set);
  void TrimLeft();
  void TrimLeft(wchar_t ch);
  void TrimLeft(const wchar_t* set);
  void Empty();
  /* printf with the device's conventions (%s wide, %S multi-byte, I64 …,
   * see platform/Format.h); the text is never cut.  A refused format (%n)
   * leaves the empty string. */
  void Format(const wchar_t* format, ...);
  void FormatV(const wchar_t* format, va_list args);

  CMString Mid(int first, int count) const;
  CMString Mid(int first) const;
  CMString Left(int count) const;
  CMString Right(int count) const;
  CMString SpanIncluding(const wchar_t* set) const;
  CMString SpanExcluding(const wchar_t* set) const;

  /* A writable buffer of at least minLength characters holding the text. */
  wchar_t* GetBuffer(int minLength);
  /* Length `newLength` (clamped to the buffer), or up to the first NUL
   * when -1; terminates. */
  void ReleaseBuffer(int newLength = -1);
  wchar_t* GetBufferSetLength(int newLength);
  void FreeExtra();
  wchar_t* LockBuffer();
  void UnlockBuffer();

 private:
  CMStringData* GetData() const { return reinterpret_cast<CMStringData*>(m_pchData) - 1; }
  bool IsShareable() const;
  static CMStringData* AllocData(int length);
  static void ReleaseData(CMStringData* data);
  void Release();
  bool CopyBeforeWrite();
  bool AssignCopy(int length, const wchar_t* src);
  bool Concat(int length, const wchar_t* src);
  void Init();

  wchar_t* m_pchData;
};

bool operator==(const CMString& a, const CMString& b);
bool operator==(const CMString& a, const wchar_t* b);
bool operator==(const wchar_t* a, const CMString& b);
bool operator!=(const CMString& a, const CMString& b);
bool operator!=(const CMString& a, const wchar_t* b);
bool operator>(const CMString& a, const CMString& b);
CMString operator+(const CMString& a, const CMString& b);
CMString operator+(const CMString& a, const wchar_t* b);
CMString operator+(const wchar_t* a, const CMString& b);
CMString operator+(wchar_t a, const CMString& b);

}  // namespace sde

#endif  // SDE_CMSTRING_H
