/*
 * CTerrainFile.cpp — see view/terrain/CTerrainFile.h.
 */
#include "view/terrain/CTerrainFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/Cp936.h"
#include "platform/DamagedFiles.h"
#include "platform/DevicePath.h"
#include "platform/Files.h"
#include "view/terrain/CContourLabeler.h"
#include "view/terrain/CTerrainTileCache.h"
#include "view/terrain/TerrainFormat.h"

namespace sde {

namespace {

/* Tile sizes beyond this many map units (several times around the earth)
 * cannot be meant and would overflow the tile rectangles. */
constexpr double kMaxGridSpan = 1.0e9;

// The cast drops the fraction towards zero, so half is added away from zero first: 2.5 gives 3 and
// -2.5 gives -3.
int64_t RoundHalfAway(double v) { return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5); }

bool SizeUsable(double tileSize, int count) {
  return std::isfinite(tileSize) && tileSize > 0 && tileSize * count <= kMaxGridSpan;
}

// Row 0 is the lowest. Edges on the near side are cut to whole units while the size is rounded, so
// neighbours meet only to within a unit: at width 100.6, column 0 covers 0 to 101 and column 1
// covers 100 to 201, counted from the extent's left.
ST_GEO_RECT TileRect(const ST_GEO_RECT& extent, double width, double height, int column, int row) {
  const int64_t left = extent.left + static_cast<int64_t>(column * width);
  const int64_t bottom = extent.bottom + static_cast<int64_t>(row * height);
  return ST_GEO_RECT{static_cast<int32_t>(left), static_cast<int32_t>(bottom + RoundHalfAway(height)),
                     static_cast<int32_t>(left + RoundHalfAway(width)), static_cast<int32_t>(bottom)};
}

}  // namespace

FILE* OpenTerrainStream(const char* path) {
  if (!path || !*path) return nullptr;
  // Through the device's streams: regular files only, never a wait on a pipe.
  return platform::DeviceFopen(path, "rb");
}

bool ReadTerrainHeader(const char* path, unsigned char* header) {
  FILE* stream = OpenTerrainStream(path);
  if (!stream) return false;
  const bool whole = std::fread(header, 1, kTerrainHeaderSize, stream) == kTerrainHeaderSize;
  std::fclose(stream);
  // The tag is compared only after a whole read, because a short file leaves part of the caller's
  // buffer unwritten. That buffer must hold kTerrainHeaderSize bytes.
  return whole && std::memcmp(header, kTerrainTag, sizeof kTerrainTag) == 0;
}

/* ---- Tiles ----------------------------------------------------------- */

CContourTile::CContourTile(int level, int column, int row, const ST_GEO_RECT& rect, const ST_CONTOUR_INDEX& entry)
    : m_level(level),
      m_column(column),
      m_row(row),
      m_rect(rect),
      m_entry(entry),
      m_data(nullptr),
      m_capacity(0),
      m_loaded(0),
      m_damaged(0),
      m_labeler(new CContourLabeler) {}

CContourTile::~CContourTile() {
  delete m_labeler;
  EngineHeapFree(m_data);
}

int CContourTile::Prepare(CTerrainFile& file, CTerrainTileCache& cache) {
  // A tile whose read failed or found no memory is tried again at the next call; a damaged one is
  // turned away inside ReadContourData before anything is read.
  if (!m_loaded && m_entry.dataOffset != 0) file.ReadContourData(*this);
  if (!m_loaded) return 0;
  if (m_labeler) {
    // Setup must come before Update: it notes whether the view rectangle changed, and Update uses
    // that to decide whether the old labels still hold.
    m_labeler->Setup(cache.GetViewRect(), m_rect);
    m_labeler->Update(m_data, m_entry.lineCount, file.GetScaleIndex(), file.GetScaleValue());
  }
  return 1;
}

bool CContourTile::GetLine(int i, ST_CONTOUR_LINE& line) const {
  if (!m_loaded || i < 0 || i >= m_entry.lineCount) return false;
  // A line header holds the signed elevation at byte 0, the point count at 2 and the offset of the
  // points, counted from the start of the block, at 4. The offset is used unchecked because
  // ReadContourData sets m_loaded only after testing every line. The points stay inside m_data and
  // so live no longer than the tile's block.
  const unsigned char* head = m_data + static_cast<size_t>(i) * kContourLineHeaderSize;
  line.elevation = static_cast<int16_t>(TerrainLe16(head));
  line.pointCount = TerrainLe16(head + 2);
  line.points = m_data + TerrainLe32(head + 4);
  return true;
}

// k is not checked: it must lie in 0 to pointCount - 1 of a line filled by GetLine.
ST_GEO_PTXY CContourTile::Point(const ST_CONTOUR_LINE& line, int k) {
  const unsigned char* p = line.points + static_cast<size_t>(k) * kContourPointSize;
  return ST_GEO_PTXY{TerrainLeI32(p), TerrainLeI32(p + 4)};
}

CReliefTile::CReliefTile(int level, int column, int row, const ST_GEO_RECT& rect, uint32_t dataOffset, int width,
                         int height)
    : m_loaded(0),
      m_dataOffset(dataOffset),
      m_level(level),
      m_column(column),
      m_row(row),
      m_width(width),
      m_height(height),
      m_image{0, 0, 0, 0, nullptr},
      m_rect(rect) {}

CReliefTile::~CReliefTile() { FreePixels(); }

// The data offset is kept, so the tile could be loaded again; Load clears it separately when the
// tile is to be given up.
void CReliefTile::FreePixels() {
  EngineHeapFree(m_image.pixels);
  m_image = tagUIDRAW{0, 0, 0, 0, nullptr};
  m_loaded = 0;
}

void CReliefTile::SourceRect(const ST_GEO_RECT& visible, int32_t out[4]) const {
  // Widened to double before subtracting, since the difference of two 32-bit coordinates may not
  // fit in 32 bits.
  const double width = static_cast<double>(m_rect.right) - m_rect.left;
  const double height = static_cast<double>(m_rect.top) - m_rect.bottom;
  if (width <= 0 || height <= 0) {
    // A tile without area gets an empty source rectangle instead of a division by zero.
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  // Map y grows upwards but image rows run downwards, so y is measured from the tile's top edge.
  // For a tile 1000 units wide with 256 pixels, a visible left edge 250 units in falls on pixel
  // 64, which is stored as 64 * 65536 = 4194304.
  const double v[4] = {(visible.left - static_cast<double>(m_rect.left)) * m_width / width,
                       (m_rect.top - static_cast<double>(visible.top)) * m_height / height,
                       (visible.right - static_cast<double>(m_rect.left)) * m_width / width,
                       (m_rect.top - static_cast<double>(visible.bottom)) * m_height / height};
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int32_t>(RoundHalfAway(v[i] * 65536.0));
}

int CReliefTile::Load(CTerrainFile& file) {
  if (m_loaded) return 1;
  // Offset 0 stands both for a tile without a block and for one disabled by an earlier failure.
  if (m_dataOffset == 0) return 0;
  const size_t bytes = static_cast<size_t>(m_width) * 3 * m_height;
  m_image.pixels = static_cast<unsigned char*>(EngineHeapAlloc(bytes));
  if (!m_image.pixels) {
    m_dataOffset = 0;
    return 0;
  }
  // The image must be described before the read, as ReadReliefPixels takes the row length and the
  // number of rows from it.
  m_image.width = m_width;
  m_image.height = m_height;
  m_image.bpp = 24;
  m_image.pitch = m_width * 3;
  if (!file.ReadReliefPixels(*this, m_dataOffset)) {
    // The block could not be read whole: never draw memory nobody wrote.
    FreePixels();
    m_dataOffset = 0;
    return 0;
  }
  m_loaded = 1;
  return 1;
}

/* ---- The file -------------------------------------------------------- */

CTerrainFile::CTerrainFile()
    : m_stream(nullptr),
      m_fileSize(0),
      m_cache(nullptr),
      m_scaleIndex(-1),
      m_scaleValue(0),
      m_thresholds{},
      m_visible(1),
      m_zValue(-1),
      m_header(nullptr),
      m_contourLevels(nullptr),
      m_nContourLevels(0),
      m_curContour(-1),
      m_reliefLevels(nullptr),
      m_nReliefLevels(0),
      m_curRelief(-1) {}

CTerrainFile::~CTerrainFile() { Close(); }

// Counts and current levels are reset along with the pointers, so the level getters return null
// afterwards. Visibility, z value and the remembered scale are left alone and carry over to the
// next file opened.
void CTerrainFile::FreeTables() {
  EngineHeapFree(m_header);
  m_header = nullptr;
  EngineHeapFree(m_contourLevels);
  m_contourLevels = nullptr;
  m_nContourLevels = 0;
  m_curContour = -1;
  EngineHeapFree(m_reliefLevels);
  m_reliefLevels = nullptr;
  m_nReliefLevels = 0;
  m_curRelief = -1;
  std::fill(m_thresholds, m_thresholds + kMaxReliefThresholds, 0.0);
}

void CTerrainFile::Close() {
  // The cache was built on a reference to this file, so it goes while the stream and the tables
  // still exist.
  delete m_cache;
  m_cache = nullptr;
  if (m_stream) std::fclose(m_stream);
  m_stream = nullptr;
  m_fileSize = 0;
  FreeTables();
}

bool CTerrainFile::ReadAt(uint64_t offset, void* buffer, size_t length) {
  // The offset is tested first so that the unsigned subtraction cannot wrap, and nothing is added,
  // which could overflow. In a file of 1000 bytes, offset 900 allows at most 100 bytes.
  if (!m_stream || offset > m_fileSize || length > m_fileSize - offset) return false;
  if (fseeko(m_stream, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, length, m_stream) == length;
}

unsigned char* CTerrainFile::ReadLevelTable(uint32_t offset, int count, EnSysErrorCode& error) {
  const uint64_t bytes = static_cast<uint64_t>(count) * kTerrainLevelSize;
  // Tested before allocating, so a wrong count in the header costs no memory. `error` stays as it
  // was here and after a failed read, which lets Open tell a bad table from a lack of memory.
  if (offset > m_fileSize || bytes > m_fileSize - offset) return nullptr;
  unsigned char* table = static_cast<unsigned char*>(EngineHeapAlloc(bytes));
  if (!table) {
    error = EN_ERR_MEMORY;
    return nullptr;
  }
  if (!ReadAt(offset, table, bytes)) {
    EngineHeapFree(table);
    return nullptr;
  }
  return table;
}

int CTerrainFile::Open(const char* path, EnSysErrorCode& error) {
  Close();
  error = EN_ERR_NONE;
  if (!path) {
    error = EN_ERR_NONAME;
    return 0;
  }
  m_stream = OpenTerrainStream(path);
  if (!m_stream) {
    error = EN_ERR_FILE;
    return 0;
  }
  if (fseeko(m_stream, 0, SEEK_END) != 0) {
    Close();
    return 0;
  }
  const off_t end = ftello(m_stream);
  // If the position cannot be had the size counts as 0; ReadAt then refuses the header and the
  // file is left out as damaged.
  m_fileSize = end < 0 ? 0 : static_cast<uint64_t>(end);
  m_header = static_cast<unsigned char*>(EngineHeapAlloc(kTerrainHeaderSize));
  if (!m_header) {
    error = EN_ERR_MEMORY;
    Close();
    return 0;
  }
  // A file too short for its head, of another kind or with broken level
  // tables is left out, and the user told once.
  auto damaged = [&] {
    platform::damaged::AddA(path, platform::damaged::Action::NotUsed);
    Close();
    return 0;
  };
  if (!ReadAt(0, m_header, kTerrainHeaderSize)) return damaged();
  if (std::memcmp(m_header, kTerrainTag, sizeof kTerrainTag) != 0) {
    error = EN_ERR_FILETAG;
    return damaged();
  }

  // Both level tables: count entries of kTerrainLevelSize bytes, each
  // decoded into the file's array; a table of offset or count 0 is absent.
  auto loadLevels = [&](uint32_t table, int count, auto*& levels, int& n, auto decode) {
    // An absent table is no failure, so a file with only contours or only relief still opens.
    if (table == 0 || count == 0) return true;
    using Level = std::remove_reference_t<decltype(*levels)>;
    unsigned char* raw = ReadLevelTable(table, count, error);
    if (raw) levels = static_cast<Level*>(EngineHeapAlloc(sizeof(Level) * count));
    // When raw is null, ReadLevelTable has already set the error if memory was the cause; only a
    // failure of the second allocation is reported here.
    if (!raw || !levels) {
      if (raw) error = EN_ERR_MEMORY;
      EngineHeapFree(raw);
      return false;
    }
    // The count is set only once the array exists, so a failed load never leaves a count without
    // its levels.
    n = count;
    for (int i = 0; i < count; ++i) decode(raw + i * kTerrainLevelSize, levels[i]);
    EngineHeapFree(raw);
    return true;
  };

  const bool contoursRead = loadLevels(
      TerrainLe32(m_header + 36), TerrainLe16(m_header + 28), m_contourLevels, m_nContourLevels,
      [this](const unsigned char* r, ST_CONTOUR_LEVEL& level) {
        level.columns = TerrainLe16(r + 4);
        level.rows = TerrainLe16(r + 6);
        level.tileWidth = TerrainLeF64(r + 16);
        level.tileHeight = TerrainLeF64(r + 24);
        level.interval = TerrainLe16(r + 32);
        level.indexOffset = TerrainLe32(r + 36);
        // Computed in 64 bits: 65535 columns by 65535 rows are already 4294836225 entries, before
        // multiplying by the entry size.
        const uint64_t indexBytes = static_cast<uint64_t>(level.columns) * level.rows * kContourIndexEntrySize;
        // A level that fails is marked and kept rather than removed, so the others keep their
        // numbers. The index offset is compared with the file size before it is subtracted from
        // it, as the difference would otherwise wrap.
        level.usable = level.columns > 0 && level.rows > 0 && SizeUsable(level.tileWidth, level.columns) &&
                       SizeUsable(level.tileHeight, level.rows) && level.indexOffset != 0 &&
                       level.indexOffset <= m_fileSize && indexBytes <= m_fileSize - level.indexOffset;
      });
  if (!contoursRead ||
      !loadLevels(TerrainLe32(m_header + 44), TerrainLe16(m_header + 40), m_reliefLevels, m_nReliefLevels,
                  [this](const unsigned char* r, ST_RELIEF_LEVEL& level) {
                    level.columns = TerrainLe16(r + 4);
                    level.rows = TerrainLe16(r + 6);
                    level.imageWidth = TerrainLe16(r + 8);
                    level.imageHeight = TerrainLe16(r + 10);
                    level.tileWidth = TerrainLeF64(r + 16);
                    level.tileHeight = TerrainLeF64(r + 24);
                    level.indexOffset = TerrainLe32(r + 32);
                    const uint64_t indexBytes =
                        static_cast<uint64_t>(level.columns) * level.rows * kReliefIndexEntrySize;
                    const uint64_t blockBytes = static_cast<uint64_t>(level.imageWidth) * level.imageHeight * 3;
                    // The image width must be above 0 because the threshold below divides by it.
                    // Requiring one whole image to fit in the file also bounds the memory
                    // CReliefTile::Load will ask for.
                    level.usable = level.columns > 0 && level.rows > 0 && level.imageWidth > 0 &&
                                   level.imageHeight > 0 && blockBytes <= m_fileSize &&
                                   SizeUsable(level.tileWidth, level.columns) &&
                                   SizeUsable(level.tileHeight, level.rows) && level.indexOffset != 0 &&
                                   level.indexOffset <= m_fileSize && indexBytes <= m_fileSize - level.indexOffset;
                  })) {
    // Running out of memory says nothing about the file, so it is closed without being reported as
    // damaged.
    if (error != EN_ERR_MEMORY) return damaged();
    Close();
    return 0;
  }
  for (int i = 0; i < m_nReliefLevels && i < kMaxReliefThresholds; ++i) {
    const ST_RELIEF_LEVEL& level = m_reliefLevels[i];
    // A tile 2560 units wide with 256 pixels gives 10 units per pixel. An unusable level gets 0,
    // which no positive scale value lies below, so SelectLevels passes over it.
    m_thresholds[i] = level.usable ? level.tileWidth / level.imageWidth : 0.0;
  }
  return 1;
}

int CTerrainFile::Attach(const char* path) {
  EnSysErrorCode error = EN_ERR_NONE;
  // Open closes whatever was open before, its cache included, so a file object can be attached
  // again.
  if (!Open(path, error)) return 0;
  m_cache = new CTerrainTileCache(*this);
  if (!m_cache) {
    Close();
    return 0;
  }
  return 1;
}

double CTerrainFile::GetReliefThreshold(int level) const {
  return level >= 0 && level < kMaxReliefThresholds ? m_thresholds[level] : 0.0;
}

void CTerrainFile::SelectLevels(int scaleIndex, const float* table, int count) {
  // The index is remembered as given; only the lookup is clamped. With a table of 20 entries,
  // index 30 reads entry 19 but GetScaleIndex still returns 30.
  m_scaleIndex = scaleIndex;
  m_scaleValue = 0;
  if (!table || count <= 0) {
    SetCurrentLevels(-1, -1);
    return;
  }
  const int index = std::min(std::max(scaleIndex, 0), count - 1);
  const double s = table[index];
  m_scaleValue = s;
  // Scale tables hold floats: the limits are compared as floats too, so a
  // table value of 6.1 is not below 6.1.
  int contour = -1;
  // The limits ascend, so the first one above the value wins: 5 gives level 0, 50 gives level 2
  // and 300 gives none.
  for (int i = 0; i < 3; ++i)
    if (static_cast<float>(s) < static_cast<float>(kContourScaleLimits[i])) {
      contour = i;
      break;
    }
  int relief = -1;
  const double first = m_thresholds[0];
  // Without a threshold for level 0, because there is no relief or that level is unusable, no
  // relief level is chosen at any scale.
  if (first > 0) {
    if (s < first) {
      // Zoomed in more than two levels beyond the finest images: no relief.
      const double coarser = table[std::min(index + 2, count - 1)];
      relief = coarser >= first ? 0 : -1;
    } else {
      // With thresholds 10, 20 and 40, value 10 takes level 1, 25 takes level 2, and 40 or more
      // takes none, since the unused thresholds are 0.
      for (int j = 1; j < kMaxReliefThresholds; ++j)
        if (s < m_thresholds[j]) {
          relief = j;
          break;
        }
    }
  }
  // The contour level was picked from fixed limits without looking at how many levels this file
  // has; SetCurrentLevels turns an absent or unusable one into -1.
  SetCurrentLevels(contour, relief);
}

ST_GEO_RECT CTerrainFile::GetExtent() const {
  return m_header ? TerrainHeaderExtent(m_header) : ST_GEO_RECT{0, 0, 0, 0};
}

int CTerrainFile::GetHeaderContourLevels() const { return m_header ? TerrainLe16(m_header + 28) : 0; }

int CTerrainFile::GetHeaderReliefLevels() const { return m_header ? TerrainLe16(m_header + 40) : 0; }

const ST_CONTOUR_LEVEL* CTerrainFile::GetContourLevel(int level) const {
  return level >= 0 && level < m_nContourLevels ? &m_contourLevels[level] : nullptr;
}

const ST_RELIEF_LEVEL* CTerrainFile::GetReliefLevel(int level) const {
  return level >= 0 && level < m_nReliefLevels ? &m_reliefLevels[level] : nullptr;
}

void CTerrainFile::SetCurrentLevels(int contourLevel, int reliefLevel) {
  const ST_CONTOUR_LEVEL* c = GetContourLevel(contourLevel);
  const ST_RELIEF_LEVEL* r = GetReliefLevel(reliefLevel);
  // Each kind is judged by itself, so a file may show relief at a scale where it has no contours,
  // and the other way round.
  m_curContour = c && c->usable ? contourLevel : -1;
  m_curRelief = r && r->usable ? reliefLevel : -1;
}

// Column and row are not checked against the grid here; NewContourTile calls this only after
// ReadContourIndex has accepted them.
ST_GEO_RECT CTerrainFile::ContourTileRect(int column, int row) const {
  const ST_CONTOUR_LEVEL* level = GetContourLevel(m_curContour);
  if (!level) return ST_GEO_RECT{0, 0, 0, 0};
  return TileRect(GetExtent(), level->tileWidth, level->tileHeight, column, row);
}

ST_GEO_RECT CTerrainFile::ReliefTileRect(int column, int row) const {
  const ST_RELIEF_LEVEL* level = GetReliefLevel(m_curRelief);
  if (!level) return ST_GEO_RECT{0, 0, 0, 0};
  return TileRect(GetExtent(), level->tileWidth, level->tileHeight, column, row);
}

uint32_t CTerrainFile::ReadContourIndex(int column, int row, ST_CONTOUR_INDEX& entry) {
  // Cleared first, so that each early return leaves an entry that means no tile.
  entry = ST_CONTOUR_INDEX{0, 0, 0};
  const ST_CONTOUR_LEVEL* level = GetContourLevel(m_curContour);
  if (!level || column < 0 || row < 0 || column >= level->columns || row >= level->rows) return 0;
  unsigned char raw[kContourIndexEntrySize];
  // Entries are stored row by row: with 10 columns, column 3 of row 2 is entry 23.
  const uint64_t at = level->indexOffset + static_cast<uint64_t>(column + row * level->columns) * sizeof raw;
  if (!ReadAt(at, raw, sizeof raw)) return 0;
  const uint32_t offset = TerrainLe32(raw + 4);
  const uint32_t size = TerrainLe32(raw + 8);
  const int lines = TerrainLe16(raw + 12);
  // A block outside the file, or too small for its own line headers, is no tile.
  if (offset == 0 || offset > m_fileSize || size > m_fileSize - offset ||
      static_cast<uint64_t>(lines) * kContourLineHeaderSize > size)
    return 0;
  entry = ST_CONTOUR_INDEX{offset, size, lines};
  return offset;
}

uint32_t CTerrainFile::ReadReliefIndex(int column, int row) {
  const ST_RELIEF_LEVEL* level = GetReliefLevel(m_curRelief);
  if (!level || column < 0 || row < 0 || column >= level->columns || row >= level->rows) return 0;
  unsigned char raw[kReliefIndexEntrySize];
  const uint64_t at = level->indexOffset + static_cast<uint64_t>(column + row * level->columns) * sizeof raw;
  if (!ReadAt(at, raw, sizeof raw)) return 0;
  const uint32_t offset = TerrainLe32(raw);
  // A relief entry holds only an offset; the block's size follows from the level's image size, for
  // example 256 * 256 * 3 = 196608 bytes.
  const uint64_t block = static_cast<uint64_t>(level->imageWidth) * level->imageHeight * 3;
  if (offset == 0 || offset > m_fileSize || block > m_fileSize - offset) return 0;
  return offset;
}

int CTerrainFile::ReadContourData(CContourTile& tile) {
  if (!m_stream || tile.m_damaged) return 0;
  const ST_CONTOUR_INDEX& entry = tile.m_entry;
  if (entry.dataOffset == 0) return 0;
  // A block that is large enough is reused. The null test matters for a data size of 0, where the
  // capacity alone would look sufficient; one byte is then allocated so that m_data is not null.
  if (tile.m_capacity < entry.dataSize || !tile.m_data) {
    unsigned char* grown = static_cast<unsigned char*>(EngineHeapAlloc(entry.dataSize ? entry.dataSize : 1));
    if (!grown) return 0;
    // The old block is released only once the new one is in hand, so a failed allocation leaves
    // the tile as it was.
    EngineHeapFree(tile.m_data);
    tile.m_data = grown;
    tile.m_capacity = entry.dataSize;
  }
  // Cleared before the read overwrites the block, so a failed read cannot leave half-replaced data
  // marked as loaded. Such a failure does not set m_damaged and may be retried.
  tile.m_loaded = 0;
  if (!ReadAt(entry.dataOffset, tile.m_data, entry.dataSize)) return 0;
  // Every line's points must lie inside the block.
  const uint64_t headers = static_cast<uint64_t>(entry.lineCount) * kContourLineHeaderSize;
  for (int i = 0; i < entry.lineCount; ++i) {
    // The header itself lies inside the block because ReadContourIndex refused entries whose line
    // headers exceed the data size.
    const unsigned char* head = tile.m_data + static_cast<size_t>(i) * kContourLineHeaderSize;
    const uint64_t points = TerrainLe16(head + 2);
    const uint64_t first = TerrainLe32(head + 4);
    // Points may not start within the line headers nor run past the end of the block. A single bad
    // line refuses the whole tile, since GetLine and Point test no offsets later.
    if (first < headers || first > entry.dataSize || points * kContourPointSize > entry.dataSize - first) {
      tile.m_damaged = 1;
      return 0;
    }
  }
  tile.m_loaded = 1;
  return 1;
}

int CTerrainFile::ReadReliefPixels(CReliefTile& tile, uint32_t dataOffset) {
  tagUIDRAW& image = tile.m_image;
  if (!image.pixels || image.width <= 0 || image.height <= 0) return 0;
  const size_t row = static_cast<size_t>(image.width) * 3;
  // The rows are read in one piece, which works because the image has no padding between rows: its
  // pitch is exactly three bytes per pixel.
  if (!ReadAt(dataOffset, image.pixels, row * image.height)) return 0;
  // Stored bottom row first; turn it top row first.
  unsigned char* scratch = static_cast<unsigned char*>(EngineHeapAlloc(row));
  // The pixels are in memory by now but still upside down, so this counts as a failure and Load
  // frees them.
  if (!scratch) return 0;
  // Rows are swapped in pairs from the outside in, and the middle row of an odd height stays: with
  // 5 rows, 0 and 4 then 1 and 3 change places.
  for (int i = 0; i < image.height / 2; ++i) {
    unsigned char* a = image.pixels + row * i;
    unsigned char* b = image.pixels + row * (image.height - 1 - i);
    std::memcpy(scratch, a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, scratch, row);
  }
  EngineHeapFree(scratch);
  return 1;
}

CContourTile* CTerrainFile::NewContourTile(int column, int row) {
  if (m_curContour < 0) return nullptr;
  ST_CONTOUR_INDEX entry;
  // The index is read before the tile is made, so a cell without contour data gets no object.
  if (!ReadContourIndex(column, row, entry)) return nullptr;
  return new CContourTile(m_curContour, column, row, ContourTileRect(column, row), entry);
}

CReliefTile* CTerrainFile::NewReliefTile(int column, int row) {
  const ST_RELIEF_LEVEL* level = GetReliefLevel(m_curRelief);
  if (!level || column < 0 || row < 0 || column >= level->columns || row >= level->rows) return nullptr;
  // Unlike a contour tile, a relief tile is made even when its index entry gives no block. It then
  // has data offset 0, and its Load returns 0 without touching the file.
  return new CReliefTile(m_curRelief, column, row, ReliefTileRect(column, row), ReadReliefIndex(column, row),
                         level->imageWidth, level->imageHeight);
}

}  // namespace sde
