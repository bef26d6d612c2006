/*
 * OutdoorServices.cpp — see OutdoorServices.h.
 */
#include "OutdoorServices.h"

#include "CBaroService.h"
#include "CCompassService.h"
#include "CGpsDataHub.h"
#include "DeviceProfile.h"

namespace {
CBaroService* s_baro = nullptr;
CCompassService* s_compass = nullptr;
}  // namespace

bool CompassHeadingProvider(float& degrees) {
  int heading = 0;
  if (!CCompassService::GetHeading(heading)) return false;
  degrees = static_cast<float>(heading);
  return true;
}

bool BaroAltitudeProvider(float& metres) {
  // Called by the hub on every fix, on the GUI thread: the sampling thread
  // takes its position from this copy.
  if (CBaroService::Instance()) CBaroService::NoteDisplayFix(CGpsDataHub::Instance()->GetDisplayFix());
  return CBaroService::GetAltitude(metres) != 0;
}

void StartOutdoorServices() {
  if (IsReducedModel()) return;
  if (s_baro || s_compass) return;
  s_baro = new CBaroService();
  s_baro->Start();
  s_compass = new CCompassService();
  s_compass->Start();
  CGpsDataHub::SetBaroProvider(&BaroAltitudeProvider);
  CGpsDataHub::SetCompassProvider(&CompassHeadingProvider);
}

void StopOutdoorServices() {
  CGpsDataHub::SetBaroProvider(nullptr);
  CGpsDataHub::SetCompassProvider(nullptr);
  if (s_compass) s_compass->Stop();
  if (s_baro) s_baro->Stop();
  delete s_compass;
  s_compass = nullptr;
  delete s_baro;
  s_baro = nullptr;
}
