/*
 * CAutoViewMutex.h — holds one map view's view mutex for the lifetime of a
 * stack object.
 *
 * The view mutex guards the vehicle point, the map angle, the slide buffers
 * and the commit of the view transform.  It is recursive, so code that
 * holds it may call view operations that take it again.  Lock order: the
 * redraw mutex, the process-wide frame mutex (CAutoViewStaticMutex), then
 * this one.
 *
 * Threads: any; a null view is ignored.
 */
#ifndef SDE_CAUTOVIEWMUTEX_H
#define SDE_CAUTOVIEWMUTEX_H

namespace sde {

class CMapView;
class COSMutex;

class CAutoViewMutex {
 public:
  explicit CAutoViewMutex(CMapView* view);
  ~CAutoViewMutex();
  CAutoViewMutex(const CAutoViewMutex&) = delete;
  CAutoViewMutex& operator=(const CAutoViewMutex&) = delete;

 private:
  COSMutex* m_pHeld;
};

}  // namespace sde

#endif  // SDE_CAUTOVIEWMUTEX_H
