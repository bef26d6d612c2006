/*
 * CAutoViewStaticMutex.h — holds the map views' shared static mutex for the
 * lifetime of a stack object, when that mutex exists.
 *
 * The shared mutex is created when the engine starts (the map views'
 * initialisation) and destroyed when it shuts down; while it does not exist
 * the scope lock does nothing.  Map views take it around work that touches
 * state shared by all views.
 *
 * Threads: any; CreateSharedMutex and DestroySharedMutex only while no other
 * engine thread runs (engine start and shutdown).
 */
#ifndef SDE_CAUTOVIEWSTATICMUTEX_H
#define SDE_CAUTOVIEWSTATICMUTEX_H

namespace sde {

class COSMutex;

class CAutoViewStaticMutex {
 public:
  /* view: the map view on whose behalf the lock is taken (kept, not used). */
  explicit CAutoViewStaticMutex(void* view);
  ~CAutoViewStaticMutex();
  CAutoViewStaticMutex(const CAutoViewStaticMutex&) = delete;
  CAutoViewStaticMutex& operator=(const CAutoViewStaticMutex&) = delete;

  /* Creates the shared mutex when there is none; 1 when it exists after. */
  static int CreateSharedMutex();
  /* Destroys it; later scope locks do nothing. */
  static void DestroySharedMutex();
  /* The shared mutex, or null. */
  static COSMutex* GetSharedMutex();

 private:
  void* m_pView;
  COSMutex* m_pHeld;
};

}  // namespace sde

#endif  // SDE_CAUTOVIEWSTATICMUTEX_H
