/*
 * CGIS_LoadForPOIName.cpp — see sde/CGIS_LoadForPOIName.h.
 */
#include "sde/CGIS_LoadForPOIName.h"

#include "mapdata/MapDataUtil.h"
#include "sde/CBlockMemPool.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CMFile.h"
#include "sde/CMapDataMng.h"

namespace sde {

namespace {

// Reads single names from one file per row and returns them as newly allocated wide strings. Each
// file is opened when its row is first asked for and then stays open in an array, until the
// owner's data generation changes or ReleaseFileInfo is called. LoadPOIName does all its work
// under m_lock, and leaves reading and decoding an entry to ReadNameEntry and DecodeNameUtf16.
constexpr int kSlotPoiNames = 24;

}  // namespace

CGIS_LoadForPOIName::CGIS_LoadForPOIName(CMapDataMng* owner)
    : m_pOwner(owner), m_nGeneration(0), m_pFiles(nullptr), m_nFiles(0) {}

CGIS_LoadForPOIName::~CGIS_LoadForPOIName() { ReleaseLocked(); }

// Expects m_lock to be held, except in the destructor. The null array makes the next LoadPOIName
// allocate afresh.
void CGIS_LoadForPOIName::ReleaseLocked() {
  for (int i = 0; i < m_nFiles; ++i) delete m_pFiles[i];
  EngineHeapFree(m_pFiles);
  m_pFiles = nullptr;
  m_nFiles = 0;
}

void CGIS_LoadForPOIName::ReleaseFileInfo() {
  std::lock_guard<std::mutex> hold(m_lock);
  ReleaseLocked();
}

bool CGIS_LoadForPOIName::LoadPOIName(int row, int offset, wchar_t*& name, unsigned char& length, IMemoryMng*,
                                      EnSysErrorCode& error) {
  std::lock_guard<std::mutex> hold(m_lock);
  const unsigned generation = m_pOwner ? m_pOwner->GetDataGeneration() : 0;
  if (generation != m_nGeneration) {
    // The data set was replaced: the array and its files belong to the old one.
    ReleaseLocked();
    m_nGeneration = generation;
  }
  if (!m_pFiles) {
    // Rows start at -2, so the array has two slots more than there are block maps: row -2 uses
    // slot 0, row 0 uses slot 2.
    const int count = (m_pOwner ? m_pOwner->GetBlockMapCount() : 0) + 2;
    m_pFiles = static_cast<CMFile**>(EngineHeapAlloc(sizeof(CMFile*) * count));
    if (!m_pFiles) {
      error = EN_ERR_MEMORY;
      return false;
    }
    for (int i = 0; i < count; ++i) m_pFiles[i] = nullptr;
    m_nFiles = count;
  }
  const int index = row + 2;
  if (index < 0 || index >= m_nFiles) {
    error = EN_ERR_FILE;
    return false;
  }
  // A reference into the array: a failed open leaves the slot null, and the next call tries again.
  CMFile*& file = m_pFiles[index];
  if (!file) {
    const char* path = m_pOwner ? m_pOwner->GetMapPath(row, kSlotPoiNames) : nullptr;
    CMFile* opened = path ? new CMFile : nullptr;
    if (!opened || !opened->Open(path)) {
      delete opened;
      error = EN_ERR_FILE;
      return false;
    }
    file = opened;
  }
  unsigned char entry[kMaxNameEntry];
  int units = 0;
  if (!ReadNameEntry(*file, offset, entry, units)) return false;
  // An empty name is a success with length 0; the name pointer stays as the caller passed it.
  if (units == 0) {
    length = 0;
    return true;
  }
  // One wchar_t per UTF-16 unit plus the terminator is enough, as joining surrogate pairs only
  // shortens the text.
  wchar_t* out = static_cast<wchar_t*>(BlockMemAlloc((units + 1u) * sizeof(wchar_t)));
  if (!out) {
    error = EN_ERR_MEMORY;
    return false;
  }
  length = static_cast<unsigned char>(DecodeNameUtf16(entry + 1, units, out));
  name = out;
  return true;
}

}  // namespace sde
