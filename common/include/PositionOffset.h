/*
 * PositionOffset.h — the run-time binding of the position-offset library
 * and the conversion of degrees into the map engine's integer map units.
 *
 * Map data sets of one kind are stored in an offset map datum; receiver
 * positions are shifted into it before they are placed on such a map.  The
 * shift lives in the separate library "Encrypt.dll" (libEncrypt.so in the
 * program's own folder, never searched for elsewhere), loaded at the first
 * call; without it positions pass through unconverted.  The navigation
 * library places user points and the vehicle through Gps2mapCord.
 *
 * Units: degrees (longitude east, latitude north positive); map units are
 * 1e-5 degree in 32-bit ints (sde::ST_GEO_PTXY).
 *
 * Threads: any thread.  The library handle is published atomically once a
 * load succeeds and never released; the library serialises its own calls.
 */
#ifndef COMMON_POSITIONOFFSET_H
#define COMMON_POSITIONOFFSET_H

// Shifts a position into the offset datum through the library's export
// "EncryptGPSPos".  Both outputs receive the input first.  Returns 1 when the
// library converted the position (outputs: the converted position); 0 when
// the library or its export is missing or the conversion failed in it
// (outputs: the input position).  A missing library is looked for again on
// the next call.  Null outputs: 0, nothing written.
int EncryptGpsPos(double longitude, double latitude, double* outLongitude, double* outLatitude);

// Map units of a position: x = longitude × 100000, y = latitude × 100000,
// each truncated toward zero.  With convert != 0 the position is first
// shifted through the library; when the library or its export is missing
// this returns 0 and writes neither output, so callers keep their previous
// map position; a position the library declines (outside its region, an
// implausible jump) is placed unconverted.  Positions
// whose map units do not fit an int also return 0 without writing.
// Otherwise returns 1.
int Gps2mapCord(double longitude, double latitude, int* x, int* y, int convert);

#endif  // COMMON_POSITIONOFFSET_H
