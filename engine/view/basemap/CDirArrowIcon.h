/*
 * CDirArrowIcon.h — the direction marker of a drawn route: the image
 * "/dir/1" of the engine's configuration folder, turned to the direction
 * of a route segment and drawn with its alpha channel.  One per view
 * state, made and freed with it; the route drawing calls Draw per marker.
 *
 * Angles are degrees counter-clockwise from east (90: the image as it is
 * stored, pointing up).  A turn is done only when the angle moves by more
 * than a degree from the last turn; the turned copy is resampled from the
 * stored image with AGG (bilinear, points outside the image transparent
 * black), about the image centre.  Pixels are RGBA, 8 bits each, as
 * CMImage holds them; the targets are 24-bit frames.
 *
 * A missing image file leaves the image empty: nothing is drawn.
 *
 * Threads: the view's drawing thread only.
 */
#ifndef VIEW_BASEMAP_CDIRARROWICON_H
#define VIEW_BASEMAP_CDIRARROWICON_H

#include "fonts/tagUIDRAW.h"
#include "sde/EngineHeap.h"

namespace sde {

class CMImage;

class CDirArrowIcon : public CMHeapObject {
 public:
  CDirArrowIcon() = default;
  /* Frees both images. */
  ~CDirArrowIcon();
  CDirArrowIcon(const CDirArrowIcon&) = delete;
  CDirArrowIcon& operator=(const CDirArrowIcon&) = delete;

  /* On the first call loads "/dir/1" (".bmp", ".png", ".jpg") from the
   * engine's configuration folder and makes the turned copy; later calls
   * return true at once.  False only when an image object cannot be had. */
  bool Load();
  /* Load from another folder (engine path); the same rules. */
  bool LoadFrom(const char* folder);
  /* Load, turn to `angle` degrees, draw centred at pixel (x, y) of a 24-bit
   * target.  False when nothing was drawn. */
  bool Draw(tagUIDRAW* target, int x, int y, double angle);

  /* Turns the copy made since construction (for tests). */
  int GetTurnCount() const { return m_nTurns; }
  const CMImage* GetTurned() const { return m_pTurned; }

 private:
  void Turn(double angle);

  CMImage* m_pSource = nullptr;
  CMImage* m_pTurned = nullptr;
  double m_dAngle = -90;
  int m_nTurns = 0;
  bool m_bLoaded = false;
};

}  // namespace sde

#endif  // VIEW_BASEMAP_CDIRARROWICON_H
