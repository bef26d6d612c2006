// The device registry: one in-memory tree per root, saved whole to
// "<root>/Registry/registry.dat" after every change.
//
// Invariants (all guarded by g_lock):
//   1. The tree equals the file's contents plus the changes made since the
//      last successful save; a failed save leaves the old file in place.
//   2. The tree belongs to the device root it was loaded from; a change of
//      root reloads it before the next access.
//   3. Open keys name their key by root and path, never by pointer, so a
//      reload or a deleted key cannot leave a handle pointing at freed memory.

#include "platform/Registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "../kernel/Handles.h"
#include "FileInternal.h"
#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

#ifndef ERROR_KEY_DELETED
// Registry calls work on a tree of Key nodes in memory. A call that uses the tree takes g_lock,
// gets it from Loaded, which reads the file if needed, and turns its HKEY into a node with Lookup.
// Queries answer from that node; changes alter it, call Save and take the change back when saving
// fails, so memory and file stay in step. WriteKey and Parse are the two sides of the file format
// and must be changed together. String values are stored as UTF-16LE and converted to and from
// wchar_t at the API.
#define ERROR_KEY_DELETED 1018L
#endif

namespace platform {
namespace {

struct Value {
  std::wstring name;  // as first written
  DWORD type = REG_NONE;
  std::string data;  // bytes as stored (UTF-16LE for string types)
};

// The map index is the folded name, while name keeps the spelling used at creation: lookups ignore
// case and enumeration shows the original. A key owns its subkeys, so erasing one frees the whole
// branch below it.
struct Key {
  std::wstring name;
  std::map<std::wstring, std::unique_ptr<Key>> subkeys;  // by folded name
  std::map<std::wstring, Value> values;                  // by folded name
};

// The position here is the index into Store::roots and also the offset of the predefined HKEY from
// 0x80000000. The names are written to the file, so both order and spelling must stay as they are.
const char* const kRootNames[] = {"HKCR", "HKCU", "HKLM", "HKU"};
constexpr int kRootCount = 4;

struct Store {
  bool loaded = false;
  std::string root;  // device root the tree was loaded from
  Key roots[kRootCount];
};

std::mutex g_lock;
Store& TheStore() {
  static Store* s = new Store;
  return *s;
}

class KeyObject : public KernelObject {
 public:
  // root is an index into Store::roots and path leads from there to the key; an empty path is the
  // root itself.
  KeyObject(int root, std::vector<std::wstring> path)
      : KernelObject(Kind::Registry), root(root), path(std::move(path)) {}
  int root;
  std::vector<std::wstring> path;  // folded names
};

std::wstring Fold(const std::wstring& s) {
  std::wstring out = s;
  for (wchar_t& c : out) c = files::FoldChar(c);
  return out;
}

// Data of these types crosses the API as wchar_t text and is converted for storage. Other types
// are kept as raw bytes.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// ---- File format --------------------------------------------------------

std::string Escape(const std::wstring& s) {
  std::string utf8 = WideToUtf8(s), out;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : utf8) {
    // Parse splits lines at white space, so spaces and control bytes must be escaped, as must '%',
    // which starts an escape. "My App" becomes "My%20App". Bytes above 0x7F stay as they are, so
    // the file holds UTF-8.
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out.empty() ? "%" : out;  // a lone '%' stands for the empty name
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& s, std::wstring& out) {
  // Tested before the loop, which would take a single '%' for an incomplete escape and refuse it.
  if (s == "%") {
    out.clear();
    return true;
  }
  std::string raw;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      raw += s[i];
      continue;
    }
    // Two digits must follow the '%'. In "a%2" the '%' is at index 1 and 1 + 2 reaches the length
    // 3, so the text is refused.
    if (i + 2 >= s.size()) return false;
    int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    raw += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  out = Utf8ToWide(raw);
  return true;
}

std::string HexBytes(const std::string& data) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : data) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  // Empty data needs a visible mark, because Parse reads three fields from a value line and would
  // miss an empty one. '-' is not a hex digit, so it can't be mistaken for data.
  return out.empty() ? "-" : out;
}

bool ParseHex(const std::string& s, std::string& out) {
  out.clear();
  if (s == "-") return true;
  // Two digits make one byte, so an odd count can't be valid.
  if (s.size() % 2) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// Writes a key, then its values, then its subkeys, because Parse assigns a value line to the
// latest key line before it. path is already escaped and grows by one name per level, giving lines
// such as "K HKCU Software\My%20App". Keys without values get a line too, or they would be lost on
// reload.
void WriteKey(std::string& out, const char* rootName, const std::string& path, const Key& key) {
  out += "K ";
  out += rootName;
  out += ' ';
  out += path.empty() ? "%" : path;
  out += '\n';
  for (const auto& kv : key.values) {
    out += "V " + std::to_string(kv.second.type) + " " + Escape(kv.second.name) + " " +
           HexBytes(kv.second.data) + "\n";
  }
  for (const auto& kv : key.subkeys) {
    std::string child = Escape(kv.second->name);
    WriteKey(out, rootName, path.empty() ? child : path + "\\" + child, *kv.second);
  }
}

std::wstring RegistryFile() { return L"\\Registry\\registry.dat"; }

bool Save(Store& s) {
  std::string text = "CVREG 1\n";
  for (int r = 0; r < kRootCount; ++r) WriteKey(text, kRootNames[r], "", s.roots[r]);
  // Registry functions return their errors directly, so the thread's last error is put back after
  // the file calls that may change it.
  DWORD saved = GetLastError();
  std::string host;
  // The folder is created on the first save. Success is judged by the write alone, not by this
  // call.
  if (ResolveDevicePath(L"\\Registry", false, host) != ERROR_SUCCESS) CreateDirectory(L"\\Registry", nullptr);
  bool ok = ReplaceFileAtomically(RegistryFile(), text.data(), text.size());
  SetLastError(saved);
  return ok;
}

// A key name the API can reach: not empty, no path separator, no NUL.  A
// name with a backslash would come back from the file as a key and subkey.
bool ValidKeyName(const std::wstring& name) {
  // The length 2 is needed: without it the string would end at the NUL and the set would contain
  // just the backslash.
  return !name.empty() && name.find_first_of(std::wstring(L"\\\0", 2)) == std::wstring::npos;
}

// Follows the names down from a node and returns the last one; an empty list returns the starting
// node. Without create, the first missing name gives null. created is set to true but not reset,
// so the caller must start it at false.
Key* Walk(Key& from, const std::vector<std::wstring>& folded, bool create, bool* created) {
  Key* k = &from;
  for (const std::wstring& part : folded) {
    // Names are folded at this point, so callers may pass them in any case, and child->name below
    // can keep the given spelling.
    auto it = k->subkeys.find(Fold(part));
    if (it == k->subkeys.end()) {
      if (!create || !ValidKeyName(part)) return nullptr;
      auto child = std::make_unique<Key>();
      child->name = part;
      // Taken before the move, which leaves child empty.
      Key* raw = child.get();
      k->subkeys[Fold(part)] = std::move(child);
      if (created) *created = true;
      k = raw;
    } else {
      k = it->second.get();
    }
  }
  return k;
}

// Empty pieces are dropped, so "\A\\B\" gives A and B. A null or empty path gives an empty list,
// which stands for the key itself.
std::vector<std::wstring> SplitKeyPath(const wchar_t* subKey) {
  std::vector<std::wstring> parts;
  if (!subKey) return parts;
  std::wstring s(subKey), cur;
  for (wchar_t c : s) {
    if (c == L'\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Reads the lines produced by WriteKey. One malformed line refuses the whole text; the tree may be
// partly filled by then, and the caller has to clear it.
bool Parse(const std::string& text, Store& s) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "CVREG 1") return false;
  Key* current = nullptr;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "K") {
      std::string root, path;
      if (!(ls >> root >> path)) return false;
      // root is a std::string, so the comparison is by text and not by pointer. An unknown name
      // gives kRootCount, which the next line refuses.
      int r = std::find(kRootNames, kRootNames + kRootCount, root) - kRootNames;
      if (r >= kRootCount) return false;
      std::vector<std::wstring> parts;
      if (path != "%") {
        size_t i = 0;
        // The last piece ends at path.size(), after which i becomes size + 1 and ends the loop. A
        // trailing backslash makes one more, empty piece, which ValidKeyName refuses.
        while (i <= path.size()) {
          size_t j = path.find('\\', i);
          if (j == std::string::npos) j = path.size();
          std::wstring part;
          // Splitting comes before unescaping, so a backslash written as "%5C" ends up inside a
          // name and is refused instead of adding a level.
          if (!Unescape(path.substr(i, j - i), part) || !ValidKeyName(part)) return false;
          parts.push_back(part);
          i = j + 1;
        }
      }
      // Missing parents are created on the way, so a key line does not depend on its parent having
      // been listed.
      current = Walk(s.roots[r], parts, true, nullptr);
    } else if (tag == "V") {
      DWORD type;
      std::string name, hex;
      // A value line before the first key line has no owner and is refused.
      if (!current || !(ls >> type >> name >> hex)) return false;
      Value v;
      v.type = type;
      if (!Unescape(name, v.name) || !ParseHex(hex, v.data)) return false;
      current->values[Fold(v.name)] = v;
    } else {
      return false;
    }
  }
  return true;
}

// Makes sure the tree matches the current device root.
Store& Loaded() {
  Store& s = TheStore();
  std::string root = GetDeviceRoot();
  // Callers hold g_lock. The root is compared on each access, which is how a changed device root
  // is noticed.
  if (s.loaded && s.root == root) return s;
  for (Key& k : s.roots) k = Key();
  // Set before the file is read, so the early returns below also count as loaded: a missing file
  // means an empty registry and is not looked for again.
  s.loaded = true;
  s.root = root;
  std::string host;
  if (ResolveDevicePath(RegistryFile(), false, host) != ERROR_SUCCESS) return s;
  // A regular file only: a pipe in its place would hold the open for good.
  struct stat st;
  const int fd = files::OpenRegular(host, O_RDONLY, 0, st);
  if (fd < 0) return s;
  std::string text;
  char piece[8192];
  for (;;) {
    const ssize_t n = read(fd, piece, sizeof piece);
    // An interrupted read is repeated; otherwise it would pass for the end of the file and cut the
    // text short.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(piece, static_cast<size_t>(n));
  }
  close(fd);
  if (!Parse(text, s)) {
    // Parse may have added keys before it met the bad line.
    for (Key& k : s.roots) k = Key();
    std::rename(host.c_str(), (host + ".bad").c_str());  // keep it for inspection, start empty
  }
  return s;
}

// The predefined roots are fixed numbers and not entries of the handle table: 0x80000002 gives 2,
// HKLM. -1 means that the value has to be looked up as a handle.
int RootIndex(HKEY key) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  if (v >= 0x80000000u && v < 0x80000000u + kRootCount) return static_cast<int>(v - 0x80000000u);
  return -1;
}

// The key behind an HKEY (root or open key); null with err set.
Key* Lookup(Store& s, HKEY hkey, LONG& err, int* rootOut = nullptr,
            std::vector<std::wstring>* pathOut = nullptr) {
  // The node returned points into the tree, so it may be used only while g_lock is held and until
  // the key is removed. err is written on failure alone, so callers start it at ERROR_SUCCESS.
  int r = RootIndex(hkey);
  if (r >= 0) {
    if (rootOut) *rootOut = r;
    if (pathOut) pathOut->clear();
    return &s.roots[r];
  }
  auto obj = LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(hkey), KernelObject::Kind::Registry);
  if (!obj) {
    err = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  // The stored path is followed anew for each call. After a deletion it leads nowhere; if a key
  // has since been created at the same path, the handle reaches that one.
  Key* k = Walk(s.roots[obj->root], obj->path, false, nullptr);
  if (!k) {
    err = ERROR_KEY_DELETED;
    return nullptr;
  }
  if (rootOut) *rootOut = obj->root;
  if (pathOut) *pathOut = obj->path;
  return k;
}

LONG OpenOrCreate(HKEY key, LPCWSTR subKey, bool create, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  Store& s = Loaded();
  LONG err = ERROR_SUCCESS;
  int root;
  std::vector<std::wstring> path;
  // root and path receive the base key's position, from which the new handle's full path is built
  // below.
  Key* base = Lookup(s, key, err, &root, &path);
  if (!base) return err;
  std::vector<std::wstring> parts = SplitKeyPath(subKey);
  // The deepest existing key and the first missing name, so a failed save
  // can take back what this call created.
  Key* lastExisting = base;
  size_t firstNew = 0;
  for (; firstNew < parts.size(); ++firstNew) {
    auto it = lastExisting->subkeys.find(Fold(parts[firstNew]));
    if (it == lastExisting->subkeys.end()) break;
    lastExisting = it->second.get();
  }
  bool created = false;
  Key* k = Walk(*base, parts, create, &created);
  // An open stops at the first name that does not exist and leaves the tree as it was.
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (created && !Save(s)) {
    // Erasing the topmost new key removes everything created below it. If "Software" exists and
    // "Software\A\B" was asked for, lastExisting is Software and firstNew is 1, so erasing A takes
    // B with it.
    lastExisting->subkeys.erase(Fold(parts[firstNew]));
    return ERROR_WRITE_FAULT;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  // The handle stores the path from the root, so it does not depend on the base key's handle
  // staying open.
  path.insert(path.end(), parts.begin(), parts.end());
  *result = reinterpret_cast<HKEY>(InsertHandle(std::make_shared<KeyObject>(root, path)));
  return ERROR_SUCCESS;
}

// Hands a stored value to the caller: string types as wchar_t text.
LONG GiveValue(const Value& v, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  // The type is reported even when the data turns out not to fit.
  if (type) *type = v.type;
  std::string bytes = v.data;
  if (IsStringType(v.type)) {
    // Sizes given to the caller are those of the converted text and not of the stored bytes: with
    // a 4-byte wchar_t, "AB" and its NUL take 6 bytes in storage and 12 here.
    std::wstring text = Utf16LeToWide(v.data.data(), v.data.size());
    bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  }
  // Without cbData the buffer's size is unknown, so it may be null only when no data is asked for.
  if (!cbData) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (!data) {
    *cbData = needed;
    return ERROR_SUCCESS;
  }
  // Nothing is copied when the buffer is too small; the caller gets the needed size and can try
  // again.
  if (*cbData < needed) {
    *cbData = needed;
    return ERROR_MORE_DATA;
  }
  std::copy(bytes.begin(), bytes.end(), data);
  // A string stored without its NUL still reaches the caller terminated when there is room.
  if (IsStringType(v.type) && *cbData >= needed + sizeof(wchar_t) &&
      (needed == 0 || reinterpret_cast<const wchar_t*>(bytes.data())[needed / sizeof(wchar_t) - 1] != 0)) {
    // The added NUL is not counted in *cbData. With a 4-byte wchar_t, "AB" stored without a NUL
    // needs 8 bytes, and a buffer of at least 12 receives the terminator too.
    wchar_t nul = 0;
    std::copy(reinterpret_cast<const char*>(&nul), reinterpret_cast<const char*>(&nul) + sizeof nul,
              data + needed);
  }
  *cbData = needed;
  return ERROR_SUCCESS;
}

}  // namespace

namespace registry {
// Drops the tree without saving it, so the next access reads the file again.
void ReloadForTest() {
  std::lock_guard<std::mutex> guard(g_lock);
  Store& s = TheStore();
  for (Key& k : s.roots) k = Key();
  s.loaded = false;
}
}  // namespace registry

}  // namespace platform

using namespace platform;

// The options and the access mask are ignored. A missing key gives ERROR_FILE_NOT_FOUND.
LONG RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  return OpenOrCreate(key, subKey, false, result, nullptr);
}

// Opens the key if it exists and otherwise creates it with any missing parents; disposition tells
// which happened. Class, options, access mask and security attributes are ignored.
LONG RegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                    PHKEY result, LPDWORD disposition) {
  return OpenOrCreate(key, subKey, true, result, disposition);
}

LONG RegCloseKey(HKEY key) {
  // Predefined roots have no handle to release, so closing one succeeds and it remains usable.
  if (RootIndex(key) >= 0) return ERROR_SUCCESS;
  HANDLE h = reinterpret_cast<HANDLE>(key);
  // The kind is checked first, so a file or other handle passed here is not closed.
  if (!LookupHandleAs<KeyObject>(h, KernelObject::Kind::Registry)) return ERROR_INVALID_HANDLE;
  return RemoveHandle(h) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY key) {
  std::lock_guard<std::mutex> guard(g_lock);
  Store& s = Loaded();
  LONG err = ERROR_SUCCESS;
  if (!Lookup(s, key, err)) return err;
  // Changes are saved as they are made, so this writes the whole tree once more, whichever key was
  // given.
  return Save(s) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  std::lock_guard<std::mutex> guard(g_lock);
  Store& s = Loaded();
  LONG err = ERROR_SUCCESS;
  Key* k = Lookup(s, key, err);
  if (!k) return err;
  // A null name and an empty one both mean the key's unnamed value.
  auto it = k->values.find(Fold(valueName ? valueName : L""));
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  return GiveValue(it->second, type, data, cbData);
}

LONG RegSetValueEx(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
  if (!data && cbData > 0) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_lock);
  Store& s = Loaded();
  LONG err = ERROR_SUCCESS;
  Key* k = Lookup(s, key, err);
  if (!k) return err;
  Value v;
  v.name = valueName ? valueName : L"";
  v.type = type;
  if (IsStringType(type)) {
    // Rounds down to whole characters: with a 4-byte wchar_t, 10 bytes give two characters and the
    // last two bytes are dropped. NULs inside the text are kept, as REG_MULTI_SZ needs them
    // between its strings.
    std::wstring text(cbData / sizeof(wchar_t), L'\0');
    std::copy(data, data + text.size() * sizeof(wchar_t), reinterpret_cast<BYTE*>(&text[0]));
    v.data = WideToUtf16Le(text);
  } else if (cbData > 0) {
    v.data.assign(reinterpret_cast<const char*>(data), cbData);
  }
  std::wstring folded = Fold(v.name);
  auto old = k->values.find(folded);
  if (old != k->values.end()) v.name = old->second.name;  // keep the first spelling
  // A copy of all the key's values, so that one swap undoes both a replaced and a newly added
  // value.
  std::map<std::wstring, Value> before = k->values;
  k->values[folded] = v;
  if (!Save(s)) {
    k->values.swap(before);
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, LPCWSTR valueName) {
  std::lock_guard<std::mutex> guard(g_lock);
  Store& s = Loaded();
  LONG err = ERROR_SUCCESS;
  Key* k = Lookup(s, key, err);
  if (!k) return err;
  auto it = k->values.find(Fold(valueName ? valueName : L""));
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  // Copied before the erase, which destroys the stored value, so that it can be put back if saving
  // fails.
  Value old = it->second;
  k->values.erase(it);
  if (!Save(s)) {
    k->values[Fold(old.name)] = old;
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY key, LPCWSTR subKey) {
  std::vector<std::wstring> parts = SplitKeyPath(subKey);
  if (parts.empty()) return ERROR_INVALID_PARAMETER;  // a key does not delete itself
  std::lock_guard<std::mutex> guard(g_lock);
  Store& s = Loaded();
  LONG err = ERROR_SUCCESS;
  Key* base = Lookup(s, key, err);
  if (!base) return err;
  std::wstring last = parts.back();
  parts.pop_back();
  Key* parent = Walk(*base, parts, false, nullptr);
  if (!parent) return ERROR_FILE_NOT_FOUND;
  auto it = parent->subkeys.find(Fold(last));
  if (it == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
  // The branch is moved out and not destroyed yet, so a failed save can put it back with all its
  // subkeys. After a successful one it is freed on return, and handles still open on it get
  // ERROR_KEY_DELETED.
  std::unique_ptr<Key> removed = std::move(it->second);
  parent->subkeys.erase(it);
  if (!Save(s)) {
    parent->subkeys[Fold(last)] = std::move(removed);
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPWSTR keyClass,
                  LPDWORD cchClass, PFILETIME lastWriteTime) {
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_lock);
  Store& s = Loaded();
  LONG err = ERROR_SUCCESS;
  Key* k = Lookup(s, key, err);
  if (!k) return err;
  // The index follows the map's order, by folded name. Adding or deleting a key between calls can
  // shift the positions after it.
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  std::advance(it, index);
  const std::wstring& n = it->second->name;
  // The size includes the NUL on input and in the ERROR_MORE_DATA answer, but not on success:
  // "Soft" needs room for 5 and reports 4.
  if (*cchName <= n.size()) {
    *cchName = static_cast<DWORD>(n.size() + 1);
    return ERROR_MORE_DATA;
  }
  wmemcpy(name, n.c_str(), n.size() + 1);
  *cchName = static_cast<DWORD>(n.size());
  if (keyClass && cchClass && *cchClass > 0) keyClass[0] = 0;
  // Neither a class nor a write time is stored, so the class comes back empty and the time as
  // zero.
  if (cchClass) *cchClass = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD, LPDWORD type,
                  LPBYTE data, LPDWORD cbData) {
  if (!valueName || !cchValueName) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_lock);
  Store& s = Loaded();
  LONG err = ERROR_SUCCESS;
  Key* k = Lookup(s, key, err);
  if (!k) return err;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->values.begin();
  std::advance(it, index);
  const std::wstring& n = it->second.name;
  // A name that doesn't fit ends the call before the data is looked at, so type and cbData stay
  // unchanged.
  if (*cchValueName <= n.size()) {
    *cchValueName = static_cast<DWORD>(n.size() + 1);
    return ERROR_MORE_DATA;
  }
  wmemcpy(valueName, n.c_str(), n.size() + 1);
  *cchValueName = static_cast<DWORD>(n.size());
  // The name has already been delivered here, even if the data then doesn't fit and
  // ERROR_MORE_DATA is returned. In that case cchValueName holds the length without the NUL and
  // must be set again before a retry.
  return GiveValue(it->second, type, data, cbData);
}
