// ShapesWriter.cpp — see ShapesWriter.h.
#include "ShapesWriter.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "Command.h"
#include "Model.h"

namespace mapmaker {
namespace {

// Converts one source into one shapefile, replacing an earlier one. Only the paths are quoted
// here; `args` goes into the command as it is, so callers must quote values with spaces or shell
// characters.
void Ogr(const std::string& out, const std::string& in, const std::string& args) {
  Run("ogr2ogr -overwrite -lco ENCODING=UTF-8 -f 'ESRI Shapefile' " + Quote(out) + " " + Quote(in) + " " +
      args);
}

// Hand-written features in 3-D with measures, as WKT in a CSV file.
const char* kZmCsv =
    "id,name,WKT\n"
    "1,summit,\"POINT ZM (9.52 47.14 1800.5 1)\"\n"
    "2,hut,\"POINT ZM (9.61 47.06 1950.25 2)\"\n"
    "3,ridge,\"LINESTRING ZM (9.48 47.05 600 0,9.55 47.12 1200 10,9.62 47.2 900 20)\"\n"
    "4,trail,\"MULTILINESTRING ZM ((9.5 47.1 700 0,9.6 47.1 800 5),(9.51 47.2 750 0,9.59 47.18 760 3))\"\n"
    "5,meadow,\"POLYGON ZM ((9.5 47.05 1000 0,9.6 47.05 1010 1,9.6 47.15 1020 2,9.5 47.05 1000 0),"
    "(9.55 47.07 1001 0,9.57 47.07 1002 0,9.57 47.09 1003 0,9.55 47.07 1001 0))\"\n"
    "6,springs,\"MULTIPOINT ZM ((9.53 47.11 1500 0),(9.54 47.12 1510 1),(9.6 47.19 1490 2))\"\n";

// Big polygons across the midlines of the extent (0..10, 0..10) and one
// small triangle in each quarter.
const char* kRootKeepsCsv =
    "id,name,WKT\n"
    "1,frame,\"POLYGON ((0 0,10 0,10 10,0 10,0 0))\"\n"
    "2,cross,\"POLYGON ((4 4,6 4,6 6,4 6,4 4))\"\n"
    "3,sw,\"POLYGON ((1 1,1.1 1,1.1 1.1,1 1))\"\n"
    "4,se,\"POLYGON ((8 1,8.1 1,8.1 1.1,8 1))\"\n"
    "5,ne,\"POLYGON ((8 8,8.1 8,8.1 8.1,8 8))\"\n"
    "6,nw,\"POLYGON ((1 8,1.1 8,1.1 8.1,1 8))\"\n";

}  // namespace

// Writes the shapefiles taken from the extract first, then those from the hand-written tables, and
// returns one entry per file in that order. The last field of an entry is true for hand-written
// data.
std::vector<ShapeOutput> WriteShapes(const std::string& extract, const std::string& outDir) {
  // Makes only the last folder of the path. The result is not checked, so a folder that already
  // exists is no obstacle.
  mkdir(outDir.c_str(), 0755);
  std::vector<ShapeOutput> out;
  struct Layer {
    const char* name;
    const char* layer;
    const char* where;
    const char* select;
    const char* type;
    const char* what;
  } layers[] = {
      {"buildings", "multipolygons", "building IS NOT NULL", "name,building", "MULTIPOLYGON",
       "buildings (polygons)"},
      {"landuse", "multipolygons", "landuse IS NOT NULL", "name,landuse", "MULTIPOLYGON",
       "land use (polygons)"},
      {"roads", "lines", "highway IS NOT NULL", "name,highway", "MULTILINESTRING", "roads (lines)"},
      {"waterways", "lines", "waterway IS NOT NULL", "name,waterway", "MULTILINESTRING", "waterways (lines)"},
      {"pois", "points", "name IS NOT NULL", "name,place,man_made", "POINT", "named points"},
      {"multipoints", "points", "highway IS NOT NULL", "highway", "MULTIPOINT", "road nodes as multipoints"},
  };
  // For roads the arguments select the source layer "lines", filter on highway, keep name and
  // highway, and force MULTILINESTRING, so that single and multiple lines share one type.
  for (const Layer& l : layers) {
    Ogr(outDir + "/" + l.name + ".shp", extract,
        std::string(l.layer) + " -where " + Quote(l.where) + " -select " + Quote(l.select) + " -nlt " +
            l.type);
    out.push_back({l.name, l.what, false});
  }
  const std::string zm = outDir + "/zm-source.csv", keeps = outDir + "/rootkeeps-source.csv";
  // The temporary stream closes at the end of the statement, so the text is on disk before ogr2ogr
  // opens the file.
  std::ofstream(zm) << kZmCsv;
  std::ofstream(keeps) << kRootKeepsCsv;
  // The ids pick rows of one geometry kind, as a shapefile holds a single shape type; `dim` says
  // which of Z and M are kept.
  struct Fixture {
    const char* name;
    const char* where;
    const char* type;
    const char* dim;
  } fixtures[] = {
      {"pointz", "id <= 2", "POINT", "XYZ"},
      {"pointm", "id <= 2", "POINT", "XYM"},
      {"linez", "id IN (3, 4)", "MULTILINESTRING", "XYZ"},
      {"linem", "id IN (3, 4)", "MULTILINESTRING", "XYM"},
      {"polygonz", "id = 5", "MULTIPOLYGON", "XYZM"},
      {"polygonm", "id = 5", "MULTIPOLYGON", "XYM"},
      {"multipointz", "id = 6", "MULTIPOINT", "XYZ"},
      {"multipointm", "id = 6", "MULTIPOINT", "XYM"},
  };
  // Type detection makes the id column numeric, so filters such as "id <= 2" compare numbers
  // instead of text.
  for (const Fixture& f : fixtures) {
    Ogr(outDir + "/" + f.name + ".shp", zm,
        std::string("-oo AUTODETECT_TYPE=YES -where ") + Quote(f.where) + " -nlt " + f.type + " -dim " +
            f.dim + " -select name");
    out.push_back({f.name, std::string("hand-written features, ") + f.dim, true});
  }
  // No filter here: all six polygons go into one file.
  Ogr(outDir + "/rootkeeps.shp", keeps, "-oo AUTODETECT_TYPE=YES -nlt POLYGON -select name");
  out.push_back({"rootkeeps", "polygons across the midlines, small ones in the quarters", true});
  // The sources may go only now, since each fixture reads the first one again and rootkeeps reads
  // the second.
  std::remove(zm.c_str());
  std::remove(keeps.c_str());
  return out;
}

}  // namespace mapmaker
