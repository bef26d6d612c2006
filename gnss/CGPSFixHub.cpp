/*
 * CGPSFixHub.cpp — publication of fixes and window notification.
 */
#include "CGPSFixHub.h"

#include "CUbxNmeaParser.h"
#include "platform/Window.h"

CGPSFixHub& CGPSFixHub::Instance() {
  static CGPSFixHub* hub = new CGPSFixHub;  // never destroyed: the reader may publish at exit
  return *hub;
}

CGPSFixHub::CGPSFixHub() { GPSClear(m_published); }

void CGPSFixHub::Publish(GPSInfo* info, void* user) {
  CGPSFixHub& hub = Instance();
  std::lock_guard<std::mutex> lock(hub.m_lock);
  hub.m_published = *info;
  CUbxNmeaParser* parser = static_cast<CUbxNmeaParser*>(user);
  WPARAM changed = parser && parser->TakeConfigChanged() ? 1 : 0;
  // A default-constructed thread id equals no running thread's, so with no batch open this test
  // fails and the message goes out at once. Publications from a thread other than the batch's also
  // skip the queue.
  if (hub.m_batchThread == std::this_thread::get_id()) {
    hub.m_held.push_back(changed);
    return;
  }
  for (const auto& entry : hub.m_windows) PostMessage(entry.first, entry.second, changed, 0);
}

CGPSFixHub::ReadBatch::ReadBatch() {
  CGPSFixHub& hub = Instance();
  std::lock_guard<std::mutex> lock(hub.m_lock);
  hub.m_batchThread = std::this_thread::get_id();
}

CGPSFixHub::ReadBatch::~ReadBatch() {
  CGPSFixHub& hub = Instance();
  std::lock_guard<std::mutex> lock(hub.m_lock);
  hub.m_batchThread = std::thread::id();
  // Held flags go to the windows attached now, not those attached at publication: two held epochs
  // and three windows give six messages. m_published already holds the newer epoch when the first
  // is posted.
  for (WPARAM changed : hub.m_held)
    for (const auto& entry : hub.m_windows) PostMessage(entry.first, entry.second, changed, 0);
  hub.m_held.clear();
}

void CGPSFixHub::Read(GPSInfo& out) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Copying under the lock keeps a concurrent Publish from leaving the caller a mix of two epochs.
  out = m_published;
}

int CGPSFixHub::Attach(HWND window, UINT message) {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_windows.emplace(window, message).second ? 1 : 0;
}

int CGPSFixHub::Detach(HWND window) {
  std::lock_guard<std::mutex> lock(m_lock);
  // A window removed during a batch gets none of its held messages.
  return m_windows.erase(window) ? 1 : 0;
}

void CGPSFixHub::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  GPSClear(m_published);
  m_windows.clear();
  m_held.clear();
}
