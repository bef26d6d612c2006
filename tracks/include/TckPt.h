/*
 * TckPt.h — one recorded track point and its 48-byte file form.
 *
 * Callers: every part of the track library (strategies, the recording log,
 * saved tracks), the navigation library's track layers and the track screens.
 *
 * Units: latitude and longitude in degrees (north and east positive),
 * altitude in metres, time in whole seconds since 1970-01-01 00:00:00 UTC
 * (0: no time; upper 32 bits zero as the time helpers produce it), speed in
 * metres per second, course in degrees.
 *
 * File form (recording log, binary track record), little-endian IEEE 754:
 *   offset 0 latitude f64 | 8 longitude f64 | 16 altitude f64 | 24 time i64
 *   | 32 speed f64 | 40 course f32 | 44 four padding bytes, written as zero.
 * The record is encoded field by field, never copied as memory.
 *
 * No state, no locks.
 */
#ifndef TRACKS_TCKPT_H
#define TRACKS_TCKPT_H

#include <cstdint>
#include <cstring>

struct TckPt {
  double latitude;
  double longitude;
  double altitude;
  int64_t time;
  double speed;
  float course;
};

static_assert(sizeof(TckPt) == 48, "TckPt keeps the 48-byte layout of its file form");

// Size of one point in files.
constexpr size_t kTckPtFileSize = 48;

namespace tckpt {

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline void PutF64(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, sizeof v);
  PutU64(p, v);
}
inline double GetF64(const uint8_t* p) {
  uint64_t v = GetU64(p);
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}
inline void PutF32(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  PutU32(p, v);
}
inline float GetF32(const uint8_t* p) {
  uint32_t v = GetU32(p);
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

}  // namespace tckpt

// Writes the 48-byte file form of pt into out.
inline void EncodeTckPt(const TckPt& pt, uint8_t* out) {
  tckpt::PutF64(out + 0, pt.latitude);
  tckpt::PutF64(out + 8, pt.longitude);
  tckpt::PutF64(out + 16, pt.altitude);
  tckpt::PutU64(out + 24, static_cast<uint64_t>(pt.time));
  tckpt::PutF64(out + 32, pt.speed);
  tckpt::PutF32(out + 40, pt.course);
  tckpt::PutU32(out + 44, 0);
}

// Reads a point from its 48-byte file form (padding ignored).
inline TckPt DecodeTckPt(const uint8_t* in) {
  TckPt pt;
  pt.latitude = tckpt::GetF64(in + 0);
  pt.longitude = tckpt::GetF64(in + 8);
  pt.altitude = tckpt::GetF64(in + 16);
  pt.time = static_cast<int64_t>(tckpt::GetU64(in + 24));
  pt.speed = tckpt::GetF64(in + 32);
  pt.course = tckpt::GetF32(in + 40);
  return pt;
}

#endif  // TRACKS_TCKPT_H
