/*
 * CMString.cpp — the engine's reference-counted wide string.
 *
 * Invariants:
 *   1. m_pchData always points at the characters of a valid data block: the
 *      shared empty block or an engine-heap block.
 *   2. data()[nDataLength] == 0 and nDataLength <= nAllocLength.
 *   3. The empty block has nRefs -1 and is never written or freed; any other
 *      block with nRefs -1 is locked and has exactly one owner.
 *   4. A block with nRefs > 1 is never written.
 */
#include "sde/CMString.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

#include "platform/Format.h"
#include "sde/EngineHeap.h"
#include "sde/EngineUtil.h"

namespace sde {

namespace {

// Same layout as a heap block, header first and characters right after, so an empty string reads
// its terminator from nul like any other string.
struct EmptyBlock {
  CMStringData header;
  wchar_t nul;
};
EmptyBlock s_empty = {{-1, 0, 0}, 0};

CMStringData* EmptyData() { return &s_empty.header; }

// Null counts as length 0, which lets the callers below treat it as empty text without a test of
// their own.
int SafeLength(const wchar_t* text) { return text ? static_cast<int>(std::wcslen(text)) : 0; }

// wcschr also finds the set's own terminator, so without the test on ch a zero character inside
// the text would belong to every set.
bool InSet(wchar_t ch, const wchar_t* set) { return std::wcschr(set, ch) != nullptr && ch != 0; }

}  // namespace

/* ---- Data blocks -------------------------------------------------------- */

CMStringData* CMString::AllocData(int length) {
  // Zero length yields the shared empty block, not null; null means failure only. A caller that
  // goes on to write must rule this block out first.
  if (length <= 0) return EmptyData();
  // The limit is header + (length + 1) * sizeof(wchar_t) <= SIZE_MAX solved for length, so the
  // size below cannot wrap.
  if (static_cast<size_t>(length) > (SIZE_MAX - sizeof(CMStringData)) / sizeof(wchar_t) - 1) return nullptr;
  void* block = EngineHeapAlloc(sizeof(CMStringData) + (static_cast<size_t>(length) + 1) * sizeof(wchar_t));
  if (!block) return nullptr;
  CMStringData* d = static_cast<CMStringData*>(block);
  // The heap hands out raw memory, so the atomic has to be constructed before use. Count 1 makes
  // the caller the sole owner.
  new (&d->nRefs) std::atomic<int>(1);
  // The characters are not initialised, only the terminator is. The caller fills them all or
  // lowers nDataLength.
  d->nDataLength = length;
  d->nAllocLength = length;
  d->data()[length] = 0;
  return d;
}

// The decrement is acquire-release, so whatever other owners did with the block is complete before
// the last one frees it.
void CMString::ReleaseData(CMStringData* d) {
  if (d == EmptyData()) return;
  // Count 1 (one owner) or -1 (locked) means this was the last reference.
  if (d->nRefs.fetch_sub(1, std::memory_order_acq_rel) <= 1) EngineHeapFree(d);
}

void CMString::Init() { m_pchData = EmptyData()->data(); }

// Init follows at once so that m_pchData never points into a freed block.
void CMString::Release() {
  ReleaseData(GetData());
  Init();
}

// A locked block is not shareable, because its owner may write through a raw pointer at any time.
// The empty block is ruled out because its count must stay -1.
bool CMString::IsShareable() const {
  const CMStringData* d = GetData();
  return d != EmptyData() && d->nRefs.load(std::memory_order_relaxed) > 0;
}

// Gives this string a block of its own before an edit. False means out of memory with the text
// unchanged. Callers must fetch GetData() again afterwards, as the block may be a new one.
bool CMString::CopyBeforeWrite() {
  CMStringData* d = GetData();
  // Count 1 or a lock both mean a single owner, so the write can happen in place. The acquire load
  // pairs with the release in ReleaseData: the last other owner is done reading before this one
  // writes.
  if (d == EmptyData() || d->nRefs.load(std::memory_order_acquire) <= 1) return true;
  // Sized to the text, so spare capacity of the shared block is not carried over.
  CMStringData* copy = AllocData(d->nDataLength);
  if (!copy) return false;
  std::wmemcpy(copy->data(), d->data(), static_cast<size_t>(d->nDataLength) + 1);
  ReleaseData(d);
  m_pchData = copy->data();
  return true;
}

// Replaces the text with length units from src, which needs no terminator. It reuses the block
// when solely owned and large enough, and otherwise builds a new one. On failure the old text
// stays.
bool CMString::AssignCopy(int length, const wchar_t* src) {
  CMStringData* d = GetData();
  if (length <= 0) {
    Empty();
    return true;
  }
  if (d != EmptyData() && d->nRefs.load(std::memory_order_acquire) <= 1 && d->nAllocLength >= length) {
    // src may point into this same buffer, as when a string is assigned its own tail, so the copy
    // must allow overlap.
    std::wmemmove(d->data(), src, static_cast<size_t>(length));
    d->nDataLength = length;
    d->data()[length] = 0;
    return true;
  }
  // The old block is released only after the copy, since src may lie inside it.
  CMStringData* fresh = AllocData(length);
  if (!fresh) return false;
  std::wmemcpy(fresh->data(), src, static_cast<size_t>(length));
  if (d != EmptyData() && d->nRefs.load(std::memory_order_relaxed) < 0) fresh->nRefs.store(-1);  // stays locked
  ReleaseData(d);
  m_pchData = fresh->data();
  return true;
}

// Appends in place or into a new block; false means nothing was changed.
bool CMString::Concat(int length, const wchar_t* src) {
  if (length <= 0) return true;
  CMStringData* d = GetData();
  const int old = d->nDataLength;
  // Tested by subtraction because old + length could itself overflow int.
  if (length > INT_MAX - old) return false;
  // With capacity 10 and 6 characters, appending 4 fits in place and appending 5 needs a new
  // block.
  if (d != EmptyData() && d->nRefs.load(std::memory_order_acquire) <= 1 && d->nAllocLength >= old + length) {
    std::wmemmove(d->data() + old, src, static_cast<size_t>(length));
    d->nDataLength = old + length;
    d->data()[old + length] = 0;
    return true;
  }
  // The new block has no slack, so a long run of small appends allocates each time unless capacity
  // was reserved through GetBuffer.
  CMStringData* fresh = AllocData(old + length);
  if (!fresh) return false;
  std::wmemcpy(fresh->data(), d->data(), static_cast<size_t>(old));
  std::wmemcpy(fresh->data() + old, src, static_cast<size_t>(length));  // src may lie in d: d is still alive
  if (d != EmptyData() && d->nRefs.load(std::memory_order_relaxed) < 0) fresh->nRefs.store(-1);
  ReleaseData(d);
  m_pchData = fresh->data();
  return true;
}

/* ---- Construction and assignment ------------------------------------------ */

CMString::CMString() { Init(); }

CMString::CMString(const CMString& other) {
  // A shareable source costs one count; a locked or empty one goes through AssignCopy. Relaxed
  // order is enough to add a reference, because other already keeps the block alive.
  if (other.IsShareable()) {
    other.GetData()->nRefs.fetch_add(1, std::memory_order_relaxed);
    m_pchData = other.m_pchData;
  } else {
    Init();
    AssignCopy(other.GetLength(), other.m_pchData);
  }
}

// Takes the block over without touching its count and leaves other as a valid empty string.
CMString::CMString(CMString&& other) noexcept : m_pchData(other.m_pchData) { other.Init(); }

CMString::CMString(const wchar_t* text) {
  // AssignCopy looks at the current block, so m_pchData must be valid before the call.
  Init();
  AssignCopy(SafeLength(text), text);
}

// count is not checked against the text, so that many units must be readable. Zero characters
// within them are copied too.
CMString::CMString(const wchar_t* text, int count) {
  Init();
  if (text) AssignCopy(count, text);
}

CMString::CMString(wchar_t ch, int repeat) {
  Init();
  if (repeat <= 0) return;
  CMStringData* d = AllocData(repeat);
  // Out of memory leaves an empty string.
  if (!d) return;
  std::wmemset(d->data(), ch, static_cast<size_t>(repeat));
  m_pchData = d->data();
}

CMString::CMString(const char* text) {
  Init();
  *this = text;
}

CMString::CMString(const unsigned char* text) {
  Init();
  *this = reinterpret_cast<const char*>(text);
}

CMString::CMString(const char* text, int count) {
  Init();
  if (!text || count <= 0) return;
  CMStringData* d = AllocData(count);
  if (!d) return;
  const int units = CharToUnicode(text, d->data(), count + 1);
  // The converter counts its terminator: "ab" returns 3, so the length is 2. A failed conversion
  // gives length 0.
  d->nDataLength = units > 0 ? units - 1 : 0;
  m_pchData = d->data();
}

CMString::~CMString() { ReleaseData(GetData()); }

CMString& CMString::operator=(const CMString& other) {
  // Equal pointers cover self-assignment, two strings already sharing a block, and two empty ones.
  if (m_pchData == other.m_pchData) return *this;
  CMStringData* mine = GetData();
  const bool mineLocked = mine != EmptyData() && mine->nRefs.load(std::memory_order_relaxed) < 0;
  // A locked target must not end up in a shared block, so it receives the characters by copy, as
  // it does from a source that cannot be shared.
  if (mineLocked || !other.IsShareable()) {
    AssignCopy(other.GetLength(), other.m_pchData);
  } else {
    other.GetData()->nRefs.fetch_add(1, std::memory_order_relaxed);
    ReleaseData(mine);
    m_pchData = other.m_pchData;
  }
  return *this;
}

CMString& CMString::operator=(CMString&& other) noexcept {
  if (this != &other) {
    // The empty block also has a negative count, hence the second test: an empty target is not
    // locked and simply takes the block.
    if (GetData()->nRefs.load(std::memory_order_relaxed) < 0 && GetData() != EmptyData()) {
      *this = static_cast<const CMString&>(other);  // a locked buffer keeps its block
    } else {
      ReleaseData(GetData());
      m_pchData = other.m_pchData;
      other.Init();
    }
  }
  return *this;
}

CMString& CMString::operator=(const wchar_t* text) {
  AssignCopy(SafeLength(text), text);
  return *this;
}

CMString& CMString::operator=(wchar_t ch) {
  // A single character without a terminator is enough, since AssignCopy goes by length.
  AssignCopy(1, &ch);
  return *this;
}

CMString& CMString::operator=(const char* text) {
  if (!text || !*text) {
    Empty();
    return *this;
  }
  const int bytes = static_cast<int>(std::strlen(text));
  // Each wide unit comes from at least one byte, so the byte count is always enough room.
  // Double-byte text leaves some capacity unused.
  CMStringData* d = AllocData(bytes);
  if (!d) return *this;
  const int units = CharToUnicode(text, d->data(), bytes + 1);
  d->nDataLength = units > 0 ? units - 1 : 0;
  // converted owns the new block with count 1. Assigning it raises the count to 2 and its
  // destructor brings it back to 1; a locked target copies the text instead and the block is
  // freed.
  CMString converted;
  converted.m_pchData = d->data();
  *this = converted;
  return *this;
}

CMString& CMString::operator=(const unsigned char* text) { return *this = reinterpret_cast<const char*>(text); }

// The step through unsigned char prevents sign extension: 0xE9 becomes U+00E9, not a unit with its
// high bits set. No code page conversion takes place.
CMString& CMString::operator=(char ch) { return *this = static_cast<wchar_t>(static_cast<unsigned char>(ch)); }

/* ---- Reading ---------------------------------------------------------------- */

wchar_t CMString::GetAt(int index) const {
  return (index >= 0 && index < GetLength()) ? m_pchData[index] : 0;
}

// Packs the first two characters, the first one as the high part: "AB" gives 65 * 65536 + 66 =
// 4259906. A lone character leaves the low part 0.
CMString::operator unsigned long() const {
  const int n = GetLength();
  if (n == 0) return 0;
  const unsigned long first = static_cast<unsigned long>(m_pchData[0]) * 65536ul;
  return n == 1 ? first : first + static_cast<unsigned long>(m_pchData[1]);
}

// Null compares as empty text. wcscmp stops at the first zero, so characters after an embedded
// zero do not count.
int CMString::Compare(const wchar_t* text) const { return std::wcscmp(m_pchData, text ? text : L""); }

/* ---- Searching -------------------------------------------------------------- */

int CMString::Find(wchar_t ch) const { return Find(ch, 0); }

int CMString::Find(wchar_t ch, int start) const {
  if (start < 0) start = 0;
  // wcschr would find the terminator for a zero character and report the length as a position.
  if (start >= GetLength() || ch == 0) return -1;
  const wchar_t* p = std::wcschr(m_pchData + start, ch);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int CMString::Find(const wchar_t* text) const { return Find(text, 0); }

int CMString::Find(const wchar_t* text, int start) const {
  if (!text) return -1;
  if (start < 0) start = 0;
  // Unlike the character form, start may equal the length: an empty text is found there, so
  // searching "abc" for it from 3 returns 3.
  if (start > GetLength()) return -1;
  const wchar_t* p = std::wcsstr(m_pchData + start, text);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int CMString::ReverseFind(wchar_t ch) const {
  if (ch == 0) return -1;
  const wchar_t* p = std::wcsrchr(m_pchData, ch);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int CMString::FindOneOf(const wchar_t* set) const {
  if (!set) return -1;
  const wchar_t* p = std::wcspbrk(m_pchData, set);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

/* ---- Editing ---------------------------------------------------------------- */

void CMString::SetAt(int index, wchar_t ch) {
  // The range test comes first so that a bad index never costs a shared string its own copy.
  if (index < 0 || index >= GetLength() || !CopyBeforeWrite()) return;
  m_pchData[index] = ch;
}

CMString& CMString::operator+=(const CMString& text) {
  // Appending a string to itself works: the length is taken beforehand, and the old block lives
  // until the copy is done.
  Concat(text.GetLength(), text.m_pchData);
  return *this;
}

CMString& CMString::operator+=(const wchar_t* text) {
  Concat(SafeLength(text), text);
  return *this;
}

CMString& CMString::operator+=(wchar_t ch) {
  Concat(1, &ch);
  return *this;
}

CMString& CMString::operator+=(char ch) { return *this += static_cast<wchar_t>(static_cast<unsigned char>(ch)); }

// The temporary supplies the terminator and lasts until the call returns. A zero character makes
// an empty text, so nothing is inserted.
int CMString::Insert(int index, wchar_t ch) { return Insert(index, std::wstring(1, ch).c_str()); }

// Returns the new length, or the old one if nothing was inserted. It always builds a new block,
// even when the present one has room. An index outside the text is moved to the nearer end.
int CMString::Insert(int index, const wchar_t* text) {
  const int add = SafeLength(text);
  const int len = GetLength();
  if (add == 0) return len;
  if (index < 0) index = 0;
  if (index > len) index = len;
  if (add > INT_MAX - len) return len;
  CMStringData* d = GetData();
  CMStringData* fresh = AllocData(len + add);
  if (!fresh) return len;
  wchar_t* out = fresh->data();
  // Head, new text, tail: inserting "cd" at 2 in "abef" copies 2, 2 and 2 characters.
  std::wmemcpy(out, m_pchData, static_cast<size_t>(index));
  std::wmemcpy(out + index, text, static_cast<size_t>(add));  // text may lie in d: d is still alive
  std::wmemcpy(out + index + add, m_pchData + index, static_cast<size_t>(len - index));
  if (d != EmptyData() && d->nRefs.load(std::memory_order_relaxed) < 0) fresh->nRefs.store(-1);
  ReleaseData(d);
  m_pchData = fresh->data();
  return len + add;
}

// Returns the length before the deletion, not after: Delete(1, 2) on "abcdef" returns 6 and leaves
// "adef".
int CMString::Delete(int index, int count) {
  const int len = GetLength();
  if (index < 0) index = 0;
  if (count <= 0 || index >= len) return len;
  // Compared by subtraction, so a count of INT_MAX means "to the end" without overflow.
  if (count > len - index) count = len - index;
  if (!CopyBeforeWrite()) return len;
  // The extra unit moves the terminator along: in the example above 6 - 1 - 2 + 1 = 4 units.
  std::wmemmove(m_pchData + index, m_pchData + index + count, static_cast<size_t>(len - index - count) + 1);
  GetData()->nDataLength = len - count;
  return len;
}

int CMString::Replace(wchar_t oldCh, wchar_t newCh) {
  // Searching first means a shared block is copied only when something will change.
  if (oldCh == newCh || oldCh == 0 || Find(oldCh) < 0 || !CopyBeforeWrite()) return 0;
  int count = 0;
  for (wchar_t* p = m_pchData; *p; ++p)
    if (*p == oldCh) {
      *p = newCh;
      ++count;
    }
  return count;
}

int CMString::Replace(const wchar_t* oldText, const wchar_t* newText) {
  const int oldLen = SafeLength(oldText);
  // An empty search text would match without ever moving forward, so the loop below would not end.
  if (oldLen == 0) return 0;
  const int newLen = SafeLength(newText);
  std::wstring out;
  int count = 0;
  const wchar_t* p = m_pchData;
  // The search resumes behind each hit in the old text, so replacements are not searched again:
  // "a" to "aa" turns "aba" into "aabaa" with a count of 2.
  for (const wchar_t* hit; (hit = std::wcsstr(p, oldText)) != nullptr; p = hit + oldLen) {
    out.append(p, hit);
    if (newLen) out.append(newText, static_cast<size_t>(newLen));
    ++count;
  }
  if (count == 0) return 0;
  out.append(p);
  if (out.size() > static_cast<size_t>(INT_MAX)) return 0;
  // The text is replaced in one go, so a failed allocation leaves the original whole and reports
  // 0.
  if (!AssignCopy(static_cast<int>(out.size()), out.data())) return 0;
  return count;
}

int CMString::Remove(wchar_t ch) {
  if (ch == 0 || Find(ch) < 0 || !CopyBeforeWrite()) return 0;
  // dst trails src in the same buffer, so each character is read before its place is overwritten.
  // For "banana" without 'a', dst stops at 3 and 6 - 3 = 3 were removed.
  wchar_t* dst = m_pchData;
  for (const wchar_t* src = m_pchData; *src; ++src)
    if (*src != ch) *dst++ = *src;
  *dst = 0;
  const int removed = static_cast<int>(GetLength() - (dst - m_pchData));
  GetData()->nDataLength -= removed;
  return removed;
}

void CMString::TrimRight() {
  int n = GetLength();
  while (n > 0 && std::iswspace(static_cast<wint_t>(m_pchData[n - 1]))) --n;
  // The cut is measured before the block is made private, so a string with nothing to trim stays
  // shared.
  if (n != GetLength() && CopyBeforeWrite()) {
    m_pchData[n] = 0;
    GetData()->nDataLength = n;
  }
}

void CMString::TrimRight(wchar_t ch) {
  // A zero character makes an empty set, which trims nothing.
  const wchar_t set[2] = {ch, 0};
  TrimRight(set);
}

void CMString::TrimRight(const wchar_t* set) {
  if (!set || !*set) return;
  int n = GetLength();
  while (n > 0 && InSet(m_pchData[n - 1], set)) --n;
  if (n != GetLength() && CopyBeforeWrite()) {
    m_pchData[n] = 0;
    GetData()->nDataLength = n;
  }
}

void CMString::TrimLeft() {
  int n = 0;
  const int len = GetLength();
  while (n < len && std::iswspace(static_cast<wint_t>(m_pchData[n]))) ++n;
  // Counting first lets the text shift once instead of once per character.
  if (n > 0) Delete(0, n);
}

void CMString::TrimLeft(wchar_t ch) {
  const wchar_t set[2] = {ch, 0};
  TrimLeft(set);
}

void CMString::TrimLeft(const wchar_t* set) {
  if (!set || !*set) return;
  int n = 0;
  const int len = GetLength();
  while (n < len && InSet(m_pchData[n], set)) ++n;
  if (n > 0) Delete(0, n);
}

void CMString::Empty() {
  CMStringData* d = GetData();
  if (d == EmptyData()) return;
  // A locked string keeps its block and capacity, so the pointer its owner holds stays valid.
  if (d->nRefs.load(std::memory_order_relaxed) < 0) {
    d->nDataLength = 0;
    d->data()[0] = 0;
    return;
  }
  Release();
}

void CMString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CMString::FormatV(const wchar_t* format, va_list args) {
  if (!format) {
    Empty();
    return;
  }
  // Most texts fit a small buffer; longer ones are formatted whole by the
  // platform, so nothing is ever cut.
  wchar_t small[256];
  va_list copy;
  // A va_list cannot be read twice, and the text may be formatted twice, so each pass gets its own
  // copy.
  va_copy(copy, args);
  // A negative result means the text did not fit. Output goes to a separate buffer, so an argument
  // may point to this string's own characters.
  const int n = _vsnwprintf(small, sizeof(small) / sizeof(small[0]), format, copy);
  va_end(copy);
  if (n >= 0) {
    AssignCopy(n, small);
    return;
  }
  va_copy(copy, args);
  const std::wstring whole = platform::VFormatW(format, copy);
  va_end(copy);
  AssignCopy(static_cast<int>(whole.size()), whole.data());
}

/* ---- Substrings --------------------------------------------------------- */

CMString CMString::Mid(int first, int count) const {
  const int len = GetLength();
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first >= len || count == 0) return CMString();
  // Mid(2, INT_MAX) on 5 characters becomes a count of 3, with no sum that could overflow.
  if (count > len - first) count = len - first;
  // Returning *this lets the result share the block instead of copying it.
  if (first == 0 && count == len) return *this;
  return CMString(m_pchData + first, count);
}

CMString CMString::Mid(int first) const { return Mid(first, INT_MAX); }

CMString CMString::Left(int count) const { return Mid(0, count); }

CMString CMString::Right(int count) const {
  const int len = GetLength();
  if (count < 0) count = 0;
  if (count >= len) return *this;
  // The last 2 of 6 characters start at 4.
  return CMString(m_pchData + (len - count), count);
}

// A null set keeps nothing here, while SpanExcluding keeps the whole text.
CMString CMString::SpanIncluding(const wchar_t* set) const {
  return Left(set ? static_cast<int>(std::wcsspn(m_pchData, set)) : 0);
}

CMString CMString::SpanExcluding(const wchar_t* set) const {
  return Left(set ? static_cast<int>(std::wcscspn(m_pchData, set)) : GetLength());
}

/* ---- Buffer access ---------------------------------------------------------- */

wchar_t* CMString::GetBuffer(int minLength) {
  CMStringData* d = GetData();
  const bool locked = d != EmptyData() && d->nRefs.load(std::memory_order_relaxed) < 0;
  // Either reason calls for a new block: other owners, or too little room.
  if (d->nRefs.load(std::memory_order_acquire) > 1 || minLength > d->nAllocLength) {
    const int len = d->nDataLength;
    CMStringData* fresh = AllocData(minLength > len ? minLength : len);
    if (!fresh) return nullptr;
    std::wmemcpy(fresh->data(), d->data(), static_cast<size_t>(len) + 1);
    // AllocData set the length to the full capacity, but the text is still len long.
    fresh->nDataLength = len;
    if (locked) fresh->nRefs.store(-1);
    ReleaseData(d);
    m_pchData = fresh->data();
  }
  return m_pchData;
}

void CMString::ReleaseBuffer(int newLength) {
  if (!CopyBeforeWrite()) return;
  CMStringData* d = GetData();
  if (d == EmptyData()) return;
  // A negative or too large length means measure it: the text ends at the first zero, or at the
  // capacity if there is none.
  if (newLength < 0 || newLength > d->nAllocLength)
    newLength = static_cast<int>(::wcsnlen(d->data(), static_cast<size_t>(d->nAllocLength)));
  d->nDataLength = newLength;
  d->data()[newLength] = 0;
}

wchar_t* CMString::GetBufferSetLength(int newLength) {
  if (newLength < 0) newLength = 0;
  wchar_t* p = GetBuffer(newLength);
  // Still the empty block when newLength is 0, and its length and terminator are already right.
  if (!p || GetData() == EmptyData()) return p;
  // Characters past the old text are uninitialised until the caller fills them.
  GetData()->nDataLength = newLength;
  p[newLength] = 0;
  return p;
}

void CMString::FreeExtra() {
  CMStringData* d = GetData();
  if (d == EmptyData() || d->nDataLength >= d->nAllocLength) return;
  const bool locked = d->nRefs.load(std::memory_order_relaxed) < 0;
  // An unlocked string without text goes back to the empty block instead of keeping a heap block
  // for nothing.
  if (d->nDataLength == 0 && !locked) {
    Release();
    return;
  }
  CMStringData* fresh = AllocData(d->nDataLength);
  // For a locked string of length 0, AllocData returns the empty block, which cannot carry a lock,
  // so the present block stays.
  if (!fresh || fresh == EmptyData()) return;
  std::wmemcpy(fresh->data(), d->data(), static_cast<size_t>(d->nDataLength));
  if (locked) fresh->nRefs.store(-1);
  ReleaseData(d);
  m_pchData = fresh->data();
}

wchar_t* CMString::LockBuffer() {
  // GetBuffer(0) first gives this string a block of its own, since storing -1 over a count above 1
  // would lose the other owners. An empty string has no block to lock and stays unlocked.
  wchar_t* p = GetBuffer(0);
  if (p && GetData() != EmptyData()) GetData()->nRefs.store(-1);
  return p;
}

void CMString::UnlockBuffer() {
  // A locked block has one owner, so the count goes back to 1 and the string can be shared again.
  if (GetData() != EmptyData()) GetData()->nRefs.store(1);
}

/* ---- Free operators ----------------------------------------------------------- */

bool operator==(const CMString& a, const CMString& b) { return a.Compare(b) == 0; }
// A null b equals an empty string, because Compare reads null as empty.
bool operator==(const CMString& a, const wchar_t* b) { return a.Compare(b) == 0; }
bool operator==(const wchar_t* a, const CMString& b) { return b.Compare(a) == 0; }
bool operator!=(const CMString& a, const CMString& b) { return a.Compare(b) != 0; }
bool operator!=(const CMString& a, const wchar_t* b) { return a.Compare(b) != 0; }
bool operator>(const CMString& a, const CMString& b) { return a.Compare(b) > 0; }

namespace {

// Allocates once at the final size: "ab" and "cde" make one block of 5. Out of memory gives an
// empty result rather than one of the two halves.
CMString Join(const wchar_t* a, int na, const wchar_t* b, int nb) {
  CMString out;
  if (na + nb == 0) return out;
  wchar_t* p = out.GetBufferSetLength(na + nb);
  if (!p) return CMString();
  std::wmemcpy(p, a, static_cast<size_t>(na));
  std::wmemcpy(p + na, b, static_cast<size_t>(nb));
  return out;
}

}  // namespace

CMString operator+(const CMString& a, const CMString& b) {
  return Join(a, a.GetLength(), b, b.GetLength());
}
CMString operator+(const CMString& a, const wchar_t* b) {
  // The empty literal gives wmemcpy a valid pointer even when there is nothing to copy.
  return Join(a, a.GetLength(), b ? b : L"", SafeLength(b));
}
CMString operator+(const wchar_t* a, const CMString& b) {
  return Join(a ? a : L"", SafeLength(a), b, b.GetLength());
}
// The parameter itself serves as a one-character array, as Join goes by length and needs no
// terminator.
CMString operator+(wchar_t a, const CMString& b) { return Join(&a, 1, b, b.GetLength()); }

}  // namespace sde
