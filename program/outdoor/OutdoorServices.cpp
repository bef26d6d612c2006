/*
 * OutdoorServices.cpp — see OutdoorServices.h.
 */
#include "OutdoorServices.h"

#include "CBaroService.h"
#include "CCalendarReminder.h"
#include "CCompassService.h"
#include "CDataFieldCtrl.h"
#include "CGpsDataHub.h"
#include "CTripStat.h"
#include "DeviceProfile.h"
#include "IObserver.h"
#include "ITripStat.h"

namespace {
CBaroService* s_baro = nullptr;
CCompassService* s_compass = nullptr;
CTripStat* s_trip = nullptr;
CCalendarReminder* s_reminder = nullptr;

/* The data fields' view of the trip statistics. */
class TripStatProvider : public ITripStat {
 public:
  double GetOdometer() override { return Double(&CTripStat::GetOdometer); }
  double GetMaxSpeed() override { return Double(&CTripStat::GetMaxSpeed); }
  int GetMovingTime() override { return Int(&CTripStat::GetMovingTime); }
  double GetMovingAvgSpeed() override { return Double(&CTripStat::GetMovingAvgSpeed); }
  int GetStoppedTime() override { return Int(&CTripStat::GetStoppedTime); }
  double GetTotalAvgSpeed() override { return Double(&CTripStat::GetTotalAvgSpeed); }
  double GetSpeed() override { return Double(&CTripStat::GetSpeed); }

 private:
  static double Double(int (*get)(double*)) {
    double v = 0;
    get(&v);
    return v;
  }
  static int Int(int (*get)(int*)) {
    int v = 0;
    get(&v);
    return v;
  }
};
TripStatProvider s_tripProvider;

/* Hands the hub's record to the trip statistics on every update (GUI
 * thread), so their thread never reads the hub. */
class TripFixFeed : public IObserver {
 public:
  void OnSubNotify(ISubject*, unsigned long code, void*) override {
    if (code != CGpsDataHub::kNotifyFix && code != CGpsDataHub::kNotifyNoFix) return;
    CGpsDataHub* hub = CGpsDataHub::Instance();
    CTripStat::NoteHubFix(hub->GetFix(), hub->IsGpsOn());
  }
};
TripFixFeed s_tripFeed;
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

void StartTripStatService() {
  if (s_trip) return;
  s_trip = new CTripStat();
  CGpsDataHub* hub = CGpsDataHub::Instance();
  hub->Detach(&s_tripFeed);  // once only, also after a restart of the service
  hub->Attach(&s_tripFeed);
  s_trip->Start();
  CDataFieldCtrl::SetTripStat(&s_tripProvider);
}

void StopTripStatService() {
  CDataFieldCtrl::SetTripStat(nullptr);
  if (!s_trip) return;
  // The feed stays attached: at shutdown the hub is already gone (its
  // list went with it), and the feed, a static, only keeps a copy.
  s_trip->Stop();
  delete s_trip;
  s_trip = nullptr;
  CTripStat::ForgetHubFix();
}

void StartCalendarReminder() {
  if (s_reminder) return;
  s_reminder = new CCalendarReminder();
  s_reminder->Start();
}

void StopCalendarReminder() {
  if (!s_reminder) return;
  s_reminder->Stop();
  delete s_reminder;
  s_reminder = nullptr;
}
