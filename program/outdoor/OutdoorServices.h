/*
 * OutdoorServices.h — the barometer and compass services as the program's
 * start-up and shutdown use them: made, started and installed as the GNSS
 * data hub's altitude and heading providers, then stopped, removed and
 * deleted; likewise the trip statistics.  Models without barometer and compass (the reduced models of
 * DeviceProfile.h) get neither.
 */
#ifndef PROGRAM_OUTDOOR_OUTDOORSERVICES_H
#define PROGRAM_OUTDOOR_OUTDOORSERVICES_H

/* Start-up: makes and starts both services and installs the providers;
 * nothing on a reduced model or when they run already. */
void StartOutdoorServices();
/* Shutdown: removes the providers, stops and deletes both services. */
void StopOutdoorServices();

/* Each service alone, as the program's start-up and shutdown steps take
 * them: made, started and installed as the hub's provider; removed,
 * stopped and deleted. */
void StartBaroService();
void StopBaroService();
void StartCompassService();
void StopCompassService();

/* The hub's providers over the services (false without one); the
 * altitude provider also hands the hub's display fix to the barometer. */
bool CompassHeadingProvider(float& degrees);
bool BaroAltitudeProvider(float& metres);

/* The calendar reminder: made (acquiring the calendar store) and started;
 * stopped and deleted.  Every model has it. */
void StartCalendarReminder();
void StopCalendarReminder();

/* The trip statistics: made (loading the trip file), started, installed
 * as the data fields' trip provider and fed the hub's record on every hub
 * update; removed, stopped (saving) and deleted.  Every model has them. */
void StartTripStatService();
void StopTripStatService();

#endif  // PROGRAM_OUTDOOR_OUTDOORSERVICES_H
