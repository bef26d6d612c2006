// The track library's text log.
#include "CTrackDebug.h"

#include <cwchar>
#include <mutex>

#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {
// Guards the handle and the size counter, which the static methods share between threads.
std::mutex g_logLock;
}

HANDLE CTrackDebug::m_pLogFile = INVALID_HANDLE_VALUE;
const wchar_t* const CTrackDebug::m_strTrackLog = L"\\ResidentFlash\\UserData\\TrackLog.txt";
unsigned long CTrackDebug::m_dwSaveSize = 0;

void CTrackDebug::StartLogTrack(const wchar_t*, const wchar_t*) {
  std::lock_guard<std::mutex> guard(g_logLock);
  // A second start keeps the open handle; opening again would lose it.
  if (m_pLogFile != INVALID_HANDLE_VALUE) return;
  HANDLE h = CreateFile(m_strTrackLog, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  // OPEN_ALWAYS keeps an existing log, so writing has to begin at its end.
  SetFilePointer(h, 0, nullptr, FILE_END);
  m_pLogFile = h;
}

void CTrackDebug::LogTrack(const char* bytes, unsigned long len) {
  std::lock_guard<std::mutex> guard(g_logLock);
  // Text is dropped silently before StartLogTrack and after Stop.
  if (m_pLogFile == INVALID_HANDLE_VALUE || !bytes) return;
  DWORD written = 0;
  if (!WriteFile(m_pLogFile, bytes, static_cast<DWORD>(len), &written, nullptr)) {
    CDebug::Log_Rugtime_error(0);
    return;
  }
  if (written < len) {
    // "写入不完整!" as UTF-16LE.
    static const uint8_t kIncomplete[] = {0x99, 0x51, 0x65, 0x51, 0x0D, 0x4E, 0x8C, 0x5B, 0x74, 0x65, 0x21, 0x00};
    WriteFile(m_pLogFile, kIncomplete, sizeof kIncomplete, &written, nullptr);
  }
  m_dwSaveSize += written;
  // Flushed for each message, so the text written so far does not wait in the system cache if the
  // device stops.
  FlushFileBuffers(m_pLogFile);
  m_dwSaveSize = 0;
}

void CTrackDebug::Stop() {
  {
    // The inner block releases the lock before CDebug::Stop runs, so that call cannot deadlock by
    // logging through LogTrack.
    std::lock_guard<std::mutex> guard(g_logLock);
    if (m_pLogFile != INVALID_HANDLE_VALUE) {
      CloseHandle(m_pLogFile);
      m_pLogFile = INVALID_HANDLE_VALUE;
    }
  }
  CDebug::Stop();
}
