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
 * or record that overruns is refused whole, an overflow chain or freelist
 * that loops or leaves the file ends, and a record's payload above
 * kMaxPayload is refused before anything is allocated for it.
 *
 * Encodings: text values come back as UTF-8 bytes whatever the file's text
 * encoding (UTF-16 files are converted); numbers as SQLite stores them.
 *
 * Threads: one thread per object; nothing is locked.
 */
#ifndef NAVIGATION_USERDATA_DBPAGEREADER_H
#define NAVIGATION_USERDATA_DBPAGEREADER_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/Types.h"

class DbPageReader {
 public:
  /* The largest record payload read, in bytes: far above any row of the
   * user database (an area section is 24,000 bytes). */
  static constexpr uint32_t kMaxPayload = 16u << 20;

  struct Value {
    enum Kind : uint8_t { kNull, kInt, kReal, kText, kBlob };
    Kind kind = kNull;
    int64_t i = 0;
    double r = 0;
    std::string bytes;  // text as UTF-8, or the blob
  };
  struct Row {
    int64_t rowid = 0;
    std::vector<Value> values;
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
    int badCells = 0;                // leaf: the cells that did not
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

  /* Page pgno parsed as a table B-tree page. */
  Page Read(uint32_t pgno);
  /* The pages of the freelist (trunks and leaves), as far as it reads. */
  std::set<uint32_t> FreelistPages();
  /* A page that holds no B-tree by its place: a pointer-map page of an
   * auto-vacuum file, or the page of the locking bytes. */
  bool IsBookkeeping(uint32_t pgno) const;

 private:
  bool ReadRaw(uint32_t pgno, std::vector<uint8_t>& out);
  bool ReadCellPayload(const std::vector<uint8_t>& page, uint32_t at, uint64_t payload, std::string& out);
  bool DecodeRecord(const std::string& payload, std::vector<Value>& values) const;
  uint32_t GuessPageSize(uint64_t fileSize);

  HANDLE m_file = INVALID_HANDLE_VALUE;
  uint32_t m_pageSize = 0;
  uint32_t m_usable = 0;
  uint32_t m_pageCount = 0;
  int m_encoding = 1;  // 1 UTF-8, 2 UTF-16LE, 3 UTF-16BE
  bool m_autoVacuum = false;
  uint32_t m_firstTrunk = 0;
};

#endif  // NAVIGATION_USERDATA_DBPAGEREADER_H
