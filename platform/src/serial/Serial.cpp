/*
 * Serial.cpp — the serial-port functions of the device API, the port map and
 * the one-open-per-port rule.
 */
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "../files/FileInternal.h"
#include "NmeaReplay.h"
#include "SerialPort.h"
#include "platform/DevicePath.h"
#include "platform/Kernel.h"
#include "platform/Serial.h"

namespace platform {
namespace serial {
namespace {

// Guards both g_portMap and g_openPorts. It is held only for short lookups and edits, never while
// a device is opened or a file read.
std::mutex g_mapLock;
std::map<int, std::string> g_portMap;
std::set<int> g_openPorts;  // ports with an open handle

// The port object of a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<SerialPort> PortOf(HANDLE h) {
  std::shared_ptr<SerialPort> port = LookupHandleAs<SerialPort>(h, KernelObject::Kind::Serial);
  if (!port) SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

// Turns an error code into the BOOL convention of the API; the last error is left untouched on
// success.
BOOL Result(DWORD error) {
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

}  // namespace

// The device tree's own port map "\Drivers\serial.txt" ("COM6=nmea-replay:
// \SDMMC\drive.nmea"): only replays, whose logs lie inside the root.  A
// map that is no regular file (a pipe) maps nothing and is never waited on.
static std::string ReplayOfDeviceTree(int port) {
  std::string host, text;
  if (ResolveDevicePath(L"\\Drivers\\serial.txt", false, host) != ERROR_SUCCESS) return std::string();
  if (files::ReadRegular(host, text) != 0) return std::string();
  std::istringstream in(text);
  // The "=" belongs to the key, so the line for COM12 does not match a search for COM1.
  const std::string key = "COM" + std::to_string(port) + "=";
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size(), key) != 0) continue;
    const std::string value = line.substr(key.size());
    // The first line with the key decides: if its value is no replay the result is empty, and
    // later lines for the same port are not looked at.
    return value.compare(0, std::strlen(kReplayPrefix), kReplayPrefix) == 0 ? value : std::string();
  }
  return std::string();
}

// An empty hostDevice removes the entry, which lets the environment variable or the device tree's
// map decide again.
void MapPort(int port, const std::string& hostDevice) {
  std::lock_guard<std::mutex> lock(g_mapLock);
  if (hostDevice.empty()) {
    g_portMap.erase(port);
  } else {
    g_portMap[port] = hostDevice;
  }
}

// The first source that knows the port wins: MapPort's table, then the environment variable, then
// the device tree's map. A variable that is set but empty still counts, so the map file is not
// read and OpenPort finds no device.
std::string HostDeviceOf(int port) {
  {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = g_portMap.find(port);
    if (it != g_portMap.end()) return it->second;
  }
  std::string name = "CORVANE_COM" + std::to_string(port);
  const char* env = std::getenv(name.c_str());
  if (env) return std::string(env);
  return ReplayOfDeviceTree(port);
}

// Parses "COM" in either case, one to three digits up to 255 and an optional colon: "com6:" gives
// 6, while "COM256", "COM0006" and "COM6x" give -1. The || chain stops at the first mismatch, so a
// shorter name is not read past its terminator.
int PortNumberOf(const wchar_t* name) {
  if (!name) return -1;
  if ((name[0] != L'C' && name[0] != L'c') || (name[1] != L'O' && name[1] != L'o') ||
      (name[2] != L'M' && name[2] != L'm')) {
    return -1;
  }
  int port = 0;
  int digits = 0;
  const wchar_t* p = name + 3;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    // Three digits at most keep port at 999 or below, so the sum cannot overflow before the range
    // test.
    if (++digits > 3) return -1;
    port = port * 10 + (*p - L'0');
  }
  if (digits == 0 || port > 255) return -1;
  if (*p == L':') ++p;
  return *p == L'\0' ? port : -1;
}

// Called when an open fails after the number was reserved, and by SerialPort::OnHandleClosed. It
// takes g_mapLock, so the caller must not hold it.
void ReleasePortNumber(int port) {
  std::lock_guard<std::mutex> lock(g_mapLock);
  g_openPorts.erase(port);
}

// The "COM" stream-device opener of CreateFile.
DWORD OpenPort(const std::wstring& name, DWORD, DWORD, std::shared_ptr<StreamObject>& obj) {
  std::wstring bare = name;
  size_t slash = bare.find_last_of(L'\\');
  // Keeps only the part after the last backslash, so a name with a path in front is parsed like
  // the bare one.
  if (slash != std::wstring::npos) bare = bare.substr(slash + 1);
  int port = PortNumberOf(bare.c_str());
  std::string device = port >= 0 ? HostDeviceOf(port) : std::string();
  if (device.empty()) return ERROR_FILE_NOT_FOUND;
  {
    std::lock_guard<std::mutex> lock(g_mapLock);
    // Reserves the number before the device is opened, so of two threads opening the same port one
    // gets ERROR_ACCESS_DENIED. The lock is dropped before the slow open; the reservation alone
    // keeps others out.
    if (!g_openPorts.insert(port).second) return ERROR_ACCESS_DENIED;
  }
  DWORD error = ERROR_SUCCESS;
  const size_t prefix = std::strlen(kReplayPrefix);
  std::shared_ptr<SerialPort> port_ = device.compare(0, prefix, kReplayPrefix) == 0
                                          ? OpenReplayPort(port, device.substr(prefix), &error)
                                          : SerialPort::Open(port, device, &error);
  if (!port_) {
    // Gives the reservation back; otherwise the port would stay refused after one failed open.
    ReleasePortNumber(port);
    return error;
  }
  obj = port_;
  return ERROR_SUCCESS;
}

namespace {
// Registers the opener during static initialisation; the comma expression only supplies a value
// for the constant.
const bool g_registered = (RegisterStreamDevice(L"COM", &OpenPort), true);
}  // namespace

}  // namespace serial
}  // namespace platform

using platform::serial::PortOf;
using platform::serial::Result;

BOOL GetCommState(HANDLE h, LPDCB dcb) {
  auto port = PortOf(h);
  if (!port) return FALSE;
  if (!dcb) return Result(ERROR_INVALID_PARAMETER);
  return Result(port->GetState(*dcb));
}

BOOL SetCommState(HANDLE h, LPDCB dcb) {
  auto port = PortOf(h);
  if (!port) return FALSE;
  if (!dcb) return Result(ERROR_INVALID_PARAMETER);
  return Result(port->SetState(*dcb));
}

BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  auto port = PortOf(h);
  if (!port) return FALSE;
  if (!timeouts) return Result(ERROR_INVALID_PARAMETER);
  port->GetTimeouts(*timeouts);
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  auto port = PortOf(h);
  if (!port) return FALSE;
  if (!timeouts) return Result(ERROR_INVALID_PARAMETER);
  port->SetTimeouts(*timeouts);
  return TRUE;
}

BOOL SetCommMask(HANDLE h, DWORD eventMask) {
  auto port = PortOf(h);
  if (!port) return FALSE;
  port->SetMask(eventMask);
  return TRUE;
}

BOOL GetCommMask(HANDLE h, LPDWORD eventMask) {
  auto port = PortOf(h);
  if (!port) return FALSE;
  if (!eventMask) return Result(ERROR_INVALID_PARAMETER);
  *eventMask = port->GetMask();
  return TRUE;
}

BOOL WaitCommEvent(HANDLE h, LPDWORD eventMask, LPOVERLAPPED overlapped) {
  auto port = PortOf(h);
  if (!port) return FALSE;
  // Overlapped waits are refused: the call blocks the calling thread until an event or a release.
  if (!eventMask || overlapped) return Result(ERROR_INVALID_PARAMETER);
  return Result(port->WaitEvent(*eventMask));
}

BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
  auto port = PortOf(h);
  if (!port) return FALSE;
  DWORD in = 0, out = 0;
  port->QueueStatus(in, out);
  // No line errors are reported, so the mask is zero. Both out pointers are optional.
  if (errors) *errors = 0;
  if (stat) {
    std::memset(stat, 0, sizeof *stat);
    stat->cbInQue = in;
    stat->cbOutQue = out;
  }
  return TRUE;
}

BOOL PurgeComm(HANDLE h, DWORD flags) {
  auto port = PortOf(h);
  if (!port) return FALSE;
  return Result(port->Purge(flags));
}

BOOL SetupComm(HANDLE h, DWORD inQueue, DWORD outQueue) {
  (void)inQueue;
  (void)outQueue;
  // The queue sizes are ignored; only the handle is checked.
  return PortOf(h) ? TRUE : FALSE;
}
