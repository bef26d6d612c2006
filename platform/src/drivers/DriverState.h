/*
 * DriverState.h — the state files of the simulated drivers and their
 * request log, shared by the drivers of this area (internal).
 *
 * A driver's state is "\Drivers\<name>.txt" of "key=value" lines; every
 * request that succeeds appends one line to "\Drivers\requests.log"; a log
 * of kRequestLogBytes or more is first moved to "requests.log.1".
 * Callers hold Lock() around each read-modify-write of a state file.
 */
#ifndef PLATFORM_SRC_DRIVERS_DRIVERSTATE_H
#define PLATFORM_SRC_DRIVERS_DRIVERSTATE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../files/StreamDevice.h"
#include "platform/Types.h"

namespace platform {
namespace drivers {

using Lines = std::vector<std::pair<std::string, std::string>>;

std::mutex& Lock();
// The host path of a device path, empty when it does not resolve.
std::string HostOf(const std::wstring& devicePath, bool forCreate);
// False when the driver's state file is missing.
bool ReadState(const std::wstring& driver, Lines& lines);
bool WriteState(const std::wstring& driver, const Lines& lines);
long long Value(const Lines& lines, const std::string& key, long long def);
void SetValue(Lines& lines, const std::string& key, long long value);
constexpr uintmax_t kRequestLogBytes = 1 << 20;
void LogRequest(const std::wstring& driver, DWORD code, const void* in, DWORD inSize, const void* out,
                DWORD outSize);
uint32_t U32(const void* in);

}  // namespace drivers

// The opener of the sensor drivers BMT1:, CPS1: and GSR1:
// (SensorDrivers.cpp).
DWORD OpenSensorDriver(const std::wstring& name, DWORD access, DWORD share, std::shared_ptr<StreamObject>& obj);

}  // namespace platform

#endif  // PLATFORM_SRC_DRIVERS_DRIVERSTATE_H
