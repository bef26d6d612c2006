/*
 * ShapeFixture.h — small shapefiles written with shapelib for the tests of
 * the shapefile converter and the shape-data layers, and a plain decoder
 * of ".mbk" files that reads every node and feature (through the layout
 * helpers and liblzo2 directly, not through the loader under test).
 *
 * Coordinates of the fixtures are in degrees; decoded ones in 1e-5 degree.
 */
#ifndef MAPDATA_SHAPES_TESTS_SHAPEFIXTURE_H
#define MAPDATA_SHAPES_TESTS_SHAPEFIXTURE_H

#include <lzo/lzo1x.h>
#include <shapefil.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "mapdata/shapes/ShpDataFormat.h"
#include "platform/testing/DeviceRootTest.h"

namespace sde {
// Defined in sde because comparing vectors of points and printing them in gtest find these
// operators through the namespace of the argument; in shape_test they would not be found.
inline bool operator==(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& o, const ST_GEO_PTXY& p) {
  return o << "(" << p.x << ", " << p.y << ")";
}
}  // namespace sde

namespace shape_test {

// Width and decimals go to the .dbf unchanged. For 'N' and 'F' the decimals also choose how a
// value is written: 0 as an integer, otherwise as a double.
struct Attr {
  char kind;  // 'C' text, 'N' integer, 'F' numeric, 'L' logical
  std::string name;
  int width;
  int decimals;
};

// x and y must have equal length. z and m may be shorter or empty, as WriteShapefile fills them up
// with zeros.
struct Shape {
  std::vector<double> x, y, z, m;
  std::vector<int> parts;           // part starts; empty for points
  std::vector<std::string> values;  // one per attribute, as text ("" = null)
};

inline Shape Pt(double x, double y, std::vector<std::string> values = {}) {
  Shape s;
  s.x = {x};
  s.y = {y};
  s.values = std::move(values);
  return s;
}
// Takes x and y alternately and makes a single part starting at 0; an odd last number is ignored.
// The same shape serves for arcs, polygon rings and patches, since the type is given only on
// writing.
inline Shape Line(std::vector<double> xy, std::vector<std::string> values = {}) {
  Shape s;
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    s.x.push_back(xy[i]);
    s.y.push_back(xy[i + 1]);
  }
  s.parts = {0};
  s.values = std::move(values);
  return s;
}

/* Writes host path stem + ".shp/.shx/.dbf"; without attributes the
 * ".dbf" gets one integer field "ID" (shapelib writes no records without
 * a field). */
inline bool WriteShapefile(const std::string& stem, int type, std::vector<Attr> attrs,
                           std::vector<Shape> shapes) {
  if (attrs.empty()) {
    attrs.push_back({'N', "ID", 9, 0});
    // Replaces whatever values the shapes carried with ids from 1. Both vectors are taken by
    // value, so the caller's shapes stay as they were.
    for (size_t i = 0; i < shapes.size(); ++i) shapes[i].values = {std::to_string(i + 1)};
  }
  SHPHandle shp = SHPCreate(stem.c_str(), type);
  DBFHandle dbf = DBFCreate(stem.c_str());
  if (!shp || !dbf) return false;
  for (const Attr& a : attrs) {
    if (DBFAddNativeFieldType(dbf, a.name.c_str(), a.kind, a.width, a.decimals) < 0) return false;
  }
  for (size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    std::vector<double> z = s.z, m = s.m;
    // SHPCreateObject reads as many z and m values as there are points, so shorter vectors would
    // be read past their end.
    z.resize(s.x.size());
    m.resize(s.x.size());
    SHPObject* o = SHPCreateObject(type, -1, static_cast<int>(s.parts.size()),
                                   s.parts.empty() ? nullptr : s.parts.data(), nullptr,
                                   static_cast<int>(s.x.size()), s.x.data(), s.y.data(), z.data(), m.data());
    // An id of -1 appends, which keeps the shape number equal to the .dbf record i written below.
    SHPWriteObject(shp, -1, o);
    SHPDestroyObject(o);
    for (size_t k = 0; k < attrs.size(); ++k) {
      // Values missing at the end of the list count as empty and become nulls.
      const std::string v = k < s.values.size() ? s.values[k] : std::string();
      if (v.empty()) {
        DBFWriteNULLAttribute(dbf, static_cast<int>(i), static_cast<int>(k));
        continue;
      }
      switch (attrs[k].kind) {
        case 'C':
          DBFWriteStringAttribute(dbf, static_cast<int>(i), static_cast<int>(k), v.c_str());
          break;
        case 'L':
          DBFWriteLogicalAttribute(dbf, static_cast<int>(i), static_cast<int>(k), v[0]);
          break;
        default:
          if (attrs[k].decimals)
            DBFWriteDoubleAttribute(dbf, static_cast<int>(i), static_cast<int>(k), std::stod(v));
          else
            DBFWriteIntegerAttribute(dbf, static_cast<int>(i), static_cast<int>(k), std::stoi(v));
      }
    }
  }
  // Closing writes the final headers, including the bounding box, so the files are complete only
  // after this.
  SHPClose(shp);
  DBFClose(dbf);
  return true;
}

// One decoded feature. A line cut by the converter appears as several of these, each with its own
// copy of the values.
struct Feature {
  std::vector<sde::ST_GEO_PTXY> pts;
  std::vector<float> z, m;
  std::vector<int> parts;
  std::vector<int> deltas;          // dx, dy per point
  std::vector<std::string> values;  // text bytes, integer / numeric as %d / %.6f, logical char
};

// The raw table entry together with the features unpacked from its block; the list stays empty
// when the count is 0.
struct Node {
  sde::shpfmt::Node entry;
  std::vector<Feature> features;
};

struct Decoded {
  // Stays false when decoding stops early; nodes then holds just those read before the fault.
  bool ok = false;
  sde::shpfmt::Layout layout;
  std::vector<Node> nodes;
  size_t FeatureCount() const {
    size_t n = 0;
    for (const Node& node : nodes) n += node.features.size();
    return n;
  }
};

// A file that cannot be opened gives an empty string, so a vanished .mbk differs from its earlier
// contents in a comparison.
inline std::string ReadFile(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Works from the layout to the node table and then block by block, and returns with ok still false
// at the first thing that does not fit. A test therefore checks ok before it looks at nodes.
inline Decoded Decode(const std::string& bytes) {
  using namespace sde::shpfmt;
  Decoded d;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!ParseLayout(data, bytes.size(), bytes.size(), d.layout)) return d;
  if (U16(data + bytes.size() - 2) != kMark) return d;
  const int t = d.layout.shapeType;
  for (int id = 0; id < d.layout.nodeCount; ++id) {
    // This is shape_test's Node: the enclosing namespace hides the one of the same name that the
    // using directive brings in.
    Node node;
    ParseNode(data + d.layout.tableOffset + kNodeEntry * id, node.entry);
    if (node.entry.count > 0) {
      // Must come before the block is touched, because the offset and sizes of the entry are used
      // directly below.
      if (!NodeBlockSound(d.layout, node.entry, bytes.size())) return d;
      std::vector<uint8_t> block(node.entry.rawSize);
      // In and out: the room available before the call, the bytes produced after it. A block that
      // unpacks to less than rawSize is rejected by the comparison.
      lzo_uint length = block.size();
      if (lzo1x_decompress_safe(data + node.entry.offset, node.entry.packedSize, block.data(), &length,
                                nullptr) != LZO_E_OK ||
          length != block.size())
        return d;
      std::vector<BlockFeature> bfs;
      if (!ParseBlock(d.layout, block.data(), length, node.entry.count, bfs)) return d;
      for (const BlockFeature& bf : bfs) {
        Feature f;
        // Slots have no padding, so each field begins where the sizes of the previous ones end.
        // With text, integer and numeric fields the starts are 0, 8 and 12.
        int slot = 0;
        for (const Field& field : d.layout.fields) {
          const uint8_t* s = bf.header + slot;
          char text[64];
          switch (field.kind) {
            case kText:
              // The slot holds the length first and then the offset, counted from the start of the
              // block; the text is taken by length, not up to a terminator.
              f.values.emplace_back(reinterpret_cast<const char*>(block.data() + U32(s + 4)), U32(s));
              break;
            case kInteger:
              f.values.push_back(std::to_string(I32(s)));
              break;
            case kNumeric:
              snprintf(text, sizeof text, "%.6f", F64(s));
              f.values.push_back(text);
              break;
            default:
              f.values.push_back(std::string(1, static_cast<char>(s[0])));
          }
          slot += SlotSize(field.kind);
        }
        const uint32_t n = bf.pointCount;
        for (uint32_t k = 0; k < n; ++k) {
          const uint8_t* p = block.data() + bf.pointOffset + 8 * k;
          f.pts.push_back({I32(p), I32(p + 4)});
          const uint8_t* dl = block.data() + bf.deltaOffset + 4 * k;
          // The cast restores the sign: a stored 0xFFFD reads as 65533 and becomes -3.
          f.deltas.push_back(static_cast<int16_t>(U16(dl)));
          f.deltas.push_back(static_cast<int16_t>(U16(dl + 2)));
        }
        // Z values follow the points and M values follow the Z values. With 3 points Z starts 24
        // bytes in and M at 36, or at 24 when the type has no Z, because v moves only over what is
        // present.
        const uint8_t* v = block.data() + bf.pointOffset + 8 * n;
        if (HasZ(t))
          for (uint32_t k = 0; k < n; ++k, v += 4) f.z.push_back(F32(v));
        if (HasM(t))
          for (uint32_t k = 0; k < n; ++k, v += 4) f.m.push_back(F32(v));
        for (uint32_t k = 0; k < bf.partCount; ++k)
          f.parts.push_back(I32(block.data() + bf.partOffset + 4 * k));
        // Types with parts need at least one; a feature without parts must carry the kNoParts mark
        // instead of an offset.
        if (bf.partCount == 0 && HasParts(t)) return d;
        if (bf.partCount == 0 && bf.partOffset != kNoParts) return d;
        node.features.push_back(std::move(f));
      }
    }
    // Empty nodes are added as well, so the index in nodes equals the node id that child entries
    // refer to.
    d.nodes.push_back(std::move(node));
  }
  d.ok = true;
  return d;
}

/* A device root with the folder "\\shp" for shapefiles the test writes. */
class ShapefileFolderTest : public platform::testing::DeviceRootTest {
 protected:
  // The base class has to run first, since Host needs its device root.
  void SetUp() override {
    DeviceRootTest::SetUp();
    std::filesystem::create_directories(device_.Host("shp"));
  }
  /* Writes NAME.shp/.shx/.dbf into "\\shp"; answers its device path. */
  std::string Make(const std::string& name, int type, const std::vector<Shape>& shapes,
                   const std::vector<Attr>& attrs = {}) {
    // EXPECT rather than ASSERT, which would need a function returning void. A second call with
    // the same name replaces the files.
    EXPECT_TRUE(WriteShapefile(device_.Host("shp/" + name), type, attrs, shapes));
    return "\\shp\\" + name + ".shp";
  }
};

}  // namespace shape_test

#endif  // MAPDATA_SHAPES_TESTS_SHAPEFIXTURE_H
