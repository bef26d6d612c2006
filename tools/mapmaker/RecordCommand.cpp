// mapmaker records SCHEMA.json ROWS.json OUT_DIR [SCHEMA.json ROWS.json OUT_DIR ...]:
// data.ad of a schema description and record files of rows given as JSON,
// for the readers' goldens and property tests.  Several cases in one run
// spare the checks a process start each.
//
// ROWS.json: {"files": {"data.p4": [{"table": 22, "key": 1016, "rows": [...]}, ...]}}
// Each file holds its segments one after another.  OUT_DIR/layout.json
// gives, per file, each segment's start and its rows' offsets in the file.
#include <sys/stat.h>

#include <fstream>

#include "Model.h"
#include "RecordWriter.h"

namespace mapmaker {

namespace {

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw BuildError("cannot write " + path);
}

nlohmann::json ReadJson(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw BuildError("cannot read " + path);
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw BuildError(path + ": " + e.what());
  }
}

}  // namespace

namespace {

void WriteRecords(const std::string& schemaFile, const std::string& rowsFile, const std::string& out) {
  const RecordSchemaDesc schema = LoadRecordSchema(schemaFile);
  const nlohmann::json rows = ReadJson(rowsFile);
  mkdir(out.c_str(), 0755);
  Write(out + "/data.ad", WriteDataAd(schema));
  nlohmann::json layout = nlohmann::json::object();
  const nlohmann::json files = rows.value("files", nlohmann::json::object());
  for (auto& [name, segments] : files.items()) {
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
      throw BuildError("records: file name \"" + name + "\" must be a plain name");
    std::vector<uint8_t> bytes;
    nlohmann::json parts = nlohmann::json::array();
    for (const nlohmann::json& seg : segments) {
      std::vector<uint32_t> offsets;
      const std::vector<uint8_t> part = WriteRecordRows(schema, seg.at("table").get<unsigned>(),
                                                        seg.at("key").get<unsigned>(), seg.at("rows"), &offsets);
      for (uint32_t& o : offsets) o += static_cast<uint32_t>(bytes.size());
      parts.push_back({{"start", bytes.size()}, {"rows", offsets}});
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    Write(out + "/" + name, bytes);
    layout[name] = {{"size", bytes.size()}, {"segments", parts}};
  }
  const std::string text = layout.dump(1) + "\n";
  Write(out + "/layout.json", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int RecordsCommand(const std::vector<std::string>& args) {
  if (args.empty() || args.size() % 3 != 0)
    throw BuildError("records takes a schema description, a rows file and an output folder, once or more");
  for (size_t i = 0; i < args.size(); i += 3) {
    try {
      WriteRecords(args[i], args[i + 1], args[i + 2]);
    } catch (const BuildError& e) {
      // Name the case: the cases before it are written, the rest are not.
      throw BuildError(args[i + 2] + ": " + e.what());
    }
  }
  return 0;
}

}  // namespace mapmaker
