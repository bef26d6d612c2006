/*
 * RecordCorpus_test.cpp — seeded random schemas and rows that the compiler
 * wrote (tools/mapmaker/verify/test_records.py --corpus, run by the build)
 * decoded field by field through the record system and compared with the
 * rows the compiler was given, line for line in the form the Python reader
 * is checked in: row offsets, every field, child sets and the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RecordFixture.h"
#include "sde/CRecordTable.h"

namespace {

// Rebuilds the text form of expected.tsv from decoded rows, so that comparing two vectors of lines
// covers row offsets, field values, child rows and the end position. Each seed has a directory
// whose data.ad and data.p1 are published through the fixture; a schema, a table and a set are
// then opened on them, and DecodeRow turns the current row into lines, calling itself for child
// sets. The first test wants equal lines, while the second feeds in damaged copies and counts only
// how many schemas load or are refused. One table_ serves all the cases of a test, so a case
// closes its files before the next one rewrites them.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Hex(const unsigned char* p, size_t n) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    out += b;
  }
  return out;
}

// One value of type t in 8 bytes, printed as the corpus prints it.
std::string Print(const unsigned char* v, int t) {
  int64_t s = 0;
  uint64_t u = 0;
  // The type picks both width and sign: bytes ff ff print as 65535 for type 2 and as -1 for type
  // 6. Values are copied with memcpy because array elements come from a byte buffer without
  // alignment.
  switch (t) {
    case 1: case 12: case 8: { uint32_t x; std::memcpy(&x, v, 4); u = x; return std::to_string(u); }
    case 2: { uint16_t x; std::memcpy(&x, v, 2); return std::to_string(x); }
    case 3: return std::to_string(v[0]);
    case 4: std::memcpy(&s, v, 8); return std::to_string(s);
    case 5: { int32_t x; std::memcpy(&x, v, 4); return std::to_string(x); }
    case 6: { int16_t x; std::memcpy(&x, v, 2); return std::to_string(x); }
    case 7: return std::to_string(static_cast<int8_t>(v[0]));
    case 9: std::memcpy(&u, v, 8); return std::to_string(u);
  }
  return "?";
}

// The lines of the current row, fields in row order; a variable field's row
// count is the value of the field before it.
void DecodeRow(sde::CRecordSet& set, const sde::ST_RECORD_SUBTABLE* sub, const sde::ST_RECORD_TABLE* table,
               const std::string& prefix, std::vector<std::string>& lines, int depth = 0) {
  // Set only while the field just read gave an integer that can count child rows. A group, string,
  // array or failed read in between clears it.
  bool havePrevious = false;
  int64_t previous = 0;
  for (int i = 0; i < sub->nFieldCount; ++i) {
    const sde::ST_RECORD_FIELD& f = sub->pFields[i];
    const std::string id = prefix + std::to_string(f.nId);
    if (f.nFlags & sde::RF_GROUP) {
      // Each member is read by its own id, and one that fails to read adds no line, so an absent
      // member shows up as a missing line.
      for (int k = 0; k < f.nCount; ++k) {
        unsigned v = 0;
        if (set.GetIntField(f.pSubfields[k].nId, &v, 4, 1))
          lines.push_back(prefix + std::to_string(f.pSubfields[k].nId) + "\t" + std::to_string(v));
      }
      havePrevious = false;
      continue;
    }
    if (f.nFlags & sde::RF_VARIABLE) {
      // The depth limit ends the recursion when sub-tables refer to each other in a circle, which
      // a damaged schema can bring about. The index check guards the pSubTables access below.
      if (!havePrevious || depth > 4 || f.nSubTable >= table->nSubTableCount) continue;
      // Child lines wait here because the rows= line goes before them and its number is known only
      // after the walk.
      std::vector<std::string> childLines;
      int rows = 0;
      // A count of zero or less still prints rows=0, whereas a positive count whose set comes back
      // empty prints nothing.
      if (previous > 0) {
        sde::CRecordSet child;
        set.GetArraySet(child, f.nId, static_cast<int>(previous));
        if (child.IsEmpty()) continue;
        const sde::ST_RECORD_SUBTABLE* cs = &table->pSubTables[f.nSubTable];
        for (; rows < previous && !child.IsEOF(); ++rows) {
          // The prefix grows with each level: field 30 in the second child row of field 12 prints
          // as 12/1/30.
          DecodeRow(child, cs, table, id + "/" + std::to_string(rows) + "/", childLines, depth + 1);
          // Leaving here skips ++rows, so the row's lines stay but the count leaves it out.
          if (!child.NextRecord()) break;
        }
      }
      lines.push_back(id + "\trows=" + std::to_string(rows));
      lines.insert(lines.end(), childLines.begin(), childLines.end());
      // havePrevious is left as it is, so a variable field directly after this one takes the same
      // count.
      continue;
    }
    havePrevious = false;
    if (f.nType == sde::RT_STRING || f.nType == sde::RT_WSTRING) {
      int n = 0;
      if (f.nType == sde::RT_STRING) {
        char* text = nullptr;
        if (!set.GetStringField(f.nId, n, text)) continue;
        lines.push_back(id + "\t" + Hex(reinterpret_cast<unsigned char*>(text), static_cast<size_t>(n)));
        EngineHeapFree(text);
      } else {
        unsigned short* text = nullptr;
        if (!set.GetWStringField(f.nId, n, text)) continue;
        std::string bytes;
        // Units are dumped in memory order: on a little-endian host U+0041 prints as 4100.
        for (int k = 0; k < n; ++k) bytes += Hex(reinterpret_cast<unsigned char*>(&text[k]), 2);
        lines.push_back(id + "\t" + bytes);
        EngineHeapFree(text);
      }
      continue;
    }
    const int size = sde::GetRecordTypeSize(f.nType);
    if (f.nFlags & sde::RF_ARRAY) {
      // Elements lie size bytes apart. The 8 spare bytes leave room for Print's widest read at the
      // last element.
      std::vector<unsigned char> buf(static_cast<size_t>(size) * f.nCount + 8);
      if (!set.GetIntArrayField(f.nId, buf.data(), f.nType, f.nCount)) continue;
      std::string line = id + "\t";
      for (int k = 0; k < f.nCount; ++k) line += (k ? "," : "") + Print(&buf[static_cast<size_t>(k) * size], f.nType);
      lines.push_back(line);
      continue;
    }
    unsigned char v[8] = {};
    if (!set.GetIntField(f.nId, v, size > 4 ? 8 : 4, f.nType)) continue;
    lines.push_back(id + "\t" + Print(v, f.nType));
    // Types 8, 9 and 12 are printed but never count rows. Parsing the printed text keeps the sign,
    // so a type 7 byte ff counts as -1.
    if (f.nType <= 7) {
      havePrevious = true;
      previous = std::stoll(Print(v, f.nType));
    }
  }
}

class RecordCorpusTest : public records_test::RecordTest {};

TEST_F(RecordCorpusTest, CompilerWrittenRandomSchemasDecodeAsWritten) {
  const std::string corpus = VALDRIN_TEST_RECORD_CORPUS;
  // A missing count.txt reads as empty text and atoi makes it 0, so the assertion fails rather
  // than letting the test pass without cases.
  const int count = std::atoi(Slurp(corpus + "/count.txt").c_str());
  ASSERT_GT(count, 0) << "no corpus in " << corpus;
  // Data file of each table id the corpus uses.
  const char* files[] = {"data.p2", "data.p3", "data.p4", "data.p5", "data.p6",
                         "data.r1", "data.r2", "data.s1", "data.s2", "data.v1"};
  for (int seed = 0; seed < count; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::string dir = corpus + "/" + std::to_string(seed) + "/";
    std::istringstream expected(Slurp(dir + "expected.tsv"));
    std::string first;
    std::getline(expected, first);
    const int tid = std::stoi(first.substr(first.find('\t') + 1));
    // Keeps tid - 20 inside the ten names of files; table 22, for example, is served as data.p4.
    ASSERT_TRUE(tid >= 20 && tid <= 29);
    const std::string data = Slurp(dir + "data.p1");
    Put("data.ad", Slurp(dir + "data.ad"));
    Put(files[tid - 20], data);
    if (!table_) {
      // Every file the corpus may use exists when the data set's paths are taken.
      for (const char* name : files)
        if (name != files[tid - 20]) Put(name, "");
      Start();
    }
    sde::CRecordSchema schema;
    ASSERT_TRUE(schema.Load(table_, 1));
    sde::CRecordTable table(schema.FindTable(static_cast<unsigned>(tid)), -1);
    ASSERT_TRUE(table.Open());
    sde::CRecordSet set;
    // Key 1 has to name the sub-table at index 0, because DecodeRow walks the fields of
    // pSubTables[0].
    table.OpenSetAt(set, 1, static_cast<int>(data.size()), 0, FALSE);
    ASSERT_FALSE(set.IsEmpty());
    const sde::ST_RECORD_TABLE* t = schema.FindTable(static_cast<unsigned>(tid));
    std::vector<std::string> got;
    while (!set.IsEOF()) {
      const int at = set.GetRowOffset();
      got.push_back("row\t" + std::to_string(at));
      DecodeRow(set, &t->pSubTables[0], t, "", got);
      // An unchanged offset means that the row took no bytes, and going on would loop forever.
      if (!set.NextRecord() || set.GetRowOffset() == at) break;
    }
    got.push_back("end\t" + std::to_string(set.GetRowOffset()));
    std::vector<std::string> want;
    for (std::string line; std::getline(expected, line);) want.push_back(line);
    EXPECT_EQ(got, want);
    // The next seed rewrites both files: let them go.
    table.Close();
    table_->CloseFile(1);
    table_->CloseFile(t->nSlot);
  }
}

// The same cases damaged: schema files cut short or with flipped bytes,
// record files cut or flipped.  Loading fails or decoding ends, without a
// crash, a hang or a read past the data (the sanitizers watch).
TEST_F(RecordCorpusTest, DamagedSchemasAndRecordsFailCleanly) {
  const std::string corpus = VALDRIN_TEST_RECORD_CORPUS;
  const int count = std::min(40, std::atoi(Slurp(corpus + "/count.txt").c_str()));
  ASSERT_GT(count, 0);
  const char* files[] = {"data.p2", "data.p3", "data.p4", "data.p5", "data.p6",
                         "data.r1", "data.r2", "data.s1", "data.s2", "data.v1"};
  for (const char* name : files) Put(name, "");
  Put("data.ad", "");
  Start();
  // The fixed seed repeats the same damage on every run over the same corpus.
  std::mt19937 rng(17);
  int loaded = 0, refused = 0;
  for (int seed = 0; seed < count; ++seed) {
    const std::string dir = corpus + "/" + std::to_string(seed) + "/";
    const std::string expected = Slurp(dir + "expected.tsv");
    const int tid = std::stoi(expected.substr(expected.find('\t') + 1));
    const std::string ad = Slurp(dir + "data.ad"), data = Slurp(dir + "data.p1");
    for (int round = 0; round < 12; ++round) {
      std::string badAd = ad, badData = data;
      // Twelve rounds apply each kind of damage three times; rounds 0, 4 and 8 cut the schema, for
      // instance. A cut drops at least one byte, and the XOR value is never 0, so a single flip
      // always changes its byte.
      switch (round % 4) {
        case 0: badAd.resize(rng() % ad.size()); break;
        case 1: badAd[rng() % badAd.size()] ^= static_cast<char>(1 + rng() % 255); break;
        case 2: if (!badData.empty()) badData.resize(rng() % badData.size()); break;
        default:
          for (int k = 0; k < 3 && !badData.empty(); ++k) badData[rng() % badData.size()] ^= static_cast<char>(1 + rng() % 255);
      }
      Put("data.ad", badAd);
      Put(files[tid - 20], badData);
      sde::CRecordSchema schema;
      const bool ok = schema.Load(table_, 1);
      ++(ok ? loaded : refused);
      const sde::ST_RECORD_TABLE* t = ok ? schema.FindTable(static_cast<unsigned>(tid)) : nullptr;
      // A damaged schema may load and still lack the table or its sub-tables.
      if (t && t->nSubTableCount > 0) {
        sde::CRecordTable table(const_cast<sde::ST_RECORD_TABLE*>(t), -1);
        if (table.Open()) {
          sde::CRecordSet set;
          // The key comes from the loaded schema, since a flipped byte may have changed it.
          table.OpenSetAt(set, t->pSubTables[0].nKey, static_cast<int>(badData.size()), 0, FALSE);
          std::vector<std::string> lines;
          // The cap bounds walks over damaged data; the lines are thrown away, as only reaching
          // the end matters.
          for (int rows = 0; !set.IsEmpty() && !set.IsEOF() && rows < 1000; ++rows) {
            const int at = set.GetRowOffset();
            DecodeRow(set, &t->pSubTables[0], t, "", lines);
            if (!set.NextRecord() || set.GetRowOffset() == at) break;
          }
          table.Close();
        }
        table_->CloseFile(t->nSlot);
      }
      // Also runs after a refused load, so that the next round starts from its own data.ad.
      table_->CloseFile(1);
    }
  }
  // Both counters must move, otherwise either the refusal path or the decoding path was never
  // exercised.
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace
