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

void StartBaroService() {
  if (IsReducedModel() || s_baro) return;
  s_baro = new CBaroService();
  s_baro->Start();
  CGpsDataHub::SetBaroProvider(&BaroAltitudeProvider);
}

void StopBaroService() {
  CGpsDataHub::SetBaroProvider(nullptr);
  if (s_baro) s_baro->Stop();
  delete s_baro;
  s_baro = nullptr;
}

void StartCompassService() {
  if (IsReducedModel() || s_compass) return;
  s_compass = new CCompassService();
  s_compass->Start();
  CGpsDataHub::SetCompassProvider(&CompassHeadingProvider);
}

void StopCompassService() {
  CGpsDataHub::SetCompassProvider(nullptr);
  if (s_compass) s_compass->Stop();
  delete s_compass;
  s_compass = nullptr;
}

void StartOutdoorServices() {
  if (s_baro || s_compass) return;
  StartBaroService();
  StartCompassService();
}

void StopOutdoorServices() {
  StopCompassService();
  StopBaroService();
}
