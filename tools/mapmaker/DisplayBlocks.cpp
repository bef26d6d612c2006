/*
 * Cuts the model's roads, areas and lines into the blocks of each display file and encodes the
 * pieces as binary layers or as JSON. For each file rule, MakeDisplayFiles finds the blocks a
 * feature's box touches, clips the feature to each, simplifies the piece and stores it under block
 * and layer. DisplayLayers later encodes one block's pieces and sorts the layers by id, while the
 * Json functions read the same stored pieces. The name tables must be complete beforehand, because
 * roads store offsets into them.
 */
#include "DisplayBlocks.h"
#include "Rings.h"

#include <algorithm>
#include <cmath>

#include "ByteWriter.h"
#include "DivisionOutlines.h"
#include "Text.h"

namespace mapmaker {
namespace {

// Longest road label in bytes. MakeDisplayFiles cuts labels to this length, and WriteRoadLayer
// fails the build on a longer one.
constexpr size_t kMaxLabel = 51;
constexpr size_t kMaxName2 = 100;  // name 2 of an area stays under this many bytes

// Bytes of code page 936 text kept within `limit`, never splitting a pair.
size_t CutCp936(const std::string& text, size_t limit) {
  size_t kept = 0;
  while (kept < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[kept]);
    // A byte from 0x81 to 0xFE opens a two-byte character if another byte follows; at the very end
    // it counts as a single byte. With a limit of 3, a text of two pairs keeps 2 bytes, since the
    // second pair would end at byte 4.
    const size_t step = c >= 0x81 && c <= 0xFE && kept + 1 < text.size() ? 2 : 1;
    if (kept + step > limit) break;
    kept += step;
  }
  return kept;
}

Rect BoxOf(const std::vector<Point>& pts) {
  // Starts from the first point, so the list must not be empty. Callers drop pieces that are too
  // short before they ask for the box.
  Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const Point& p : pts) {
    r.minX = std::min(r.minX, p.x);
    r.maxX = std::max(r.maxX, p.x);
    r.minY = std::min(r.minY, p.y);
    r.maxY = std::max(r.maxY, p.y);
  }
  return r;
}

// JSON strings have to be UTF-8, which code page 936 bytes in general are not, so they go into the
// dump as hex digits, high half first.
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace

// Clips segment by segment and joins the clipped parts for as long as the line stays inside. A
// line that leaves the rectangle and comes back gives several pieces, each with at least two
// points. Points on the edge count as inside.
std::vector<std::vector<Point>> ClipToRect(const std::vector<Point>& line, const Rect& rect) {
  std::vector<std::vector<Point>> pieces;
  std::vector<Point> current;
  // Closes the current piece. A single point, as left by a line that only touches a corner, is
  // dropped.
  auto flush = [&] {
    if (current.size() >= 2) pieces.push_back(current);
    current.clear();
  };
  auto at = [&](const Point& a, double dx, double dy, double t) {
    Point p{static_cast<int32_t>(std::llround(a.x + t * dx)),
            static_cast<int32_t>(std::llround(a.y + t * dy))};
    // Rounding can put a crossing one unit off the edge; the clamp keeps the stored points within
    // the rectangle.
    p.x = std::clamp(p.x, rect.minX, rect.maxX);
    p.y = std::clamp(p.y, rect.minY, rect.maxY);
    return p;
  };
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const Point& a = line[i];
    const Point& b = line[i + 1];
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    // Liang-Barsky: the parameter range of the segment inside the rectangle.
    double t0 = 0, t1 = 1;
    // The sides come in the order left, right, bottom, top. p is the movement towards the outside
    // of a side and q the distance from a to it, so the line crosses at t = q / p. For x running
    // from 0 to 10 and minX 4, p is -10 and q is -4, so t0 rises to 0.4.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(a.x) - rect.minX, static_cast<double>(rect.maxX) - a.x,
                         static_cast<double>(a.y) - rect.minY, static_cast<double>(rect.maxY) - a.y};
    bool inside = true;
    for (int k = 0; k < 4 && inside; ++k) {
      // The segment runs parallel to this side and has no crossing with it; a negative q means
      // that all of it lies outside.
      if (p[k] == 0) {
        if (q[k] < 0) inside = false;
      } else {
        const double t = q[k] / p[k];
        if (p[k] < 0)
          t0 = std::max(t0, t);
        else
          t1 = std::min(t1, t);
        if (t0 > t1) inside = false;
      }
    }
    if (!inside) {
      flush();
      continue;
    }
    // An end point that was not cut is taken over as it is, and only crossings are computed and
    // rounded. This lets the next segment start exactly where this one ended.
    const Point from = t0 == 0 ? a : at(a, dx, dy, t0);
    const Point to = t1 == 1 ? b : at(a, dx, dy, t1);
    // If the start is not the point stored last, a new piece begins, so no piece bridges a stretch
    // outside the rectangle.
    if (!current.empty() && current.back() != from) flush();
    if (current.empty()) current.push_back(from);
    if (current.back() != to) current.push_back(to);
    // The segment was cut short, so the line leaves the rectangle here and the piece is complete.
    if (t1 < 1) flush();
  }
  flush();
  return pieces;
}

// Cuts the polygon with one side of the rectangle after another (Sutherland-Hodgman), each pass
// working on the result of the last. The ring must come in closed, and goes out closed or empty. A
// ring that reaches into the rectangle in several places stays one ring, its parts joined along
// the edge.
std::vector<Point> ClipRingToRect(const std::vector<Point>& ring, const Rect& rect) {
  struct P {
    double x, y;
  };
  std::vector<P> poly;
  // Leaves out the repeated closing point, because the loop below already pairs the first point
  // with the last.
  for (size_t i = 0; i + 1 < ring.size(); ++i) poly.push_back({double(ring[i].x), double(ring[i].y)});
  // One half-plane at a time: side k keeps points with inside(k, p).
  auto inside = [&](int k, const P& p) {
    switch (k) {
      case 0: return p.x >= rect.minX;
      case 1: return p.x <= rect.maxX;
      case 2: return p.y >= rect.minY;
      default: return p.y <= rect.maxY;
    }
  };
  auto cut = [&](int k, const P& a, const P& b) {
    const double edge = k == 0 ? rect.minX : k == 1 ? rect.maxX : k == 2 ? rect.minY : rect.maxY;
    // Called only when a and b lie on different sides of the edge, so the divisor is not zero.
    // From x 2 to x 10 with the edge at 4, t is 0.25.
    const double t = k < 2 ? (edge - a.x) / (b.x - a.x) : (edge - a.y) / (b.y - a.y);
    return k < 2 ? P{edge, a.y + t * (b.y - a.y)} : P{a.x + t * (b.x - a.x), edge};
  };
  for (int k = 0; k < 4 && !poly.empty(); ++k) {
    std::vector<P> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const P& cur = poly[i];
      const P& prev = poly[(i + poly.size() - 1) % poly.size()];
      const bool in = inside(k, cur), was = inside(k, prev);
      // The crossing goes in before the point, which keeps the ring's order: on entering, both are
      // stored; on leaving, just the crossing.
      if (in != was) out.push_back(cut(k, prev, cur));
      if (in) out.push_back(cur);
    }
    poly.swap(out);
  }
  std::vector<Point> result;
  for (const P& p : poly) {
    // Rounding to whole units can make neighbours equal, so a point that repeats the one before it
    // is skipped.
    Point q{static_cast<int32_t>(std::llround(p.x)), static_cast<int32_t>(std::llround(p.y))};
    q.x = std::clamp(q.x, rect.minX, rect.maxX);
    q.y = std::clamp(q.y, rect.minY, rect.maxY);
    if (result.empty() || result.back() != q) result.push_back(q);
  }
  while (result.size() > 1 && result.back() == result.front()) result.pop_back();
  // Fewer than three points enclose no area, and callers take the empty result as nothing to draw
  // in this block.
  if (result.size() < 3) return {};
  result.push_back(result.front());
  return result;
}

// Douglas-Peucker with an explicit stack in place of recursion. Both ends are kept; the point
// farthest from the line between them is kept too if it lies beyond the tolerance, and the span is
// then split there. Repeated neighbours are removed first, even with a tolerance of 0.
std::vector<Point> Simplify(const std::vector<Point>& line, int tolerance) {
  std::vector<Point> pts;
  for (const Point& p : line)
    if (pts.empty() || pts.back() != p) pts.push_back(p);
  if (tolerance <= 0 || pts.size() <= 2) return pts;
  std::vector<char> keep(pts.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<size_t, size_t>> stack{{0, pts.size() - 1}};
  // Distances are compared squared, which avoids the square root: a tolerance of 5 is tested as
  // 25.
  const double tol2 = static_cast<double>(tolerance) * tolerance;
  while (!stack.empty()) {
    auto [first, last] = stack.back();
    stack.pop_back();
    const double ax = pts[first].x, ay = pts[first].y;
    const double dx = pts[last].x - ax, dy = pts[last].y - ay;
    const double len2 = dx * dx + dy * dy;
    // A span without inner points leaves this at -1, which cannot exceed the tolerance, so the
    // splitting ends there.
    double worst = -1;
    size_t worstAt = first;
    for (size_t i = first + 1; i < last; ++i) {
      const double px = pts[i].x - ax, py = pts[i].y - ay;
      double d2;
      // A closed ring starts with equal ends, so there is no line to measure from and the distance
      // to the end point itself is used. Otherwise the squared cross product is divided by the
      // squared length: from (0,0) to (10,0), the point (5,3) gives 900 / 100 = 9.
      if (len2 == 0) {
        d2 = px * px + py * py;
      } else {
        const double cross = px * dy - py * dx;
        d2 = cross * cross / len2;
      }
      if (d2 > worst) {
        worst = d2;
        worstAt = i;
      }
    }
    if (worst > tol2) {
      keep[worstAt] = 1;
      stack.push_back({first, worstAt});
      stack.push_back({worstAt, last});
    }
  }
  std::vector<Point> out;
  for (size_t i = 0; i < pts.size(); ++i)
    if (keep[i]) out.push_back(pts[i]);
  return out;
}

namespace {

// The country (one area per outer ring of the union of the division rings)
// and the administrative boundaries (every border once) of a file, clipped
// to its blocks and simplified with its tolerance.  The country's name is
// the province's when the rules have one province.
void AddDivisionOutlines(const Model& model, const Rules& rules, const DisplayFileRule& rule, Cp936Encoder& enc,
                         DisplayFile& file, BuildLog& log) {
  const BlockGrid& blocks = file.blocks;
  DisplayArea proto;
  const DivisionRule* province = nullptr;
  int provinces = 0;
  for (const DivisionRule& d : rules.divisions)
    if (d.role == "province") {
      province = &d;
      ++provinces;
    }
  // With no province or several, both names stay empty and the country is drawn unnamed.
  if (provinces == 1) {
    proto.name = province->name;
    proto.name2 = enc.Encode(province->name, "country name 2");
    // Cut to 99 bytes at most, since WriteAreaLayer fails on a longer second name.
    proto.name2.resize(CutCp936(proto.name2, kMaxName2 - 1));
  }
  int holesLeft = 0;
  const std::vector<std::vector<Point>> country = CountryRings(model.divisions, holesLeft);
  size_t areas = 0, lines = 0;
  for (const std::vector<Point>& outer : country)
    for (int block : blocks.BlocksOf(BoxOf(outer))) {
      std::vector<Point> ring = Simplify(ClipRingToRect(outer, blocks.BlockRect(block)), rule.tolerance);
      // The closing point counts, so four entries are a triangle. Smaller remains of clipping and
      // simplifying are dropped.
      if (ring.size() < 4) continue;
      // The layer writers store point counts in 16 bits; failing here names the file, which the
      // writers do not know.
      if (ring.size() > 0xFFFF) throw BuildError(file.name + ": the country has more than 65535 points in one block");
      // Each piece carries the full names, so a country cut into blocks is named in every block it
      // reaches.
      DisplayArea a = proto;
      a.ring = std::move(ring);
      a.rect = BoxOf(a.ring);
      file.areas[block][rule.countryLayer].push_back(std::move(a));
      ++areas;
    }
  for (const std::vector<Point>& border : BoundaryLines(model.divisions))
    for (int block : blocks.BlocksOf(BoxOf(border)))
      for (auto& piece : ClipToRect(border, blocks.BlockRect(block))) {
        std::vector<Point> pts = Simplify(piece, rule.tolerance);
        if (pts.size() < 2) continue;
        if (pts.size() > 0xFFFF) throw BuildError(file.name + ": a boundary of more than 65535 points in one block");
        DisplayLine l;
        l.rect = BoxOf(pts);
        l.points = std::move(pts);
        file.lines[block][rule.boundaryLayer].push_back(std::move(l));
        ++lines;
      }
  log.Add(file.name + ": the country as " + std::to_string(areas) + " area pieces of layer " +
          std::to_string(rule.countryLayer) + " (" + std::to_string(country.size()) + " outer rings, " +
          std::to_string(holesLeft) + " holes not filled by an enclave), the boundaries as " + std::to_string(lines) +
          " line pieces of layer " + std::to_string(rule.boundaryLayer));
}

}  // namespace

std::vector<DisplayFile> MakeDisplayFiles(const Model& model, const Rules& rules, const SheetGrid& grid,
                                          const NameTable& roadNames, const ShortNameTable& shortNames,
                                          Cp936Encoder& enc, BuildLog& log) {
  std::vector<DisplayFile> files;
  int cutLabels = 0, cutNames = 0;
  // Each file starts again from the full model, so the tolerance of one file has no effect on the
  // next.
  for (const DisplayFileRule& rule : rules.displayFiles) {
    DisplayFile file;
    file.name = rule.file;
    // A block size of 0 in the rule makes one block span the longer side of the grid: 12 columns
    // by 7 rows give a span of 12.
    file.blocks = BlockGrid{grid, rule.block ? rule.block : std::max(grid.cols, grid.rows)};
    file.tree = BuildTree(grid, file.blocks.span);
    const BlockGrid& blocks = file.blocks;
    file.sheets.resize(blocks.Count());
    auto holds = [&](int layer) { return std::find(rule.layers.begin(), rule.layers.end(), layer) != rule.layers.end(); };
    for (const Road& road : model.roads) {
      // A layer set on the road itself wins over the table for its highway class. A class missing
      // from the table gives 0, and the road is not drawn under its own layer.
      const int display = road.display ? road.display : [&] {
        auto it = rules.roadDisplay.find(road.highway);
        return it == rules.roadDisplay.end() ? 0 : it->second;
      }();
      // A way of a route (a hiking route) is drawn once more, unnamed and
      // without a road id, in the route's overlay layer.
      auto route = model.routeWays.find(road.wayId);
      // Comes before the test of the road's own layer, so a way that this file does not otherwise
      // show still appears as part of its route.
      if (route != model.routeWays.end() && holds(route->second))
        for (int block : blocks.BlocksOf(BoxOf(road.points)))
          for (auto& piece : ClipToRect(road.points, blocks.BlockRect(block))) {
            DisplayRoad r;
            r.points = Simplify(piece, rule.tolerance);
            if (r.points.size() < 2 || (r.points.size() == 2 && r.points[0] == r.points[1])) continue;
            if (r.points.size() > 0xFFFF)
              throw BuildError("way " + std::to_string(road.wayId) + ": more than 65535 points in one block");
            r.rect = BoxOf(r.points);
            file.sheets[block][route->second].push_back(std::move(r));
          }
      if (!display || !holds(display)) continue;
      DisplayRoad proto;
      proto.wayId = road.wayId;
      // 2 stands for one-way along the points, 3 for one-way against them and 0 for no
      // restriction. The value has to fit the two bits WriteRoadLayer gives it.
      proto.dir = road.oneway > 0 ? 2 : road.oneway < 0 ? 3 : 0;
      if (!road.name.empty()) {
        // at() throws on a name that is not in the table. Both lists grow together, with 0 for a
        // road without a reference, because WriteRoadLayer refuses lists of unequal length.
        proto.longNames.push_back(roadNames.offsetOf.at(road.name));
        proto.shortNames.push_back(road.ref.empty() ? 0 : shortNames.offsetOf.at(road.ref));
      }
      if (!road.ref.empty()) {
        proto.label = enc.Encode(road.ref, "road label of way " + std::to_string(road.wayId));
        const size_t kept = CutCp936(proto.label, kMaxLabel);
        if (kept < proto.label.size()) {
          // Counted once for each file that draws the road, so the logged total can be higher than
          // the number of roads concerned.
          ++cutLabels;
          proto.label.resize(kept);
        }
      }
      for (int block : blocks.BlocksOf(BoxOf(road.points))) {
        // A road that leaves a block and returns gives several records there, each with the full
        // names and label.
        for (auto& piece : ClipToRect(road.points, blocks.BlockRect(block))) {
          DisplayRoad r = proto;
          r.points = Simplify(piece, rule.tolerance);
          // A closed way whose ring shrinks to its two equal end points.
          if (r.points.size() < 2 || (r.points.size() == 2 && r.points[0] == r.points[1])) continue;
          if (r.points.size() > 0xFFFF)
            throw BuildError("way " + std::to_string(road.wayId) + ": more than 65535 points in one block");
          r.rect = BoxOf(r.points);
          file.sheets[block][display].push_back(std::move(r));
        }
      }
    }
    // Sized here, before the loops below and AddDivisionOutlines index them by block id.
    file.areas.resize(blocks.Count());
    file.lines.resize(blocks.Count());
    auto sheetsOf = [&](const std::vector<Point>& pts) { return blocks.BlocksOf(BoxOf(pts)); };
    for (const Feature& f : model.areas) {
      if (!holds(f.layer)) continue;
      DisplayArea proto;
      // The record stores this length in one byte. The first name is refused when it is too long,
      // whereas the second is cut.
      if (Utf16Units(f.name).size() > 255)
        throw BuildError("area " + std::to_string(f.osmId) + ": a name of more than 255 UTF-16 units");
      proto.name = f.name;
      if (!f.name.empty()) {
        proto.name2 = enc.Encode(f.name, "area name 2 of " + std::to_string(f.osmId));
        const size_t kept = CutCp936(proto.name2, kMaxName2 - 1);
        if (kept < proto.name2.size()) {
          ++cutNames;
          proto.name2.resize(kept);
        }
      }
      // Every ring counter-clockwise: the engine fills a layer's rings in
      // one pass by the non-zero rule, where two overlapping rings of
      // opposite turns would leave their overlap empty.
      std::vector<Point> outline = f.points;
      OrientRing(outline, true);
      for (int sheet : sheetsOf(outline)) {
        std::vector<Point> ring = Simplify(ClipRingToRect(outline, blocks.BlockRect(sheet)), rule.tolerance);
        // At least three distinct points, closed.
        if (ring.size() < 4) continue;
        if (ring.size() > 0xFFFF) throw BuildError("area " + std::to_string(f.osmId) + ": more than 65535 points in one block");
        DisplayArea a = proto;
        a.ring = std::move(ring);
        a.rect = BoxOf(a.ring);
        file.areas[sheet][f.layer].push_back(std::move(a));
      }
    }
    for (const Feature& f : model.lines) {
      if (!holds(f.layer)) continue;
      for (int sheet : sheetsOf(f.points))
        for (auto& piece : ClipToRect(f.points, blocks.BlockRect(sheet))) {
          std::vector<Point> pts = Simplify(piece, rule.tolerance);
          if (pts.size() < 2) continue;
          if (pts.size() > 0xFFFF) throw BuildError("line " + std::to_string(f.osmId) + ": more than 65535 points in one block");
          // Layer 3 goes out as plain line records, which have no field for a name.
          if (f.layer == 3) {
            DisplayLine l;
            l.rect = BoxOf(pts);
            l.points = std::move(pts);
            file.lines[sheet][3].push_back(std::move(l));
          } else {
            // Waterways are drawn as roads without a road id or direction,
            // so that their names run along them.
            DisplayRoad r;
            // Uses find and not at, so a line whose name is not in the road name table is drawn
            // unnamed and the build goes on. The 0 keeps the short names paired with the long
            // ones.
            auto name = roadNames.offsetOf.find(f.name);
            if (name != roadNames.offsetOf.end()) {
              r.longNames.push_back(name->second);
              r.shortNames.push_back(0);
            }
            r.rect = BoxOf(pts);
            r.points = std::move(pts);
            file.sheets[sheet][f.layer].push_back(std::move(r));
          }
        }
    }
    // A country layer of 0 leaves both the country and the boundaries out of this file.
    if (rule.countryLayer) AddDivisionOutlines(model, rules, rule, enc, file, log);
    size_t pieces = 0, points = 0;
    for (auto& sheet : file.sheets)
      for (auto& [layer, roads] : sheet) {
        pieces += roads.size();
        for (auto& r : roads) points += r.points.size();
      }
    size_t areaPieces = 0, linePieces = 0;
    for (auto& sheet : file.areas)
      for (auto& [layer, areas] : sheet) areaPieces += areas.size();
    for (auto& sheet : file.lines)
      for (auto& [layer, lines] : sheet) linePieces += lines.size();
    log.Add(file.name + ": " + std::to_string(pieces) + " road and waterway pieces, " + std::to_string(points) +
            " points; " + std::to_string(areaPieces) + " area pieces, " + std::to_string(linePieces) + " line pieces");
    // `blocks` refers into `file`, so nothing may use it after this move.
    files.push_back(std::move(file));
  }
  if (cutLabels) log.Add(std::to_string(cutLabels) + " road labels cut to 51 bytes");
  if (cutNames) log.Add(std::to_string(cutNames) + " area names 2 cut below 100 bytes");
  return files;
}

// Writes fixed records of 36 bytes first and the variable data after them, in the same road order.
// The offsets are worked out from sizes before that data exists, so the sum in the first loop must
// match what the second loop writes.
Bytes WriteRoadLayer(const std::vector<DisplayRoad>& roads) {
  ByteWriter w;
  // With two roads the first geometry starts at byte 72. If that road has 3 points, one name and a
  // 4-byte label, it takes 8 + 8 + 4 bytes and the second starts at 92.
  uint64_t geometry = 36 * roads.size();
  for (const DisplayRoad& r : roads) {
    if (r.points.empty() || r.longNames.size() != r.shortNames.size())
      throw BuildError("road piece without points or with unpaired names");
    w.U32(r.roadId, "road id");
    w.I32(r.rect.minX);
    w.I32(r.rect.maxY);
    w.I32(r.rect.maxX);
    w.I32(r.rect.minY);
    w.U16(r.points.size(), "road point count");
    // The low six bits hold the name count and the top two the direction: one name with direction
    // 2 gives 0x81.
    w.U8(CheckedUnsigned(r.longNames.size(), 63, "road name count") | uint64_t(r.dir & 3) << 6, "road names");
    w.U8(CheckedUnsigned(r.label.size(), kMaxLabel, "road label bytes"), "road label");
    w.U32(CheckedUnsigned(geometry, 0xFFFFFFFF, "road geometry offset"), "road geometry offset");
    // The first point stands in the record in full, so the geometry holds one step fewer than
    // there are points.
    w.I32(r.points[0].x);
    w.I32(r.points[0].y);
    geometry += 4 * (r.points.size() - 1) + 8 * r.longNames.size() + r.label.size();
  }
  for (const DisplayRoad& r : roads) {
    for (size_t i = 1; i < r.points.size(); ++i) {
      // Steps have 16 signed bits, so neighbouring points more than 32767 units apart on one axis
      // stop the build. A larger tolerance drops points and makes the steps longer.
      w.I16(int64_t(r.points[i].x) - r.points[i - 1].x, "road step dx");
      w.I16(int64_t(r.points[i].y) - r.points[i - 1].y, "road step dy");
    }
    for (uint32_t o : r.longNames) w.U32(o, "long name offset");
    for (uint32_t o : r.shortNames) w.U32(o, "short name offset");
    w.Raw(r.label.data(), r.label.size());
  }
  return w.Bytes();
}

// Same scheme as the roads, with records of 32 bytes, but the ring points are written in full and
// not as steps.
Bytes WriteAreaLayer(const std::vector<DisplayArea>& areas) {
  ByteWriter w;
  // For a single area with 4 points, a name of 3 units and a second name of 5 bytes, the points
  // start at 32, the name at 64 and the second name at 70, and the data ends at 75.
  uint64_t at = 32 * areas.size();
  for (const DisplayArea& a : areas) {
    const size_t units = Utf16Units(a.name).size();
    w.I32(a.rect.minX);
    w.I32(a.rect.maxY);
    w.I32(a.rect.maxX);
    w.I32(a.rect.minY);
    w.U16(a.ring.size(), "area point count");
    w.U8(units, "area name 1 length");
    w.U8(CheckedUnsigned(a.name2.size(), kMaxName2 - 1, "area name 2 bytes"), "area name 2 length");
    w.U32(CheckedUnsigned(at, 0xFFFFFFFF, "area points offset"), "area points offset");
    at += 8 * a.ring.size();
    // An empty name gets offset 0 and not the current position, and takes no bytes in the second
    // loop.
    w.U32(units ? at : 0, "area name 1 offset");
    at += 2 * units;
    w.U32(a.name2.empty() ? 0 : at, "area name 2 offset");
    at += a.name2.size();
  }
  for (const DisplayArea& a : areas) {
    for (const Point& p : a.ring) {
      w.I32(p.x);
      w.I32(p.y);
    }
    for (uint16_t u : Utf16Units(a.name)) w.U16(u, "area name 1");
    w.Raw(a.name2.data(), a.name2.size());
  }
  return w.Bytes();
}

Bytes WriteLineLayer(const std::vector<DisplayLine>& lines) {
  ByteWriter w;
  uint64_t at = 24 * lines.size();
  for (const DisplayLine& l : lines) {
    w.I32(l.rect.minX);
    w.I32(l.rect.maxY);
    w.I32(l.rect.maxX);
    w.I32(l.rect.minY);
    w.U16(l.points.size(), "line point count");
    // Two filler bytes bring the record to the 24 bytes on which the offsets are based.
    w.Zeros(2);
    w.U32(CheckedUnsigned(at, 0xFFFFFFFF, "line points offset"), "line points offset");
    at += 8 * l.points.size();
  }
  for (const DisplayLine& l : lines)
    for (const Point& p : l.points) {
      w.I32(p.x);
      w.I32(p.y);
    }
  return w.Bytes();
}

// `sheet` must be a block id of the file, as it is not checked. Each stored layer is encoded with
// its record count. If two kinds share an id they stay separate entries, areas before lines before
// roads, because the sort is stable.
std::vector<DspLayer> DisplayLayers(const DisplayFile& file, int sheet) {
  std::vector<DspLayer> layers;
  if (!file.areas.empty())
    for (auto& [id, areas] : file.areas[sheet])
      layers.push_back(DspLayer{static_cast<uint16_t>(id), static_cast<uint32_t>(areas.size()), WriteAreaLayer(areas)});
  if (!file.lines.empty())
    for (auto& [id, lines] : file.lines[sheet])
      layers.push_back(DspLayer{static_cast<uint16_t>(id), static_cast<uint32_t>(lines.size()), WriteLineLayer(lines)});
  for (auto& [id, roads] : file.sheets[sheet])
    layers.push_back(
        DspLayer{static_cast<uint16_t>(id), static_cast<uint32_t>(roads.size()), WriteRoadLayer(roads)});
  // The directory in ascending layer id, whatever the kind (areas 102..110
  // come after the roads 4..10).
  std::stable_sort(layers.begin(), layers.end(), [](const DspLayer& a, const DspLayer& b) { return a.id < b.id; });
  return layers;
}

// Lists the records in the order WriteAreaLayer writes them, so a decoder's output can be compared
// entry by entry.
nlohmann::json AreaJson(const DisplayFile& file, int sheet) {
  nlohmann::json layers = nlohmann::json::array();
  if (file.areas.empty()) return layers;
  for (auto& [id, areas] : file.areas[sheet]) {
    nlohmann::json records = nlohmann::json::array();
    for (const DisplayArea& a : areas) {
      nlohmann::json pts = nlohmann::json::array();
      for (const Point& p : a.ring) pts.push_back({p.x, p.y});
      records.push_back({{"rect", {a.rect.minX, a.rect.maxY, a.rect.maxX, a.rect.minY}},
                         {"points", pts},
                         {"name", WideToUtf8(a.name)},
                         {"name2", Hex(a.name2)}});
    }
    layers.push_back({{"layer", id}, {"records", records}});
  }
  return layers;
}

nlohmann::json LineJson(const DisplayFile& file, int sheet) {
  nlohmann::json layers = nlohmann::json::array();
  // A file whose line lists were never sized has no blocks to index, and gives an empty list.
  if (file.lines.empty()) return layers;
  for (auto& [id, lines] : file.lines[sheet]) {
    nlohmann::json records = nlohmann::json::array();
    for (const DisplayLine& l : lines) {
      nlohmann::json pts = nlohmann::json::array();
      for (const Point& p : l.points) pts.push_back({p.x, p.y});
      records.push_back({{"rect", {l.rect.minX, l.rect.maxY, l.rect.maxX, l.rect.minY}}, {"points", pts}});
    }
    layers.push_back({{"layer", id}, {"records", records}});
  }
  return layers;
}

// Gives the points in full although the file stores steps after the first one, so a decoder has to
// add up the steps before its output can match.
nlohmann::json DisplayJson(const DisplayFile& file, int sheet) {
  nlohmann::json layers = nlohmann::json::array();
  for (auto& [id, roads] : file.sheets[sheet]) {
    nlohmann::json records = nlohmann::json::array();
    for (const DisplayRoad& r : roads) {
      nlohmann::json pts = nlohmann::json::array();
      for (const Point& p : r.points) pts.push_back({p.x, p.y});
      records.push_back({{"id", r.roadId},
                         {"dir", r.dir},
                         {"rect", {r.rect.minX, r.rect.maxY, r.rect.maxX, r.rect.minY}},
                         {"points", pts},
                         {"long", r.longNames},
                         {"short", r.shortNames},
                         {"label", Hex(r.label)}});
    }
    layers.push_back({{"layer", id}, {"records", records}});
  }
  return layers;
}

}  // namespace mapmaker
