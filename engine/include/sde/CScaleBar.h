/*
 * CScaleBar.h — the scale bar of a map view: a bar of a fixed number of
 * pixels, open at the top, with the ground distance it covers printed
 * over it in metres and kilometres or feet and miles.
 *
 * The distance is the true ground distance at the zoom centre
 * (CMapView::GetGroundDisFromPixel), so the text matches what the bar
 * spans on the earth at every latitude.
 *
 * Threads: drawn by the view's draw thread inside a frame; the text is
 * drawn under the font mutex.
 */
#ifndef SDE_CSCALEBAR_H
#define SDE_CSCALEBAR_H

#include <cstddef>

#include "fonts/tagUIDRAW.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMapView;

class CScaleBar {
 public:
  /* Length and font size from the engine ini tool ([SCALE] len and
   * fontsize); 50 and 12 when the tool is missing. */
  CScaleBar();
  CScaleBar(int length, int fontSize) : m_nLength(length), m_nFontSize(fontSize) {}

  /* The unit system of the text: kMetric metres and kilometres, 0 feet
   * and miles, kNautical nautical miles. */
  static const int kMetric = 1;
  static const int kNautical = 2;
  void SetMetric(int metric) { m_bMetric = metric; }
  int IsMetric() const { return m_bMetric; }
  int GetLength() const { return m_nLength; }
  int GetFontSize() const { return m_nFontSize; }
  int IsShown() const { return m_bShown; }

  /* The text for a ground distance in metres in the unit system `metric`
   * (SetMetric), NUL-terminated in text (size characters). */
  static void FormatText(float metres, int metric, wchar_t* text, size_t size);

  /* Draws the bar with its top-left end at pos into target (24 bits):
   * black by day, white by night.  Nothing for a target of another depth
   * or without pixels. */
  void Draw(const CMapView& view, tagUIDRAW* target, tagMPOINT pos, int day) const;
  /* The pixels the bar, its halo and its text cover when drawn at pos
   * (other texts of the map keep out of them). */
  tagRECT_I Extent(tagMPOINT pos) const { return {pos.x - 2, pos.y - 10, pos.x + m_nLength + 3, pos.y + 11}; }
  /* The text the last Draw printed over the bar; empty before one. */
  const wchar_t* GetDrawnText() const { return m_drawnText; }

 private:
  int m_bShown = 1;
  int m_bMetric = 1;
  int m_nLength = 50;
  int m_nFontSize = 12;
  mutable wchar_t m_drawnText[48] = {};
};

}  // namespace sde

#endif  // SDE_CSCALEBAR_H
