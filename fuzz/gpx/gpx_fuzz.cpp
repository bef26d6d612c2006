/*
 * gpx_fuzz.cpp — the GPX track reader and the in-place rewrite on any bytes.
 *
 * Each input is stored as a track file in a temporary device root and read
 * whole, head only and points only; the reads must leave the file as it
 * was.  Then the file is renamed, its head changed and its first segment
 * reversed in place; when that succeeds the file must read back.  Crashes,
 * sanitizer reports and broken properties abort.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "CGpxFile.h"
#include "platform/testing/TempDeviceRoot.h"
#include "FuzzHarness.h"

namespace {

using fuzzharness::Device;
using fuzzharness::Check;

const std::wstring kPath = L"\\ResidentFlash\\UserData\\Track\\fuzz.gpx";
const std::string kHost = "ResidentFlash/UserData/Track/fuzz.gpx";

// Deepest element nesting of a plain UTF-8 document as the parser builds
// it, walked without recursion; -1 when it does not parse.
int ParsedDepth(const std::string& bytes) {
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back(0);
  rapidxml::xml_document<char> doc;
  try {
    doc.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
  } catch (const rapidxml::parse_error&) {
    return -1;
  }
  int deepest = 0;
  std::vector<std::pair<const rapidxml::xml_node<char>*, int>> todo{{&doc, 0}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (depth > deepest) deepest = depth;
    for (auto* c = node->first_node(); c; c = c->next_sibling()) {
      if (c->type() == rapidxml::node_element) todo.push_back({c, depth + 1});
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Device("gpx-fuzz-").Put(kHost, bytes);

  std::vector<TckPt> points;
  GpxTrackData track(points);
  CGpxFile reader;
  const int whole = reader.LoadTrack(kPath, track);
  std::vector<TckPt> none;
  GpxTrackData head(none);
  const int headOk = reader.LoadHeadInfo(kPath, head);
  std::vector<TckPt> only;
  GpxTrackData pointsOnly(only);
  reader.LoadPoints(kPath, pointsOnly);
  Check(Device("gpx-fuzz-").Read(kHost) == bytes, "a read changed the file");
  if (whole || headOk) fuzzharness::Reached();
  if (whole) {
    // Plain UTF-8 input is what the parser saw: the reader's nesting guard
    // (256 levels that hold content, one more for an empty element) must
    // have held however the nesting was disguised.
    if (bytes.find("encoding") == std::string::npos && !bytes.empty() && bytes[0] == '<' &&
        (bytes.size() < 2 || bytes[1] != 0)) {
      Check(ParsedDepth(bytes) <= 257, "nesting deeper than the guard allows was parsed");
    }
    Check(track.count == points.size(), "count differs from the points read");
    for (const TckPt& p : points) {
      Check(p.latitude >= -90 && p.latitude <= 90 && p.longitude >= -180 && p.longitude <= 180,
            "a point out of range was kept");
    }
  }
  if (!headOk) return 0;

  GpxTrackData want(none);
  std::snprintf(want.name, sizeof want.name, "%s", "Fuzz \xE5\xA4\xA9 <&>");
  want.color = 255;
  want.visible = !head.visible;
  want.length = head.length + 1;
  want.startTime = 2147483648LL;
  CGpxFile writer;
  if (writer.UpdateTrack(kPath, want, CGpxFile::kUpdateName | CGpxFile::kUpdateHead | CGpxFile::kReversePoints)) {
    std::vector<TckPt> after;
    GpxTrackData reread(after);
    Check(CGpxFile().LoadHeadInfo(kPath, reread) == 1, "a rewritten file does not read back");
    Check(reread.count == head.count, "a rewrite changed the point count");
    Check(std::strcmp(reread.name, want.name) == 0, "a rewritten name does not read back");
  }
  return 0;
}
