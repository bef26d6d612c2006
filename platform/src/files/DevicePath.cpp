// Device paths → host paths inside the device root, with the device file
// system's case-insensitive names and no way out of the root.

#include "platform/DevicePath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "FileInternal.h"
#include "platform/Cp936.h"
#include "platform/Kernel.h"

namespace platform {
namespace {

std::mutex g_rootLock;
std::string g_root;             // absolute, no trailing '/'; empty until first use
std::string g_commandLineRoot;  // from --device-root

std::string MakeAbsolute(const std::string& dir) {
  std::string path = dir.empty() ? std::string(".") : dir;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  // Lexical clean-up: drop "." and empty components, apply "..".
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

void MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
  }
}

// Splits a device path into its components; refuses drive letters, "..",
// NULs and characters the device's file system does not allow in names.
DWORD SplitDevicePath(const std::wstring& path, std::vector<std::wstring>& parts) {
  if (path.empty()) return ERROR_BAD_PATHNAME;
  if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && path[j] != L'\\' && path[j] != L'/') ++j;
    std::wstring part = path.substr(i, j - i);
    if (part == L"..") return ERROR_BAD_PATHNAME;
    if (!part.empty() && part != L".") {
      for (wchar_t c : part) {
        if (c == 0 || c == L':') return ERROR_BAD_PATHNAME;  // drive letters, stream names
        if (c < 0x20 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'*' || c == L'?')
          return ERROR_INVALID_NAME;
      }
      // The device's file system ignores trailing dots and spaces of a name.
      while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
      if (part.empty()) return ERROR_INVALID_NAME;
      parts.push_back(part);
    }
    i = j + 1;
  }
  return ERROR_SUCCESS;
}

// The entry of folder dir whose name matches name: the exact spelling first,
// else the one case-insensitive match.  Empty when there is none (or when
// several differ only in case).  *exact is set when the exact spelling was
// found, with its lstat in *st, so the caller need not ask again.
std::string FindEntry(const std::string& dir, const std::string& nameUtf8, const std::wstring& name,
                      struct stat* st = nullptr, bool* exact = nullptr) {
  struct stat own;
  if (!st) st = &own;
  if (exact) *exact = false;
  if (lstat((dir + "/" + nameUtf8).c_str(), st) == 0) {
    if (exact) *exact = true;
    return nameUtf8;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return std::string();
  std::string found;
  int matches = 0;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (files::EqualsNoCase(Utf8ToWide(e->d_name), name)) {
      found = e->d_name;
      ++matches;
    }
  }
  closedir(d);
  return matches == 1 ? found : std::string();
}

// The program's own folder exists on every device; make it when a root is
// first used, unless some spelling of it is already there.
void EnsureProgramFolder(const std::string& root) {
  std::string name = WideToUtf8(kProgramDeviceFolder + 1);
  if (FindEntry(root, name, kProgramDeviceFolder + 1).empty()) mkdir((root + "/" + name).c_str(), 0777);
}

// The value of --device-root DIR or --device-root=DIR in the command line
// the process was started with; "" when it has none.
std::string RootFromProcessCommandLine() {
  FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (!f) return "";
  std::string all;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
  std::fclose(f);
  static const std::string kOption = "--device-root";
  std::vector<std::string> args;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\0', at);
    args.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == kOption && i + 1 < args.size()) return args[i + 1];
    if (args[i].compare(0, kOption.size() + 1, kOption + "=") == 0) return args[i].substr(kOption.size() + 1);
  }
  return "";
}

}  // namespace

void SetDeviceRoot(const std::string& hostDir) {
  std::string root = MakeAbsolute(hostDir);
  MakeFolders(root);
  EnsureProgramFolder(root);
  std::lock_guard<std::mutex> guard(g_rootLock);
  g_root = root;
}

std::string GetDeviceRoot() {
  std::lock_guard<std::mutex> guard(g_rootLock);
  if (g_root.empty()) {
    const char* env = getenv("CORVANE_DEVICE_ROOT");
    // A library may use the root while it loads, before main has handed
    // the command line to ParseCommandLine: the option is then read from
    // the process's own command line, so it decides either way.
    if (g_commandLineRoot.empty() && !(env && *env)) g_commandLineRoot = RootFromProcessCommandLine();
    std::string dir = env && *env ? env : !g_commandLineRoot.empty() ? g_commandLineRoot : "./device";
    g_root = MakeAbsolute(dir);
    MakeFolders(g_root);
    EnsureProgramFolder(g_root);
  }
  return g_root;
}

void ParseCommandLine(int& argc, char** argv) {
  static const char kOption[] = "--device-root";
  const size_t optLen = sizeof kOption - 1;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, kOption) == 0 && i + 1 < argc) {
      std::lock_guard<std::mutex> guard(g_rootLock);
      g_commandLineRoot = argv[++i];
      continue;
    }
    if (strncmp(arg, kOption, optLen) == 0 && arg[optLen] == '=') {
      std::lock_guard<std::mutex> guard(g_rootLock);
      g_commandLineRoot = arg + optLen + 1;
      continue;
    }
    argv[out++] = argv[i];
  }
  if (out < argc) argv[out] = nullptr;
  argc = out;
}

DWORD ResolveDevicePath(const std::wstring& devicePath, bool forCreate, std::string& hostPath) {
  std::vector<std::wstring> parts;
  DWORD err = SplitDevicePath(devicePath, parts);
  if (err != ERROR_SUCCESS) return err;
  std::string root = GetDeviceRoot();
  std::string cur = root == "/" ? std::string() : root;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    std::string utf8 = WideToUtf8(parts[i]);
    if (utf8.size() > NAME_MAX) return ERROR_FILENAME_EXCED_RANGE;
    struct stat st = {};
    bool exact = false;
    std::string entry = FindEntry(cur.empty() ? "/" : cur, utf8, parts[i], &st, &exact);
    if (entry.empty()) {
      if (!last) return ERROR_PATH_NOT_FOUND;
      if (!forCreate) return ERROR_FILE_NOT_FOUND;
      cur += "/" + utf8;  // a new name keeps its spelling
      break;
    }
    cur += "/" + entry;
    if (!exact && lstat(cur.c_str(), &st) != 0)
      return last && forCreate ? ERROR_SUCCESS : files::ErrnoToError(errno);
    if (S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;  // a link could lead out of the root
    if (!last && !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  }
  hostPath = cur.empty() ? "/" : cur;
  return ERROR_SUCCESS;
}

bool DeviceToHost(const std::wstring& devicePath, bool forCreate, std::string& hostPath) {
  DWORD err = ResolveDevicePath(devicePath, forCreate, hostPath);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return false;
  }
  return true;
}

bool HostToDevice(const std::string& hostPath, std::wstring& devicePath) {
  std::string root = GetDeviceRoot();
  std::string path = MakeAbsolute(hostPath);
  std::string rest;
  if (path == root) {
    rest = "";
  } else if (root == "/") {
    rest = path.substr(1);
  } else if (path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
    rest = path.substr(root.size() + 1);
  } else {
    return false;
  }
  std::wstring dev = L"\\" + Utf8ToWide(rest);
  for (wchar_t& c : dev) {
    if (c == L'/') c = L'\\';
  }
  devicePath = dev;
  return true;
}

}  // namespace platform
