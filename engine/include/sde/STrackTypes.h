/*
 * STrackTypes.h — the records of the engine's track store: the track header
 * tagSTrackInfo, one recorded position tagSTrackPoint and the point range
 * tagSTrackExSegPos.
 *
 * The header and the point are stored in ".trk" files exactly as they lie in
 * memory (little-endian, no padding), so their layout is fixed:
 *
 *   tagSTrackInfo (196 bytes)            tagSTrackPoint (56 bytes)
 *   0   name[64]   UTF-16 units          0   x       double, degrees east
 *   128 visible    u32 (1 shown)         8   y       double, degrees north
 *   132 color      u32                   16  speed   double
 *   136 dist       float, metres         24  time    u32, UTC seconds
 *   140 area       float, m² (signed)    28  height  float, metres
 *   144 trackPointCount u32              32  magvar  float
 *   148 descendDistInTotal float, m      36  keyPointId u16 (0 = ordinary)
 *   152 ascendDistInTotal  float, m      38  reserved u16
 *   156 maxHeight / 160 minHeight        40  keyPointInfo[8] UTF-16 units
 *   164 averageDescendSpeed, 168 averageAscendSpeed (m/s)
 *   172 maxDescendSpeed, 176 minAscendSpeed (m/s)
 *   180 userData1, 184 userData2 (i32), 188 reserved[8]
 *
 * Text is UTF-16 code units (not wchar_t, which is 32 bits on the host).
 * Threads: plain data.
 */
#ifndef SDE_STRACKTYPES_H
#define SDE_STRACKTYPES_H

#include <cstdint>

/* Header of a track: name, display settings, statistics, caller data.  A
 * value-initialised record is the default header (empty name, hidden,
 * colour 0x0000FF00, everything else zero). */
struct tagSTrackInfo {
  uint16_t name[64] = {};  // NUL-terminated, at most 63 units
  uint32_t visible = 0;
  uint32_t color = 0x0000FF00u;
  float dist = 0;
  float area = 0;
  uint32_t trackPointCount = 0;
  float descendDistInTotal = 0;
  float ascendDistInTotal = 0;
  float maxHeight = 0;
  float minHeight = 0;
  float averageDescendSpeed = 0;
  float averageAscendSpeed = 0;
  float maxDescendSpeed = 0;
  float minAscendSpeed = 0;
  int32_t userData1 = 0;
  int32_t userData2 = 0;
  uint8_t reserved[8] = {};
};

/* One recorded position. */
struct tagSTrackPoint {
  double x;
  double y;
  double speed;
  uint32_t time;
  float height;
  float magvar;
  uint16_t keyPointId;
  uint16_t reserved;
  uint16_t keyPointInfo[8];  // NUL-terminated, at most 7 units
};

/* Inclusive range of point indexes; empty when last < first. */
struct tagSTrackExSegPos {
  int32_t first;
  int32_t last;
};

static_assert(sizeof(tagSTrackInfo) == 196, "the track header is 196 bytes on file");
static_assert(sizeof(tagSTrackPoint) == 56, "a track point is 56 bytes on file");
static_assert(sizeof(tagSTrackExSegPos) == 8, "a point range is two 32-bit indexes");

namespace sde {

/* Copies a header: the name up to its NUL (the rest of dst's name is
 * cleared; a name without NUL is cut to 63 units) and every field after it. */
void CopyTrackInfo(tagSTrackInfo* dst, const tagSTrackInfo* src);
/* Copies a point: bytes 0..39 as they are, the label cut to 7 units and
 * always terminated. */
void CopyTrackPoint(tagSTrackPoint* dst, const tagSTrackPoint* src);

}  // namespace sde

#endif  // SDE_STRACKTYPES_H
