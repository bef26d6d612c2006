/*
 * CSQLiteQueryRst.h — the rows of a query of sde::CSQLiteMng::DBQuery.
 *
 * Each row has one slot per result column.  A slot holds a copy of the
 * column's value as bytes followed by a NUL (integers as "%lld", reals as
 * "%.3f", text and blobs byte for byte with their length), or is empty (null)
 * for an SQL NULL, so a NULL never moves the later columns of its row.
 * Rows are kept in ascending row number; iteration with GetFirst/GetNext.
 *
 * Memory: rows and values on the engine heap; Release frees them all.
 * Threads: none of its own; one thread uses a result at a time.
 */
#ifndef SDE_CSQLITEQUERYRST_H
#define SDE_CSQLITEQUERYRST_H

#include "sde/EngineHeap.h"

namespace sde {

class CSQLiteQueryRst : public CMHeapObject {
 public:
  CSQLiteQueryRst();
  ~CSQLiteQueryRst();
  // Owns its rows: copies would share them.
  CSQLiteQueryRst(const CSQLiteQueryRst&) = delete;
  CSQLiteQueryRst& operator=(const CSQLiteQueryRst&) = delete;

  /* Column count of the rows to come; ignored while rows are held (each row
   * was made for the old count). */
  void SetSegCount(int count);
  int GetSegCount() const { return m_nSegCount; }

  /* Stores a copy of text in the first empty slot of row `row` (the row is
   * made at the end of the list when it does not exist).  1 when stored; 0
   * when text is null, the column count is not positive, memory runs out or
   * every slot of the row is taken (nothing stored then). */
  int Insert(const char* text, int row);
  /* Stores `length` bytes of data (copied, NUL added) in slot `column` of
   * row `row`, making the row when needed.  Null data stores nothing but
   * still makes the row (an SQL NULL).  1 on success; 0 when the column is
   * outside 0..count - 1, length is negative, the slot is taken or memory
   * runs out. */
  int InsertAt(const char* data, int length, int row, int column);

  /* Appends a whole row after the last one (its number one more, 0 for the
   * first): column i holds lengths[i] bytes of data[i] (copied, NUL added),
   * or stays empty when data[i] is null; the row and its copies are carved
   * from the result's own large blocks, so long results cost no allocation
   * per row.  1 on success; 0 when the column count is not positive, a length is
   * negative or memory runs out (nothing stored then). */
  int AppendRow(const char* const* data, const int* lengths);

  /* The first row's slots and the column count (null and 0 when there is no
   * row); the row becomes current. */
  void GetFirst(const char**& values, int& count);
  /* The row after the current one (null and 0 after the last, which stays
   * current). */
  void GetNext(const char**& values, int& count);
  /* Byte lengths of the current row's slots (0 for empty slots), null when
   * there is no current row. */
  const int* GetLengths() const;

  /* Number of values stored (empty slots not counted). */
  int GetLineCount() const { return m_nCount; }
  int GetRowCount() const;

  /* Frees every row; the result can take another query.  The blocks that
   * held AppendRow's rows are kept for the rows to come (as a vector keeps
   * its capacity) and freed by the destructor. */
  void Release();

 private:
  struct Row {
    int number;
    char** values;
    int* lengths;
    Row* next;
    size_t bytes;  // extent of the row with its arrays (and its values when carved)
    bool carved;   // made by AppendRow: inside an arena block, values too
  };
  struct ArenaBlock {
    ArenaBlock* prev;
    size_t size;  // bytes after this header
  };
  struct RowList {
    Row* first;
    Row* last;
  };

  Row* FindOrMakeRow(int row);
  void Link(Row* row, Row* prev, Row* at);
  void* Carve(size_t bytes);

  RowList* m_pRows;  // made by the constructor
  int m_nSegCount;
  Row* m_pCurrent;
  int m_nCount;
  ArenaBlock* m_pArena;  // block being filled; older ones linked by prev
  size_t m_nArenaUsed;   // bytes used in m_pArena
  ArenaBlock* m_pSpare;  // blocks kept by Release, largest last
};

}  // namespace sde

#endif  // SDE_CSQLITEQUERYRST_H
