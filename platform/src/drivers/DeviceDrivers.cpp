/*
 * DeviceDrivers.cpp — the simulated backlight, battery and keyboard drivers,
 * the state-file helpers all simulated drivers share, and DeviceIoControl
 * (see DeviceDrivers.h; the sensor drivers are in SensorDrivers.cpp).
 *
 * A driver's state lives in its file only, so tests and the demo steer a
 * driver by writing the file and every request sees the latest values.
 */
#include "platform/DeviceDrivers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../files/FileInternal.h"
#include "../files/StreamDevice.h"
#include "../kernel/Handles.h"
#include "../ui/DisplaySdl.h"
#include "DriverState.h"
#include "platform/DevicePath.h"
#include "platform/Kernel.h"
#include "platform/Window.h"

namespace platform {
namespace drivers {

std::mutex& Lock() {
  static std::mutex lock;  // serialises every read-modify-write of a state file
  return lock;
}

std::string HostOf(const std::wstring& devicePath, bool forCreate) {
  std::string host;
  return ResolveDevicePath(devicePath, forCreate, host) == ERROR_SUCCESS ? host : std::string();
}

std::wstring StateFile(const std::wstring& driver) { return L"\\Drivers\\" + driver + L".txt"; }

bool ReadState(const std::wstring& driver, Lines& lines) {
  const std::string host = HostOf(StateFile(driver), false);
  // Regular files only, opened without waiting: a pipe in a state file's
  // place is a missing driver, not a start-up that waits for a writer.
  std::string text;
  if (host.empty() || files::ReadRegular(host, text) != 0) return false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return true;
}

bool WriteState(const std::wstring& driver, const Lines& lines) {
  const std::string host = HostOf(StateFile(driver), false);
  if (host.empty()) return false;
  std::string text;
  for (const auto& kv : lines) text += kv.first + '=' + kv.second + '\n';
  // Most requests leave the state as it was; a truncating rewrite of the
  // same bytes would still cost the file system a flush.
  std::string old;
  if (files::ReadRegular(host, old) == 0 && old == text) return true;
  struct stat st;
  const int fd = files::OpenRegular(host, O_WRONLY | O_CREAT, 0666, st);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, 0) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && ok;
}

long long Value(const Lines& lines, const std::string& key, long long def) {
  for (const auto& kv : lines) {
    if (kv.first == key) return std::strtoll(kv.second.c_str(), nullptr, 0);
  }
  return def;
}

bool HasKey(const Lines& lines, const std::string& key) {
  for (const auto& kv : lines) {
    if (kv.first == key) return true;
  }
  return false;
}

void SetValue(Lines& lines, const std::string& key, long long value) {
  for (auto& kv : lines) {
    if (kv.first == key) {
      kv.second = std::to_string(value);
      return;
    }
  }
  lines.emplace_back(key, std::to_string(value));
}

std::string Hex(const void* data, DWORD size) {
  std::string s;
  char b[3];
  for (DWORD i = 0; data && i < size; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(data)[i]);
    s += b;
  }
  return s;
}

void LogRequest(const std::wstring& driver, DWORD code, const void* in, DWORD inSize, const void* out,
                DWORD outSize) {
  const std::string host = HostOf(L"\\Drivers\\requests.log", true);
  if (host.empty()) return;
  char codeText[16];
  std::snprintf(codeText, sizeof codeText, "0x%X", static_cast<unsigned>(code));
  const std::string line = std::string(driver.begin(), driver.end()) + ' ' + codeText + " in=" + Hex(in, inSize) +
                           " out=" + Hex(out, outSize) + '\n';
  // The compass alone asks a few times a second: a long emulator run keeps
  // the last 1 MiB or so, the older lines in requests.log.1.  One open and
  // one write a request, the size from the open file.  A regular file only:
  // a pipe there without a reader would hold the open.
  struct stat st;
  int fd = files::OpenRegular(host, O_WRONLY | O_CREAT | O_APPEND, 0666, st);
  if (fd < 0) return;
  if (static_cast<uintmax_t>(st.st_size) >= kRequestLogBytes) {
    close(fd);
    std::error_code ec;
    std::filesystem::rename(host, host + ".1", ec);
    fd = files::OpenRegular(host, O_WRONLY | O_CREAT | O_APPEND, 0666, st);
    if (fd < 0) return;
  }
  if (write(fd, line.data(), line.size()) < 0) {
    // a log only tests read: nothing to tell
  }
  close(fd);
}

uint32_t U32(const void* in) {
  uint32_t v;
  std::memcpy(&v, in, 4);
  return v;
}

}  // namespace drivers

namespace {

using namespace drivers;

class DriverObject : public StreamObject {
 public:
  explicit DriverObject(std::wstring driver) : StreamObject(Kind::Device), driver_(std::move(driver)) {}

  DWORD Read(void*, DWORD, DWORD* done) override {
    *done = 0;
    return ERROR_NOT_SUPPORTED;
  }
  DWORD Write(const void*, DWORD, DWORD* done) override {
    *done = 0;
    return ERROR_NOT_SUPPORTED;
  }

  DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    std::lock_guard<std::mutex> guard(Lock());
    *returned = 0;
    Lines state;
    if (!ReadState(driver_, state)) return ERROR_FILE_NOT_FOUND;
    DWORD written = 0;
    const DWORD err = Handle(code, in, inSize, out, outSize, state, &written);
    if (err == ERROR_SUCCESS) {
      *returned = written;
      LogRequest(driver_, code, in, inSize, out, written);
    }
    return err;
  }

 private:
  // The backlight, battery and keyboard take inputs only, but for the
  // backlight's device-information reply.
  DWORD Handle(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, Lines& state, DWORD* written) {
    const bool in4 = in && inSize >= 4;
    if (driver_ == L"BKL1") {
      const long long maxLevel = Value(state, "MaxLevel", 10);
      long long level = Value(state, "Level", maxLevel);
      switch (code) {
        case IOCTL_BKL_SET_LEVEL:
          if (!in4) return ERROR_INVALID_PARAMETER;
          level = U32(in);
          break;
        case IOCTL_BKL_LEVEL_UP: ++level; break;
        case IOCTL_BKL_LEVEL_DOWN: --level; break;
        case IOCTL_BKL_BEEP: return in4 ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
        case IOCTL_BKL_DEVICE_INFO: {
          // A driver without both keys is one of a model that cannot tell.
          if (!HasKey(state, "GnssModule") || !HasKey(state, "DeviceType")) return ERROR_NOT_SUPPORTED;
          if (!out || outSize < 60) return ERROR_INSUFFICIENT_BUFFER;
          unsigned char reply[60] = {};
          const uint32_t kind = static_cast<uint32_t>(Value(state, "GnssModule", 0));
          const uint32_t type = static_cast<uint32_t>(Value(state, "DeviceType", 0));
          for (int i = 0; i < 4; ++i) {
            reply[32 + i] = static_cast<unsigned char>(kind >> (8 * i));
            reply[56 + i] = static_cast<unsigned char>(type >> (8 * i));
          }
          std::memcpy(out, reply, sizeof reply);
          *written = sizeof reply;
          return ERROR_SUCCESS;
        }
        case IOCTL_BKL_POWER_OFF:
          SetValue(state, "PowerOff", 1);
          if (!WriteState(driver_, state)) return ERROR_WRITE_FAULT;
          PostQuitMessage(0);
          return ERROR_SUCCESS;
        default: return ERROR_NOT_SUPPORTED;
      }
      if (level < 0) level = 0;
      if (level > maxLevel) level = maxLevel;
      SetValue(state, "Level", level);
      // The desktop window dims with the backlight; level 0 stays readable.
      display::SdlSetBrightness(maxLevel > 0 ? static_cast<int>(48 + 207 * level / maxLevel) : 255);
      return WriteState(driver_, state) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    }
    if (driver_ == L"BAT1") {
      if (code != IOCTL_BAT_SET_TYPE) return ERROR_NOT_SUPPORTED;
      if (!in4) return ERROR_INVALID_PARAMETER;
      SetValue(state, "BatteryType", static_cast<int32_t>(U32(in)));
      return WriteState(driver_, state) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    }
    if (driver_ == L"KBD1") {
      if (code != IOCTL_KBD_CLICK_ON && code != IOCTL_KBD_CLICK_OFF) return ERROR_NOT_SUPPORTED;
      SetValue(state, "KeyClick", code == IOCTL_KBD_CLICK_ON ? 1 : 0);
      return WriteState(driver_, state) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    }
    return ERROR_NOT_SUPPORTED;
  }

  std::wstring driver_;  // "BKL1" …
};

// The opener shared by the four prefixes: the driver exists while its
// state file does.
DWORD OpenDriver(const std::wstring& name, DWORD, DWORD, std::shared_ptr<StreamObject>& obj) {
  std::wstring bare = name;
  const size_t slash = bare.find_last_of(L'\\');
  if (slash != std::wstring::npos) bare = bare.substr(slash + 1);
  std::wstring driver = bare.substr(0, 4);
  for (wchar_t& c : driver) {
    if (c >= L'a' && c <= L'z') c -= 32;
  }
  if (driver == L"CPS1") return OpenSensorDriver(name, 0, 0, obj);
  if (driver != L"BKL1" && driver != L"BAT1" && driver != L"KBD1") return ERROR_FILE_NOT_FOUND;
  std::lock_guard<std::mutex> guard(Lock());
  Lines state;
  if (!ReadState(driver, state)) return ERROR_FILE_NOT_FOUND;
  obj = std::make_shared<DriverObject>(driver);
  return ERROR_SUCCESS;
}

const bool g_registered = (RegisterStreamDevice(L"BKL", &OpenDriver), RegisterStreamDevice(L"CPS", &OpenDriver),
                           RegisterStreamDevice(L"BAT", &OpenDriver), RegisterStreamDevice(L"KBD", &OpenDriver),
                           true);

}  // namespace
}  // namespace platform

using namespace platform;

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED overlapped) {
  if (returned) *returned = 0;
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto obj = std::dynamic_pointer_cast<StreamObject>(LookupHandle(device));
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD done = 0;
  const DWORD err = obj->IoControl(code, in, inSize, out, outSize, &done);
  if (returned) *returned = done;
  SetLastError(err);
  return err == ERROR_SUCCESS ? TRUE : FALSE;
}

DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL) {
  if (!status || length < sizeof(SYSTEM_POWER_STATUS_EX2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> guard(Lock());
  Lines state;
  if (!ReadState(L"BAT1", state)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  SYSTEM_POWER_STATUS_EX2 s = {};
  auto b = [&](const char* key) { return static_cast<BYTE>(Value(state, key, 0)); };
  auto d = [&](const char* key) { return static_cast<DWORD>(Value(state, key, 0)); };
  s.ACLineStatus = b("ACLineStatus");
  s.BatteryFlag = b("BatteryFlag");
  s.BatteryLifePercent = b("BatteryLifePercent");
  s.Reserved1 = b("Reserved1");
  s.BatteryLifeTime = d("BatteryLifeTime");
  s.BatteryFullLifeTime = d("BatteryFullLifeTime");
  s.BackupBatteryFlag = b("BackupBatteryFlag");
  s.BackupBatteryLifePercent = b("BackupBatteryLifePercent");
  s.BackupBatteryLifeTime = d("BackupBatteryLifeTime");
  s.BackupBatteryFullLifeTime = d("BackupBatteryFullLifeTime");
  s.BatteryVoltage = d("BatteryVoltage");
  s.BatteryCurrent = d("BatteryCurrent");
  s.BatteryAverageCurrent = d("BatteryAverageCurrent");
  s.BatteryAverageInterval = d("BatteryAverageInterval");
  s.BatterymAHourConsumed = d("BatterymAHourConsumed");
  s.BatteryTemperature = d("BatteryTemperature");
  s.BackupBatteryVoltage = d("BackupBatteryVoltage");
  s.BatteryChemistry = b("BatteryChemistry");
  *status = s;
  return sizeof(SYSTEM_POWER_STATUS_EX2);
}
