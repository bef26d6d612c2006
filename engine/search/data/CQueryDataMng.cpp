/*
 * CQueryDataMng.cpp — opening the search data of a map data set, reading
 * its record tables into the dictionaries, and the lookups on them.
 */
#include "search/data/CQueryDataMng.h"
#include "search/SearchText.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>

#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "sde/AdminDivision.h"
#include "sde/CGIS_LoadForBreadthIndex.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapPathTable.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordSchema.h"
#include "sde/CRecordTable.h"
#include "sde/CSDEControler.h"
#include "sde/GeoBase.h"
#include "search/lists/CJpIndexList.h"
#include "search/lists/CPoiIdList.h"
#include "search/results/CPoiObject.h"

namespace sde {

// Fills the search dictionaries of a map data set from numbered record tables and answers lookups
// on them. QueryDataMngOpen reads the whole set as block -1, or hands over to OpenBaseMap, which
// in the second layout reads shared data as block -2 and leaves the per-block indexes to
// LoadBlock. Format code 0 means the first layout, with short ids and maps without the suffix N;
// other codes mean the second, with full codes and the N maps. Classes and divisions come first,
// because centres, breadth lists and aliases are attached to them. Lookups by name and code take
// no lock, so loading must have ended.
const int CQueryDataMng::kFileSlots[CQueryDataMng::kFileCount] = {32, 2, 3, 24, 33, 26, 35, 20, 27, 25, 31, 23, 28};

namespace {

// Stands for "no such division" or "no block". The uint32_t name lookups test for it first, so a
// result of GetUpCityIDBySubCityId can be passed on to them unchecked.
const unsigned kNoCode = 0xFFFFFFFFu;
// 4 bytes of count plus 676 entries of 10 bytes: 4 + 6760 = 6764. The 676 entries are the 26 × 26
// pairs of capital letters that CreateInitialsNode indexes.
const int kInitialsSpan = 6764;  // one initials header: count and 676 entries
const int kSubCityRecordBytes = 54;
// Most bytes one record of a table 27 list takes (a text is a length byte
// and at most 255 bytes): big class, sub class, province, city, sub-city.
const uint64_t kMostBigClassBytes = 1 + 256 + 1 + 4, kMostSubClassBytes = 1 + 256;
// A text costs 256 bytes here, its length byte and 255 of content, so a province or city takes at
// most 4 + 256 + 1 + 4 = 265 bytes and a sub-city 260. OpenList multiplies such a limit by the
// record count to bound what it reads.
const uint64_t kMostProvinceBytes = 4 + 256 + 1 + 4, kMostCityBytes = kMostProvinceBytes, kMostSubCityBytes = 4 + 256;
// These 10 bytes are also the lowest offset that ListOffsetFits accepts for a list.
const int kTable27HeadBytes = 1 + 4 + 1 + 4;
const uint64_t kCentreBytes = 12;  // table 5: code, x, y
// A table this much larger than all its head accounts for is damaged: it
// is refused before it is read, never read whole.
const uint64_t kFarBeyondBytes = 64u << 10;

// Writes out only on success, so a caller that ignores the result keeps the value it initialised.
// A count set to 0 beforehand therefore reads as an empty table when its field is missing.
bool U32(CRecordSet& s, unsigned short id, uint32_t& out) {
  uint32_t v = 0;
  if (!s.GetIntField(id, &v, 4, RT_UINT32)) return false;
  out = v;
  return true;
}

// Like U32, leaves out untouched on failure.
bool I32(CRecordSet& s, unsigned short id, int32_t& out) {
  int32_t v = 0;
  if (!s.GetIntField(id, &v, 4, RT_INT32)) return false;
  out = v;
  return true;
}

/* A counted code page 936 text. */
bool Text(CRecordSet& s, unsigned short id, CMString& out) {
  int length = 0;
  char* text = nullptr;
  if (!s.GetStringField(id, length, text)) return false;
  // The string is built before the field's buffer goes back to the engine heap; GetStringField
  // leaves that buffer to its caller to free.
  out = CMString(text);
  EngineHeapFree(text);
  return true;
}

/* A fixed 32-byte code page 936 name; one without a NUL is cut at 32 bytes. */
bool Name32(CRecordSet& s, unsigned short id, CMString& out) {
  char name[33] = {};
  if (!s.GetIntArrayField(id, name, RT_INT8, 32)) return false;
  name[32] = '\0';
  out = CMString(name);
  return true;
}

/* `n` bytes of code page 936 text as a string (empty when memory runs out). */
CMString Cp936Part(const char* text, size_t n) {
  // The part is copied out because it ends inside a larger text, where no NUL follows it.
  char* copy = static_cast<char*>(EngineHeapAlloc(n + 1));
  if (!copy) return CMString();
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  CMString out(copy);
  EngineHeapFree(copy);
  return out;
}

// 其他 means "other". A class of this name is kept by code, but AddClassName gives it no entry in
// the by-name dictionary.
bool IsOther(const CMString& name) { return name.Compare(L"其他") == 0; }

/* Record size of a sub-table of the schema's table, 0 when unknown. */
int SubRecordSize(CRecordDataMng* svc, unsigned tableId, unsigned short key) {
  // A record size that is not positive is also given as 0, which Fits then counts as 1 byte a
  // record: the weakest bound that still refuses a count larger than the file.
  CRecordSchema* schema = svc ? svc->GetSchema() : nullptr;
  ST_RECORD_TABLE* t = schema ? schema->FindTable(tableId) : nullptr;
  if (!t || !t->pSubTables) return 0;
  for (unsigned i = 0; i < t->nSubTableCount; ++i)
    if (t->pSubTables[i].nKey == key) return t->pSubTables[i].nRecordSize > 0 ? t->pSubTables[i].nRecordSize : 0;
  return 0;
}

/* Whether `count` records of `size` bytes (at least 1) fit the bytes left
 * after `offset` in a table of `length` bytes. */
bool Fits(uint64_t count, int size, uint64_t offset, int length) {
  // The offset is tested before it is subtracted, so the unsigned difference cannot wrap. With 100
  // bytes and offset 90, two 4-byte records fit (8 ≤ 10) and three do not (12 > 10); at offset 100
  // only a count of 0 fits.
  if (length < 0 || offset > static_cast<uint64_t>(length)) return false;
  return count * static_cast<uint64_t>(size > 0 ? size : 1) <= static_cast<uint64_t>(length) - offset;
}

// Deletes each list through a copied entry, then empties the map at once, because the entries
// still in it hold the deleted pointers.
void DeleteBreadths(hash_map<unsigned long, ST_SubCityEntry>& map) {
  MPOSITION pos = map.GetStartPosition();
  while (pos) {
    unsigned long key;
    ST_SubCityEntry value;
    map.GetNextAssoc(pos, key, value);
    delete value.pBreadths;
  }
  map.RemoveAll();
}

/* Hands an area its breadth list, dropping the one it had. */
template <class TEntry>
void GiveBreadths(TEntry& entry, CPoiIdList* list) {
  // An area code that occurs twice thus ends with its last list, and the earlier one is freed
  // here.
  delete entry.pBreadths;
  entry.pBreadths = list;
}

}  // namespace

// Zeroed initials make CreateInitialsNode give empty nodes until a table is read, and a null file
// slot is what the file methods take as "not open".
CQueryDataMng::CQueryDataMng() {
  std::memset(m_aInitials, 0, sizeof m_aInitials);
  for (FILE*& f : m_fpFiles) f = nullptr;
}

CQueryDataMng::~CQueryDataMng() {
  // Withdraws the shared pointer only if it still names this object; a manager opened later has
  // put itself there and must stay. The exchange needs a variable for the expected value, hence
  // self.
  CQueryDataMng* self = this;
  CPoiObject::ms_pQueryDataMng.compare_exchange_strong(self, nullptr);
  ReleaseAddressTable();
  Clear();
  ClearClasses();
  ClearDivisionsAndClasses();
  ReleaseBlock();
}

// ---- files ---------------------------------------------------------------

void CQueryDataMng::CloseFiles() {
  for (FILE*& f : m_fpFiles) {
    if (f) std::fclose(f);
    f = nullptr;
  }
}

// Reads from the start of the file whatever its position was. A short read counts as failure, so
// true means that all length bytes were filled.
bool CQueryDataMng::ReadFile(int index, void* buffer, int length) {
  if (index < 0 || index >= kFileCount || !m_fpFiles[index] || !buffer || length < 0) return false;
  if (std::fseek(m_fpFiles[index], 0, SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, static_cast<size_t>(length), m_fpFiles[index]) == static_cast<size_t>(length);
}

const char* CQueryDataMng::FilePath(int index) const {
  if (index < 0 || index >= kFileCount) return nullptr;
  CSDEControler* control = CSDEControler::GetSDEControl();
  if (!control) return nullptr;
  CMapDataMng* data = static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA));
  // With the base map but no national map loaded, paths come from the map manager under -2. There
  // index 2 stands for the alias file, because OpenBaseMap and ReloadClasses open it in
  // m_fpFiles[2]. Otherwise the path table is asked with the index's own slot number.
  if (data && data->IsBaseMapLoad() == 1 && data->IsNationMapLoad() != 1)
    return data->GetMapPath(-2, kFileSlots[index == 2 ? FILE_ALIAS : index]);
  CMapPathTable* paths = static_cast<CMapPathTable*>(control->GetSysTool(EN_TOOL_PATHTABLE));
  return paths ? paths->GetPath(kFileSlots[index]) : nullptr;
}

// Compares the noted name with the file name of each slot and adds the path of a match to the
// damaged files. A noted name that is no slot's file name adds nothing.
void CQueryDataMng::ReportDamaged() {
  const char* name = m_pDamaged.load();
  for (int i = 0; *name && i < kFileCount; ++i) {
    const char* path = FilePath(i);
    const char* own = GetMapDataFileName(kFileSlots[i]);
    if (path && own && std::strcmp(own, name) == 0) platform::damaged::AddA(path, platform::damaged::Action::NotUsed);
  }
}

void CQueryDataMng::MarkDamaged(int index) {
  const char* name = index >= 0 && index < kFileCount ? GetMapDataFileName(kFileSlots[index]) : nullptr;
  const char* none = "";
  if (name && m_pDamaged.compare_exchange_strong(none, name)) ReportDamaged();
}

// Closes the old handle even when no path is found, so after a failure the slot is null and does
// not keep a closed handle.
bool CQueryDataMng::ReopenFile(int index) {
  if (index < 0 || index >= kFileCount) return false;
  const char* path = FilePath(index);
  if (m_fpFiles[index]) std::fclose(m_fpFiles[index]);
  m_fpFiles[index] = path ? platform::DeviceFopen(path, "rb") : nullptr;
  return m_fpFiles[index] != nullptr;
}

// Gives 0 when the slot is not open and -1 when the size cannot be had, which includes files above
// INT_MAX bytes. The position is put back, so a caller may ask in the middle of reading.
int CQueryDataMng::GetFileSize(int index) {
  if (index < 0 || index >= kFileCount || !m_fpFiles[index]) return 0;
  long current = std::ftell(m_fpFiles[index]);
  // A handle that cannot tell its position is opened anew once. The new one stands at the start,
  // and that is the position restored below.
  if (current < 0) {
    if (!ReopenFile(index)) return -1;
    current = std::ftell(m_fpFiles[index]);
    if (current < 0) return -1;
  }
  if (std::fseek(m_fpFiles[index], 0, SEEK_END) != 0) return -1;
  long end = std::ftell(m_fpFiles[index]);
  if (std::fseek(m_fpFiles[index], current, SEEK_SET) != 0 || end < 0 || end > INT_MAX) return -1;
  return static_cast<int>(end);
}

// ---- aliases -------------------------------------------------------------

void CQueryDataMng::ApplyAliases(const char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // A NUL inside the file ends the text.
  const size_t n = strnlen(buffer, static_cast<size_t>(size));
  auto isSep = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; };
  // An entry is name=class, ended by white space. In "cafe=food" p is 0, e is 4, c is 5 and end is
  // 9, giving bytes 0 to 3 and 5 to 8. The name reaches to the next '=' wherever that stands, so
  // it may hold spaces, while the class name may not.
  size_t p = 0;
  for (;;) {
    while (p < n && isSep(buffer[p])) ++p;
    if (p >= n) return;
    const char* eq = static_cast<const char*>(std::memchr(buffer + p, '=', n - p));
    if (!eq) return;
    const size_t e = static_cast<size_t>(eq - buffer);
    const size_t c = e + 1;
    // A '=' as the last byte has no class name behind it, and nothing more can follow.
    if (c >= n) return;
    size_t end = c;
    while (end < n && !isSep(buffer[end])) ++end;
    // Entries with an empty side are passed over: in "a= b=c" the first has end equal to c, and
    // parsing goes on at b.
    if (e > p && end > c) {
      CMString name = Cp936Part(buffer + p, e - p);
      CMString className = Cp936Part(buffer + c, end - c);
      unsigned bucket;
      auto* hit = m_mapClassByName.GetAssocAt(className, bucket);
      // An alias counts only when its class name is already in the dictionary, and it does not
      // replace a name that is there, so the first of two equal aliases wins. An accepted alias
      // may serve as the class name of a later entry.
      if (hit && !name.IsEmpty() && !m_mapClassByName.GetAssocAt(name, bucket)) {
        // The codes are copied out first, because hit points into the very map that insert
        // changes.
        vector<unsigned char> codes(hit->value);
        m_mapClassByName.insert(name, codes);
      }
    }
    if (end >= n) return;
    p = end + 1;
  }
}

// A slot that is not open has size 0 and counts as success without aliases; so does a file of one
// byte. An unknown size, a failed allocation or a short read gives false, which the callers pass
// on as their own failure.
bool CQueryDataMng::ReadAliasFile(int index) {
  const int size = GetFileSize(index);
  if (size < 0) return false;
  if (size < 2) return true;
  if (static_cast<unsigned>(size) > kMaxAliasBytes) {
    // Far beyond any class table: not read whole at every opening.  The
    // search goes on without aliases, and the file is named damaged.
    if (const char* path = FilePath(FILE_ALIAS)) platform::damaged::AddA(path, platform::damaged::Action::NotUsed);
    return true;
  }
  char* buffer = static_cast<char*>(EngineHeapAlloc(static_cast<size_t>(size) + 1));
  if (!buffer) return false;
  const bool ok = ReadFile(index, buffer, size);
  if (ok) {
    buffer[size] = '\0';
    ApplyAliases(buffer, size);
  }
  EngineHeapFree(buffer);
  return ok;
}

// ---- opening -------------------------------------------------------------

CRecordDataMng* CQueryDataMng::RecordService() {
  // Asks the controller again and stores the answer, null included, so m_pRecordDataMng follows a
  // controller whose tool has changed or gone.
  CSDEControler* control = CSDEControler::GetSDEControl();
  m_pRecordDataMng = control ? static_cast<CRecordDataMng*>(control->GetSysTool(EN_TOOL_RECORDDATA)) : nullptr;
  return m_pRecordDataMng;
}

// The argument is not used: files are found through the system tools. The open count rises even
// when the opening then fails, and Clear raises it too, so a changed count means only that the
// data may have changed.
bool CQueryDataMng::QueryDataMngOpen(const char*) {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  ++m_nOpenCount;
  CSDEControler* control = CSDEControler::GetSDEControl();
  if (!control) return false;
  CMapDataMng* data = static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA));
  // OpenBaseMap takes m_dataLock again on this thread, which a recursive mutex permits.
  if (data && data->IsBaseMapLoad() == 1 && data->IsNationMapLoad() != 1) return OpenBaseMap();

  CMapPathTable* paths = static_cast<CMapPathTable*>(control->GetSysTool(EN_TOOL_PATHTABLE));
  for (int i = 0; i < kFileCount; ++i) {
    const char* path = paths ? paths->GetPath(kFileSlots[i]) : nullptr;
    // A slot without a path is passed over, but a path that cannot be opened ends the opening with
    // false.
    if (!path) continue;
    if (m_fpFiles[i]) std::fclose(m_fpFiles[i]);
    m_fpFiles[i] = platform::DeviceFopen(path, "rb");
    if (!m_fpFiles[i]) return false;
  }
  CRecordDataMng* svc = RecordService();
  if (!svc) return false;
  m_nDataVersion = svc->GetFormatCode();
  m_pDamaged = "";
  bool loaded = true;
  if (m_nDataVersion != 0)
    loaded = LoadTablesV1();
  else
    loaded = LoadTablesV0();
  // A failed table does not fail the opening. The flag and the damage name record it, and the
  // manager is still published with what it could read.
  m_bTablesLoaded = loaded;
  if (!loaded && !*m_pDamaged.load()) m_pDamaged = "search tables";
  ReportDamaged();
  // Aliases come after the tables, since ApplyAliases accepts only class names that table 27 has
  // already put in the dictionary.
  if (!ReadAliasFile(FILE_ALIAS)) return false;
  // The tables go through the record service, so the handles are not needed once the aliases are
  // in.
  CloseFiles();
  CPoiObject::ms_pQueryDataMng.store(this);
  return true;
}

// In the second layout the order matters: breadth lists and centres are attached to divisions read
// just before, aliases to class names, and BuildProvinceBlocks starts from the centres that
// ReadCentres keeps because baseMap is true. The tables of a single block wait for LoadBlock.
bool CQueryDataMng::OpenBaseMap() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  CRecordDataMng* svc = RecordService();
  if (!svc) return false;
  m_nDataVersion = svc->GetFormatCode();
  if (m_nDataVersion == 0) {
    LoadTablesV0();
    CPoiObject::ms_pQueryDataMng.store(this);
    return true;
  }
  if (!ReadClassesAndDivisionsV1(-2, false)) return false;
  if (!ReadBreadthLists(-2, true)) return false;
  if (!ReadCentres(-2, true)) return false;
  if (!m_fpFiles[2]) {
    CSDEControler* control = CSDEControler::GetSDEControl();
    CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
    const char* path = data ? data->GetMapPath(-2, kFileSlots[FILE_ALIAS]) : nullptr;
    if (!path) return false;
    m_fpFiles[2] = platform::DeviceFopen(path, "rb");
    if (!m_fpFiles[2]) return false;
  }
  const bool aliases = ReadAliasFile(2);
  std::fclose(m_fpFiles[2]);
  m_fpFiles[2] = nullptr;
  if (!aliases || !BuildProvinceBlocks()) return false;
  CPoiObject::ms_pQueryDataMng.store(this);
  return true;
}

bool CQueryDataMng::LoadTablesV0() {
  // The chain stops at the first step that fails. Table 27 has to come first: ReadCentres sizes
  // its limit by the divisions, and ReadCitiesV0 takes its record count from m_nFirstLayoutCities.
  // The comma with true turns the void FillAreaCodes into a step that passes.
  return ReadClassesAndDivisionsV0(-1) && ReadCentres(-1, false) && ReadPoiTable(-1) && ReadCitiesV0(-1) &&
         ReadBreadthLists(-1, false) && ReadInitials(-1) && ReadCharIndex(-1) && ReadPhoneIndex(-1) &&
         (FillAreaCodes(), true) && ReadClassRanges(-1) && ReadWordIndex(-1);
}

bool CQueryDataMng::LoadTablesV1() {
  // Each step names the file it reads, so a failure says which file is damaged.
  auto step = [this](bool ok, const char* file) {
    // The table has already been read when step is entered, as ok is its argument. A name noted
    // earlier stays, and the && chain below runs no step after a failed one.
    if (!ok && !*m_pDamaged.load()) m_pDamaged = file;
    return ok;
  };
  // The lists of the character and pair indexes are checked apart: a list
  // outside its file names the file, and the other tables still load.
  std::unordered_map<uint32_t, ST_GEO_PTXY> centres;
  const bool ok =
      step(ReadClassesAndDivisionsV1(-1, false), "data.s1") && step(ReadCentres(-1, false, &centres), "data.a1") &&
      step(ReadPoiTable(-1), "data.p4") && step(ReadBreadthLists(-1, true), "data.c1") &&
      step(ReadInitials(-1), "data.p5") && step(ReadCharIndex(-1), "data.p3") && step(ReadPhoneIndex(-1), "data.p1") &&
      (FillAreaCodes(), true) && step(ReadClassRanges(-1), "data.p6") && step(ReadWordIndex(-1), "data.r3");
  // Judged only now, because the test needs the breadth lists, which are read after the centres.
  // Like the checks below it sets a name but leaves ok as it is, so the tables still count as
  // loaded.
  if (ok && !CheckCentres(centres)) m_pDamaged = "data.a1";
  if (ok && !*m_pDamaged.load() && !CheckInitialsLists(-1)) m_pDamaged = "data.p5";
  if (ok && !*m_pDamaged.load() && !CheckCharLists(-1)) m_pDamaged = "data.p3";
  if (ok && !*m_pDamaged.load() && !CheckPhoneLists(-1)) m_pDamaged = "data.p1";
  if (ok && !*m_pDamaged.load() && !CheckClassRanges(-1)) m_pDamaged = "data.p6";
  if (ok && !*m_pDamaged.load() && !CheckWordLists(-1)) m_pDamaged = "data.r3";
  return ok;
}

// Rebuilds the class dictionaries from the base map's table 27 and then adds the aliases again,
// leaving the divisions alone.
bool CQueryDataMng::ReloadClasses() {
  // The record ranges of the loaded block's sub classes come from table 24,
  // which a load of the same block does not read again: keep them.
  struct Range {
    unsigned char code;
    uint16_t count;
    uint32_t offset;
  };
  vector<Range> kept;
  // LoadBlock has set m_nLoadedBlock to -1 when another block is wanted, so ranges are saved only
  // when the same block stays.
  if (m_nLoadedBlock >= 0) {
    MPOSITION pos = m_mapSubClass.GetStartPosition();
    while (pos) {
      unsigned char code = 0;
      ST_SubClassEntry entry;
      m_mapSubClass.GetNextAssoc(pos, code, entry);
      // A failed push_back returns before ClearClasses, so the old classes remain whole.
      if ((entry.nRecCount || entry.nRecOffset) && !kept.push_back(Range{code, entry.nRecCount, entry.nRecOffset}))
        return false;
    }
  }
  ClearClasses();
  if (!ReadClassesAndDivisionsV1(-2, true)) return false;
  for (const Range& r : kept) {
    // [] makes the entry again if the reloaded table lacks the class, so a kept range is not lost.
    ST_SubClassEntry& entry = m_mapSubClass[r.code];
    entry.nRecCount = r.count;
    entry.nRecOffset = r.offset;
  }
  // ClearClasses has dropped the aliases with the class names, so their file is read again. Its
  // handle stays in slot 2 for the next reload until CloseFiles ends it.
  if (!m_fpFiles[2]) {
    CSDEControler* control = CSDEControler::GetSDEControl();
    CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
    const char* path = data ? data->GetMapPath(-2, kFileSlots[FILE_ALIAS]) : nullptr;
    if (!path) return false;
    m_fpFiles[2] = platform::DeviceFopen(path, "rb");
    if (!m_fpFiles[2]) return false;
  }
  return ReadAliasFile(2);
}

bool CQueryDataMng::LoadBlock(int block) {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  if (block < 0) return false;
  if (block != m_nLoadedBlock) {
    // The ranges of another block must not survive into this one.
    m_nLoadedBlock = -1;
  }
  // Equals block only for a repeated request. With block 5 loaded, a call for 7 sets
  // m_nLoadedBlock to -1, reloads the classes without ranges and reads the tables of 7; a second
  // call for 7 renews just the classes and returns.
  const int previous = m_nLoadedBlock;
  if (!ReloadClasses()) return false;
  if (block == previous) return true;
  m_nLoadedBlock = block;
  return ReadPoiTable(block) && ReadInitials(block) && ReadCharIndex(block) && ReadPhoneIndex(block) &&
         (FillAreaCodes(), true) && ReadClassRanges(block) && ReadWordIndex(block);
}

// ---- clearing ------------------------------------------------------------

void CQueryDataMng::FreeBlockTables() {
  EngineHeapFree(m_pBreadthDir);
  m_pBreadthDir = nullptr;
  EngineHeapFree(m_pPoiHeader);
  m_pPoiHeader = nullptr;
}

// Drops the indexes of one block and keeps classes, divisions and aliases, so LoadBlock can follow
// without a new opening.
void CQueryDataMng::ReleaseBlock() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  m_mapAreaCode.RemoveAll();
  m_mapPhoneArea.RemoveAll();
  m_mapCharIndex.RemoveAll();
  // Holds counts and offsets copied from m_mapCharIndex, so it must go together with that map;
  // otherwise it would lead to lists of a block that is no longer loaded.
  m_mapFoldedChars.clear();
  ClearFoldedNames();
  m_mapBreadthIndex.RemoveAll();
  m_mapWordIndex.RemoveAll();
  FreeBlockTables();
  m_nLoadedBlock = -1;
  CloseFiles();
}

void CQueryDataMng::ClearAreas() {
  DeleteBreadths(m_mapSubCity);
  DeleteBreadths(m_mapSubCityN);
  // m_mapCityN has a loop of its own because DeleteBreadths takes only maps of ST_SubCityEntry.
  MPOSITION pos = m_mapCityN.GetStartPosition();
  while (pos) {
    unsigned long key;
    ST_CityEntryN value;
    m_mapCityN.GetNextAssoc(pos, key, value);
    delete value.pBreadths;
  }
  m_mapCityN.RemoveAll();
}

// Leaves the by-name dictionaries, province centres and province blocks to ClearClasses and
// ClearDivisionsAndClasses, and the word index to ReleaseBlock. The destructor therefore runs all
// four.
void CQueryDataMng::Clear() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  ++m_nOpenCount;
  m_mapAreaCode.RemoveAll();
  m_mapPhoneArea.RemoveAll();
  m_mapCharIndex.RemoveAll();
  m_mapFoldedChars.clear();
  ClearFoldedNames();
  m_mapBreadthIndex.RemoveAll();
  FreeBlockTables();
  ClearAreas();
  m_strNation = CMString();
  m_mapProvince.RemoveAll();
  m_vecProvinceCode.clear();
  m_mapCity.RemoveAll();
  m_mapProvinceN.RemoveAll();
  m_vecProvinceCodeN.clear();
  m_mapSubClass.RemoveAll();
  m_mapBigClass.RemoveAll();
  CloseFiles();
}

void CQueryDataMng::ClearClasses() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  m_mapSubClass.RemoveAll();
  m_mapBigClass.RemoveAll();
  m_mapClassByName.RemoveAll();
}

// Covers the divisions of the first layout with their lists, and the division names of both
// layouts; the N maps with the divisions themselves are emptied by Clear.
void CQueryDataMng::ClearDivisionsAndClasses() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  m_strNation = CMString();
  m_mapProvince.RemoveAll();
  m_vecProvinceCode.clear();
  m_mapCity.RemoveAll();
  DeleteBreadths(m_mapSubCity);
  ClearClasses();
  // Leaving a data set: its division names, province centres and blocks
  // must not answer for the next one.
  m_mapProvinceByName.RemoveAll();
  m_mapCityByName.RemoveAll();
  m_mapSubCityByName.RemoveAll();
  m_mapProvinceByNameN.RemoveAll();
  m_mapCityByNameN.RemoveAll();
  m_mapProvinceCentre.RemoveAll();
  m_mapProvinceBlock.RemoveAll();
}

// ---- table 27 ------------------------------------------------------------

void CQueryDataMng::AddClassName(const CMString& name, unsigned char code) {
  // A name can stand for several codes: a sub class adds its own, and a big class adds those of
  // all its sub classes. A big class with sub classes 3 and 4 is thus found as 3, 4. Codes are
  // appended without looking for duplicates.
  if (name.IsEmpty() || IsOther(name)) return;
  m_mapClassByName[name].push_back(code);
}

// Gives the length for the callers' range checks; a negative one counts as not opened.
bool CQueryDataMng::OpenTable(CRecordTable& table, int& length) {
  if (!table.Open()) return false;
  length = table.GetLength();
  return length >= 0;
}

// In this layout names are fixed 32-byte fields, and a list is reached through the record that
// holds its count. Entries are stored while reading, so a false result may leave the dictionaries
// partly filled.
bool CQueryDataMng::ReadClassesAndDivisionsV0(int block) {
  CRecordDataMng* svc = m_pRecordDataMng;
  if (!svc) return false;
  CRecordTable table = svc->GetTable(27, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  // A table of at most one byte holds nothing and counts as read, so a set without classes and
  // divisions still loads.
  if (length <= 1) return true;
  CRecordSet head;
  table.OpenSetAt(head, 1111, length, 0, FALSE);
  if (head.IsEmpty()) return false;
  uint32_t bigCount = 0;
  if (!U32(head, 10351, bigCount)) return false;
  CRecordSet bigs;
  head.GetSubSet(bigs, 10352);
  if (bigs.IsEmpty() && bigCount) return false;
  for (uint32_t i = 0; i < bigCount; ++i) {
    CMString bigName;
    uint32_t bigCode = 0, subCount = 0;
    if (!Name32(bigs, 10355, bigName) || !U32(bigs, 10356, bigCode) || !U32(bigs, 10357, subCount)) return false;
    // The code is cut to its low 8 bits to serve as key, so two codes that differ by 256 would
    // share an entry.
    ST_BigClassEntry& big = m_mapBigClass[static_cast<unsigned char>(bigCode)];
    big.strName = bigName;
    if (subCount) {
      CRecordSet subs;
      bigs.GetArraySet(subs, 10358, static_cast<int>(subCount > INT_MAX ? INT_MAX : subCount));
      if (subs.IsEmpty()) return false;
      for (uint32_t k = 0; k < subCount; ++k) {
        CMString subName;
        uint32_t subCode = 0;
        if (!Name32(subs, 10359, subName) || !U32(subs, 10360, subCode)) return false;
        const unsigned char code = static_cast<unsigned char>(subCode);
        m_mapSubClass[code].strName = subName;
        big.vecSubClass.push_back(code);
        AddClassName(subName, code);
        subs.NextRecord();
      }
    }
    // Runs after the sub classes are read, since it hands on the codes gathered in vecSubClass.
    if (!IsOther(bigName))
      for (unsigned char code : big.vecSubClass) AddClassName(bigName, code);
    if (!bigs.NextRecord()) return false;
  }
  if (bigCount && !bigs.EndSubSet()) return false;

  uint32_t nations = 0;
  if (!U32(head, 10353, nations)) return false;
  if (nations == 0) return true;
  CRecordSet nation;
  head.GetSubSet(nation, 10354);
  if (nation.IsEmpty()) return false;
  uint32_t nationCode = 0;
  if (!U32(nation, 10361, nationCode) || !Name32(nation, 10362, m_strNation)) return false;

  uint32_t provinces = 0;
  if (!U32(nation, 10363, provinces)) return false;
  if (provinces == 0) return true;  // the lists behind an empty array cannot be reached
  CRecordSet list;
  nation.GetArraySet(list, 10364, static_cast<int>(provinces > INT_MAX ? INT_MAX : provinces));
  if (list.IsEmpty()) return false;
  for (uint32_t k = 0; k < provinces; ++k) {
    uint32_t id = 0;
    CMString name;
    if (!U32(list, 10369, id) || !Name32(list, 10370, name)) return false;
    const unsigned char prov = static_cast<unsigned char>(id & 0xFF);
    m_mapProvince[prov].strName = name;
    m_vecProvinceCode.push_back(prov);
    m_mapProvinceByName.insert(name, prov);
    list.NextRecord();
  }
  uint32_t cities = 0;
  if (!U32(nation, 10365, cities)) return false;
  // Kept for ReadCitiesV0, which reads as many records of table 30 as there are cities here.
  m_nFirstLayoutCities = static_cast<int>(cities > INT_MAX ? INT_MAX : cities);
  if (cities == 0) return true;
  nation.GetArraySet(list, 10366, m_nFirstLayoutCities);
  if (list.IsEmpty()) return false;
  for (uint32_t k = 0; k < cities; ++k) {
    uint32_t code = 0;
    CMString name;
    if (!U32(list, 10371, code) || !Name32(list, 10372, name)) return false;
    // 440100 becomes city 4401, and 4401 / 100 puts it in province 44. For the four codes of the
    // free IsZhixiaCity the city is the province × 100, so 110100 becomes 1100.
    const unsigned short city = GetCityIdFromSubCityId(code);
    m_mapCity[city].strName = name;
    m_mapProvince[static_cast<unsigned char>(city / 100)].setCity.insert(city);
    m_mapCityByName.insert(name, city);
    list.NextRecord();
  }
  uint32_t subCities = 0;
  if (!U32(nation, 10367, subCities)) return false;
  if (subCities == 0) return true;
  nation.GetArraySet(list, 10368, static_cast<int>(subCities > INT_MAX ? INT_MAX : subCities));
  if (list.IsEmpty()) return false;
  for (uint32_t k = 0; k < subCities; ++k) {
    uint32_t code = 0;
    CMString name;
    if (!U32(list, 10373, code) || !Name32(list, 10374, name)) return false;
    m_mapSubCity[code].strName = name;
    // 440106 joins city 4401, and 110105 joins 1100 like every sub-city of province 11. [] creates
    // the city if the city list had no such id.
    m_mapCity[GetCityIdFromSubCityId(code)].setSubCity.insert(code);
    m_mapSubCityByName.insert(name, code);
    list.NextRecord();
  }
  return true;
}

namespace {

/* Whether a list of table 27 may start at `offset`: past the head, inside
 * the file (a list read from the head makes divisions of its bytes). */
bool ListOffsetFits(uint32_t offset, int length) {
  // Offset 9 is refused and 10 accepted; the last valid offset is length - 1.
  return length > 0 && offset >= static_cast<uint32_t>(kTable27HeadBytes) && offset < static_cast<uint32_t>(length);
}

/* A list of `count` records of sub-table `key` at `offset`, each at most
 * `most` bytes, read no further than its records can reach inside the
 * table file; empty when the offset lies in the head or past the end.
 * `reach` grows to the furthest byte the list may take. */
void OpenList(CRecordTable& table, CRecordSet& out, unsigned short key, uint32_t offset, int length, uint32_t count,
              uint64_t most, uint64_t& reach) {
  // Starts empty, so a refused offset shows up in the caller as IsEmpty.
  out = CRecordSet();
  // Counted in 64 bits, so neither product nor sum wraps. Two sub classes at offset 100 of a
  // 300-byte table may take 2 × 257 = 514 bytes: reach becomes 614, while only the 200 bytes left
  // are read.
  reach = std::max<uint64_t>(reach, offset + uint64_t{count} * most);
  if (!ListOffsetFits(offset, length)) return;
  const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(length) - offset, uint64_t{count} * most);
  table.OpenSetAt(out, key, static_cast<int>(bytes), static_cast<int>(offset), FALSE);
}

}  // namespace

// In this layout the head and the records give a count and an offset, and the list behind them is
// opened on its own: big class to sub class, province to city to sub-city. A full read ends by
// comparing the file's length with reach plus 64 KiB, so a reach of 614 lets up to 66150 bytes
// through. Entries are stored as they are read, so after a false result some may be present.
bool CQueryDataMng::ReadClassesAndDivisionsV1(int block, bool classesOnly) {
  CRecordDataMng* svc = m_pRecordDataMng ? m_pRecordDataMng : RecordService();
  if (!svc) return false;
  CRecordTable table = svc->GetTable(27, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  if (length <= 1) return true;
  // Only what the head and its lists point at is read; `reach` is the
  // furthest byte they may take.
  uint64_t reach = kTable27HeadBytes;
  CRecordSet head;
  table.OpenSetAt(head, 1111, std::min(length, kTable27HeadBytes), 0, FALSE);
  if (head.IsEmpty()) return false;
  uint32_t bigCount = 0, bigOffset = 0;
  if (!U32(head, 10351, bigCount) || !U32(head, 10380, bigOffset)) return false;
  if (bigCount) {
    CRecordSet bigs;
    OpenList(table, bigs, 1112, bigOffset, length, bigCount, kMostBigClassBytes, reach);
    if (bigs.IsEmpty()) return false;
    for (uint32_t i = 0; i < bigCount; ++i) {
      uint32_t code = 0, subCount = 0, subOffset = 0;
      CMString name;
      if (!U32(bigs, 10356, code) || !Text(bigs, 10382, name) || !U32(bigs, 10357, subCount) ||
          !U32(bigs, 10375, subOffset))
        return false;
      ST_BigClassEntry& big = m_mapBigClass[static_cast<unsigned char>(code)];
      big.strName = name;
      // A count of 0 skips the offset altogether, so an empty list may carry any offset.
      if (subCount) {
        CRecordSet subs;
        OpenList(table, subs, 1113, subOffset, length, subCount, kMostSubClassBytes, reach);
        if (subs.IsEmpty()) return false;
        for (uint32_t k = 0; k < subCount; ++k) {
          uint32_t subCode = 0;
          CMString subName;
          if (!U32(subs, 10360, subCode) || !Text(subs, 10383, subName)) return false;
          const unsigned char sub = static_cast<unsigned char>(subCode);
          m_mapSubClass[sub].strName = subName;
          big.vecSubClass.push_back(sub);
          AddClassName(subName, sub);
          if (!subs.NextRecord()) return false;
        }
      }
      if (!IsOther(name))
        for (unsigned char sub : big.vecSubClass) AddClassName(name, sub);
      if (!bigs.NextRecord()) return false;
    }
  }
  // ReloadClasses stops here and keeps the divisions already loaded. The length test at the end is
  // left out too, because reach does not yet cover the division lists.
  if (classesOnly) return true;

  uint32_t provinceCount = 0, provinceOffset = 0;
  if (!U32(head, 10363, provinceCount) || !U32(head, 10381, provinceOffset)) return false;
  CRecordSet provinces;
  if (provinceCount) OpenList(table, provinces, 1115, provinceOffset, length, provinceCount, kMostProvinceBytes, reach);
  if (provinceCount && provinces.IsEmpty()) return false;
  for (uint32_t i = 0; i < provinceCount; ++i) {
    uint32_t code = 0, cityCount = 0, cityOffset = 0;
    CMString name;
    if (!U32(provinces, 10369, code) || !Text(provinces, 10370, name) || !U32(provinces, 10376, cityCount) ||
        !U32(provinces, 10377, cityOffset))
      return false;
    ST_ProvinceEntryN& province = m_mapProvinceN[code];
    province.strName = name;
    m_vecProvinceCodeN.push_back(code);
    m_mapProvinceByNameN.insert(name, code);
    if (cityCount) {
      CRecordSet cities;
      OpenList(table, cities, 1116, cityOffset, length, cityCount, kMostCityBytes, reach);
      if (cities.IsEmpty()) return false;
      for (uint32_t k = 0; k < cityCount; ++k) {
        uint32_t cityCode = 0, subCount = 0, subOffset = 0;
        CMString cityName;
        if (!U32(cities, 10371, cityCode) || !Text(cities, 10372, cityName) || !U32(cities, 10378, subCount) ||
            !U32(cities, 10379, subOffset))
          return false;
        // province and city refer into other maps than the ones the loops inside them add to, so
        // both stay usable while the lists below them are read.
        ST_CityEntryN& city = m_mapCityN[cityCode];
        city.strName = cityName;
        province.setCity.insert(cityCode);
        m_mapCityByNameN.insert(cityName, cityCode);
        if (subCount) {
          // This list is opened directly and not through OpenList, so reach and the offset test
          // are handled here.
          reach = std::max<uint64_t>(reach, subOffset + uint64_t{subCount} * kMostSubCityBytes);
          if (!ListOffsetFits(subOffset, length)) return false;
          CRecordSet subs;
          table.OpenSetAt(subs, 1117, static_cast<int>(subCount * kSubCityRecordBytes), static_cast<int>(subOffset),
                          TRUE);
          if (subs.IsEmpty()) return false;
          for (uint32_t s = 0; s < subCount; ++s) {
            uint32_t subCode = 0;
            CMString subName;
            if (!U32(subs, 10373, subCode) || !Text(subs, 10374, subName)) return false;
            m_mapSubCityN[subCode].strName = subName;
            city.setSubCity.insert(subCode);
            // Sub-city names of both layouts share this dictionary, while provinces and cities
            // have one for each layout.
            m_mapSubCityByName.insert(subName, subCode);
            if (!subs.NextRecord()) return false;
          }
        }
        if (!cities.NextRecord()) return false;
      }
    }
    if (!provinces.NextRecord()) return false;
  }
  // Far more bytes than every list together can take: not a table 27.
  return static_cast<uint64_t>(length) <= reach + kFarBeyondBytes;
}

// ---- table 5 -------------------------------------------------------------

bool CQueryDataMng::ReadCentres(int block, bool baseMap, std::unordered_map<uint32_t, ST_GEO_PTXY>* read) {
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(5, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  if (length <= 1) return true;
  // One centre for each division of table 27: a file far beyond them is
  // refused before it is read.
  const uint64_t divisions = static_cast<uint64_t>(m_mapProvince.GetCount()) + m_mapCity.GetCount() +
                             m_mapSubCity.GetCount() + m_mapProvinceN.GetCount() + m_mapCityN.GetCount() +
                             m_mapSubCityN.GetCount();
  // For 100 divisions the limit is 100 × 12 + 65536 = 66736 bytes. The counts are right only if
  // table 27 has been read before.
  if (static_cast<uint64_t>(length) > divisions * kCentreBytes + kFarBeyondBytes) return false;
  CRecordSet set;
  table.OpenSetAt(set, 1171, length, 0, FALSE);
  if (set.IsEmpty()) return false;
  const bool firstLayout = m_nDataVersion == 0;
  while (!set.IsEOF()) {
    uint32_t code = 0;
    ST_GEO_PTXY centre = {0, 0};
    if (!U32(set, 10451, code) || !I32(set, 10452, centre.x) || !I32(set, 10453, centre.y)) return false;
    // Taken before the code is matched, so the map also holds codes of no known division.
    if (read) (*read)[code] = centre;
    if (firstLayout) {
      // The prefix sde:: picks the free function, which goes by the digits; the member of that
      // name looks in the second layout's dictionaries. 440100 goes to city 4401, 440106 to the
      // sub-cities.
      if (sde::IsAreaCity(code))
        m_mapCity[GetCityIdFromSubCityId(code)].ptCentre = centre;
      else
        m_mapSubCity[code].ptCentre = centre;
    } else {
      // IsCity and IsSubCity both refuse province codes, so unless the member IsZhixiaCity accepts
      // a province, its centre is stored in no division entry. BuildProvinceBlocks takes it from
      // here.
      if (baseMap && IsProvince(code)) m_mapProvinceCentre.insert(code, centre);
      if (IsZhixiaCity(code))
        m_mapProvinceN[code].ptCentre = centre;
      else if (IsCity(code))
        m_mapCityN[code].ptCentre = centre;
      else if (IsSubCity(code))
        m_mapSubCityN[code].ptCentre = centre;
    }
    if (!set.NextRecord()) return false;
  }
  return true;
}

// Tests both directions: the centre of a known division must lie in a sheet, and a city or
// sub-city with sheets must have had a centre. ReadBreadthLists has to run before, or the second
// half finds no lists and passes everything.
bool CQueryDataMng::CheckCentres(const std::unordered_map<uint32_t, ST_GEO_PTXY>& read) {
  // The set's sheets; without a readable sheet index (named by the map's
  // own check) only the presence of the centres is judged.
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  CGIS_LoadForBreadthIndex* index =
      container ? static_cast<CGIS_LoadForBreadthIndex*>(container->GetLoader(EN_LOADER_BREADTHINDEX)) : nullptr;
  // An index without sheets is treated like none. inSet then accepts every point, and the first
  // loop cannot fail.
  if (index && index->GetBreadthCount() < 1) index = nullptr;
  auto inSet = [index](const ST_GEO_PTXY& centre) {
    EnSysErrorCode error = EN_ERR_NONE;
    // The leaf's own rectangle: a set of one sheet answers it for any point.
    const ST_BreadthInfo* leaf = index ? index->GetBreadthInfo(centre, error) : nullptr;
    return !index || (leaf && IsPointInRect(centre, leaf->rect));
  };
  // Every division's centre lies in the set.
  for (const auto& [code, centre] : read) {
    // Codes that none of the three dictionaries knows are left out of the judgement.
    unsigned bucket;
    const bool division = m_mapProvinceN.GetAssocAt(code, bucket) || m_mapCityN.GetAssocAt(code, bucket) ||
                          m_mapSubCityN.GetAssocAt(code, bucket);
    if (division && !inSet(centre)) return false;
  }
  // A division drawn on sheets of the set has a centre: the compiler gives
  // one to each (a small extract may leave other divisions without).
  auto centred = [&read](unsigned long code, const CPoiIdList* breadths) {
    return !breadths || breadths->GetCount() == 0 || read.count(static_cast<uint32_t>(code)) != 0;
  };
  MPOSITION pos = m_mapCityN.GetStartPosition();
  while (pos) {
    unsigned long code = 0;
    ST_CityEntryN city;
    m_mapCityN.GetNextAssoc(pos, code, city);
    if (!centred(code, city.pBreadths)) return false;
  }
  pos = m_mapSubCityN.GetStartPosition();
  while (pos) {
    unsigned long code = 0;
    ST_SubCityEntry sub;
    m_mapSubCityN.GetNextAssoc(pos, code, sub);
    if (!centred(code, sub.pBreadths)) return false;
  }
  return true;
}

// ---- table 22 ------------------------------------------------------------

bool CQueryDataMng::ReadPoiTable(int block) {
  // At most 65536 directory entries pass, since positions 0 to 65535 are what the 16-bit values of
  // m_mapBreadthIndex can hold. Head fields that cannot be read stay 0, so a missing count gives
  // an empty directory.
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(22, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  CRecordSet head;
  table.ReadSet(head, 1011);
  if (head.IsEmpty()) return false;
  uint32_t count = 0, layers = 0, first = 0, max1 = 0, value = 0, max2 = 0;
  U32(head, 10011, count);
  U32(head, 10013, layers);
  U32(head, 10014, first);
  U32(head, 10015, max1);
  U32(head, 10016, value);
  U32(head, 10017, max2);
  // Directory positions are 16-bit.
  if (count > 0x10000u || !Fits(count, SubRecordSize(m_pRecordDataMng, 22, 1012), 0, length)) return false;
  // Both blocks are obtained before the old ones are freed, so a failed allocation leaves the
  // previous tables in place. With a count of 0 room for one entry is still asked for, which lets
  // a null result mean failure alone.
  ST_PoiHeader* header = static_cast<ST_PoiHeader*>(EngineHeapAlloc(sizeof(ST_PoiHeader)));
  ST_BreadthDirEntry* dir =
      static_cast<ST_BreadthDirEntry*>(EngineHeapAlloc(sizeof(ST_BreadthDirEntry) * (count ? count : 1)));
  if (!header || !dir) {
    EngineHeapFree(header);
    EngineHeapFree(dir);
    return false;
  }
  *header = ST_PoiHeader{count, static_cast<uint8_t>(first), static_cast<uint8_t>(layers), max1, value, max2};
  // Zeroed, because U32 and I32 leave a member as it was when its field cannot be read.
  std::memset(dir, 0, sizeof(ST_BreadthDirEntry) * (count ? count : 1));
  FreeBlockTables();
  m_mapBreadthIndex.RemoveAll();
  // From here on the object owns both blocks, so the failure exit below returns without freeing
  // them; FreeBlockTables does that later.
  m_pPoiHeader = header;
  m_pBreadthDir = dir;
  if (!count) return true;
  CRecordSet set;
  table.ReadSetN(set, 1012, static_cast<int>(count));
  if (set.IsEmpty()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    ST_BreadthDirEntry& e = dir[i];
    U32(set, 10018, e.nBreadthId);
    U32(set, 10019, e.nPoiOffset);
    I32(set, 10021, e.nBaseX);
    I32(set, 10020, e.nBaseY);
    // Leads from the id to its place in m_pBreadthDir; a repeated id ends up at its last place.
    m_mapBreadthIndex[e.nBreadthId] = static_cast<unsigned short>(i);
    set.NextRecord();
  }
  return true;
}

// ---- table 30 ------------------------------------------------------------

bool CQueryDataMng::ReadCitiesV0(int block) {
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(30, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  // The number of records comes from table 27, through ReadClassesAndDivisionsV0, so a set without
  // cities has nothing to read here.
  if (m_nFirstLayoutCities <= 0) return true;
  if (!Fits(static_cast<uint64_t>(m_nFirstLayoutCities), SubRecordSize(m_pRecordDataMng, 30, 1151), 0, length))
    return false;
  CRecordSet cities;
  table.ReadSetN(cities, 1151, m_nFirstLayoutCities);
  if (cities.IsEmpty()) return false;
  const int subSize = SubRecordSize(m_pRecordDataMng, 30, 1152);
  for (int i = 0; i < m_nFirstLayoutCities; ++i) {
    uint32_t city = 0, offset = 0, count = 0;
    U32(cities, 10401, city);
    U32(cities, 10402, offset);
    U32(cities, 10403, count);
    // Only the low 16 bits locate the list: 0x00021234 means offset 0x1234. The range check below
    // sees the cut value.
    offset &= 0xFFFF;
    if (count) {
      if (!Fits(count, subSize, offset, length)) return false;
      CRecordSet subs;
      table.OpenSet(subs, 1152, static_cast<int>(count), static_cast<int>(offset));
      if (subs.IsEmpty()) return false;
      for (uint32_t k = 0; k < count; ++k) {
        uint32_t code = 0, roads = 0;
        U32(subs, 10404, code);
        U32(subs, 10405, roads);
        // Adds to the entry that table 27 made for the sub-city and keeps its name.
        m_mapSubCity[code].nRoadOffset = roads;
        subs.NextRecord();
      }
    }
    cities.NextRecord();
  }
  return true;
}

// ---- table 16 ------------------------------------------------------------

bool CQueryDataMng::ReadBreadthLists(int block, bool secondLayout) {
  CRecordDataMng* svc = m_pRecordDataMng ? m_pRecordDataMng : RecordService();
  if (!svc) return false;
  CRecordTable table = svc->GetTable(16, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  CRecordSet head;
  table.ReadSet(head, 1087);
  if (head.IsEmpty()) return false;
  uint32_t areas = 0;
  U32(head, 10270, areas);
  if (!areas) return true;
  if (!Fits(areas, SubRecordSize(svc, 16, 1088), 0, length)) return false;
  CRecordSet set;
  table.ReadSetN(set, 1088, static_cast<int>(areas));
  if (set.IsEmpty()) return false;
  const int idSize = SubRecordSize(svc, 16, 1089);
  for (uint32_t i = 0; i < areas; ++i) {
    uint32_t code = 0, count = 0, offset = 0;
    U32(set, 10271, code);
    U32(set, 10272, count);
    U32(set, 10273, offset);
    // Moved on as soon as the three fields are out, so the continue below needs no step of its
    // own.
    set.NextRecord();
    uint32_t* ids = nullptr;
    int got = 0;
    if (count) {
      if (!Fits(count, idSize, offset, length)) return false;
      CRecordSet list;
      table.OpenSet(list, 1089, static_cast<int>(count), static_cast<int>(offset));
      if (list.IsEmpty()) return false;
      // got receives the number of ids really read, and the list is built with that number, not
      // with count.
      ids = static_cast<uint32_t*>(list.GetFieldData(RT_UINT32, got));
      if (!ids) return false;
    }
    // The list takes over ids, which is why they are freed here only when no list was made. An
    // area with count 0 gets a list without ids.
    CPoiIdList* breadths = new CPoiIdList(ids, static_cast<uint32_t>(got), nullptr);
    if (!breadths) {
      EngineHeapFree(ids);
      return false;
    }
    // The first layout creates a missing sub-city through []. The second looks up with GetAssocAt,
    // sub-cities before cities, so an area of no known division adds no entry and its list is
    // dropped.
    if (!secondLayout) {
      GiveBreadths(m_mapSubCity[code], breadths);
      continue;
    }
    unsigned bucket;
    if (auto* sub = m_mapSubCityN.GetAssocAt(code, bucket))
      GiveBreadths(sub->value, breadths);
    else if (auto* city = m_mapCityN.GetAssocAt(code, bucket))
      GiveBreadths(city->value, breadths);
    else
      delete breadths;
  }
  return true;
}

// ---- table 23 ------------------------------------------------------------

bool CQueryDataMng::ReadInitials(int block) {
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(23, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  // Filled aside and copied over m_aInitials only when both passes succeed, so a damaged table
  // leaves the entries already there.
  ST_InitialsEntry* read = static_cast<ST_InitialsEntry*>(EngineHeapAlloc(sizeof m_aInitials));
  if (!read) return false;
  bool ok = true;
  // The first pass takes counts and id offsets, the second the word offsets of the same letter
  // pairs. Both lists must state exactly kInitialsCount entries, which keeps position k the same
  // pair in both.
  for (int pass = 0; pass < 2 && ok; ++pass) {
    CRecordSet head;
    table.ReadSet(head, pass == 0 ? 1052 : 1053);
    uint32_t offset = 0;
    ok = !head.IsEmpty() && U32(head, pass == 0 ? 10104 : 10107, offset) &&
         offset < static_cast<uint32_t>(length);
    CRecordSet list;
    if (ok) table.OpenSetAt(list, pass == 0 ? 1054 : 1057, kInitialsSpan, static_cast<int>(offset), FALSE);
    uint32_t count = 0;
    ok = ok && !list.IsEmpty() && U32(list, pass == 0 ? 10108 : 10114, count) && count == kInitialsCount;
    CRecordSet entries;
    if (ok) list.GetArraySet(entries, pass == 0 ? 10109 : 10115, kInitialsCount);
    ok = ok && !entries.IsEmpty();
    for (int k = 0; ok && k < kInitialsCount; ++k) {
      if (pass == 0) {
        ok = U32(entries, 10111, read[k].nCount) && U32(entries, 10112, read[k].nIdOffset);
      } else {
        ok = U32(entries, 10118, read[k].nWordOffset);
      }
      entries.NextRecord();
    }
  }
  if (ok) std::memcpy(m_aInitials, read, sizeof m_aInitials);
  EngineHeapFree(read);
  return ok;
}

// ---- tables 21, 19, 24, 40 -------------------------------------------------

bool CQueryDataMng::ReadCountedRecords(int tableId, int block, int headSet, int countField, int recordSet,
                                       const std::function<void(CRecordSet&)>& each) {
  // Serves tables 21, 19 and 24: a head set holds the count, and each is called once for every
  // record, with the set standing on it. A count that is 0 or cannot be read ends with true and no
  // call. The count is tested against the file's length before the records are read.
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(tableId, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  CRecordSet head;
  table.ReadSet(head, headSet);
  if (head.IsEmpty()) return false;
  uint32_t count = 0;
  U32(head, countField, count);
  if (!count) return true;
  if (!Fits(count, SubRecordSize(m_pRecordDataMng, tableId, recordSet), 0, length)) return false;
  CRecordSet set;
  table.ReadSetN(set, recordSet, static_cast<int>(count));
  if (set.IsEmpty()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    each(set);
    set.NextRecord();
  }
  return true;
}

// A record gives one character's list as count and offset within table 21; the list itself stays
// in the file. A successful read also rebuilds the folded characters, so the two maps agree.
bool CQueryDataMng::ReadCharIndex(int block) {
  return ReadCountedRecords(21, block, 1071, 10201, 1072, [this](CRecordSet& set) {
    uint32_t ch = 0;
    ST_CharIndexEntry e = {0, 0};
    U32(set, 10202, ch);
    U32(set, 10203, e.nCount);
    U32(set, 10204, e.nOffset);
    m_mapCharIndex[static_cast<unsigned short>(ch)] = e;
  }) && (BuildFoldedChars(), true);
}

void CQueryDataMng::BuildFoldedChars() {
  // Entries for A, a and ä all go under a, so its vector can hold several lists, and a search has
  // to go through each of them. æ folds to two letters, so its entry goes under a and under e.
  // Names folded earlier are dropped as well.
  m_mapFoldedChars.clear();
  ClearFoldedNames();
  MPOSITION pos = m_mapCharIndex.GetStartPosition();
  while (pos) {
    unsigned short ch = 0;
    ST_CharIndexEntry e = {0, 0};
    m_mapCharIndex.GetNextAssoc(pos, ch, e);
    wchar_t folded[2];
    const int n = FoldChar(static_cast<wchar_t>(ch), folded);
    // A name holding ß holds both letters of "ss" as far as the index can tell.
    for (int k = 0; k < n; ++k)
      if (k == 0 || folded[k] != folded[0]) m_mapFoldedChars[folded[k]].push_back(e);
  }
}

// The pointer lasts until the next BuildFoldedChars, ReleaseBlock or Clear.
const std::vector<ST_CharIndexEntry>* CQueryDataMng::GetFoldedCharLists(wchar_t folded) const {
  auto it = m_mapFoldedChars.find(folded);
  return it == m_mapFoldedChars.end() ? nullptr : &it->second;
}

namespace {

// Block 2 with record 5 gives 0x0000000200000005. Block -1 becomes 0xFFFFFFFF in the upper half,
// so equal record numbers of different blocks do not meet.
uint64_t FoldedNameKey(int block, uint32_t record) {
  return static_cast<uint64_t>(static_cast<uint32_t>(block)) << 32 | record;
}

}  // namespace

// Slots and text go together, since a slot holds a position in the text. Views given out by
// GetFoldedName end here.
void CQueryDataMng::ClearFoldedNames() {
  m_aFoldedNames.clear();
  m_strFoldedNames.clear();
  m_nFoldedNames = 0;
}

// Gives the slot of the key or the empty slot where the key belongs, so callers tell the two apart
// by nLength. Null means that no table exists yet.
const CQueryDataMng::ST_FoldedName* CQueryDataMng::FindFoldedName(uint64_t key) const {
  if (m_aFoldedNames.empty()) return nullptr;
  // The size is 1024 or a doubling of it, so size - 1 works as a bit mask: 1023 keeps the low ten
  // bits.
  const size_t mask = m_aFoldedNames.size() - 1;
  // Linear probing from a multiplicative hash; the shift takes higher bits of the product, which
  // depend on more of the key than the lowest ones. >> binds tighter than &, so the mask is
  // applied last. Slots are emptied only all together, so a probe does not stop short of a kept
  // key.
  for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
    const ST_FoldedName& slot = m_aFoldedNames[i];
    if (slot.nLength == kNoName || slot.nKey == key) return &slot;
  }
}

bool CQueryDataMng::GetFoldedName(int block, uint32_t record, std::wstring_view& folded) const {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  const ST_FoldedName* slot = FindFoldedName(FoldedNameKey(block, record));
  if (!slot || slot->nLength == kNoName) return false;
  // Points into m_strFoldedNames and outlives the lock taken here: the view holds only until
  // KeepFoldedName adds another name or the names are cleared.
  folded = std::wstring_view(m_strFoldedNames.data() + slot->nAt, slot->nLength);
  return true;
}

void CQueryDataMng::KeepFoldedName(int block, uint32_t record, const wchar_t* name) {
  if (!name) return;
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  // Bounded: a large set starts over rather than hold every name.
  if (m_nFoldedNames >= kMostFoldedNames) ClearFoldedNames();
  // The first name makes 1024 slots. At 512 names 2 × 513 exceeds 1024 and the table goes to 2048.
  // A cleared cache has size 0 and starts again the same way.
  if (2 * (m_nFoldedNames + 1) > m_aFoldedNames.size()) {
    // Grown at half full, so a probe always ends at an empty slot.
    std::vector<ST_FoldedName> old(std::max<size_t>(1024, 2 * m_aFoldedNames.size()), ST_FoldedName{0, 0, kNoName});
    // After the swap old holds the previous slots. Each used one is placed anew, since the wider
    // mask can change its place; the text stays, as slots only hold positions in it.
    old.swap(m_aFoldedNames);
    for (const ST_FoldedName& e : old)
      if (e.nLength != kNoName) *const_cast<ST_FoldedName*>(FindFoldedName(e.nKey)) = e;
  }
  const uint64_t key = FoldedNameKey(block, record);
  // Looked up after any growth, because growing replaces the slots. The table now has empty slots,
  // so the result is not null.
  ST_FoldedName* slot = const_cast<ST_FoldedName*>(FindFoldedName(key));
  // A name already kept stays as it is, and the folding is saved.
  if (slot->nLength != kNoName) return;
  const std::wstring folded = FoldText(name);
  *slot = ST_FoldedName{key, static_cast<uint32_t>(m_strFoldedNames.size()), static_cast<uint32_t>(folded.size())};
  // Appended after the slot has taken the old size as its start. Positions and not pointers are
  // stored, because appending may move the text.
  m_strFoldedNames += folded;
  ++m_nFoldedNames;
}

bool CQueryDataMng::CheckCharLists(int block) {
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(21, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  MPOSITION pos = m_mapCharIndex.GetStartPosition();
  while (pos) {
    unsigned short ch = 0;
    ST_CharIndexEntry e = {0, 0};
    m_mapCharIndex.GetNextAssoc(pos, ch, e);
    // A character's list takes 4 bytes an entry. The offset of an empty list is not looked at.
    if (e.nCount && !Fits(e.nCount, 4, e.nOffset, length)) return false;
  }
  return true;
}

bool CQueryDataMng::CheckInitialsLists(int block) {
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(23, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  // Both lists of a letter pair have nCount entries, 4 bytes each in the id list and 2 in the word
  // list.
  for (const ST_InitialsEntry& e : m_aInitials)
    if (e.nCount && (!Fits(e.nCount, 4, e.nIdOffset, length) || !Fits(e.nCount, 2, e.nWordOffset, length)))
      return false;
  return true;
}

namespace {

/* `bytes` bytes of a table at `offset` (sub-table `key`), on the engine
 * heap; null when they do not all lie inside its `length` bytes. */
unsigned char* ReadTableSpan(CRecordTable& table, int length, unsigned short key, uint64_t offset, uint64_t bytes) {
  // 0 bytes give null as well, so callers must deal with empty lists first. Fits keeps both values
  // within the int length, so the casts below lose nothing. The caller frees the result.
  if (bytes == 0 || !Fits(bytes, 1, offset, length)) return nullptr;
  CRecordSet set;
  table.OpenSetAt(set, key, static_cast<int>(bytes), static_cast<int>(offset), FALSE);
  return set.IsEmpty() ? nullptr : static_cast<unsigned char*>(set.GetData());
}

// Builds the value byte by byte, lowest first, so neither alignment nor the machine's byte order
// matters: 10 02 00 00 gives 0x210.
uint32_t SpanU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// An area's span in table 19 is a 4-byte count followed by 12-byte blocks, whose last 4 bytes lead
// to the block's numbers. The count is read alone first, because the size of the rest depends on
// it.
bool CQueryDataMng::CheckPhoneLists(int block) {
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(19, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  MPOSITION pos = m_mapPhoneArea.GetStartPosition();
  while (pos) {
    unsigned short area = 0;
    unsigned long offset = 0;
    m_mapPhoneArea.GetNextAssoc(pos, area, offset);
    unsigned char* head = ReadTableSpan(table, length, 1083, offset, 4);
    if (!head) return false;
    const uint32_t n = SpanU32(head);
    EngineHeapFree(head);
    if (n == 0) continue;
    // Computed in 64 bits, so a huge n is refused by Fits and does not wrap to a short read.
    unsigned char* blocks = ReadTableSpan(table, length, 1083, offset, 4 + 12ull * n);
    if (!blocks) return false;
    // A flag and not a return ends the loop, so blocks is freed on every path.
    bool inside = true;
    for (uint32_t i = 0; inside && i < n; ++i) {
      // A block's numbers lie at the area's offset + 12 × its index + rel.
      const uint64_t at = uint64_t{offset} + 12ull * i + SpanU32(blocks + 4 + 12 * i + 8);
      // With the area at 1000, block 2 and rel 300, at is 1000 + 24 + 300 = 1324: the count stands
      // there, and the numbers start at 1328 with 8 bytes each.
      unsigned char* count = ReadTableSpan(table, length, 1085, at, 4);
      inside = count && Fits(SpanU32(count), 8, at + 4, length);
      EngineHeapFree(count);
    }
    EngineHeapFree(blocks);
    if (!inside) return false;
  }
  return true;
}

bool CQueryDataMng::CheckClassRanges(int block) {
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(24, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  MPOSITION pos = m_mapSubClass.GetStartPosition();
  while (pos) {
    unsigned char code = 0;
    ST_SubClassEntry e;
    m_mapSubClass.GetNextAssoc(pos, code, e);
    // A sub class's records take 8 bytes each in table 24. Classes that ReadClassRanges gave no
    // records are passed over.
    if (e.nRecCount && !Fits(e.nRecCount, 8, e.nRecOffset, length)) return false;
  }
  return true;
}

bool CQueryDataMng::CheckWordLists(int block) {
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(40, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  MPOSITION pos = m_mapWordIndex.GetStartPosition();
  while (pos) {
    unsigned short ch = 0;
    ST_WordGroup group = {0, 0, 0, 0};
    m_mapWordIndex.GetNextAssoc(pos, ch, group);
    // Passed over before the read, since ReadTableSpan gives null for 0 bytes and that would count
    // as damage.
    if (group.nCount == 0) continue;
    // The records of a group share one length, and the last 8 bytes of each hold the count and
    // offset of its list. For s = 14 the count is at bytes 6 to 9 and the offset at 10 to 13; a
    // length below 8 has no room for them.
    const uint32_t s = group.nRecordLength;
    if (s < 8) return false;
    unsigned char* records = ReadTableSpan(table, length, 1183, group.nOffset, uint64_t{group.nCount} * s);
    if (!records) return false;
    // As in CheckPhoneLists, a flag carries the result past the free.
    bool inside = true;
    for (uint32_t r = 0; inside && r < group.nCount; ++r) {
      const unsigned char* rec = records + static_cast<size_t>(r) * s;
      const uint32_t count = SpanU32(rec + s - 8);
      inside = count == 0 || Fits(count, 4, SpanU32(rec + s - 4), length);
    }
    EngineHeapFree(records);
    if (!inside) return false;
  }
  return true;
}

// The value kept for an area is the offset of its block list in table 19, the place
// CheckPhoneLists starts from.
bool CQueryDataMng::ReadPhoneIndex(int block) {
  return ReadCountedRecords(19, block, 1081, 10251, 1082, [this](CRecordSet& set) {
    uint32_t area = 0, offset = 0;
    U32(set, 10252, area);
    U32(set, 10253, offset);
    m_mapPhoneArea[static_cast<unsigned short>(area)] = offset;
  });
}

// Maps ten dialling codes, written as text with their leading 0, to city names. They come from no
// table, so there is nothing that can fail, and a repeated call only sets the same entries again.
void CQueryDataMng::FillAreaCodes() {
  static const wchar_t* const kCodes[][2] = {{L"010", L"北京"}, {L"020", L"广州"}, {L"021", L"上海"},
                                             {L"022", L"天津"}, {L"023", L"重庆"}, {L"024", L"沈阳"},
                                             {L"025", L"南京"}, {L"027", L"武汉"}, {L"028", L"成都"},
                                             {L"029", L"西安"}};
  for (const auto& c : kCodes) m_mapAreaCode[CMString(c[0])] = CMString(c[1]);
}

bool CQueryDataMng::ReadClassRanges(int block) {
  return ReadCountedRecords(24, block, 1101, 10301, 1102, [this](CRecordSet& set) {
    uint32_t code = 0, records = 0, offset = 0;
    U32(set, 10302, code);
    U32(set, 10303, records);
    U32(set, 10304, offset);
    // [] finds the entry made by table 27 and keeps its name. ReloadClasses empties this map, so
    // it has to carry the two range values across.
    ST_SubClassEntry& entry = m_mapSubClass[static_cast<unsigned char>(code & 0xFF)];
    entry.nRecCount = static_cast<uint16_t>(records);
    entry.nRecOffset = offset;
  });
}

bool CQueryDataMng::ReadWordIndex(int block) {
  if (!m_pRecordDataMng) return false;
  CRecordTable table = m_pRecordDataMng->GetTable(40, block);
  int length = 0;
  if (!OpenTable(table, length)) return false;
  CRecordSet head;
  table.ReadSet(head, 1181);
  if (head.IsEmpty()) return false;
  // The head gives the size of the directory in bytes and not a record count, so the loop below
  // runs to the end of the set.
  uint32_t bytes = 0;
  U32(head, 10473, bytes);
  if (bytes > static_cast<uint32_t>(length)) return false;
  CRecordSet set;
  table.ReadSetByCount(set, 1182, static_cast<int>(bytes));
  if (set.IsEmpty()) return false;
  while (!set.IsEOF()) {
    uint32_t ch = 0, recordLength = 0;
    ST_WordGroup group = {0, 0, 0, 0};
    if (!U32(set, 10474, ch) || !U32(set, 10475, recordLength) || !U32(set, 10476, group.nOffset) ||
        !U32(set, 10477, group.nCount))
      return false;  // a record cut by the end of the span
    group.nChar = static_cast<uint16_t>(ch);
    group.nRecordLength = static_cast<uint16_t>(recordLength);
    m_mapWordIndex.insert(group.nChar, group);
    if (!set.NextRecord()) return false;
  }
  return true;
}

// ---- lookups -------------------------------------------------------------

uint32_t CQueryDataMng::GetProvinceCodeByName(const CMString& name) {
  // The first layout keeps 8-bit ids, so 44 becomes 440000, the form in which the second layout
  // stores its codes. 0 means that neither dictionary has the name.
  unsigned char id;
  if (m_mapProvinceByName.Lookup(name, id)) return id * 10000u;
  unsigned long code;
  if (m_mapProvinceByNameN.Lookup(name, code)) return static_cast<uint32_t>(code);
  return 0;
}

uint32_t CQueryDataMng::GetCityCodeByName(const CMString& name) {
  // A first-layout city id lacks the last two digits: 4401 becomes 440100.
  unsigned short id;
  if (m_mapCityByName.Lookup(name, id)) return id * 100u;
  unsigned long code;
  if (m_mapCityByNameN.Lookup(name, code)) return static_cast<uint32_t>(code);
  return 0;
}

uint32_t CQueryDataMng::GetSubCityCodeByName(const CMString& name) {
  // Both layouts store full codes here, so nothing is scaled.
  unsigned long code;
  return m_mapSubCityByName.Lookup(name, code) ? static_cast<uint32_t>(code) : 0;
}

bool CQueryDataMng::GetClassCodesByName(const CMString& name, vector<unsigned char>& codes) {
  unsigned bucket;
  auto* hit = m_mapClassByName.GetAssocAt(name, bucket);
  if (!hit) return false;
  // Appends without clearing, so a caller can collect the codes of several names in one vector.
  for (unsigned char c : hit->value) codes.push_back(c);
  return true;
}

ST_WordGroup* CQueryDataMng::FindWordGroup(uint16_t ch) {
  unsigned bucket;
  auto* hit = m_mapWordIndex.GetAssocAt(ch, bucket);
  // Points into the dictionary, so it holds only until the word index is read again or released.
  return hit ? &hit->value : nullptr;
}

bool CQueryDataMng::IsProvince(uint32_t code) const {
  unsigned bucket;
  return m_mapProvinceN.GetAssocAt(code, bucket) != nullptr;
}

// Goes by membership in a province's city set and not by m_mapCityN, walking the provinces until
// one has the code. A code that is itself a province is not a city.
bool CQueryDataMng::IsCity(uint32_t code) const {
  if (IsProvince(code)) return false;
  MPOSITION pos = m_mapProvinceN.GetStartPosition();
  while (pos) {
    unsigned long key;
    ST_ProvinceEntryN value;
    m_mapProvinceN.GetNextAssoc(pos, key, value);
    if (value.setCity.find(code) != value.setCity.end()) return true;
  }
  return false;
}

bool CQueryDataMng::IsSubCity(uint32_t code) const {
  unsigned bucket;
  return !IsProvince(code) && m_mapSubCityN.GetAssocAt(code, bucket) != nullptr;
}

// Decided by the data and not by the four fixed codes of the free function: a province none of
// whose cities has sub-cities. One without any cities qualifies as well.
bool CQueryDataMng::IsZhixiaCity(uint32_t code) const {
  unsigned bucket;
  auto* province = m_mapProvinceN.GetAssocAt(code, bucket);
  if (!province) return false;
  for (unsigned long city : province->value.setCity) {
    auto* c = m_mapCityN.GetAssocAt(city, bucket);
    if (c && !c->value.setSubCity.empty()) return false;
  }
  return true;
}

// Climbs one level: 440106 gives 440100, and 440100 gives 440000. Province sets are searched
// first, so a code listed on both levels gets its province. Provinces and unknown codes give
// kNoCode.
uint32_t CQueryDataMng::GetUpCityIDBySubCityId(uint32_t code) const {
  if (IsProvince(code)) return kNoCode;
  MPOSITION pos = m_mapProvinceN.GetStartPosition();
  while (pos) {
    unsigned long key;
    ST_ProvinceEntryN value;
    m_mapProvinceN.GetNextAssoc(pos, key, value);
    if (value.setCity.find(code) != value.setCity.end()) return static_cast<uint32_t>(key);
  }
  pos = m_mapCityN.GetStartPosition();
  while (pos) {
    unsigned long key;
    ST_CityEntryN value;
    m_mapCityN.GetNextAssoc(pos, key, value);
    value.pBreadths = nullptr;  // a copy: never owns the list
    if (value.setSubCity.find(code) != value.setSubCity.end()) return static_cast<uint32_t>(key);
  }
  return kNoCode;
}

// A city counts only when it has sub-cities. GetAreaCityNameByAreaCityID looks up any other code
// among the provinces.
bool CQueryDataMng::IsAreaCity(uint32_t code) const {
  if (IsProvince(code) || !IsCity(code)) return false;
  unsigned bucket;
  auto* city = m_mapCityN.GetAssocAt(code, bucket);
  return city && !city->value.setSubCity.empty();
}

// ---- names by code ---------------------------------------------------------

namespace {

/* The name of a dictionary entry, or null; the lookup never inserts. */
template <class TMap, class TKey>
const wchar_t* NameIn(const TMap& map, const TKey& key) {
  // The text belongs to the dictionary entry, so the pointer ends when the dictionary is cleared
  // or the entry gets a new name.
  unsigned bucket;
  auto* hit = map.GetAssocAt(key, bucket);
  return hit ? static_cast<const wchar_t*>(hit->value.strName) : nullptr;
}

}  // namespace

const wchar_t* CQueryDataMng::GetBigClassNameByID(uint8_t id) const { return NameIn(m_mapBigClass, id); }

const wchar_t* CQueryDataMng::GetSmallClassNameByID(uint8_t id) const { return NameIn(m_mapSubClass, id); }

const wchar_t* CQueryDataMng::GetProvNameByProvID(uint8_t provId) const { return NameIn(m_mapProvince, provId); }

// The argument's type picks the dictionary: a uint8_t is an id of the first layout, a uint32_t a
// full code of the second. A caller must therefore not pass one in the other's type.
const wchar_t* CQueryDataMng::GetProvNameByProvID(uint32_t code) const {
  if (code == kNoCode) return nullptr;
  return NameIn(m_mapProvinceN, static_cast<unsigned long>(code));
}

const wchar_t* CQueryDataMng::GetAreaCityNameByAreaCityID(uint16_t cityId) const {
  return NameIn(m_mapCity, cityId);
}

const wchar_t* CQueryDataMng::GetAreaCityNameByAreaCityID(uint32_t code) const {
  if (code == kNoCode) return nullptr;
  if (IsAreaCity(code)) return NameIn(m_mapCityN, static_cast<unsigned long>(code));
  return NameIn(m_mapProvinceN, static_cast<unsigned long>(code));
}

const wchar_t* CQueryDataMng::GetSubCityNameBySubCityID(uint32_t code) const {
  if (code == kNoCode) return nullptr;
  // Sub-city codes have the same type in both layouts, so the version decides here. In the second
  // layout a code that is not a sub-city is tried as a city.
  if (m_nDataVersion == 0) return NameIn(m_mapSubCity, static_cast<unsigned long>(code));
  if (IsSubCity(code)) return NameIn(m_mapSubCityN, static_cast<unsigned long>(code));
  return NameIn(m_mapCityN, static_cast<unsigned long>(code));
}

uint32_t CQueryDataMng::GetProvinceBlockWord(uint32_t code) const {
  unsigned long word;
  return m_mapProvinceBlock.Lookup(code, word) ? static_cast<uint32_t>(word) : kNoCode;
}

uint32_t CQueryDataMng::GetBlockWordByCode(uint32_t code) const {
  unsigned long word;
  // Blocks are kept by province, so the code is climbed up to one: 440106 to 440100 to 440000. A
  // level without a block falls through to the next test, and the last one ends in kNoCode.
  if (IsSubCity(code)) {
    const uint32_t p = GetUpCityIDBySubCityId(code);
    if (IsProvince(p) && m_mapProvinceBlock.Lookup(p, word)) return static_cast<uint32_t>(word);
    if (IsCity(p)) {
      const uint32_t q = GetUpCityIDBySubCityId(p);
      if (IsProvince(q) && m_mapProvinceBlock.Lookup(q, word)) return static_cast<uint32_t>(word);
    }
  }
  if (IsCity(code)) {
    const uint32_t p = GetUpCityIDBySubCityId(code);
    if (IsProvince(p) && m_mapProvinceBlock.Lookup(p, word)) return static_cast<uint32_t>(word);
  }
  if (IsProvince(code) && m_mapProvinceBlock.Lookup(code, word)) return static_cast<uint32_t>(word);
  return kNoCode;
}

int CQueryDataMng::GetMapBreadthCount() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  CGIS_LoadForBreadthIndex* index =
      container ? static_cast<CGIS_LoadForBreadthIndex*>(container->GetLoader(EN_LOADER_BREADTHINDEX)) : nullptr;
  return index ? index->GetBreadthCount() : 0;
}

bool CQueryDataMng::BuildProvinceBlocks() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  // Without province centres there is nothing to do and the result is true; with any, a missing
  // breadth index fails the build. ReadCentres with baseMap set has to run before.
  MPOSITION pos = m_mapProvinceCentre.GetStartPosition();
  while (pos) {
    unsigned long code = 0;
    ST_GEO_PTXY centre{};
    m_mapProvinceCentre.GetNextAssoc(pos, code, centre);
    IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
    CGIS_LoadForBreadthIndex* index =
        container ? static_cast<CGIS_LoadForBreadthIndex*>(container->GetLoader(EN_LOADER_BREADTHINDEX)) : nullptr;
    const int total = index ? index->GetBreadthCount() : 0;
    if (total < 1) return false;
    // Room for every sheet of the index, so the query below cannot find more than fits.
    int* ids = static_cast<int*>(EngineHeapAlloc(sizeof(int) * static_cast<size_t>(total)));
    if (!ids) return false;
    int count = 0;
    EnSysErrorCode error = EN_ERR_NONE;
    // Two map units wide and high, with the centre in the middle.
    const ST_GEO_RECT rect = {centre.x - 1, centre.y + 1, centre.x + 1, centre.y - 1};
    const bool ok = index->GetBreadthId(rect, ids, total, count, error);
    // The first sheet found decides the block. A province without a sheet or block gets no entry
    // and is no error; GetProvinceBlockWord then gives kNoCode.
    if (ok && count > 0) {
      if (ST_BLOCK_MAPINFO* block = data->GetBlockByBreadthId(ids[0]))
        m_mapProvinceBlock.insert(code, static_cast<unsigned long>(static_cast<uint32_t>(block->id)));
    }
    EngineHeapFree(ids);
    if (!ok) return false;
  }
  return true;
}

// Null means letters outside A to Z or a failed read, while a pair without entries gives an empty
// node, so a caller can tell the two apart. The caller owns the node.
CJpIndexList* CQueryDataMng::CreateInitialsNode(wchar_t first, wchar_t second) {
  if (first < L'A' || first > L'Z' || second < L'A' || second > L'Z') return nullptr;
  const wchar_t key[3] = {first, second, L'\0'};
  // The pair BD is entry 1 × 26 + 3 = 29.
  const ST_InitialsEntry& e = m_aInitials[(first - L'A') * 26 + (second - L'A')];
  if (e.nCount == 0) return new CJpIndexList(nullptr, nullptr, 0, key, nullptr);
  CRecordDataMng* svc = m_pRecordDataMng ? m_pRecordDataMng : RecordService();
  if (!svc) return nullptr;
  CRecordTable table = svc->GetTable(23, m_nLoadedBlock);
  int length = 0;
  if (!OpenTable(table, length)) return nullptr;
  // Tested before reading, because CheckInitialsLists runs only in LoadTablesV1 and the entries of
  // a single block have not been through it.
  if (!Fits(e.nCount, SubRecordSize(svc, 23, 1056), e.nIdOffset, length) ||
      !Fits(e.nCount, SubRecordSize(svc, 23, 1059), e.nWordOffset, length))
    return nullptr;
  CRecordSet idSet, wordSet;
  table.OpenSet(idSet, 1056, static_cast<int>(e.nCount), static_cast<int>(e.nIdOffset));
  table.OpenSet(wordSet, 1059, static_cast<int>(e.nCount), static_cast<int>(e.nWordOffset));
  int idCount = 0, wordCount = 0;
  uint32_t* ids = idSet.IsEmpty() ? nullptr : static_cast<uint32_t*>(idSet.GetFieldData(RT_UINT32, idCount));
  uint16_t* words = wordSet.IsEmpty() ? nullptr : static_cast<uint16_t*>(wordSet.GetFieldData(RT_UINT16, wordCount));
  uint8_t* starts = static_cast<uint8_t*>(EngineHeapAlloc(e.nCount));
  // The three arrays run in parallel by index, so one that is missing or differs from nCount
  // rejects them all.
  if (!ids || !words || !starts || static_cast<uint32_t>(idCount) != e.nCount ||
      static_cast<uint32_t>(wordCount) != e.nCount) {
    EngineHeapFree(ids);
    EngineHeapFree(words);
    EngineHeapFree(starts);
    return nullptr;
  }
  // Takes the low 6 bits of the word value: 0x01C5 gives 5.
  for (uint32_t i = 0; i < e.nCount; ++i) starts[i] = static_cast<uint8_t>(words[i] & 0x3F);
  // The node takes over the three arrays; they are freed here only when it could not be made.
  CJpIndexList* node = new CJpIndexList(ids, words, e.nCount, key, starts);
  if (!node) {
    EngineHeapFree(ids);
    EngineHeapFree(words);
    EngineHeapFree(starts);
  }
  return node;
}

// ---- table 28 and POI texts -------------------------------------------------

bool CQueryDataMng::LoadAddressTable() {
  CRecordDataMng* svc = m_pRecordDataMng ? m_pRecordDataMng : RecordService();
  if (!svc) return false;
  ReleaseAddressTable();
  svc->GetFormatCode();  // follows a changed data set before the schema is asked
  CRecordSchema* schema = svc->GetSchema();
  ST_RECORD_TABLE* entry = schema ? schema->FindTable(28) : nullptr;
  if (!entry) return false;
  void* place = EngineHeapAlloc(sizeof(CRecordTable));
  if (!place) return false;
  // Built in place on the engine heap, so delete must not be used on it: ReleaseAddressTable calls
  // the destructor and then frees the memory.
  m_pAddressTable = ::new (place) CRecordTable(entry, -1);
  // On failure the table is taken down again, so GetAddressText does not find a half-ready one and
  // opens its own instead.
  if (!m_pAddressTable->Open() || !m_pAddressTable->CacheFile(0xFFFFFFFFu)) {
    ReleaseAddressTable();
    return false;
  }
  return true;
}

void CQueryDataMng::ReleaseAddressTable() {
  if (!m_pAddressTable) return;
  // The order is cache, destructor, memory: the first two still work on the object that the last
  // one frees.
  m_pAddressTable->ReleaseCache();
  m_pAddressTable->~CRecordTable();
  EngineHeapFree(m_pAddressTable);
  m_pAddressTable = nullptr;
}

bool CQueryDataMng::GetAddressText(CMString& out, uint32_t offset) {
  CRecordDataMng* svc = m_pRecordDataMng ? m_pRecordDataMng : RecordService();
  if (!svc) return false;
  CRecordTable local = svc->GetTable(28, -1);
  // The cached table serves if LoadAddressTable has made one; otherwise this call opens the table
  // for itself.
  CRecordTable& table = m_pAddressTable ? *m_pAddressTable : local;
  int length = 0;
  if (!OpenTable(table, length) || offset >= static_cast<uint32_t>(length)) return false;
  CRecordSet set;
  // The text's length is not known yet, so the set covers everything from offset to the end of the
  // table.
  table.OpenSetAt(set, 1156, length - static_cast<int>(offset), static_cast<int>(offset), FALSE);
  if (set.IsEmpty()) return false;
  int n = 0;
  char* text = nullptr;
  if (!set.GetStringField(10414, n, text)) return false;
  // Only the part before the first '#' is given: "East Road#12" becomes "East Road". A search by
  // bytes works here because second bytes in code page 936 start at 0x40, above '#' (0x23).
  if (char* hash = std::strchr(text, '#')) *hash = '\0';
  out = CMString(text);
  EngineHeapFree(text);
  return true;
}

bool CQueryDataMng::ReadBytes(const unsigned char* source, uint32_t size, uint32_t& pos, void* dest, uint32_t count) {
  // pos > size is tested first, so size - pos cannot wrap. pos moves only on success, which leaves
  // a failed reader where it was.
  if (!source || !dest || pos > size || count > size - pos) return false;
  std::memcpy(dest, source + pos, count);
  pos += count;
  return true;
}

bool CQueryDataMng::ReadPoiText(unsigned short*& text, unsigned char& length, const unsigned char* source,
                                uint32_t size, uint32_t& pos) {
  // The text is a length byte and then n 16-bit units, low byte first: n = 3 at pos 10 takes 1 + 6
  // bytes and leaves pos at 17. text, length and pos are set only on success, and the caller frees
  // text on the engine heap. ReadPoiTable must have run, as the limits come from its header.
  if (!m_pPoiHeader || !source || pos >= size) return false;
  const unsigned char n = source[pos];
  // A length passes if it keeps within either of the two limits. 0 is refused, so an empty text
  // counts as a failure.
  if (n == 0 || (n > m_pPoiHeader->nMaxText1 && n > m_pPoiHeader->nMaxText2)) return false;
  // pos is below size here, so the subtraction cannot wrap.
  if (2u * n > size - pos - 1) return false;
  unsigned short* out = static_cast<unsigned short*>(EngineHeapAlloc((n + 1u) * sizeof(unsigned short)));
  if (!out) return false;
  const unsigned char* p = source + pos + 1;
  for (unsigned i = 0; i < n; ++i) out[i] = static_cast<unsigned short>(p[2 * i] | (p[2 * i + 1] << 8));
  out[n] = 0;
  pos += 1 + 2u * n;
  text = out;
  length = n;
  return true;
}

}  // namespace sde
