/*
 * CAreaStore.h — a store of named area records that loads and saves one
 * record at a time on a worker thread while the GUI thread shows the modal
 * progress box.  Two forms: CAreaDB (the user database) and CAreaKml (KML
 * files on the memory card).
 *
 * Callers: the area map overlay (load, save), the saved-records screen and
 * the card exchange (CAreaKml::ExchangeWithCard).  They use RunWorker, which
 * keeps the one calling order: progress source, start, progress box, join,
 * box reset, source deleted; then they read the result flag.
 *
 * Units: progress is a fraction 0.0 to 1.0.  The result flag is 1 when the
 * last load or save succeeded, else 0.
 *
 * Invariants:
 *   1. At most one worker runs per store; a start while one is known is
 *      refused, and the worker is always joined before the next start (and
 *      by the destructor).
 *   2. Every path of a load or save ends with progress 1.0, also a worker
 *      that cannot be created, so a progress box always ends.
 *
 * Threads: the progress is atomic, the only value both threads touch while
 * a worker runs; the result flag and the polygon are read by the GUI thread
 * only after the join.
 */
#ifndef PROGRAM_MAPNAV_AREA_CAREASTORE_H
#define PROGRAM_MAPNAV_AREA_CAREASTORE_H

#include <atomic>
#include <string>
#include <vector>

#include "CValueCallback.h"
#include "platform/Kernel.h"

class CAreaPolygon;

class CAreaStore {
 public:
  CAreaStore();
  /* Joins a worker that is still known. */
  virtual ~CAreaStore();
  CAreaStore(const CAreaStore&) = delete;
  CAreaStore& operator=(const CAreaStore&) = delete;

  virtual int Count() = 0;
  /* Fills names; 1 on success. */
  virtual int List(std::vector<std::wstring>& names) = 0;
  /* Appends the record's points to polygon (expected empty); the result
   * flag, 1 on success. */
  virtual int Load(const wchar_t* name, CAreaPolygon* polygon) = 0;
  /* Stores polygon under name; the result flag, 1 on success. */
  [[nodiscard]] virtual int Save(const wchar_t* name, CAreaPolygon* polygon) = 0;
  [[nodiscard]] virtual int Delete(const wchar_t* name) = 0;
  [[nodiscard]] virtual int DeleteAll() = 0;

  /* Start Load or Save on a worker thread.  0 without a name or polygon or
   * while a worker is known; 0 with progress 1.0 and result 0 when the
   * thread cannot be created; otherwise 1. */
  int StartLoad(const wchar_t* name, CAreaPolygon* polygon);
  int StartSave(const wchar_t* name, CAreaPolygon* polygon);
  /* Waits for the worker without time-out and forgets it; nothing when no
   * worker is known. */
  void JoinWorker();
  bool HasWorker() const { return m_hThread != INVALID_HANDLE_VALUE; }

  double GetProgress() const { return m_progress.load(std::memory_order_acquire); }
  int GetResult() const { return m_result; }
  /* A new callback that reads this store's progress; the caller deletes it. */
  CValueCallback* MakeProgressSource();

  /* The calling order of every caller, on the GUI thread: Load (save 0) or
   * Save (save 1) on a worker, the progress box with text (none: null)
   * while it runs — when the program's frame runs; without one the GUI
   * thread just waits — then the join.  The result flag, 0 when the worker
   * did not start. */
  int RunWorker(bool save, const wchar_t* name, CAreaPolygon* polygon, const wchar_t* text);

 protected:
  void SetProgress(double value) { m_progress.store(value, std::memory_order_release); }
  void SetResult(int result) { m_result = result; }

 private:
  int Start(bool save, const wchar_t* name, CAreaPolygon* polygon);
  static DWORD WINAPI LoadThread(LPVOID store);
  static DWORD WINAPI SaveThread(LPVOID store);

  std::atomic<double> m_progress;
  int m_result;
  HANDLE m_hThread;
  std::wstring m_name;
  CAreaPolygon* m_pData;
};

#endif  // PROGRAM_MAPNAV_AREA_CAREASTORE_H
