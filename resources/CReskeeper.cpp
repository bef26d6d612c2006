/*
 * CReskeeper.cpp — see CReskeeper.h.
 */
#include "CReskeeper.h"

#include <cwctype>

#include "platform/DamagedFiles.h"
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "platform/Resource.h"

namespace {

constexpr int kStartSlots = 500;
constexpr int kGrowth = 100;
constexpr int kMaxId = 0xFFFF;  // resource ids are 16-bit

// The components of a device path; false when one is "..".
bool Split(const std::wstring& path, std::vector<std::wstring>& parts) {
  parts.clear();
  std::wstring cur;
  // The loop runs one step past the end and treats that step as a separator, so the last component
  // is stored too. Empty and "." components are dropped: "\APP\.\Language\x" gives APP, Language,
  // x.
  for (size_t i = 0; i <= path.size(); ++i) {
    const wchar_t c = i < path.size() ? path[i] : L'\\';
    if (c != L'\\' && c != L'/') {
      cur += c;
      continue;
    }
    if (cur == L"..") return false;
    if (!cur.empty() && cur != L".") parts.push_back(cur);
    cur.clear();
  }
  return true;
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  // Equal lengths keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
  return true;
}

}  // namespace

CReskeeper* CReskeeper::g_instance = nullptr;

CReskeeper::CReskeeper()
    : m_bitmaps(kStartSlots, nullptr), m_refs(kStartSlots, 0), m_languageFolder(L"\\APP\\Language") {}

CReskeeper::~CReskeeper() {
  // Bitmaps are deleted before the pack they were loaded from is freed.
  ReleaseAll(true);
  if (m_hResDll) FreeLibrary(m_hResDll);
}

CReskeeper* CReskeeper::Instance() {
  if (!g_instance) g_instance = new CReskeeper();
  return g_instance;
}

// Does not create the keeper: with no instance there is nothing to release, which counts as
// success.
bool CReskeeper::Release(bool force) { return g_instance ? g_instance->ReleaseAll(force) : true; }

// Affects later SetResDll calls only; a pack already loaded stays.
void CReskeeper::SetLanguageFolder(const wchar_t* folder) { m_languageFolder = folder ? folder : L""; }

bool CReskeeper::InLanguageFolder(const std::wstring& path) const {
  std::vector<std::wstring> file, folder;
  if (!Split(path, file) || !Split(m_languageFolder, folder)) return false;
  // The pack must lie directly in the folder: for "\APP\Language" a path needs exactly three
  // components, so subfolders fail.
  if (file.size() != folder.size() + 1 || file.back().find(L':') != std::wstring::npos) return false;
  for (size_t i = 0; i < folder.size(); ++i)
    if (!SameNoCase(file[i], folder[i])) return false;
  return true;
}

bool CReskeeper::SetResDll(const wchar_t* path, bool releaseOnZero, bool force) {
  // The pack is data, and only the language folder's packs are taken: a
  // configuration file naming another path cannot redirect the system.
  if (!path || !InLanguageFolder(path)) return false;
  // Without force this refuses while any bitmap is loaded, even one with a zero count, and the old
  // pack stays in use.
  if (!ReleaseAll(force)) return false;
  if (m_hResDll) {
    FreeLibrary(m_hResDll);
    m_hResDll = nullptr;
  }
  m_hResDll = LoadLibraryEx(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // A damaged pack: the screens go without its texts and pictures, and the
  // user is told why.
  if (!m_hResDll && GetLastError() == ERROR_BAD_FORMAT)
    platform::damaged::Add(path, platform::damaged::Action::NotUsed);
  // Set even when loading fails; by then the previous pack is already gone.
  m_releaseOnZero = releaseOnZero;
  return m_hResDll != nullptr;
}

HBITMAP CReskeeper::RequestBmp(int id) {
  if (id < 0 || id > kMaxId) return nullptr;
  if (id >= m_tableSize) {
    // An id of 620 beyond the table makes it 720 slots; both vectors must keep the same size.
    m_tableSize = id + kGrowth;
    m_bitmaps.resize(static_cast<size_t>(m_tableSize), nullptr);
    m_refs.resize(static_cast<size_t>(m_tableSize), 0);
  }
  // Taken after the resize, which may move the storage. GetFreeHandle only overwrites elements, so
  // the reference survives it.
  HBITMAP& slot = m_bitmaps[static_cast<size_t>(id)];
  if (!slot) {
    // At the limit, room comes only from bitmaps with a zero count; if there are none, the request
    // fails.
    if (m_maxHandle > 0 && m_loaded >= m_maxHandle && !GetFreeHandle()) return nullptr;
    if (m_hResDll) slot = LoadBitmap(m_hResDll, MAKEINTRESOURCE(id));
    if (slot) ++m_loaded;
  }
  // Cached hits count too, so each successful request needs its own ReleaseBmp.
  if (slot) ++m_refs[static_cast<size_t>(id)];
  return slot;
}

void CReskeeper::ReleaseBmp(int id) {
  if (id < 0 || id >= m_tableSize) return;
  const size_t i = static_cast<size_t>(id);
  if (!m_bitmaps[i] || m_refs[i] <= 0) return;  // an unbalanced release must not free a bitmap in use
  // Without m_releaseOnZero the bitmap stays cached at count zero, ready for reuse or for
  // GetFreeHandle.
  if (--m_refs[i] == 0 && m_releaseOnZero) {
    DeleteObject(m_bitmaps[i]);
    m_bitmaps[i] = nullptr;
    --m_loaded;
  }
}

int CReskeeper::RequestString(int id, wchar_t* buffer, int capacity) {
  if (id < 0) {
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
  }
  return LoadString(m_hResDll, static_cast<UINT>(id), buffer, capacity);
}

// Limits below 2 become -1, which RequestBmp treats as no limit.
void CReskeeper::SetMaxHandle(int n) { m_maxHandle = n < 2 ? -1 : n; }

// Frees every unreferenced bitmap, not just one.
bool CReskeeper::GetFreeHandle() {
  bool freed = false;
  for (size_t i = 0; i < m_bitmaps.size(); ++i) {
    if (m_bitmaps[i] && m_refs[i] == 0) {
      DeleteObject(m_bitmaps[i]);
      m_bitmaps[i] = nullptr;
      --m_loaded;
      freed = true;
    }
  }
  return freed;
}

// Forcing also deletes bitmaps still counted as in use, so handles given out earlier become
// invalid.
bool CReskeeper::ReleaseAll(bool force) {
  if (m_loaded == 0) return true;
  if (!force) return false;
  for (size_t i = 0; i < m_bitmaps.size(); ++i) {
    if (m_bitmaps[i]) DeleteObject(m_bitmaps[i]);
    m_bitmaps[i] = nullptr;
    m_refs[i] = 0;
  }
  m_loaded = 0;
  return true;
}
