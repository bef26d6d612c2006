// Step M7: terrain files from a digital elevation model.  The DEM is a
// GeoTIFF (or anything GDAL opens) or a NumPy ".npz" holding "elevation"
// (rows from the north), "xmin", "xmax", "ymin", "ymax" (the last two
// stored swapped: "ymin" holds the northern edge), all in degrees.
#pragma once

#include <string>
#include <vector>

#include "TerrainWriter.h"

namespace mapmaker {

struct TerrainOptions {
  std::vector<int> intervals = {20, 50, 100};  // metres, one contour level each
  int tilePixels = 256;                        // relief tile images are square
  int maxReliefLevels = 10;
};

// The contour and relief pyramids of the DEM at `demPath`.
TerrainModel BuildTerrain(const std::string& demPath, const TerrainOptions& options);

// Contour lines of a level are clipped to its tiles; each tile keeps the
// pieces inside it, points in map units.
std::vector<std::vector<TerrainPoint>> ClipPolyline(const std::vector<TerrainPoint>& line, int32_t left,
                                                    int32_t bottom, int32_t right, int32_t top);

// The relief ladder: map units per pixel of relief level j of every file.
double ReliefUnitsPerPixel(int j);

}  // namespace mapmaker
