/*
 * CDeviceControl.cpp — one driver request per operation.
 */
#include "CDeviceControl.h"

#include <cstdint>

#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

// Opens the driver, sends the request and closes it.  False without a
// request when the driver does not open.
bool Request(const wchar_t* driver, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize) {
  // The first letter of the driver name picks the way of opening. The keyboard driver "KBD1:" is
  // opened without sharing, while the others allow further readers and writers at the same time.
  const bool keyboard = driver[0] == L'K';
  HANDLE h = keyboard ? CreateFile(driver, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr)
                      : CreateFile(driver, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  // A place for the byte count is required because no overlapped structure is passed. The count
  // itself is not looked at, so success means only that the driver accepted the request.
  const BOOL ok = DeviceIoControl(h, code, in, inSize, out, outSize, &returned, nullptr);
  CloseHandle(h);
  return ok != FALSE;
}

}  // namespace

CDeviceControl* CDeviceControl::m_pInstance = nullptr;

CDeviceControl* CDeviceControl::Instance() {
  if (!m_pInstance) m_pInstance = new CDeviceControl();
  return m_pInstance;
}

void CDeviceControl::ReleaseInstance() {
  delete m_pInstance;
  m_pInstance = nullptr;
}

// The snapshot is zeroed before the first query, so GetPowerStatus has defined contents even if
// that query fails.
CDeviceControl::CDeviceControl() : m_power{} { GetSystemPowerStatusEx2(&m_power, sizeof m_power, FALSE); }

void CDeviceControl::SetBKLightLevel(unsigned long level) {
  // The driver is given exactly 4 bytes, so the value is copied to a fixed-width type first.
  uint32_t v = static_cast<uint32_t>(level);
  Request(L"BKL1:", IOCTL_BKL_SET_LEVEL, &v, 4, nullptr, 0);
}

void CDeviceControl::BKLightLevelINC() { Request(L"BKL1:", IOCTL_BKL_LEVEL_UP, nullptr, 0, nullptr, 0); }

void CDeviceControl::BKLightLevelDEC() { Request(L"BKL1:", IOCTL_BKL_LEVEL_DOWN, nullptr, 0, nullptr, 0); }

int CDeviceControl::Beep(unsigned long duration, unsigned long) {
  // The duration is scaled by 200 before it is sent: 5 becomes 1000.
  uint32_t v = static_cast<uint32_t>(duration * 200);
  return Request(L"BKL1:", IOCTL_BKL_BEEP, &v, 4, nullptr, 0) ? 1 : 0;
}

void CDeviceControl::SystemPowOff() { Request(L"BKL1:", IOCTL_BKL_POWER_OFF, nullptr, 0, nullptr, 0); }

short CDeviceControl::GetCompassAngle() {
  int16_t heading = 0;
  // A failed request also gives 0, so callers cannot tell it from a heading of 0.
  if (!Request(L"CPS1:", IOCTL_CPS_GET_HEADING, nullptr, 0, &heading, 2)) return 0;
  return heading;
}

int CDeviceControl::SetBatteryType(enSystemBatteryType type) {
  uint32_t v = static_cast<uint32_t>(type);
  return Request(L"BAT1:", IOCTL_BAT_SET_TYPE, &v, 4, nullptr, 0) ? 1 : 0;
}

int CDeviceControl::SetSoundKey(enOnOFF on) {
  // The state is carried by the choice of control code, so no data is sent along.
  return Request(L"KBD1:", on ? IOCTL_KBD_CLICK_ON : IOCTL_KBD_CLICK_OFF, nullptr, 0, nullptr, 0) ? 1 : 0;
}

int CDeviceControl::UpdatePowerStatus() {
  // Queried into a local first, so a failure keeps the last good snapshot in m_power.
  SYSTEM_POWER_STATUS_EX2 s = {};
  if (!GetSystemPowerStatusEx2(&s, sizeof s, FALSE)) return 0;
  m_power = s;
  return 1;
}

// Returns the stored snapshot without asking the system. Call UpdatePowerStatus first when current
// figures are needed.
int CDeviceControl::GetPowerStatus(SYSTEM_POWER_STATUS_EX2& status) {
  status = m_power;
  return 1;
}
