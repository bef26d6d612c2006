/*
 * Builds the picture files of the map: icon packs rendered from SVG symbols, and drawings of road
 * junctions with turn arrows. CompilePictures drives it all. Major roads are cut into pieces where
 * they share nodes, nodes where three or more pieces meet become junctions, and each junction is
 * drawn pixel by pixel, encoded as BMP and put in a pack. An index then links an entering and a
 * leaving network road to the ids of a background and an arrow. Junction arms point into the
 * vector of pieces, which must therefore stay alive and unchanged until the drawing is done.
 */
#include "Pictures.h"

#include "RoadIds.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ByteWriter.h"

namespace mapmaker {
namespace {

constexpr int kIconSizeB = 16;  // data.b0
constexpr int kIconSizeF = 24;  // data.i1
// Stroke widths in the drawing code are given in pixels for this width and scaled by w / 120 for
// larger pictures.
constexpr int kJunctionWidth = 120;
constexpr int kJunctionHeight = 90;
constexpr int kExpandedScale = 2;  // data.a2 pictures: the first junctions, twice the size
constexpr int kExpandedCount = 4;
constexpr int kMaxInfos = 15;  // 4 bits in the index
constexpr double kViewMetres = 60.0;  // from the centre to the nearest picture edge

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kGround{214, 230, 200};
constexpr Rgb kRoadEdge{96, 96, 104};
constexpr Rgb kRoad{250, 250, 246};
constexpr Rgb kArrow{32, 96, 224};
constexpr Rgb kMagenta{255, 0, 255};

struct Vec {
  double x, y;
};

// Projects p onto the line through a and b and clamps the foot to the segment. For a = (0,0), b =
// (10,0), p = (13,4), t is 1.3 and becomes 1, so the distance is measured to b and is 5. A segment
// of no length gives the distance to a.
double SegmentDistance(Vec p, Vec a, Vec b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

double PolylineDistance(Vec p, const std::vector<Vec>& line) {
  // Larger than any distance in a picture, so the first segment replaces it; an empty line returns
  // it unchanged.
  double best = 1e18;
  if (line.size() == 1) return std::hypot(p.x - line[0].x, p.y - line[0].y);
  for (size_t i = 1; i < line.size(); ++i) best = std::min(best, SegmentDistance(p, line[i - 1], line[i]));
  return best;
}

// Checks on which side of each edge p lies. Mixed signs mean outside, so the corners may run
// either way round, and a point on an edge counts as inside.
bool InTriangle(Vec p, Vec a, Vec b, Vec c) {
  auto side = [](Vec p, Vec a, Vec b) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  const double d1 = side(p, a, b), d2 = side(p, b, c), d3 = side(p, c, a);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

void Put(Raster& r, int x, int y, Rgb c, uint8_t a = 255) {
  uint8_t* p = r.At(x, y);
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = a;
}

// A road piece between two cuts of a major way (the TMC links' pieces), with
// its number in the order (sheet, way, piece) to tell pieces apart.
struct Piece {
  uint32_t id = 0;
  int64_t firstNode = 0, lastNode = 0;
  const Road* road = nullptr;
  size_t start = 0, end = 0;  // point indices of the way
};

// One road of a junction, its points leading away from the junction along
// the whole way (the piece alone may be a few metres long).
struct Arm {
  const Piece* piece;
  // The first point is the junction itself; DrawArrow relies on this when it joins two arms.
  std::vector<Point> outward;
  bool atStart;  // the arm leaves from the piece's first point
};

struct Junction {
  int sheet;
  int64_t node;
  Point at;
  std::vector<Arm> arms;
};

// The network road next to the junction on the arm's side: the road of the
// arm's way that starts (or ends) at the junction's point of the way.
uint32_t NetworkRoadAt(const RoadsAtWayNodes& atNodes, const Arm& arm) {
  const Piece& p = *arm.piece;
  // The lookup key is the way, the index of the point in it, and whether the road starts or ends
  // there. A point with no such road gives kNoRoad, which CompilePictures counts as off the
  // network.
  auto it = arm.atStart ? atNodes.find(std::make_tuple(p.road->wayId, p.start, true))
                    : atNodes.find(std::make_tuple(p.road->wayId, p.end, false));
  return it == atNodes.end() ? kNoRoad : it->second;
}

// Counts how often major roads use each node, cuts the roads at shared nodes, and gathers at each
// such node the arms that leave it. The junctions returned hold pointers into pieces, so the
// caller must keep that vector unchanged.
std::vector<Junction> FindJunctions(const Model& model, const DataSetPlan& plan, int majorMaxClass,
                                    std::vector<Piece>& pieces) {
  std::map<int64_t, int> uses;
  std::map<int64_t, Point> where;
  std::vector<const Road*> major;
  for (auto& r : model.roads) {
    if (r.roadClass < 0 || r.roadClass > majorMaxClass) continue;
    major.push_back(&r);
    size_t n = r.nodeIds.size();
    // A closed way names its first node again at the end. Counting it once keeps a lone loop from
    // looking like two roads that meet.
    if (n > 1 && r.nodeIds.front() == r.nodeIds.back()) --n;
    for (size_t i = 0; i < n; ++i) {
      ++uses[r.nodeIds[i]];
      where[r.nodeIds[i]] = r.points[i];
    }
  }
  struct Cut {
    int sheet;
    int64_t way;
    int index;
    const Road* road;
    size_t start, end;
    bool operator<(const Cut& o) const { return std::tie(sheet, way, index) < std::tie(o.sheet, o.way, o.index); }
  };
  std::vector<Cut> cuts;
  for (const Road* r : major) {
    int index = 0;
    size_t start = 0;
    for (size_t i = 1; i < r->points.size(); ++i) {
      // A cut falls at the last point and at each node used at least twice. A way A, B, C, D that
      // shares only B becomes the pieces A-B and B-D.
      if (i + 1 != r->points.size() && uses[r->nodeIds[i]] < 2) continue;
      const int sheet = plan.grid.SheetOf(r->points[start]);
      // A piece belongs to the sheet of its first point and is dropped if that lies on no sheet.
      // Its index is still used up, so the others keep their order.
      if (sheet >= 0) cuts.push_back({sheet, r->wayId, index, r, start, i});
      ++index;
      start = i;
    }
  }
  // Sorting comes before numbering, so the piece numbers do not depend on the order of the roads
  // in the model.
  std::sort(cuts.begin(), cuts.end());
  std::map<int, uint32_t> numberInSheet;
  pieces.clear();
  pieces.reserve(cuts.size());
  for (auto& c : cuts) {
    Piece p;
    // The sheet fills the low 17 bits and the running number within the sheet sits above them: the
    // third piece of sheet 5 gets 5 + (2 << 17) = 262149.
    p.id = static_cast<uint32_t>(c.sheet) | numberInSheet[c.sheet]++ << 17;
    p.firstNode = c.road->nodeIds[c.start];
    p.lastNode = c.road->nodeIds[c.end];
    p.road = c.road;
    p.start = c.start;
    p.end = c.end;
    pieces.push_back(std::move(p));
  }
  std::map<int64_t, std::vector<Arm>> arms;
  // Arms store the addresses of pieces, so this loop may start only once the vector is complete.
  for (auto& p : pieces) {
    const std::vector<Point>& way = p.road->points;
    if (uses[p.firstNode] >= 2)
      arms[p.firstNode].push_back({&p, std::vector<Point>(way.begin() + static_cast<long>(p.start), way.end()), true});
    // At its last point an arm runs backwards along the way. For a way of 10 points and a piece
    // ending at index 6, three reversed points are skipped and the arm starts at 6.
    if (uses[p.lastNode] >= 2)
      arms[p.lastNode].push_back(
          {&p, std::vector<Point>(way.rbegin() + static_cast<long>(way.size() - 1 - p.end), way.rend()), false});
  }
  std::vector<Junction> out;
  for (auto& [node, list] : arms) {
    const int sheet = plan.grid.SheetOf(where[node]);
    std::set<const Piece*> distinct;
    // A looping piece adds two arms to the list but one entry to this set.
    for (auto& a : list) distinct.insert(a.piece);
    // Three roads at least: a way looping back to where it started (a
    // turning circle) counts once.
    if (distinct.size() < 3 || sheet < 0) continue;
    out.push_back({sheet, node, where[node], list});
  }
  // The order by sheet and node decides the picture ids and the colour depths handed out later, so
  // it has to be the same on each run.
  std::sort(out.begin(), out.end(), [](const Junction& a, const Junction& b) {
    return std::tie(a.sheet, a.node) < std::tie(b.sheet, b.node);
  });
  return out;
}

// Picture coordinates of a map point: the junction in the middle, north up,
// kViewMetres from the centre to the nearer edge.
struct Projection {
  Point centre;
  double perUnitX, perUnitY;
  int width, height;
  Projection(Point c, int w, int h) : centre(c), width(w), height(h) {
    const double metresPerUnitY = 1.1132;  // 1e-5 degree of latitude
    const double lat = c.y * 1e-5 * M_PI / 180.0;
    // For a 120 x 90 picture, 45 pixels cover 60 m, or about 53.9 units, which gives about 0.835
    // pixels per unit.
    perUnitY = (std::min(w, h) / 2.0) / (kViewMetres / metresPerUnitY);
    // A degree of longitude shrinks with the cosine of the latitude; at 60 degrees a unit east is
    // half as wide as a unit north is high.
    perUnitX = perUnitY * std::cos(lat);
  }
  Vec operator()(Point p) const {
    // Pixel rows count downwards, so the northward difference is subtracted.
    return {width / 2.0 + (p.x - centre.x) * perUnitX, height / 2.0 - (p.y - centre.y) * perUnitY};
  }
};

std::vector<Vec> Project(const Projection& proj, const std::vector<Point>& pts) {
  std::vector<Vec> v;
  for (auto& p : pts) v.push_back(proj(p));
  return v;
}

// The first `length` pixels of a line.
std::vector<Vec> Head(const std::vector<Vec>& line, double length) {
  // Needs at least one point. Whole segments are taken until the rest of the length falls inside
  // one, which is then cut. Through (0,0), (10,0), (30,0) a length of 15 leaves 5 of 20 for the
  // second segment and ends at (15,0). A shorter line comes back whole.
  std::vector<Vec> out{line[0]};
  for (size_t i = 1; i < line.size() && length > 0; ++i) {
    const double d = std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    if (d >= length) {
      const double t = length / d;
      out.push_back({line[i - 1].x + t * (line[i].x - line[i - 1].x), line[i - 1].y + t * (line[i].y - line[i - 1].y)});
      break;
    }
    out.push_back(line[i]);
    length -= d;
  }
  return out;
}

// Colours each pixel by its distance to the nearest arm. Taking the minimum over all arms first
// keeps the edge of one road from being drawn across another where they meet.
Raster DrawBackground(const Junction& j, int w, int h) {
  Projection proj(j.at, w, h);
  const double scale = w / static_cast<double>(kJunctionWidth);
  std::vector<std::vector<Vec>> lines;
  for (auto& a : j.arms) lines.push_back(Project(proj, a.outward));
  Raster r(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distances are measured from the middle of the pixel.
      const Vec p{x + 0.5, y + 0.5};
      double d = 1e18;
      for (auto& l : lines) d = std::min(d, PolylineDistance(p, l));
      // At normal size the road is 9 pixels wide with an edge of 2 on each side. Just three
      // colours occur, well within the palette limit of an 8-bit BMP.
      Put(r, x, y, d <= 4.5 * scale ? kRoad : d <= 6.5 * scale ? kRoadEdge : kGround);
    }
  return r;
}

// The way from `from` into the junction and out along `to`, with a head at
// its end.  24-bit arrows keep magenta where nothing is drawn; 32-bit ones
// are transparent there, with a half-transparent rim.
Raster DrawArrow(const Junction& j, const Arm& from, const Arm& to, int w, int h, bool alpha) {
  Projection proj(j.at, w, h);
  const double scale = w / static_cast<double>(kJunctionWidth);
  // Both halves are cut to 30 pixels. With the 7 pixels of the head, the tip lies at most 37 from
  // the centre, inside the 45 to the nearest edge.
  std::vector<Vec> in = Head(Project(proj, from.outward), 30 * scale);
  std::vector<Vec> out = Head(Project(proj, to.outward), 30 * scale);
  // Arms lead away from the junction, so the incoming one is reversed to run towards it.
  std::vector<Vec> path(in.rbegin(), in.rend());
  // Both halves contain the junction point, so the second copy is left out.
  path.insert(path.end(), out.begin() + 1, out.end());
  const Vec tip0 = path.back(), before = path[path.size() - 2];
  double dx = tip0.x - before.x, dy = tip0.y - before.y;
  const double len = std::hypot(dx, dy);
  // If the last two points coincide there is no direction to follow, and the head points right
  // instead of dividing by zero.
  dx = len > 0 ? dx / len : 1;
  dy = len > 0 ? dy / len : 0;
  const double s = 7 * scale;
  // The tip lies 7 pixels beyond the end of the path, and the two wings 7 pixels to either side of
  // that end.
  const Vec tip{tip0.x + dx * s, tip0.y + dy * s}, left{tip0.x - dy * s, tip0.y + dx * s},
      right{tip0.x + dy * s, tip0.y - dx * s};
  Raster r(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Vec p{x + 0.5, y + 0.5};
      const double d = PolylineDistance(p, path);
      const bool inside = d <= 2.5 * scale || InTriangle(p, tip, left, right);
      if (inside) Put(r, x, y, kArrow);
      else if (alpha && d <= 3.5 * scale) Put(r, x, y, kArrow, 128);
      else if (alpha) Put(r, x, y, {0, 0, 0}, 0);
      else Put(r, x, y, kMagenta);
    }
  return r;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Cairo hands over the PNG in chunks, so each call appends to the Bytes object passed as closure.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int n) {
  static_cast<Bytes*>(closure)->insert(static_cast<Bytes*>(closure)->end(), data, data + n);
  return CAIRO_STATUS_SUCCESS;
}

nlohmann::json EntryJson(uint32_t id, int w, int h, int bits) {
  return {{"id", id}, {"width", w}, {"height", h}, {"bits", bits}};
}

}  // namespace

// Encodes the raster as an uncompressed BMP. Alpha is stored at 32 bits and ignored at the other
// depths.
Bytes WriteBmp(const Raster& r, int bits) {
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) throw BuildError("BMP: bits per pixel must be 8, 16, 24 or 32");
  if (r.width <= 0 || r.height <= 0) throw BuildError("BMP: empty picture");
  std::vector<uint32_t> palette;
  std::map<uint32_t, int> colourIndex;
  if (bits == 8) {
    // The map first collects the distinct colours and then numbers them in ascending order, so the
    // palette does not depend on where a colour first appears.
    for (size_t i = 0; i < r.rgba.size(); i += 4) {
      const uint32_t c = static_cast<uint32_t>(r.rgba[i]) << 16 | r.rgba[i + 1] << 8 | r.rgba[i + 2];
      colourIndex.emplace(c, 0);
    }
    if (colourIndex.size() > 256) throw BuildError("BMP: more than 256 colours for an 8-bit picture");
    for (auto& [c, index] : colourIndex) {
      index = static_cast<int>(palette.size());
      palette.push_back(c);
    }
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and become 16.
  const uint64_t stride = (static_cast<uint64_t>(r.width) * bits / 8 + 3) & ~3ull;
  // The two BMP heads take 14 + 40 bytes, and each palette entry 4. Three colours put the pixels
  // at 66; without a palette they start at 54.
  const uint64_t pixelOffset = 54 + 4 * palette.size();
  const uint64_t size = pixelOffset + stride * r.height;
  ByteWriter w;
  w.Raw("BM", 2);
  w.U32(size, "BMP file size");
  w.U32(0, "reserved");
  w.U32(pixelOffset, "BMP pixel offset");
  w.U32(40, "BMP head size");
  w.I32(r.width);
  w.I32(r.height);  // positive: rows bottom-up
  w.U16(1, "planes");
  w.U16(static_cast<uint64_t>(bits), "bits");
  w.U32(0, "compression");
  w.U32(stride * r.height, "BMP image size");
  // Horizontal and vertical resolution in pixels per metre; 2835 is about 72 per inch.
  w.I32(2835);
  w.I32(2835);
  w.U32(palette.size(), "colours used");
  w.U32(0, "important colours");
  for (uint32_t c : palette) {
    // BMP palette entries run blue, green, red, zero, which is the packed colour from its low byte
    // up.
    const uint8_t e[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0};
    w.Raw(e, 4);
  }
  std::vector<uint8_t> row(stride);
  for (int y = r.height - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < r.width; ++x) {
      const uint8_t* p = r.At(x, y);
      switch (bits) {
        case 8:
          row[x] = static_cast<uint8_t>(colourIndex[static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]]);
          break;
        case 16: {
          // Five bits per channel with the top bit clear, the layout of an uncompressed 16-bit
          // BMP. The colour 250, 250, 246 becomes 31, 31, 30 and packs to 32766.
          const uint16_t v = static_cast<uint16_t>((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3);
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        case 24:
          row[3 * x] = p[2];
          row[3 * x + 1] = p[1];
          row[3 * x + 2] = p[0];
          break;
        default:
          row[4 * x] = p[2];
          row[4 * x + 1] = p[1];
          row[4 * x + 2] = p[0];
          row[4 * x + 3] = p[3];
      }
    }
    w.Raw(row.data(), row.size());
  }
  return w.Bytes();
}

// Writes the count, a 20-byte entry per picture and then the compressed data, with offsets from
// the start of the pack. Two entries put the first data at 4 + 2 * 20 = 44. The data is compressed
// during the first pass, because the entry states its compressed size.
Bytes WritePack(const std::vector<PackEntry>& entries) {
  ByteWriter w;
  w.U32(entries.size(), "pack entry count");
  std::vector<size_t> offsets;
  std::vector<Bytes> packed;
  for (auto& e : entries) {
    if (e.data.empty()) throw BuildError("pack entry " + std::to_string(e.id) + " is empty");
    if (e.data.size() > (16u << 20)) throw BuildError("pack entry " + std::to_string(e.id) + " above 16 MiB");
    w.U32(e.id, "picture id");
    w.U32(0, "unused");
    offsets.push_back(w.ReserveU32());
    packed.push_back(Compress(e.data));
    w.U32(packed.back().size(), "compressed size");
    w.U32(e.data.size(), "uncompressed size");
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    w.PatchU32(offsets[i], w.Size(), "pack data offset");
    w.Raw(packed[i].data(), packed[i].size());
  }
  return w.Bytes();
}

std::vector<IconRule> LoadIconRules(const std::string& rulesDir) {
  std::istringstream in(ReadText(rulesDir + "/icons.tsv"));
  std::vector<IconRule> rules;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Comments and blank lines count too, so an error message gives the line as an editor shows
    // it.
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string cell; std::getline(ls, cell, '\t');) f.push_back(cell);
    const std::string where = "icons.tsv line " + std::to_string(lineNo);
    // At most four digits are let through, so the stoi below can neither fail nor overflow.
    if (f.size() != 3 || f[0].empty() || f[0].find_first_not_of("0123456789") != std::string::npos || f[0].size() > 4)
      throw BuildError(where + ": expected index, svg, what");
    IconRule r{std::stoi(f[0]), f[1], f[2]};
    // The index must equal the position in the list, which refuses gaps and duplicates and makes
    // the index usable as picture id.
    if (r.index != static_cast<int>(rules.size()))
      throw BuildError(where + ": index " + f[0] + " out of order (indices are dense from 0)");
    if (r.svg.find("..") != std::string::npos || r.svg.empty() || r.svg[0] == '/')
      throw BuildError(where + ": the svg must lie below the symbols folder");
    rules.push_back(r);
  }
  if (rules.empty()) throw BuildError("icons.tsv: no icons");
  return rules;
}

// Renders a square SVG to a PNG of size x size pixels. The handle and the cairo objects are
// released by hand, so each throw has to come after the release of what exists by then.
Bytes RenderSvgPng(const std::string& path, int size) {
  GError* error = nullptr;
  RsvgHandle* svg = rsvg_handle_new_from_file(path.c_str(), &error);
  if (!svg) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw BuildError("cannot read the SVG " + path + ": " + why);
  }
  // Icons are square; a symbol of another shape would be stretched or
  // padded, and either would surprise whoever compares it with its SVG.
  double w = 0, h = 0;
  // The call reports false when the SVG has no size that can be turned into pixels; that case is
  // refused along with other shapes.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(svg, &w, &h) || w <= 0 || std::abs(w - h) > 1e-6) {
    g_object_unref(svg);
    throw BuildError("the SVG " + path + " is not square (" + std::to_string(w) + " x " + std::to_string(h) + ")");
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
  const bool drawn = rsvg_handle_render_document(svg, cr, &viewport, &error);
  Bytes png;
  if (drawn) cairo_surface_write_to_png_stream(surface, AppendPng, &png);
  // Everything is released before drawn is examined. The error is a separate object and stays
  // readable until it is freed.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(svg);
  if (!drawn) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw BuildError("cannot render the SVG " + path + ": " + why);
  }
  if (png.empty()) throw BuildError("cannot encode the rendering of " + path);
  return png;
}

Bytes RoadNetworkHead(const Versions& v) {
  ByteWriter w;
  w.Zeros(8);
  w.U32(Versions::kFormat, "format version");
  w.U32(v.DateWord(), "date word");
  w.U16(v.build, "build number");
  w.U16(Versions::kSchema, "schema revision");
  // The fields above take 20 bytes, so 108 zeros fill the head up to 128.
  w.Zeros(128 - w.Size());
  return w.Bytes();
}

// Produces the icon packs, the junction pictures with their index, and the enlarged pictures.
// Beside each file it fills a JSON dump from the same values.
PictureFiles CompilePictures(const std::string& rulesDir, const std::string& symbolsDir, const Model& model,
                             const DataSetPlan& plan, BuildLog& log) {
  PictureFiles out;
  const Rules rules = Rules::Load(rulesDir);

  // Icon packs.
  const std::vector<IconRule> icons = LoadIconRules(rulesDir);
  for (auto [file, size] : {std::pair<const char*, int>{"data.b0", kIconSizeB}, {"data.i1", kIconSizeF}}) {
    std::vector<PackEntry> entries;
    nlohmann::json dump = nlohmann::json::array();
    for (auto& icon : icons) {
      entries.push_back({static_cast<uint32_t>(icon.index), RenderSvgPng(symbolsDir + "/" + icon.svg, size)});
      dump.push_back({{"id", icon.index}, {"width", size}, {"height", size}, {"format", "png"}});
    }
    out.files.push_back({std::string("map/") + file, WritePack(entries), false,
                         std::to_string(size) + " x " + std::to_string(size) +
                             " map icons rendered from CC0 map symbols (rules/icons.tsv)"});
    out.dump[std::string("map/") + file] = {{"entries", dump}};
  }

  // Junction pictures and their index.
  std::vector<Piece> pieces;
  std::vector<Junction> junctions = FindJunctions(model, plan, rules.majorMaxClass, pieces);
  // Roads cut off by the extract's edge may end at the junction itself: a
  // picture is drawn only where every road leaves the junction visibly.
  const size_t found = junctions.size();
  junctions.erase(std::remove_if(junctions.begin(), junctions.end(),
                                 [](const Junction& j) {
                                   Projection proj(j.at, kJunctionWidth, kJunctionHeight);
                                   return std::any_of(j.arms.begin(), j.arms.end(), [&](const Arm& a) {
                                     // The length limit is far beyond any picture, so the whole
                                     // arm is measured. Twelve pixels at 0.75 pixels per metre are
                                     // 16 m.
                                     std::vector<Vec> line = Head(Project(proj, a.outward), 1e9);
                                     double length = 0;
                                     for (size_t i = 1; i < line.size(); ++i)
                                       length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
                                     return length < 12;
                                   });
                                 }),
                  junctions.end());
  if (found != junctions.size())
    log.Add("junction pictures: " + std::to_string(found - junctions.size()) +
            " junctions left out, a road of theirs ending within 12 pixels of the centre");
  std::vector<PackEntry> j2;
  nlohmann::json j2Dump = nlohmann::json::array();
  struct Info {
    uint16_t leaving;
    uint32_t background, arrow;
  };
  // Nested ordered maps, so blocks and road keys come out ascending. The block is the low 17 bits
  // of the road key.
  std::map<uint32_t, std::map<uint32_t, std::vector<Info>>> index;  // block → road key → infos
  int dropped = 0, pairs = 0, offNetwork = 0;
  const RoadsAtWayNodes atNodes = IndexRoadsAtWayNodes(plan.roadOrigins);
  for (size_t n = 0; n < junctions.size(); ++n) {
    const Junction& j = junctions[n];
    const int bits = n % 3 == 0 ? 8 : n % 3 == 1 ? 16 : 24;
    // Ids are positions in j2, shared by backgrounds and arrows. A junction of three arms with
    // different pieces takes 7 ids, one background and six arrows, so the next one starts at 7.
    const uint32_t background = static_cast<uint32_t>(j2.size());
    j2.push_back({background, WriteBmp(DrawBackground(j, kJunctionWidth, kJunctionHeight), bits)});
    j2Dump.push_back(EntryJson(background, kJunctionWidth, kJunctionHeight, bits));
    for (auto& from : j.arms)
      for (auto& to : j.arms) {
        // Skips an arm paired with itself and the two ends of a looping piece.
        if (from.piece == to.piece) continue;
        const bool alpha = pairs++ % 2 == 1;
        const uint32_t arrow = static_cast<uint32_t>(j2.size());
        // The arrow is stored before the network check below, so the pack also holds arrows that
        // no index entry refers to.
        j2.push_back({arrow, WriteBmp(DrawArrow(j, from, to, kJunctionWidth, kJunctionHeight, alpha), alpha ? 32 : 24)});
        j2Dump.push_back(EntryJson(arrow, kJunctionWidth, kJunctionHeight, alpha ? 32 : 24));
        // The network roads on either side of the junction node: the one
        // driven into it along `from` and the one leaving along `to`.
        const uint32_t entering = NetworkRoadAt(atNodes, from), next = NetworkRoadAt(atNodes, to);
        // An info keeps just the number of the leaving road, and its block is taken to be that of
        // the entering one. A pair that crosses blocks cannot be expressed.
        if (entering == kNoRoad || next == kNoRoad || (entering & 0x1FFFF) != (next & 0x1FFFF)) {
          ++offNetwork;
          continue;
        }
        // The entry is created only after the network check, and its first info is accepted, so no
        // road in the index has an empty list.
        std::vector<Info>& infos = index[entering & 0x1FFFF][entering];
        const uint16_t leaving = static_cast<uint16_t>(next >> 17);
        // One answer per (entering, leaving number): the index cannot tell
        // two leaving roads of one number apart, and holds 15 infos a road.
        const bool taken = std::any_of(infos.begin(), infos.end(), [&](const Info& i) { return i.leaving == leaving; });
        if (taken || infos.size() >= kMaxInfos) {
          ++dropped;
          continue;
        }
        infos.push_back({leaving, background, arrow});
      }
  }
  log.Add("synthetic junction pictures: " + std::to_string(junctions.size()) + " junctions of three or more major roads, " +
          std::to_string(pairs) + " arrows; " + std::to_string(dropped) +
          " road pairs left out of data.j1 (leaving number repeated or 15 infos reached), " +
          std::to_string(offNetwork) + " with a road outside the road network");

  ByteWriter j1;
  const Bytes head = RoadNetworkHead(plan.versions);
  j1.Raw(head.data(), head.size());
  // Offsets in the index count from here, behind the 128-byte head, not from the start of the
  // file.
  const size_t base = j1.Size();
  j1.U32(index.size(), "junction block count");
  std::vector<size_t> roadOffsets;
  for (auto& [block, roads] : index) {
    j1.U32(block, "block number");
    j1.U32(roads.size(), "entering road count");
    roadOffsets.push_back(j1.ReserveU32());
  }
  nlohmann::json blocksDump = nlohmann::json::array();
  size_t b = 0;
  for (auto& [block, roads] : index) {
    j1.PatchU32(roadOffsets[b++], j1.Size() - base, "road entry offset");
    std::vector<size_t> infoWords;
    // All road entries of a block come first, 8 bytes each, and their infos follow. The second
    // loop visits the same map in the same order, so infoWords matches by position.
    for (auto& [key, infos] : roads) {
      j1.U32(key, "road key");
      infoWords.push_back(j1.ReserveU32());
    }
    size_t r = 0;
    nlohmann::json roadsDump = nlohmann::json::array();
    for (auto& [key, infos] : roads) {
      const uint64_t at = j1.Size() - base;
      if (at > 0x0FFFFFFF) throw BuildError("data.j1: info offset above 28 bits");
      // The low 4 bits hold the number of infos and the upper 28 their offset. With a single
      // block, road and info, the offset is 4 + 12 + 8 = 24 and the word is 24 * 16 + 1 = 385.
      j1.PatchU32(infoWords[r++], at << 4 | infos.size(), "packed info word");
      nlohmann::json infoDump = nlohmann::json::array();
      for (auto& i : infos) {
        j1.U16(i.leaving, "leaving road number");
        j1.U16(0, "unused");
        j1.U32(i.background, "background id");
        j1.U32(i.arrow, "arrow id");
        infoDump.push_back({i.leaving, i.background, i.arrow});
      }
      roadsDump.push_back({{"road", key}, {"infos", infoDump}});
    }
    blocksDump.push_back({{"block", block}, {"roads", roadsDump}});
  }
  out.files.push_back({"map/data.j2", WritePack(j2), true,
                       "junction pictures: our own schematic drawings from the road geometry (8/16/24-bit backgrounds, "
                       "24-bit magenta-keyed and 32-bit alpha arrows)"});
  out.files.push_back({"map/data.j1", j1.Bytes(), true,
                       "junction index on the road network's road ids, under the road network head of this build"});
  out.dump["map/data.j2"] = {{"entries", j2Dump}};
  out.dump["map/data.j1"] = {{"head",
                              {{"version", Versions::kFormat},
                               {"date", plan.versions.DateWord()},
                               {"build", plan.versions.build},
                               {"schema", Versions::kSchema}}},
                             {"blocks", blocksDump}};

  // Expanded pictures: the junctions of most roads (the earlier first)
  // enlarged, each with its first arrow.
  std::vector<size_t> order(junctions.size());
  for (size_t n = 0; n < order.size(); ++n) order[n] = n;
  // The stable sort keeps junctions with equally many arms in their order by sheet and node.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return junctions[a].arms.size() > junctions[b].arms.size(); });
  std::vector<PackEntry> a2;
  nlohmann::json a2Dump = nlohmann::json::array();
  for (size_t n = 0; n < order.size() && static_cast<int>(n) < kExpandedCount; ++n) {
    const Junction& j = junctions[order[n]];
    // Twice the pixels show the same 60 m, as both the projection and the stroke widths grow with
    // the size.
    const int w = kJunctionWidth * kExpandedScale, h = kJunctionHeight * kExpandedScale;
    const uint32_t bg = static_cast<uint32_t>(a2.size());
    a2.push_back({bg, WriteBmp(DrawBackground(j, w, h), 24)});
    a2Dump.push_back(EntryJson(bg, w, h, 24));
    const bool alpha = n % 2 == 1;
    const Arm& from = j.arms[0];
    // The result is dereferenced unchecked: FindJunctions keeps only junctions with at least three
    // different pieces, so another piece is found.
    const Arm& to = *std::find_if(j.arms.begin() + 1, j.arms.end(), [&](const Arm& a) { return a.piece != from.piece; });
    a2.push_back({bg + 1, WriteBmp(DrawArrow(j, from, to, w, h, alpha), alpha ? 32 : 24)});
    a2Dump.push_back(EntryJson(bg + 1, w, h, alpha ? 32 : 24));
  }
  out.files.push_back({"map/data.a2", WritePack(a2), true, "expanded pictures: enlarged junction drawings with an arrow"});
  out.dump["map/data.a2"] = {{"entries", a2Dump}};
  return out;
}

}  // namespace mapmaker
