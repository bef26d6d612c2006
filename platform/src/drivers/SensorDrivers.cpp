/*
 * SensorDrivers.cpp — the simulated barometer (BMT1:), compass (CPS1:) and
 * G-sensor (GSR1:) drivers (see DeviceDrivers.h for their files and codes).
 *
 * Values come from the state file at each request: a constant key, or a
 * series file of timed lines read against the platform clock from the
 * moment the handle was opened.  The compass runs its calibration script on
 * a thread of the open handle, which a cancel, the next start or the
 * handle's close ends.
 */
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "../files/FileInternal.h"
#include "DriverState.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/DeviceDrivers.h"
#include "platform/Kernel.h"
#include "platform/Registry.h"

namespace platform {
namespace {

using namespace drivers;

constexpr DWORD kCalibrationDone = 0x9999;

std::string Text(const Lines& lines, const std::string& key) {
  for (const auto& kv : lines) {
    if (kv.first == key) return kv.second;
  }
  return std::string();
}

// A file a state file names: a device path, or a name in "\Drivers".
std::string NamedFile(const std::string& name) {
  if (name.empty()) return std::string();
  std::wstring path = Utf8ToWide(name);
  if (path[0] != L'\\') path = L"\\Drivers\\" + path;
  return HostOf(path, false);
}

// A series file's timed lines, parsed again only when the file's bytes
// changed (the sensors are read several times a second).
struct Series {
  std::string text;
  std::vector<std::pair<double, std::vector<std::string>>> lines;  // as written
};

// The series at host; null when unreadable or not a regular file (a pipe
// there is never waited on).  Under Lock().
const Series* LoadSeries(const std::string& host) {
  static std::map<std::string, Series>* cache = new std::map<std::string, Series>;
  std::string text;
  if (files::ReadRegular(host, text) != 0) return nullptr;
  Series& series = (*cache)[host];
  if (series.text == text && !text.empty()) return &series;
  series.text = std::move(text);
  series.lines.clear();
  std::istringstream all(series.text);
  for (std::string line; std::getline(all, line);) {
    std::istringstream words(line);
    double at = 0;
    if (line.empty() || line[0] == '#' || !(words >> at)) continue;
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    series.lines.emplace_back(at, std::move(fields));
  }
  return &series;
}

// The fields of the last line of a "seconds values…" series whose time has
// come (the first line later than now ends the search); false when the
// series is missing or no line is due yet.
bool SeriesLine(const Lines& state, uint64_t openedMs, std::vector<std::string>& fields) {
  const std::string host = NamedFile(Text(state, "series"));
  if (host.empty()) return false;
  const Series* series = LoadSeries(host);
  if (!series) return false;
  const double elapsed = static_cast<double>(clock::TickMs64() - openedMs) / 1000.0;
  const std::vector<std::string>* due = nullptr;
  for (const auto& line : series->lines) {
    if (line.first > elapsed) break;
    due = &line.second;
  }
  if (!due) return false;
  fields = *due;
  return true;
}

// "fail=1" fails every request; "fail=0x1012FD0,0x1012F8C" the listed codes.
bool Fails(const Lines& state, DWORD code) {
  const std::string list = Text(state, "fail");
  if (list.empty()) return false;
  if (list == "1") return true;
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    if (static_cast<DWORD>(std::strtoul(item.c_str(), nullptr, 0)) == code) return true;
  }
  return false;
}

void Signal(const wchar_t* name, DWORD data) {
  HANDLE e = OpenEvent(EVENT_ALL_ACCESS, FALSE, name);
  if (!e) return;
  SetEventData(e, data);
  SetEvent(e);
  CloseHandle(e);
}

void SetCompassValue(const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Drivers\\BuiltIn\\Compass", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void PutXyz(void* out, int32_t x, int32_t y, int32_t z) {
  const int32_t v[3] = {x, y, z};
  std::memcpy(out, v, 12);
}

class SensorDriver : public StreamObject {
 public:
  explicit SensorDriver(std::wstring driver)
      : StreamObject(Kind::Device), driver_(std::move(driver)), openedMs_(clock::TickMs64()) {}

  ~SensorDriver() override {
    EndCalibration();
    if (event_) CloseHandle(event_);
  }

  // The G-sensor's event, made when its handle opens ("event=NAME",
  // default "GSR1_EVENT"; "noevent=1" leaves it out).
  void MakeEvent(const Lines& state) {
    eventName_ = Utf8ToWide(Text(state, "event"));
    if (eventName_.empty()) eventName_ = L"GSR1_EVENT";
    if (Value(state, "noevent", 0) == 0) event_ = CreateEvent(nullptr, FALSE, FALSE, eventName_.c_str());
  }

  DWORD Read(void*, DWORD, DWORD* done) override {
    *done = 0;
    return ERROR_NOT_SUPPORTED;
  }
  DWORD Write(const void*, DWORD, DWORD* done) override {
    *done = 0;
    return ERROR_NOT_SUPPORTED;
  }

  DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    *returned = 0;
    DWORD written = 0, err;
    bool startCalibration = false, endCalibration = false;
    std::string script;
    {
      std::unique_lock<std::mutex> guard(Lock());
      Lines state;
      if (!ReadState(driver_, state)) return ERROR_FILE_NOT_FOUND;
      if (const long long delay = Value(state, "delay", 0)) {
        // A stalled sensor; its state is read again afterwards.
        guard.unlock();
        if (delay > 0) Sleep(static_cast<DWORD>(delay));
        guard.lock();
        state.clear();
        if (!ReadState(driver_, state)) return ERROR_FILE_NOT_FOUND;
      }
      if (Fails(state, code)) return ERROR_READ_FAULT;
      err = Handle(code, in, inSize, out, outSize, state, &written);
      if (err != ERROR_SUCCESS) return err;
      LogRequest(driver_, code, in, inSize, out, written);
      startCalibration = driver_ == L"CPS1" && code == IOCTL_CPS_START_CALIBRATION;
      endCalibration = driver_ == L"CPS1" && code == IOCTL_CPS_END_CALIBRATION;
      if (startCalibration) script = NamedFile(Text(state, "calib"));
    }
    *returned = written;
    if (startCalibration || endCalibration) EndCalibration();
    if (startCalibration && !script.empty()) StartCalibration(script);
    if (driver_ == L"GSR1" && code == IOCTL_GSR_PREPARE_CALIBRATION && event_) {
      SetEventData(event_, 1);
      SetEvent(event_);
    }
    return ERROR_SUCCESS;
  }

 private:
  DWORD Handle(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, Lines& state, DWORD* written) {
    const bool in12 = in && inSize >= 12;
    std::vector<std::string> fields;
    if (driver_ == L"BMT1") {
      if (code != IOCTL_BMT_GET_PRESSURE) return ERROR_NOT_SUPPORTED;
      if (!out || outSize < 4) return ERROR_INSUFFICIENT_BUFFER;
      long long pa = Value(state, "pressure", 101325);
      if (SeriesLine(state, openedMs_, fields) && !fields.empty()) pa = std::strtoll(fields[0].c_str(), nullptr, 0);
      const int32_t v = static_cast<int32_t>(pa);
      std::memcpy(out, &v, 4);
      *written = 4;
      return ERROR_SUCCESS;
    }
    if (driver_ == L"CPS1") {
      switch (code) {
        case IOCTL_CPS_GET_HEADING: {
          if (!out || outSize < 2) return ERROR_INSUFFICIENT_BUFFER;
          long long heading = Value(state, "Heading", 0);
          if (SeriesLine(state, openedMs_, fields) && !fields.empty())
            heading = std::strtoll(fields[0].c_str(), nullptr, 0);
          const int16_t v = static_cast<int16_t>(heading);
          std::memcpy(out, &v, 2);
          *written = 2;
          return ERROR_SUCCESS;
        }
        case IOCTL_CPS_SET_CALIBRATION: return StoreXyz(in12, in, state);
        case IOCTL_CPS_START_CALIBRATION:
        case IOCTL_CPS_UPRIGHT_CALIBRATION:
        case IOCTL_CPS_END_CALIBRATION: return ERROR_SUCCESS;
        default: return ERROR_NOT_SUPPORTED;
      }
    }
    // GSR1
    switch (code) {
      case IOCTL_GSR_SET_MODE:
        if (!in || inSize < 4) return ERROR_INVALID_PARAMETER;
        SetValue(state, "Mode", static_cast<int32_t>(U32(in)));
        return WriteState(driver_, state) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
      case IOCTL_GSR_GET_EVENT_NAME: {
        if (!out || outSize < 260) return ERROR_INSUFFICIENT_BUFFER;
        std::string name = WideToUtf16Le(eventName_);
        name.resize(std::min<size_t>(name.size(), 258));
        std::memset(out, 0, 260);
        std::memcpy(out, name.data(), name.size());
        *written = 260;
        return ERROR_SUCCESS;
      }
      case IOCTL_GSR_GET_SAMPLE: {
        if (!out || outSize < 12) return ERROR_INSUFFICIENT_BUFFER;
        if (!SeriesLine(state, openedMs_, fields)) {
          std::istringstream words(Text(state, "sample"));
          for (std::string w; words >> w;) fields.push_back(w);
        }
        if (fields.size() >= 3) {
          PutXyz(out, std::atoi(fields[0].c_str()), std::atoi(fields[1].c_str()), std::atoi(fields[2].c_str()));
        } else if (!fields.empty() && fields[0] == "tilt") {
          PutXyz(out, 500, 0, 866);  // 30 degrees about the Y axis
        } else {
          PutXyz(out, 0, 0, 1000);  // level
        }
        *written = 12;
        return ERROR_SUCCESS;
      }
      case IOCTL_GSR_SET_CALIBRATION: return StoreXyz(in12, in, state);
      case IOCTL_GSR_PREPARE_CALIBRATION:
        SetValue(state, "Prepared", 1);
        return WriteState(driver_, state) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
      default: return ERROR_NOT_SUPPORTED;
    }
  }

  DWORD StoreXyz(bool in12, const void* in, Lines& state) {
    if (!in12) return ERROR_INVALID_PARAMETER;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    SetValue(state, "CalibX", static_cast<int32_t>(U32(b)));
    SetValue(state, "CalibY", static_cast<int32_t>(U32(b + 4)));
    SetValue(state, "CalibZ", static_cast<int32_t>(U32(b + 8)));
    return WriteState(driver_, state) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  }

  // The calibration script: "horizontal N" and "vertical N" set the counts
  // in the registry at the start; then "progress N", "wait MS",
  // "finish X Y Z" and "stall" run in order.
  // A script that cannot be read (missing, a pipe) runs as an empty one.
  void StartCalibration(const std::string& host) {
    std::vector<std::string> lines;
    std::string text;
    files::ReadRegular(host, text);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    cancel_.store(false);
    calibration_ = std::thread([this, lines] {
      for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string op;
        if (!(words >> op) || op[0] == '#') continue;
        long long a = 0, b = 0, c = 0;
        words >> a >> b >> c;
        if (op == "horizontal") SetCompassValue(L"Calibration_Horizontal", static_cast<DWORD>(a));
        if (op == "vertical") SetCompassValue(L"Calibration_Vertical", static_cast<DWORD>(a));
      }
      for (const std::string& line : lines) {
        if (cancel_.load()) return;
        std::istringstream words(line);
        std::string op;
        if (!(words >> op) || op[0] == '#') continue;
        long long a = 0, b = 0, c = 0;
        words >> a >> b >> c;
        if (op == "progress") {
          Signal(L"CPS_CALIBRATION", static_cast<DWORD>(a));
        } else if (op == "wait") {
          for (long long waited = 0; waited < a && !cancel_.load(); waited += 10) Sleep(10);
        } else if (op == "finish") {
          SetCompassValue(L"Calibration_X", static_cast<DWORD>(a));
          SetCompassValue(L"Calibration_Y", static_cast<DWORD>(b));
          SetCompassValue(L"Calibration_Z", static_cast<DWORD>(c));
          Signal(L"CPS_CALIBRATION", kCalibrationDone);
        } else if (op == "stall") {
          while (!cancel_.load()) Sleep(10);
          return;
        }
      }
    });
  }

  void EndCalibration() {
    cancel_.store(true);
    if (calibration_.joinable()) calibration_.join();
  }

  std::wstring driver_;  // "BMT1", "CPS1" or "GSR1"
  uint64_t openedMs_;    // the platform clock's tick at the open
  std::wstring eventName_;
  HANDLE event_ = nullptr;
  std::atomic<bool> cancel_{false};
  std::thread calibration_;
};

}  // namespace

DWORD OpenSensorDriver(const std::wstring& name, DWORD, DWORD, std::shared_ptr<StreamObject>& obj) {
  std::wstring bare = name;
  const size_t slash = bare.find_last_of(L'\\');
  if (slash != std::wstring::npos) bare = bare.substr(slash + 1);
  std::wstring driver = bare.substr(0, 4);
  for (wchar_t& c : driver) {
    if (c >= L'a' && c <= L'z') c -= 32;
  }
  if (driver != L"BMT1" && driver != L"CPS1" && driver != L"GSR1") return ERROR_FILE_NOT_FOUND;
  std::lock_guard<std::mutex> guard(Lock());
  Lines state;
  if (!ReadState(driver, state)) return ERROR_FILE_NOT_FOUND;
  auto sensor = std::make_shared<SensorDriver>(driver);
  if (driver == L"GSR1") sensor->MakeEvent(state);
  obj = sensor;
  return ERROR_SUCCESS;
}

namespace {
const bool g_registered = (RegisterStreamDevice(L"BMT", &OpenSensorDriver),
                           RegisterStreamDevice(L"GSR", &OpenSensorDriver), true);
}  // namespace

}  // namespace platform
