/*
 * CUserPointData.cpp — point-list files ("history.dat").
 */
#include "CUserPointData.h"

#include <cstdio>
#include <cstring>

#include "SaveReports.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/Files.h"

namespace {

// Byte offsets of the three text fields inside a stored record. ToBytes and FromBytes share them,
// so moving one changes the format of files already saved.
const int kTelephoneAt = 32;
const int kNameAt = 46;
const int kAddressAt = 111;

// Length of the longest prefix of bytes (code page 936) that has at most max
// bytes and ends on a character boundary.
size_t Cp936Prefix(const std::string& bytes, size_t max) {
  // Walks whole characters from the start, because a trail byte can't be told from a lead byte by
  // looking backwards. Two double-byte characters with max 3 give 2, not 3. A lead byte left alone
  // at the end is dropped too.
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t n = static_cast<unsigned char>(bytes[at]) >= 0x81 ? 2 : 1;
    if (at + n > max || at + n > bytes.size()) break;
    at += n;
  }
  return at;
}

std::string FitCp936(const std::wstring& text, size_t max) {
  std::string bytes = platform::WideToCp936(text);
  // Text is cut at an embedded NUL because GetText stops there when the field is read back.
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  bytes.resize(Cp936Prefix(bytes, max));
  return bytes;
}

// Writes no terminator itself: it leaves the last byte of the field untouched and relies on
// ToBytes having zeroed the record first.
void PutText(unsigned char* out, int at, int size, const std::wstring& text) {
  const std::string bytes = FitCp936(text, static_cast<size_t>(size - 1));
  std::memcpy(out + at, bytes.data(), bytes.size());
}

// A text field read up to its terminator or its end, whichever comes first.
std::wstring GetText(const unsigned char* in, int at, int size) {
  const char* field = reinterpret_cast<const char*>(in + at);
  size_t length = 0;
  while (length < static_cast<size_t>(size) && field[length]) ++length;
  const std::string bytes(field, length);
  // A field with no terminator gives at most size - 1 bytes, the same bound PutText writes under,
  // and a double-byte character split by that bound is left out.
  return platform::Cp936ToWide(bytes.substr(0, Cp936Prefix(bytes, static_cast<size_t>(size - 1))));
}

// Low byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01. Get32 is
// the inverse.
void Put32(unsigned char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

void Put16(unsigned char* out, uint16_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
}

uint32_t Get32(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

uint16_t Get16(const unsigned char* in) { return static_cast<uint16_t>(in[0] | in[1] << 8); }

}  // namespace

// out must have room for kSize bytes. Clearing it first gives the text fields their terminators
// and leaves bytes 8 to 11 and 20 to 31, which nothing here fills, as zero.
void StUserWayPoint::ToBytes(unsigned char* out) const {
  std::memset(out, 0, kSize);
  Put32(out, static_cast<uint32_t>(latitude));
  Put32(out + 4, static_cast<uint32_t>(longitude));
  Put32(out + 12, static_cast<uint32_t>(id));
  Put32(out + 16, road.nValue);
  PutText(out, kTelephoneAt, kTelephoneBytes, telephone);
  PutText(out, kNameAt, kNameBytes, name);
  PutText(out, kAddressAt, kAddressBytes, address);
}

// A buffer shorter than one record is refused before any field changes. Bytes 8 to 11 and 20 to 31
// are not read, so their contents don't survive a load followed by a save.
bool StUserWayPoint::FromBytes(const unsigned char* in, size_t size) {
  if (size < static_cast<size_t>(kSize)) return false;
  latitude = static_cast<int32_t>(Get32(in));
  longitude = static_cast<int32_t>(Get32(in + 4));
  id = static_cast<int32_t>(Get32(in + 12));
  road.nValue = Get32(in + 16);
  telephone = GetText(in, kTelephoneAt, kTelephoneBytes);
  name = GetText(in, kNameAt, kNameBytes);
  address = GetText(in, kAddressAt, kAddressBytes);
  return true;
}

// Passes each text through the code page and its length limit, so that the record in memory holds
// the text a later load would give. Comparisons by name rely on this form.
void StUserWayPoint::FitFields() {
  telephone = platform::Cp936ToWide(FitCp936(telephone, kTelephoneBytes - 1));
  name = platform::Cp936ToWide(FitCp936(name, kNameBytes - 1));
  address = platform::Cp936ToWide(FitCp936(address, kAddressBytes - 1));
}

CUserPointDataBase::~CUserPointDataBase() { Clear(); }

// The list owns its records, so pointers handed out by GetList die here.
void CUserPointDataBase::Clear() {
  for (StUserWayPoint* r : m_records) delete r;
  m_records.clear();
}

std::wstring CUserPointDataBase::FilePath() const { return m_folder + L"\\" + m_fileName; }

int CUserPointDataBase::Init(const wchar_t* folder, const wchar_t* fileName, int limit) {
  if (!folder || !fileName || limit < 1) return 0;
  // The result is ignored because the call also fails when the folder already exists.
  _wmkdir(folder);
  m_folder = folder;
  m_fileName = fileName;
  m_limit = limit;
  // Load appends to the list, so records of an earlier Init must go first; it also needs the
  // folder, file name and limit set above. A missing or rejected file still gives 1, with an empty
  // list.
  Clear();
  m_records.reserve(static_cast<size_t>(limit / 2));
  Load();
  return 1;
}

void CUserPointDataBase::Load() {
  FILE* f = _wfopen(FilePath().c_str(), L"rb");
  if (!f) return;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  unsigned char head[StWayPointFileHeader::kSize];
  const bool headRead = size >= StWayPointFileHeader::kSize && std::fseek(f, 0, SEEK_SET) == 0 &&
                        std::fread(head, 1, sizeof head, f) == sizeof head;
  // The header stores the length of the whole file. A file cut short or grown since its save
  // doesn't match and is left unloaded as a whole.
  if (!headRead || Get32(head + 4) != static_cast<uint32_t>(size)) {
    std::fclose(f);
    return;
  }
  // No more records than the file holds, whatever the header's count says.
  const long held = (size - StWayPointFileHeader::kSize) / StUserWayPoint::kSize;
  long count = Get16(head + 10);
  if (count > m_limit) count = m_limit;
  if (count > held) count = held;
  unsigned char record[StUserWayPoint::kSize];
  for (long i = 0; i < count; ++i) {
    // Reading goes on right behind the header, where the read of head left the position. A short
    // read ends the loop and keeps the records before it.
    if (std::fread(record, 1, sizeof record, f) != sizeof record) break;
    StUserWayPoint* r = new StUserWayPoint();
    r->FromBytes(record, sizeof record);
    m_records.push_back(r);
  }
  std::fclose(f);
}

namespace {

// Whether the file is gone: removed, or not there to remove.
bool Removed(const std::wstring& path) {
  return _wremove(path.c_str()) == 0 || GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Every write is told as the settings' saves are (SaveReports.h): a failure
// once until a write works again.
int Told(const std::wstring& path, bool written) {
  if (written)
    savereports::Saved(path);
  else
    savereports::Report(path, platform::damaged::Action::NotWritten);
  return written ? 1 : 0;
}

}  // namespace

int CUserPointDataBase::Save() {
  _wmkdir(m_folder.c_str());
  // An empty list is stored as no file at all, and a file that was already absent counts as
  // success.
  if (m_records.empty()) return Told(FilePath(), Removed(FilePath()));
  const uint16_t count = static_cast<uint16_t>(m_records.size());
  const size_t total = StWayPointFileHeader::kSize + static_cast<size_t>(count) * StUserWayPoint::kSize;
  std::string bytes(total, '\0');
  unsigned char* out = reinterpret_cast<unsigned char*>(&bytes[0]);
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The date is packed as year, month and day: 5 March 2024 becomes 0x07E80305.
  Put32(out, static_cast<uint32_t>(now.wYear) << 16 | static_cast<uint32_t>(now.wMonth) << 8 | now.wDay);
  // Load compares this with the real file size, so it must count the header as well as the
  // records.
  Put32(out + 4, static_cast<uint32_t>(total));
  Put16(out + 8, StUserWayPoint::kSize);
  Put16(out + 10, count);
  Put16(out + 12, StWayPointFileHeader::kSize);
  for (size_t i = 0; i < count; ++i)
    m_records[i]->ToBytes(out + StWayPointFileHeader::kSize + i * StUserWayPoint::kSize);
  return Told(FilePath(), platform::ReplaceFileAtomically(FilePath(), bytes.data(), bytes.size()));
}

// Matches by address, not by content: an equal copy isn't found, and null gives -1. Callers must
// pass a pointer obtained from this list.
int CUserPointDataBase::Find(const StUserWayPoint* record) const {
  for (size_t i = 0; i < m_records.size(); ++i)
    if (m_records[i] == record) return static_cast<int>(i);
  return -1;
}

// Stores a fitted copy, so the caller keeps its own record. The copy stays in the list even when
// the save fails and 0 is returned. The limit isn't checked here; CUserHistoryManager::Add makes
// room before calling.
int CUserPointDataBase::Append(const StUserWayPoint& record) {
  StUserWayPoint* copy = new StUserWayPoint(record);
  copy->FitFields();
  m_records.push_back(copy);
  return Save();
}

int CUserPointDataBase::DeleteAll() {
  Clear();
  // Looked up before the removal, since a file that was never there must return 0 although Removed
  // counts it as gone. The list is emptied in either case.
  const bool had = GetFileAttributes(FilePath().c_str()) != INVALID_FILE_ATTRIBUTES;
  const bool removed = Removed(FilePath());
  Told(FilePath(), removed);
  return had && removed ? 1 : 0;
}

// The pointer is dead once it has been found, even when 0 comes back because the save failed.
int CUserPointDataBase::Delete(StUserWayPoint* record) {
  const int at = Find(record);
  if (at < 0) return 0;
  delete m_records[static_cast<size_t>(at)];
  m_records.erase(m_records.begin() + at);
  return Save();
}

int CUserPointDataBase::Add(StUserWayPoint* record) { return record ? Append(*record) : 0; }

int CUserPointDataBase::Update(StUserWayPoint* record, StUserWayPoint* update) {
  const int at = Find(record);
  if (at < 0 || !update) return 0;
  *record = *update;
  // The record is overwritten in place, so its position and the pointers to it stay valid; the new
  // texts must be fitted again.
  record->FitFields();
  return Save();
}

int CUserPointDataBase::GetCount() { return static_cast<int>(m_records.size()); }

// Adds to whatever the caller's list already holds. The pointers still belong to this object and
// must not be deleted by the caller.
void CUserPointDataBase::GetList(std::vector<StUserWayPoint*>& list) {
  list.insert(list.end(), m_records.begin(), m_records.end());
}

int CUserPointDataBase::IsExists(const wchar_t* name) {
  if (!name) return 0;
  for (const StUserWayPoint* r : m_records)
    if (r->name == name) return 1;
  return 0;
}

int CUserPointDataBase::IsExists(const wchar_t* name, long longitude, long latitude) {
  if (!name) return 0;
  for (const StUserWayPoint* r : m_records)
    if (r->longitude == longitude && r->latitude == latitude && r->name == name) return 1;
  return 0;
}

int CUserHistoryManager::Add(StUserWayPoint* record) {
  if (!record) return 0;
  // Stored names are already fitted, so an overlong name would never equal its stored twin unless
  // fitted first. The copy also keeps the data alive if record itself is the entry deleted below.
  StUserWayPoint fitted(*record);
  fitted.FitFields();
  for (auto it = m_records.begin(); it != m_records.end(); ++it) {
    const StUserWayPoint* r = *it;
    if (r->latitude == fitted.latitude && r->longitude == fitted.longitude && r->name == fitted.name) {
      delete r;
      m_records.erase(it);
      break;
    }
  }
  // The oldest entry is at the front. With a limit of 3 and 3 entries, one goes and the append
  // brings the count back to 3. A repeated place was taken out above, so it doesn't push out
  // another entry.
  while (!m_records.empty() && static_cast<int>(m_records.size()) >= m_limit) {
    delete m_records.front();
    m_records.erase(m_records.begin());
  }
  return Append(fitted);
}

int CUserHistoryManager::SetToTop(StUserWayPoint** record) {
  if (!record) return 0;
  // The top is the back of the list. An entry already there needs no move and no save.
  if (!m_records.empty() && m_records.back() == *record) return 1;
  const int at = Find(*record);
  if (at < 0) return 0;
  StUserWayPoint* old = m_records[static_cast<size_t>(at)];
  m_records.erase(m_records.begin() + at);
  Append(*old);
  // The old record can be freed only after Append has copied it. The caller's pointer is then
  // moved to that copy, and other pointers to the old record are dead.
  delete old;
  *record = m_records.back();
  return 1;
}

int CUserFavouriteManager::Add(StUserWayPoint* record) {
  if (!record) return 0;
  const size_t max = StUserWayPoint::kNameBytes - 1;
  const std::string given = FitCp936(record->name, max);
  std::string name = given;
  // Tries the plain name, then numbered ones until one is free: with "Home" and "Home 1" stored, a
  // new "Home" becomes "Home 2". Each try starts from the given name, so suffixes don't pile up.
  for (int n = 1; IsExists(platform::Cp936ToWide(name).c_str()); ++n) {
    const std::string suffix = " " + std::to_string(n);
    // Shortens the name, not the suffix, when both don't fit. If max were 10, a 9-byte name with "
    // 1" would need 11, so it is cut to at most 8 bytes on a character boundary.
    name = given.substr(0, given.size() + suffix.size() > max ? Cp936Prefix(given, max - suffix.size())
                                                              : given.size()) +
           suffix;
  }
  // The caller's record receives the name finally chosen, while the list keeps its own copy.
  record->name = platform::Cp936ToWide(name);
  return Append(*record);
}
