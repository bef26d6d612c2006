/*
 * CSQLiteQueryRst.cpp — rows of a query result.
 *
 * Invariants:
 *   1. Rows are linked in ascending row number, first..last.
 *   2. Every row has m_nSegCount slots; a slot is null or an engine-heap
 *      copy of its value followed by a NUL, lengths[i] its byte count.
 *   3. m_nCount is the number of non-null slots of all rows.
 *   4. m_pCurrent is null or one of the rows.
 *   5. A row made by FindOrMakeRow is one engine-heap block with its slot
 *      and length arrays, its values blocks of their own.  A row made by
 *      AppendRow (carved) lies with its arrays and values in an arena block
 *      of the result; only values stored later into its empty slots are
 *      blocks of their own.  Arena blocks in use are on m_pArena's chain;
 *      Release moves them to m_pSpare for the next rows; the destructor
 *      frees both.
 */
#include "sde/CSQLiteQueryRst.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace sde {

CSQLiteQueryRst::CSQLiteQueryRst()
    : m_pRows(nullptr),
      m_nSegCount(0),
      m_pCurrent(nullptr),
      m_nCount(0),
      m_pArena(nullptr),
      m_nArenaUsed(0),
      m_pSpare(nullptr) {
  m_pRows = static_cast<RowList*>(EngineHeapAlloc(sizeof(RowList)));
  if (m_pRows) m_pRows->first = m_pRows->last = nullptr;
}

CSQLiteQueryRst::~CSQLiteQueryRst() {
  Release();
  while (ArenaBlock* block = m_pSpare) {
    m_pSpare = block->prev;
    EngineHeapFree(block);
  }
  EngineHeapFree(m_pRows);
  m_pRows = nullptr;
  m_nSegCount = 0;
}

void CSQLiteQueryRst::SetSegCount(int count) {
  if (m_pRows && m_pRows->first) return;
  m_nSegCount = count;
}

void CSQLiteQueryRst::Release() {
  if (m_pRows) {
    Row* row = m_pRows->first;
    while (row) {
      Row* next = row->next;
      const char* begin = reinterpret_cast<const char*>(row);
      for (int i = 0; i < m_nSegCount; ++i) {
        const char* v = row->values[i];
        if (v && !(v >= begin && v < begin + row->bytes)) EngineHeapFree(row->values[i]);
      }
      if (!row->carved) EngineHeapFree(row);
      row = next;
    }
    m_pRows->first = m_pRows->last = nullptr;
  }
  // Newest first onto the spare stack: the oldest (smallest) is taken again
  // first.
  while (ArenaBlock* block = m_pArena) {
    m_pArena = block->prev;
    block->prev = m_pSpare;
    m_pSpare = block;
  }
  m_nArenaUsed = 0;
  m_pCurrent = nullptr;
  m_nCount = 0;
}

int CSQLiteQueryRst::GetRowCount() const {
  int n = 0;
  for (Row* r = m_pRows ? m_pRows->first : nullptr; r; r = r->next) ++n;
  return n;
}

CSQLiteQueryRst::Row* CSQLiteQueryRst::FindOrMakeRow(int number) {
  if (!m_pRows || m_nSegCount <= 0) return nullptr;
  // Rows arrive in order: the last row, or a new one after it, is the usual
  // answer, found without walking the list.
  Row* prev = nullptr;
  Row* at = nullptr;
  Row* last = m_pRows->last;
  if (last && last->number == number) return last;
  if (last && last->number < number) {
    prev = last;
  } else {
    at = m_pRows->first;
    while (at && at->number < number) {
      prev = at;
      at = at->next;
    }
    if (at && at->number == number) return at;
  }

  const size_t n = static_cast<size_t>(m_nSegCount);
  if (n > (SIZE_MAX - sizeof(Row)) / (sizeof(char*) + sizeof(int))) return nullptr;
  const size_t bytes = sizeof(Row) + n * (sizeof(char*) + sizeof(int));
  Row* row = static_cast<Row*>(EngineHeapAlloc(bytes));
  if (!row) return nullptr;
  char** values = reinterpret_cast<char**>(row + 1);
  int* lengths = reinterpret_cast<int*>(values + n);
  std::memset(values, 0, n * (sizeof(char*) + sizeof(int)));
  row->number = number;
  row->values = values;
  row->lengths = lengths;
  row->bytes = bytes;
  row->carved = false;
  Link(row, prev, at);
  return row;
}

void* CSQLiteQueryRst::Carve(size_t bytes) {
  // Blocks double from 2 KiB to 64 KiB, so a short result stays small.
  constexpr size_t kFirst = 2048 - sizeof(ArenaBlock);
  constexpr size_t kLast = 65536 - sizeof(ArenaBlock);
  bytes = (bytes + 15) & ~size_t{15};
  if (!m_pArena || m_pArena->size - m_nArenaUsed < bytes) {
    ArenaBlock* block = m_pSpare;
    if (block && block->size >= bytes) {
      m_pSpare = block->prev;
    } else {
      size_t size = m_pArena ? 2 * m_pArena->size + sizeof(ArenaBlock) : kFirst;
      if (size > kLast) size = kLast;
      if (size < bytes) size = bytes;
      block = static_cast<ArenaBlock*>(EngineHeapAlloc(sizeof(ArenaBlock) + size));
      if (!block) return nullptr;
      block->size = size;
    }
    block->prev = m_pArena;
    m_pArena = block;
    m_nArenaUsed = 0;
  }
  void* p = reinterpret_cast<char*>(m_pArena + 1) + m_nArenaUsed;
  m_nArenaUsed += bytes;
  return p;
}

void CSQLiteQueryRst::Link(Row* row, Row* prev, Row* at) {
  row->next = at;
  if (prev)
    prev->next = row;
  else
    m_pRows->first = row;
  if (!at) m_pRows->last = row;
}

int CSQLiteQueryRst::AppendRow(const char* const* data, const int* lengths) {
  if (!m_pRows || m_nSegCount <= 0 || !data || !lengths) return 0;
  const size_t n = static_cast<size_t>(m_nSegCount);
  Row* last = m_pRows->last;
  if (last && last->number == INT_MAX) return 0;
  if (n > (SIZE_MAX / 2 - sizeof(Row)) / (sizeof(char*) + sizeof(int))) return 0;
  size_t bytes = sizeof(Row) + n * (sizeof(char*) + sizeof(int));
  int stored = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!data[i]) continue;
    if (lengths[i] < 0 || static_cast<size_t>(lengths[i]) >= SIZE_MAX / 2 - bytes) return 0;
    bytes += static_cast<size_t>(lengths[i]) + 1;
    ++stored;
  }
  Row* row = static_cast<Row*>(Carve(bytes));
  if (!row) return 0;
  char** values = reinterpret_cast<char**>(row + 1);
  int* rowLengths = reinterpret_cast<int*>(values + n);
  char* text = reinterpret_cast<char*>(rowLengths + n);
  for (size_t i = 0; i < n; ++i) {
    if (!data[i]) {
      values[i] = nullptr;
      rowLengths[i] = 0;
      continue;
    }
    const size_t len = static_cast<size_t>(lengths[i]);
    if (len) std::memcpy(text, data[i], len);
    text[len] = '\0';
    values[i] = text;
    rowLengths[i] = lengths[i];
    text += len + 1;
  }
  row->number = last ? last->number + 1 : 0;
  row->values = values;
  row->lengths = rowLengths;
  row->bytes = bytes;
  row->carved = true;
  Link(row, last, nullptr);
  m_nCount += stored;
  return 1;
}

int CSQLiteQueryRst::InsertAt(const char* data, int length, int rowNumber, int column) {
  if (column < 0 || column >= m_nSegCount || length < 0 || length == INT_MAX) return 0;
  Row* row = FindOrMakeRow(rowNumber);
  if (!row) return 0;
  if (!data) return 1;
  if (row->values[column]) return 0;
  char* copy = static_cast<char*>(EngineHeapAlloc(static_cast<size_t>(length) + 1));
  if (!copy) return 0;
  if (length) std::memcpy(copy, data, static_cast<size_t>(length));
  copy[length] = '\0';
  row->values[column] = copy;
  row->lengths[column] = length;
  ++m_nCount;
  return 1;
}

int CSQLiteQueryRst::Insert(const char* text, int rowNumber) {
  if (!text) return 0;
  Row* row = FindOrMakeRow(rowNumber);
  if (!row) return 0;
  for (int i = 0; i < m_nSegCount; ++i) {
    if (!row->values[i]) {
      const size_t n = std::strlen(text);
      if (n >= INT_MAX) return 0;
      return InsertAt(text, static_cast<int>(n), rowNumber, i);
    }
  }
  return 0;
}

void CSQLiteQueryRst::GetFirst(const char**& values, int& count) {
  m_pCurrent = m_pRows ? m_pRows->first : nullptr;
  values = m_pCurrent ? const_cast<const char**>(m_pCurrent->values) : nullptr;
  count = m_pCurrent ? m_nSegCount : 0;
}

void CSQLiteQueryRst::GetNext(const char**& values, int& count) {
  if (!m_pCurrent || !m_pCurrent->next) {
    values = nullptr;
    count = 0;
    return;
  }
  m_pCurrent = m_pCurrent->next;
  values = const_cast<const char**>(m_pCurrent->values);
  count = m_nSegCount;
}

const int* CSQLiteQueryRst::GetLengths() const { return m_pCurrent ? m_pCurrent->lengths : nullptr; }

}  // namespace sde
