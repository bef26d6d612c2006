/*
 * OffsetDatum.cpp — the engine's entry to the shared offset-datum shift.
 * See sde/OffsetDatum.h.
 */
#include "sde/OffsetDatum.h"

#include "../../offset/OffsetTransform.h"  // the transform core shared with the offset library

int ToChinaOffsetCoords(double longitude, double latitude, double* outLongitude, double* outLatitude) {
  double lon = longitude, lat = latitude;
  const int status = offsetdatum::ShiftToOffsetDatum(longitude, latitude, lon, lat);
  if (outLongitude) *outLongitude = lon;
  if (outLatitude) *outLatitude = lat;
  return status == 0 ? 1 : 0;
}
