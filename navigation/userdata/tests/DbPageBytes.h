// Test support of the page reader and the recovery: pieces of SQLite's file
// format written byte by byte, for damage SQLite itself never writes (a
// leaf whose pointers repeat, records wider than SQLite allows).
#ifndef NAVIGATION_USERDATA_TESTS_DBPAGEBYTES_H
#define NAVIGATION_USERDATA_TESTS_DBPAGEBYTES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dbpagebytes {

// A varint of the file format: big-endian groups of 7 bits, the ninth byte whole.
inline std::string Varint(uint64_t v) {
  if (v > 0x00FFFFFFFFFFFFFFull) {
    std::string out(9, '\0');
    out[8] = static_cast<char>(v & 0xFF);
    v >>= 8;
    for (int i = 7; i >= 0; --i, v >>= 7) out[static_cast<size_t>(i)] = static_cast<char>((v & 0x7F) | 0x80);
    return out;
  }
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>((v & 0x7F) | (out.empty() ? 0 : 0x80)));
    v >>= 7;
  } while (v);
  return out;
}

// The varint at p (its value), its length in *length.
inline uint64_t ReadVarint(const unsigned char* p, size_t* length) {
  uint64_t v = 0;
  for (size_t i = 0; i < 9; ++i) {
    if (i == 8) {
      *length = 9;
      return v << 8 | p[i];
    }
    v = v << 7 | (p[i] & 0x7F);
    if (!(p[i] & 0x80)) {
      *length = i + 1;
      return v;
    }
  }
  return v;
}

// A record of `columns` NULL values: its header alone.
inline std::string NullRecord(size_t columns) {
  // The header's size counts its own varint.
  std::string size = Varint(columns + 1);
  size = Varint(columns + size.size());
  return size + std::string(columns, '\0');
}

// A table leaf page of pageSize bytes: each cell (rowid, record) kept
// whole on the page, laid from the page's end down, and `pointers` cell
// pointers; pointer i leads to cell i % cells, so pointers beyond the
// cells repeat them.
inline std::string LeafPage(size_t pageSize, const std::vector<std::pair<int64_t, std::string>>& cells,
                            size_t pointers) {
  std::string page(pageSize, '\0');
  page[0] = 0x0D;
  page[3] = static_cast<char>(pointers >> 8);
  page[4] = static_cast<char>(pointers);
  std::vector<size_t> at;
  size_t end = pageSize;
  for (const auto& cell : cells) {
    const std::string bytes =
        Varint(cell.second.size()) + Varint(static_cast<uint64_t>(cell.first)) + cell.second;
    end -= bytes.size();
    page.replace(end, bytes.size(), bytes);
    at.push_back(end);
  }
  page[5] = static_cast<char>(end >> 8);
  page[6] = static_cast<char>(end);
  for (size_t i = 0; i < pointers; ++i) {
    const size_t to = at[i % at.size()];
    page[8 + 2 * i] = static_cast<char>(to >> 8);
    page[9 + 2 * i] = static_cast<char>(to);
  }
  return page;
}

}  // namespace dbpagebytes

#endif  // NAVIGATION_USERDATA_TESTS_DBPAGEBYTES_H
