// Libraries loaded by name from the program folder only, through dlopen with
// a full path (so the dynamic loader's search path is never consulted).

#include "platform/Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "FileInternal.h"
#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "platform/Kernel.h"
#include "platform/Resource.h"

namespace platform {
namespace {

// LoadLibrary turns a device name into a host file in the program folder, opens it and records it
// under its dlopen handle. The other calls look handles up in that table, so an unknown one is
// refused before it reaches dlsym or dlclose. The program itself has a marker handle outside the
// table, and resource packs are passed on to the resources functions. One mutex guards both the
// table and the folder setting.
struct Module {
  void* dl;
  std::wstring deviceName;  // "\APP\Encrypt.dll"
  int refs;
};

struct Modules {
  std::mutex lock;
  std::string programFolder;       // set by SetProgramFolder; empty: the executable's folder
  std::map<void*, Module> loaded;  // keyed by the dlopen handle, which is the HMODULE
};

Modules& State() {
  static Modules* m = new Modules;  // libraries may be freed during exit
  return *m;
}

// A distinct non-null handle for the program itself.
char g_programTag;
HMODULE ProgramHandle() { return reinterpret_cast<HMODULE>(&g_programTag); }

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no NUL, so the string is built from the returned length. Failure gives an
  // empty path.
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::string DefaultProgramFolder() {
  std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  // "/opt/app/game" gives "/opt/app". A path without a slash, or with just the leading one, gives
  // "/".
  return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
}

// The caller must hold m.lock, because programFolder can be changed by SetProgramFolder.
std::string FolderLocked(Modules& m) {
  return m.programFolder.empty() ? DefaultProgramFolder() : m.programFolder;
}

// The bare library name of fileName ("Encrypt.dll" or "\APP\Encrypt.dll"),
// or empty when the name has another folder or is not a plain name.
std::wstring BareName(const std::wstring& fileName) {
  std::wstring name = fileName;
  size_t sep = name.find_last_of(L"\\/");
  if (sep != std::wstring::npos) {
    std::wstring folder = name.substr(0, sep);
    // The entire part before the last separator must equal the program folder, so a subfolder
    // below it is refused too.
    if (!files::EqualsNoCase(folder, kProgramDeviceFolder)) return std::wstring();
    name = name.substr(sep + 1);
  }
  // No separator is left at this point; with "." and ".." refused as well, the name stands for an
  // entry directly in the program folder. An embedded NUL would end the host path early when it is
  // passed as a C string.
  if (name.empty() || name == L"." || name == L".." || name.find(L':') != std::wstring::npos ||
      name.find(L'\0') != std::wstring::npos)
    return std::wstring();
  return name;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void SetProgramFolder(const std::string& hostDir) {
  Modules& m = State();
  std::lock_guard<std::mutex> guard(m.lock);
  // Trailing slashes are dropped because callers append one, but a lone "/" is kept. An empty
  // hostDir brings back the executable's folder.
  m.programFolder = hostDir;
  while (m.programFolder.size() > 1 && m.programFolder.back() == '/') m.programFolder.pop_back();
}

std::string GetProgramFolder() {
  Modules& m = State();
  std::lock_guard<std::mutex> guard(m.lock);
  return FolderLocked(m);
}

}  // namespace platform

using namespace platform;

HMODULE LoadLibrary(LPCWSTR fileName) {
  std::wstring name = fileName ? BareName(fileName) : std::wstring();
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // "Encrypt.dll" gives the stem "Encrypt", tried as "libEncrypt.so" and then as "Encrypt.so". The
  // request's spelling is kept, so on a case-sensitive host it must match the file's. A name that
  // is just ".dll" keeps it, as the stem would be empty.
  std::wstring stem = name;
  if (stem.size() > 4 && files::EqualsNoCase(stem.substr(stem.size() - 4), L".dll"))
    stem.resize(stem.size() - 4);
  Modules& m = State();
  std::lock_guard<std::mutex> guard(m.lock);
  std::string folder = FolderLocked(m);
  std::string utf8 = WideToUtf8(stem);
  std::string path = folder + "/lib" + utf8 + ".so";
  if (!IsRegularFile(path)) path = folder + "/" + utf8 + ".so";
  if (!IsRegularFile(path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // RTLD_NOW makes a missing symbol fail the load here and not at a later call. RTLD_LOCAL keeps
  // the library's symbols from resolving those of libraries loaded afterwards.
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // dlopen returns the same handle for a library that is already open, so a second load finds the
  // entry and raises refs to 2.
  auto it = m.loaded.find(dl);
  if (it != m.loaded.end()) {
    ++it->second.refs;
    dlclose(dl);  // one dlopen reference per module entry
  } else {
    m.loaded[dl] = Module{dl, std::wstring(kProgramDeviceFolder) + L"\\" + name, 1};
  }
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HMODULE>(dl);
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return LoadLibrary(Cp936ToWide(fileName).c_str());
}

HMODULE LoadLibraryEx(LPCWSTR fileName, HANDLE, DWORD flags) {
  // A pack's handle is not entered in the module table, which is why FreeLibrary and
  // GetModuleFileName ask the resources functions before they search it.
  if (flags & LOAD_LIBRARY_AS_DATAFILE) return resources::OpenPack(fileName);
  return LoadLibrary(fileName);
}

FARPROC GetProcAddressA(HMODULE module, LPCSTR procName) {
  // By Windows convention a value below 0x10000 is an ordinal and not a pointer, so it must be
  // refused before it is read as text.
  if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  Modules& m = State();
  void* dl;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    if (module == ProgramHandle()) {
      // A null dl stands for the program itself and selects RTLD_DEFAULT below. Libraries loaded
      // above are opened RTLD_LOCAL, so that search does not reach them by itself.
      dl = nullptr;
    } else {
      auto it = m.loaded.find(reinterpret_cast<void*>(module));
      if (it == m.loaded.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      dl = it->second.dl;
    }
  }
  void* sym = dl ? dlsym(dl, procName) : dlsym(RTLD_DEFAULT, procName);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) { return GetProcAddressA(module, procName); }

FARPROC GetProcAddress(HMODULE module, LPCWSTR procName) {
  // The test has to be repeated here, since the conversion to UTF-8 reads procName before
  // GetProcAddressA could check it.
  if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return GetProcAddressA(module, WideToUtf8(procName).c_str());
}

BOOL FreeLibrary(HMODULE module) {
  // Freeing the program's own handle succeeds without any effect.
  if (module == ProgramHandle() || resources::ClosePack(module)) return TRUE;
  Modules& m = State();
  std::lock_guard<std::mutex> guard(m.lock);
  auto it = m.loaded.find(reinterpret_cast<void*>(module));
  if (it == m.loaded.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // refs counts the LoadLibrary calls, while the entry holds a single dlopen reference. After two
  // loads the first free just lowers refs to 1; the second closes the library and drops the entry,
  // so the handle is refused from then on.
  if (--it->second.refs == 0) {
    dlclose(it->second.dl);
    m.loaded.erase(it);
  }
  return TRUE;
}

HMODULE GetModuleHandle(LPCWSTR moduleName) {
  // As with the matches found below, no reference is added, so the result must not be passed to
  // FreeLibrary.
  if (!moduleName) return ProgramHandle();
  std::wstring name = BareName(moduleName);
  Modules& m = State();
  std::lock_guard<std::mutex> guard(m.lock);
  for (const auto& kv : m.loaded) {
    const std::wstring& loaded = kv.second.deviceName;
    std::wstring loadedName = loaded.substr(loaded.find_last_of(L'\\') + 1);
    auto stem = [](std::wstring s) {
      if (s.size() > 4 && files::EqualsNoCase(s.substr(s.size() - 4), L".dll")) s.resize(s.size() - 4);
      return s;
    };
    // Both sides are compared without ".dll" and without case, so "encrypt" finds
    // "\APP\Encrypt.dll". A name that BareName refused is empty and matches nothing.
    if (!name.empty() && files::EqualsNoCase(stem(loadedName), stem(name)))
      return reinterpret_cast<HMODULE>(kv.first);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileName(HMODULE module, LPWSTR fileName, DWORD size) {
  std::wstring path;
  if (!module || module == ProgramHandle()) {
    std::string exe = ExecutablePath();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is kept; this
    // also holds for an empty path.
    std::string base = exe.substr(exe.rfind('/') + 1);
    std::wstring name = Utf8ToWide(base);
    // Host programs usually have no extension, so "game" is reported as "game.exe", as a device
    // program would expect.
    if (name.size() < 4 || !files::EqualsNoCase(name.substr(name.size() - 4), L".exe")) name += L".exe";
    path = std::wstring(kProgramDeviceFolder) + L"\\" + name;
  } else if (!resources::PackPath(module, path)) {
    Modules& m = State();
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.loaded.find(reinterpret_cast<void*>(module));
    if (it == m.loaded.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = it->second.deviceName;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The strict comparison leaves room for the NUL. A path that doesn't fit is cut to size - 1
  // characters and size is returned, so a result equal to size tells the caller of the cut.
  if (path.size() < size) {
    wmemcpy(fileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
  }
  wmemcpy(fileName, path.c_str(), size - 1);
  fileName[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
