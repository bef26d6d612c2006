/*
 * EncryptGPSPos.h — the one export of the position-offset library Encrypt.
 *
 * The common utilities load the library by name ("Encrypt.dll") at their
 * first offset conversion and look this function up by its plain name; they
 * never link against it.  This header is for that lookup and for tests.
 *
 * EncryptGPSPos(longitude, latitude, &outLongitude, &outLatitude):
 *   longitude, latitude  WGS-84 degrees, east and north positive.
 *   outputs              the position in the offset map datum, degrees;
 *                        written only on success (resolution 1/3686400
 *                        degree, about 3 cm).
 *   result               1 on success; 0 when the position lies outside the
 *                        covered region (OffsetTransform.h), an output
 *                        pointer is null, or the speed check between
 *                        reference times fails.  After a 0 the next call
 *                        initialises again.
 * It reads the platform's system clock (UTC) for the GPS time of the call.
 *
 * Threads: calls are serialised by the library's own lock.
 */
#ifndef OFFSET_ENCRYPTGPSPOS_H
#define OFFSET_ENCRYPTGPSPOS_H

#define ENCRYPT_EXPORT_NAME "EncryptGPSPos"

extern "C" {
typedef int (*PFN_EncryptGPSPos)(double longitude, double latitude, double* outLongitude, double* outLatitude);

__attribute__((visibility("default"))) int EncryptGPSPos(double longitude, double latitude,
                                                         double* outLongitude, double* outLatitude);
}

#endif  // OFFSET_ENCRYPTGPSPOS_H
