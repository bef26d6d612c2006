// ShapesWriter: the shapefiles of the extract and the small shapefile
// fixtures that the engine's shape-data layers are tested on, written with
// GDAL's ogr2ogr (Debian gdal-bin) into OUT/extra/shapes/.
//
//   buildings, landuse     polygons (type 5) with name and kind
//   roads, waterways       polylines (3) with name and kind
//   pois                   named points (1)
//   multipoints            road nodes as one-point multipoints (8)
//   pointz … multipointm   hand-written features in 3-D and measured
//                          kinds (types 11, 13, 15, 18, 21, 23, 25, 28)
//   rootkeeps              polygons across the root's midlines and small
//                          triangles in each quarter (SYNTHETIC)
#ifndef MAPMAKER_SHAPESWRITER_H
#define MAPMAKER_SHAPESWRITER_H

#include <string>
#include <vector>

namespace mapmaker {

struct ShapeOutput {
  std::string name;  // file stem below OUT/extra/shapes
  std::string what;
  bool synthetic;
};

// Writes every shapefile; throws BuildError when ogr2ogr fails.
std::vector<ShapeOutput> WriteShapes(const std::string& extract, const std::string& outDir);

}  // namespace mapmaker

#endif  // MAPMAKER_SHAPESWRITER_H
