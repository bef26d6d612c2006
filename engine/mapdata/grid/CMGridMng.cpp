/*
 * CMGridMng.cpp — see sde/CMGridMng.h; texture decoders in
 * mapdata/grid/TextureCodec.h.
 *
 * Nothing read from a grid file sizes an allocation before it is checked:
 * a tile's stored size must fit in the file and, for a texture, in its
 * header plus width × height × 4 bytes; a raw tile must hold exactly
 * width × height pixels.  Tiles that fail are absent (holes in the layer).
 */
#include "sde/CMGridMng.h"

#include <cmath>
#include <cstring>
#include <string>

#include "mapdata/grid/TextureCodec.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/MFileSys.h"

namespace sde {

namespace {

// Shows the tiles of a grid file in a map layer. CMGridMng opens a file, creates its layer and
// attaches a CMGridDataMng as the layer's loader; SetFilePath reads the header and level table,
// and Load then picks a level and fills block 0 with the tiles of a rectangle. Tiles come from a
// cache or from ReadTile, and the layer receives copies while the cache keeps the originals and
// their pixel buffers. A file and a layer must both be set before Load does anything.
constexpr int kHeader = 48;
constexpr int kLevelEntry = 24;
constexpr int kPvrMinHeader = 52;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Written for fully transparent pixels, since a decoded tile has three bytes per pixel and no
// alpha.
const uint8_t kTransparent[3] = {0xD0, 0xF0, 0xF0};

/* Tile (column or row) number of a map coordinate at 2^L tiles per 180°,
 * held inside 0 .. 2^32 − 1. */
uint32_t TileNumber(double units, double offset, double n) {
  // Map units are 1/100000 degree, and the offset moves the origin to the west or south edge. With
  // n = 2, a longitude of 11600000 gives (116 + 180) × 2 / 180 = 3.29, so column 3.
  const double v = (units * 0.00001 + offset) * n * (1.0 / 180.0);
  if (!(v > 0)) return 0;
  // Converting a double outside the range of uint32_t is undefined, hence the clamp before the
  // cast.
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

}  // namespace

CMGridDataMng::CMGridDataMng(CGIS_LoadForViewConfig* scales)
    : m_pFile(nullptr),
      m_pLevels(nullptr),
      m_nLevels(0),
      m_pLayer(nullptr),
      m_pScales(scales),
      m_nFileLength(0) {
  std::memset(m_header, 0, sizeof m_header);
}

CMGridDataMng::~CMGridDataMng() {
  // The layer (which owns this loader) has deleted its features already.
  for (CMFeaGrid* t : m_cache) {
    unsigned long length = 0;
    // The pixel buffer is reached through the feature, so it has to be freed before the feature is
    // destroyed.
    EngineHeapFree(t->GetBlockData(length));
    CMDataLayer::DestroyFea(t);
  }
  m_cache.clear();
  Close();
  delete m_pFile;
}

// The CMFile object is kept for the next SetFilePath. With the level table null, Load returns 0
// until a file is accepted again.
void CMGridDataMng::Close() {
  if (m_pFile) m_pFile->Close();
  EngineHeapFree(m_pLevels);
  m_pLevels = nullptr;
  m_nLevels = 0;
  m_nFileLength = 0;
}

int CMGridDataMng::SetFilePath(const char* path) {
  if (!path) return 0;
  // A second file replaces the first; tiles of the first are forgotten.
  UnLoad();
  Close();
  if (!m_pFile) m_pFile = new CMFile;
  if (!m_pFile->Open(path)) return 0;
  m_nFileLength = m_pFile->GetFileLength();
  uint8_t h[kHeader];
  // A file too short for the header yields zero levels. The test for n == 0 below comes first, so
  // the unset header bytes are not looked at in that case.
  const int n = m_nFileLength >= kHeader && m_pFile->ReadFile(0, h, kHeader) == kHeader ? h[13] : 0;
  // Three levels end at 48 + 3 × 24 = 120.
  const uint64_t tableEnd = kHeader + static_cast<uint64_t>(kLevelEntry) * n;
  // A zero tile width or height is refused here; CalcLevel divides by the width.
  if (n == 0 || !(h[12] & 2) || U16(h + 24) == 0 || U16(h + 26) == 0 || tableEnd > m_nFileLength) {
    Close();
    return 0;
  }
  std::vector<uint8_t> table(static_cast<size_t>(kLevelEntry) * n);
  auto* levels = static_cast<TextureLevelIndex*>(EngineHeapAlloc(sizeof(TextureLevelIndex) * n));
  bool ok = levels && m_pFile->ReadFile(kHeader, table.data(), table.size()) == table.size();
  for (int i = 0; ok && i < n; ++i) {
    const uint8_t* e = &table[static_cast<size_t>(kLevelEntry) * i];
    TextureLevelIndex& l = levels[i];
    l = TextureLevelIndex{e[0], U32(e + 4), U32(e + 8), U32(e + 12), U32(e + 16), U32(e + 20)};
    // An entry whose bounds are inverted has no tiles; its table must lie
    // inside the file otherwise.
    if (l.maxColumn < l.minColumn || l.maxRow < l.minRow) continue;
    // Each tile has an 8-byte table entry, so 3 columns by 2 rows need 48 bytes from tableOffset.
    const uint64_t tiles = (static_cast<uint64_t>(l.maxColumn) - l.minColumn + 1) *
                           (static_cast<uint64_t>(l.maxRow) - l.minRow + 1);
    ok = static_cast<uint64_t>(l.tableOffset) + 8 * tiles <= m_nFileLength;
  }
  if (!ok) {
    EngineHeapFree(levels);
    Close();
    return 0;
  }
  // Header and levels are stored only after every entry has passed, so Load cannot see a half-read
  // table.
  std::memcpy(m_header, h, kHeader);
  m_pLevels = levels;
  m_nLevels = n;
  return 1;
}

// Levels outside the table use its nearest end. Without a scale table the result is 0, for which
// CalcLevel returns the highest level when the header's range is valid.
float CMGridDataMng::ScaleFor(int level) const {
  if (!m_pScales) return 0.0f;
  const int count = m_pScales->GetScaleCount();
  const float* table = m_pScales->GetMapScale();
  if (!table || count <= 0) return 0.0f;
  if (level < 0) level = 0;
  return table[level < count ? level : count - 1];
}

int CMGridDataMng::CalcLevel(float scale) const {
  const int highest = m_header[14], lowest = m_header[15];
  const int width = U16(m_header + 24);
  if (highest < lowest || width == 0) return lowest;
  // Takes the finest level whose value still reaches the scale. With width 256 and scale 100,
  // level 11 gives 68.7 and fails, level 10 gives 137.3 and is chosen.
  for (int i = highest; i >= lowest; --i)
    if (36000000.0 / std::ldexp(1.0, i) / width >= scale) return i;
  return lowest;
}

// Returns an engine-heap buffer of width × height × 3 bytes that the caller owns. Null with
// noMemory unset means this tile is a hole and loading goes on; noMemory set makes Load stop.
unsigned char* CMGridDataMng::ReadTile(const TextureLevelIndex& e, uint32_t column, uint32_t row,
                                       bool& noMemory) {
  const uint32_t width = U16(m_header + 24), height = U16(m_header + 26);
  // Entries run row by row from the level's lowest row and column. With minRow 4 and columns 10 to
  // 12, row 5 and column 11 is number 1 × 3 + 1 = 4, at byte 32 of the table. Column and row must
  // lie inside the level, as Load ensures, or the unsigned subtraction wraps.
  const uint64_t number =
      (static_cast<uint64_t>(row) - e.minRow) * (static_cast<uint64_t>(e.maxColumn) - e.minColumn + 1) +
      (column - e.minColumn);
  uint8_t entry[8];
  if (m_pFile->ReadFile(static_cast<unsigned long>(e.tableOffset + 8 * number), entry, 8) != 8)
    return nullptr;
  const uint32_t offset = U32(entry), size = U32(entry + 4);
  if (offset == 0 || size == 0 || static_cast<uint64_t>(offset) + size > m_nFileLength) return nullptr;
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  const bool compressed = m_header[17] != 0;
  const int format = m_header[18];
  if (compressed) {
    // The lower limit also covers the header fields read further down and keeps size minus
    // headerSize from wrapping.
    if (size < kPvrMinHeader || size > kPvrMinHeader + pixels * 4) return nullptr;
  } else {
    // Format 3 has three bytes per pixel and 0 to 2 have two. The exact match lets the loop below
    // read without bounds checks.
    if (format > 3 || size != pixels * (format == 3 ? 3 : 2)) return nullptr;
  }
  std::vector<uint8_t> data(size);
  if (m_pFile->ReadFile(offset, data.data(), size) != size) return nullptr;

  auto* out = static_cast<unsigned char*>(EngineHeapAlloc(static_cast<size_t>(pixels * 3)));
  if (!out) {
    noMemory = true;
    return nullptr;
  }
  std::memset(out, 0, static_cast<size_t>(pixels * 3));
  if (!compressed) {
    for (uint64_t i = 0; i < pixels; ++i) {
      unsigned char* o = out + 3 * i;
      if (format == 3) {
        std::memcpy(o, &data[3 * i], 3);
        continue;
      }
      const unsigned v = U16(&data[2 * i]);
      // Four bits per channel, with the lowest four dropped: 0xABCD becomes A0, B0, C0.
      if (format == 0) {
        o[0] = (v >> 8) & 0xF0;
        o[1] = (v >> 4) & 0xF0;
        o[2] = v & 0xF0;
      } else if (format == 1) {
        // The lowest bit marks an opaque pixel; the other fifteen hold three 5-bit channels.
        if (v & 1) {
          o[0] = (v >> 8) & 0xF8;
          o[1] = static_cast<unsigned char>(((v >> 6) & 0x1F) << 3);
          o[2] = static_cast<unsigned char>(((v >> 1) & 0x1F) << 3);
        } else {
          std::memcpy(o, kTransparent, 3);
        }
      } else {
        // Channels of 5, 6 and 5 bits, moved to the top of their bytes: 0xFFFF gives 248, 252,
        // 248.
        o[0] = (v >> 8) & 0xF8;
        o[1] = static_cast<unsigned char>(((v >> 5) & 0x3F) << 2);
        o[2] = static_cast<unsigned char>((v & 0x1F) << 3);
      }
    }
    return out;
  }
  // A PVR texture in the legacy layout.
  const uint32_t headerSize = U32(&data[0]);
  const uint32_t flags = U32(&data[16]);
  const uint32_t type = flags & 0xFF;
  const bool twiddled = (flags & 0x200) != 0;
  bool decoded = false;
  // The twiddled flag is accepted only for types 24 and 25. The texture's own height and width
  // must equal the grid's, because the buffers are sized from the grid header.
  if ((headerSize == 52 || headerSize == 44) && !(twiddled && type != 24 && type != 25) &&
      U32(&data[4]) == height && U32(&data[8]) == width) {
    std::vector<uint8_t> rgba(static_cast<size_t>(pixels * 4), 0);
    const uint8_t* body = data.data() + headerSize;
    const size_t length = size - headerSize;
    // Types 24 and 25 are PVRTC, at 2 and 4 bits per pixel, and 54 is ETC1. Any other type leaves
    // decoded false and the tile becomes a hole.
    if (type == 24 || type == 25)
      decoded = texture::DecodePvrtc(body, length, static_cast<int>(width), static_cast<int>(height),
                                     type == 24 ? 2 : 4, rgba.data());
    else if (type == 54)
      decoded =
          texture::DecodeEtc1(body, length, static_cast<int>(width), static_cast<int>(height), rgba.data());
    for (uint64_t i = 0; decoded && i < pixels; ++i) {
      const uint8_t* p = &rgba[4 * i];
      unsigned char* o = out + 3 * i;
      if (p[3]) {
        // The first and third channels change places between the decoder's output and the tile.
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
      } else {
        std::memcpy(o, kTransparent, 3);
      }
    }
  }
  if (!decoded) {
    EngineHeapFree(out);
    return nullptr;
  }
  return out;
}

bool CMGridDataMng::AddCopy(const CMFeaGrid* tile) {
  auto* copy = static_cast<CMFeaGrid*>(CMDataLayer::CreateFea(MFEA_GRID));
  if (!copy) return false;
  copy->CopyData(tile);
  // A refused copy still belongs to this method and must be destroyed here.
  if (!m_pLayer->AddObject(copy, 0)) {
    CMDataLayer::DestroyFea(copy);
    return false;
  }
  return true;
}

int CMGridDataMng::Load(ST_GEO_RECT rect, int level) {
  if (!m_pLevels || !m_pLayer) return 0;
  const int L = CalcLevel(ScaleFor(level));
  // The table starts at the lowest level in the header: with lowest level 3, level 5 is entry 2.
  const int index = L - m_header[15];
  if (index < 0 || index >= m_nLevels) return 1;
  const TextureLevelIndex entry = m_pLevels[index];
  const double n = std::ldexp(1.0, L);
  const uint32_t c0 = TileNumber(rect.left, 180, n), c1 = TileNumber(rect.right, 180, n);
  // Rows count from the south, so the bottom edge gives the smaller number.
  const uint32_t r0 = TileNumber(rect.bottom, 90, n), r1 = TileNumber(rect.top, 90, n);
  // Wanted: columns west to east, rows north to south, inside the level.
  std::vector<Tile> wanted;
  // Clamping to the level's bounds also leaves an empty range for an entry with inverted bounds,
  // so its unchecked table is not read.
  const uint32_t cFrom = std::max(c0, entry.minColumn), cTo = std::min(c1, entry.maxColumn);
  const uint32_t rFrom = std::max(r0, entry.minRow), rTo = std::min(r1, entry.maxRow);
  if (cFrom <= cTo && rFrom <= rTo) {
    const uint64_t count =
        (static_cast<uint64_t>(cTo) - cFrom + 1) * (static_cast<uint64_t>(rTo) - rFrom + 1);
    if (count > (1u << 20)) return 0;  // far more than a screen shows
    wanted.reserve(static_cast<size_t>(count));
    // Counters are 64-bit so that a last column or row of 2^32 − 1 cannot wrap. The row test
    // compares before it decrements, so rows 2 to 4 are visited as 4, 3, 2 and a first row of 0
    // ends properly.
    for (uint64_t c = cFrom; c <= cTo; ++c)
      for (uint64_t r = rTo + 1ULL; r-- > rFrom;)
        wanted.push_back(Tile{L, static_cast<uint32_t>(c), static_cast<uint32_t>(r)});
  }
  // Emptied only after the size check, so a refused request leaves the layer's tiles in place.
  m_pLayer->DeleteBlock(0);
  const uint32_t width = U16(m_header + 24), height = U16(m_header + 26);
  // Protects cached tiles of the current request from being replaced, as a later step of the same
  // loop may still want them.
  auto isWanted = [&](const CMFeaGrid* t) {
    int l;
    unsigned long c, r;
    t->GetBlockPos(l, c, r);
    for (const Tile& w : wanted)
      if (w.level == l && w.column == c && w.row == r) return true;
    return false;
  };
  for (const Tile& w : wanted) {
    CMFeaGrid* hit = nullptr;
    for (CMFeaGrid* t : m_cache) {
      int l;
      unsigned long c, r;
      t->GetBlockPos(l, c, r);
      if (l == w.level && c == w.column && r == w.row) {
        hit = t;
        break;
      }
    }
    if (hit) {
      AddCopy(hit);
      continue;
    }
    bool noMemory = false;
    unsigned char* pixels = ReadTile(entry, w.column, w.row, noMemory);
    // Tiles already added stay in the layer and the cache when memory runs out.
    if (noMemory) return 0;
    if (!pixels) continue;
    auto* tile = static_cast<CMFeaGrid*>(CMDataLayer::CreateFea(MFEA_GRID));
    if (!tile) {
      EngineHeapFree(pixels);
      return 0;
    }
    // Stored under the level number from the file's table but searched for under L, so a cache hit
    // needs the two to be equal.
    tile->SetBlockPos(entry.level, w.column, w.row);
    tile->SetBlockData(pixels, width * height * 3);
    tile->SetBlockSize(width, height);
    // With n = 2, column 3 starts at 3 × 90 − 180 = 90 degrees, or 9000000. Row 1 has its top at
    // 8999999, one unit below 90 degrees. The right edge is set two units past the span of
    // 9000000, so it reaches slightly into the next column.
    const double left = (w.column * 180.0 / n - 180.0) * 100000.0;
    const double top = ((w.row + 1) * 180.0 / n - 90.0) * 100000.0 - 1.0;
    const double span = 180.0 / n * 100000.0;
    const int32_t l = static_cast<int32_t>(left), t = static_cast<int32_t>(top);
    tile->SetBlockRange(
        ST_GEO_RECT{l, t, static_cast<int32_t>(l + span + 2.0), static_cast<int32_t>(t - span)});
    // The result is not used: the tile goes into the cache even when the layer does not take its
    // copy.
    AddCopy(tile);
    // Cache: append up to the limit, then replace the first tile this load
    // does not want; when every cached tile is wanted the cache grows.
    if (static_cast<int>(m_cache.size()) < kCacheTiles) {
      m_cache.push_back(tile);
      continue;
    }
    bool placed = false;
    for (CMFeaGrid*& old : m_cache) {
      if (isWanted(old)) continue;
      unsigned long length = 0;
      // The buffer goes first, then the feature, and the freed slot is reused at once so no
      // dangling pointer stays in the cache.
      EngineHeapFree(old->GetBlockData(length));
      CMDataLayer::DestroyFea(old);
      old = tile;
      placed = true;
      break;
    }
    // The cache does not shrink again until UnLoad or the destructor clears it.
    if (!placed) m_cache.push_back(tile);
  }
  return 1;
}

int CMGridDataMng::UnLoad() {
  // The layer's copies are deleted before the cached tiles and their pixel buffers are freed.
  if (m_pLayer) m_pLayer->DeleteBlock(0);
  for (CMFeaGrid* t : m_cache) {
    unsigned long length = 0;
    EngineHeapFree(t->GetBlockData(length));
    CMDataLayer::DestroyFea(t);
  }
  m_cache.clear();
  return 1;
}

CMapDataMng* CMGridMng::Owner() const {
  // An owner that was set explicitly wins over the one registered with the controller.
  if (m_pOwner) return m_pOwner;
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
}

CMDataLayer* CMGridMng::importFile(char* path) {
  CMapDataMng* owner = Owner();
  if (!owner || !owner->GetDataLayerMng()) return nullptr;
  // May stay null: the loader then works without a scale table.
  CGIS_LoadForViewConfig* scales = nullptr;
  if (IGIS_MapContainer* container = owner->GetMapContainer())
    scales = static_cast<CGIS_LoadForViewConfig*>(container->GetLoader(5));
  auto* mng = new CMGridDataMng(scales);
  // The file is checked before a layer is created, so a refused file leaves no empty layer behind.
  if (!mng->SetFilePath(path)) {
    delete mng;
    return nullptr;
  }
  CMDataLayer* layer = owner->GetDataLayerMng()->CreateLayer("grid_file", MLAYER_GRID);
  if (!layer) {
    delete mng;
    return nullptr;
  }
  // From here the layer owns the loader, so it is no longer deleted in this method.
  layer->SetDataLoader(mng);
  mng->SetGridLayer(layer);
  return layer;
}

int CMGridMng::importFolder(char* folder) {
  if (!folder) return 1;
  MFINDDATA state;
  if (!MFindFirst(folder, &state)) return 1;
  do {
    std::string path = std::string(folder) + "/" + state.szName;
    // Every name found is tried and the result ignored; files that are not grids are turned away
    // by SetFilePath. The return value is therefore 1 even when nothing was imported.
    importFile(&path[0]);
  } while (MFindNext(&state));
  MFindClose(&state);
  return 1;
}

}  // namespace sde
