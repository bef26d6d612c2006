/*
 * CShpConverter.h — one conversion of a shapefile (".shp", ".shx", ".dbf",
 * read through shapelib) into a shape-data file (".mbk", layout in
 * mapdata/shapes/ShpDataFormat.h).  Called by ConvertShpFile, which the
 * shape-data manager runs when a ".mbk" is missing or incomplete.
 *
 * The features are sorted into a quadtree over the shapefile's extent:
 *
 *     +-----+-----+      a node keeps the shapes that fit none of its
 *     | NW 3| NE 2|      quarters (within 2 units); a quarter holding
 *     +-----+-----+      320000 features or vertices or more is split
 *     | SW 0| SE 1|      again, unless every feature of its parent's
 *     +-----+-----+      quarters fell into it.
 *
 * Polylines are cut at the midlines so that every piece fits a quarter;
 * other shapes are never cut.  While the tree is built, each node's
 * features wait in a working file of a folder the conversion creates for
 * itself beside the input ("SHPDATA-" and a unique suffix); the output is
 * written under a temporary name beside the ".mbk" and renamed over it
 * only when complete, so an interrupted or failed conversion leaves the
 * previous ".mbk" (or none) and removes every file it made.
 *
 * Units: coordinates in degrees while cutting, stored as 1e-5 degree
 * truncated toward zero.  Paths: device paths in code page 936.
 * Threads: each conversion has its own state; conversions may run on
 * several threads at once.  No lock.
 */
#ifndef MAPDATA_SHAPES_CSHPCONVERTER_H
#define MAPDATA_SHAPES_CSHPCONVERTER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sde/GeoTypes.h"

namespace sde {

class CShpConverter {
 public:
  /* Nodes holding this many features or vertices are split. */
  static const int kNodeLimit = 320000;

  CShpConverter(const char* shpPath, const char* mbkPath);
  /* Removes every working file still present and the working folder when
   * it is empty. */
  ~CShpConverter();
  CShpConverter(const CShpConverter&) = delete;
  CShpConverter& operator=(const CShpConverter&) = delete;

  /* Nodes at or above this many features or vertices are split (tests
   * use small limits). */
  void SetNodeLimit(int limit) { m_limit = limit; }

  /* Converts; true when the ".mbk" was written whole. */
  bool Run();

  /* One feature on its way into a node (public for the tests of the
   * cutting). */
  struct Feature {
    std::vector<uint8_t> slots;  // the record header's field slots; text
                                 // slots hold length and offset in text
    std::string text;            // text values back to back
    std::vector<double> x, y;    // degrees
    std::vector<float> z, m;
    std::vector<int32_t> parts;  // point count of each part
  };
  /* Where a node's features come from (the shapefile, or a working file). */
  class Source;

  /* Cuts a one-part line at x = line (vertical) or y = line; false when a
   * piece would have fewer than 2 points. */
  static bool CutLine(const Feature& f, bool vertical, double line, std::vector<Feature>& pieces);
  /* The quarter (0 SW, 1 SE, 2 NE, 3 NW) of rect that holds box, or 4. */
  static int PlaceBox(const ST_GEO_RECT& rect, const ST_GEO_RECT& box);

 private:
  struct Node {
    int id;
    ST_GEO_RECT rect;
    int count;
    int64_t vertices;
    std::string file;  // working file of its features, empty when none
    int child[4];
  };
  bool ReadSchema();
  bool MakeWorkFolder();
  /* Splits node id: its quarters become its children, its features (from
   * source) go to them or stay with it; working files are named stem + the
   * bucket digit (0–3 quarters SW..NW, 4 its own) + ".dat". */
  bool Split(int id, Source& source, int depth, const std::string& stem);
  bool Distribute(int id, Source& source, FILE* buckets[5], int counts[5], int64_t vertices[5]);
  bool Place(const ST_GEO_RECT& rect, Feature& f, FILE* buckets[5], int counts[5], int64_t vertices[5]);
  bool WriteOutput();
  bool WriteBlock(FILE* out, const Node& node, uint32_t& rawSize, uint32_t& packedSize);
  std::string TempFile(const std::string& name);
  void RemoveFile(const std::string& path);

  std::string m_shp;
  std::string m_mbk;
  std::string m_sep;
  std::string m_work;                // the working folder, empty until made
  std::vector<std::string> m_files;  // working files made and not yet removed
  ST_GEO_RECT m_extent;
  int m_records;
  int m_shapeType;
  std::vector<uint32_t> m_fieldKinds;
  std::vector<std::string> m_fieldNames;
  std::vector<int> m_dbfFields;
  int m_headerBytes;
  int m_limit;
  std::vector<Node> m_nodes;  // by id
  std::vector<int> m_order;   // ids in the order the nodes were completed
};

}  // namespace sde

#endif  // MAPDATA_SHAPES_CSHPCONVERTER_H
