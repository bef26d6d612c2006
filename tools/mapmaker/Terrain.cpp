// Step M7: terrain files from a DEM through GDAL; see Terrain.h.
#include "Terrain.h"

#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <unzip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Model.h"

namespace mapmaker {

namespace {

// Turns an elevation raster into the contour and relief levels of a terrain model. BuildTerrain
// opens the DEM through OpenDem and fixes the extent in integer map units. It then traces contours
// once per interval and clips them into tiles, and cuts one shared hillshade into image tiles at
// successively doubled pixel sizes. Both kinds of level anchor their grid at the south-west corner
// of the extent and store tiles row by row from the south. Failures are thrown as BuildError, and
// GDAL datasets are held by a closing smart pointer so that such a throw does not leak them.
constexpr double kMapUnitsPerDegree = 1e5;
// Scale values below which the contour levels suit a view (map units per pixel).
constexpr double kContourScales[] = {6.1, 40.1, 240.1};
// gdaldem's scale for DEMs in degrees with elevations in metres.
constexpr const char* kHillshadeScale = "111120";

// Rounds to the nearest unit instead of truncating, so 10.5° gives 1050000 and western or southern
// values round the same way. 180° is 18,000,000, well inside 32 bits.
int32_t ToMapUnits(double degrees) { return static_cast<int32_t>(std::llround(degrees * kMapUnitsPerDegree)); }

// GDALDatasetH is a plain void pointer, so unique_ptr needs this deleter to call GDALClose. For
// in-memory datasets the close also frees the pixels or features.
struct DatasetCloser {
  void operator()(void* ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

/* One member of a zip archive, whole. */
std::string ZipMember(const std::string& zip, const std::string& name) {
  unzFile z = unzOpen(zip.c_str());
  if (!z) throw BuildError("cannot open " + zip);
  std::string out;
  // The third argument asks for a case-sensitive match of the member name.
  bool ok = unzLocateFile(z, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK;
  if (ok) {
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) out.append(buf, n);
    // unzReadCurrentFile returns 0 at the end of the member and a negative value on error, so a
    // read that breaks off midway is refused, not returned short.
    ok = n == 0;
    unzCloseCurrentFile(z);
  }
  // The archive is closed before the result is tested, so the throw below leaves no open handle.
  unzClose(z);
  if (!ok) throw BuildError(zip + ": no member " + name);
  return out;
}

/* A NumPy array: its element type ("<i2", "<f8", …), shape and raw data. */
struct Npy {
  std::string descr;
  std::vector<size_t> shape;
  std::string data;
};

// Reads the fixed prefix, then searches the textual header for the keys it needs instead of
// parsing the whole dictionary. The data is everything after the header. Its size is not compared
// with the shape here, so callers check that themselves.
Npy ParseNpy(const std::string& bytes, const std::string& what) {
  if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) throw BuildError(what + ": not a .npy array");
  const int major = static_cast<unsigned char>(bytes[6]);
  size_t headerLen, start;
  if (major == 1) {
    // Format 1 stores the header length in two little-endian bytes at offset 8; the later formats
    // use four, which moves the header start from 10 to 12.
    headerLen = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    start = 10;
  } else {
    if (bytes.size() < 12) throw BuildError(what + ": short header");
    headerLen = 0;
    for (int i = 3; i >= 0; --i) headerLen = headerLen << 8 | static_cast<unsigned char>(bytes[8 + i]);
    start = 12;
  }
  if (start + headerLen > bytes.size()) throw BuildError(what + ": header past the end");
  const std::string header = bytes.substr(start, headerLen);
  Npy npy;
  const size_t d = header.find("'descr':");
  const size_t q1 = header.find('\'', d + 8), q2 = header.find('\'', q1 + 1);
  if (d == std::string::npos || q1 == std::string::npos || q2 == std::string::npos) throw BuildError(what + ": no descr");
  npy.descr = header.substr(q1 + 1, q2 - q1 - 1);
  // Column-major data would come out transposed, since OpenNpz takes the first dimension as rows
  // lying one after another.
  if (header.find("'fortran_order': True") != std::string::npos) throw BuildError(what + ": Fortran order");
  const size_t s = header.find('(', header.find("'shape':")), e = header.find(')', s);
  if (s == std::string::npos || e == std::string::npos) throw BuildError(what + ": no shape");
  const std::string dims = header.substr(s + 1, e - s - 1);
  // Collects each run of digits between the brackets: "(1201, 3601)" gives {1201, 3601}, "(3,)"
  // gives {3}, and "()" of a scalar leaves the shape empty.
  for (size_t p = 0; p < dims.size();) {
    while (p < dims.size() && !isdigit(static_cast<unsigned char>(dims[p]))) ++p;
    if (p >= dims.size()) break;
    size_t q = p;
    while (q < dims.size() && isdigit(static_cast<unsigned char>(dims[q]))) ++q;
    npy.shape.push_back(std::stoul(dims.substr(p, q - p)));
    p = q;
  }
  npy.data = bytes.substr(start + headerLen);
  return npy;
}

// Accepts only a little-endian double and takes the first element. The shape is not looked at, so
// a scalar and a one-element array both work.
double NpyScalar(const std::string& zip, const std::string& name) {
  const Npy n = ParseNpy(ZipMember(zip, name + ".npy"), name);
  if (n.descr != "<f8" || n.data.size() < 8) throw BuildError(name + ": not a double");
  double v;
  std::memcpy(&v, n.data.data(), 8);
  return v;
}

void SetWgs84(GDALDatasetH ds) {
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, 4326);
  // Since GDAL 3, EPSG:4326 means latitude first. The traditional order keeps x as longitude and y
  // as latitude, which is how the geotransform and the contour points are read here.
  OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
  GDALSetSpatialRef(ds, srs);
  OSRDestroySpatialReference(srs);
}

/* The DEM of an ".npz" as an in-memory dataset at its true place. */
Dataset OpenNpz(const std::string& path) {
  const Npy z = ParseNpy(ZipMember(path, "elevation.npy"), "elevation");
  // The size test guards the raster write below, which reads rows × cols two-byte values straight
  // from this buffer.
  if (z.shape.size() != 2 || z.descr != "<i2" || z.data.size() < z.shape[0] * z.shape[1] * 2)
    throw BuildError(path + ": elevation is not a 2-D int16 array");
  const int rows = static_cast<int>(z.shape[0]), cols = static_cast<int>(z.shape[1]);
  const double xmin = NpyScalar(path, "xmin"), xmax = NpyScalar(path, "xmax");
  // The file's ymin and ymax are swapped; take the smaller as the south edge.
  const double y1 = NpyScalar(path, "ymin"), y2 = NpyScalar(path, "ymax");
  const double south = std::min(y1, y2), north = std::max(y1, y2);
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", cols, rows, 1, GDT_Int16, nullptr);
  if (!ds) throw BuildError("cannot make the DEM in memory");
  Dataset owned(ds);
  // The origin is the north-west corner and the row step is negative, because the array's rows run
  // from north to south. The extent is divided by the number of pixels, so xmin and xmax are taken
  // as outer edges, not pixel centres.
  double gt[6] = {xmin, (xmax - xmin) / cols, 0, north, 0, -(north - south) / rows};
  GDALSetGeoTransform(ds, gt);
  SetWgs84(ds);
  // GDALRasterIO takes one non-const buffer for both directions; with GF_Write it only reads from
  // it, so the const_cast changes nothing in the array.
  if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, cols, rows, const_cast<char*>(z.data.data()), cols, rows,
                   GDT_Int16, 0, 0) != CE_None)
    throw BuildError("cannot fill the DEM");
  return owned;
}

// The extension decides the reader, and the match is case-sensitive. Whatever does not end in
// ".npz" goes to GDAL, so it must be a raster in a format GDAL knows.
Dataset OpenDem(const std::string& path) {
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".npz") == 0) return OpenNpz(path);
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  if (!ds) throw BuildError("GDAL cannot open " + path);
  return Dataset(ds);
}

/* Contour lines of the whole DEM at one interval, in map units. */
std::vector<ContourLine> Contours(GDALDatasetH dem, int interval) {
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("Memory"), "", 0, 0, 0, GDT_Unknown, nullptr);
  if (!mem) throw BuildError("no OGR memory driver");
  Dataset owned(mem);
  OGRLayerH layer = GDALDatasetCreateLayer(mem, "contour", nullptr, wkbLineString, nullptr);
  OGRFieldDefnH field = OGR_Fld_Create("elev", OFTReal);
  // This is the layer's first field, hence index 0 both in ELEV_FIELD below and when the elevation
  // is read back.
  OGR_L_CreateField(layer, field, TRUE);
  OGR_Fld_Destroy(field);
  GDALRasterBandH band = GDALGetRasterBand(dem, 1);
  std::vector<std::string> opts = {"LEVEL_INTERVAL=" + std::to_string(interval), "ELEV_FIELD=0"};
  int hasNoData = 0;
  const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
  // Without this the generator would treat the no-data value as a real height and draw contours
  // around every gap.
  if (hasNoData) opts.push_back("NODATA=" + std::to_string(noData));
  // GDAL wants a null-terminated array of mutable strings. The pointers refer into opts, so opts
  // must not change after this loop.
  std::vector<char*> argv;
  for (auto& o : opts) argv.push_back(&o[0]);
  argv.push_back(nullptr);
  if (GDALContourGenerateEx(band, layer, argv.data(), nullptr, nullptr) != CE_None)
    throw BuildError("GDAL's contour generator failed");
  std::vector<ContourLine> lines;
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    ContourLine line;
    line.elevation = static_cast<int>(std::lround(OGR_F_GetFieldAsDouble(f, 0)));
    const int n = g ? OGR_G_GetPointCount(g) : 0;
    for (int i = 0; i < n; ++i) {
      const TerrainPoint p{ToMapUnits(OGR_G_GetX(g, i)), ToMapUnits(OGR_G_GetY(g, i))};
      // Rounding to map units can make neighbouring points equal; dropping repeats avoids segments
      // of no length. A contour smaller than a unit may shrink to one point, and the size test
      // below then discards it.
      if (line.points.empty() || p.x != line.points.back().x || p.y != line.points.back().y) line.points.push_back(p);
    }
    if (line.points.size() >= 2) lines.push_back(std::move(line));
    // The geometry belongs to the feature, so the feature may be destroyed only after the points
    // have been copied out.
    OGR_F_Destroy(f);
  }
  return lines;
}

/* A level's tile grid over the extent: tile size rounded to whole map units. */
void Grid(const TerrainModel& m, double tile, int& columns, int& rows) {
  // Rounding up lets the last column and row reach past the east and north edges. With an extent
  // of 100000 units and tiles of 1562, 64 tiles cover only 99968, so there are 65.
  columns = std::max(1, static_cast<int>(std::ceil((m.right - m.left) / tile)));
  rows = std::max(1, static_cast<int>(std::ceil((m.top - m.bottom) / tile)));
}

/* Cuts lines longer than a line header can count. */
void AppendPieces(std::vector<ContourLine>& tile, int elevation, std::vector<TerrainPoint>&& points) {
  constexpr size_t kMax = 65535;
  // Steps one point less than a full piece, so neighbouring pieces share a point and the line
  // shows no gap. 70000 points become pieces of 65535 and 4466, the second starting at point
  // 65534. Input of fewer than two points adds nothing.
  for (size_t at = 0; at + 1 < points.size(); at += kMax - 1) {
    const size_t end = std::min(points.size(), at + kMax);
    tile.push_back({elevation, std::vector<TerrainPoint>(points.begin() + at, points.begin() + end)});
  }
}

// Traces the contours once for the whole DEM, then clips every line against every tile, so the
// time grows with tiles times lines. The tile size is expected in whole map units, as BuildTerrain
// rounds it; neighbouring tiles then share exact edges.
ContourLevel MakeContourLevel(const TerrainModel& m, GDALDatasetH dem, int interval, double tileSize) {
  ContourLevel level;
  level.interval = interval;
  level.tileWidth = level.tileHeight = tileSize;
  Grid(m, tileSize, level.columns, level.rows);
  level.tiles.resize(static_cast<size_t>(level.columns) * level.rows);
  const std::vector<ContourLine> lines = Contours(dem, interval);
  for (int r = 0; r < level.rows; ++r)
    for (int c = 0; c < level.columns; ++c) {
      const int32_t left = m.left + static_cast<int32_t>(c * tileSize);
      const int32_t bottom = m.bottom + static_cast<int32_t>(r * tileSize);
      const int32_t size = static_cast<int32_t>(std::llround(tileSize));
      auto& tile = level.tiles[c + static_cast<size_t>(r) * level.columns];
      for (const ContourLine& line : lines)
        for (auto& piece : ClipPolyline(line.points, left, bottom, left + size, bottom + size))
          AppendPieces(tile, line.elevation, std::move(piece));
      // The tile index of the terrain file holds the number of lines in 16 bits. The count is
      // taken after clipping and cutting, so one contour may add several.
      if (tile.size() > 65535) throw BuildError("more than 65535 contour lines in one tile; use a larger interval");
    }
  return level;
}

/* Relief level j: the hillshade resampled onto the level's whole grid,
 * cut into tiles; pixels beyond the DEM repeat its nearest edge. */
ReliefLevel MakeReliefLevel(const TerrainModel& m, GDALDatasetH shade, int j, int tilePixels) {
  ReliefLevel level;
  const double upp = ReliefUnitsPerPixel(j);
  level.imageWidth = level.imageHeight = tilePixels;
  level.tileWidth = level.tileHeight = upp * tilePixels;
  Grid(m, level.tileWidth, level.columns, level.rows);
  // The image covers the whole grid, not just the DEM, so that every tile comes out full size. It
  // is usually larger than the extent to the east and north.
  const int W = level.columns * tilePixels, H = level.rows * tilePixels;
  const double west = m.left / kMapUnitsPerDegree, south = m.bottom / kMapUnitsPerDegree;
  const double east = west + W * upp / kMapUnitsPerDegree, north = south + H * upp / kMapUnitsPerDegree;
  std::vector<std::string> args = {"-of", "MEM", "-r", "bilinear", "-dstnodata", "0",
                                   "-te", std::to_string(west), std::to_string(south), std::to_string(east),
                                   std::to_string(north), "-ts", std::to_string(W), std::to_string(H)};
  for (auto& a : args)
    if (a.find('.') != std::string::npos) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.12f", std::stod(a));
      a = buf;
    }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  GDALWarpAppOptions* wo = GDALWarpAppOptionsNew(argv.data(), nullptr);
  // GDALWarp takes an array of source handles, so the one handle needs a variable whose address
  // can be passed. The shade stays owned by the caller.
  GDALDatasetH src = shade;
  int err = 0;
  Dataset warped(GDALWarp("", nullptr, 1, &src, wo, &err));
  GDALWarpAppOptionsFree(wo);
  if (!warped) throw BuildError("gdalwarp of the hillshade failed");
  std::vector<uint8_t> grey(static_cast<size_t>(W) * H);
  if (GDALRasterIO(GDALGetRasterBand(warped.get(), 1), GF_Read, 0, 0, W, H, grey.data(), W, H, GDT_Byte, 0, 0) != CE_None)
    throw BuildError("cannot read the resampled hillshade");
  // Pixels beyond the DEM's extent: the nearest pixel inside it.
  const int inW = std::min(W, std::max(1, static_cast<int>(std::lround((m.right - m.left) / upp))));
  const int inH = std::min(H, std::max(1, static_cast<int>(std::lround((m.top - m.bottom) / upp))));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The grid starts at the south-west corner while image rows start in the north, so the
      // surplus lies in the right columns and the top rows. Those are clamped to column inW - 1
      // and row H - inH. Pixels inside map to themselves, which makes the copy in place harmless
      // to its own sources.
      const int sx = std::min(x, inW - 1), sy = std::max(y, H - inH);
      grey[static_cast<size_t>(y) * W + x] = grey[static_cast<size_t>(sy) * W + sx];
    }
  level.tiles.resize(static_cast<size_t>(level.columns) * level.rows);
  for (int r = 0; r < level.rows; ++r)
    for (int c = 0; c < level.columns; ++c) {
      auto& px = level.tiles[c + static_cast<size_t>(r) * level.columns];
      px.resize(static_cast<size_t>(tilePixels) * tilePixels * 3);
      // Tile row r counts from the south; the image's rows from the north.
      const int y0 = H - (r + 1) * tilePixels, x0 = c * tilePixels;
      for (int y = 0; y < tilePixels; ++y)
        for (int x = 0; x < tilePixels; ++x) {
          const uint8_t v = grey[static_cast<size_t>(y0 + y) * W + x0 + x];
          uint8_t* p = &px[(static_cast<size_t>(y) * tilePixels + x) * 3];
          p[0] = p[1] = p[2] = v;
        }
    }
  return level;
}

}  // namespace

// Each level doubles the pixel size: 5, 10, 20, 40 units for j = 0 to 3. The sizes do not depend
// on the DEM, so levels of different files line up in scale.
double ReliefUnitsPerPixel(int j) { return 5.0 * std::ldexp(1.0, j); }

// Clips segment by segment and joins the results while the line stays inside. A line that leaves
// and returns gives several pieces. The edges count as inside, so a line along a shared edge goes
// to both tiles.
std::vector<std::vector<TerrainPoint>> ClipPolyline(const std::vector<TerrainPoint>& line, int32_t left,
                                                    int32_t bottom, int32_t right, int32_t top) {
  std::vector<std::vector<TerrainPoint>> pieces;
  std::vector<TerrainPoint> cur;
  auto flush = [&] {
    if (cur.size() >= 2) pieces.push_back(cur);
    cur.clear();
  };
  for (size_t i = 1; i < line.size(); ++i) {
    // Liang–Barsky on one segment.
    const double x0 = line[i - 1].x, y0 = line[i - 1].y, dx = line[i].x - x0, dy = line[i].y - y0;
    double t0 = 0, t1 = 1;
    // Each p, q pair is one edge. From (-10, 5) to (10, 5) with left = 0, p = -20 and q = -10 give
    // t0 = 0.5, so the piece enters at (0, 5).
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - left, right - x0, y0 - bottom, top - y0};
    bool inside = true;
    for (int k = 0; k < 4 && inside; ++k) {
      // The segment runs parallel to this edge: it is either wholly outside it or not limited by
      // it, and dividing by p would fail.
      if (p[k] == 0) {
        if (q[k] < 0) inside = false;
      } else {
        const double t = q[k] / p[k];
        if (p[k] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
      }
    }
    if (!inside || t0 > t1) {
      flush();
      continue;
    }
    const TerrainPoint a{static_cast<int32_t>(std::lround(x0 + t0 * dx)), static_cast<int32_t>(std::lround(y0 + t0 * dy))};
    const TerrainPoint b{static_cast<int32_t>(std::lround(x0 + t1 * dx)), static_cast<int32_t>(std::lround(y0 + t1 * dy))};
    // Starts a new piece when the entry point does not continue the last one, which happens after
    // the line was outside.
    if (!cur.empty() && (cur.back().x != a.x || cur.back().y != a.y)) flush();
    if (cur.empty()) cur.push_back(a);
    if (b.x != cur.back().x || b.y != cur.back().y) cur.push_back(b);
    // The segment was cut before its end, so the line leaves the rectangle here and the piece is
    // complete.
    if (t1 < 1) flush();
  }
  flush();
  return pieces;
}

// Requires a raster without rotation, since the extent and the tile grids assume rows along
// parallels. The extent must also stay non-empty after rounding to map units.
TerrainModel BuildTerrain(const std::string& demPath, const TerrainOptions& options) {
  GDALAllRegister();
  Dataset dem = OpenDem(demPath);
  double gt[6];
  if (GDALGetGeoTransform(dem.get(), gt) != CE_None || gt[2] != 0 || gt[4] != 0)
    throw BuildError(demPath + ": needs a north-up geotransform in degrees");
  const int cols = GDALGetRasterXSize(dem.get()), rows = GDALGetRasterYSize(dem.get());
  TerrainModel m;
  m.left = ToMapUnits(gt[0]);
  m.top = ToMapUnits(gt[3]);
  m.right = ToMapUnits(gt[0] + cols * gt[1]);
  m.bottom = ToMapUnits(gt[3] + rows * gt[5]);
  if (m.left >= m.right || m.bottom >= m.top) throw BuildError(demPath + ": empty extent");

  // The interval's position in the list picks its entry in kContourScales, so more than three
  // would read past that array.
  if (options.intervals.size() > 3) throw BuildError("at most three contour intervals");
  for (size_t i = 0; i < options.intervals.size(); ++i) {
    if (options.intervals[i] <= 0 || options.intervals[i] > 65535) throw BuildError("contour interval out of range");
    // A tile covers about 256 pixels at the coarsest scale the level serves.
    m.contours.push_back(
        MakeContourLevel(m, dem.get(), options.intervals[i], std::round(kContourScales[i] * options.tilePixels)));
  }

  // The scale converts degrees to metres for the slope, and compute_edges also shades the
  // outermost pixels, which gdaldem would otherwise leave as no-data.
  std::vector<std::string> args = {"-of", "MEM", "-s", kHillshadeScale, "-compute_edges"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  GDALDEMProcessingOptions* o = GDALDEMProcessingOptionsNew(argv.data(), nullptr);
  int err = 0;
  Dataset shade(GDALDEMProcessing("", dem.get(), "hillshade", nullptr, o, &err));
  GDALDEMProcessingOptionsFree(o);
  if (!shade) throw BuildError("gdaldem hillshade failed");
  // The ladder starts at a quarter of the DEM's own pixel and ends with the
  // level whose one tile covers the whole extent.
  const double native = gt[1] * kMapUnitsPerDegree;
  for (int j = 0; j < 10 && static_cast<int>(m.reliefs.size()) < options.maxReliefLevels; ++j) {
    // For a DEM pixel of 0.001°, which is 100 units, the limit is 25: levels 0 to 2 (5, 10, 20)
    // are skipped and the first one made is j = 3 with 40. Skipped levels do not count towards
    // maxReliefLevels.
    if (ReliefUnitsPerPixel(j) < native / 4) continue;
    m.reliefs.push_back(MakeReliefLevel(m, shade.get(), j, options.tilePixels));
    if (m.reliefs.back().columns == 1 && m.reliefs.back().rows == 1) break;
  }
  return m;
}

}  // namespace mapmaker
