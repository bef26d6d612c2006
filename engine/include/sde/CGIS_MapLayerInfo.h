/*
 * CGIS_MapLayerInfo.h — the drawing settings of one user map layer: brush,
 * font, pen, the scale ranges in which its geometry and its annotations are
 * drawn, its id and its name.  Embedded in CGIS_MapLayer; set by the
 * libraries that fill the layer, read by the map view.
 *
 * Units: colours 0x00BBGGRR; scales are the map view's scale levels passed
 * as floats (both range tests are strict); the name is UTF-16 in wchar_t.
 * Threads: no lock of its own (the layer's lock guards changes).
 */
#ifndef SDE_CGIS_MAPLAYERINFO_H
#define SDE_CGIS_MAPLAYERINFO_H

#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"

namespace sde {

class CGIS_MapLayerInfo : public CMHeapObject {
 public:
  CGIS_MapLayerInfo();
  virtual ~CGIS_MapLayerInfo();
  CGIS_MapLayerInfo(const CGIS_MapLayerInfo&) = delete;
  CGIS_MapLayerInfo& operator=(const CGIS_MapLayerInfo&) = delete;

  void SetBrush(ST_GEO_BRUSH brush) { m_stBrush = brush; }
  ST_GEO_BRUSH* GetBrush() { return &m_stBrush; }
  void SetFont(ST_GEO_FONT font) { m_stFont = font; }
  ST_GEO_FONT* GetFont() { return &m_stFont; }
  void SetPen(ST_GEO_PEN pen) { m_stPen = pen; }
  ST_GEO_PEN* GetPen() { return &m_stPen; }
  void SetLayerID(int id) { m_nLayerId = id; }
  int GetLayerID() const { return m_nLayerId; }
  /* Owned copy; null clears. */
  void SetLayerName(const wchar_t* name);
  wchar_t* GetLayerName() const { return m_pLayerName; }

  void SetMinAScale(float v) { m_fMinAScale = v; }
  void SetMaxAScale(float v) { m_fMaxAScale = v; }
  void SetMinGScale(float v) { m_fMinGScale = v; }
  void SetMaxGScale(float v) { m_fMaxGScale = v; }
  /* 1 when min < scale < max for annotations (A) or geometry (G), else 0. */
  int EstimateARDrawCondition(float scale) const { return m_fMinAScale < scale && scale < m_fMaxAScale ? 1 : 0; }
  int EstimateGRDrawCondition(float scale) const { return m_fMinGScale < scale && scale < m_fMaxGScale ? 1 : 0; }

 private:
  ST_GEO_BRUSH m_stBrush;
  float m_fMaxAScale;
  float m_fMaxGScale;
  float m_fMinAScale;
  float m_fMinGScale;
  ST_GEO_FONT m_stFont;
  int m_nLayerId;
  ST_GEO_PEN m_stPen;
  wchar_t* m_pLayerName;
};

}  // namespace sde

#endif  // SDE_CGIS_MAPLAYERINFO_H
