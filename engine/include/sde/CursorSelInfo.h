/*
 * CursorSelInfo.h — one object found under a map view's cursor, as the
 * other libraries read it (CMapView::GetCurSelInfo, GetCurSorUserData).
 * The layout is fixed: the name is 40 UTF-16 units (at most 39 and a
 * terminating zero), then five 32-bit fields and the position; fields a
 * kind does not fill are 0.
 */
#ifndef SDE_CURSORSELINFO_H
#define SDE_CURSORSELINFO_H

#include <cstddef>
#include <cstdint>

#include "sde/GeoTypes.h"

namespace sde {

/* Kinds of a found object. */
enum EnCursorSelKind {
  EN_CURSEL_BASE_AREA = 0,
  EN_CURSEL_BASE_POINT = 1,
  EN_CURSEL_BASE_ROAD = 3,
  EN_CURSEL_USER_POINT = 5,
  EN_CURSEL_USER_LINE = 6,
  EN_CURSEL_USER_POLYLINE = 7,
  EN_CURSEL_USER_AREA = 8
};

struct tagSTCURSORSELINFO {
  uint16_t szName[40];
  int32_t nId;          // base-map object id; -1 for user features, base-map lines and areas
  int32_t nKind;        // EnCursorSelKind
  int32_t nIcon;        // points only
  int32_t nPoiOutType;  // user points only
  int32_t nOutInfo;     // user features
  ST_GEO_PTXY pos;      // points only
};

static_assert(sizeof(tagSTCURSORSELINFO) == 108, "the record crosses library boundaries");

/* The name as a wide string (at most 39 characters): a surrogate pair
 * becomes its one character, a lone surrogate U+FFFD. */
inline void CursorSelNameToWide(const tagSTCURSORSELINFO& info, wchar_t out[40]) {
  int n = 0;
  for (int i = 0; i < 39 && info.szName[i]; ++i) {
    const unsigned u = info.szName[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < 39 && info.szName[i + 1] >= 0xDC00 && info.szName[i + 1] < 0xE000) {
      out[n++] = static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (info.szName[i + 1] - 0xDC00u));
      ++i;
    } else {
      out[n++] = static_cast<wchar_t>(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
  }
  out[n] = 0;
}

/* Whether the record may have cut a name: it keeps 39 UTF-16 units, and a
 * name of 38 (a surrogate pair that did not fit) or more may be longer. */
inline bool CursorSelNameMayBeCut(const wchar_t* name) {
  size_t units = 0;
  for (; *name; ++name) units += static_cast<unsigned long>(*name) > 0xFFFF ? 2 : 1;
  return units >= 38;
}

}  // namespace sde

#endif  // SDE_CURSORSELINFO_H
