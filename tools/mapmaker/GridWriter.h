// GridWriter: grid files of Liechtenstein for the engine's grid tiles,
// written into OUT/extra/grid/.  Land use, waterways and roads (the
// shapefiles of ShapesWriter) are rasterised by GDAL's gdal_rasterize into
// one geographic raster per level (8–12, kept as source-L<level>.raw, ENVI
// band-sequential R, G, B, rows from the north) covering the level's tiles
// of 256 × 256 pixels, and cut into:
//
//   raw24.grd    raw 24-bit tiles (pixel format 3, bytes B, G, R)
//   raw565.grd   raw 5-6-5 tiles (pixel format 2)
//   etc1.grd     ETC1 tiles encoded by etc1tool (PNG → PKM), each wrapped
//                in a 52-byte legacy PVR header (pixel type 54)
//   pvrtc.grd    SYNTHETIC: two 32 × 32 tiles at level 0, PVRTC 4 bpp
//                (column 0) and 2 bpp (column 1), blocks built by hand:
//                colour A opaque red, B opaque cyan, every 4 bpp pixel at
//                modulation 0 (red) and every 2 bpp pixel bit 1 (cyan)
//
// Tile pixels run in rows from the north, west to east.
#ifndef MAPMAKER_GRIDWRITER_H
#define MAPMAKER_GRIDWRITER_H

#include <string>
#include <vector>

#include "ShapesWriter.h"

namespace mapmaker {

constexpr int kGridLowest = 8;
constexpr int kGridHighest = 12;
constexpr int kGridTile = 256;

// shapesDir holds landuse, waterways and roads .shp; throws BuildError.
std::vector<ShapeOutput> WriteGrids(const std::string& shapesDir, const std::string& outDir);

}  // namespace mapmaker

#endif  // MAPMAKER_GRIDWRITER_H
