// GridWriter.cpp — see GridWriter.h.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "GridWriter.h"

#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Command.h"
#include "Model.h"

namespace mapmaker {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw BuildError("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

struct Box {
  double xmin, ymin, xmax, ymax;
};

// The bounding box in a shapefile's main header.
Box ShapefileBox(const std::string& shp) {
  const std::string h = ReadAll(shp);
  if (h.size() < 100) throw BuildError("short shapefile " + shp);
  double v[4];
  std::memcpy(v, h.data() + 36, sizeof v);
  return Box{v[0], v[1], v[2], v[3]};
}

struct LevelTiles {
  int level;
  uint32_t c0, c1, r0, r1;
  std::vector<std::string> tiles;  // by row from r0, column from c0; "" absent
};

// Writes a grid file: 48-byte header, 24-byte level entries, tile tables,
// tiles.
void WriteGridFile(const std::string& path, bool compressed, int format, int width, int height,
                   const std::vector<LevelTiles>& levels) {
  std::string head(48, '\0');
  head[12] = 2;
  head[13] = static_cast<char>(levels.size());
  head[14] = static_cast<char>(levels.back().level);
  head[15] = static_cast<char>(levels.front().level);
  head[17] = compressed ? 1 : 0;
  head[18] = static_cast<char>(format);
  head[24] = static_cast<char>(width & 0xFF);
  head[25] = static_cast<char>(width >> 8);
  head[26] = static_cast<char>(height & 0xFF);
  head[27] = static_cast<char>(height >> 8);
  uint32_t at = static_cast<uint32_t>(48 + 24 * levels.size());
  std::string entries, tables, data;
  for (const LevelTiles& l : levels) at += static_cast<uint32_t>(8 * l.tiles.size());
  uint32_t table = static_cast<uint32_t>(48 + 24 * levels.size());
  for (const LevelTiles& l : levels) {
    entries.push_back(static_cast<char>(l.level));
    entries.append(3, '\0');
    Put32(entries, l.c1);
    Put32(entries, l.r1);
    Put32(entries, l.c0);
    Put32(entries, l.r0);
    Put32(entries, table);
    table += static_cast<uint32_t>(8 * l.tiles.size());
    for (const std::string& t : l.tiles) {
      Put32(tables, t.empty() ? 0 : at + static_cast<uint32_t>(data.size()));
      Put32(tables, static_cast<uint32_t>(t.size()));
      data += t;
    }
  }
  std::ofstream(path, std::ios::binary) << head << entries << tables << data;
}

// A 52-byte legacy PVR header and the texture data.
std::string Pvr(uint32_t flags, uint32_t width, uint32_t height, uint32_t bpp, const std::string& data) {
  std::string h;
  for (uint32_t v : {52u, height, width, 0u, flags, static_cast<uint32_t>(data.size()), bpp, 0u, 0u, 0u, 0u})
    Put32(h, v);
  h += "PVR!";
  Put32(h, 1);
  return h + data;
}

}  // namespace

std::vector<ShapeOutput> WriteGrids(const std::string& shapesDir, const std::string& outDir) {
  mkdir(outDir.c_str(), 0755);
  const Box box = ShapefileBox(shapesDir + "/roads.shp");
  std::vector<LevelTiles> raw24, raw565, etc1;
  for (int L = kGridLowest; L <= kGridHighest; ++L) {
    const double span = 180.0 / std::ldexp(1.0, L);
    LevelTiles lt{L,
                  static_cast<uint32_t>((box.xmin + 180) / span),
                  static_cast<uint32_t>((box.xmax + 180) / span),
                  static_cast<uint32_t>((box.ymin + 90) / span),
                  static_cast<uint32_t>((box.ymax + 90) / span),
                  {}};
    const int cols = static_cast<int>(lt.c1 - lt.c0 + 1), rows = static_cast<int>(lt.r1 - lt.r0 + 1);
    const int W = cols * kGridTile, H = rows * kGridTile;
    const std::string raster = outDir + "/source-L" + std::to_string(L) + ".raw";
    char te[160];
    std::snprintf(te, sizeof te, "-te %.10f %.10f %.10f %.10f", -180 + lt.c0 * span, -90 + lt.r0 * span,
                  -180 + (lt.c1 + 1) * span, -90 + (lt.r1 + 1) * span);
    Run("gdal_rasterize -init 240 -ot Byte -of ENVI -ts " + std::to_string(W) + " " + std::to_string(H) +
        " " + te + " -burn 200 -burn 230 -burn 190 -l landuse " + Quote(shapesDir + "/landuse.shp") + " " +
        Quote(raster));
    Run("gdal_rasterize -burn 110 -burn 160 -burn 230 -l waterways " + Quote(shapesDir + "/waterways.shp") +
        " " + Quote(raster));
    Run("gdal_rasterize -burn 90 -burn 90 -burn 90 -l roads " + Quote(shapesDir + "/roads.shp") + " " +
        Quote(raster));
    const std::string pixels = ReadAll(raster);
    if (pixels.size() != static_cast<size_t>(W) * H * 3) throw BuildError("unexpected raster size " + raster);
    LevelTiles l24 = lt, l565 = lt, le = lt;
    for (uint32_t r = lt.r0; r <= lt.r1; ++r) {
      for (uint32_t c = lt.c0; c <= lt.c1; ++c) {
        const size_t x0 = (c - lt.c0) * kGridTile, y0 = (lt.r1 - r) * kGridTile;
        std::string t24, t565, rgb;
        for (int y = 0; y < kGridTile; ++y)
          for (int x = 0; x < kGridTile; ++x) {
            const size_t at = (y0 + y) * W + x0 + x;
            const uint8_t R = pixels[at], G = pixels[static_cast<size_t>(W) * H + at],
                          B = pixels[2 * static_cast<size_t>(W) * H + at];
            t24 += {static_cast<char>(B), static_cast<char>(G), static_cast<char>(R)};
            Put16(t565, static_cast<unsigned>((R >> 3) << 11 | (G >> 2) << 5 | (B >> 3)));
            rgb += {static_cast<char>(R), static_cast<char>(G), static_cast<char>(B)};
          }
        l24.tiles.push_back(t24);
        l565.tiles.push_back(t565);
        const std::string png = outDir + "/tile.png", pkm = outDir + "/tile.pkm";
        if (!stbi_write_png(png.c_str(), kGridTile, kGridTile, 3, rgb.data(), kGridTile * 3))
          throw BuildError("cannot write " + png);
        Run("etc1tool " + Quote(png) + " --encode -o " + Quote(pkm));
        const std::string encoded = ReadAll(pkm);
        if (encoded.size() != 16 + kGridTile * kGridTile / 2) throw BuildError("unexpected PKM size");
        le.tiles.push_back(Pvr(54, kGridTile, kGridTile, 4, encoded.substr(16)));
        std::remove(png.c_str());
        std::remove(pkm.c_str());
      }
    }
    raw24.push_back(std::move(l24));
    raw565.push_back(std::move(l565));
    etc1.push_back(std::move(le));
  }
  WriteGridFile(outDir + "/raw24.grd", false, 3, kGridTile, kGridTile, raw24);
  WriteGridFile(outDir + "/raw565.grd", false, 2, kGridTile, kGridTile, raw565);
  WriteGridFile(outDir + "/etc1.grd", true, 0, kGridTile, kGridTile, etc1);

  // PVRTC, 32 × 32: colour word B opaque cyan | A opaque red.
  const uint32_t colour = 0x80000000u | 31u << 21 | 31u << 16 | 0x8000u | 31u << 10;
  std::string four, two;
  for (int b = 0; b < 64; ++b) {  // 8 × 8 blocks of 4 × 4
    Put32(four, 0);
    Put32(four, colour);
  }
  for (int b = 0; b < 32; ++b) {  // 4 × 8 blocks of 8 × 4
    Put32(two, 0xFFFFFFFFu);
    Put32(two, colour);
  }
  LevelTiles pv{0, 0, 1, 0, 0, {Pvr(0x200 | 25, 32, 32, 4, four), Pvr(0x200 | 24, 32, 32, 2, two)}};
  WriteGridFile(outDir + "/pvrtc.grd", true, 0, 32, 32, {pv});
  return {
      {"raw24.grd", "raw 24-bit tiles, levels 8-12", false},
      {"raw565.grd", "raw 5-6-5 tiles, levels 8-12", false},
      {"etc1.grd", "ETC1 tiles (etc1tool), levels 8-12", false},
      {"pvrtc.grd", "PVRTC 4 and 2 bpp tiles of hand-built blocks", true},
      {"source-L8.raw … source-L12.raw", "the rasterised levels (ENVI, bands R, G, B)", false},
  };
}

}  // namespace mapmaker
