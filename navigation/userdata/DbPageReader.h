/*
 * DbPageReader.h — reads an SQLite database file page by page, without
 * SQLite, so that the rows of a damaged file can still be had where SQLite
 * refuses the file or stops a table at its first bad page: the header, the
 * table B-tree pages with their cells and records (overflow chains
 * followed), the freelist and the schema table.
 *
 * Callers: the recovery of "User.data" (CUserDataSalvage).
 *
 * Format: SQLite's documented and stable file format (big-endian page
 * header and cell pointers, varints, records of serial types, overflow
 * chains, freelist trunks).  Index B-trees are not read: the user database
 * keeps its data in table B-trees only.
 *
 * Safety: the file is outside input and damaged.  Every value read from it
 * is bounded before use: nothing is read past a page's usable end, a cell
 * that overruns its page is refused whole, an overflow chain or freelist
 * that loops or leaves the file ends, a record above SQLite's length limit
 * (kMaxPayload) is refused from its size before anything is allocated for
 * it, and of a record of more fields than SQLite's column limit
 * (kMaxColumns) only that many are read (see Row).
 *
 * Bounds in total: what a page's rows hold at once is bounded whatever the
 * file says.  Each byte of the file is read into at most one row: a cell
 * pointer met twice on a page is read once (the repeat is a bad cell), a
 * cell whose bytes overlap a cell read before it is a bad cell, and an
 * overflow page is given to the first cell whose chain reads whole through
 * it (another cell's chain through it is bad).  So a page's rows hold no
 * more values than its usable bytes plus kMaxColumns for each cell that
 * spills (at most usable / the smallest local part of such a cell), and no
 * more bytes than the file has.  Bad cells are counted, never thrown.
 *
 * Budget: what one page read holds at once is bounded by a fixed number of
 * bytes (PageBudget(), kPageBudget unless a test sets another): the bytes
 * of the values of the rows read so far plus sizeof(Value) for each value
 * and sizeof(Row) for each row, and before a cell's payload is read, its
 * size (the payload and the values it decodes to are held together for a
 * moment, so a read peaks below twice the budget).  128 MiB covers every
 * page of a file of 64 MiB, UTF-16 text grown by half as UTF-8 included,
 * so real pages never reach it; a page that would pass it is damage: none
 * of its rows is given and every cell pointer counts as bad (Page::damaged).
 * So is a page whose read raised an exception (an allocation that
 * failed): the exception ends that page's read, never the caller's.
 *
 * Encodings: text values come back as UTF-8 bytes whatever the file's text
 * encoding (UTF-16 files are converted); numbers as SQLite stores them.
 *
 * Threads: one thread per object; nothing is locked.
 */
#ifndef NAVIGATION_USERDATA_DBPAGEREADER_H
#define NAVIGATION_USERDATA_DBPAGEREADER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Types.h"

class DbPageReader {
 public:
  /* The largest record read, in bytes, and the most values it may hold:
   * SQLite's own limits (SQLITE_MAX_LENGTH, SQLITE_MAX_COLUMN of the
   * library the system links), so every row SQLite could have written is
   * read, and a longer or wider record is damage. */
  static constexpr uint32_t kMaxPayload = 1000000000u;
  static constexpr uint32_t kMaxColumns = 2000;
  /* The bytes one page read may hold at once (see Budget). */
  static constexpr size_t kPageBudget = size_t{128} << 20;

  struct Value {
    enum Kind : uint8_t { kNull, kInt, kReal, kText, kBlob };
    Kind kind = kNull;
    int64_t i = 0;
    double r = 0;
    std::string bytes;  // text as UTF-8, or the blob
  };
  /* A record is whole when every field its header declares was read and
   * their bytes fill its payload exactly, as SQLite writes every record.
   * One that is not gives the fields before the first that runs past its
   * payload: SQLite reads a record only as far as the fields a table asks
   * of it, so it still reads such a record for a table of fewer columns
   * than the record declares. */
  struct Row {
    int64_t rowid = 0;
    std::vector<Value> values;  // at most kMaxColumns
    size_t fields = 0;          // the fields the header declares (up to kMaxColumns + 1)
    bool whole = true;
  };
  enum class Kind {
    kUnread,  // not read (outside the file, a read failed) or no B-tree page
    kTableLeaf,
    kTableInterior,
    kOther,  // an index page: a B-tree page, but no table's
  };
  struct Page {
    Kind kind = Kind::kUnread;
    std::vector<Row> rows;           // leaf: the cells that read whole, in cell order
    int badCells = 0;                // leaf: the cell pointers that did not (repeats and overlaps too)
    bool damaged = false;            // leaf: over the budget or its read failed; no rows, every pointer bad
    std::vector<uint32_t> children;  // interior: the left children in cell order, the right-most last
    std::vector<int64_t> keys;       // interior: each left child's key (one fewer than children)
  };

  DbPageReader() = default;
  ~DbPageReader();
  DbPageReader(const DbPageReader&) = delete;
  DbPageReader& operator=(const DbPageReader&) = delete;

  /* Opens the file at a device path (regular files only, never blocking)
   * and reads its header.  A header that is damaged leaves the page size
   * to be guessed from the pages themselves (the size at which most pages
   * read as table pages), no reserved bytes and UTF-8 text.  False when the
   * file cannot be read or holds not one page. */
  bool Open(const std::wstring& devicePath);
  void Close();

  uint32_t PageSize() const { return m_pageSize; }
  /* Pages 1..PageCount() may be read. */
  uint32_t PageCount() const { return m_pageCount; }

  /* Page pgno parsed as a table B-tree page; a leaf's cells are read only
   * when withRows is true (else its kind alone). */
  Page Read(uint32_t pgno, bool withRows = true);
  /* Whether page pgno is an overflow page of a cell that read whole. */
  bool IsOverflow(uint32_t pgno) const { return m_overflowOwner.count(pgno) != 0; }
  /* The pages of the freelist (trunks and leaves), as far as it reads. */
  std::set<uint32_t> FreelistPages();
  /* A page that holds no B-tree by its place: a pointer-map page of an
   * auto-vacuum file, or the page of the locking bytes. */
  bool IsBookkeeping(uint32_t pgno) const;

  /* The budget of the readers made from now on; 0 restores kPageBudget.
   * For tests, which cannot write a file of the size it takes. */
  static void SetPageBudget(size_t bytes);
  static size_t PageBudget();
  /* Called with the page number at each read of a leaf's rows, and with 0
   * at each Open, as the read's own work (an exception it raises fails
   * that leaf's read, or leaves Open's caller to catch it); empty for
   * none.  For tests of a read that fails. */
  static void SetReadHook(std::function<void(uint32_t)> hook);

 private:
  enum class Decoded { kRead, kBad, kOverBudget };
  Page ReadPage(uint32_t pgno, bool withRows);
  // The rows of a table leaf into result (see Read).
  void ReadLeaf(uint32_t pgno, const std::vector<uint8_t>& page, uint32_t head, uint32_t cells, Page& result);
  bool ReadRaw(uint32_t pgno, std::vector<uint8_t>& out);
  // The payload whose local part starts at `at` of page, of the cell
  // `owner` (CellKey); the overflow pages its chain passed go into chain
  // (claimed by the caller only once the cell reads whole).
  bool ReadCellPayload(uint64_t owner, const std::vector<uint8_t>& page, uint32_t at, uint64_t payload,
                       std::string& out, std::vector<uint32_t>& chain);
  // kBad when not even the record's header size reads; kOverBudget when its
  // values would take `held` past the budget (they are added to it).
  Decoded DecodeRecord(const std::string& payload, Row& row, size_t& held) const;
  uint32_t GuessPageSize(uint64_t fileSize);
  // The cell that owns an overflow page: its leaf page and offset.
  static uint64_t CellKey(uint32_t pgno, uint32_t at) { return static_cast<uint64_t>(pgno) << 32 | at; }

  HANDLE m_file = INVALID_HANDLE_VALUE;
  uint32_t m_pageSize = 0;
  uint32_t m_usable = 0;
  uint32_t m_pageCount = 0;
  int m_encoding = 1;  // 1 UTF-8, 2 UTF-16LE, 3 UTF-16BE
  bool m_autoVacuum = false;
  uint32_t m_firstTrunk = 0;
  size_t m_budget = PageBudget();
  std::unordered_map<uint32_t, uint64_t> m_overflowOwner;  // overflow page → CellKey of the cell it belongs to
};

#endif  // NAVIGATION_USERDATA_DBPAGEREADER_H
