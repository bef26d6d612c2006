/*
 * CGIS_LoadForMapIcon.cpp — see sde/CGIS_LoadForMapIcon.h.
 */
#include "sde/CGIS_LoadForMapIcon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "mapdata/PictureBmp.h"
#include "platform/Cp936.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/MFileSys.h"
#include "squeezel/Squeezel.h"

namespace sde {

namespace {

constexpr int kSlotPackB = 16;  // data.b0
constexpr int kSlotPackF = 18;  // data.i1
// 4 MB, 4,194,304 bytes: the limit ExtractZip hands to the unzip call for one entry.
constexpr unsigned long kMaxZipEntry = 4ul << 20;

// Guards s_configFolder, the one piece of state here shared by all loaders; the members of a
// loader are not covered by it.
std::mutex s_configLock;
std::string s_configFolder;  // empty: the program folder + "\cfg2"

// Cuts the running program's path at its last backslash, so C:\maps\app.exe gives C:\maps\cfg2. A
// character outside ASCII becomes '_', and a path with no backslash gives just \cfg2.
std::string ProgramConfigFolder() {
  wchar_t path[260] = {};
  const DWORD n = GetModuleFileName(nullptr, path, 260);
  std::string narrow;
  for (DWORD i = 0; i < n && path[i]; ++i) narrow.push_back(static_cast<char>(path[i] < 0x80 ? path[i] : '_'));
  const size_t cut = narrow.find_last_of('\\');
  return (cut == std::string::npos ? std::string() : narrow.substr(0, cut)) + "\\cfg2";
}

// The caller owns the image returned. Null, empty and undecodable data all give nullptr; the upper
// bound is there because LoadFromMemory takes the size as an int.
CMImage* Decode(const unsigned char* data, unsigned long size) {
  if (!data || size == 0 || size > 0x7FFFFFFF) return nullptr;
  CMImage* image = new CMImage;
  if (!image->LoadFromMemory(data, static_cast<int>(size))) {
    delete image;
    return nullptr;
  }
  return image;
}

/* A plain file name: no separator, no "..", not empty. */
bool PlainName(const char* name) {
  return name && *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

// Clips the rectangle to the target first, with right and bottom exclusive. One memset per row
// sets the three bytes of a pixel to the same value, so this can paint greys and nothing else.
void FillRect(tagUIDRAW* t, int left, int top, int right, int bottom, unsigned char value) {
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > t->width) right = t->width;
  if (bottom > t->height) bottom = t->height;
  for (int y = top; y < bottom; ++y)
    if (left < right) std::memset(t->pixels + y * t->pitch + 3 * left, value, 3 * (right - left));
}

// The drawing code steps three bytes per pixel, so any other depth has to be turned away before a
// pixel is touched.
bool Target24(const tagUIDRAW* t) { return t && t->pixels && t->bpp == 24 && t->width > 0 && t->height > 0; }

IGIS_Tool* MakeMapIconLoader(CMapDataMng* owner) { return new CGIS_LoadForMapIcon(owner); }

/* FNV-1a, 64 bits: tells one file's bytes from another's (not a guard
 * against a file made to match). */
unsigned long long SumOf(const std::vector<unsigned char>& bytes) {
  // The order matters: XOR the byte in, then multiply. Overflow wraps modulo 2^64 as the hash
  // expects, and an empty file yields the starting value. The sums are kept on disk, so changing
  // either constant makes every remembered refusal fail to match.
  unsigned long long h = 14695981039346656037ull;
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

/* A decimal number of up to 20 digits, nothing else. */
bool ParseNumber(const std::string& digits, unsigned long long& value) {
  if (digits.empty() || digits.size() > 20) return false;
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

/* Sixteen hexadecimal digits, nothing else. */
bool ParseSum(const std::string& digits, unsigned long long& value) {
  if (digits.size() != 16) return false;
  value = 0;
  for (char c : digits) {
    // Lower case only, which is what WriteRefusals prints with %016llx.
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return false;
    value = value << 4 | static_cast<unsigned>(v);
  }
  return true;
}

/* The whole of a file of at most maxBytes at a code page 936 device path
 * (a regular file: the open refuses pipes and devices without waiting);
 * kUnreadable when it cannot be opened or read, kTooLarge above maxBytes
 * (nothing read then). */
platform::ImageFailure ReadSmallFile(const std::string& path, DWORD maxBytes,
                                     std::vector<unsigned char>& bytes) {
  bytes.clear();
  HANDLE f = CreateFile(platform::Cp936ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return platform::ImageFailure::kUnreadable;
  DWORD high = 0;
  const DWORD size = GetFileSize(f, &high);
  platform::ImageFailure result = platform::ImageFailure::kNone;
  // A non-zero high half means 4 GB or more, which the low half alone would hide. A size that
  // cannot be obtained is also answered as too large.
  if (size == INVALID_FILE_SIZE || high != 0 || size > maxBytes) result = platform::ImageFailure::kTooLarge;
  if (result == platform::ImageFailure::kNone) {
    bytes.resize(size);
    DWORD done = 0;
    // ReadFile may deliver less than was asked for, so the loop goes on from the bytes done. A
    // read of zero bytes before the end means the file became shorter, and counts as unreadable
    // rather than looping for ever.
    while (result == platform::ImageFailure::kNone && done < size) {
      DWORD n = 0;
      if (!ReadFile(f, bytes.data() + done, size - done, &n, nullptr) || n == 0)
        result = platform::ImageFailure::kUnreadable;
      done += n;
    }
  }
  CloseHandle(f);
  // A partly filled buffer is not handed out: on failure the caller finds it empty.
  if (result != platform::ImageFailure::kNone) bytes.clear();
  return result;
}

}  // namespace

// Null is stored as an empty string, which sends GetConfigFolder back to its fallbacks. Loaders
// notice the change at their next GetMapIcon for a class from 3 to 9, where the folder is compared
// with m_failedConfig.
void CGIS_LoadForMapIcon::SetConfigFolder(const char* folder) {
  std::lock_guard<std::mutex> hold(s_configLock);
  s_configFolder = folder ? folder : "";
}

// Tries three sources in order: the folder given to SetConfigFolder, the controller's non-empty
// path, then the program's own folder. It returns a copy, so the result stays valid when another
// thread sets a new folder.
std::string CGIS_LoadForMapIcon::GetConfigFolder() {
  {
    // Held for this block alone, so the lock is already released when the controller is asked.
    std::lock_guard<std::mutex> hold(s_configLock);
    if (!s_configFolder.empty()) return s_configFolder;
  }
  // The folder the engine was started with, else the program's own.
  CSDEControler* control = CSDEControler::GetSDEControl();
  if (control && control->GetCfgPath() && *control->GetCfgPath()) return control->GetCfgPath();
  return ProgramConfigFolder();
}

CGIS_LoadForMapIcon::CGIS_LoadForMapIcon(CMapDataMng* owner)
    : m_pOwner(owner), m_nGeneration(0), m_pWaypoints(), m_bWaypointsTried(false), m_pCursor(nullptr),
      m_pCenter(nullptr), m_bCursorFailed(false), m_bCenterFailed(false), m_bPackBTried(false),
      m_bPackFOpen(false), m_pVehicle(), m_bVehicleFailed(), m_pReal(), m_bRealFailed(), m_nFileTries(0) {
  // Taking the current generation now keeps the first CheckGeneration from treating the data set
  // already in place as a new one.
  if (m_pOwner) m_nGeneration = m_pOwner->GetDataGeneration();
  // Preset modes: class 3 stands with its bottom-left corner on the point, class 4 with its
  // top-left corner; see AdjustIconPos.
  m_modes = {{3, 1}, {4, 0}};
}

// The loader owns each image it has handed out, so pointers from GetMapIcon end with it. Slots
// that were not filled are null, and deleting null does nothing.
CGIS_LoadForMapIcon::~CGIS_LoadForMapIcon() {
  for (IconSource* s : m_sources) {
    for (CMImage* i : s->images) delete i;
    delete s;
  }
  for (auto& b : m_bitmaps) delete b.second;
  for (CMImage* i : m_pWaypoints) delete i;
  delete m_pCursor;
  delete m_pCenter;
  for (CMImage* i : m_packB) delete i;
  for (CMImage* i : m_packF) delete i;
  for (CMImage* i : m_pVehicle) delete i;
  for (CMImage* i : m_pReal) delete i;
  ClearVehicleSets();
}

// Compares the owner's data generation with the one last seen, and on a difference drops both
// packs. GetMapIcon calls it before any lookup, so pack images obtained earlier must not be kept
// across calls. Pictures from folders and archives stay loaded, since they do not come from the
// data set.
void CGIS_LoadForMapIcon::CheckGeneration() {
  const unsigned generation = m_pOwner ? m_pOwner->GetDataGeneration() : 0;
  if (generation == m_nGeneration) return;
  // Another data set: its icon packs are read afresh.
  for (CMImage* i : m_packB) delete i;
  for (CMImage* i : m_packF) delete i;
  m_packB.clear();
  m_packF.clear();
  m_packFFailed.clear();
  m_bPackBTried = false;
  m_bPackFOpen = false;
  // LoadPackF keeps this file open between requests; it must be closed so that the next request
  // opens the new data set's pack.
  m_packFFile.Close();
  m_nGeneration = generation;
  // Pictures that were missing are looked for again, once.
  for (IconSource* s : m_sources) std::fill(std::begin(s->failed), std::end(s->failed), false);
  // The empty name differs from a real folder, so the next request for a class from 3 to 9 records
  // the folder in use again.
  ForgetConfigFailures(std::string());
}

// Clears the failure marks but not the pictures: an icon already loaded from an earlier folder
// stays in its slot, and just the missing ones are tried in the new folder. The waypoint pictures
// have a flag of their own, which is not touched here.
void CGIS_LoadForMapIcon::ForgetConfigFailures(const std::string& config) {
  m_failedConfig = config;
  m_bCursorFailed = m_bCenterFailed = false;
  std::fill(std::begin(m_bVehicleFailed), std::end(m_bVehicleFailed), false);
  std::fill(std::begin(m_bRealFailed), std::end(m_bRealFailed), false);
}

// m_setInfo mirrors m_sets entry for entry, so the two are cleared together. Pointers from
// GetVehicleInfo end here.
void CGIS_LoadForMapIcon::ClearVehicleSets() {
  for (VehicleSet& s : m_sets)
    for (CMImage* i : s.frames) delete i;
  m_sets.clear();
  m_setInfo.clear();
}

// Only records the folder; its pictures are read one by one when GetMapIcon asks for them. If a
// class is registered twice, the first entry is the one GetMapIcon uses.
void CGIS_LoadForMapIcon::SetIconSrc(int iconClass, const char* folder) {
  if (!folder) return;
  IconSource* s = new IconSource{iconClass, folder, {}, {}};
  m_sources.push_back(s);
}

// Returns the icon id to pass to GetMapIcon, or -1 when the picture cannot be decoded. Classes 0
// to 9 are answered by GetMapIcon before it looks at these bitmaps, so a picture is found here for
// class 10 and up.
int CGIS_LoadForMapIcon::SetIconBmp(short iconClass, short index, const unsigned char* data, int size) {
  // Class in the high half, index in the low: class 12, index 5 gives 12 * 65536 + 5 = 786437.
  // Going through unsigned short keeps a negative index from spreading its sign bits over the
  // class.
  const int key = static_cast<int>((static_cast<unsigned>(static_cast<unsigned short>(iconClass)) << 16) |
                                   static_cast<unsigned short>(index));
  // Decoded before the list is touched, so bad data leaves the earlier picture under this key in
  // place.
  CMImage* image = size > 0 ? Decode(data, static_cast<unsigned long>(size)) : nullptr;
  if (!image) return -1;
  for (auto& b : m_bitmaps)
    if (b.first == key) {
      // Replacing a bitmap ends pointers to the old one that GetMapIcon gave out.
      delete b.second;
      b.second = image;
      return key;
    }
  m_bitmaps.emplace_back(key, image);
  return key;
}

// Empties the vehicle slots and their failure marks, so that GetMapIcon fills them afresh from the
// new archive. Null or an empty path returns classes 5 and 6 to the files in the config folder.
void CGIS_LoadForMapIcon::SetVehIcons(const char* zipPath) {
  for (CMImage*& i : m_pVehicle) {
    delete i;
    i = nullptr;
  }
  std::fill(std::begin(m_bVehicleFailed), std::end(m_bVehicleFailed), false);
  m_vehicleZip = zipPath ? zipPath : "";
}

// Returns true only for a non-empty entry. On failure `out` keeps what it held, which lets callers
// try a second name with the same buffer.
bool CGIS_LoadForMapIcon::ExtractZip(const std::string& zip, const std::string& entry,
                                     std::vector<unsigned char>& out) {
  UNZIP_MEMORY mem{0, nullptr};
  // Bounded in the extraction itself: an entry claiming more is never inflated.
  if (!Unzip_FileToMemoryLimited(zip.c_str(), entry.c_str(), kMaxZipEntry, &mem)) return false;
  const bool ok = mem.data && mem.size > 0;
  // Copied out so that the unzip library's buffer can be released right here, whatever the
  // outcome.
  if (ok) out.assign(mem.data, mem.data + mem.size);
  Unzip_FreeMemory(mem.data);
  return ok;
}

// The second extension is a fallback for an entry that cannot be extracted, not for one that fails
// to decode: a damaged .bmp entry ends in nullptr even if a .png lies beside it. The caller owns
// the image.
CMImage* CGIS_LoadForMapIcon::LoadZip(const char* zip, const std::string& entry) {
  std::vector<unsigned char> data;
  if (!ExtractZip(zip, entry + ".bmp", data) && !ExtractZip(zip, entry + ".png", data)) return nullptr;
  return Decode(data.data(), data.size());
}

CMImage* CGIS_LoadForMapIcon::LoadFile(const std::string& folder, int number) {
  // Counts pictures asked for, not files opened: trying both extensions adds one.
  ++m_nFileTries;
  CMImage* image = new CMImage;
  const std::string name = folder + "/" + std::to_string(number);
  if (image->LoadFromFile((name + ".bmp").c_str()) || image->LoadFromFile((name + ".png").c_str())) return image;
  delete image;
  return nullptr;
}

// Fills in size and time without opening the file; the sum is added by LoadSymbol once the bytes
// are read. The stamp becomes valid only for something that exists and is not a directory.
platform::ImageFailure CGIS_LoadForMapIcon::StampOf(const std::string& path, FileStamp& stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesEx(platform::Cp936ToWide(path).c_str(), GetFileExInfoStandard, &data))
    return platform::ImageFailure::kMissing;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return platform::ImageFailure::kNotAFile;
  stamp.valid = true;
  stamp.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  stamp.time = (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
               data.ftLastWriteTime.dwLowDateTime;
  return platform::ImageFailure::kNone;
}

// Tries the number with three extensions and returns the first picture that decodes; the caller
// owns it. Files that fail are collected first and reported only if none succeeds. A refusal for
// size or damage is remembered in a file in the config folder, so an unchanged bad file is neither
// decoded nor reported again at a later start.
CMImage* CGIS_LoadForMapIcon::LoadSymbol(const std::string& folder, int number) {
  using platform::ImageFailure;
  ++m_nFileTries;
  const bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  const std::string stem = folder + (separated ? "" : "\\") + std::to_string(number);
  const std::string memory = GetConfigFolder() + "\\" + kRefusalsName;
  // Read again only when the config folder has changed. Nothing is lost by that, because both ways
  // out of this method write pending changes.
  if (memory != m_refusalsFile) ReadRefusals(memory);
  // Every file of the number that is there and gives no picture, with why.
  struct Failed {
    std::string path;
    ImageFailure why;
    FileStamp stamp;
    bool known;  // its refusal was told at an earlier start-up
  };
  std::vector<Failed> failed;
  CMImage* image = nullptr;
  for (const char* ext : {".bmp", ".png", ".jpg"}) {
    const std::string path = stem + ext;
    FileStamp stamp;
    ImageFailure why = StampOf(path, stamp);
    if (why == ImageFailure::kMissing) continue;
    std::vector<unsigned char> bytes;
    if (why == ImageFailure::kNone) {
      // Larger than any symbol needs: refused from its size, unread.
      why = stamp.size > kMaxSymbolFileBytes ? ImageFailure::kTooLarge
                                             : ReadSmallFile(path, kMaxSymbolFileBytes, bytes);
      if (why == ImageFailure::kNone) stamp.sum = SumOf(bytes);
    }
    // Only a verdict that depends on the file itself can be remembered. A file that could not be
    // read may be readable next time, and a directory has no stamp.
    const bool decidable = stamp.valid && (why == ImageFailure::kNone || why == ImageFailure::kTooLarge);
    // The pointer leads into m_refusals, so it must be used up before Remember or another
    // FindRefusal changes the vector; here it does not outlive this pass of the loop.
    const Refusal* known = decidable ? FindRefusal(path, stamp) : nullptr;
    if (known) {
      // Takes over the stored verdict and skips the decoding.
      why = known->why == 'L' ? ImageFailure::kTooLarge : ImageFailure::kDamaged;
    } else if (why == ImageFailure::kNone) {
      image = new CMImage;
      // Has to be set ahead of LoadFromMemory to apply to this picture.
      image->SetMaxSide(kMaxSymbolSide);
      ++m_nDecodes;
      // Leaves the loop with the image still set, which is how the code below tells success from
      // failure.
      if (image->LoadFromMemory(bytes.data(), static_cast<int>(bytes.size()))) break;
      // Read before the image is deleted, as the reason is kept in it.
      why = image->GetLoadFailure();
      delete image;
      image = nullptr;
    }
    failed.push_back({path, why, stamp, known != nullptr});
  }
  if (image) {
    // Drawn: a damaged file of another extension beside it is not what the
    // user sees, so it is neither told nor remembered.
    if (m_bRefusalsChanged) WriteRefusals();
    return image;
  }
  using platform::damaged::Action;
  // No file at all: named as its ".png", the form the symbols come in, so
  // the user learns why the points stand without their symbol.
  if (failed.empty()) failed.push_back({stem + ".png", ImageFailure::kMissing, FileStamp{}, false});
  for (const Failed& f : failed) {
    // Already reported at an earlier start and still in the memory, so neither is repeated.
    if (f.known) continue;
    const bool refusal = f.why == ImageFailure::kTooLarge || f.why == ImageFailure::kDamaged;
    // A refusal costs its decision once: remembered while the file is unchanged.
    if (refusal && f.stamp.valid) Remember(f.path, f.stamp, f.why == ImageFailure::kTooLarge ? 'L' : 'D');
    const Action action = f.why == ImageFailure::kTooLarge  ? Action::NotShown
                          : f.why == ImageFailure::kDamaged ? Action::NotUsed
                                                            : Action::NotRead;
    platform::damaged::AddA(f.path.c_str(), action, platform::damaged::Subject::MapSymbol);
  }
  // Written once after the loop, however many of the files were refused.
  if (m_bRefusalsChanged) WriteRefusals();
  return nullptr;
}

// Replaces the list in memory with the one in the file. A missing, unreadable or oversized file
// leaves it empty, which merely means that the pictures are decided again.
void CGIS_LoadForMapIcon::ReadRefusals(const std::string& file) {
  m_refusals.clear();
  // Set before reading, so that a missing file is not looked for again at every symbol.
  m_refusalsFile = file;
  m_bRefusalsChanged = false;
  std::vector<unsigned char> bytes;
  constexpr DWORD kMaxMemoryBytes = 256u << 10;  // 800 lines of 260-byte paths and their figures
  if (ReadSmallFile(file, kMaxMemoryBytes, bytes) != platform::ImageFailure::kNone) return;
  const std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  while (at < text.size() && m_refusals.size() < kMaxRefusals) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // At the last line this moves past the end of the text and so ends the loop, even without a
    // closing newline.
    at = end + 1;
    // "<size>\t<time>\t<sum>\t<why>\t<path>"; anything else is passed over
    // (the lines of an older memory without the sum too: decided afresh).
    std::vector<std::string> fields;
    size_t from = 0;
    // Only the first four tabs separate fields; the path is the rest of the line and may hold tabs
    // itself.
    for (int i = 0; i < 4; ++i) {
      const size_t tab = line.find('\t', from);
      if (tab == std::string::npos) break;
      fields.push_back(line.substr(from, tab - from));
      from = tab + 1;
    }
    Refusal r;
    // The checks run from left to right: the number of fields is tested before fields[3] is looked
    // at. A line that fails has filled only the local entry, which is dropped.
    if (fields.size() != 4 || from >= line.size() || fields[3].size() != 1 ||
        (fields[3][0] != 'L' && fields[3][0] != 'D') || !ParseNumber(fields[0], r.size) ||
        !ParseNumber(fields[1], r.time) || !ParseSum(fields[2], r.sum))
      continue;
    r.why = fields[3][0];
    r.path = line.substr(from);
    m_refusals.push_back(r);
  }
}

// Size, time and sum must all agree, so a file rewritten with the same length and time is still
// noticed by its content. The result points into m_refusals and is valid until that list next
// changes.
const CGIS_LoadForMapIcon::Refusal* CGIS_LoadForMapIcon::FindRefusal(const std::string& path,
                                                                     const FileStamp& stamp) {
  for (size_t i = 0; i < m_refusals.size(); ++i) {
    if (m_refusals[i].path != path) continue;
    const Refusal& r = m_refusals[i];
    if (r.size == stamp.size && r.time == stamp.time && r.sum == stamp.sum) return &m_refusals[i];
    // The file changed since: decided afresh, and forgotten until then.
    m_refusals.erase(m_refusals.begin() + static_cast<std::ptrdiff_t>(i));
    m_bRefusalsChanged = true;
    return nullptr;
  }
  return nullptr;
}

// Keeps one entry per path, the newest at the end, and at most kMaxRefusals in all.
void CGIS_LoadForMapIcon::Remember(const std::string& path, const FileStamp& stamp, char why) {
  m_refusals.erase(std::remove_if(m_refusals.begin(), m_refusals.end(),
                                  [&path](const Refusal& r) { return r.path == path; }),
                   m_refusals.end());
  // Drops the oldest entries from the front to leave room for one: a list holding exactly
  // kMaxRefusals loses 1 entry, then gains the new one.
  if (m_refusals.size() >= kMaxRefusals)
    m_refusals.erase(m_refusals.begin(),
                     m_refusals.begin() + static_cast<std::ptrdiff_t>(m_refusals.size() - kMaxRefusals + 1));
  m_refusals.push_back({path, stamp.size, stamp.time, stamp.sum, why});
  m_bRefusalsChanged = true;
}

void CGIS_LoadForMapIcon::WriteRefusals() {
  // Cleared before the write and not set again if that fails, so a folder that cannot be written
  // is tried again only after the next change.
  m_bRefusalsChanged = false;
  std::string text;
  for (const Refusal& r : m_refusals) {
    // Sixteen digits and the terminator. The leading zeros matter, since ParseSum accepts nothing
    // but 16 digits.
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx", r.sum);
    text += std::to_string(r.size) + "\t" + std::to_string(r.time) + "\t" + sum + "\t" + r.why + "\t" +
            r.path + "\n";
  }
  // A memory only: when it cannot be written, the pictures are decided
  // again at the next start-up.
  (void)platform::ReplaceFileAtomically(platform::Cp936ToWide(m_refusalsFile), text.data(), text.size());
}

// Slot and mark belong to the caller and change together: after one try either the slot holds an
// image or the mark is set, so a missing file costs one search until ForgetConfigFailures clears
// the mark.
CMImage* CGIS_LoadForMapIcon::LoadOnce(CMImage*& slot, bool& failed, const std::string& folder, int number) {
  if (!slot && !failed) {
    slot = LoadFile(folder, number);
    failed = !slot;
  }
  return slot;
}

int CGIS_LoadForMapIcon::SetVehicleFolder(const char* folder) {
  if (!folder) return 0;
  // Naming the same folder again leaves the sets, and the pointers GetVehicleInfo gave out, as
  // they are.
  if (!m_vehicleFolder.empty() && m_vehicleFolder == folder) return 1;
  ClearVehicleSets();
  m_vehicleFolder = folder;
  MFINDDATA find{};
  std::vector<std::string> names;
  if (!MFindFirst(folder, &find)) {
    MFindClose(&find);
    return 0;
  }
  do {
    // Matches ".veh" anywhere in the name, not just at its end.
    if (std::strstr(find.szName, ".veh")) names.push_back(find.szName);
  } while (MFindNext(&find));
  MFindClose(&find);
  for (const std::string& name : names) {
    if (name.size() > 31) continue;  // a cut name could match another set's
    VehicleSet set{};
    // With its terminator the name takes at most 32 bytes, thanks to the check above.
    std::memcpy(set.info.szName, name.c_str(), name.size() + 1);
    const std::string zip = m_vehicleFolder + "/" + name;
    // Frames are numbered from 0 without gaps, and the first one that does not load ends the set:
    // show0, show1 and show3 give two frames. A set without frames is still listed, with nFrames
    // 0.
    for (int f = 0;; ++f) {
      CMImage* frame = LoadZip(zip.c_str(), "show" + std::to_string(f));
      if (!frame) break;
      set.frames.push_back(frame);
    }
    set.info.nFrames = static_cast<int>(set.frames.size());
    m_setInfo.push_back(set.info);
    m_sets.push_back(std::move(set));
  }
  return 1;
}

// The array belongs to the loader and holds until SetVehicleFolder is given another folder;
// callers must not free it.
void CGIS_LoadForMapIcon::GetVehicleInfo(ST_VL_VehicleInfo*& sets, int& count) {
  sets = m_setInfo.empty() ? nullptr : m_setInfo.data();
  count = static_cast<int>(m_setInfo.size());
}

// Hands out the frame as it is stored, the bytes of a .bmp or .png file, not decoded. They lie in
// m_showBuffer, so they are valid until the next successful call and must not be freed. On failure
// the output arguments are left alone.
int CGIS_LoadForMapIcon::GetVehicleShowInfo(const char* setName, int frame, unsigned char*& data, int& size) {
  // The name is joined to a path below, so it must not lead out of the vehicle folder.
  if (!PlainName(setName) || m_vehicleFolder.empty() || frame < 0) return 0;
  const std::string zip = m_vehicleFolder + "/" + setName;
  const std::string entry = "show" + std::to_string(frame);
  if (!ExtractZip(zip, entry + ".bmp", m_showBuffer) && !ExtractZip(zip, entry + ".png", m_showBuffer)) return 0;
  data = m_showBuffer.data();
  size = static_cast<int>(m_showBuffer.size());
  return 1;
}

// The anchor is the image pixel, counted from the top-left corner, that is to fall on the map
// point. It takes effect only for a class without a mode, because AdjustIconPos looks at the modes
// first; the preset classes 3 and 4 therefore ignore it.
void CGIS_LoadForMapIcon::SetIconAlign(short iconClass, tagMPOINT anchor) {
  for (auto& a : m_anchors)
    if (a.first == iconClass) {
      a.second = anchor;
      return;
    }
  m_anchors.emplace_back(iconClass, anchor);
}

void CGIS_LoadForMapIcon::SetIconAlign(short iconClass, int mode) {
  for (auto& m : m_modes)
    if (m.first == iconClass) {
      m.second = mode;
      return;
    }
  m_modes.emplace_back(iconClass, mode);
}

void CGIS_LoadForMapIcon::LoadPackB() {
  if (m_bPackBTried) return;
  // Set before the pack is opened, so that a missing one is not tried at every icon;
  // CheckGeneration clears it for a new data set.
  m_bPackBTried = true;
  const char* path = m_pOwner ? m_pOwner->GetMapPath(kSlotPackB) : nullptr;
  CMFile file;
  const int count = OpenPack(file, path);
  if (count <= 0) return;
  // Sized for the whole pack at once: entries after a bad one stay null, and their indexes are
  // still in range for GetMapIcon.
  m_packB.assign(static_cast<size_t>(count), nullptr);
  // The pack is read whole; the first bad entry ends the loading.
  for (int i = 0; i < count; ++i) {
    stPicture pic = LoadPackEntry(file, i);
    m_packB[i] = pic.pBuffer ? Decode(pic.Bmp(), pic.nSize) : nullptr;
    EngineHeapFree(pic.pBuffer);
    if (!m_packB[i]) break;
  }
  file.Close();
}

// Unlike LoadPackB, this reads entries one at a time on demand and keeps the file open. An entry
// that fails is marked and not read again for this data set.
CMImage* CGIS_LoadForMapIcon::LoadPackF(int index) {
  if (!m_bPackFOpen) {
    const char* path = m_pOwner ? m_pOwner->GetMapPath(kSlotPackF) : nullptr;
    const int count = OpenPack(m_packFFile, path);
    // The open flag is still false here, so the next request tries the pack again. A pack with no
    // entries does count as open, and the index check below then answers every request.
    if (count < 0) return nullptr;
    m_packF.assign(static_cast<size_t>(count), nullptr);
    m_packFFailed.assign(static_cast<size_t>(count), false);
    m_bPackFOpen = true;
  }
  if (index < 0 || index >= static_cast<int>(m_packF.size())) return nullptr;
  if (!m_packF[index] && !m_packFFailed[index]) {
    stPicture pic = LoadPackEntry(m_packFFile, index);
    m_packF[index] = pic.pBuffer ? Decode(pic.Bmp(), pic.nSize) : nullptr;
    EngineHeapFree(pic.pBuffer);
    m_packFFailed[index] = !m_packF[index];
  }
  return m_packF[index];
}

// The id holds the class in its high 16 bits and a signed index in the low 16: 0x00050007 is class
// 5, index 7. Classes 1 to 9 have fixed sources, the others come from SetIconBmp and then
// SetIconSrc. The loader keeps ownership of the result, and nullptr means there is no such
// picture.
CMImage* CGIS_LoadForMapIcon::GetMapIcon(int iconId) {
  CheckGeneration();
  const unsigned cls = static_cast<unsigned>(iconId) >> 16;
  const int index = static_cast<short>(iconId & 0xFFFF);
  const std::string config = cls >= 3 && cls <= 9 ? GetConfigFolder() : std::string();
  // Has to come before the switch, or marks set in the earlier folder would keep the new one from
  // being searched.
  if (cls >= 3 && cls <= 9 && config != m_failedConfig) ForgetConfigFailures(config);
  switch (cls) {
    case 0: return nullptr;
    case 1:
      LoadPackB();
      return index >= 0 && index < static_cast<int>(m_packB.size()) ? m_packB[index] : nullptr;
    case 2: return LoadPackF(index);
    case 3:
      if (!m_bWaypointsTried) {
        m_bWaypointsTried = true;
        // The files are numbered from 1, so index 0 is wp\1 and index 4 is wp\5. All five are
        // tried at the first request.
        for (int i = 0; i < 5; ++i) m_pWaypoints[i] = LoadFile(config + "\\wp", i + 1);
      }
      return index >= 0 && index < 5 ? m_pWaypoints[index] : nullptr;
    case 4: return LoadOnce(m_pCursor, m_bCursorFailed, config + "\\cursor", 1);
    case 7: return LoadOnce(m_pCenter, m_bCenterFailed, config + "\\center", 1);
    case 5:
    case 6: {
      // Both classes share one array: slot 0 holds the single picture of class 6, slots 1 to 24
      // those of class 5. Index 0 of class 5 is refused because it would otherwise return the
      // other class's picture.
      const int slot = cls == 6 ? 0 : index;
      if (slot < 0 || slot > 24 || (cls == 5 && slot == 0)) return nullptr;
      if (m_vehicleZip.empty())
        return slot ? LoadOnce(m_pVehicle[slot], m_bVehicleFailed[slot], config + "\\vehicle2d", slot)
                    : LoadOnce(m_pVehicle[slot], m_bVehicleFailed[slot], config + "\\vehicle3d", 1);
      if (!m_pVehicle[slot] && !m_bVehicleFailed[slot]) {
        // Inside the archive slot 7 is the entry "7" and slot 0 the entry "3d", each with .bmp or
        // .png added by LoadZip.
        m_pVehicle[slot] = LoadZip(m_vehicleZip.c_str(), slot ? std::to_string(slot) : std::string("3d"));
        m_bVehicleFailed[slot] = !m_pVehicle[slot];
      }
      return m_pVehicle[slot];
    }
    case 8:
    case 9: {
      // Same layout as for classes 5 and 6: slot 0 is the picture of class 9, and 1 to 24 are
      // those of class 8.
      const int slot = cls == 9 ? 0 : index;
      if (slot < 0 || slot > 24 || (cls == 8 && slot == 0)) return nullptr;
      return slot ? LoadOnce(m_pReal[slot], m_bRealFailed[slot], config + "\\real2d", slot)
                  : LoadOnce(m_pReal[slot], m_bRealFailed[slot], config + "\\real3d", 1);
    }
    default: break;
  }
  // Single bitmaps are searched before the folders, so one set with SetIconBmp takes the place of
  // the file with the same class and index.
  for (auto& b : m_bitmaps)
    if (b.first == iconId) return b.second;
  for (IconSource* s : m_sources) {
    if (s->nClass != static_cast<int>(cls)) continue;
    if (index < 0 || index > 99) return nullptr;
    if (!s->images[index] && !s->failed[index]) {
      s->images[index] = LoadSymbol(s->folder, index);
      s->failed[index] = !s->images[index];
    }
    return s->images[index];
  }
  return nullptr;
}

// Moves the point so that the image, which Blit centres on it, ends up where the class wants it. A
// mode takes precedence over an anchor, and a class with neither stays centred.
void CGIS_LoadForMapIcon::AdjustIconPos(int& x, int& y, int w, int h, short iconClass) {
  w /= 2;
  h /= 2;
  for (const auto& m : m_modes)
    if (m.first == iconClass) {
      // In terms of the image corner on the point: 0 top-left, 1 bottom-left, 2 top-right, 3
      // bottom-right. With mode 1 a 32 by 32 image at (100, 100) gets its centre at (116, 84), so
      // it covers rows 68 to 99. Another value leaves it centred.
      switch (m.second) {
        case 0: x += w, y += h; break;
        case 1: x += w, y -= h; break;
        case 2: x -= w, y += h; break;
        case 3: x -= w, y -= h; break;
        default: break;
      }
      return;
    }
  for (const auto& a : m_anchors)
    if (a.first == iconClass) {
      // Blit takes the same half off again, so the left edge becomes x - a.second.x and the anchor
      // pixel lands on the point.
      x += w - a.second.x;
      y += h - a.second.y;
      return;
    }
}

int CGIS_LoadForMapIcon::DrawIconAll(tagUIDRAW* target, int x, int y, CMImage* image, short iconClass) {
  if (!image || !image->GetImgBuf()) return 0;
  AdjustIconPos(x, y, image->GetImgWidth(), image->GetImgHeight(), iconClass);
  switch (image->GetImgComp()) {
    case 1:
    // One and two components are reported as done although nothing is drawn.
    case 2: return 1;
    case 3: return DrawIcon24Bmp(target, x, y, image);
    case 4: return DrawIcon32Bmp(target, x, y, image);
    default: return 0;
  }
}

namespace {

/* Calls put(target pixel, image pixel) for every image pixel inside the
 * target, the image's top-left at (x − w/2, y − h/2). */
template <typename Put>
int Blit(tagUIDRAW* t, int x, int y, CMImage* image, int comp, Put put) {
  if (!Target24(t) || !image || !image->GetImgBuf()) return 0;
  const int w = image->GetImgWidth(), h = image->GetImgHeight();
  const int left = x - w / 2, top = y - h / 2;
  // First column and row inside the target. A 32-pixel image centred at x = 10 has left = -6, so
  // it starts at its column 6.
  const int x0 = left < 0 ? -left : 0, y0 = top < 0 ? -top : 0;
  // Exclusive ends. On a target 20 wide the same image stops at column 20 - (-6) = 26, so columns
  // 6 to 25 fill pixels 0 to 19. For an image wholly outside, the end is not above the start and
  // the loops do not run.
  const int x1 = left + w > t->width ? t->width - left : w, y1 = top + h > t->height ? t->height - top : h;
  const unsigned char* src = image->GetImgBuf();
  for (int iy = y0; iy < y1; ++iy) {
    // Target rows are pitch bytes apart, while image rows follow each other with no padding, hence
    // the two different steps.
    unsigned char* d = t->pixels + static_cast<ptrdiff_t>(top + iy) * t->pitch + 3 * (left + x0);
    const unsigned char* s = src + (static_cast<size_t>(iy) * w + x0) * comp;
    for (int ix = x0; ix < x1; ++ix, d += 3, s += comp) put(d, s);
  }
  return 1;
}

}  // namespace

int CGIS_LoadForMapIcon::DrawIcon24Bmp(tagUIDRAW* target, int x, int y, CMImage* image) {
  return Blit(target, x, y, image, 3, [](unsigned char* d, const unsigned char* s) {
    // Pure magenta marks the transparent pixels of an image without alpha.
    if (s[0] == 255 && s[1] == 0 && s[2] == 255) return;
    // The target holds its colour bytes in the opposite order to the image, so the first and third
    // are swapped.
    d[0] = s[2], d[1] = s[1], d[2] = s[0];
  });
}

int CGIS_LoadForMapIcon::DrawIcon32Bmp(tagUIDRAW* target, int x, int y, CMImage* image) {
  return Blit(target, x, y, image, 4, [](unsigned char* d, const unsigned char* s) {
    const unsigned a = s[3];
    if (a == 0) return;
    if (a == 255) {
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
      return;
    }
    // Mixes by alpha, with s[2 - c] doing the same swap. For alpha 128, a target value of 100 and
    // an image value of 200: (127 * 100 + 128 * 200) / 255 = 150, rounded down. The two early
    // returns give what this formula would for 0 and 255.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<unsigned char>(((255 - a) * d[c] + a * s[2 - c]) / 255);
  });
}

int CGIS_LoadForMapIcon::DrawMapIcon(tagUIDRAW* target, int x, int y, int iconId) {
  if (!Target24(target)) return 0;
  const unsigned cls = static_cast<unsigned>(iconId) >> 16;
  if (cls == 0) {
    // Other indexes of class 0 have no picture; they count as done.
    if ((iconId & 0xFFFF) != 0) return 1;
    // Id 0 is painted without any file: an 8 by 8 white square, 6 by 6 black on it and 4 by 4
    // white on that, which leaves a black ring one pixel wide. The order from large to small is
    // what makes the ring.
    FillRect(target, x - 4, y - 4, x + 4, y + 4, 0xFF);
    FillRect(target, x - 3, y - 3, x + 3, y + 3, 0x00);
    FillRect(target, x - 2, y - 2, x + 2, y + 2, 0xFF);
    return 1;
  }
  CMImage* image = GetMapIcon(iconId);
  if (!image) return 0;
  short drawClass = static_cast<short>(cls);
  if (cls >= 10) {
    bool registered = false;
    for (const auto& b : m_bitmaps) registered = registered || b.first == iconId;
    if (!registered)
      for (IconSource* s : m_sources)
        if (s->nClass == static_cast<int>(cls)) {
          drawClass = static_cast<short>(s->nClass);
          break;
        }
  }
  return DrawIconAll(target, x, y, image, drawClass);
}

// Draws from the frames SetVehicleFolder has already loaded and reads no file. An unknown set or a
// frame out of range gives 0.
int CGIS_LoadForMapIcon::DrawVehicleShow(const char* setName, int frame, tagUIDRAW* target, tagMPOINT point) {
  if (!setName) return 0;
  for (VehicleSet& s : m_sets) {
    if (std::strcmp(s.info.szName, setName) != 0) continue;
    if (frame < 0 || frame >= s.info.nFrames) return 0;
    CMImage* image = s.frames[frame];
    // Blit takes half the size off again, so the image begins half its size right of and below the
    // point: 40 wide at x = 100 gives x = 140 and a left edge at 120.
    const int x = point.x + image->GetImgWidth(), y = point.y + image->GetImgHeight();
    switch (image->GetImgComp()) {
      case 3: return DrawIcon24Bmp(target, x, y, image);
      case 4: return DrawIcon32Bmp(target, x, y, image);
      case 1:
      case 2: return 1;
      default: return 0;
    }
  }
  return 0;
}

int CGIS_LoadForMapIcon::GetIconSize(int& width, int& height, int iconId) {
  // GetMapIcon has no image for id 0, so its size is answered here. For the other ids the picture
  // is loaded if need be, and on failure width and height are left unchanged.
  if (iconId == 0) {
    width = height = 12;
    return 1;
  }
  CMImage* image = GetMapIcon(iconId);
  if (!image) return 0;
  width = image->GetImgWidth();
  height = image->GetImgHeight();
  return 1;
}

void RegisterMapIconLoaders() { CGIS_MapContainer::RegisterLoaderFactory(EN_LOADER_MAPICON, MakeMapIconLoader); }

void UnregisterMapIconLoaders() { CGIS_MapContainer::RegisterLoaderFactory(EN_LOADER_MAPICON, nullptr); }

}  // namespace sde
