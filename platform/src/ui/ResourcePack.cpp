// Resource packs: the container reader and writer, and the resource functions
// over open packs (see Resource.h; the format is in resources/README.md).

#include "platform/Resource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"

namespace platform {
namespace {

constexpr char kMagic[4] = {'R', 'P', 'A', 'K'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderBytes = 24;
// Five 32-bit fields, in the order of Entry's members.
constexpr uint32_t kEntryBytes = 20;
// Numeric types stay below 0xFFFF; from this value up, a type is an index into the pack's name
// table.
constexpr uint32_t kNamedTypeBase = 0x10000;
constexpr size_t kMaxTypeName = 63;
constexpr uint32_t kMaxTypeNames = 256;

// One message per thread, so a failure on one thread does not replace the text another is about to
// read.
thread_local std::string t_error;

// Values are assembled low byte first from single bytes, so neither the host's byte order nor the
// alignment of p matters: 0x34 0x12 gives 0x1234.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// Only the low 16 bits of v are written; Put32 relies on this and sends the low half first.
void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// One directory row. The address of an Entry is what callers hold as an HRSRC, so the vector it
// lives in must not grow or move once the pack is open.
struct Entry {
  uint32_t type;
  uint32_t id;
  uint32_t language;
  // Counted from the start of the pack's bytes, not from the payload area.
  uint32_t offset;
  uint32_t size;
};

// Filled by OpenPack before it is shared and left unchanged afterwards, which is why readers need
// no lock for its contents. Resource pointers given to callers point straight into bytes and
// entries.
struct Pack {
  std::wstring devicePath;
  std::vector<uint8_t> bytes;
  std::vector<std::wstring> typeNames;  // named type k is kNamedTypeBase + k
  std::vector<Entry> entries;           // sorted by type, id, language
};

// The lock guards next and open.
struct Packs {
  std::mutex lock;
  // Only counts up, so the handle of a closed pack does not come to mean a pack opened later.
  uintptr_t next = 1;
  // Shared ownership lets a function that got a pack from Find finish with it even if another
  // thread closes it meanwhile.
  std::map<uintptr_t, std::shared_ptr<Pack>> open;
};

Packs& State() {
  static Packs* p = new Packs;  // packs may be freed during exit
  return *p;
}

// Pack handles are (n << 4) | 2: never a pointer a library handle could be.
uintptr_t HandleValue(HMODULE m) { return reinterpret_cast<uintptr_t>(m); }
bool LooksLikePack(HMODULE m) { return (HandleValue(m) & 0xF) == 2; }

// The lock is held just for the map search; the returned reference keeps the pack alive after
// that. Null, untagged and closed handles all give null.
std::shared_ptr<Pack> Find(HMODULE module) {
  if (!module || !LooksLikePack(module)) return nullptr;
  Packs& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.open.find(HandleValue(module) >> 4);
  return it == s.open.end() ? nullptr : it->second;
}

// Sets the thread's message and the last error together, and returns false so that a check can end
// with "return Fail(...)".
bool Fail(const std::string& why, DWORD code = ERROR_BAD_FORMAT) {
  t_error = why;
  SetLastError(code);
  return false;
}

wchar_t Fold(wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }

bool SameName(const std::wstring& a, const wchar_t* b) {
  size_t n = wcslen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// A leading '#' is refused because NumericName reads that form as a number. The limit to printable
// ASCII without spaces means that each character fits the one 16-bit unit Build writes for it.
bool ValidTypeName(const std::wstring& n) {
  if (n.empty() || n.size() > kMaxTypeName || n[0] == L'#') return false;
  for (wchar_t c : n)
    if (c <= 0x20 || c > 0x7E) return false;
  return true;
}

// Checks the container and fills the pack's tables.
bool Parse(Pack& p) {
  // The header size is checked before the first fixed-offset read, and every later read is
  // preceded by a check of the bytes left.
  const std::vector<uint8_t>& b = p.bytes;
  if (b.size() < kHeaderBytes) return Fail("resource pack: shorter than its header");
  if (std::memcmp(b.data(), kMagic, 4) != 0) return Fail("resource pack: not a resource pack (bad magic)");
  if (Get16(&b[4]) != kVersion) return Fail("resource pack: unsupported version " + std::to_string(Get16(&b[4])));
  if (Get16(&b[6]) != kHeaderBytes) return Fail("resource pack: bad header size");
  const uint32_t count = Get32(&b[8]);
  const uint32_t names = Get32(&b[12]);
  const uint32_t total = Get32(&b[16]);
  if (Get32(&b[20]) != 0) return Fail("resource pack: reserved header field not zero");
  if (total != b.size())
    return Fail("resource pack: truncated or extended (header says " + std::to_string(total) + " bytes, file has " +
                std::to_string(b.size()) + ")");
  if (names > kMaxTypeNames) return Fail("resource pack: too many type names");
  size_t pos = kHeaderBytes;
  for (uint32_t k = 0; k < names; ++k) {
    // pos never passes the end of b, so this subtraction cannot wrap.
    if (b.size() - pos < 2) return Fail("resource pack: type names run past the end");
    const size_t len = Get16(&b[pos]);
    pos += 2;
    // The length is tested against the units that are left before any of them is read.
    if (len == 0 || len > kMaxTypeName || (b.size() - pos) / 2 < len) return Fail("resource pack: bad type name");
    std::wstring name;
    for (size_t i = 0; i < len; ++i) name += static_cast<wchar_t>(Get16(&b[pos + 2 * i]));
    pos += 2 * len;
    if (!ValidTypeName(name)) return Fail("resource pack: bad type name");
    p.typeNames.push_back(name);
  }
  // Dividing the space left, rather than multiplying count, avoids overflow. It also turns away a
  // huge count before entries reserves memory for it.
  if ((b.size() - pos) / kEntryBytes < count) return Fail("resource pack: directory runs past the end");
  const size_t payloadStart = pos + static_cast<size_t>(count) * kEntryBytes;
  size_t prevEnd = payloadStart;
  p.entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i, pos += kEntryBytes) {
    Entry e{Get32(&b[pos]), Get32(&b[pos + 4]), Get32(&b[pos + 8]), Get32(&b[pos + 12]), Get32(&b[pos + 16])};
    const std::string where = "resource pack: entry " + std::to_string(i);
    // Accepts 1 to 0xFFFE and the named types that exist. With two names, 0x10000 and 0x10001 pass
    // and 0x10002 fails.
    if (e.type == 0 || (e.type >= 0xFFFF && e.type < kNamedTypeBase) || e.type >= kNamedTypeBase + names)
      return Fail(where + " has a bad type");
    if (e.id == 0 || e.id > 0xFFFF || e.language > 0xFFFF) return Fail(where + " has a bad id or language");
    // Keys must rise strictly. Lookup's binary search depends on that order, and equal neighbours
    // would be duplicates.
    if (!p.entries.empty()) {
      const Entry& q = p.entries.back();
      if (std::tie(q.type, q.id, q.language) >= std::tie(e.type, e.id, e.language))
        return Fail(where + " is out of order or repeated");
    }
    // Payloads follow the directory's order without overlapping, though gaps for padding are
    // allowed. Size is compared with the room after offset, so the 32-bit sum never has a chance
    // to wrap. An empty payload may sit exactly at the end of the file.
    if (e.offset < prevEnd || e.offset > b.size() || e.size > b.size() - e.offset)
      return Fail(where + " points outside its payload area");
    prevEnd = static_cast<size_t>(e.offset) + e.size;
    p.entries.push_back(e);
  }
  return true;
}

bool ReadHostFile(const std::string& host, std::vector<uint8_t>& out) {
  // O_NONBLOCK: a named pipe in the pack's place is refused below, not waited on.
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Fail("resource pack: cannot open " + host, ERROR_FILE_NOT_FOUND);
  struct stat st;
  // Checking the open descriptor, not the path, ensures that the file examined is the one read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail("resource pack: not a regular file: " + host, ERROR_FILE_NOT_FOUND);
  }
  // Tested before the resize, so the file's size cannot force a larger allocation. A negative size
  // would turn into a huge unsigned value and be refused as well.
  if (static_cast<unsigned long long>(st.st_size) > kMaxPackBytes) {
    ::close(fd);
    return Fail("resource pack: larger than 64 MiB: " + host);
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // read may deliver less than asked, so it is repeated. End of file or an error leaves got short,
  // which is reported after the descriptor is closed.
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != out.size()) return Fail("resource pack: read error: " + host, ERROR_READ_FAULT);
  return true;
}

// The numeric value of a resource name or type: MAKEINTRESOURCE or "#123";
// 0 when it is a plain name.
uint32_t NumericName(LPCWSTR name) {
  // An integer resource carries its number in the pointer value, so this test must come before
  // name is dereferenced.
  if (IS_INTRESOURCE(name)) return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(name));
  if (name[0] != L'#') return 0;
  uint32_t v = 0;
  size_t i = 1;
  // Six digits at most are read, which keeps v far from overflow. "#65535" gives 65535, while
  // "#65536", "#" and "#1234567" all give 0.
  for (; name[i] && i < 7; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return 0;
    v = v * 10 + static_cast<uint32_t>(name[i] - L'0');
  }
  return name[i] == 0 && i > 1 && v <= 0xFFFF ? v : 0;
}

// On failure error tells a missing type from a missing name. On success the result points into
// p.entries and is valid no longer than the pack, and error is not meaningful.
const Entry* Lookup(const Pack& p, LPCWSTR name, LPCWSTR type, DWORD& error) {
  error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  if (!name || !type) return nullptr;
  uint32_t t = NumericName(type);
  if (t == 0) {
    if (IS_INTRESOURCE(type)) return nullptr;
    // The comparison ignores case. There is no early exit, so if names differ only in case the
    // last one is used.
    for (size_t k = 0; k < p.typeNames.size(); ++k)
      if (SameName(p.typeNames[k], type)) t = kNamedTypeBase + static_cast<uint32_t>(k);
    if (t == 0) return nullptr;
  }
  const uint32_t id = NumericName(name);
  // The key leaves out the language, so the search lands on the first entry for this type and id,
  // the one with the lowest language number.
  auto it = std::lower_bound(p.entries.begin(), p.entries.end(), std::make_pair(t, id),
                             [](const Entry& e, const std::pair<uint32_t, uint32_t>& k) {
                               return std::tie(e.type, e.id) < std::tie(k.first, k.second);
                             });
  // Affects only the error code: the type exists, so it is the name that was not found.
  bool typeSeen = std::any_of(p.entries.begin(), p.entries.end(), [t](const Entry& e) { return e.type == t; });
  if (typeSeen) error = ERROR_RESOURCE_NAME_NOT_FOUND;
  // Directory ids are numbers from 1 up, so a plain text name, which NumericName turns into 0,
  // cannot match.
  if (id == 0 || it == p.entries.end() || it->type != t || it->id != id) return nullptr;
  return &*it;
}

// Compares addresses only, so r is not read until it is known to lie within this pack's entries.
bool OwnsEntry(const Pack& p, HRSRC r) {
  const Entry* e = reinterpret_cast<const Entry*>(r);
  return !p.entries.empty() && e >= p.entries.data() && e < p.entries.data() + p.entries.size();
}

// A payload of the pack, or null with the error set.
const Entry* Payload(HINSTANCE instance, LPCWSTR name, LPCWSTR type, std::shared_ptr<Pack>& pack) {
  // The pack goes back to the caller along with the entry, because the entry points into it and
  // the caller must hold the reference while using it.
  pack = Find(instance);
  if (!pack) {
    Fail("resource pack: not an open pack handle", ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DWORD error = 0;
  const Entry* e = Lookup(*pack, name, type, error);
  if (!e) Fail("resource pack: no such resource", error);
  return e;
}

// Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which take 4 words, or
// 16 bytes.
size_t DibRowBytes(uint32_t width, uint32_t bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

}  // namespace

// Refers to the calling thread's own string, which its next failure overwrites and OpenPack
// clears. Copy it if it has to last.
const std::string& LastPackError() { return t_error; }

/* ---- Writer ------------------------------------------------------------------ */

void PackWriter::Add(WORD type, WORD id, WORD language, std::vector<uint8_t> data) {
  // The empty type name is what tells Build to use the numeric type.
  items_.push_back(Item{std::wstring(), type, id, language, std::move(data)});
}

void PackWriter::AddNamed(const std::wstring& typeName, WORD id, WORD language, std::vector<uint8_t> data) {
  // Type 0 is a placeholder that Build replaces with the name's number. With an empty typeName it
  // would stay 0, and Build refuses that.
  items_.push_back(Item{typeName, 0, id, language, std::move(data)});
}

// Gathers the type names, sorts the rows, writes header, names and directory, then appends the
// payloads. Failures up to the duplicate check leave out untouched; the size check comes later,
// when out already holds the directory.
bool PackWriter::Build(std::vector<uint8_t>& out, std::string& error) const {
  std::vector<std::wstring> names;
  for (const Item& it : items_) {
    if (it.typeName.empty()) continue;
    if (!ValidTypeName(it.typeName)) {
      error = "bad type name";
      return false;
    }
    if (std::find(names.begin(), names.end(), it.typeName) == names.end()) names.push_back(it.typeName);
  }
  // Named types are numbered by sorted position, so together with the sorted rows the output does
  // not depend on the order of the Add calls.
  std::sort(names.begin(), names.end());
  struct Row {
    uint32_t type, id, language;
    // Points into items_, so the payloads are not copied until they are written out.
    const std::vector<uint8_t>* data;
  };
  std::vector<Row> rows;
  for (const Item& it : items_) {
    uint32_t t = it.type;
    if (!it.typeName.empty())
      t = kNamedTypeBase +
          static_cast<uint32_t>(std::find(names.begin(), names.end(), it.typeName) - names.begin());
    // The same limits Parse enforces, applied here so that a bad item is reported when the pack is
    // built.
    if (t == 0 || t == 0xFFFF || it.id == 0) {
      error = "resource " + std::to_string(it.id) + ": bad type or id";
      return false;
    }
    rows.push_back(Row{t, it.id, it.language, &it.data});
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return std::tie(a.type, a.id, a.language) < std::tie(b.type, b.id, b.language); });
  // After the sort equal keys are adjacent, so comparing neighbours finds every duplicate.
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].type == rows[i - 1].type && rows[i].id == rows[i - 1].id && rows[i].language == rows[i - 1].language) {
      error = "resource " + std::to_string(rows[i].id) + " appears twice";
      return false;
    }
  out.clear();
  out.insert(out.end(), kMagic, kMagic + 4);
  Put16(out, kVersion);
  Put16(out, kHeaderBytes);
  Put32(out, static_cast<uint32_t>(rows.size()));
  Put32(out, static_cast<uint32_t>(names.size()));
  Put32(out, 0);  // total size, patched below
  // The reserved field, which Parse requires to be zero.
  Put32(out, 0);
  for (const std::wstring& n : names) {
    Put16(out, static_cast<uint32_t>(n.size()));
    for (wchar_t c : n) Put16(out, static_cast<uint32_t>(c));
  }
  // Where the payloads may begin: the end of what is written so far plus the whole directory,
  // which is still to come.
  size_t offset = out.size() + rows.size() * kEntryBytes;
  for (const Row& r : rows) {
    // Rounds up to a multiple of 4, so 45 becomes 48. The payload loop below has to pad in the
    // same way.
    offset = (offset + 3) & ~static_cast<size_t>(3);
    Put32(out, r.type);
    Put32(out, r.id);
    Put32(out, r.language);
    Put32(out, static_cast<uint32_t>(offset));
    Put32(out, static_cast<uint32_t>(r.data->size()));
    offset += r.data->size();
  }
  // Offsets were narrowed to 32 bits above; a pack large enough for that to lose bits is refused
  // here.
  if (offset > kMaxPackBytes) {
    error = "the pack would exceed 64 MiB";
    return false;
  }
  // Padding comes before each payload, even an empty one, so each starts at exactly the offset
  // recorded in the directory.
  for (const Row& r : rows) {
    while (out.size() % 4) out.push_back(0);
    out.insert(out.end(), r.data->begin(), r.data->end());
  }
  const uint32_t total = static_cast<uint32_t>(out.size());
  // Bytes 16 to 19 hold the total size, low byte first, which Parse compares with the file's
  // length.
  for (int i = 0; i < 4; ++i) out[16 + i] = static_cast<uint8_t>(total >> (8 * i));
  return true;
}

/* ---- Packs ------------------------------------------------------------------- */

namespace resources {

HMODULE OpenPack(LPCWSTR devicePath) {
  t_error.clear();
  if (!devicePath || !*devicePath) {
    Fail("resource pack: no path", ERROR_BAD_PATHNAME);
    return nullptr;
  }
  std::string host;
  if (!DeviceToHost(devicePath, false, host)) {
    // Saved first, since the calls that build the message could change the last error.
    const DWORD e = GetLastError();
    Fail("resource pack: cannot resolve " + WideToUtf8(devicePath), e);
    return nullptr;
  }
  auto pack = std::make_shared<Pack>();
  pack->devicePath = devicePath;
  // Reading and checking happen before the lock is taken, so a slow file does not hold up other
  // packs, and only a fully checked pack gets a handle.
  if (!ReadHostFile(host, pack->bytes) || !Parse(*pack)) return nullptr;
  Packs& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  const uintptr_t n = s.next++;
  s.open[n] = std::move(pack);
  SetLastError(ERROR_SUCCESS);
  // Pack 1 gets handle 0x12 and pack 2 gets 0x22; Find shifts right by 4 to get the number back.
  return reinterpret_cast<HMODULE>((n << 4) | 2);
}

// False for a handle that is not open, including one closed before. Resource and data pointers
// hold no reference to the pack, so callers must stop using them before this call.
bool ClosePack(HMODULE module) {
  if (!module || !LooksLikePack(module)) return false;
  Packs& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.open.erase(HandleValue(module) >> 4) == 1;
}

// Gives the path as it was passed to OpenPack, not the host path. devicePath is left alone on
// failure.
bool PackPath(HMODULE module, std::wstring& devicePath) {
  std::shared_ptr<Pack> p = Find(module);
  if (!p) return false;
  devicePath = p->devicePath;
  return true;
}

}  // namespace resources
}  // namespace platform

using namespace platform;

// The handle is the entry's address inside the pack, so there is nothing to free and it is good
// only while the pack stays open.
HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  std::shared_ptr<Pack> pack;
  const Entry* e = Payload(module, name, type, pack);
  if (e) SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HRSRC>(const_cast<Entry*>(e));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  std::shared_ptr<Pack> p = Find(module);
  // A resource handle from a different pack is refused, since its offset would mean nothing in
  // this pack's bytes.
  if (!p || !resource || !OwnsEntry(*p, resource)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const Entry* e = reinterpret_cast<const Entry*>(resource);
  // An empty payload still gets a distinct non-null pointer: its offset.
  return const_cast<uint8_t*>(p->bytes.data() + e->offset);
}

// Zero can mean an empty payload or a failure. Only a failure sets the last error, and success
// does not reset it.
DWORD SizeofResource(HMODULE module, HRSRC resource) {
  std::shared_ptr<Pack> p = Find(module);
  if (!p || !resource || !OwnsEntry(*p, resource)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const Entry*>(resource)->size;
}

// Nothing is really locked: the same pointer comes back once it is found to lie within the bytes
// of some open pack.
LPVOID LockResource(HGLOBAL data) {
  if (!data) return nullptr;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  Packs& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  for (const auto& kv : s.open) {
    const std::vector<uint8_t>& b = kv.second->bytes;
    if (!b.empty() && d >= b.data() && d < b.data() + b.size()) return data;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name) {
  std::shared_ptr<Pack> pack;
  const Entry* e = Payload(instance, name, RT_BITMAP, pack);
  if (!e) return nullptr;
  const uint8_t* d = pack->bytes.data() + e->offset;
  const size_t size = e->size;
  // The payload starts directly with the 40-byte info header, whose first field is its own size.
  // The length test comes first so that the fields below can be read.
  if (size < 40 || Get32(d) != 40) {
    Fail("resource pack: bitmap " + std::to_string(e->id) + " has no bitmap header");
    return nullptr;
  }
  const int32_t width = static_cast<int32_t>(Get32(d + 4));
  const int32_t height = static_cast<int32_t>(Get32(d + 8));
  const uint16_t planes = Get16(d + 12), bits = Get16(d + 14);
  const uint32_t compression = Get32(d + 16), clrUsed = Get32(d + 32);
  const std::string what = "resource pack: bitmap " + std::to_string(e->id);
  if (planes != 1 || (bits != 1 && bits != 8 && bits != 24 && bits != 32) || compression != 0) {
    Fail(what + " has an unsupported format");
    return nullptr;
  }
  // A negative height means the rows are stored top-down. These limits also keep the negation and
  // the size products below from overflowing.
  if (width <= 0 || width > 16384 || height == 0 || height < -16384 || height > 16384) {
    Fail(what + " has a bad size");
    return nullptr;
  }
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  uint32_t colors = 0;
  if (bits <= 8) {
    // Zero means a full table: 2 colours at 1 bit, 256 at 8 bits.
    colors = clrUsed ? clrUsed : (1u << bits);
    if (colors > (1u << bits)) {
      Fail(what + " has too many colours");
      return nullptr;
    }
  } else if (clrUsed != 0) {
    Fail(what + " has a colour table at 24 or 32 bits");
    return nullptr;
  }
  const size_t tableBytes = static_cast<size_t>(colors) * 4;
  const size_t pixelBytes = DibRowBytes(static_cast<uint32_t>(width), bits) * rows;
  // Subtracting step by step avoids a sum that could wrap. Extra bytes after the pixels are
  // accepted.
  if (size - 40 < tableBytes || size - 40 - tableBytes < pixelBytes) {
    Fail(what + " is cut short");
    return nullptr;
  }
  // The copy gives the header suitable alignment, which a payload's offset need not have. The 4
  // spare bytes cover the one colour that BITMAPINFO declares even when there is no table.
  std::vector<uint8_t> info(40 + tableBytes + 4);
  std::memcpy(info.data(), d, 40 + tableBytes);
  void* pixels = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels,
                                 nullptr, 0);
  if (!bmp || !pixels) {
    if (bmp) DeleteObject(bmp);
    Fail(what + " could not be created", ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Rows go over in one block because the section is created from the same header, with the same
  // height sign and row padding.
  std::memcpy(pixels, d + 40 + tableBytes, pixelBytes);
  SetLastError(ERROR_SUCCESS);
  return bmp;
}

int LoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity) {
  // Done before any check can fail, so a usable buffer holds an empty string after every failure.
  if (buffer && capacity > 0) buffer[0] = 0;
  if (!buffer || capacity < 1 || id > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<Pack> pack;
  // Strings are stored in blocks of 16, numbered from 1: id 35 is in block 35 / 16 + 1 = 3, at
  // slot 35 % 16 = 3.
  const Entry* e = Payload(instance, MAKEINTRESOURCE(id / 16 + 1), RT_STRING, pack);
  if (!e) return 0;
  const uint8_t* d = pack->bytes.data() + e->offset;
  size_t pos = 0;
  // The strings have no index, only a length before each, so the earlier slots must be walked.
  // Parse checked just the payload's outer bounds, so each length is checked here.
  for (UINT k = 0; k < 16; ++k) {
    if (e->size - pos < 2) {
      Fail("resource pack: string block " + std::to_string(e->id) + " is cut short");
      return 0;
    }
    const size_t len = Get16(d + pos);
    pos += 2;
    if ((e->size - pos) / 2 < len) {
      Fail("resource pack: string block " + std::to_string(e->id) + " is cut short");
      return 0;
    }
    if (k == id % 16) {
      // UTF-16 units become characters; a surrogate pair is one character.
      size_t n = 0;
      // One place is kept for the terminator, and longer text is cut to fit.
      for (size_t i = 0; i < len && n < static_cast<size_t>(capacity - 1); ++i) {
        uint32_t c = Get16(d + pos + 2 * i);
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without
        // its partner is stored unchanged.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < len) {
          const uint32_t lo = Get16(d + pos + 2 * i + 2);
          if (lo >= 0xDC00 && lo < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
            ++i;
          }
        }
        buffer[n++] = static_cast<wchar_t>(c);
      }
      buffer[n] = 0;
      // An empty slot is treated as a missing string. As the result is 0 either way, the last
      // error is what separates it from text cut to nothing by a capacity of 1.
      if (len == 0) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      else SetLastError(ERROR_SUCCESS);
      return static_cast<int>(n);
    }
    pos += 2 * len;
  }
  return 0;
}
