/*
 * CGPSFixHub.h — the published fix and the windows told of each new one.
 *
 * The reader thread publishes every complete epoch (or simulation step):
 * the record is copied in and (message, changed, 0) is posted to every
 * attached window in handle order; posting never waits.  The program's GUI
 * thread copies the record out with ReadGPS when it gets the message.
 * While a read of the port is parsed (ReadBatch), the messages of the
 * epochs it completes are posted only when it ends: a window that handles
 * the first of them reads the newest record of that read, however the
 * reader and the GUI thread are scheduled (one read may complete a second
 * left waiting and the next one).
 *
 * One per process (Instance), created on first use, never destroyed.
 *
 * Threads: m_lock guards the published record and the window map; Publish
 * holds it while copying and posting (it reads the parser's changed flag,
 * which takes the parser's own lock, inside it).
 */
#ifndef GNSS_CGPSFIXHUB_H
#define GNSS_CGPSFIXHUB_H

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "GPSInfo.h"
#include "platform/Types.h"

class CGPSFixHub {
 public:
  static CGPSFixHub& Instance();

  // Epoch callback: copies *info in and notifies.  user: the receiver's
  // CUbxNmeaParser (its configuration-changed flag goes out as wParam) or null.
  static void Publish(GPSInfo* info, void* user);

  void Read(GPSInfo& out);
  // Holds the messages of the epochs its thread publishes while it lives,
  // in order, and posts them when it ends (one at a time).
  class ReadBatch {
   public:
    ReadBatch();
    ~ReadBatch();
    ReadBatch(const ReadBatch&) = delete;
    ReadBatch& operator=(const ReadBatch&) = delete;
  };
  // 1 added, 0 already attached (the first message number stays).
  int Attach(HWND window, UINT message);
  // 1 removed, 0 not attached.
  int Detach(HWND window);
  // Back to the state at creation: zero record, no windows (tests that run
  // the library again in one process).
  void Clear();

 private:
  CGPSFixHub();

  std::mutex m_lock;
  GPSInfo m_published;
  std::map<HWND, UINT> m_windows;
  std::thread::id m_batchThread;  // the thread of the read in progress, if any
  std::vector<WPARAM> m_held;     // the changed flag of each message held back
};

#endif  // GNSS_CGPSFIXHUB_H
