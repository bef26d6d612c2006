// The page reader of damaged database files: every value as SQLite stores
// it (each integer size, reals, texts in all three encodings, blobs and
// texts spilling over overflow pages, at the smallest and largest page
// sizes, rowids of every varint length), and every damaged value of a page
// refused without a read past the page, a loop or a huge allocation, while
// the rest of the page still reads; each byte of a page read into one row
// at most.
#include "userdata/DbPageReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/DeviceRootTest.h"
#include "userdata/tests/DbPageBytes.h"

namespace {

std::string PageReaderFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs the sqlite3 shell with a script on a file; its output.
std::string PageReaderShell(const std::string& db, const std::string& script, const std::string& dir) {
  std::ofstream(dir + "/script.sql", std::ios::binary) << script;
  std::string out;
  EXPECT_EQ(0, platform::testing::RunCommand("sqlite3 " + db + " < " + dir + "/script.sql", &out)) << out;
  return out;
}

// A value as the reference prints it: type, then the value (integers in
// hex of their text, texts as UTF-8, blobs in hex, reals at full precision).
std::string Described(const DbPageReader::Value& v) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto hex = [](const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    return out;
  };
  switch (v.kind) {
    case DbPageReader::Value::kNull:
      return "null:";
    case DbPageReader::Value::kInt:
      return "integer:" + hex(std::to_string(v.i));
    case DbPageReader::Value::kReal: {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", v.r);
      return "real:" + std::string(text);
    }
    case DbPageReader::Value::kText:
      return "text:" + v.bytes;
    case DbPageReader::Value::kBlob:
      return "blob:" + hex(v.bytes);
  }
  return "";
}

// The reference's reals come back at 17 digits, read here as numbers.
std::string Normalised(const std::string& line) {
  if (line.compare(0, 5, "real:") != 0) return line;
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", std::strtod(line.c_str() + 5, nullptr));
  return "real:" + std::string(text);
}

class DbPageReaderTest : public platform::testing::DeviceRootTest {
 protected:
  std::string Host() const { return device_.Host("t.db"); }
  // Every row of every table leaf the reader finds, in page order.
  std::vector<DbPageReader::Row> ReadAll(DbPageReader& reader, int* bad = nullptr) {
    std::vector<DbPageReader::Row> rows;
    for (uint32_t p = 2; p <= reader.PageCount(); ++p) {
      DbPageReader::Page page = reader.Read(p);
      if (bad) *bad += page.badCells;
      rows.insert(rows.end(), page.rows.begin(), page.rows.end());
    }
    return rows;
  }
};

TEST_F(DbPageReaderTest, ReadsEveryValueAsStored) {
  const struct {
    const char* legend;
    const char* encoding;
    int pageSize;
  } cases[] = {
      {"UTF-8, smallest pages", "UTF-8", 512},
      {"UTF-16le, largest pages", "UTF-16le", 65536},
      {"UTF-16be", "UTF-16be", 4096},
  };
  // One row a value: each integer size, reals, NULL, texts and blobs (the
  // last two spilling over several pages).
  const std::string values =
      "(0),(1),(127),(-128),(32767),(-8388608),(2147483647),(140737488355327),(-9223372036854775808),"
      "(9223372036854775807),(1.5),(-0.25),(1e300),(0.1),(NULL),(''),('路点 ≠ ASCII 😀'),(x''),(x'00ff10'),"
      "(printf('%.9000c','t')||'end'),(CAST(printf('%.70000c','b')||'!' AS BLOB))";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::remove(Host().c_str());
    PageReaderShell(Host(),
                    std::string("PRAGMA page_size=") + std::to_string(c.pageSize) + "; PRAGMA encoding='" +
                        c.encoding + "'; CREATE TABLE t(v);\nINSERT INTO t(v) VALUES" + values + ";\n",
                    device_.base());
    const std::string reference = PageReaderShell(Host(),
                                                  "SELECT typeof(v)||':'||CASE typeof(v) WHEN 'real' THEN "
                                                  "printf('%!.17g',v) WHEN 'text' THEN v ELSE hex(v) END "
                                                  "FROM t ORDER BY rowid;\n",
                                                  device_.base());
    DbPageReader reader;
    ASSERT_TRUE(reader.Open(L"\\t.db"));
    EXPECT_EQ(static_cast<uint32_t>(c.pageSize), reader.PageSize());
    int bad = 0;
    const std::vector<DbPageReader::Row> rows = ReadAll(reader, &bad);
    EXPECT_EQ(0, bad);
    std::vector<std::string> want;
    for (size_t at = 0; at < reference.size();) {
      const size_t end = reference.find('\n', at);
      want.push_back(Normalised(reference.substr(at, end - at)));
      at = end + 1;
    }
    ASSERT_EQ(want.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(1u, rows[i].values.size());
      const std::string got = Described(rows[i].values[0]);
      EXPECT_TRUE(got == want[i]) << "row " << i + 1 << ": " << got.substr(0, 80) << " for "
                                  << want[i].substr(0, 80);
    }
  }
}

// A 1024-byte page file: table t on page 2 with three short rows and a
// fourth whose 4000-byte text runs over overflow pages 3 to 5.
class DamagedPageTest : public DbPageReaderTest {
 public:
  void SetUp() override {
    DbPageReaderTest::SetUp();
    PageReaderShell(Host(),
                    "PRAGMA page_size=1024; CREATE TABLE t(a, b);"
                    "INSERT INTO t VALUES(1,'one'),(2,'two'),(3,'three'),(4,printf('%.4000c','x'));\n",
                    device_.base());
    bytes_ = PageReaderFile(Host());
    ASSERT_EQ(5u * 1024, bytes_.size());
  }
  size_t Page(int n) const { return static_cast<size_t>(n - 1) * 1024; }
  // Offset of cell i of page 2.
  size_t Cell(int i) const {
    const size_t p = Page(2) + 8 + 2 * static_cast<size_t>(i);
    return Page(2) + (static_cast<unsigned char>(bytes_[p]) << 8 | static_cast<unsigned char>(bytes_[p + 1]));
  }
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  }
  std::string bytes_;
};

TEST_F(DamagedPageTest, DamagedValuesAreRefusedAndTheRestReads) {
  // The fourth cell: payload size (2 bytes), rowid (1), then the local part
  // and the first overflow page's number at the end of it.
  const struct {
    const char* legend;
    std::function<void(DamagedPageTest&)> damage;
    int rows;  // rows read from page 2
    int bad;
    int partial = 0;  // of the rows, those whose records are not whole
  } cases[] = {
      {"intact", [](DamagedPageTest&) {}, 4, 0},
      {"a cell pointer past the page",
       [](DamagedPageTest& t) {
         t.bytes_[t.Page(2) + 8] = '\xff';
         t.bytes_[t.Page(2) + 9] = '\xf0';
       },
       3, 1},
      {"a cell pointer into the pointer array",
       [](DamagedPageTest& t) {
         t.bytes_[t.Page(2) + 8] = 0;
         t.bytes_[t.Page(2) + 9] = 2;
       },
       3, 1},
      {"a record header longer than its payload",
       [](DamagedPageTest& t) { t.bytes_[t.Cell(1) + 2] = '\x7f'; }, 3, 1},
      // Of the first values, 1 is stored as serial type 9 (no bytes), 2 as
      // type 1 (one byte).
      {"a reserved serial type, which SQLite reads as NULL", [](DamagedPageTest& t) { t.bytes_[t.Cell(0) + 3] = 10; },
       4, 0},
      {"a reserved serial type where a value of one byte stood, its byte left over",
       [](DamagedPageTest& t) { t.bytes_[t.Cell(1) + 3] = 11; }, 4, 0, 1},
      {"a payload longer than the file",
       [](DamagedPageTest& t) {
         t.bytes_[t.Cell(3)] = '\xff';
         t.bytes_[t.Cell(3) + 1] = '\x7f';
       },
       3, 1},
      {"an overflow chain that comes back to itself", [](DamagedPageTest& t) { t.Put32(t.Page(4), 3); }, 3,
       1},
      {"an overflow page number outside the file",
       [](DamagedPageTest& t) {
         // The local part ends where the cell's first overflow number starts.
         for (size_t at = t.Cell(3); at + 4 <= t.Page(3); ++at)
           if (t.bytes_.compare(at, 4, std::string("\0\0\0\3", 4)) == 0) t.Put32(at, 0xFFFFFFF0u);
       },
       3, 1},
      {"a cell pointer repeating another",
       [](DamagedPageTest& t) {
         t.bytes_[t.Page(2) + 10] = t.bytes_[t.Page(2) + 8];
         t.bytes_[t.Page(2) + 11] = t.bytes_[t.Page(2) + 9];
       },
       3, 1},
      {"a cell pointer into another cell, where its text reads as a cell",
       [](DamagedPageTest& t) {
         // Inside the fourth cell's text (after its head of 3 bytes, record
         // header of 4 and first value): payload 3, rowid 9, a record of one
         // 1-byte integer.
         const size_t fake = t.Cell(3) + 20;
         t.bytes_.replace(fake, 5, std::string("\x03\x09\x02\x01\x2a", 5));
         t.bytes_[t.Page(2) + 10] = static_cast<char>((fake - t.Page(2)) >> 8);
         t.bytes_[t.Page(2) + 11] = static_cast<char>(fake - t.Page(2));
       },
       3, 1},
      {"a payload size a byte too long, running the cell into its neighbour, which is read",
       [](DamagedPageTest& t) { ++t.bytes_[t.Cell(1)]; }, 3, 1},
      {"more cells than the page holds",
       [](DamagedPageTest& t) {
         t.bytes_[t.Page(2) + 3] = '\xff';
         t.bytes_[t.Page(2) + 4] = '\xff';
       },
       0, 0},
  };
  const std::string intact = bytes_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    bytes_ = intact;
    c.damage(*this);
    std::ofstream(Host(), std::ios::binary | std::ios::trunc) << bytes_;
    DbPageReader reader;
    ASSERT_TRUE(reader.Open(L"\\t.db"));
    const DbPageReader::Page page = reader.Read(2);
    EXPECT_EQ(c.rows, static_cast<int>(page.rows.size()));
    EXPECT_EQ(c.bad, page.badCells);
    int partial = 0;
    for (const auto& row : page.rows) {
      EXPECT_EQ(2u, row.values.size());
      partial += !row.whole;
    }
    EXPECT_EQ(c.partial, partial);
  }
}

// Restores the readers' budget and read hook however a test ends.
struct ReaderSettings {
  ~ReaderSettings() {
    DbPageReader::SetPageBudget(0);
    DbPageReader::SetReadHook(nullptr);
  }
};

TEST_F(DamagedPageTest, PageOverItsBudgetOrWhoseReadFailsIsDamageNeverAnException) {
  ReaderSettings restore;
  std::ofstream(Host(), std::ios::binary | std::ios::trunc) << bytes_;
  // What page 2's rows hold, as the budget counts it.
  size_t holds = 0;
  {
    DbPageReader reader;
    ASSERT_TRUE(reader.Open(L"\\t.db"));
    const DbPageReader::Page page = reader.Read(2);
    ASSERT_EQ(4u, page.rows.size());
    for (const DbPageReader::Row& row : page.rows) {
      holds += sizeof(DbPageReader::Row);
      for (const DbPageReader::Value& v : row.values) holds += sizeof(DbPageReader::Value) + v.bytes.size();
    }
  }
  const std::string intact = bytes_;
  // The fourth cell's record header made longer than its payload: a bad
  // cell once its payload of 4 kB is read.
  bytes_[Cell(3) + 3] = '\xff';
  bytes_[Cell(3) + 4] = '\x7f';
  const std::string unreadable = bytes_;
  const struct {
    const char* legend;
    size_t budget;
    std::function<void(uint32_t)> hook;
    bool damaged;
    const std::string& file;
    int rows = 4;
  } cases[] = {
      {"a budget of just what the rows hold", holds, nullptr, false, intact},
      {"a byte less", holds - 1, nullptr, true, intact},
      {"a payload over what is left, never read", 2048, nullptr, true, unreadable},
      {"a payload within it, read, its record bad", 5000, nullptr, false, unreadable, 3},
      {"an allocation that fails", 0, [](uint32_t) { throw std::bad_alloc(); }, true, intact},
      {"another exception", 0, [](uint32_t) { throw std::runtime_error("read"); }, true, intact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::ofstream(Host(), std::ios::binary | std::ios::trunc) << c.file;
    DbPageReader::SetPageBudget(c.budget);
    DbPageReader reader;
    ASSERT_TRUE(reader.Open(L"\\t.db"));
    DbPageReader::SetReadHook(c.hook);
    DbPageReader::Page page;
    EXPECT_NO_THROW(page = reader.Read(2));
    EXPECT_EQ(DbPageReader::Kind::kTableLeaf, page.kind);
    EXPECT_EQ(c.damaged, page.damaged);
    EXPECT_EQ(c.damaged ? 0 : c.rows, static_cast<int>(page.rows.size()));
    EXPECT_EQ(c.damaged ? 4 : 4 - c.rows, page.badCells);
    // The reader goes on: the page reads whole once its read can.
    DbPageReader::SetReadHook(nullptr);
    if (c.hook) {
      EXPECT_EQ(4u, reader.Read(2).rows.size());
    }
  }
}

TEST_F(DbPageReaderTest, RowidsOfEveryVarintLength) {
  // The last three take nine bytes, the ninth holding eight bits.
  const std::vector<int64_t> rowids = {1, 127, 128, 16384, int64_t{1} << 55, -1, int64_t{1} << 56,
                                       INT64_MAX};
  std::string values;
  for (int64_t id : rowids) values += std::string(values.empty() ? "" : ",") + "(" + std::to_string(id) + ",1)";
  PageReaderShell(Host(), "CREATE TABLE t(v); INSERT INTO t(rowid, v) VALUES" + values + ";\n", device_.base());
  DbPageReader reader;
  ASSERT_TRUE(reader.Open(L"\\t.db"));
  std::vector<int64_t> got;
  for (const DbPageReader::Row& row : ReadAll(reader)) got.push_back(row.rowid);
  std::vector<int64_t> sorted = rowids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, got);
}

TEST_F(DbPageReaderTest, RecordsWiderThanSqliteAllowsGiveAsManyValuesAsItTakes) {
  // A 64 KiB page file whose page 2, the table's leaf, holds a record of as
  // many values as SQLite takes and one of a value more.
  PageReaderShell(Host(), "PRAGMA page_size=65536; CREATE TABLE t(v);\n", device_.base());
  std::string bytes = PageReaderFile(Host());
  bytes.resize(65536);
  bytes += dbpagebytes::LeafPage(65536,
                                 {{1, dbpagebytes::NullRecord(DbPageReader::kMaxColumns)},
                                  {2, dbpagebytes::NullRecord(DbPageReader::kMaxColumns + 1)}},
                                 2);
  std::ofstream(Host(), std::ios::binary | std::ios::trunc) << bytes;
  DbPageReader reader;
  ASSERT_TRUE(reader.Open(L"\\t.db"));
  const DbPageReader::Page page = reader.Read(2);
  ASSERT_EQ(2u, page.rows.size());
  EXPECT_TRUE(page.rows[0].whole);
  EXPECT_EQ(DbPageReader::kMaxColumns, page.rows[0].values.size());
  EXPECT_FALSE(page.rows[1].whole);
  EXPECT_EQ(DbPageReader::kMaxColumns, page.rows[1].values.size());
}

TEST_F(DamagedPageTest, DamagedHeaderAndFreelistStillRead) {
  // The header overwritten: the page size is found from the pages.
  std::string bytes = bytes_;
  for (size_t i = 0; i < 100; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
  std::ofstream(Host(), std::ios::binary | std::ios::trunc) << bytes;
  DbPageReader reader;
  ASSERT_TRUE(reader.Open(L"\\t.db"));
  EXPECT_EQ(1024u, reader.PageSize());
  EXPECT_EQ(4u, reader.Read(2).rows.size());
  reader.Close();

  // A freelist trunk that names itself as the next trunk ends.
  std::ofstream(Host(), std::ios::binary | std::ios::trunc) << bytes_;
  PageReaderShell(Host(), "DELETE FROM t WHERE rowid=4;\n", device_.base());
  bytes = PageReaderFile(Host());
  ASSERT_GT(bytes.size(), 100u);
  const uint32_t trunk = static_cast<unsigned char>(bytes[32]) << 24 |
                         static_cast<unsigned char>(bytes[33]) << 16 |
                         static_cast<unsigned char>(bytes[34]) << 8 | static_cast<unsigned char>(bytes[35]);
  ASSERT_GE(trunk, 2u);
  for (int i = 0; i < 4; ++i)
    bytes[(trunk - 1) * 1024 + static_cast<size_t>(i)] = static_cast<char>(trunk >> (24 - 8 * i));
  std::ofstream(Host(), std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_TRUE(reader.Open(L"\\t.db"));
  EXPECT_EQ(3u, reader.FreelistPages().size());  // the trunk and the two other overflow pages
  EXPECT_EQ(3u, reader.Read(2).rows.size());

  // Not one page: nothing to read.
  std::ofstream(Host(), std::ios::binary | std::ios::trunc) << std::string(300, 'x');
  EXPECT_FALSE(reader.Open(L"\\t.db"));
}

}  // namespace
