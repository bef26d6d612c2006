/*
 * CGIS_LoadForPic.cpp — see sde/CGIS_LoadForPic.h.
 */
#include "sde/CGIS_LoadForPic.h"

#include <atomic>

#include "mapdata/MapDataUtil.h"
#include "mapdata/PictureBmp.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/PictureResample.h"

namespace sde {

namespace {

// Finds picture information for a pair of road ids, and loads, composes and draws pictures from
// pack files. GetImgInfo searches an index that ReadIndex loads into memory once, while
// LoadPicture turns a picture id and kind into a pack file and an entry in it. Draw lets
// ComposeImage decode a background and lay an arrow over it, then hands the result to the
// installed hook or to a built-in routine. The index, the open files and the id table all belong
// to one data generation, which ReadIndex and LoadPicture check before they use them.
constexpr int kSlotExpand = 4;     // data.a2
constexpr int kSlotRoads = 13;     // data.a12
constexpr int kSlotIndex = 36;     // data.j1
constexpr int kSlotJunction = 37;  // data.j2
constexpr int kHead = 128;
constexpr int kBlockEntry = 12;
constexpr int kRoadEntry = 8;
constexpr int kInfo = 12;

/* The index of a data.j1 that does not belong to the road network. */
unsigned char* const kNoIndex = reinterpret_cast<unsigned char*>(~static_cast<uintptr_t>(0));

// Shared by all loaders, and atomic so that a hook can be set while another thread is in Draw.
std::atomic<PFN_DRAW_PICTURE> s_drawHook{nullptr};

/* Reads the 128-byte head of the file at `path`; 0 no path or short read,
 * −1 not openable, 1 read. */
int ReadHead(const char* path, unsigned char (&head)[kHead], unsigned long* length = nullptr) {
  if (!path) return 0;
  CMFile file;
  if (!file.Open(path)) return -1;
  if (length) *length = file.GetFileLength();
  const int got = file.ReadFile(0, head, kHead) == kHead ? 1 : 0;
  file.Close();
  return got;
}

IGIS_Tool* MakePicLoader(CMapDataMng* owner) { return new CGIS_LoadForPic(owner); }

}  // namespace

CGIS_LoadForPic::CGIS_LoadForPic(CMapDataMng* owner)
    : m_pOwner(owner), m_nExpandRow(-1), m_pIndex(nullptr), m_nIndexSize(0), m_nLastBlock(-1), m_nGeneration(0) {
  // Starting from the current generation keeps the first CheckGeneration from seeing a change.
  if (m_pOwner) m_nGeneration = m_pOwner->GetDataGeneration();
}

void CGIS_LoadForPic::CheckGeneration() {
  const unsigned generation = m_pOwner ? m_pOwner->GetDataGeneration() : 0;
  if (generation == m_nGeneration) return;
  // Another data set: its files, index and picture ids start afresh.
  SetFinishImgInfo();
  ReleaseFileRecord();
  // SetFinishImgInfo leaves the kNoIndex marker standing, so it is cleared here; the new data set
  // may have an index that fits.
  m_pIndex = nullptr;
  m_picToBlock.RemoveAll();
  m_nGeneration = generation;
}

CGIS_LoadForPic::~CGIS_LoadForPic() {
  SetFinishImgInfo();
  ReleaseFileRecord();
}

void CGIS_LoadForPic::SetPictureDrawHook(PFN_DRAW_PICTURE hook) { s_drawHook.store(hook); }

void CGIS_LoadForPic::ReleaseExpandImg(unsigned char* buffer) { EngineHeapFree(buffer); }

// Drops the index so that the next GetImgInfo reads it again. The kNoIndex marker is not a heap
// pointer and must not reach EngineHeapFree, so it is left in place, and with it the decision not
// to use the index.
void CGIS_LoadForPic::SetFinishImgInfo() {
  if (m_pIndex != kNoIndex) {
    EngineHeapFree(m_pIndex);
    m_pIndex = nullptr;
    m_nIndexSize = 0;
  }
  m_nLastBlock = -1;
}

// The row number has to go together with the file: LoadPicture takes a matching m_nExpandRow as
// proof that this row's pack is open.
void CGIS_LoadForPic::ReleaseFileRecord() {
  m_expandFile.Close();
  m_junctionFile.Close();
  m_nExpandRow = -1;
}

// Leaves m_pIndex in one of three states: null, when the next call tries again; kNoIndex, when the
// index is ruled out until the generation changes; or a heap buffer. The buffer starts after the
// 128-byte head, so offsets within the index count from there.
bool CGIS_LoadForPic::ReadIndex() {
  CheckGeneration();
  if (m_pIndex == kNoIndex) return false;
  if (m_pIndex) return true;
  if (!m_pOwner) return false;
  unsigned char index[kHead], roads[kHead];
  const char* indexPath = m_pOwner->GetMapPath(kSlotIndex);
  if (ReadHead(indexPath, index) != 1) return false;
  const int got = ReadHead(m_pOwner->GetMapPath(kSlotRoads), roads);
  // A roads file that has a path but cannot be opened rules the index out for good, whereas a
  // missing path or a short read is tried again on the next call.
  if (got == -1) m_pIndex = kNoIndex;
  if (got != 1) return false;
  // Bytes 8 to 19 of both heads must agree, or the index is taken to describe another road
  // network.
  if (Le32(index + 8) != Le32(roads + 8) || Le32(index + 12) != Le32(roads + 12) ||
      Le16(index + 16) != Le16(roads + 16) || Le16(index + 18) != Le16(roads + 18)) {
    m_pIndex = kNoIndex;
    return false;
  }
  CMFile file;
  if (!file.Open(indexPath)) return false;
  const unsigned long length = file.GetFileLength();
  // The index must at least hold the 4-byte block count that GetImgInfo reads first. Testing the
  // lower bound first also keeps the subtraction from wrapping around.
  if (length < kHead + 4 || length - kHead > kMaxPictureBytes * 16ul) return false;
  const uint32_t size = static_cast<uint32_t>(length - kHead);
  unsigned char* data = static_cast<unsigned char*>(EngineHeapAlloc(size));
  if (!data || file.ReadFile(kHead, data, size) != size) {
    EngineHeapFree(data);
    return false;
  }
  m_pIndex = data;
  m_nIndexSize = size;
  m_nLastBlock = -1;
  return true;
}

// Goes from block to road to info, with a binary search for each of the first two, so both arrays
// must be in ascending order. An id holds the block in its low 17 bits and the road above them:
// 0x60005 is block 5, road 3. The result points to a copy owned by the calling thread, which that
// thread's next hit overwrites.
const _tagstImgInfo* CGIS_LoadForPic::GetImgInfo(_tagOUID in, _tagOUID out) {
  if (!ReadIndex()) return nullptr;
  const unsigned char* index = m_pIndex;
  // Every count and offset is held against the index before it is followed.
  const uint32_t blocks = Le32(index);
  if (!InFile(4, static_cast<uint64_t>(blocks) * kBlockEntry, m_nIndexSize)) return nullptr;
  const uint32_t block = in.nValue & 0x1FFFF;
  // The position of the last block found is kept, so a run of lookups in the same block skips this
  // search.
  if (m_nLastBlock < 0 || Le32(index + 4 + kBlockEntry * m_nLastBlock) != block) {
    m_nLastBlock = -1;
    int64_t lo = 0, hi = static_cast<int64_t>(blocks) - 1;
    while (lo <= hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      const uint32_t k = Le32(index + 4 + kBlockEntry * mid);
      if (k == block) {
        m_nLastBlock = static_cast<int>(mid);
        break;
      }
      if (k < block)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    if (m_nLastBlock < 0) return nullptr;
  }
  const unsigned char* be = index + 4 + kBlockEntry * m_nLastBlock;
  const uint32_t roads = Le32(be + 4), roadsAt = Le32(be + 8);
  if (!InFile(roadsAt, static_cast<uint64_t>(roads) * kRoadEntry, m_nIndexSize)) return nullptr;
  const uint32_t road = in.nValue >> 17;
  int64_t lo = 0, hi = static_cast<int64_t>(roads) - 1;
  const unsigned char* re = nullptr;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const unsigned char* e = index + roadsAt + kRoadEntry * mid;
    const uint32_t k = Le32(e) >> 17;
    if (k == road) {
      re = e;
      break;
    }
    if (k < road)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  if (!re) return nullptr;
  // The low four bits give the number of infos, 15 at most, and the rest their offset: 0x1203
  // means 3 infos at offset 0x120.
  const uint32_t packed = Le32(re + 4), infos = packed & 0xF, infosAt = packed >> 4;
  if (!InFile(infosAt, static_cast<uint64_t>(infos) * kInfo, m_nIndexSize)) return nullptr;
  // Infos may sit at any byte: copy the match out rather than cast in place.
  static thread_local _tagstImgInfo found;
  // Only the road part of the second id is compared; its block plays no role.
  const uint16_t leaving = static_cast<uint16_t>(out.nValue >> 17);
  for (uint32_t i = 0; i < infos; ++i) {
    const unsigned char* p = index + infosAt + kInfo * i;
    if (Le16(p) == leaving) {
      found = _tagstImgInfo{Le16(p), Le16(p + 2), Le32(p + 4), Le32(p + 8)};
      return &found;
    }
  }
  return nullptr;
}

// Records for each picture id where it is stored, with the row in the low 8 bits and the entry
// number above them: entry 5 of row 3 becomes 0x503. Rows from 256 on would not fit those bits,
// hence the loop limit. An id that occurs in several packs ends up with the last one.
bool CGIS_LoadForPic::CreatePicToBlock() {
  const int count = m_pOwner->GetBlockMapCount();
  const ST_BLOCK_MAPINFO* maps = m_pOwner->GetBlockMapInfo();
  for (int row = 0; row < count && row < 256; ++row) {
    if (!maps || !maps[row].bFolderExists) continue;
    const char* path = m_pOwner->GetMapPath(row, kSlotExpand);
    if (!path) {
      // A half-built table must not remain, because LoadPicture builds it only while it is empty.
      m_picToBlock.RemoveAll();
      return false;
    }
    CMFile file;
    const int entries = OpenPack(file, path);
    for (int i = 0; i < entries; ++i) {
      uint32_t id;
      if (!PackEntryId(file, i, id)) break;
      m_picToBlock[id] = reinterpret_cast<void*>(static_cast<uintptr_t>(row) | (static_cast<uintptr_t>(i) << 8));
    }
    file.Close();
  }
  return true;
}

// The caller owns the buffer and gives it back through ReleaseExpandImg.
unsigned char* CGIS_LoadForPic::GetExpandImgByID(int id, int kind) { return LoadPicture(id, kind).pBuffer; }

// Kind 0 takes the junction pack, with the id itself as the entry number. Other kinds do the same
// with a single pack when a nation map is loaded; otherwise m_picToBlock supplies the row and the
// entry. Any failure on the way gives an empty stPicture.
stPicture CGIS_LoadForPic::LoadPicture(int id, int kind) {
  if (id < 0 || !m_pOwner) return stPicture();
  CheckGeneration();
  CMFile* file = &m_junctionFile;
  int entry = id;
  if (kind == 0) {
    const char* path = m_pOwner->GetMapPath(kSlotJunction);
    if (!m_junctionFile.GetIsOpen() && OpenPack(m_junctionFile, path) < 0) return stPicture();
  } else if (m_pOwner->IsNationMapLoad()) {
    file = &m_expandFile;
    const char* path = m_pOwner->GetMapPath(-1, kSlotExpand);
    if (!m_expandFile.GetIsOpen() && OpenPack(m_expandFile, path) < 0) return stPicture();
  } else {
    if (m_picToBlock.IsEmpty() && !CreatePicToBlock()) return stPicture();
    void* value = nullptr;
    if (!m_picToBlock.Lookup(static_cast<unsigned>(id), value)) return stPicture();
    const uintptr_t v = reinterpret_cast<uintptr_t>(value);
    const int row = static_cast<int>(v & 0xFF);
    entry = static_cast<int>(v >> 8);
    file = &m_expandFile;
    // One row's pack is open at a time. The row number is reset before the new pack is opened, so
    // a failed open cannot leave the old number beside a closed file.
    if (m_nExpandRow != row) {
      m_expandFile.Close();
      m_nExpandRow = -1;
      const char* path = m_pOwner->GetMapPath(row, kSlotExpand);
      if (OpenPack(m_expandFile, path) < 0) return stPicture();
      m_nExpandRow = row;
    }
  }
  return LoadPackEntry(*file, entry);
}

// Loads the whole picture just to learn its size, then releases it. On failure width and height
// keep their values.
int CGIS_LoadForPic::GetCrossImgSizeById(int id, int kind, int& width, int& height) {
  stPicture pic = LoadPicture(id, kind);
  stBmpInfo bmp;
  const int ok = pic.pBuffer && CheckBmp(pic.Bmp(), pic.nSize, bmp) ? 1 : 0;
  if (ok) {
    width = bmp.nWidth;
    height = bmp.nHeight;
  }
  ReleaseExpandImg(pic.pBuffer);
  return ok;
}

// On success the caller owns picture.pixels and must free it with EngineHeapFree. On failure both
// loaded buffers and the pixels are released here, and picture is not touched.
int CGIS_LoadForPic::ComposeImage(int background, int arrow, int kind, tagUIDRAW& picture) {
  if (background < 0 || arrow < 0) return 0;
  stPicture back = LoadPicture(background, kind);
  stBmpInfo bmp;
  if (!back.pBuffer || !CheckBmp(back.Bmp(), back.nSize, bmp)) {
    ReleaseExpandImg(back.pBuffer);
    return 0;
  }
  const int stride = Stride24(bmp.nWidth);
  unsigned char* pixels = static_cast<unsigned char*>(EngineHeapAlloc(static_cast<size_t>(stride) * bmp.nHeight));
  const bool parsed = pixels && ParseBitmap(bmp, pixels);
  const int width = bmp.nWidth, height = bmp.nHeight;
  // ParseBitmap reaches the source data through bmp alone, so the loaded buffer can be released
  // only after it has run; the size was copied out before.
  ReleaseExpandImg(back.pBuffer);
  if (!parsed) {
    EngineHeapFree(pixels);
    return 0;
  }
  stPicture top = LoadPicture(arrow, kind);
  stBmpInfo icon;
  if (!top.pBuffer || !CheckBmp(top.Bmp(), top.nSize, icon)) {
    ReleaseExpandImg(top.pBuffer);
    EngineHeapFree(pixels);
    return 0;
  }
  DrawIconAll(icon, pixels, width, height);  // a compressed 16-bit arrow is left out
  ReleaseExpandImg(top.pBuffer);
  picture = tagUIDRAW{width, height, 24, stride, pixels};
  return 1;
}

int CGIS_LoadForPic::Draw(tagUIDRAW* target, const tagRECT_I& rect, int background, int arrow, int kind, int mode) {
  if (!target) return 0;
  tagUIDRAW picture{};
  if (!ComposeImage(background, arrow, kind, picture)) return 0;
  // The hook is loaded once into a local, so that resetting it in another thread cannot fall
  // between the test and the call. A hook replaces both built-in routines and receives mode
  // unchanged; without one, a negative mode selects DrawExpandImage.
  if (const PFN_DRAW_PICTURE hook = s_drawHook.load())
    hook(target, rect, picture, mode);
  else if (mode < 0)
    DrawExpandImage(target, rect.left, rect.top, rect.right, rect.bottom, &picture);
  else
    DrawCrossImage(target, rect.left, rect.top, rect.right, rect.bottom, &picture, mode);
  // The pixels are gone once Draw returns, so a hook must not keep a pointer to them.
  EngineHeapFree(picture.pixels);
  return 1;
}

int CGIS_LoadForPic::DrawExpandImgById(tagUIDRAW* target, tagRECT_I rect, int background, int arrow, int kind) {
  return Draw(target, rect, background, arrow, kind, -1);
}

int CGIS_LoadForPic::DrawCrossImg(tagUIDRAW* target, tagRECT_I rect, int background, int arrow, int kind,
                                  int mode) {
  return Draw(target, rect, background, arrow, kind, mode);
}

void RegisterPictureLoaders() { CGIS_MapContainer::RegisterLoaderFactory(EN_LOADER_PIC, MakePicLoader); }

void UnregisterPictureLoaders() { CGIS_MapContainer::RegisterLoaderFactory(EN_LOADER_PIC, nullptr); }

}  // namespace sde
