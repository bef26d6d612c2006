// Step M4: the record schema file data.ad from a schema description
// (rules/schema.json), and the generic writer of record tables that the
// search-data steps use.  Shares no code with the engine's record readers.
//
// Schema description (JSON):
//   {"version": [A, B],                       default [196608, 0] (3.0)
//    "tables": [{"id": 22, "subtables": [
//      {"key": 1016, "attributes": 0, "extra": 0, "seeded": [10059],
//       "fields": [
//         {"id": 10058, "type": 2, "group": [{"id": 10815, "bits": 1, "selector": true}, ...]},
//         {"id": 10041, "type": 2},
//         {"id": 10069, "type": 1, "if": [10808, 1]},      present when 10808 = 1
//         {"id": 10043, "type": 2, "if": [10803, 1, 0]},   present when 10803 ≠ 1
//         {"id": 10023, "type": 2, "array": 3},
//         {"id": 10055, "type": 1, "variable": true, "child": 1018}]}]}]}
// One group (id 1) holds every table.  "child" names a sub-table of the
// same table by key; "seeded" lists selectors a reader sets by hand before
// reading a row (values a parent row hands down).
//
// Rows (JSON objects keyed by field id as text): numbers for numeric
// fields (types 12 to 17 also take a hex string of their bytes), text for
// strings (type 10: bytes of the text as given, type 11: UTF-16 units),
// arrays of values for array fields, arrays of rows for child sets.
// Group subfields are given by their own ids.  A conditional field is
// written exactly when its condition holds; a value for an absent field,
// or a missing value of a present one, fails the build.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ByteWriter.h"

namespace mapmaker {

struct RecordField {
  uint16_t id = 0;
  uint32_t flags = 0;
  uint8_t type = 0;
  uint8_t count = 0;  // array elements, group subfields, subfield bits
  uint8_t child = 0;  // sub-table index of a child set
  uint16_t selector = 0;
  uint16_t value = 0;  // bits 0..14 value, bit 15 sense
  std::vector<RecordField> subfields;
};

struct RecordSubTable {
  uint16_t key = 0;
  uint32_t attributes = 0;
  uint16_t extra = 0;
  std::vector<RecordField> fields;
  std::vector<uint16_t> seeded;
  int32_t recordSize = 0;  // computed: the largest row, −1 variable
};

struct RecordTableDesc {
  uint8_t id = 0;
  std::vector<RecordSubTable> subs;
  const RecordSubTable* Find(uint16_t key) const;
};

struct RecordSchemaDesc {
  uint32_t versionA = 0x00030000;
  uint16_t versionB = 0;
  std::vector<RecordTableDesc> tables;
  const RecordTableDesc* Find(unsigned tableId) const;
};

// Parses and checks a description; throws BuildError naming the item.
RecordSchemaDesc ParseRecordSchema(const nlohmann::json& description);
RecordSchemaDesc LoadRecordSchema(const std::string& path);

// Largest size of a type, 0 for the strings and unknown types.
int RecordTypeSize(unsigned type);

// data.ad of the schema.
std::vector<uint8_t> WriteDataAd(const RecordSchemaDesc& schema);
// What data.ad holds, as the dump shows it: version, group 1 with its
// tables, sub-tables (key, attributes, extra, recordSize) and descriptors.
nlohmann::json RecordSchemaJson(const RecordSchemaDesc& schema);

// Rows of one sub-table, one after another; `offsets` receives each row's
// first byte relative to the start of these rows.
std::vector<uint8_t> WriteRecordRows(const RecordSchemaDesc& schema, unsigned tableId, unsigned key,
                                     const nlohmann::json& rows, std::vector<uint32_t>* offsets = nullptr);

}  // namespace mapmaker

namespace mapmaker {
// The "records" command (RecordCommand.cpp).
int RecordsCommand(const std::vector<std::string>& args);
}  // namespace mapmaker
