/*
 * ExtraLayers.cpp — see ExtraLayers.h.
 */
#include "view/extlayers/ExtraLayers.h"

#include <algorithm>
#include <cstring>

#include "sde/CBlockMemPool.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"
#include "view/extlayers/CDspExtLoader.h"
#include "view/extlayers/ExtLayerBytes.h"
#include "view/extlayers/ExtLayerData.h"

namespace sde {

namespace {

// Reads rich points and sea-map records from two map files into CDspExtBlockData containers, and
// registers the loaders and drawers of three display maps. The rich-point loader keeps its file
// open between loads and fills one style entry; the sea-map loader opens the file anew for each
// entry it has to fill and picks the records by the entry's layer id. Both store their data as
// block 0, and finding that block is what stops a second read. Registration happens through a
// static object at program start.
const EnSysErrorCode kErrRead = static_cast<EnSysErrorCode>(4);

CMapDataMng* DataMng() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
}

// Null stands for a missing manager, a missing path and a failed open alike. The caller owns the
// returned file and must delete it.
CMFile* OpenSlot(int slot) {
  CMapDataMng* mng = DataMng();
  const char* path = mng ? mng->GetMapPath(slot) : nullptr;
  CMFile* file = path ? new CMFile : nullptr;
  if (file && !file->Open(path)) {
    delete file;
    file = nullptr;
  }
  return file;
}

float F32(const unsigned char* p) {
  const uint32_t bits = extbytes::U32(p);
  float f;
  // Copying the bits is the defined way to view an integer as a float; a pointer cast would break
  // the aliasing rules.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

/* trunc(degrees × 100000) as the file's float product; false when it is
 * not finite or leaves the int32 range. */
bool Degrees(const unsigned char* p, int32_t& out) {
  const float v = F32(p) * 100000.0f;
  // Written as a negated range because comparisons with NaN are false, so NaN is refused too. The
  // test must precede the cast, which is undefined for values outside int32.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

/* A pool copy of `n` bytes of code page 936 as wide text. */
wchar_t* CopyMultibyte(const unsigned char* text, uint32_t n) {
  if (n == 0) return nullptr;
  // The length comes from one byte of the record, so at most 255 characters and the terminator
  // fill this buffer.
  char narrow[256];
  std::memcpy(narrow, text, n);
  narrow[n] = '\0';
  // A code page 936 character takes one or two bytes, so n bytes never give more than n wide
  // characters.
  wchar_t* out = static_cast<wchar_t*>(BlockMemAlloc((n + 1u) * sizeof(wchar_t)));
  if (out) CharToUnicode(narrow, out, static_cast<int>(n) + 1);
  return out;
}

/* A pool copy of `units` UTF-16LE units read from the file. */
bool ReadName(CMFile& file, unsigned long length, uint32_t offset, uint32_t units, wchar_t*& out,
              EnSysErrorCode& error) {
  out = nullptr;
  if (units == 0) return true;
  // Both callers take units from a single byte, hence the 255.
  unsigned char raw[255 * 2];
  if (!extbytes::Inside(offset, units * 2ull, length) || file.ReadFile(offset, raw, units * 2) != units * 2) {
    error = kErrRead;
    return false;
  }
  out = static_cast<wchar_t*>(BlockMemAlloc((units + 1u) * sizeof(wchar_t)));
  if (!out) {
    error = EN_ERR_MEMORY;
    return false;
  }
  DecodeNameUtf16(raw, static_cast<int>(units), out);
  return true;
}

bool ReadPoints(CMFile& file, unsigned long length, uint32_t offset, uint32_t count, ST_GEO_PTXY*& out,
                EnSysErrorCode& error) {
  out = nullptr;
  if (count == 0) return true;
  // The callers pass a 16-bit point count, so the product is at most 524280 and cannot overflow.
  const uint32_t bytes = count * 8;
  if (!extbytes::Inside(offset, bytes, length)) {
    error = kErrRead;
    return false;
  }
  unsigned char* raw = static_cast<unsigned char*>(EngineHeapAlloc(bytes));
  out = static_cast<ST_GEO_PTXY*>(BlockMemAlloc(sizeof(ST_GEO_PTXY) * count));
  // Either allocation may have failed alone, so both are released.
  if (!raw || !out) {
    EngineHeapFree(raw);
    BlockMemFree(out);
    out = nullptr;
    error = EN_ERR_MEMORY;
    return false;
  }
  const bool read = file.ReadFile(offset, raw, bytes) == bytes;
  for (uint32_t i = 0; read && i < count; ++i)
    out[i] = ST_GEO_PTXY{extbytes::I32(raw + 8 * i), extbytes::I32(raw + 8 * i + 4)};
  EngineHeapFree(raw);
  if (!read) {
    BlockMemFree(out);
    // out is the record's own pointer member. Left dangling, it would be freed a second time when
    // the caller deletes the block.
    out = nullptr;
    error = kErrRead;
  }
  return read;
}

CDspStyleEntry* FirstEntry(CMPtrList& drawList) {
  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(drawList.GetNext(pos));
    if (entry && entry->GetStyle()) return entry;
  }
  return nullptr;
}

}  // namespace

/* ---- Rich points ------------------------------------------------------------ */

CRichPoiLoader::CRichPoiLoader() : m_pFile(nullptr), m_nLength(0), m_extent{0, 0, 0, 0}, m_nFormat(0) {}

CRichPoiLoader::~CRichPoiLoader() { Close(); }

void CRichPoiLoader::Close() {
  // m_extent and m_nFormat keep their old values here; Open sets both again before it sets
  // m_pFile.
  delete m_pFile;
  m_pFile = nullptr;
  m_nLength = 0;
}

int CRichPoiLoader::Open(EnSysErrorCode& error) {
  if (m_pFile) return 1;
  CMFile* file = OpenSlot(kSlot);
  if (!file) {
    error = EN_ERR_FILE;
    return 0;
  }
  unsigned char head[32];
  // One zeroed byte beyond the 16 copied ones ends the string for strcmp even when the file's tag
  // fills its whole field.
  char tag[17] = {};
  if (file->ReadFile(0, head, sizeof head) != sizeof head) {
    delete file;
    error = kErrRead;
    return 0;
  }
  std::memcpy(tag, head, 16);
  if (std::strcmp(tag, "RichPoi_Display") == 0) {
    // The exact tag means integer map units. Another tag with "RichPoi" anywhere in its 16 bytes
    // means float degrees, and ReadRecords follows the same choice through m_nFormat.
    m_extent = extbytes::Rect(head + 16);
    m_nFormat = 1;
  } else if (std::search(tag, tag + 16, "RichPoi", "RichPoi" + 7) != tag + 16) {
    int32_t minX, minY, maxX, maxY;
    if (!Degrees(head + 16, minX) || !Degrees(head + 20, minY) || !Degrees(head + 24, maxX) ||
        !Degrees(head + 28, maxY)) {
      delete file;
      error = kErrRead;
      return 0;
    }
    // The file gives minimum x, minimum y, maximum x, maximum y, while the rectangle wants left,
    // top, right, bottom, so the maximum y becomes the top.
    m_extent = ST_GEO_RECT{minX, maxY, maxX, minY};
    m_nFormat = 0;
  } else {
    delete file;
    error = EN_ERR_FILETAG;
    return 0;
  }
  m_pFile = file;
  m_nLength = file->GetFileLength();
  return 1;
}

int CRichPoiLoader::Load(const CDspLoadRequest& request, CMPtrList& blocks, CMPtrList& drawList,
                         EnSysErrorCode& error) {
  if (!Open(error)) return 0;
  blocks.RemoveAll();
  // A view beside the extent is a success with an empty block list, and no records are read.
  if (!IntersectRectGeo(&m_extent, &request.rect)) return 1;
  // The whole file forms a single block with id 0, which as a list item is a null pointer.
  if (!blocks.AddTail(static_cast<void*>(nullptr))) {
    error = EN_ERR_MEMORY;
    return 0;
  }
  CDspStyleEntry* entry = FirstEntry(drawList);
  if (!entry || entry->GetBlockData(0)) return 1;
  return ReadRecords(*entry, error);
}

int CRichPoiLoader::ReadRecords(CDspStyleEntry& entry, EnSysErrorCode& error) {
  // The records start after the 32-byte head and the 4-byte count. The smallest one is id 4, kind
  // 1, x 4, y 4 and name length 1, together 14 bytes with no name.
  const uint32_t kHead = 36, kSmallest = 14;
  unsigned char countBytes[4];
  if (m_pFile->ReadFile(32, countBytes, 4) != 4) {
    error = kErrRead;
    return 0;
  }
  const uint32_t count = extbytes::U32(countBytes);
  // The length is compared first because the unsigned difference would wrap to a huge value for a
  // file shorter than 36 bytes.
  const uint64_t rest = m_nLength > kHead ? m_nLength - kHead : 0;
  // Every record takes at least 14 bytes: a larger count is damage.
  if (static_cast<uint64_t>(count) * kSmallest > rest) {
    error = kErrRead;
    return 0;
  }
  CDspExtBlockData* block = CDspExtBlockData::Create(EN_DSPDATA_EXT5, count);
  unsigned char* data = static_cast<unsigned char*>(EngineHeapAlloc(rest ? static_cast<size_t>(rest) : 1));
  if (!block || !data) {
    delete block;
    EngineHeapFree(data);
    error = EN_ERR_MEMORY;
    return 0;
  }
  if (m_pFile->ReadFile(kHead, data, static_cast<unsigned long>(rest)) != rest) {
    delete block;
    EngineHeapFree(data);
    error = kErrRead;
    return 0;
  }
  // The entry gets the block before decoding starts, so records decoded ahead of a damaged one
  // stay with it.
  entry.SetBlockData(0, block);
  ST_RICH_POI* records = block->Records<ST_RICH_POI>();
  uint64_t at = 0;
  uint32_t done = 0;
  int ok = 1;
  for (; done < count; ++done) {
    if (!extbytes::Inside(at, 14, rest)) {
      error = kErrRead;
      ok = 0;
      break;
    }
    const unsigned char* r = data + at;
    ST_RICH_POI& poi = records[done];
    poi.nId = extbytes::U32(r);
    poi.nKind = r[4];
    if (m_nFormat == 1) {
      poi.x = extbytes::I32(r + 5);
      poi.y = extbytes::I32(r + 9);
    } else if (!Degrees(r + 5, poi.x) || !Degrees(r + 9, poi.y)) {
      error = kErrRead;
      ok = 0;
      break;
    }
    const uint32_t n = r[13];
    // The fixed part was checked above; the name needs its own check because its length is known
    // only now.
    if (!extbytes::Inside(at + 14, n, rest)) {
      error = kErrRead;
      ok = 0;
      break;
    }
    if (n) {
      poi.pName = CopyMultibyte(r + 14, n);
      if (!poi.pName) {
        error = EN_ERR_MEMORY;
        ok = 0;
        break;
      }
    }
    // Records vary in length, so each start follows from the one before: a 6-byte name moves on by
    // 20 bytes, an empty one by 14.
    at += 14 + n;
  }
  EngineHeapFree(data);
  // A read that stopped keeps the records before it.
  if (!ok) block->Truncate(done);
  return ok;
}

/* ---- Sea map ------------------------------------------------------------------ */

namespace {

uint32_t SeaRecordSize(int id) {
  if (id <= 4) return 28;
  if (id <= 8) return 32;
  if (id == 9) return 36;
  if (id == 10) return 20;
  return 16;
}

// The id limits here, in SeaRecordSize and in the branches of ReadSeaRecords must agree: they set
// the container's struct, the bytes per record and the struct that is filled in.
int SeaTag(int id) {
  if (id <= 4) return EN_DSPDATA_EXT10;
  if (id <= 8) return EN_DSPDATA_EXT9;
  if (id == 9) return EN_DSPDATA_EXT11;
  if (id == 10) return EN_DSPDATA_EXT7;
  return EN_DSPDATA_EXT8;
}

// Works for the three shape structs alike, since their records all begin with four 32-bit words
// and a 16-bit point count.
template <class Shape>
void SetWords(Shape& s, const unsigned char* r) {
  for (int k = 0; k < 4; ++k) s.words[k] = extbytes::I32(r + 4 * k);
  s.nPoints = static_cast<uint16_t>(extbytes::U16(r + 16));
}

/* One id's records into a new container; null with the error on failure. */
CDspExtBlockData* ReadSeaRecords(CMFile& file, int id, EnSysErrorCode& error) {
  const unsigned long length = file.GetFileLength();
  unsigned char dir[12];
  // The directory follows 32 bytes of head with 12 bytes per id, so id 9 is at byte 140. Its count
  // is at +4 and its data offset at +8.
  if (file.ReadFile(32 + 12 * id, dir, 12) != 12) {
    error = kErrRead;
    return nullptr;
  }
  const uint32_t count = extbytes::U32(dir + 4), offset = extbytes::U32(dir + 8);
  const uint32_t size = SeaRecordSize(id);
  // A 32-bit product could wrap and let a damaged count through the range check below.
  const uint64_t bytes = static_cast<uint64_t>(count) * size;
  if (!extbytes::Inside(offset, bytes, length)) {
    error = kErrRead;
    return nullptr;
  }
  CDspExtBlockData* block = CDspExtBlockData::Create(SeaTag(id), count);
  unsigned char* raw = static_cast<unsigned char*>(EngineHeapAlloc(bytes ? static_cast<size_t>(bytes) : 1));
  if (!block || !raw) {
    delete block;
    EngineHeapFree(raw);
    error = EN_ERR_MEMORY;
    return nullptr;
  }
  // This reads only the fixed parts in one go. Points and names are fetched one by one through
  // offsets that count from the start of the file.
  bool ok = file.ReadFile(offset, raw, static_cast<unsigned long>(bytes)) == bytes;
  if (!ok) error = kErrRead;
  for (uint32_t i = 0; ok && i < count; ++i) {
    const unsigned char* r = raw + static_cast<size_t>(i) * size;
    if (id <= 4) {
      ST_SEA_AREA& a = block->Records<ST_SEA_AREA>()[i];
      SetWords(a, r);
      ok = ReadPoints(file, length, extbytes::U32(r + 20), a.nPoints, a.pPoints, error);
    } else if (id <= 8) {
      ST_SEA_LINE& l = block->Records<ST_SEA_LINE>()[i];
      SetWords(l, r);
      l.nValue = extbytes::I32(r + 28);
      ok = ReadPoints(file, length, extbytes::U32(r + 20), l.nPoints, l.pPoints, error);
    } else if (id == 9) {
      ST_SEA_LINE2& l = block->Records<ST_SEA_LINE2>()[i];
      SetWords(l, r);
      l.nValue1 = extbytes::I32(r + 28);
      l.nValue2 = extbytes::I32(r + 32);
      ok = ReadPoints(file, length, extbytes::U32(r + 20), l.nPoints, l.pPoints, error);
    } else if (id == 10) {
      ST_SEA_POINT& p = block->Records<ST_SEA_POINT>()[i];
      p.x = extbytes::I32(r);
      p.y = extbytes::I32(r + 4);
      p.nValue = extbytes::I32(r + 16);
      ok = ReadName(file, length, extbytes::U32(r + 12), r[8], p.pName, error);
    } else {
      ST_SEA_LABEL& p = block->Records<ST_SEA_LABEL>()[i];
      p.x = extbytes::I32(r);
      p.y = extbytes::I32(r + 4);
      ok = ReadName(file, length, extbytes::U32(r + 12), r[8], p.pName, error);
    }
  }
  EngineHeapFree(raw);
  if (!ok) {
    // A failure gives up the whole id; deleting the block also frees the points and names read so
    // far.
    delete block;
    return nullptr;
  }
  return block;
}

}  // namespace

int CSeaMapLoader::Load(const CDspLoadRequest&, CMPtrList& blocks, CMPtrList& drawList, EnSysErrorCode& error) {
  // The view plays no part: an entry gets all records of its id at once, and the block list stays
  // empty.
  blocks.RemoveAll();
  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(drawList.GetNext(pos));
    // When every entry already has its data, the file is not opened at all.
    if (!entry || !entry->GetStyle() || entry->GetBlockData(0)) continue;
    const int id = entry->GetStyle()->GetLayerId();
    CMFile* file = OpenSlot(kSlot);
    if (!file) {
      error = EN_ERR_FILE;
      return 0;
    }
    // An id outside the directory is skipped without an error; ReadSeaRecords and its helpers
    // count on a valid id.
    if (id < 0 || id > kLastId) {
      delete file;
      continue;
    }
    CDspExtBlockData* block = ReadSeaRecords(*file, id, error);
    delete file;
    // ReadSeaRecords has set the error. Entries filled earlier in the loop keep their blocks.
    if (!block) return 0;
    entry->SetBlockData(0, block);
  }
  return 1;
}

// Paints nothing: it walks the list and reports success.
int CSeaMapDrawer::Draw(void*, CMPtrList&, CMPtrList& drawList, int) {
  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) drawList.GetNext(pos);
  return 1;
}

/* ---- Registration ----------------------------------------------------------- */

namespace {

IDspLoader* MakeExtLoader() { return new CDspExtLoader; }
IDspDrawer* MakeExtDrawer(IDspLoader*) { return new CDspExtDrawer; }
IDspLoader* MakeRichPoiLoader() { return new CRichPoiLoader; }
IDspDrawer* MakeRichPoiDrawer(IDspLoader*) { return new CRichPoiDrawer; }
IDspLoader* MakeSeaMapLoader() { return new CSeaMapLoader; }
IDspDrawer* MakeSeaMapDrawer(IDspLoader*) { return new CSeaMapDrawer; }

// The order matters, since index k is registered for map EN_DSPMAP_A4 + k. The array has static
// lifetime because the registry is given pointers into it.
const ST_DSPMAP_FACTORY kFactories[3] = {
    {MakeExtLoader, MakeExtDrawer, nullptr},
    {MakeRichPoiLoader, MakeRichPoiDrawer, nullptr},
    {MakeSeaMapLoader, MakeSeaMapDrawer, nullptr},
};

// Its constructor runs during static initialization, so the three maps are registered without an
// explicit call.
struct ExtraLayerRegistration {
  ExtraLayerRegistration() { RegisterExtraLayerFactories(); }
} s_registration;

}  // namespace

void RegisterExtraLayerFactories() {
  for (int k = 0; k < 3; ++k) RegisterDspMapFactory(EN_DSPMAP_A4 + k, &kFactories[k]);
}

void UnregisterExtraLayerFactories() {
  // A slot is cleared only while it still holds this array's factory, so one registered later by
  // other code stays in place.
  for (int k = 0; k < 3; ++k)
    if (GetDspMapFactory(EN_DSPMAP_A4 + k) == &kFactories[k]) RegisterDspMapFactory(EN_DSPMAP_A4 + k, nullptr);
}

}  // namespace sde
