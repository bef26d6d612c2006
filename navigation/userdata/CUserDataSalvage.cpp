/*
 * CUserDataSalvage.cpp — see CUserDataSalvage.h.
 */
#include "userdata/CUserDataSalvage.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "CGisDataDB.h"
#include "platform/Cp936.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"
#include "userdata/DbPageReader.h"

namespace {

using Page = DbPageReader::Page;
using PageKind = DbPageReader::Kind;
using Row = DbPageReader::Row;
using Value = DbPageReader::Value;

// Key bounds of a root page: every id lies above kBelowAll and up to kAboveAll.
constexpr int64_t kBelowAll = std::numeric_limits<int64_t>::min();
constexpr int64_t kAboveAll = std::numeric_limits<int64_t>::max();

// The tables copied, in this order, and whether each takes new ids through
// an id sequence (AUTOINCREMENT).
struct TableSpec {
  const char* name;
  bool sequence;
};
const TableSpec kTables[] = {{"wpt", true},   {"route", true},     {"routePts", false}, {"ipt", true},
                             {"areas", true}, {"areaData", false}, {"areaEnds", false}};

// Columns whose values are ids of another table's rows.
struct Reference {
  const char* table;
  const char* column;
  const char* target;
};
const Reference kReferences[] = {{"routePts", "wpt_id", "wpt"},
                                 {"routePts", "route_id", "route"},
                                 {"areaData", "area_id", "areas"},
                                 {"areaEnds", "area_id", "areas"}};

// A record order beside the new file's, for a file whose schema page is
// lost: an areas table made before its later columns were added to its end.
const char* const kAreasAltered[] = {"id",      "name",  "length", "area",   "areaUnit",
                                     "timeCol", "girth", "price",  "bsloped"};

enum class Affinity { kInteger, kText, kBlob, kReal, kNumeric };

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// SQLite's rule for the affinity of a declared column type.
Affinity AffinityOf(const std::string& declared) {
  const std::string type = Upper(declared);
  const auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
  if (has("INT")) return Affinity::kInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::kText;
  if (has("BLOB") || type.empty()) return Affinity::kBlob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::kReal;
  return Affinity::kNumeric;
}

struct Column {
  std::string name;
  Affinity affinity = Affinity::kBlob;
  bool notNull = false;
  bool hasDefault = false;
  bool rowidAlias = false;  // INTEGER PRIMARY KEY: stored as NULL, the rowid is the value
};

// A page of a table's tree that did not read (or held another table's
// rows): the ids of its key range (lo, hi] are the rows it may have held.
struct Gap {
  int64_t lo, hi;
  bool interior;  // above the tree's leaves: it held no rows itself
};

struct Table {
  std::string name;
  bool sequence = false;
  std::vector<Column> columns;
  std::vector<std::vector<int>>
      layouts;  // record position → column index, −1 for a column the new file lacks
  uint32_t root = 0;
  std::vector<uint32_t> pages;  // leaves holding its rows: its tree's first, in key order
  std::vector<Gap> gaps;
  std::vector<int64_t> found;  // ids of its rows read (copied or not)
  int64_t highest = 0;         // highest id held or referenced by rows read
  size_t fullestLeaf = 0;      // most cells one of its leaves declares
  int badCells = 0;
  int kept = 0;
  int refused = 0;
};

// Whether a value is of a type the column holds as this system writes it
// (REAL columns keep whole numbers as integers).
bool ValueFits(const Column& c, const Value& v) {
  if (c.rowidAlias) return v.kind == Value::kNull;
  if (v.kind == Value::kNull) return !c.notNull;
  switch (c.affinity) {
    case Affinity::kInteger:
      return v.kind == Value::kInt;
    case Affinity::kText:
      return v.kind == Value::kText;
    case Affinity::kBlob:
      return v.kind == Value::kBlob;
    case Affinity::kReal:
      return v.kind == Value::kInt || v.kind == Value::kReal;
    case Affinity::kNumeric:
      return v.kind != Value::kBlob;
  }
  return false;
}

// Whether a record fits a layout of the table.  Strictly: a whole record of
// no more values than the layout has, every column it lacks one that may
// be left to its default, every value of a type its column holds.
// Loosely, as SQLite reads a table's rows: those rules without the types,
// and a record of more fields than the layout is read for its first ones
// (however the rest reads).
bool Fits(const Table& t, const std::vector<int>& layout, const Row& row, bool strict) {
  const size_t n = row.values.size();
  if (!strict && row.fields > layout.size()) return n >= layout.size();
  if (n == 0 || n > layout.size() || !row.whole) return false;
  for (size_t j = 0; j < layout.size(); ++j) {
    if (layout[j] < 0) continue;
    const Column& c = t.columns[static_cast<size_t>(layout[j])];
    if (j >= n) {
      if (c.notNull && !c.hasDefault && !c.rowidAlias) return false;
    } else if (strict && !ValueFits(c, row.values[j])) {
      return false;
    }
  }
  return true;
}

// The first layout of the table the record fits, −1 for none.
int LayoutOf(const Table& t, const Row& row, bool strict) {
  for (size_t l = 0; l < t.layouts.size(); ++l)
    if (Fits(t, t.layouts[l], row, strict)) return static_cast<int>(l);
  return -1;
}

// The column names of a CREATE TABLE statement in the order its records
// store them; empty when it does not read as one.
std::vector<std::string> ColumnNames(const std::string& sql) {
  std::vector<std::string> names;
  size_t at = sql.find('(');
  if (sql.size() > 65536 || at == std::string::npos) return names;
  std::string def;
  const auto finish = [&names, &def] {
    size_t i = def.find_first_not_of(" \t\r\n");
    if (i == std::string::npos) return;
    std::string name;
    const char open = def[i];
    if (open == '"' || open == '`' || open == '[' || open == '\'') {
      const char close = open == '[' ? ']' : open;
      for (++i; i < def.size(); ++i) {
        if (def[i] == close && i + 1 < def.size() && def[i + 1] == close && close != ']') {
          name += close;
          ++i;
        } else if (def[i] == close) {
          break;
        } else {
          name += def[i];
        }
      }
    } else {
      for (; i < def.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(def[i]);
        if (!(std::isalnum(c) || c == '_' || c >= 0x80)) break;
        name += def[i];
      }
      const std::string word = Upper(name);
      if (word == "CONSTRAINT" || word == "PRIMARY" || word == "UNIQUE" || word == "CHECK" ||
          word == "FOREIGN")
        return;
    }
    if (!name.empty()) names.push_back(name);
  };
  int depth = 0;
  for (++at; at < sql.size(); ++at) {
    const char c = sql[at];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // A quoted part goes into the definition whole: its commas and
      // brackets are text.
      const char close = c == '[' ? ']' : c;
      const size_t end = sql.find(close, at + 1);
      if (end == std::string::npos) return {};
      def.append(sql, at, end - at + 1);
      at = end;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) {
      finish();
      return names;
    }
    if (c == ',' && depth == 0) {
      finish();
      def.clear();
      continue;
    }
    def += c;
  }
  return {};
}

// A layout from the damaged file's column names: each name's column in the
// new table, −1 for one it lacks; empty when no name matches.
std::vector<int> LayoutFor(const Table& t, const std::vector<std::string>& names) {
  std::vector<int> layout;
  bool any = false;
  for (const std::string& name : names) {
    int index = -1;
    for (size_t c = 0; c < t.columns.size(); ++c)
      if (SameName(t.columns[c].name, name)) index = static_cast<int>(c);
    any = any || index >= 0;
    layout.push_back(index);
  }
  return any ? layout : std::vector<int>();
}

std::vector<Column> ColumnsOf(CSqliteDB& db, const std::string& table) {
  std::vector<Column> columns;
  CSqliteTData rows;
  if (!db.Prepare(L"SELECT name, type, \"notnull\", dflt_value IS NOT NULL, pk FROM pragma_table_info(?) "
                  L"ORDER BY cid;",
                  rows) ||
      !rows.BindText(1, platform::Utf8ToWide(table)))
    return columns;
  int keys = 0;
  while (rows.MoveToNext()) {
    Column c;
    c.name = platform::WideToUtf8(rows.GetColText(0));
    const std::string type = platform::WideToUtf8(rows.GetColText(1));
    c.affinity = AffinityOf(type);
    c.notNull = rows.GetColInt(2) != 0;
    c.hasDefault = rows.GetColInt(3) != 0;
    c.rowidAlias = rows.GetColInt(4) != 0 && Upper(type) == "INTEGER";
    keys += rows.GetColInt(4) != 0;
    columns.push_back(c);
  }
  // Only a primary key of one INTEGER column is the rowid.
  if (keys > 1)
    for (Column& c : columns) c.rowidAlias = false;
  return columns;
}

struct Leaf {
  uint32_t pgno;
  std::pair<int64_t, int64_t> keys;  // (lo, hi]: what its parents say it holds
};

struct TreeWalk {
  std::vector<Leaf> leaves;  // in key order
  std::vector<Gap> gaps;     // pages that did not read, by key range
};

// Walks a table B-tree from its root, each page once; every page visited
// goes into `visited`.  A tree's leaves all lie at one depth, so a page
// that did not read is known to have been a leaf or above the leaves once
// any leaf of the tree was reached.
TreeWalk Walk(DbPageReader& reader, uint32_t root, std::set<uint32_t>& visited) {
  TreeWalk walk;
  struct Item {
    uint32_t pgno;
    int64_t lo, hi;
    int depth;
  };
  struct Missing {
    Gap gap;
    int depth;
  };
  std::vector<Missing> missing;
  int leafDepth = -1;
  std::vector<Item> stack{{root, kBelowAll, kAboveAll, 0}};
  std::set<uint32_t> seen;
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    const bool inFile = item.pgno >= 1 && item.pgno <= reader.PageCount();
    if (!inFile || !seen.insert(item.pgno).second) {
      missing.push_back({{item.lo, item.hi, false}, item.depth});
      continue;
    }
    visited.insert(item.pgno);
    const Page page = reader.Read(item.pgno, false);
    if (page.kind == PageKind::kTableLeaf) {
      leafDepth = std::max(leafDepth, item.depth);
      walk.leaves.push_back({item.pgno, {item.lo, item.hi}});
    } else if (page.kind == PageKind::kTableInterior) {
      // Children pushed right to left, so leaves come out in key order.
      for (size_t c = page.children.size(); c-- > 0;) {
        const int64_t lo = c == 0 ? item.lo : page.keys[c - 1];
        const int64_t hi = c < page.keys.size() ? page.keys[c] : item.hi;
        stack.push_back({page.children[c], lo, hi, item.depth + 1});
      }
    } else {
      missing.push_back({{item.lo, item.hi, false}, item.depth});
    }
  }
  for (Missing& m : missing) {
    m.gap.interior = leafDepth >= 0 && m.depth < leafDepth;
    walk.gaps.push_back(m.gap);
  }
  return walk;
}

void Raise(int64_t& highest, int64_t id) {
  if (id > highest && id <= CUserDataSalvage::kMaxId) highest = id;
}

// An INSERT OR IGNORE of a row with its rowid and the columns it holds;
// texts are bound as blobs cast to text, so their bytes arrive as stored.
std::wstring InsertSql(const Table& t, const std::vector<const Value*>& byColumn) {
  std::wstring names = L"rowid", values = L"?1";
  int index = 1;
  for (size_t c = 0; c < t.columns.size(); ++c) {
    if (!byColumn[c]) continue;
    names += L"," + CGisDataDB::FormatString(platform::Utf8ToWide(t.columns[c].name));
    const std::wstring param = L"?" + std::to_wstring(++index);
    values += L"," + (byColumn[c]->kind == Value::kText ? L"CAST(" + param + L" AS TEXT)" : param);
  }
  return L"INSERT OR IGNORE INTO " + CGisDataDB::FormatString(platform::Utf8ToWide(t.name)) + L"(" + names +
         L") VALUES(" + values + L");";
}

bool Bind(CSqliteTData& insert, int index, const Value& v) {
  switch (v.kind) {
    case Value::kNull:
      return insert.BindNull(index);
    case Value::kInt:
      return insert.BindInt64(index, v.i);
    case Value::kReal:
      return insert.BindFloat(index, v.r);
    case Value::kText:
    case Value::kBlob:
      return insert.BindBlob(index, v.bytes.data(), static_cast<int>(v.bytes.size()));
  }
  return false;
}

// How the rows of a leaf fit each table: of its rows, those that fit a
// layout strictly, and of those the ones whose records are whole.
struct Fit {
  int strict = 0;
  int whole = 0;
};

std::function<void(const std::string&, int64_t)>& CopyHook() {
  static std::function<void(const std::string&, int64_t)> hook;
  return hook;
}

class Salvage {
 public:
  Salvage(CSqliteDB& to, DbPageReader& reader) : m_to(to), m_reader(reader) {}

  CUserDataSalvage::Result Run();

 private:
  void Prepare();
  void ReadSchema();
  void WalkTables();
  void TakeOrphans();
  // What the copy of a table's rows keeps from row to row: one statement
  // for each set of columns a row holds (a text marked apart, as it is
  // bound cast), the ids copied.
  struct Copying {
    std::map<std::string, std::unique_ptr<CSqliteTData>> statements;
    std::set<int64_t> copied;
    std::string shape;
    std::vector<const Value*> byColumn;
  };
  void Copy(Table& t);
  void CopyRow(Table& t, Row& row, Copying& state);
  void NoteReferences(const Table& t, const std::vector<int>& layout, const Row& row);
  void NoteFreelist();
  void RaiseSequences();
  int64_t LostCount(Table& t) const;
  Table* ByName(const std::string& name);
  Fit FitOf(const Table& t, const Page& page) const;
  // The table (or the id sequence table) that most of a leaf's rows fit,
  // more than half of them; null for none or a tie.
  Table* Owner(const Page& page);
  void Give(Table* owner, uint32_t pgno);

  CSqliteDB& m_to;
  DbPageReader& m_reader;
  std::vector<Table> m_tables;
  Table m_sequenceTable;  // the damaged file's id sequences
  std::vector<uint32_t> m_sequencePages;
  std::map<std::string, std::string> m_schema;  // upper-case table name → CREATE statement
  std::map<std::string, uint32_t> m_roots;      // upper-case table name → root page
  std::set<uint32_t> m_visited;                 // pages of some table's tree
  std::set<uint32_t> m_assigned;                // leaves given to a table
  std::set<uint32_t> m_freelist;
  std::vector<uint32_t> m_unread;  // pages no tree reaches that read as nothing
  int m_unexplained = 0;           // of those, the ones that may have been leaves
};

Table* Salvage::ByName(const std::string& name) {
  for (Table& t : m_tables)
    if (SameName(t.name, name)) return &t;
  return nullptr;
}

void Salvage::Prepare() {
  for (const TableSpec& spec : kTables) {
    Table t;
    t.name = spec.name;
    t.sequence = spec.sequence;
    t.columns = ColumnsOf(m_to, spec.name);
    if (t.columns.empty()) continue;
    m_tables.push_back(std::move(t));
  }
  // sqlite_sequence(name, seq): read for the ids it remembers, not copied.
  m_sequenceTable.name = "sqlite_sequence";
  m_sequenceTable.columns = {Column{"name", Affinity::kText, true, false, false},
                             Column{"seq", Affinity::kInteger, true, false, false}};
  m_sequenceTable.layouts = {std::vector<int>{0, 1}};
}

void Salvage::ReadSchema() {
  // The schema table is the tree at page 1: type, name, tbl_name, rootpage, sql.
  const TreeWalk walk = Walk(m_reader, 1, m_visited);
  for (const Leaf& leaf : walk.leaves) {
    const Page page = m_reader.Read(leaf.pgno);
    for (const Row& row : page.rows) {
      const std::vector<Value>& v = row.values;
      if (v.size() < 5 || v[0].kind != Value::kText || v[0].bytes != "table" || v[1].kind != Value::kText ||
          v[3].kind != Value::kInt || v[3].i < 2 || v[3].i > m_reader.PageCount())
        continue;
      const std::string name = Upper(v[1].bytes);
      if (m_roots.count(name)) continue;
      m_roots[name] = static_cast<uint32_t>(v[3].i);
      if (v[4].kind == Value::kText) m_schema[name] = v[4].bytes;
    }
  }
  for (Table& t : m_tables) {
    const auto sql = m_schema.find(Upper(t.name));
    const std::vector<int> own =
        sql == m_schema.end() ? std::vector<int>() : LayoutFor(t, ColumnNames(sql->second));
    if (!own.empty()) {
      t.layouts.push_back(own);
    } else {
      // No schema to go by: the new file's order, and the earlier orders
      // this system wrote.
      std::vector<int> identity;
      for (size_t c = 0; c < t.columns.size(); ++c) identity.push_back(static_cast<int>(c));
      t.layouts.push_back(identity);
      if (SameName(t.name, "areas")) {
        const std::vector<int> altered =
            LayoutFor(t, std::vector<std::string>(std::begin(kAreasAltered), std::end(kAreasAltered)));
        if (!altered.empty()) t.layouts.push_back(altered);
      }
    }
    const auto root = m_roots.find(Upper(t.name));
    t.root = root == m_roots.end() ? 0 : root->second;
  }
}

Fit Salvage::FitOf(const Table& t, const Page& page) const {
  Fit fit;
  for (const Row& row : page.rows) {
    const int layout = LayoutOf(t, row, true);
    if (layout < 0) continue;
    ++fit.strict;
    fit.whole += row.values.size() == t.layouts[static_cast<size_t>(layout)].size();
  }
  return fit;
}

Table* Salvage::Owner(const Page& page) {
  Table* best = nullptr;
  Fit bestFit;
  bool tie = false;
  const auto consider = [&](Table& t) {
    const Fit fit = FitOf(t, page);
    // Rows shorter than a table's columns come only from columns added
    // later: of tables that fit as many rows, the one whose records are
    // whole wins (a route's three values also fit the first columns of a
    // waypoint).
    if (fit.strict > bestFit.strict || (fit.strict == bestFit.strict && fit.whole > bestFit.whole)) {
      best = &t;
      bestFit = fit;
      tie = false;
    } else if (fit.strict == bestFit.strict && fit.whole == bestFit.whole) {
      tie = true;
    }
  };
  for (Table& t : m_tables) consider(t);
  consider(m_sequenceTable);
  if (tie || !best || bestFit.strict * 2 <= static_cast<int>(page.rows.size())) return nullptr;
  return best;
}

void Salvage::Give(Table* owner, uint32_t pgno) {
  m_assigned.insert(pgno);
  if (owner == &m_sequenceTable)
    m_sequencePages.push_back(pgno);
  else
    owner->pages.push_back(pgno);
}

void Salvage::WalkTables() {
  const auto sequenceRoot = m_roots.find("SQLITE_SEQUENCE");
  if (sequenceRoot != m_roots.end()) {
    const TreeWalk walk = Walk(m_reader, sequenceRoot->second, m_visited);
    for (const Leaf& leaf : walk.leaves)
      if (m_assigned.insert(leaf.pgno).second) m_sequencePages.push_back(leaf.pgno);
  }
  for (Table& t : m_tables) {
    if (!t.root) continue;
    TreeWalk walk = Walk(m_reader, t.root, m_visited);
    t.gaps = std::move(walk.gaps);
    for (const Leaf& leaf : walk.leaves) {
      if (m_assigned.count(leaf.pgno)) continue;
      const Page page = m_reader.Read(leaf.pgno);
      Table* owner = Owner(page);
      if (owner && owner != &t && FitOf(*owner, page).strict > FitOf(t, page).strict) {
        // A page of another table where this one's should be (a misdirected
        // write): its rows are the other's, this page's are lost.
        t.gaps.push_back({leaf.keys.first, leaf.keys.second, false});
        Give(owner, leaf.pgno);
        continue;
      }
      Give(&t, leaf.pgno);
    }
  }
}

void Salvage::TakeOrphans() {
  const std::set<uint32_t> freelist = m_reader.FreelistPages();
  m_freelist = freelist;
  for (uint32_t pgno = 2; pgno <= m_reader.PageCount(); ++pgno) {
    if (m_visited.count(pgno) || m_assigned.count(pgno) || freelist.count(pgno) ||
        m_reader.IsBookkeeping(pgno))
      continue;
    const Page page = m_reader.Read(pgno);
    // A leaf over the reader's budget no longer reads either.
    if (page.kind == PageKind::kUnread || page.damaged) m_unread.push_back(pgno);
    if (page.kind != PageKind::kTableLeaf) continue;
    if (Table* owner = Owner(page)) Give(owner, pgno);
  }
}

void Salvage::NoteReferences(const Table& t, const std::vector<int>& layout, const Row& row) {
  for (const Reference& ref : kReferences) {
    if (!SameName(ref.table, t.name)) continue;
    Table* target = ByName(ref.target);
    if (!target) continue;
    for (size_t j = 0; j < layout.size(); ++j) {
      if (layout[j] < 0 || !SameName(t.columns[static_cast<size_t>(layout[j])].name, ref.column)) continue;
      if (t.columns[static_cast<size_t>(layout[j])].rowidAlias)
        Raise(target->highest, row.rowid);
      else if (j < row.values.size() && row.values[j].kind == Value::kInt)
        Raise(target->highest, row.values[j].i);
    }
  }
}

void Salvage::Copy(Table& t) {
  Copying state;
  state.shape.assign(t.columns.size(), '\0');
  state.byColumn.resize(t.columns.size());
  for (uint32_t pgno : t.pages) {
    Page page;
    size_t done = 0;  // the page's rows copied, refused or left out so far
    try {
      page = m_reader.Read(pgno);
      t.badCells += page.badCells;
      t.fullestLeaf = std::max(t.fullestLeaf, page.rows.size() + static_cast<size_t>(page.badCells));
      for (; done < page.rows.size(); ++done) CopyRow(t, page.rows[done], state);
    } catch (const std::exception&) {
      // An allocation that failed while the page was copied: the rows it
      // had left are lost, and the pages after it are copied as ever.
      t.badCells += static_cast<int>(page.rows.size() - done);
      // Their ids were held all the same.
      for (size_t i = done; i < page.rows.size(); ++i) Raise(t.highest, page.rows[i].rowid);
      for (auto& insert : state.statements)
        if (insert.second && insert.second->HasStatement()) {
          m_to.Reset(*insert.second);
          insert.second->ClearBindings();
        }
    }
  }
}

void Salvage::CopyRow(Table& t, Row& row, Copying& state) {
  if (CopyHook()) CopyHook()(t.name, row.rowid);
  int layout = LayoutOf(t, row, true);
  if (layout < 0) layout = LayoutOf(t, row, false);
  if (layout < 0) {
    ++t.badCells;
    return;
  }
  const std::vector<int>& order = t.layouts[static_cast<size_t>(layout)];
  Raise(t.highest, row.rowid);
  NoteReferences(t, order, row);
  t.found.push_back(row.rowid);
  // The first row of an id wins: its own tree's pages come first.
  if (!state.copied.insert(row.rowid).second) return;
  std::vector<const Value*>& byColumn = state.byColumn;
  std::fill(byColumn.begin(), byColumn.end(), nullptr);
  for (size_t j = 0; j < row.values.size() && j < order.size(); ++j) {
    const int c = order[j];
    if (c >= 0 && !t.columns[static_cast<size_t>(c)].rowidAlias)
      byColumn[static_cast<size_t>(c)] = &row.values[j];
  }
  for (size_t c = 0; c < byColumn.size(); ++c)
    state.shape[c] = static_cast<char>(!byColumn[c] ? 0 : byColumn[c]->kind == Value::kText ? 2 : 1);
  std::unique_ptr<CSqliteTData>& insert = state.statements[state.shape];
  if (!insert) {
    insert.reset(new CSqliteTData);
    m_to.Prepare(InsertSql(t, byColumn).c_str(), *insert);
  }
  bool bound = insert->HasStatement() && insert->BindInt64(1, row.rowid);
  int index = 1;
  for (const Value* v : byColumn)
    if (v) bound = bound && Bind(*insert, ++index, *v);
  // The statement holds its own copy of what was bound: a long value is
  // not held twice while it is written.
  row.values.clear();
  row.values.shrink_to_fit();
  const bool stepped = bound && m_to.SqlStep(*insert) && !insert->IsFailed();
  if (stepped && m_to.GetChanges() == 1) {
    ++t.kept;
  } else {
    // A row the new file refuses (a NOT NULL column without a value).
    ++t.refused;
  }
  if (insert->HasStatement()) {
    m_to.Reset(*insert);
    insert->ClearBindings();
  }
}

void Salvage::NoteFreelist() {
  // Deleted rows are not copied, but their ids were held.
  for (uint32_t pgno : m_freelist) {
    const Page page = m_reader.Read(pgno);
    if (page.kind != PageKind::kTableLeaf) continue;
    Table* owner = Owner(page);
    if (!owner || owner == &m_sequenceTable) continue;
    for (const Row& row : page.rows) {
      const int layout = LayoutOf(*owner, row, true);
      if (layout < 0) continue;
      Raise(owner->highest, row.rowid);
      NoteReferences(*owner, owner->layouts[static_cast<size_t>(layout)], row);
    }
  }
  for (uint32_t pgno : m_sequencePages) {
    const Page page = m_reader.Read(pgno);
    for (const Row& row : page.rows) {
      if (row.values.size() < 2 || row.values[0].kind != Value::kText || row.values[1].kind != Value::kInt)
        continue;
      if (Table* t = ByName(row.values[0].bytes)) Raise(t->highest, row.values[1].i);
    }
  }
  // The pages no tree reaches that read as nothing and hold no row's
  // overflow: each may have been a leaf now lost.
  for (uint32_t pgno : m_unread) m_unexplained += !m_reader.IsOverflow(pgno);
}

// The ids of [from, to] that are none of `known` (sorted, unique).
int64_t Unknown(int64_t from, int64_t to, const std::vector<int64_t>& known) {
  if (from > to) return 0;
  const auto first = std::lower_bound(known.begin(), known.end(), from);
  const auto last = std::upper_bound(known.begin(), known.end(), to);
  return (to - from + 1) - (last - first);
}

int64_t Salvage::LostCount(Table& t) const {
  std::vector<int64_t>& known = t.found;
  std::sort(known.begin(), known.end());
  known.erase(std::unique(known.begin(), known.end()), known.end());
  std::sort(t.gaps.begin(), t.gaps.end(),
            [](const Gap& a, const Gap& b) { return std::tie(a.lo, a.hi) < std::tie(b.lo, b.hi); });
  int64_t lost = 0;   // ids of lost leaves' ranges that no page gave
  int64_t holes = 0;  // ids of lost interior pages' ranges that no page gave
  int64_t done = 0;   // ids up to here are counted
  for (const Gap& gap : t.gaps) {
    const int64_t from = std::max({gap.lo == kBelowAll ? int64_t{1} : gap.lo + 1, int64_t{1}, done + 1});
    const int64_t to = std::min(gap.hi, t.highest);
    if (from > to) continue;
    done = to;
    (gap.interior ? holes : lost) += Unknown(from, to, known);
  }
  // Below a lost interior page the leaves are found page by page: an id
  // none gave is lost only with a leaf that no longer reads (as many as
  // the fullest leaf held for each), else it was deleted before the damage.
  return lost + std::min<int64_t>(holes, static_cast<int64_t>(m_unexplained) * static_cast<int64_t>(t.fullestLeaf));
}

void Salvage::RaiseSequences() {
  for (const Table& t : m_tables) {
    if (!t.sequence || t.highest <= 0) continue;
    const std::wstring name = platform::Utf8ToWide(t.name);
    CSqliteTData update, insert;
    if (m_to.Prepare(L"UPDATE sqlite_sequence SET seq=?1 WHERE name=?2 AND seq<?1;", update) &&
        update.BindInt64(1, t.highest) && update.BindText(2, name))
      m_to.SqlStep(update);
    if (m_to.Prepare(L"INSERT INTO sqlite_sequence(name, seq) SELECT ?2, ?1 WHERE NOT EXISTS "
                     L"(SELECT 1 FROM sqlite_sequence WHERE name=?2);",
                     insert) &&
        insert.BindInt64(1, t.highest) && insert.BindText(2, name))
      m_to.SqlStep(insert);
  }
}

CUserDataSalvage::Result Salvage::Run() {
  CUserDataSalvage::Result result;
  Prepare();
  ReadSchema();
  WalkTables();
  TakeOrphans();
  // A table that was given leaves its tree did not reach had a root above
  // its leaves: a root that no longer reads held no rows itself.
  for (Table& t : m_tables)
    for (Gap& g : t.gaps)
      if (g.lo == kBelowAll && g.hi == kAboveAll && !t.pages.empty()) g.interior = true;
  if (!m_to.BeginTransaction()) {
    result.unwritten = true;
    return result;
  }
  // Every row is copied that the new file takes; one it refuses, or a page
  // whose read or copy fails, is counted and the rest go on, so what was
  // copied is committed.
  for (Table& t : m_tables) Copy(t);
  NoteFreelist();
  RaiseSequences();
  if (!m_to.Commit()) {
    m_to.Rollback();
    result.unwritten = true;
    return result;
  }
  result.read = true;
  for (Table& t : m_tables) {
    const int64_t lost = static_cast<int64_t>(t.badCells) + t.refused + LostCount(t);
    result.tables.push_back(
        {platform::Utf8ToWide(t.name), t.kept, static_cast<int>(std::min<int64_t>(lost, INT_MAX))});
  }
  return result;
}

}  // namespace

CUserDataSalvage::Result CUserDataSalvage::Run(CSqliteDB& to, const std::wstring& damaged) {
  try {
    DbPageReader reader;
    if (!reader.Open(damaged)) return Result();
    return Salvage(to, reader).Run();
  } catch (const std::exception&) {
    // An allocation that failed outside a page's read or copy (the file's
    // header, the trees' walk, the counts): nothing that was written is to
    // take the damaged file's place.
    Result failed;
    failed.unwritten = true;
    return failed;
  }
}

void CUserDataSalvage::SetCopyHook(std::function<void(const std::string&, int64_t)> hook) {
  CopyHook() = std::move(hook);
}
